// The shipped program's main window when the server goes away while a typed record is open: closing the record
// (its "Fermer le dossier", or the window's close) shows the failure and keeps the record open with what was typed
// in its editors and its notes window, and once the server is back the close stores it and gives its lock back.
#include <gtest/gtest.h>

#include <cstdlib>

#include <netinet/in.h>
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

#include "RecordTestSupport.h"
#include "UnitClientWiring.h"
#include "UnitEyeDataJson.h"
#include "UnitFormNotes.h"
#include "UnitFrameRecord.h"
#include "UnitMain.h"
#include "UnitRecord.h"
#include "UnitTranslations.h"

using json = nlohmann::ordered_json;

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

class ServerGoneAtClose : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSuiteServer(Home, Server, Ready); }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }

  ServerGoneAtClose()
      : Config("XDG_CONFIG_HOME", (Home->Path / "config").string()),
        Data("XDG_DATA_HOME", (Home->Path / "client-data").string()),
        Runtime("XDG_RUNTIME_DIR", Home->Path.string()),
        Port("TESSALUNE_REST_PORT", std::to_string(Server->Port())) {}

  void SetUp() override {
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
    FOldDialogs = SetDialogs(Dialogs);
    ConnectModule(Module, *Server);
    SetClientServices(&Services);
    AddPractitionerAndWearer(Module, UserId, WearerId);
    std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
    json record = json::parse(in);
    record["wearer_id"] = WearerId;
    record["record_name"] = "Dossier";
    RecordId = Module.ServerMethodsVuskClient().SetWearerRecord(record).value("record_id", 0);
    ASSERT_NE(RecordId, 0);
    Settings.SetAppType(TAppType::atMaster);
    Settings.SetPrevAdvisor(UserId);
    Settings.SetStartFullScreen(false);
    FPreviousFrames = SetLensFrameFactory(nullptr);
    FPreviousDialogs = SetFittingDialogsFactory(nullptr);
    TFormMainOptions options;
    options.StartProbe = false;
    options.StartReceiver = false;
    Window = std::make_unique<TFormMain>(Rest, Module, Settings, ProgramHooks(Module, Settings), options);
    Window->resize(1400, 900);
    Window->show();
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->TimerCheckServerTimer();
    ASSERT_TRUE(Window->Controller().Working()) << Shown();
  }
  void TearDown() override {
    if (Window) {
      Window->Controller().ForceClose = true;
      Window->close();
      Window.reset();
    }
    SetFittingDialogsFactory(std::move(FPreviousDialogs));
    SetLensFrameFactory(std::move(FPreviousFrames));
    SetClientServices(nullptr);
    ClientModuleVusk = nullptr;
    SetDialogs(FOldDialogs);
  }

  std::string Shown() const {
    std::string all;
    for (const auto& s : Dialogs->Shown) all += s + "\n";
    return all;
  }
  float StoredRightSphere() {
    TEyeData left, right;
    JsonToRecord(Module.GetWearerRecord(RecordId, -1), left, right);
    return right.GetRefraSph();
  }
  bool LockedOnTheServer() { return Module.ServerMethodsVuskClient().IsLockedRecord(RecordId).value("locked", true); }

  // The wearer's row, then the record's row and Enter, as the practitioner opens it.
  TFrameRecord* OpenTheRecord() {
    QListView* wearers = Window->LvWearers;
    QModelIndex row;
    for (int r = 0; r < wearers->model()->rowCount(); ++r)
      if (wearers->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Bernard")) && !row.isValid())
        row = wearers->model()->index(r, 0);
    EXPECT_TRUE(row.isValid());
    QTest::mouseClick(wearers->viewport(), Qt::LeftButton, {}, wearers->visualRect(row).center());
    QListWidget* list = Window->ListViewRecords;
    if (list->count() != 1) return nullptr;
    QApplication::setActiveWindow(Window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).topLeft() + QPoint(6, 6));
    QTest::keyClick(list, Qt::Key_Return);
    if (!Window->Controller().RecordOpen()) return nullptr;
    return qobject_cast<TFrameRecord*>(Window->Controller().FrameRecord()->Widget());
  }

  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  TScopedEnv Config, Data, Runtime, Port;
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  TClientModuleVusk Module;
  TClientModuleServices Services{Module};
  TMainRestModule Rest{Module};
  TSettings Settings;
  int UserId = 0, WearerId = 0;
  std::int32_t RecordId = 0;
  std::unique_ptr<TFormMain> Window;

 private:
  std::shared_ptr<IDialogs> FOldDialogs;
  TLensFrameFactory FPreviousFrames;
  TFittingDialogsFactory FPreviousDialogs;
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
    Type(record->NbRefraSPH, c.Sphere);
    // The editor's "Notes dossier", typed into as well.
    ASSERT_TRUE(record->ButtonWriteNotes->isVisible() && record->ButtonWriteNotes->isEnabled());
    QTest::mouseClick(record->ButtonWriteNotes, Qt::LeftButton);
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
      EXPECT_FLOAT_EQ(record->NbRefraSPH->Value(), std::stof(c.Sphere));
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
