// The busy marker of the shipped program around the hand-over of a received topography: Relayster (the real
// program of dist/keratron) sends an examination to the main window; while the window hands it to the open
// record, the marker's lock file is held and a second Relayster refuses to send; once the hand-over ends the
// marker is free and the next Relayster sends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ClientCoreTestSupport.h"
#include "ClientWiring.h"
#include "main/MainTestSupport.h"
#include "NamedMutex.h"
#include "Processes.h"
#include "ServerProcess.h"
#include "TopographerFixtures.h"
#include "UnitClientModuleVusk.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitMain.h"
#include "UnitRecord.h"
#include "UnitTranslations.h"

namespace fs = std::filesystem;

namespace {

const fs::path Relayster = fs::path(TESSALUNE_DIST_DIR) / "keratron" / "Relayster";

// Whether another process holds a lock on the file (it exists and cannot be locked exclusively here).
bool LockedElsewhere(const fs::path& File) {
  const int fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

// Waits at most 20 s for the exit status of a started program; -2 when it was still running (it is then ended).
int WaitBounded(int Pid) {
  if (Pid <= 0) return -1;
  for (int waited = 0; waited < 20000; waited += 20) {
    int status = 0;
    if (::waitpid(Pid, &status, WNOHANG) == Pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(20000);
  }
  ::kill(Pid, SIGKILL);
  ::waitpid(Pid, nullptr, 0);
  return -2;
}

std::size_t FilesIn(const fs::path& Folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Folder, ec)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// What the record saw during each hand-over.
struct THandOver {
  bool MarkerFileExists = false;
  bool MarkerLocked = false;
  int FirstSenderStatus = -1;
  int SecondSenderStatus = -1;
  std::size_t ExportFilesAfterRefusal = 0;
};

// The open record: at the first hand-over it waits for the sender to end, then looks at the marker and runs a
// second Relayster on a new examination.
class THandOverRecord : public IRecordEditor {
 public:
  THandOverRecord(std::vector<THandOver>& Seen, int& FirstSender, fs::path KeratronFolder)
      : FSeen(Seen), FFirstSender(FirstSender), FKeratron(std::move(KeratronFolder)) {}
  QWidget* Widget() override { return &FWidget; }
  void Init(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  bool SaveRecord(bool) override { return true; }
  void DirectImport(const std::string& FilePath) override {
    THandOver h;
    if (FSeen.empty()) {
      h.FirstSenderStatus = WaitBounded(FFirstSender);
      FFirstSender = -1;
      const fs::path marker = TNamedMutex::BasePath(BusyMutexName).string() + ".exists";
      h.MarkerFileExists = fs::exists(marker);
      h.MarkerLocked = LockedElsewhere(marker);
      fixtures::TKeratronFixture{}.Write(FKeratron);
      h.SecondSenderStatus = WaitBounded(SpawnProcess({Relayster.string()}));
      h.ExportFilesAfterRefusal = FilesIn(FKeratron);
    }
    EXPECT_TRUE(fs::exists(FilePath));
    FSeen.push_back(h);
  }

 private:
  std::vector<THandOver>& FSeen;
  int& FFirstSender;
  fs::path FKeratron;
  QWidget FWidget;
};

}  // namespace

TEST(BusyMarker, HeldForTheWholeHandOverSoThatRelaysterRefusesToSendThenFree) {
  TTempDir home;
  fs::create_directories(home.Path / "run");
  fs::permissions(home.Path / "run", fs::perms::owner_all);
  TScopedEnv config("XDG_CONFIG_HOME", (home.Path / "config").string());
  TScopedEnv data("XDG_DATA_HOME", (home.Path / "data").string());
  TScopedEnv runtime("XDG_RUNTIME_DIR", (home.Path / "run").string());
  TScopedEnv topo("TESSALUNE_TOPO_PORT", std::to_string(FreeLoopbackPort()));
  TScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  const fs::path keratron = home.Path / "data" / "Ostrevane" / "Tessalune" / "keratron";
  TScopedDialogs dialogs;
  SetLanguageFolder(fs::path(TESSALUNE_DIST_DIR) / "languages");

  TClientModuleVusk module;
  TSettings settings;
  settings.SetStartFullScreen(false);
  std::vector<THandOver> seen;
  int firstSender = -1;
  // The program's parts, the record editor that looks at the hand-over in place of the program's.
  TClientWiring wiring(module, settings);
  TMainScript script;
  script.CreateRecordEditor = [&] { return std::make_unique<THandOverRecord>(seen, firstSender, keratron); };
  TScriptedMainParts handOver(script);
  TMainRestModule rest(module);
  TFormMainOptions options;
  options.StartProbe = false;
  {
    TFormMain window(rest, module, settings, TMainParts{handOver, wiring.Import, wiring.Data, wiring.Station}, options);
    ASSERT_TRUE(window.Receiver().isListening());
    ASSERT_TRUE(window.Controller().OpenRecord(7, 41, 1, 1, false));

    // The examination the topographer exported, sent by Relayster as the topographer starts it.
    fs::create_directories(keratron);
    fixtures::TKeratronFixture{}.Write(keratron);
    firstSender = SpawnProcess({Relayster.string()});
    ASSERT_GT(firstSender, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 30000)) << "nothing was handed over";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].FirstSenderStatus, 0);
    EXPECT_TRUE(seen[0].MarkerFileExists);
    EXPECT_TRUE(seen[0].MarkerLocked) << "the busy marker is not held during the hand-over";
    EXPECT_NE(seen[0].SecondSenderStatus, 0) << "Relayster sent while the client was busy";
    EXPECT_EQ(seen[0].ExportFilesAfterRefusal, 6u) << "the refused examination was touched";
    for (const std::string& shown : dialogs.Dialogs->Shown) ADD_FAILURE() << "shown: " << shown;

    // After the hand-over the marker is free: the examination left by the refused run goes over now.
    EXPECT_FALSE(TNamedMutex::Exists(BusyMutexName));
    const int third = SpawnProcess({Relayster.string()});
    ASSERT_GT(third, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 30000)) << "the next examination was not received";
    EXPECT_EQ(WaitBounded(third), 0);
    EXPECT_EQ(FilesIn(keratron), 0u);
    EXPECT_FALSE(TNamedMutex::Exists(BusyMutexName));
    window.Controller().ForceClose = true;
    window.close();
  }
  if (firstSender > 0) (void)WaitBounded(firstSender);
}
