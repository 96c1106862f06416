// The shipped program's main window when the server goes away while a typed record is open: closing the record
// (its "Fermer le dossier", or the window's close) shows the failure and keeps the record open with what was typed
// in its editors and its notes window, and once the server is back the close stores it and gives its lock back.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientWiring.h"
#include "MainWindowOverServer.h"
#include "RecordTestSupport.h"
#include "UnitEyeDataJson.h"
#include "UnitFormNotes.h"
#include "UnitFrameRecord.h"
#include "UnitLog.h"
#include "UnitMain.h"
#include "UnitQtDialogs.h"
#include "UnitRecord.h"
#include "UnitStartup.h"
#include "UnitTranslations.h"

using json = nlohmann::ordered_json;

extern char** environ;

namespace {

// The notes windows shown on the screen.
std::vector<TFormNotes*> VisibleNotesWindows() {
  std::vector<TFormNotes*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* notes = qobject_cast<TFormNotes*>(w); notes && notes->isVisible()) shown.push_back(notes);
  return shown;
}

// A peer on the server's own port that takes every connection and never answers.
class TSilentPort {
 public:
  explicit TSilentPort(int Port) : FListener(::socket(AF_INET, SOCK_STREAM, 0)) {
    const int yes = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(Port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Bound = ::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListener, 8) == 0;
    FThread = std::thread([this] {
      while (!FEnds) {
        const int peer = ::accept(FListener, nullptr, nullptr);
        if (peer < 0) return;
        FPeer = peer;
        char buffer[4096];
        while (!FEnds && ::recv(peer, buffer, sizeof buffer, 0) > 0) {
        }
        FPeer = -1;
        ::close(peer);
      }
    });
  }
  ~TSilentPort() {
    FEnds = true;
    if (const int peer = FPeer; peer >= 0) ::shutdown(peer, SHUT_RDWR);
    ::shutdown(FListener, SHUT_RDWR);
    ::close(FListener);
    FThread.join();
  }
  bool Bound = false;

 private:
  int FListener;
  std::atomic<int> FPeer{-1};
  std::atomic<bool> FEnds{false};
  std::thread FThread;
};

class ServerGoneAtClose : public TMainWindowOverServer {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpStation());
    RecordId = NewRecord();
    ASSERT_NE(RecordId, 0);
    TFormMainOptions options;
    options.StartProbe = false;
    options.StartReceiver = false;
    ASSERT_NO_FATAL_FAILURE(StartWindow(options));
  }
};

}  // namespace

TEST_F(ServerGoneAtClose, TheTypedRecordStaysOpenUntilTheServerIsBackAndIsThenStored) {
  struct TCase {
    const char* Gone;
    bool Silent;
    const char* Sphere;
    const char* Notes;
  };
  for (const TCase& c : {TCase{"server stopped", false, "-2.75", "Bon centrage"},
                         TCase{"server silent", true, "-4.25", ", revoir a J+7"}}) {
    SCOPED_TRACE(c.Gone);
    TFrameRecord* record = OpenTheRecord();
    ASSERT_NE(record, nullptr) << Shown();
    ASSERT_TRUE(LockedOnTheServer());
    const std::string typedNotes = Module.GetRecordNotes(RecordId) + c.Notes;
    Type(Named<TEditNumeric>(*record, "NbRefraSPH"), c.Sphere);
    // The editor's "Notes dossier", typed into as well.
    ASSERT_TRUE(Named<QPushButton>(*record, "ButtonWriteNotes")->isVisible() &&
                Named<QPushButton>(*record, "ButtonWriteNotes")->isEnabled());
    QTest::mouseClick(Named<QPushButton>(*record, "ButtonWriteNotes"), Qt::LeftButton);
    ASSERT_EQ(VisibleNotesWindows().size(), 1u);
    TFormNotes* notes = VisibleNotesWindows().front();
    QApplication::setActiveWindow(notes);
    ASSERT_TRUE(QTest::qWaitForWindowActive(notes));
    QTest::mouseClick(notes->MemoNotes->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(notes->MemoNotes->hasFocus());
    QTest::keyClick(notes->MemoNotes, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.Notes));

    ASSERT_TRUE(Server->Stop().has_value());
    std::optional<TSilentPort> silent;
    if (c.Silent) {
      silent.emplace(Server->Port());
      ASSERT_TRUE(silent->Bound);
    }
    // Both ways of closing: the failure is shown, the editor stays with what was typed, the window stays open.
    for (const char* way : {"Fermer le dossier", "the window's close"}) {
      SCOPED_TRACE(way);
      Dialogs->Shown.clear();
      if (way[0] == 'F') {
        ASSERT_TRUE(record->ButtonSave->isVisible() && record->ButtonSave->isEnabled());
        ASSERT_EQ(record->ButtonSave->text(), QStringLiteral("Fermer le dossier"));
        QTest::mouseClick(record->ButtonSave, Qt::LeftButton);
      } else {
        Window->close();
      }
      EXPECT_FALSE(Dialogs->Shown.empty()) << "no failure shown";
      EXPECT_TRUE(Window->isVisible());
      ASSERT_TRUE(Window->Controller().RecordOpen());
      ASSERT_EQ(Window->Controller().FrameRecord()->Widget(), record);
      EXPECT_TRUE(record->isVisible());
      EXPECT_FLOAT_EQ(Named<TEditNumeric>(*record, "NbRefraSPH")->Value(), std::stof(c.Sphere));
      const auto shown = VisibleNotesWindows();
      ASSERT_EQ(shown.size(), 1u) << "the notes window was closed";
      EXPECT_EQ(shown.front()->MemoNotes->toPlainText().toStdString(), typedNotes);
    }

    // The server back on the same data and port: the close stores the record and gives its lock back.
    silent.reset();
    Server->Start();
    ASSERT_TRUE(Server->WaitReady()) << ReadAll(Home->Path / "stderr.txt");
    // Another test may take the freed port before the server binds it again; it then listens on another one, and
    // the station follows it there.
    Module.DSRestConnection1.Port = Server->Port();
    ::setenv("TESSALUNE_REST_PORT", std::to_string(Server->Port()).c_str(), 1);
    Dialogs->Shown.clear();
    ASSERT_TRUE(record->ButtonSave->isVisible() && record->ButtonSave->isEnabled());
    QTest::mouseClick(record->ButtonSave, Qt::LeftButton);
    EXPECT_TRUE(Dialogs->Shown.empty()) << Shown();
    EXPECT_FALSE(Window->Controller().RecordOpen());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FLOAT_EQ(StoredRightSphere(), std::stof(c.Sphere));
    EXPECT_FALSE(LockedOnTheServer());
    EXPECT_EQ(Module.GetRecordNotes(RecordId), typedNotes) << Shown();
    EXPECT_TRUE(VisibleNotesWindows().empty());
  }
}

