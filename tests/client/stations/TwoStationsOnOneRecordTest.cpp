// One practice, one record, two stations: the master station and a secondary one, each set up by the station
// command with its own settings, each with the shipped main window and record editor, over the master's real
// server. What one station stored is never lost to the other without the practitioner being told.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ClientWiring.h"
#include "RecordTestSupport.h"
#include "StationSupport.h"
#include "UnitEyeDataJson.h"
#include "UnitFrameRecord.h"
#include "UnitMain.h"
#include "UnitRecord.h"
#include "UnitServerProbe.h"
#include "UnitTranslations.h"

namespace {

// One station of the practice: its folders, its settings, its REST module and its window.
struct TStationClient {
  explicit TStationClient(const std::filesystem::path& Home) : Station{Home} {}
  TStation Station;
  TClientModuleVusk Module;
  TClientModuleServices Services{Module};
  TMainRestModule Rest{Module};
  TSettings Settings;
  std::unique_ptr<TClientWiring> Wiring;
  std::unique_ptr<TFormMain> Window;
};

class TwoStationsOnOneRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TESSALUNE_REST_PORT"})
      if (const char* v = std::getenv(name)) FSavedEnv[name] = v;
    SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
    FOldDialogs = SetDialogs(Dialogs);

    const TRun master = Master.Station.Setup({"master"});
    ASSERT_EQ(master.Status, 0) << master.Err;
    Server = std::make_unique<TServerProcess>(Master.Station.Home);
    Server->Start();
    ASSERT_TRUE(Server->WaitReady()) << FileText(Master.Station.Home / "stderr.txt");
    const TRun second = Second.Station.Setup({"secondary", "--master", "127.0.0.1", "--key", Server->Key()});
    ASSERT_EQ(second.Status, 0) << second.Err;

    At(Master);
    Connect(Master);
    AddPractitionerAndWearer(Master.Module, UserId, WearerId);
    std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
    auto record = nlohmann::ordered_json::parse(in);
    record["wearer_id"] = WearerId;
    record["record_name"] = "Dossier";
    RecordId = Master.Module.ServerMethodsVuskClient().SetWearerRecord(record).value("record_id", 0);
    ASSERT_NE(RecordId, 0);
    for (TStationClient* s : {&Master, &Second}) {
      At(*s);
      Connect(*s);
      s->Wiring = std::make_unique<TClientWiring>(s->Module, s->Settings);
      TFormMainOptions options;
      options.StartProbe = options.StartReceiver = false;
      s->Window = std::make_unique<TFormMain>(s->Rest, s->Module, s->Settings, s->Wiring->MainParts(), options);
      s->Window->resize(1400, 900);
      s->Window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(s->Window.get()));
      s->Window->TimerCheckServerTimer();
      ASSERT_TRUE(s->Window->Controller().Working());
    }
  }

  void TearDown() override {
    for (TStationClient* s : {&Second, &Master}) {
      if (!s->Window) continue;
      At(*s);
      s->Window->Controller().ForceClose = true;
      s->Window->close();
      s->Window.reset();
    }
    SetClientServices(nullptr);
    ClientModuleVusk = nullptr;
    SetDialogs(FOldDialogs);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TESSALUNE_REST_PORT"})
      FSavedEnv.count(name) ? (void)::setenv(name, FSavedEnv[name].c_str(), 1) : (void)::unsetenv(name);
  }

  // What the program of that station sees: its folders, its module.
  void At(TStationClient& S) {
    for (const std::string& entry : S.Station.Environment())
      ::setenv(entry.substr(0, entry.find('=')).c_str(), entry.substr(entry.find('=') + 1).c_str(), 1);
    if (Server) ::setenv("TESSALUNE_REST_PORT", std::to_string(Server->Port()).c_str(), 1);
    ClientModuleVusk = &S.Module;
    SetClientServices(&S.Services);
    if (S.Window) {
      QApplication::setActiveWindow(S.Window.get());
      EXPECT_TRUE(QTest::qWaitForWindowActive(S.Window.get()));
    }
  }
  // The station's settings as the station command left them, its module connected as the client connects it.
  void Connect(TStationClient& S) {
    S.Settings.Load();
    S.Settings.SetPrevAdvisor(UserId);
    S.Settings.SetStartFullScreen(false);
    S.Module.DSRestConnection1.Host = ServerHost(S.Settings, [] { return std::string("127.0.0.1"); });
    S.Module.DSRestConnection1.Port = RestPort(S.Settings);
    S.Module.ReadInstallationKey();
  }

  // The wearer's row, then the record's row and Enter; the record editor when the record opened.
  TFrameRecord* Open(TStationClient& S) {
    At(S);
    QListView* wearers = S.Window->LvWearers;
    QModelIndex row;
    for (int r = 0; r < wearers->model()->rowCount(); ++r)
      if (wearers->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Bernard")))
        row = wearers->model()->index(r, 0);
    EXPECT_TRUE(row.isValid());
    QTest::mouseClick(wearers->viewport(), Qt::LeftButton, {}, wearers->visualRect(row).center());
    QListWidget* list = S.Window->ListViewRecords;
    if (list->count() != 1) return nullptr;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).topLeft() + QPoint(6, 6));
    QTest::keyClick(list, Qt::Key_Return);
    if (!S.Window->Controller().RecordOpen()) return nullptr;
    return qobject_cast<TFrameRecord*>(S.Window->Controller().FrameRecord()->Widget());
  }
  // "Fermer le dossier".
  void Close(TStationClient& S, TFrameRecord* Record) {
    At(S);
    ASSERT_TRUE(Record->ButtonSave->isVisible() && Record->ButtonSave->isEnabled());
    QTest::mouseClick(Record->ButtonSave, Qt::LeftButton);
  }

  // The right eye's sphere and cylinder as the server holds them.
  std::pair<float, float> StoredRefraction() {
    TEyeData left, right;
    JsonToRecord(Master.Module.GetWearerRecord(RecordId, -1), left, right);
    return {right.GetRefraSph(), right.GetRefraCyl()};
  }
  int LockRows() { return static_cast<int>(LockHolders().size()); }
  // The stations of the record's lock rows, in order, read from the server's database.
  std::vector<std::string> LockHolders() {
    std::vector<std::string> stations;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Server->DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      ADD_FAILURE() << "cannot read the server's database";
      return stations;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT station FROM advisors_records WHERE record_id = ? ORDER BY id_advisor_record", -1,
                       &q, nullptr);
    sqlite3_bind_int(q, 1, RecordId);
    while (sqlite3_step(q) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(q, 0);
      stations.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return stations;
  }
  std::string AllAsked() const {
    std::string all;
    for (const auto& a : Dialogs->Asked) all += a + "\n";
    for (const auto& a : Dialogs->Shown) all += a + "\n";
    return all;
  }

  TTempFolder MasterHome, SecondHome;
  TStationClient Master{MasterHome.Path}, Second{SecondHome.Path};
  std::unique_ptr<TServerProcess> Server;
  std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
  int UserId = 0, WearerId = 0;
  std::int32_t RecordId = 0;

 private:
  std::map<std::string, std::string> FSavedEnv;
  std::shared_ptr<IDialogs> FOldDialogs;
};

}  // namespace

