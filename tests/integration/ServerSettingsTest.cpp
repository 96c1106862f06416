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
  TTempFolder Home;
  TServerProcess Server{Home.Path};
  fs::path StoreFile() const { return Home.Path / "config" / "Ostrevane" / "HKEY_CURRENT_USER.json"; }
  std::string Err() const { return ReadFileBytes(Home.Path / "stderr.txt"); }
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
  EXPECT_NO_THROW((void)store.ReadKey("\\Software\\Ostrevane\\Tessalune\\").ReadInteger("AppType"));
  EXPECT_EQ(Server.Stop(), 0);
}

TEST_F(ServerSettingsTest, ANewKeyAfterABrokenStoreIsAnnouncedLoudly) {
  fs::create_directories(StoreFile().parent_path());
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
  EXPECT_EQ(log.find(Server.Key()), std::string::npos);
}