// A quit signal (a logout, a shut-down) while a typed record is open and the server is gone: the program tries once
// to store the record, ends within a bound whatever dialog the failure would show, and the event log says what
// could not be stored. The signal goes to a process of its own that runs the program's window with its real
// dialogs and quit signals, as main wires them (this test, started again in that role).
TEST_F(ServerGoneAtClose, AQuitSignalEndsTheProgramAndTheEventLogSaysWhatWasNotStored) {
  if (const char* folder = std::getenv("TESSALUNE_QUIT_TEST_FOLDER")) {
    // The program's side: the record opened and typed in, the server stopped, then the event loop until the end.
    const std::filesystem::path out(folder);
    TFrameRecord* record = OpenTheRecord();
    ASSERT_NE(record, nullptr) << Shown();
    Type(Named<TEditNumeric>(*record, "NbRefraSPH"), "-3.25");
    ASSERT_TRUE(Server->Stop().has_value());
    SetDialogs(std::make_shared<TQtDialogs>());
    TQuitSignals quit([this] { Window->CloseProgram(); });
    std::ofstream(out / "record") << RecordId;
    QApplication::exec();
    Logger().Shutdown();
    std::filesystem::copy_file(TLogger::GetLogFileName(), out / "events.log");
    return;
  }
  TTempDir folder;
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=ServerGoneAtClose.AQuitSignalEndsTheProgramAndTheEventLogSaysWhatWasNotStored";
  char* argv[] = {self.data(), filter.data(), nullptr};
  TScopedEnv role("TESSALUNE_QUIT_TEST_FOLDER", folder.Path.string());
  pid_t pid = 0;
  // Its own report goes to a file, shown when it fails.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = (folder.Path / "output.txt").string();
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  int status = -1;
  auto ended = [&](std::chrono::seconds Within) {
    const auto until = std::chrono::steady_clock::now() + Within;
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  const bool ready = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && !std::filesystem::exists(folder.Path / "record"))
      if (ended(std::chrono::seconds(0)))
        return false;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::filesystem::exists(folder.Path / "record");
  }();
  if (!ready) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the program did not open the record: " << ReadAll(output);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the event loop runs
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const bool quit = ended(std::chrono::seconds(20));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (!quit) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(quit) << "still running 20 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << ReadAll(output);
  std::cout << "[ figure ] SIGTERM with the server gone: ended in " << took.count() << " ms\n";
  const std::string log = ReadAll(folder.Path / "events.log");
  const std::string record = ReadAll(folder.Path / "record");
  EXPECT_NE(log.find("The program ends with the record " + record +
                     " open: what was typed in it since it was last "
                     "stored could not be stored"),
            std::string::npos)
      << log;
}
