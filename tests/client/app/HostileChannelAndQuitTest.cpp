// The shipped program's main window against the real server, under what a station meets: bytes on the topography
// port that are no topography (one after another, or thousands of them while a dialog is up), and a quit signal
// while a typed record is open.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ClientWiring.h"
#include "MainWindowOverServer.h"
#include "TopographyChannel.h"
#include "RecordTestSupport.h"
#include "UnitDateUtils.h"
#include "UnitEyeDataJson.h"
#include "UnitEyeValues.h"
#include "UnitExportRecord.h"
#include "UnitFrameRecord.h"
#include "UnitRecord.h"
#include "UnitTranslations.h"
#include "UnitMain.h"
#include "UnitQtDialogs.h"
#include "UnitStartup.h"

using json = nlohmann::ordered_json;

extern char** environ;

namespace {

// A topography of the fixture's wearer, as the link program sends it.
std::string WearerTopography() { return TopographyExchangeXml(MedmontTopography("OD"), EncodeDate(2026, 12, 16)); }

// What is no topography: each is refused whole.
struct TRefused {
  const char* Name;
  std::string Bytes;
};
std::vector<TRefused> RefusedMessages() {
  std::string gridless = WearerTopography();
  const auto grids = gridless.find("<Heights>");
  gridless = gridless.substr(0, grids) + "</Dossier>";
  std::string shortGrid = WearerTopography();
  const auto cut = shortGrid.find("<Block-200>");
  shortGrid = shortGrid.substr(0, cut) + "</IRoc></Dossier>";
  return {
      {"garbage", std::string("\x00\xff\x13garbage{]<<", 14)},
      {"empty", std::string()},
      {"an exchange document without grids", gridless},
      {"no document at all but a grid", "<IRoc><Block-1><Line-1>5</Line-1></Block-1></IRoc>"},
      {"a grid cut short", shortGrid},
  };
}

class HostileChannelAndQuit : public TMainWindowOverServer {
 protected:
  HostileChannelAndQuit() : TopoPort("TESSALUNE_TOPO_PORT", std::to_string(FreeLoopbackPort())) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpStation());
    RecordId = NewRecord();
    ASSERT_NE(RecordId, 0);
    TFormMainOptions options;
    options.StartProbe = false;
    ASSERT_NO_FATAL_FAILURE(StartWindow(options));
    ASSERT_TRUE(Window->Receiver().isListening());
    // A window the refusal should never have opened (the import dialog, the wrong-wearer question) is closed and
    // counted, so that a fault fails the test instead of hanging it.
    QObject::connect(&FUnexpected, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || qobject_cast<QMessageBox*>(modal)) return;
      ++UnexpectedWindows;
      if (auto* d = qobject_cast<QDialog*>(modal))
        d->reject();
      else
        modal->close();
    });
    FUnexpected.start(50);
  }
  void TearDown() override {
    FUnexpected.stop();
    TMainWindowOverServer::TearDown();
  }

  int TopographyPort() const { return std::stoi(std::getenv("TESSALUNE_TOPO_PORT")); }
  std::size_t WearersOnTheServer() { return Rest.WearersList(UserId).at("wearers").size(); }
  json StoredTopography() { return Module.LoadTopography(EyeId(), 0); }
  std::int32_t EyeId() {
    TEyeData left, right;
    JsonToRecord(Module.GetWearerRecord(RecordId, -1), left, right);
    return right.EyeId;
  }

  TScopedEnv TopoPort;
  int UnexpectedWindows = 0;
  QTimer FUnexpected;
};

}  // namespace

TEST_F(HostileChannelAndQuit, WhatIsNoTopographyIsRefusedAndImportsNothing) {
  const std::size_t wearers = WearersOnTheServer();
  // No record open: nothing reaches the import.
  for (const TRefused& m : RefusedMessages()) {
    SCOPED_TRACE(m.Name);
    Dialogs->Shown.clear();
    ASSERT_TRUE(Send(TopographyPort(), Frame(m.Bytes)));
    ASSERT_TRUE(ProcessUntil([&] { return !Dialogs->Shown.empty(); }));
    EXPECT_EQ(Dialogs->Shown,
              std::vector<std::string>{"Topographie refusée : le message reçu n'est pas une topographie."});
    EXPECT_EQ(WearersOnTheServer(), wearers);
  }

  // A record open with its topography: it stays as it was stored.
  TFrameRecord* record = OpenTheRecord();
  ASSERT_NE(record, nullptr) << Shown();
  Dialogs->Shown.clear();
  ASSERT_TRUE(Send(TopographyPort(), Frame(WearerTopography())));
  ASSERT_TRUE(ProcessUntil([&] { return !StoredTopography().contains("error"); })) << Shown();
  const json stored = StoredTopography();
  for (const TRefused& m : RefusedMessages()) {
    SCOPED_TRACE(m.Name);
    Dialogs->Shown.clear();
    ASSERT_TRUE(Send(TopographyPort(), Frame(m.Bytes)));
    ASSERT_TRUE(ProcessUntil([&] { return !Dialogs->Shown.empty(); }));
    EXPECT_EQ(Dialogs->Shown.size(), 1u) << Shown();
    EXPECT_EQ(StoredTopography(), stored);
    EXPECT_TRUE(Window->Controller().RecordOpen());
  }
  EXPECT_EQ(WearersOnTheServer(), wearers);
  EXPECT_EQ(UnexpectedWindows, 0);
}

