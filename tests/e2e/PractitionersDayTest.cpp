// The practitioner's whole day on a fresh master station: the client's start-up starts the real server, the
// first practitioner and a wearer are created in the real dialogs, a first ortho-k lens is typed for both eyes,
// a Keratron examination arrives through the real Relayster, the order sheet is printed to PDF and the order
// sent to a loopback FTPS server, and the program quits. After each step the database behind the server and
// the files on disk are looked at, not only the windows.
//
// TESSALUNE_E2E_SCREENS=<folder> also saves a picture of every window at each step (scripts/e2e-screens).
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "ClientCoreTestSupport.h"
#include "E2eSupport.h"
#include "EditNumerique.h"
#include "FtpServerFixture.h"
#include "Processes.h"
#include "ServerProcess.h"
#include "TopographerFixtures.h"
#include "UnitCallEcc.h"
#include "UnitClientModuleVusk.h"
#include "UnitClientWiring.h"
#include "UnitConfig.h"
#include "UnitDMReport.h"
#include "UnitDateFieldEdit.h"
#include "UnitRecord.h"
#include "UnitFormAdvisorSelection.h"
#include "UnitFormAdvisors.h"
#include "UnitExportRecord.h"
#include "UnitImportRecord.h"
#include "UnitFormPrint.h"
#include "UnitFormWearer.h"
#include "UnitFrameRecord.h"
#include "UnitMain.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitSettings.h"
#include "UnitStartup.h"
#include "UnitTranslations.h"
#include "UnitVuskCompute.h"
#include "UnitWidgetTags.h"

namespace fs = std::filesystem;
using e2e::TDatabase;
using e2e::WaitUntil;
using e2e::WhenModal;

namespace {

constexpr const char* FtpUser = "maker";
constexpr const char* FtpPassword = "order-day-secret";

// A fresh station: its own settings, data and runtime folders and its own two ports.
class TStation {
 public:
  explicit TStation(const fs::path& Root)
      : Home(Root),
        Config("XDG_CONFIG_HOME", (Root / "config").string()),
        Data("XDG_DATA_HOME", (Root / "data").string()),
        Runtime("XDG_RUNTIME_DIR", (Root / "run").string()),
        Rest("TESSALUNE_REST_PORT", std::to_string(RestPort = FreeLoopbackPort())),
        Topo("TESSALUNE_TOPO_PORT", std::to_string(TopoPort = FreeLoopbackPort())) {
    fs::create_directories(Root / "run");
    fs::permissions(Root / "run", fs::perms::owner_all);
  }
  fs::path DataFolder() const { return Home / "data" / "Ostrevane" / "Tessalune"; }
  fs::path DatabaseFile() const { return DataFolder() / "Tessalune.db"; }
  fs::path Home;
  int RestPort = 0, TopoPort = 0;

 private:
  TScopedEnv Config, Data, Runtime, Rest, Topo;
};

class PractitionersDay : public ::testing::Test {
 protected:
  void SetUp() override {
    Station = std::make_unique<TStation>(Root.Path / "station");
    Previous = SetDialogs(Dialogs);
    SetLanguageFolder(fs::path(TESSALUNE_DIST_DIR) / "languages");
    // The program's siblings in dist/ (this test program lives elsewhere).
    SetDefaultKeratometryFolder(TESSALUNE_DIST_DIR);
    PreviousPreview = TDMReport::PreviewHook();
    TDMReport::PreviewHook() = [this](const TReportRow& Row, QWidget*) {
      // The practitioner prints the sheet to a PDF file from the preview.
      return TDMReport::PrintToPdf(Row, QString::fromStdString(OrderPdf().string()));
    };
  }
  void TearDown() override {
    TDMReport::PreviewHook() = PreviousPreview;
    SetDialogs(Previous);
    ClientModuleVusk = nullptr;
    SetClientServices(nullptr);
    if (ServerPid > 0) {
      ::kill(ServerPid, SIGTERM);
      ::waitpid(ServerPid, nullptr, 0);
    }
  }

  fs::path OrderPdf() const { return Root.Path / "order-sheet.pdf"; }
  TDatabase Db() const { return TDatabase(Station->DatabaseFile()); }

