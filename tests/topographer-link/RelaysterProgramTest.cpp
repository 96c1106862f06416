// The installed program: dist/keratron/Relayster run as Keratron Scout starts it, against a listener on
// TESSALUNE_TOPO_PORT.
#include "LinkTestSupport.h"
#include "TopographerFixtures.h"

#include "NamedMutex.h"
#include "UnitCommonTypes.Linux.h"

#include <spawn.h>
#include <sys/wait.h>

// Passed to posix_spawn in RunProgram, so a variable a test sets with setenv reaches the program.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Blocks until the program has ended, so a test may look at the folder straight afterwards. The
// result is its exit code (0 to 255), or -1 when it could not be started or was ended by a signal.
int RunProgram(const fs::path& Program, std::vector<std::string> Args = {}) {
  std::vector<char*> argv;
  std::string program = Program.string();
  argv.push_back(program.data());
  for (auto& a : Args) argv.push_back(a.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RelaysterProgram : public TPrivateHome {
 protected:
  const fs::path Program = fs::path(TESSALUNE_DIST_DIR) / "keratron" / "Relayster";
  void SetUp() override {
    TPrivateHome::SetUp();
    // Qt's offscreen platform lets the program open its window on a machine without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override {
    // Environment variables belong to the whole test process, so the port would otherwise still be
    // set in the next test.
    unsetenv("TESSALUNE_TOPO_PORT");
    TPrivateHome::TearDown();
  }
};

}  // namespace

TEST_F(RelaysterProgram, InstalledCopiesExist) {
  EXPECT_TRUE(fs::is_regular_file(fs::path(TESSALUNE_DIST_DIR) / "keratron" / "Relayster"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(TESSALUNE_DIST_DIR) / "medmont" / "Relayster"));
}

TEST_F(RelaysterProgram, KeratronExportIsSentAndTheFolderEmptied) {
  fixtures::TKeratronFixture{}.Write(KeratronFolder());
  TTopographyListener listener;
  EXPECT_EQ(RunProgram(Program), 0);
  listener.Wait();
  ASSERT_TRUE(listener.Complete);
  const TEyeValues v = listener.ReadBack();
  EXPECT_EQ(v.Patient.LastName, "Dupont");
  EXPECT_EQ(v.Patient.Eye, "OS");
  EXPECT_EQ(RegularFiles(KeratronFolder()), 0u);
}

TEST_F(RelaysterProgram, BusyMarkerHeldMeansNoConnectionAndNoFileTouched) {
  const auto files = fixtures::TKeratronFixture{}.Write(KeratronFolder());
  TTopographyListener listener;
  {
    // The marker must stay held for the whole run of the program; the inner block releases it
    // before the results are checked.
    TNamedMutex busy(BusyMutexName);  // what the client holds while it imports
    ASSERT_TRUE(busy.Wait(std::chrono::milliseconds(1000)));
    EXPECT_NE(RunProgram(Program), 0);
  }
  EXPECT_EQ(listener.Connections, 0);
  EXPECT_EQ(RegularFiles(KeratronFolder()), 6u);
  EXPECT_FALSE(fs::exists(KeratronFolder() / "failed"));
}