// Thousands of refused messages while the first refusal's dialog is up: that one dialog, the others in the event
// log, and the typed record is kept and stored when it is closed.
TEST_F(HostileChannelAndQuit, ManyRefusedMessagesLeaveOneDialogAndTheTypedRecord) {
  TFrameRecord* record = OpenTheRecord();
  ASSERT_NE(record, nullptr) << Shown();
  Type(Named<TEditNumeric>(*record, "NbRefraSPH"), "-3.25");
  auto previous = SetDialogs(std::make_shared<TQtDialogs>());
  std::atomic<bool> done = false;
  std::atomic<int> sent = 0;
  constexpr int Messages = 10000;
  std::thread sender([&] {
    for (int i = 0; i < Messages; ++i)
      if (SendAndWaitForTheEnd(TopographyPort(), Frame("<Dossier>" + std::to_string(i) + "</Dossier>"))) ++sent;
    done = true;
  });
  // The dialog's own loop runs while it is up: a timer there counts the dialogs, and closes the one left once every
  // message is sent, as the practitioner does.
  int mostBoxes = 0;
  bool closed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes.push_back(box);
    mostBoxes = std::max(mostBoxes, static_cast<int>(boxes.size()));
    if (done.load() && !boxes.empty()) {
      closed = true;
      for (QMessageBox* box : boxes) box->reject();
    }
  });
  watch.start(10);
  ASSERT_TRUE(ProcessUntil([&] { return done.load() && QApplication::activeModalWidget() == nullptr; }, 240000));
  watch.stop();
  sender.join();
  EXPECT_EQ(sent.load(), Messages);
  EXPECT_EQ(mostBoxes, 1);
  EXPECT_TRUE(closed);
  SetDialogs(previous);
  ASSERT_TRUE(Window->Controller().RecordOpen());
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*record, "NbRefraSPH")->Value(), -3.25F);
  QTest::mouseClick(record->ButtonSave, Qt::LeftButton);
  EXPECT_FLOAT_EQ(StoredRightSphere(), -3.25F) << Shown();
  EXPECT_EQ(UnexpectedWindows, 0);
}

// SIGTERM and SIGINT, sent to the program as a logout or Ctrl+C does, with a typed record open (and a dialog up):
// the record is stored and unlocked, the settings saved, the window closed.
TEST_F(HostileChannelAndQuit, AQuitSignalStoresTheTypedRecordAndUnlocksIt) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    if (!Window) {
      TFormMainOptions options;
      options.StartProbe = options.StartReceiver = false;
      Window = std::make_unique<TFormMain>(Rest, Module, Settings, ProgramParts(), options);
      Window->resize(1400, 900);
      Window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
      Window->TimerCheckServerTimer();
    }
    TFrameRecord* record = OpenTheRecord();
    ASSERT_NE(record, nullptr) << Shown();
    ASSERT_TRUE(LockedOnTheServer());
    const std::string sphere = signal == SIGTERM ? "-1.75" : "-2.50";
    Type(Named<TEditNumeric>(*record, "NbRefraSPH"), sphere.c_str());
    Settings.SetPrevAdvisor(0);
    TQuitSignals quit([this] { Window->CloseProgram(); });
    // A question is up when the signal comes.
    auto previous = SetDialogs(std::make_shared<TQtDialogs>());
    QTimer::singleShot(100, [signal] { ::kill(::getpid(), signal); });
    QTimer::singleShot(0, [] { (void)Confirm("Une question ?"); });
    ASSERT_TRUE(ProcessUntil([&] { return !Window->isVisible(); }, 20000));
    SetDialogs(previous);
    EXPECT_FALSE(Window->Controller().RecordOpen());
    EXPECT_FLOAT_EQ(StoredRightSphere(), std::stof(sphere)) << Shown();
    EXPECT_FALSE(LockedOnTheServer());
    TSettings stored;
    stored.Load();
    EXPECT_EQ(stored.PrevAdvisor(), UserId);
    Window.reset();
  }
}