  // Types a value into a numeric editor as a practitioner does, and leaves it with Enter.
  static void Type(TEditNumeric* Editor, const char* Text) {
    ASSERT_NE(Editor, nullptr);
    ASSERT_TRUE(Editor->isVisible()) << Editor->objectName().toStdString() << " is hidden";
    Editor->setFocus();
    Editor->selectAll();
    e2e::KeyClicks(Editor, QString::fromUtf8(Text));
    QTest::keyClick(Editor, Qt::Key_Return);
  }
  static void TypeText(QLineEdit* Edit, const char* Text) {
    Edit->setFocus();
    Edit->selectAll();
    e2e::KeyClicks(Edit, QString::fromUtf8(Text));
  }
  static void Choose(QComboBox* Combo, int Tag) {
    const int at = Combo->findData(Tag, WidgetTags::TagRole);
    ASSERT_GE(at, 0) << Combo->objectName().toStdString() << " has no tag " << Tag;
    Combo->setCurrentIndex(at);
  }
  // The measurements of one eye in the record editor, then the ortho-k family.
  static void TypeEye(TFrameRecord& Editor, const char* Sph, const char* Kf, const char* Ks, const char* Axe) {
    Type(Editor.NbRefraSPH, Sph);
    Type(Editor.NbRefraCYL, "-0.50");
    Type(Editor.NbRefraAXE, "180");
    Type(Editor.NbKeraKf, Kf);
    Type(Editor.NbKeraAxe, Axe);
    Type(Editor.NbKeraKs, Ks);
    Type(Editor.NbKeraEf, "0.55");
    Type(Editor.NbKeraEs, "0.45");
    Type(Editor.NbBioDHIV, "11.6");
    // The biometry group opens on its title bar.
    if (!Editor.ExpanderBio->IsExpanded()) {
      auto* title = Editor.ExpanderBio->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
      ASSERT_NE(title, nullptr);
      QTest::mouseClick(title, Qt::LeftButton);
    }
    Type(Editor.NbBioPup, "4");
    Choose(Editor.ComboBoxTypes, 2);
    // Her first ortho-k lens for a myope.
    Choose(Editor.ComboBoxModels, lmVOKM);
    // Her practitioner's preferences name no material yet: she picks the first one offered, and its tint.
    ASSERT_GT(Editor.ComboBoxMat->count(), 0);
    if (Editor.ComboBoxMat->currentIndex() < 0) Editor.ComboBoxMat->setCurrentIndex(0);
    if (Editor.ComboBoxMaterialColor->isVisible() && Editor.ComboBoxMaterialColor->count() > 0 &&
        Editor.ComboBoxMaterialColor->currentIndex() < 0)
      Editor.ComboBoxMaterialColor->setCurrentIndex(0);
    EXPECT_NE(Editor.GetEyeEnabled()->GetDataText("material", ""), "");
  }
  // The ortho-k frame of the active eye: total diameter and the flat optic-zone adjustment.
  static TFrameOrthokFirst* TypeOrthoKLens(TFrameRecord& Editor, const char* Diameter, const char* ZOF) {
    auto* frame = dynamic_cast<TFrameOrthokFirst*>(Editor.EyeRecord()->ActiveFrame());
    if (frame == nullptr) {
      ADD_FAILURE() << "no first ortho-k frame";
      return nullptr;
    }
    Type(frame->EditNumericDiameterA, Diameter);
    Type(frame->EditNumericDiameterZOF, ZOF);
    return frame;
  }

  // The id of the one row of a query.
  int Id(const std::string& Sql) const { return std::stoi(Db().Value(Sql)); }

  TTempDir Root;
  std::unique_ptr<TStation> Station;
  std::shared_ptr<e2e::TRecordedDialogs> Dialogs = std::make_shared<e2e::TRecordedDialogs>();
  std::shared_ptr<IDialogs> Previous;
  std::function<bool(const TReportRow&, QWidget*)> PreviousPreview;
  e2e::TScreens Screens;
  pid_t ServerPid = -1;
};

}  // namespace