// The lost update: both stations have the record open, the master stores a sphere and closes, the secondary then
// stores a cylinder. The secondary is told at the opening, its close leaves the master's sphere, and once it has
// read the stored values both are kept.
TEST_F(TwoStationsOnOneRecord, TheSecondStationIsToldAndNothingStoredIsLost) {
  TFrameRecord* atMaster = Open(Master);
  ASSERT_NE(atMaster, nullptr) << AllAsked();
  EXPECT_TRUE(Dialogs->Asked.empty()) << "the master opened a free record: " << AllAsked();
  Type(Named<TEditNumeric>(*atMaster, "NbRefraSPH"), "-2");

  // The secondary is told who holds the record and where, and changes it anyway.
  Dialogs->Choices = {1};
  TFrameRecord* atSecond = Open(Second);
  ASSERT_NE(atSecond, nullptr) << AllAsked();
  ASSERT_EQ(Dialogs->Asked.size(), 1u) << AllAsked();
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_NE(Dialogs->Asked[0].find("Anne Martin"), std::string::npos) << Dialogs->Asked[0];
  EXPECT_NE(Dialogs->Asked[0].find(std::string("« ") + host + " »"), std::string::npos) << Dialogs->Asked[0];
  EXPECT_NE(Dialogs->Asked[0].find("lecture seule"), std::string::npos) << Dialogs->Asked[0];
  EXPECT_EQ(LockRows(), 2) << "each station holds its own lock";

  // The master closes: its sphere is stored, the secondary's lock stays and now names the secondary.
  ASSERT_NO_FATAL_FAILURE(Close(Master, atMaster));
  EXPECT_FALSE(Master.Window->Controller().RecordOpen());
  EXPECT_FLOAT_EQ(StoredRefraction().first, -2.0F);
  ASSERT_EQ(LockRows(), 1);
  EXPECT_EQ(LockHolders()[0], Second.Module.DSRestConnection1.Station);
  EXPECT_NE(LockHolders()[0], Master.Module.DSRestConnection1.Station);

  // The secondary types a cylinder and closes: it is asked before the master's sphere is overwritten, chooses to
  // reload, and reads the master's sphere; nothing of the master's is lost.
  At(Second);
  Type(Named<TEditNumeric>(*atSecond, "NbRefraCYL"), "-1");
  Dialogs->Asked.clear();
  Dialogs->Choices = {0};
  ASSERT_NO_FATAL_FAILURE(Close(Second, atSecond));
  ASSERT_EQ(Dialogs->Asked.size(), 1u) << AllAsked();
  EXPECT_NE(Dialogs->Asked[0].find("enregistré depuis un autre poste"), std::string::npos) << Dialogs->Asked[0];
  EXPECT_TRUE(Second.Window->Controller().RecordOpen()) << "the record stays open on the stored values";
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*atSecond, "NbRefraSPH")->Value(), -2.0F);
  EXPECT_TRUE(Named<TEditNumeric>(*atSecond, "NbRefraCYL")->IsNull());
  EXPECT_FLOAT_EQ(StoredRefraction().first, -2.0F);
  EXPECT_TRUE(std::isnan(StoredRefraction().second));

  // Typed again over what it now shows, the cylinder is stored beside the sphere, without a question.
  Type(Named<TEditNumeric>(*atSecond, "NbRefraCYL"), "-1");
  Dialogs->Asked.clear();
  ASSERT_NO_FATAL_FAILURE(Close(Second, atSecond));
  EXPECT_TRUE(Dialogs->Asked.empty()) << AllAsked();
  EXPECT_FALSE(Second.Window->Controller().RecordOpen());
  EXPECT_FLOAT_EQ(StoredRefraction().first, -2.0F);
  EXPECT_FLOAT_EQ(StoredRefraction().second, -1.0F);
  EXPECT_EQ(LockRows(), 0);
}