namespace {

// Yes to every question, every message kept.
class TYesDialogs : public IDialogs {
 public:
  std::vector<std::string> Shown;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string& Text) override {
    Shown.push_back(Text);
    return true;
  }
};

}  // namespace

// A record whose other data no reader can hold is listed, marked, beside the readable one: its row's actions
// still offer the export dialog and delete it from the server.
TEST_F(HostileChannelAndQuit, AnUnreadableRecordIsListedExportableAndDeletable) {
  std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
  json poisoned = json::parse(in);
  poisoned["wearer_id"] = WearerId;
  poisoned["og"]["eye_other_data"] = R"({"refravisualacuitymonovl":1e400})";
  const std::int32_t bad = Module.ServerMethodsVuskClient().SetWearerRecord(poisoned).value("record_id", 0);
  ASSERT_NE(bad, 0);
  QListView* wearers = Window->LvWearers;
  QModelIndex row;
  for (int r = 0; r < wearers->model()->rowCount(); ++r)
    if (wearers->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Bernard")) && !row.isValid())
      row = wearers->model()->index(r, 0);
  ASSERT_TRUE(row.isValid());
  QTest::mouseClick(wearers->viewport(), Qt::LeftButton, {}, wearers->visualRect(row).center());
  QListWidget* list = Window->ListViewRecords;
  ASSERT_EQ(list->count(), 2) << Shown();
  int badRow = -1;
  const auto& records = Window->Controller().Records();
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].RecordId == bad) badRow = static_cast<int>(i);
  ASSERT_GE(badRow, 0);
  EXPECT_EQ(records[std::size_t(badRow)].Text1, "Dossier illisible");
  EXPECT_NE(records[std::size_t(badRow)].Text2.find("\"og\".\"eye_other_data\""), std::string::npos)
      << records[std::size_t(badRow)].Text2;

  // The row's "Actions" menu, one of its items chosen.
  auto choose = [&](const QString& Item) {
    QWidget* rowWidget = list->itemWidget(list->item(badRow));
    ASSERT_NE(rowWidget, nullptr);
    auto* actions = rowWidget->findChild<QPushButton*>();
    ASSERT_TRUE(actions && actions->isVisible() && actions->isEnabled());
    bool found = false;
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << "no menu of the row";
      for (QAction* a : menu->actions())
        if (a->text() == Item) {
          found = true;
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        }
      if (!found) menu->close();
    });
    QTest::mouseClick(actions, Qt::LeftButton);
    EXPECT_TRUE(found) << Item.toStdString();
  };
  bool exportShown = false;
  QTimer exportWatch;
  QObject::connect(&exportWatch, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<TFormExportRecord*>(QApplication::activeModalWidget())) {
      exportShown = true;
      d->reject();
    }
  });
  FUnexpected.stop();
  exportWatch.start(10);
  choose(QStringLiteral("Exporter"));
  exportWatch.stop();
  FUnexpected.start(50);
  EXPECT_TRUE(exportShown) << Shown();

  auto yes = std::make_shared<TYesDialogs>();
  auto previous = SetDialogs(yes);
  choose(QStringLiteral("Supprimer"));
  SetDialogs(previous);
  const json left = Module.ServerMethodsVuskClient().GetWearerRecords(WearerId);
  ASSERT_EQ(left.at("records").size(), 1u) << left.dump();
  EXPECT_EQ(left.at("records")[0].value("record_id", 0), RecordId);
  EXPECT_EQ(list->count(), 1);
}

// The shipped program itself, given SIGTERM as a logout does: it closes as its window's close does (the settings
// written, the topography port given back) and ends normally instead of being killed.
TEST_F(HostileChannelAndQuit, TheShippedProgramEndsNormallyOnSigterm) {
  const std::filesystem::path program = std::filesystem::path(TESSALUNE_DIST_DIR) / "Tessalune";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "Tessalune not built";
  const int topoPort = FreeLoopbackPort();
  TScopedEnv topo("TESSALUNE_TOPO_PORT", std::to_string(topoPort));
  TScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  Settings.Save();
  // The settings store's files, with their times: the close writes them again.
  auto written = [&] {
    std::vector<std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Home->Path / "config"))
      if (e.is_regular_file()) files.emplace_back(e.path().string(), e.last_write_time());
    std::sort(files.begin(), files.end());
    return files;
  };
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  auto listening = [&] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(topoPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return up;
  };
  int status = -1;
  const bool up = ProcessUntil([&] { return listening() || ::waitpid(pid, &status, WNOHANG) == pid; });
  ASSERT_TRUE(up && status == -1) << "the program did not come up";
  const auto before = written();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later write shows a later time
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const bool ended = ProcessUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "still running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "exit");
  EXPECT_FALSE(listening());
  EXPECT_NE(written(), before) << "the settings were not saved at the close";
}
