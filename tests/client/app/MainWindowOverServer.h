#pragma once
// The shipped main window, wired as the program wires it, over the real server of the suite: one practitioner and
// one wearer ("Bernard") on the server, the station's settings in a folder of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ClientWiring.h"
#include "RecordTestSupport.h"
#include "UnitEyeDataJson.h"
#include "UnitFrameRecord.h"
#include "UnitMain.h"
#include "UnitRecord.h"
#include "UnitTranslations.h"

class TMainWindowOverServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSuiteServer(Home, Server, Ready); }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }

  TMainWindowOverServer()
      : Config("XDG_CONFIG_HOME", (Home->Path / "config").string()),
        Data("XDG_DATA_HOME", (Home->Path / "client-data").string()),
        Runtime("XDG_RUNTIME_DIR", Home->Path.string()),
        Port("TESSALUNE_REST_PORT", std::to_string(Server->Port())) {}

  // The server's practitioner and wearer, and the station: a master one, that practitioner last used.
  void SetUpStation() {
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
    FOldDialogs = SetDialogs(Dialogs);
    ConnectModule(Module, *Server);
    SetClientServices(&Services);
    AddPractitionerAndWearer(Module, UserId, WearerId);
    Settings.SetAppType(TAppType::atMaster);
    Settings.SetPrevAdvisor(UserId);
    Settings.SetStartFullScreen(false);
  }

  // The program's parts, over the test's module and settings (built once).
  TMainParts ProgramParts() {
    if (!Wiring) Wiring = std::make_unique<TClientWiring>(Module, Settings);
    return Wiring->MainParts();
  }

  // The window shown, active, and working with the server.
  void StartWindow(const TFormMainOptions& Options) {
    Window = std::make_unique<TFormMain>(Rest, Module, Settings, ProgramParts(), Options);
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
    SetClientServices(nullptr);
    ClientModuleVusk = nullptr;
    SetDialogs(FOldDialogs);
  }

  // A new record of the wearer on the server (0 when it could not be stored).
  std::int32_t NewRecord() {
    std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
    auto record = nlohmann::ordered_json::parse(in);
    record["wearer_id"] = WearerId;
    record["record_name"] = "Dossier";
    const auto answer = Module.ServerMethodsVuskClient().SetWearerRecord(record);
    EXPECT_TRUE(answer.contains("record_id")) << answer.dump();
    return answer.value("record_id", 0);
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

  // The wearer's row, then the record's row and Enter, as the practitioner opens the wearer's only record.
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
  std::unique_ptr<TClientWiring> Wiring;
  std::unique_ptr<TFormMain> Window;

 private:
  std::shared_ptr<IDialogs> FOldDialogs;
};
