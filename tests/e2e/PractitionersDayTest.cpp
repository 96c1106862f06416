// The practitioner's whole day on a fresh master station, driven only as she can drive it (clicks on what she sees
// and may use, keys into the field that has the keyboard, moving with Tab in each window's own order): the
// client's start-up starts the real server, the first practitioner and a wearer are created in the real dialogs,
// a first ortho-k lens is typed for both eyes, a Keratron examination arrives through the real Relayster, the
// follow-up answers what its frame asks until it proposes a lens, the order sheet is printed to PDF and that lens
// ordered from a loopback FTPS server; then the maker's consultant fits a second wearer with a rigid and a soft
// lens and follows the rigid one up, and the program quits. What was stored is read back through the server.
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
#include <tuple>
#include <utility>

#include "ClientCoreTestSupport.h"
#include "ClientWiring.h"
#include "E2eSupport.h"
#include "EditNumerique.h"
#include "FormControls.h"
#include "FtpServerFixture.h"
#include "Processes.h"
#include "ServerProcess.h"
#include "TopographerFixtures.h"
#include "UnitCallEcc.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitDMReport.h"
#include "UnitDateFieldEdit.h"
#include "UnitRecord.h"
#include "RegistryStore.h"
#include "UnitSettings.Linux.h"
#include "UnitFormAdvisorSelection.h"
#include "UnitFormAdvisors.h"
#include "UnitFormAdjustDiameter.h"
#include "UnitFormAnalyseTopography.h"
#include "UnitOrthokNDiameter.h"
#include "UnitExportRecord.h"
#include "UnitImportRecord.h"
#include "UnitFormPrint.h"
#include "UnitFormWearer.h"
#include "UnitFrameRecord.h"
#include "UnitMain.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitRigidN.h"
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
  }
  void TearDown() override {
    // A step that failed in a dialog at the very end belongs to this day only.
    e2e::PendingStepFailure().clear();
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

  // The measurements of one eye typed in the editor's own tab order, from a click into the sphere on.
  struct TEyeTyped {
    const char *Sph, *Cyl, *Axe, *Kf, *KeraAxe, *Ks, *Ef, *Es, *DHIV, *Pupil;
  };
  static void TypeEye(TFrameRecord& Editor, const TEyeTyped& Eye) {
    e2e::ClickAndType(Named<TEditNumeric>(Editor, "NbRefraSPH"), Eye.Sph);
    e2e::TypeInto(Named<TEditNumeric>(Editor, "NbRefraCYL"), Eye.Cyl);
    e2e::TypeInto(Named<TEditNumeric>(Editor, "NbRefraAXE"), Eye.Axe);
    e2e::TypeInto(Named<TEditNumeric>(Editor, "NbKeraKf"), Eye.Kf);
    e2e::TypeInto(Named<TEditNumeric>(Editor, "NbKeraAxe"), Eye.KeraAxe);
    e2e::TypeInto(Named<TEditNumeric>(Editor, "NbKeraKs"), Eye.Ks);
    e2e::TypeInto(Named<TEditNumeric>(Editor, "NbKeraEf"), Eye.Ef);
    e2e::TypeInto(Named<TEditNumeric>(Editor, "NbKeraEs"), Eye.Es);
    e2e::TypeInto(Named<TEditNumeric>(Editor, "NbBioDHIV"), Eye.DHIV);
    e2e::Key(Qt::Key_Tab);
    // The biometry group opens on its title bar.
    if (!Named<TExpander>(Editor, "ExpanderBio")->IsExpanded())
      e2e::Click(
          Named<TExpander>(Editor, "ExpanderBio")->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly));
    e2e::ClickAndType(Named<TEditNumeric>(Editor, "NbBioPup"), Eye.Pupil);
    e2e::Key(Qt::Key_Tab);
  }
  // The lens family and model; the material offered first when her preferences name none.
  static void ChooseLens(TFrameRecord& Editor, int Family, TModel Model) {
    ChooseTag(Named<QComboBox>(Editor, "ComboBoxTypes"), Family);
    if (Model != lmUnknown) ChooseTag(Named<QComboBox>(Editor, "ComboBoxModels"), Model);
    if (Named<QComboBox>(Editor, "ComboBoxMat")->currentIndex() < 0)
      e2e::ChooseRow(Named<QComboBox>(Editor, "ComboBoxMat"), 0);
    if (Named<QComboBox>(Editor, "ComboBoxMaterialColor")->isVisible() &&
        Named<QComboBox>(Editor, "ComboBoxMaterialColor")->count() > 0 &&
        Named<QComboBox>(Editor, "ComboBoxMaterialColor")->currentIndex() < 0)
      e2e::ChooseRow(Named<QComboBox>(Editor, "ComboBoxMaterialColor"), 0);
    EXPECT_NE(Editor.GetEyeEnabled()->GetDataText("material", ""), "");
  }
  static void ChooseTag(QComboBox* Combo, int Tag) { e2e::ChooseData(Combo, Tag, WidgetTags::TagRole); }
  template <class F>
  static F& Frame(TFrameRecord& Editor, const char* What) {
    auto* frame = Editor.EyeRecord() ? qobject_cast<F*>(Editor.EyeRecord()->ActiveFrame()) : nullptr;
    if (!frame) e2e::StepFailed(std::string("the record shows no ") + What);
    return *frame;
  }

  // Opens a record of the list as the practitioner does: a click on its row, then Enter.
  static void OpenRecordRow(TFormMain& Window, int Row) {
    QListWidgetItem* item = Window.ListViewRecords->item(Row);
    if (!item) e2e::StepFailed("the records list has no row " + std::to_string(Row));
    QWidget* row = Window.ListViewRecords->itemWidget(item);
    QWidget* text = row ? row->findChild<QLabel*>() : nullptr;
    e2e::Click(text ? text : Window.ListViewRecords->viewport());
    e2e::Key(Qt::Key_Return);
  }
  // Chooses an action of a record row's "Actions" menu.
  static void RecordRowAction(TFormMain& Window, int Row, const QString& Action) {
    QListWidgetItem* item = Window.ListViewRecords->item(Row);
    QWidget* row = item ? Window.ListViewRecords->itemWidget(item) : nullptr;
    auto* actions = row ? row->findChild<QPushButton*>() : nullptr;
    if (!actions) e2e::StepFailed("the records list has no row " + std::to_string(Row));
    e2e::WhenMenu("record actions", Action);
    e2e::Click(actions);
  }

  // The id of the one row of a query.
  int Id(const std::string& Sql) const { return std::stoi(Db().Value(Sql)); }

  TTempDir Root;
  std::unique_ptr<TStation> Station;
  std::shared_ptr<e2e::TRecordedDialogs> Dialogs = std::make_shared<e2e::TRecordedDialogs>();
  std::shared_ptr<IDialogs> Previous;
  // The practitioner prints the sheet to a PDF file from the preview.
  class TPdfPreview : public IOrderSheetPreview {
   public:
    explicit TPdfPreview(fs::path File) : FFile(std::move(File)) {}
    bool Preview(const TReportRow& Row, QWidget*) override {
      return TDMReport::PrintToPdf(Row, QString::fromStdString(FFile.string()));
    }

   private:
    fs::path FFile;
  } PdfPreview{OrderPdf()};
  // The proposed lens of the ortho-k follow-up as shown (CZ M A PZ CZs PZs; empty when not shown).
  std::vector<QString> ProposedLens;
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
  // The program's own start-up; only its server is this program's sibling in dist/ (this test program lives
  // elsewhere), started with an argument vector as the client does, and kept to be stopped at the end.
  TStartupServices startup = ProgramStartupServices();
  startup.StartServer = [this] {
    ServerPid = SpawnProcess({std::string(TESSALUNE_DIST_DIR) + "/TessaluneServer"});
    return ServerPid > 0;
  };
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
  TClientWiring wiring(module, Settings(), PdfPreview);
  auto window = std::make_unique<TFormMain>(rest, module, Settings(), wiring.MainParts(), options);
  TMainController& main = window->Controller();

  // --- The first practitioner: with nobody in the database, the list of practitioners opens by itself.
  std::int32_t userId = 0;
  WhenModal<TFormAdvisorSelection>("practitioners list", [&](TFormAdvisorSelection& list) {
    EXPECT_EQ(list.LvUsers->count(), 0);
    Screens.Shoot("practitioners-empty");
    WhenModal<TFormAdvisors>("practitioner dialog", [&](TFormAdvisors& form) {
      EXPECT_EQ(form.windowTitle().isEmpty(), false);
      // Her name and address in the dialog's own order.
      e2e::ClickAndType(form.edt_advisor_lastname, "Lefèvre");
      e2e::TypeInto(form.edt_advisor_firstname, "Hélène");
      e2e::TypeInto(form.edt_advisor_postal_code, "69003");
      e2e::TypeInto(form.edt_advisor_city, "Lyon");
      e2e::TypeInto(form.edt_advisor_phone, "04 78 00 00 00");
      e2e::TypeInto(form.edt_advisor_account_number, "C-77");
      // Her topographer, on the preferences page: ortho-k lenses need one.
      e2e::ClickTabOf(form.TabControl, form.TabItem1);
      e2e::ChooseText(form.ComboBoxTopograph, QStringLiteral("Keratron"));
      // Her lens for myopes and its material.
      ChooseTag(form.ComboBoxVOKMyopia, lmVOKM);
      if (form.ComboBoxDefaultMaterialOrthok->currentIndex() < 0) e2e::ChooseRow(form.ComboBoxDefaultMaterialOrthok, 0);
      Screens.Shoot("practitioner-preferences");
      e2e::ClickTabOf(form.TabControl, form.TabItemMain);
      Screens.Shoot("practitioner-new");
      e2e::Click(form.ButtonSave);
    });
    e2e::Click(list.ButtonAddUser);
    ASSERT_EQ(list.LvUsers->count(), 1);
    userId = list.Flow.SelectedId();
    Screens.Shoot("practitioners-one");
    e2e::Click(list.ButtonSelectUser);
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
    e2e::ClickAndType(form.edtWearerLastname, "Bonnard");
    e2e::TypeInto(form.edtWearerFirstname, "Léa");
    e2e::TypeInto(form.DateEditWearerBirthdate, "09/01/2012");
    Screens.Shoot("wearer-new");
    e2e::Click(form.ButtonSave);
  });
  e2e::Click(window->ButtonAddWearer);
  ASSERT_TRUE(main.RecordOpen()) << Dialogs->Take();
  const int wearerId = Id("SELECT wearer_id FROM wearers");
  EXPECT_EQ(module.WearerData(wearerId).value("wearer_birthdate", ""), "09/01/2012");
  {
    const auto wearer = module.WearerData(wearerId);
    EXPECT_EQ(wearer.value("advisor_id", 0), userId);
    EXPECT_EQ(wearer.value("wearer_lastname", ""), "Bonnard");
    EXPECT_EQ(wearer.value("wearer_firstname", ""), "Léa");
  }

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

  // --- A first ortho-k lens for both eyes, field by field (decimals with a point or a comma, as they come).
  ASSERT_NO_FATAL_FAILURE(
      TypeEye(*editor, {"-3.00", "-0,50", "180", "7.80", "10", "7,65", "0.55", "0,45", "11.6", "4"}));
  ASSERT_NO_FATAL_FAILURE(ChooseLens(*editor, 2, lmVOKM));
  EXPECT_EQ(editor->GetEyeEnabled()->LensType(), 2);
  {
    auto& first = Frame<TFrameOrthokFirst>(*editor, "first ortho-k frame");
    e2e::ClickAndType(first.EditNumericDiameterA, "10.8");
    e2e::TypeInto(first.DiaZO.EditNumericDiameterZOF, "0,2");
    e2e::Key(Qt::Key_Tab);
  }
  const TModel rightModel = editor->GetEyeEnabled()->Model();
  EXPECT_NE(rightModel, lmUnknown);
  Screens.Shoot("record-right-eye");
  e2e::Click(Named<QPushButton>(*editor, "LabelEyeDisabled"));
  ASSERT_EQ(editor->ActiveSide(), esLeft);
  ASSERT_NO_FATAL_FAILURE(
      TypeEye(*editor, {"-2,25", "-0.50", "180", "7,90", "170", "7.75", "0,55", "0.45", "11,6", "4"}));
  ASSERT_NO_FATAL_FAILURE(ChooseLens(*editor, 2, lmVOKM));
  {
    auto& first = Frame<TFrameOrthokFirst>(*editor, "first ortho-k frame");
    e2e::ClickAndType(first.EditNumericDiameterA, "10,6");
    e2e::TypeInto(first.DiaZO.EditNumericDiameterZOF, "0.1");
    e2e::Key(Qt::Key_Tab);
  }
  const TModel leftModel = editor->GetEyeEnabled()->Model();
  Screens.Shoot("record-left-eye");
  EXPECT_EQ(Dialogs->Take(), "");

  // --- Save: the editor's save button stores the record and closes it.
  e2e::Click(editor->ButtonSave);
  ASSERT_FALSE(main.RecordOpen()) << Dialogs->Take();
  {
    // What the server gives back: the measurements as typed, comma or point, and the first lenses.
    const e2e::TServerTrack first(module, recordId, 0);
    const std::vector<std::tuple<const char*, const char*, double>> measured = {{"od", "eye_sphere", -3.0},
                                                                                {"od", "eye_cylinder", -0.5},
                                                                                {"od", "eye_cylinder_axe", 180.0},
                                                                                {"od", "eye_k_flat", 7.8},
                                                                                {"od", "eye_k_steep", 7.65},
                                                                                {"od", "eye_k_flat_axe", 10.0},
                                                                                {"od", "eye_k_flat_excentricity", 0.55},
                                                                                {"od", "eye_dhiv", 11.6},
                                                                                {"od", "eye_pupil_diameter", 4.0},
                                                                                {"og", "eye_sphere", -2.25},
                                                                                {"og", "eye_k_flat", 7.9},
                                                                                {"og", "eye_k_steep", 7.75},
                                                                                {"og", "eye_k_flat_axe", 170.0},
                                                                                {"og", "eye_dhiv", 11.6}};
    for (const auto& [eye, column, value] : measured) {
      const auto stored = first.Column(eye, column);
      ASSERT_TRUE(stored.is_number()) << eye << " " << column << ": " << stored.dump();
      EXPECT_NEAR(stored.get<double>(), value, 1e-5) << eye << " " << column;
    }
    EXPECT_NEAR(first.Float("od", "diameter2"), 10.8, 1e-5);
    EXPECT_NEAR(first.Float("og", "diameter2"), 10.6, 1e-5);
    EXPECT_NEAR(first.Float("od", "ZOF2"), 0.2, 1e-5);
    EXPECT_NEAR(first.Float("og", "ZOF2"), 0.1, 1e-5);
    // A new record is not locked; nothing is left locked after its close.
    EXPECT_EQ(Db().Count("SELECT count(*) FROM advisors_records"), 0);
  }
  ASSERT_EQ(main.Records().size(), 1u);
  EXPECT_EQ(main.Records()[0].RecordId, recordId);
  Screens.Shoot("main-record-saved");

  // Opens the record again from the list, with Enter, as the practitioner does: it is locked on the server.
  auto reopen = [&] {
    OpenRecordRow(*window, 0);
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
    QTabBar* tabs = Named<QTabBar>(*editor, "TabControlEnabledEye");
    ASSERT_EQ(tabs->count(), 2);
    e2e::ClickTab(tabs, tabs->count() - 1);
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
    e2e::Click(followUp->RadioButtonControlMorning);
    e2e::GrabHandle(followUp->FluoTracks.Central);
    const float central = followUp->FluoTracks.Central->Value();
    for (int i = 0; i < 3; ++i) e2e::Key(Qt::Key_Right);
    const float centralSeen = followUp->FluoTracks.Central->Value();
    EXPECT_NE(centralSeen, central);
    // The frame asks whether the worn lens's diameter is right ("?"): it is.
    EXPECT_EQ(followUp->ButtonEditDiameter->text().toStdString(), "?");
    WhenModal<TFormAdjustDiameter>("diameter dialog", [&](TFormAdjustDiameter& dialog) {
      e2e::Click(dialog.FrameOrthokNDiameter()->RadioButtonDiaOk);
      Screens.Shoot("follow-up-diameter");
      e2e::Click(dialog.ButtonSave());
    });
    e2e::Click(followUp->ButtonEditDiameter);
    EXPECT_NE(followUp->ButtonEditDiameter->text().toStdString(), "?");
    // The differential topography read in the wizard, one step after the other.
    WhenModal<TFormAnalyseTopography>("topography analysis", [&](TFormAnalyseTopography& wizard) {
      EXPECT_TRUE(wizard.FrameOrthokNDiameter->RadioButtonDiaOk->isChecked());
      e2e::Click(wizard.ButtonNext);
      e2e::Click(wizard.RadioButtonCenteredYes);
      e2e::Click(wizard.ButtonNext);
      e2e::Click(wizard.RadioButtonQuality[3]);
      e2e::Click(wizard.ButtonNext);
      e2e::Click(wizard.RedRingRadio(0));
      e2e::Click(wizard.ButtonNext);
      Screens.Shoot("follow-up-topography-analysis");
      e2e::Click(wizard.ButtonSave);
    });
    e2e::Click(followUp->ButtonAnalyseTopography);
    // The frame now proposes a lens: its result set is chosen and shown.
    const TEyeData& eye = *editor->GetEyeEnabled();
    const int proposal = static_cast<int>(eye.GetDataInteger("SelectedResults", -1));
    ASSERT_TRUE(proposal == 1 || proposal == 2) << proposal << "\n" << Dialogs->Take();
    QRadioButton* chosen = proposal == 1 ? followUp->RadioButtonResultTopo : followUp->RadioButtonResultFluo;
    EXPECT_TRUE(chosen->isVisible() && chosen->isChecked()) << e2e::ControlName(chosen);
    // A larger flat optic zone for it.
    e2e::ClickAndType(followUp->DiaZO.EditNumericDiameterZOF, "0,3");
    e2e::Key(Qt::Key_Tab);
    Screens.Shoot("follow-up-adjusted");
    // What the editors show of the proposed lens.
    for (TEditNumeric* shown : followUp->Results.Editors())
      ProposedLens.push_back(shown->isVisible() ? shown->text() : QString());
    EXPECT_FALSE(followUp->Results.CZ->text().isEmpty());
    EXPECT_EQ(Dialogs->Take(), "");
    e2e::Click(editor->ButtonSave);
    ASSERT_FALSE(main.RecordOpen()) << Dialogs->Take();
    // What the server gives back of the visit and of the first lens.
    const e2e::TServerTrack visit(module, recordId, 1), first(module, recordId, 0);
    EXPECT_EQ(visit.Integer("od", "SelectedResults"), proposal);
    EXPECT_EQ(visit.Integer("od", "TopographyAnalysisDiameter"), 1);
    EXPECT_EQ(visit.Integer("od", "TopographyAnalysisBRCentered"), 0);
    EXPECT_EQ(visit.Integer("od", "ControlInAfternoon"), 0);
    EXPECT_NEAR(visit.Float("od", "FA_Central"), centralSeen, 1e-5);
    EXPECT_NEAR(visit.Float("od", "CZ"), followUp->Results.CZ->Value(), 1e-4);
    EXPECT_NEAR(visit.Float("od", "ZOF"), 0.3, 1e-5);
    EXPECT_NEAR(first.Float("od", "ZOF2"), 0.2, 1e-5);
    // The lens worn, kept with the follow-up.
    EXPECT_NEAR(visit.Float("od", "old_diameter"), 10.8, 1e-5);
    EXPECT_NEAR(visit.Float("od", "old_ZOF"), 0.2, 1e-5);
  }
  ASSERT_EQ(main.Records().size(), 1u);
  Screens.Shoot("main-follow-up-saved");

  // --- The record leaves as a .tzr file (the record row's "Exporter" action), saved where she chooses.
  const fs::path tzr = Root.Path / "Bonnard-Lea.tzr";
  WhenModal<TFormExportRecord>("export dialog", [&](TFormExportRecord& form) {
    WhenModal<QFileDialog>("save dialog", [&](QFileDialog& save) {
      e2e::ClickAndType(save.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), tzr.string().c_str());
      Screens.Shoot("export-save-as");
      e2e::Key(Qt::Key_Return);
    });
    e2e::ClickAndType(form.MemoComment, "Premier suivi");
    Screens.Shoot("export-record");
    e2e::Click(form.ButtonExport);
  });
  RecordRowAction(*window, 0, QStringLiteral("Exporter"));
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
      e2e::Click(form.ButtonImport);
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
  // The record's dates as the wearer's records list gives them.
  auto recordDate = [&](const char* Which) {
    return module.GetWearerRecords(wearerId).at("records").at(0).value(Which, std::string());
  };
  ASSERT_EQ(recordDate("print_date"), "");
  WhenModal<TFormPrint>("order dialog (print)", [&](TFormPrint& form) {
    // The first lens and the follow-up: the right eye's new lens, the left eye keeps its first lens.
    EXPECT_EQ(form.ComboBoxOD->count(), 2);
    EXPECT_EQ(form.ComboBoxOD->currentIndex(), 1);
    e2e::ChooseRow(form.ComboBoxOG, 0);
    e2e::Click(form.RadioButtonPrint);
    Screens.Shoot("order-print");
    e2e::Click(form.ButtonConfirm);
  });
  e2e::Click(Named<QPushButton>(*editor, "ButtonPrintCmd"));
  EXPECT_FALSE(main.RecordOpen()) << Dialogs->Take();
  ASSERT_TRUE(fs::is_regular_file(OrderPdf()));
  EXPECT_TRUE(ReadAll(OrderPdf()).starts_with("%PDF-"));
  EXPECT_GT(fs::file_size(OrderPdf()), 1000u);
  EXPECT_NE(recordDate("print_date"), "");
  EXPECT_EQ(Db().Count("SELECT count(*) FROM advisors_records"), 0);
  EXPECT_EQ(Dialogs->Take(), "");

  // --- The order, sent to the maker's FTPS server.
  ASSERT_NO_FATAL_FAILURE(reopen());
  WhenModal<TFormPrint>("order dialog (send)", [&](TFormPrint& form) {
    EXPECT_FALSE(form.LabelLastPrint->text().isEmpty());
    e2e::ChooseRow(form.ComboBoxOG, 0);
    e2e::Click(form.RadioButtonCommand);
    Screens.Shoot("order-send");
    e2e::Click(form.ButtonConfirm);
  });
  e2e::Click(Named<QPushButton>(*editor, "ButtonPrintCmd"));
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
    // The right eye's lens is the one the follow-up proposed, with the optic-zone adjustment she typed.
    const auto right = text.find("Oeil droit"), left = text.find("Oeil gauche");
    ASSERT_TRUE(right != std::string::npos && left != std::string::npos && right < left) << text;
    const std::string rightLens = text.substr(right, left - right);
    for (const QString& value : ProposedLens) {
      if (!value.isEmpty()) {
        EXPECT_NE(rightLens.find(value.toStdString()), std::string::npos) << value.toStdString();
      }
    }
    const auto zoh = rightLens.find("ZOH");
    ASSERT_NE(zoh, std::string::npos) << rightLens;
    EXPECT_NE(rightLens.find("0.30", zoh), std::string::npos) << rightLens;
    // And the record still holds it after the openings for the orders.
    EXPECT_NEAR(e2e::TServerTrack(module, recordId, 1).Float("od", "ZOF"), 0.3, 1e-5);
  }
  EXPECT_NE(recordDate("export_date"), "");
  Screens.Shoot("main-order-sent");

  // --- The maker's fitting consultant takes the station for a visit (its user mode, set on the station the server
  // reads it from): rigid and soft lenses are followed up in her mode only.
  TRegistryStore::CurrentUser().UpdateKey(SettingsKey, [](auto& Values) { Values.WriteInteger("AdvisorType", 0); });
  ASSERT_TRUE(module.IsOstrevane());

  // --- A second wearer: a rigid lens for his right eye, a soft one for his left.
  WhenModal<TFormWearer>("second wearer dialog", [&](TFormWearer& form) {
    e2e::ClickAndType(form.edtWearerLastname, "Roux");
    e2e::TypeInto(form.edtWearerFirstname, "Paul");
    e2e::TypeInto(form.DateEditWearerBirthdate, "23051985");
    e2e::Click(form.ButtonSave);
  });
  e2e::Click(window->ButtonAddWearer);
  ASSERT_TRUE(main.RecordOpen()) << Dialogs->Take();
  editor = dynamic_cast<TFrameRecord*>(main.FrameRecord()->Widget());
  ASSERT_NE(editor, nullptr);
  const int secondRecord = editor->GetEyeEnabled()->RecordId;
  const int secondWearer = editor->GetEyeEnabled()->WearerId;
  EXPECT_EQ(module.WearerData(secondWearer).value("wearer_birthdate", ""), "23/05/1985");
  ASSERT_NO_FATAL_FAILURE(
      TypeEye(*editor, {"-1.75", "-0,75", "175", "7.70", "175", "7,55", "0.50", "0,40", "11.8", "4"}));
  ASSERT_NO_FATAL_FAILURE(ChooseLens(*editor, 0, lmUnknown));
  if (Named<QComboBox>(*editor, "ComboBoxModels")->currentIndex() < 0)
    e2e::ChooseRow(Named<QComboBox>(*editor, "ComboBoxModels"), 0);
  const TModel rigidModel = editor->GetEyeEnabled()->Model();
  ASSERT_NE(rigidModel, lmUnknown);
  const QString rigidRadius = Frame<TFrameRigidFlexibleFirst>(*editor, "first rigid frame").P.Editr0->text();
  EXPECT_FALSE(rigidRadius.isEmpty());
  Screens.Shoot("rigid-first-lens");
  e2e::Click(Named<QPushButton>(*editor, "LabelEyeDisabled"));
  ASSERT_EQ(editor->ActiveSide(), esLeft);
  ASSERT_NO_FATAL_FAILURE(TypeEye(*editor, {"-2,00", "0", "0", "7,75", "5", "7.70", "0,50", "0.45", "11,8", "4"}));
  ASSERT_NO_FATAL_FAILURE(ChooseLens(*editor, 1, lmUnknown));
  if (Named<QComboBox>(*editor, "ComboBoxModels")->currentIndex() < 0)
    e2e::ChooseRow(Named<QComboBox>(*editor, "ComboBoxModels"), 0);
  const TModel softModel = editor->GetEyeEnabled()->Model();
  ASSERT_NE(softModel, lmUnknown);
  EXPECT_FALSE(Frame<TFrameRigidFlexibleFirst>(*editor, "first soft frame").P.EditSphere->text().isEmpty());
  Screens.Shoot("soft-first-lens");
  EXPECT_EQ(Dialogs->Take(), "");
  e2e::Click(editor->ButtonSave);
  ASSERT_FALSE(main.RecordOpen()) << Dialogs->Take();
  {
    const e2e::TServerTrack first(module, secondRecord, 0);
    EXPECT_EQ(first.Integer("od", "model_id"), rigidModel);
    EXPECT_EQ(first.Integer("og", "model_id"), softModel);
    EXPECT_NEAR(first.Float("od", "r0"), QString(rigidRadius).replace(',', '.').toDouble(), 1e-4);
    EXPECT_FALSE(std::isnan(first.Float("og", "sphere"))) << first.Json().dump();
  }

  // --- His follow-up: the rigid lens turns and sits a little high; the answers come back after a reopen.
  auto openSecond = [&] {
    OpenRecordRow(*window, 0);
    ASSERT_TRUE(main.RecordOpen()) << Dialogs->Take();
    editor = dynamic_cast<TFrameRecord*>(main.FrameRecord()->Widget());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->GetEyeEnabled()->RecordId, secondRecord);
  };
  ASSERT_NO_FATAL_FAILURE(openSecond());
  e2e::ClickTab(Named<QTabBar>(*editor, "TabControlEnabledEye"),
                Named<QTabBar>(*editor, "TabControlEnabledEye")->count() - 1);
  ASSERT_EQ(editor->GetEyeEnabled()->Position, 1) << Dialogs->Take();
  {
    auto& rigid = Frame<TFrameRigidN>(*editor, "rigid follow-up frame");
    e2e::ClickAndType(rigid.EditRotation, "10");
    e2e::Key(Qt::Key_Tab);
    ChooseTag(rigid.ComboBoxRotation, 1);
    ChooseTag(rigid.ComboBoxVerticalCentering, 2);
    ChooseTag(rigid.ComboBoxMobility, 2);
    ChooseTag(rigid.ComboBoxWettability, 1);
    ChooseTag(rigid.ComboBoxComfort, 1);
    ChooseTag(rigid.ComboBox3h9h, 2);
    Screens.Shoot("rigid-follow-up");
  }
  EXPECT_EQ(Dialogs->Take(), "");
  e2e::Click(editor->ButtonSave);
  ASSERT_FALSE(main.RecordOpen()) << Dialogs->Take();
  const std::vector<std::pair<const char*, long>> bioAnswers = {
      {"BioValuesRotationList", 1}, {"BioValuesVerticalCentering", 2}, {"BioValuesMobility", 2},
      {"BioValuesWettability", 1},  {"BioValuesComfort", 1},           {"BioValues3h9h", 2}};
  auto expectFollowUpKept = [&](const char* When) {
    const e2e::TServerTrack visit(module, secondRecord, 1);
    EXPECT_NEAR(visit.Float("od", "BioValuesRotation"), 10.0, 1e-5) << When;
    for (const auto& [key, tag] : bioAnswers) EXPECT_EQ(visit.Integer("od", key), tag) << When << ": " << key;
  };
  expectFollowUpKept("saved");
  // Opened again (on the follow-up) and closed without a change: what she answered stays, shown and stored.
  ASSERT_NO_FATAL_FAILURE(openSecond());
  ASSERT_EQ(editor->GetEyeEnabled()->Position, 1);
  {
    auto& rigid = Frame<TFrameRigidN>(*editor, "rigid follow-up frame");
    EXPECT_FLOAT_EQ(rigid.EditRotation->Value(), 10.0F);
    EXPECT_EQ(rigid.ComboBoxVerticalCentering->currentData(WidgetTags::TagRole).toInt(), 2);
    Screens.Shoot("rigid-follow-up-reopened");
  }
  e2e::Click(editor->ButtonSave);
  ASSERT_FALSE(main.RecordOpen()) << Dialogs->Take();
  expectFollowUpKept("reopened and closed");
  EXPECT_EQ(Dialogs->Take(), "");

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
  EXPECT_EQ(Db().Count("SELECT count(*) FROM records"), 2);
  EXPECT_EQ(Dialogs->Take(), "");
}