// Asked at the opening, the practitioner of the secondary reads the record only: nothing can be typed, the close
// stores nothing and leaves the master's lock; choosing to overwrite at a save stores this station's values.
TEST_F(TwoStationsOnOneRecord, ReadOnlyStoresNothingAndOverwriteIsTheStationsChoice) {
  TFrameRecord* atMaster = Open(Master);
  ASSERT_NE(atMaster, nullptr);
  Type(Named<TEditNumeric>(*atMaster, "NbRefraSPH"), "-3");

  Dialogs->Choices = {0};
  TFrameRecord* atSecond = Open(Second);
  ASSERT_NE(atSecond, nullptr) << AllAsked();
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_FALSE(Named<TEditNumeric>(*atSecond, "NbRefraSPH")->isEnabled());
  EXPECT_FALSE(Named<TEditNumeric>(*atSecond, "NbRefraCYL")->isEnabled());
  EXPECT_FALSE(Named<QPushButton>(*atSecond, "ButtonPrintCmd")->isEnabled());
  EXPECT_EQ(LockRows(), 1) << "a record only read takes no lock";
  ASSERT_NO_FATAL_FAILURE(Close(Second, atSecond));
  EXPECT_FALSE(Second.Window->Controller().RecordOpen());
  ASSERT_EQ(LockRows(), 1) << "the master's lock stays";
  EXPECT_EQ(LockHolders()[0], Master.Module.DSRestConnection1.Station);

  // The master stores its sphere and keeps the record open (a track change would do the same; here the close).
  ASSERT_NO_FATAL_FAILURE(Close(Master, atMaster));
  EXPECT_FLOAT_EQ(StoredRefraction().first, -3.0F);

  // The secondary opens it again (free now), while the master opens it too and stores a new sphere: the secondary's
  // save asks, and overwriting is the practitioner's choice, made knowingly.
  Dialogs->Asked.clear();
  atSecond = Open(Second);
  ASSERT_NE(atSecond, nullptr);
  EXPECT_TRUE(Dialogs->Asked.empty()) << AllAsked();
  Dialogs->Choices = {1};
  atMaster = Open(Master);
  ASSERT_NE(atMaster, nullptr);
  Type(Named<TEditNumeric>(*atMaster, "NbRefraSPH"), "-4");
  ASSERT_NO_FATAL_FAILURE(Close(Master, atMaster));
  EXPECT_FLOAT_EQ(StoredRefraction().first, -4.0F);
  At(Second);
  Type(Named<TEditNumeric>(*atSecond, "NbRefraCYL"), "-0.5");
  Dialogs->Asked.clear();
  Dialogs->Choices = {1};
  ASSERT_NO_FATAL_FAILURE(Close(Second, atSecond));
  ASSERT_EQ(Dialogs->Asked.size(), 1u) << AllAsked();
  EXPECT_FALSE(Second.Window->Controller().RecordOpen());
  EXPECT_FLOAT_EQ(StoredRefraction().first, -3.0F) << "the secondary's values, as it chose";
  EXPECT_FLOAT_EQ(StoredRefraction().second, -0.5F);
  EXPECT_EQ(LockRows(), 0);
}
