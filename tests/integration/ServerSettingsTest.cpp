// The real server over settings stores it cannot use as they are: it serves on, keeps the store aside and says so.
#include <gtest/gtest.h>

#include <fstream>

#include "RegistryStore.h"
#include "ServerProcess.h"
#include "ServerTestSupport.h"

namespace fs = std::filesystem;

namespace {

class ServerSettingsTest : public ::testing::Test {
 protected:
  // Declared before Server, which takes its path; members are destroyed in reverse order, so the
  // folder outlives the server object.
  TTempFolder Home;
  TServerProcess Server{Home.Path};
  fs::path StoreFile() const { return Home.Path / "config" / "Ostrevane" / "HKEY_CURRENT_USER.json"; }
  std::string Err() const { return ReadFileBytes(Home.Path / "stderr.txt"); }
  // Finds names that go on after ".json.", which leaves out the store itself, as its name ends in
  // ".json". Lock files have such a name too and are passed over.
  std::vector<fs::path> AsideFiles() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(StoreFile().parent_path()))
      if (e.path().filename().string().find(".json.") != std::string::npos &&
          e.path().filename().string().find(".lock") == std::string::npos)
        out.push_back(e.path());
    return out;
  }
};

}  // namespace

TEST_F(ServerSettingsTest, AValueOfTheWrongTypeIsSetAsideAndTheServerServes) {
  const std::string key(64, 'c');
  {
    // The block ends the life of this store object before the server opens the same file. AppType
    // is written as a text although it is read as an integer, and that makes the type wrong.
    TRegistryStore store(StoreFile());
    store.UpdateKey("\\Software\\Ostrevane\\Tessalune\\", [&](TRegistryKeyValues& v) {
      v.WriteString("AppType", "1");
      v.WriteString("ServerKey", key);
    });
  }
  Server.Start();
  ASSERT_TRUE(Server.WaitReady()) << Err();
  EXPECT_NE(Err().find("wrong type (AppType)"), std::string::npos) << Err();
  EXPECT_EQ(Server.Key(), key) << "the values of the right type stay";
  ASSERT_EQ(AsideFiles().size(), 1u);
  EXPECT_NE(ReadFileBytes(AsideFiles()[0]).find("\"AppType\""), std::string::npos);
  TRegistryStore store(StoreFile());
  // Reading no longer throws, so the wrong value is gone from the live store and not only copied
  // aside.
  EXPECT_NO_THROW((void)store.ReadKey("\\Software\\Ostrevane\\Tessalune\\").ReadInteger("AppType"));
  EXPECT_EQ(Server.Stop(), 0);
}

TEST_F(ServerSettingsTest, ANewKeyAfterABrokenStoreIsAnnouncedLoudly) {
  fs::create_directories(StoreFile().parent_path());
  // The temporary stream is closed at the end of this statement, so the broken text is on disk
  // before the server starts.
  std::ofstream(StoreFile()) << "{ not json";
  Server.Start();
  ASSERT_TRUE(Server.WaitReady()) << Err();
  EXPECT_EQ(Server.Key().size(), 64u);
  EXPECT_NE(Err().find("a new installation key was made"), std::string::npos) << Err();
  EXPECT_EQ(Server.Stop(), 0);
  const std::string log = ReadFileBytes(Server.DataFolder() / "events.log");
  EXPECT_NE(log.find(" - Critical - The settings store was set aside and a new installation key was made"),
            std::string::npos)
      << log;
  // The message about the new key must not carry the key itself into the log.
  EXPECT_EQ(log.find(Server.Key()), std::string::npos);
}

// An installation key in the store that the server would not make (too short, too long, not hexadecimal) is no
// key: the server does not start with it, says how a new one is made, and leaves the key as it is.
TEST_F(ServerSettingsTest, AStoredKeyThatIsNoInstallationKeyIsRefusedAtStartUp) {
  // The last two have the right length of 64 and fail on one character, a "g" at the end or a
  // space in front.
  for (const std::string& bad : {std::string("1"), std::string(63, 'a'), std::string(65, 'a'),
                                 std::string(63, 'a') + "g", " " + std::string(63, 'a')}) {
    SCOPED_TRACE("\"" + bad + "\"");
    fs::remove_all(Home.Path / "config");
    {
      TRegistryStore store(StoreFile());
      store.UpdateKey("\\Software\\Ostrevane\\Tessalune\\", [&](TRegistryKeyValues& v) {
        v.WriteInteger("AppType", 1);
        v.WriteString("ServerKey", bad);
      });
    }
    // Text left from the case before would otherwise satisfy the searches below.
    fs::remove(Home.Path / "stderr.txt");
    Server.Start();
    const auto code = Server.WaitExit(std::chrono::seconds(20));
    // Ends a server that did start, before the assertion leaves the test.
    if (!code) Server.Kill();
    ASSERT_TRUE(code.has_value()) << "the server serves with the key \"" << bad << "\"";
    EXPECT_NE(*code, 0);
    EXPECT_NE(Err().find("is not 64 hexadecimal digits"), std::string::npos) << Err();
    EXPECT_NE(Err().find("start TessaluneServer again: it makes a new one"), std::string::npos) << Err();
    // The key "1" is too short to search for, as it could turn up in any message. Dropping the
    // first character also finds the last key if it is shown without its leading space.
    if (bad.size() > 8) {
      EXPECT_EQ(Err().find(bad.substr(1)), std::string::npos) << "the key is shown: " << Err();
    }
    EXPECT_EQ(Server.Key(), bad) << "the stored key was replaced";
  }
}