TEST_F(PractitionersDay, FromAnEmptyStationToAnOrderSent) {
  TFtpServer ftp(true, FtpUser, FtpPassword);
  ASSERT_TRUE(ftp.Ready()) << ReadAll(ftp.Dir.Path / "server.log");

  // --- The installation: a master station, the maker's FTPS server in the partner settings.
  {
    TSettings settings;
    settings.SetAppType(TAppType::atMaster);
    settings.Save();
    fs::create_directories(PartnerConfigFile().parent_path());
    std::ofstream(PartnerConfigFile()) << "Partner=0\nFTPhost=127.0.0.1:" << ftp.Port << "\nFTPusername=" << FtpUser
                                       << "\nFTPpassword=" << FtpPassword << "\nFTPCAFile=" << ftp.Cert << "\n";
    fs::permissions(PartnerConfigFile(), fs::perms::owner_read | fs::perms::owner_write);
  }
  ASSERT_FALSE(fs::exists(Station->DatabaseFile()));

  // --- Start-up: one instance, the settings, the master station starts its server.
  PrepareFluoPicture();
  TStartupServices startup;
  startup.AnotherInstanceRuns = [] { return CheckSingleInstance(); };
  startup.LoadSettings = [] {
    Settings().Load();
    return Settings().AppType();
  };
  // Only this station's server counts (other test servers may run on the machine).
  startup.IsServerRunning = [this] {
    httplib::Client c("127.0.0.1", Station->RestPort);
    c.set_connection_timeout(0, 200000);
    return static_cast<bool>(c.Get("/datasnap/rest/TServerMethodsVusk/Version"));
  };
  // The program's sibling in dist/, started with an argument vector as the client does.
  startup.StartServer = [this] {
    ServerPid = SpawnProcess({std::string(TESSALUNE_DIST_DIR) + "/TessaluneServer"});
    return ServerPid > 0;
  };
  startup.Inform = [](const std::string& Text) { ShowInformation(Text); };
  ASSERT_EQ(RunStartup(startup), TStartupResult::Run) << Dialogs->Take();
  ASSERT_GT(ServerPid, 0);

  // What main does next, at once: the partner settings, the REST module with the installation key, the window.
  Config().Load();
  TClientModuleVusk module;
  module.ReadInstallationKey();
  ClientModuleVusk = &module;
  TClientModuleServices services(module);
  SetClientServices(&services);
  TMainRestModule rest(module);
  TFormMainOptions options;
  auto window = std::make_unique<TFormMain>(rest, module, Settings(), ProgramHooks(module, Settings()), options);
  TMainController& main = window->Controller();

  // --- The first practitioner: with nobody in the database, the list of practitioners opens by itself.
  std::int32_t userId = 0;
  WhenModal<TFormAdvisorSelection>("practitioners list", [&](TFormAdvisorSelection& list) {
    EXPECT_EQ(list.LvUsers->count(), 0);
    Screens.Shoot("practitioners-empty");
    WhenModal<TFormAdvisors>("practitioner dialog", [&](TFormAdvisors& form) {
      EXPECT_EQ(form.windowTitle().isEmpty(), false);
      TypeText(form.edt_advisor_lastname, "Lefèvre");
      TypeText(form.edt_advisor_firstname, "Hélène");
      TypeText(form.edt_advisor_phone, "04 78 00 00 00");
      TypeText(form.edt_advisor_account_number, "C-77");
      TypeText(form.edt_advisor_postal_code, "69003");
      TypeText(form.edt_advisor_city, "Lyon");
      // Her topographer, on the preferences page: ortho-k lenses need one.
      form.TabControl->setCurrentWidget(form.TabItem1);
      const int keratron = form.ComboBoxTopograph->findText(QStringLiteral("Keratron"));
      ASSERT_GE(keratron, 0);
      form.ComboBoxTopograph->setCurrentIndex(keratron);
      // Her lens for myopes and its material.
      Choose(form.ComboBoxVOKMyopia, lmVOKM);
      ASSERT_GT(form.ComboBoxDefaultMaterialOrthok->count(), 0);
      if (form.ComboBoxDefaultMaterialOrthok->currentIndex() < 0)
        form.ComboBoxDefaultMaterialOrthok->setCurrentIndex(0);
      Screens.Shoot("practitioner-preferences");
      form.TabControl->setCurrentWidget(form.TabItemMain);
      Screens.Shoot("practitioner-new");
      QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
    });
    QTest::mouseClick(list.ButtonAddUser, Qt::LeftButton);
    ASSERT_EQ(list.LvUsers->count(), 1);
    userId = list.Flow.SelectedId();
    Screens.Shoot("practitioners-one");
    QTest::mouseClick(list.ButtonSelectUser, Qt::LeftButton);
  });
  window->show();
  // The practitioner works with the window as large as her screen.
  window->resize(1500, 950);
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  // The server started from the empty data folder: its database, its installation key in the settings store.
  ASSERT_TRUE(WaitUntil([&] { return main.Working() && main.Users().size() == 2; }, 30000)) << Dialogs->Take();
  EXPECT_TRUE(Db().Exists());
  EXPECT_FALSE(Settings().ReadStoredText("ServerKey").empty());
  ASSERT_GT(userId, 0);
  EXPECT_EQ(main.CurrentUserId(), userId);
  EXPECT_NE(window->LabelUsername->text().toStdString().find("Lefèvre"), std::string::npos);
  {
    const auto rows = Db().Rows(
        "SELECT advisor_id, advisor_lastname, advisor_firstname, advisor_city, "
        "advisor_account_number FROM advisors");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{std::to_string(userId), "Lefèvre", "Hélène", "Lyon", "C-77"}));
  }
  EXPECT_EQ(Dialogs->Take(), "");
  Screens.Shoot("main-first-practitioner");

  // --- A wearer: the wearer dialog, then a new record of that wearer opens at once.
  WhenModal<TFormWearer>("wearer dialog", [&](TFormWearer& form) {
    EXPECT_EQ(form.windowTitle().toStdString(), "Nouveau porteur");
    TypeText(form.edtWearerLastname, "Bonnard");
    TypeText(form.edtWearerFirstname, "Léa");
    form.DateEditWearerBirthdate->SetDate(QDate(2012, 1, 9));
    Screens.Shoot("wearer-new");
    QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
  });
  QTest::mouseClick(window->ButtonAddWearer, Qt::LeftButton);
  ASSERT_TRUE(main.RecordOpen()) << Dialogs->Take();
  const int wearerId = Id("SELECT wearer_id FROM wearers");
  EXPECT_EQ(Db().Rows("SELECT advisor_id, wearer_lastname, wearer_firstname, wearer_birthdate FROM wearers"),
            (std::vector<std::vector<std::string>>{{std::to_string(userId), "Bonnard", "Léa", "09/01/2012"}}));

  // --- The record: created on the server with its two eyes before the editor shows it.
  auto* editor = dynamic_cast<TFrameRecord*>(main.FrameRecord()->Widget());
  ASSERT_NE(editor, nullptr);
  const int recordId = editor->GetEyeEnabled()->RecordId;
  ASSERT_GT(recordId, 0);
  EXPECT_EQ(Id("SELECT record_id FROM records WHERE wearer_id = " + std::to_string(wearerId)), recordId);
  EXPECT_EQ(Db().Count("SELECT count(*) FROM eyes WHERE record_id = " + std::to_string(recordId)), 2);
  EXPECT_NE(window->windowTitle().toStdString().find("Léa Bonnard"), std::string::npos);
  EXPECT_EQ(editor->ActiveSide(), esRight);
  Screens.Shoot("record-new");

  // --- A first ortho-k lens for both eyes, field by field.
  QApplication::setActiveWindow(window.get());
  ASSERT_NO_FATAL_FAILURE(TypeEye(*editor, "-3.00", "7.80", "7.65", "10"));
  EXPECT_EQ(editor->GetEyeEnabled()->LensType(), 2);
  ASSERT_NE(TypeOrthoKLens(*editor, "10.8", "0.2"), nullptr);
  const TModel rightModel = editor->GetEyeEnabled()->Model();
  EXPECT_NE(rightModel, lmUnknown);
  EXPECT_FLOAT_EQ(editor->GetEyeEnabled()->GetDataFloat("diameter2", NAN), 10.8F);
  Screens.Shoot("record-right-eye");
  editor->LabelEyeDisabled->click();
  ASSERT_EQ(editor->ActiveSide(), esLeft);
  ASSERT_NO_FATAL_FAILURE(TypeEye(*editor, "-2.25", "7.90", "7.75", "170"));
  ASSERT_NE(TypeOrthoKLens(*editor, "10.6", "0.1"), nullptr);
  const TModel leftModel = editor->GetEyeEnabled()->Model();
  EXPECT_FLOAT_EQ(editor->GetEyeEnabled()->GetDataFloat("diameter2", NAN), 10.6F);
  Screens.Shoot("record-left-eye");
  EXPECT_EQ(Dialogs->Take(), "");

  // --- Save: the editor's save button stores the record and closes it.
  QTest::mouseClick(editor->ButtonSave, Qt::LeftButton);
  ASSERT_FALSE(main.RecordOpen()) << Dialogs->Take();
  {
    const std::string rec = std::to_string(recordId);
    const auto eyes = Db().Rows(
        "SELECT eye_eye, eye_sphere, eye_cylinder, eye_cylinder_axe, eye_k_flat, eye_k_steep, eye_k_flat_axe, "
        "eye_k_flat_excentricity, eye_dhiv, eye_pupil_diameter FROM eyes WHERE record_id = " +
        rec + " ORDER BY eye_eye");
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_EQ(eyes[0][0], "od");
    EXPECT_DOUBLE_EQ(std::stod(eyes[0][1]), -3.0);
    EXPECT_DOUBLE_EQ(std::stod(eyes[0][2]), -0.5);
    EXPECT_DOUBLE_EQ(std::stod(eyes[0][3]), 180.0);
    EXPECT_NEAR(std::stod(eyes[0][4]), 7.8, 1e-5);
    EXPECT_NEAR(std::stod(eyes[0][5]), 7.65, 1e-5);
    EXPECT_DOUBLE_EQ(std::stod(eyes[0][6]), 10.0);
    EXPECT_NEAR(std::stod(eyes[0][7]), 0.55, 1e-5);
    EXPECT_NEAR(std::stod(eyes[0][8]), 11.6, 1e-5);
    EXPECT_DOUBLE_EQ(std::stod(eyes[0][9]), 4.0);
    EXPECT_EQ(eyes[1][0], "og");
    EXPECT_DOUBLE_EQ(std::stod(eyes[1][1]), -2.25);
    EXPECT_NEAR(std::stod(eyes[1][4]), 7.9, 1e-5);
    EXPECT_NEAR(std::stod(eyes[1][5]), 7.75, 1e-5);
    EXPECT_DOUBLE_EQ(std::stod(eyes[1][6]), 170.0);
    auto lensValue = [&](const char* Eye, const char* Field) {
      return Db().Number(
          "SELECT l.eyes_lens_value_float FROM eyes_lens l JOIN eyes e ON e.eye_id = l.eye_id "
          "WHERE e.record_id = " +
          rec + " AND e.eye_eye = '" + std::string(Eye) +
          "' AND l.eyes_lens_number = 0 AND l.eyes_lens_field_name = '" + Field + "'");
    };
    EXPECT_NEAR(lensValue("od", "diameter2"), 10.8, 1e-5);
    EXPECT_NEAR(lensValue("og", "diameter2"), 10.6, 1e-5);
    EXPECT_NEAR(lensValue("od", "ZOF2"), 0.2, 1e-5);
    EXPECT_NEAR(lensValue("og", "ZOF2"), 0.1, 1e-5);
    // A new record is not locked; nothing is left locked after its close.
    EXPECT_EQ(Db().Count("SELECT count(*) FROM advisors_records"), 0);
  }
  ASSERT_EQ(main.Records().size(), 1u);
  EXPECT_EQ(main.Records()[0].RecordId, recordId);
  Screens.Shoot("main-record-saved");

  // Opens the record again from the list, with Enter, as the practitioner does: it is locked on the server.
  auto reopen = [&] {
    QApplication::setActiveWindow(window.get());
    window->ListViewRecords->setFocus();
    ASSERT_TRUE(window->ListViewRecords->hasFocus());
    window->ListViewRecords->setCurrentRow(0);
    QTest::keyClick(window->ListViewRecords, Qt::Key_Return);
    ASSERT_TRUE(main.RecordOpen()) << Dialogs->Take();
    editor = dynamic_cast<TFrameRecord*>(main.FrameRecord()->Widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetEyeEnabled()->RecordId, recordId);
    EXPECT_EQ(Db().Rows("SELECT advisor_id, record_id FROM advisors_records"),
              (std::vector<std::vector<std::string>>{{std::to_string(userId), std::to_string(recordId)}}));
  };
  ASSERT_NO_FATAL_FAILURE(reopen());
  EXPECT_EQ(editor->GetEyeEnabled()->Model(), rightModel);
  EXPECT_EQ(editor->GetEyeDisabled()->Model(), leftModel);

  // --- A follow-up: the "+" tab creates it and stores it at once, with the lens worn as the old lens.
  {
    QTabBar* tabs = editor->TabControlEnabledEye;
    ASSERT_EQ(tabs->count(), 2);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tabs->count() - 1).center());
    ASSERT_EQ(tabs->count(), 3) << Dialogs->Take();
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(editor->GetEyeEnabled()->Position, 1);
    const std::string rec = std::to_string(recordId);
    EXPECT_EQ(Db().Count("SELECT count(DISTINCT e.eye_eye) FROM eyes_lens l JOIN eyes e ON e.eye_id = l.eye_id "
                         "WHERE e.record_id = " +
                         rec + " AND l.eyes_lens_number = 1"),
              2);
    auto* followUp = dynamic_cast<TFrameOrthokN*>(editor->EyeRecord()->ActiveFrame());
    ASSERT_NE(followUp, nullptr) << "no ortho-k follow-up frame";
    Screens.Shoot("follow-up-new");
    // The examination of the visit: a Keratron topography of the right eye, through the real Relayster over
    // the topography channel, into the follow-up shown.
    {
      fixtures::TKeratronFixture exam;
      exam.Nom =
          "L\xe9"
          "a";  // the station's code page
      exam.Surnom = "Bonnard";
      exam.DOB = "2012-01-09";
      exam.Occhio = 'R';
      const fs::path keratron = Station->DataFolder() / "keratron";
      exam.Write(keratron);
      const pid_t relayster = SpawnProcess({std::string(TESSALUNE_DIST_DIR) + "/keratron/Relayster"});
      ASSERT_GT(relayster, 0);
      EXPECT_EQ(e2e::WaitForChild(relayster), std::optional<int>(0));
      ASSERT_TRUE(WaitUntil([&] { return Db().Count("SELECT count(*) FROM topographies") == 1; })) << Dialogs->Take();
      EXPECT_EQ(Db().Rows("SELECT t.eye, t.position, e.eye_eye FROM topographies t JOIN eyes e ON e.eye_id = "
                          "t.eye_id WHERE e.record_id = " +
                          rec),
                (std::vector<std::vector<std::string>>{{"OD", "1", "od"}}));
      EXPECT_FALSE(Db().Value("SELECT topography FROM topographies").empty());
      std::size_t left = 0;
      for (const auto& e : fs::directory_iterator(keratron)) left += e.is_regular_file() ? 1 : 0;
      EXPECT_EQ(left, 0u) << "the exchange folder keeps the export";
      EXPECT_EQ(editor->ActiveSide(), esRight);
      EXPECT_EQ(Dialogs->Take(), "");
      Screens.Shoot("follow-up-topography-received");
    }
    // Its adjustments: the visit in the morning, the central tear film seen under the lens.
    QTest::mouseClick(followUp->RadioButtonControlMorning, Qt::LeftButton, {},
                      QPoint(7, followUp->RadioButtonControlMorning->height() / 2));
    followUp->TrackBarFluoAnalysisCentral->setFocus();
    const float central = followUp->TrackBarFluoAnalysisCentral->Value();
    for (int i = 0; i < 3; ++i) QTest::keyClick(followUp->TrackBarFluoAnalysisCentral, Qt::Key_Right);
    const float centralSeen = followUp->TrackBarFluoAnalysisCentral->Value();
    EXPECT_NE(centralSeen, central);
    // The fluorescein results for the new lens, then a larger flat optic zone.
    QTest::mouseClick(followUp->RadioButtonResultFluo, Qt::LeftButton, {},
                      QPoint(7, followUp->RadioButtonResultFluo->height() / 2));
    EXPECT_TRUE(followUp->RadioButtonResultFluo->isChecked());
    Type(followUp->EditNumericDiameterZOF, "0.3");
    EXPECT_FLOAT_EQ(editor->GetEyeEnabled()->GetDataFloat("ZOF2", NAN), 0.3F);
    Screens.Shoot("follow-up-adjusted");
    EXPECT_EQ(Dialogs->Take(), "");
    QTest::mouseClick(editor->ButtonSave, Qt::LeftButton);
    ASSERT_FALSE(main.RecordOpen()) << Dialogs->Take();
    auto value = [&](const char* Field, int Position) {
      return Db().Number(
          "SELECT l.eyes_lens_value_float FROM eyes_lens l JOIN eyes e ON e.eye_id = l.eye_id "
          "WHERE e.record_id = " +
          rec + " AND e.eye_eye = 'od' AND l.eyes_lens_number = " + std::to_string(Position) +
          " AND l.eyes_lens_field_name = '" + Field + "'");
    };
    EXPECT_NEAR(value("FA_Central", 1), centralSeen, 1e-5);
    EXPECT_NEAR(value("ZOF2", 0), 0.2, 1e-5);
    // The lens worn, kept with the follow-up.
    EXPECT_NEAR(value("old_diameter", 1), 10.8, 1e-5);
    EXPECT_NEAR(value("old_ZOF", 1), 0.2, 1e-5);
    EXPECT_EQ(Db().Value("SELECT l.eyes_lens_value_int FROM eyes_lens l JOIN eyes e ON e.eye_id = l.eye_id WHERE "
                         "e.record_id = " +
                         rec +
                         " AND e.eye_eye = 'od' AND l.eyes_lens_number = 1 AND "
                         "l.eyes_lens_field_name = 'ControlInAfternoon'"),
              "0");
  }
  ASSERT_EQ(main.Records().size(), 1u);
  Screens.Shoot("main-follow-up-saved");

  // --- The record leaves as a .tzr file (the record row's "Exporter" action), saved where she chooses.
  const fs::path tzr = Root.Path / "Bonnard-Lea.tzr";
  WhenModal<TFormExportRecord>("export dialog", [&](TFormExportRecord& form) {
    WhenModal<QFileDialog>("save dialog", [&](QFileDialog& save) {
      save.selectFile(QString::fromStdString(tzr.string()));
      Screens.Shoot("export-save-as");
      static_cast<QDialog&>(save).accept();  // its own accept checks the name as the Save button does
    });
    e2e::KeyClicks(form.MemoComment, QStringLiteral("Premier suivi"));
    Screens.Shoot("export-record");
    QTest::mouseClick(form.ButtonExport, Qt::LeftButton);
  });
  main.ExportSelectedRecord();
  ASSERT_TRUE(fs::is_regular_file(tzr)) << Dialogs->Take();
  {
    const auto record = ReadTzrFile(tzr);
    EXPECT_EQ(record.at("record").value("record_id", 0), recordId);
    EXPECT_EQ(record.value("commentaire", ""), "Premier suivi");
    EXPECT_NE(record.dump().find("Bonnard"), std::string::npos);
  }
  EXPECT_EQ(Dialogs->Take(), "");

  // --- Imported at a second practice: its own data folder, served by its own server.
  {
    fs::create_directories(Root.Path / "second");
    TServerProcess second(Root.Path / "second");
    second.Start();
    ASSERT_TRUE(second.WaitReady()) << ReadAll(Root.Path / "second" / "stderr.txt");
    TClientModuleVusk other;
    other.DSRestConnection1.Host = "127.0.0.1";
    other.DSRestConnection1.Port = second.Port();
    other.DSRestConnection1.Key = second.Key();
    ClientModuleVusk = &other;
    WhenModal<TFormImportRecord>("import dialog", [&](TFormImportRecord& form) {
      EXPECT_NE(form.EditWearer->text().toStdString().find("Bonnard"), std::string::npos);
      Screens.Shoot("import-record");
      QTest::mouseClick(form.ButtonImport, Qt::LeftButton);
    });
    std::int32_t importedUser = 0, importedWearer = 0, importedRecord = 0;
    const bool imported = TFormImportRecord::Execute(TImportType::itTessaluneFile, 0, importedUser, importedWearer,
                                                     importedRecord, 0, tzr.string());
    ClientModuleVusk = &module;
    ASSERT_TRUE(imported) << Dialogs->Take();
    EXPECT_GT(importedRecord, 0);
    // What the second server answers, and what its database holds.
    const auto records = other.GetWearerRecords(importedWearer);
    ASSERT_EQ(records.at("records").size(), 1u) << records.dump();
    const TDatabase db(second.DatabaseFile());
    EXPECT_EQ(db.Rows("SELECT wearer_lastname, wearer_firstname, wearer_birthdate FROM wearers"),
              (std::vector<std::vector<std::string>>{{"Bonnard", "Léa", "09/01/2012"}}));
    EXPECT_EQ(db.Value("SELECT advisor_lastname FROM advisors"), "Lefèvre");
    EXPECT_EQ(db.Value("SELECT eye || ' ' || position FROM topographies"), "OD 1");
    EXPECT_EQ(db.Count("SELECT count(DISTINCT eyes_lens_number) FROM eyes_lens"), 2);
    EXPECT_NEAR(db.Number("SELECT l.eyes_lens_value_float FROM eyes_lens l JOIN eyes e ON e.eye_id = l.eye_id "
                          "WHERE e.eye_eye = 'og' AND l.eyes_lens_number = 0 AND l.eyes_lens_field_name = "
                          "'diameter2'"),
                10.6, 1e-5);
    EXPECT_EQ(second.Stop(), std::optional<int>(0));
  }
  EXPECT_EQ(Dialogs->Take(), "");

  ASSERT_NO_FATAL_FAILURE(reopen());

  // --- The order sheet, printed to PDF: the record closes, its print date is stored.
  ASSERT_EQ(Db().Value("SELECT ifnull(record_print_date, '') FROM records"), "");
  WhenModal<TFormPrint>("order dialog (print)", [&](TFormPrint& form) {
    // The first lens and the follow-up: the right eye's new lens, the left eye keeps its first lens.
    EXPECT_EQ(form.ComboBoxOD->count(), 2);
    EXPECT_EQ(form.ComboBoxOD->currentIndex(), 1);
    form.ComboBoxOG->setCurrentIndex(0);
    QTest::mouseClick(form.RadioButtonPrint, Qt::LeftButton, {}, QPoint(7, form.RadioButtonPrint->height() / 2));
    ASSERT_TRUE(form.ButtonConfirm->isEnabled());
    Screens.Shoot("order-print");
    QTest::mouseClick(form.ButtonConfirm, Qt::LeftButton);
  });
  QTest::mouseClick(editor->ButtonPrintCmd, Qt::LeftButton);
  EXPECT_FALSE(main.RecordOpen()) << Dialogs->Take();
  ASSERT_TRUE(fs::is_regular_file(OrderPdf()));
  EXPECT_TRUE(ReadAll(OrderPdf()).starts_with("%PDF-"));
  EXPECT_GT(fs::file_size(OrderPdf()), 1000u);
  EXPECT_NE(Db().Value("SELECT ifnull(record_print_date, '') FROM records"), "");
  EXPECT_EQ(Db().Count("SELECT count(*) FROM advisors_records"), 0);
  EXPECT_EQ(Dialogs->Take(), "");

  // --- The order, sent to the maker's FTPS server.
  ASSERT_NO_FATAL_FAILURE(reopen());
  WhenModal<TFormPrint>("order dialog (send)", [&](TFormPrint& form) {
    EXPECT_FALSE(form.LabelLastPrint->text().isEmpty());
    form.ComboBoxOG->setCurrentIndex(0);
    ASSERT_TRUE(form.RadioButtonCommand->isEnabled());
    QTest::mouseClick(form.RadioButtonCommand, Qt::LeftButton, {}, QPoint(7, form.RadioButtonCommand->height() / 2));
    Screens.Shoot("order-send");
    QTest::mouseClick(form.ButtonConfirm, Qt::LeftButton);
  });
  QTest::mouseClick(editor->ButtonPrintCmd, Qt::LeftButton);
  EXPECT_FALSE(main.RecordOpen());
  EXPECT_EQ(Dialogs->Take(), TranslateConstant("SuccessfulSend") + "\n");
  {
    std::vector<fs::path> orders;
    for (const auto& e : fs::directory_iterator(ftp.Root / "Commandes")) orders.push_back(e.path());
    ASSERT_EQ(orders.size(), 1u);
    const std::string text = ReadAll(orders[0]);
    EXPECT_NE(text.find("Bonnard"), std::string::npos) << text;
    EXPECT_NE(text.find("Lefèvre"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n"), std::string::npos);
  }
  EXPECT_NE(Db().Value("SELECT ifnull(record_export_date, '') FROM records"), "");
  Screens.Shoot("main-order-sent");

  // --- Quit: the window closes, the practitioner is remembered, the server ends cleanly on its own signal.
  window->close();
  EXPECT_FALSE(window->isVisible());
  window.reset();
  {
    TSettings stored;
    stored.Load();
    EXPECT_EQ(stored.PrevAdvisor(), userId);
  }
  ::kill(ServerPid, SIGTERM);
  EXPECT_EQ(e2e::WaitForChild(ServerPid), std::optional<int>(0));
  ServerPid = -1;
  EXPECT_EQ(Db().Count("SELECT count(*) FROM advisors_records"), 0);
  EXPECT_EQ(Db().Count("SELECT count(*) FROM records"), 1);
  EXPECT_EQ(Dialogs->Take(), "");
}
