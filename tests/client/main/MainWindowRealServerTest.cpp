// The main window against the real TessaluneServer of build/dist: the waiting state, then, after a probe, the
// working state with the practitioners, wearers and records of the server.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <fstream>
#include <functional>
#include <optional>

#include "ClientCoreTestSupport.h"
#include "ServerProcess.h"
#include "MainTestSupport.h"
#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitFormSettings.h"
#include "UnitFormWearer.h"
#include "UnitLog.h"
#include "UnitMain.h"
#include "WearersListModel.h"
#include "UnitQtDialogs.h"
#include "UnitSettings.h"
#include "UnitTranslations.h"
#include "WhenModal.h"

using json = nlohmann::ordered_json;

namespace {

// One server process serves the whole suite, while each test gets its own Module. What a test
// stores is still there for the next one, so only a test's own practitioners and wearers can be
// counted exactly. The three combo entries expected by the first test need a server without
// earlier practitioners.
class MainWindowRealServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSuiteServer(Home, Server, Ready); }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }

  // The paths and the port go into the environment before Module is built, because members are
  // initialised in declaration order. Home and Server are dereferenced here, before SetUp() checks
  // Ready.
  MainWindowRealServer()
      : Config("XDG_CONFIG_HOME", (Home->Path / "config").string()),
        Data("XDG_DATA_HOME", (Home->Path / "client-data").string()),
        Runtime("XDG_RUNTIME_DIR", Home->Path.string()),
        Port("TESSALUNE_REST_PORT", std::to_string(Server->Port())) {}

  void SetUp() override {
    // A fatal failure here skips the test body, and the server's error output says why it did not
    // start.
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
    Module.ReadInstallationKey();
    // Only the port is given. Host stays empty, so each window starts in its waiting state until a
    // probe finds the server.
    Module.DSRestConnection1.Port = Server->Port();
    ClientModuleVusk = &Module;
    SetClientServices(&Services);
  }
  void TearDown() override {
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    ClientModuleVusk = nullptr;
    SetClientServices(nullptr);
  }

  // The module another station stores the data with, pointed at the suite's server.
  void Seed(TClientModuleVusk& M) {
    // The host is set at once, unlike in SetUp(), so this module can store data without a probe.
    M.ReadInstallationKey();
    M.DSRestConnection1.Host = "127.0.0.1";
    M.DSRestConnection1.Port = Server->Port();
  }

  // Stores a practitioner, through a module already pointed at the server.
  std::int32_t NewUser(TClientModuleVusk& M, const std::string& Last) {
    // Id 0 stands for a practitioner not stored yet; the call writes the new id back into the same
    // object. The fixed first name and phone are what the window later shows as "Roux A (01)".
    json user{{"id", 0}, {"firstname", "A"}, {"lastname", Last}, {"phone", "01"}, {"preferences", ""}};
    EXPECT_TRUE(M.AddOrUpdateUser(user));
    return user["id"];
  }
  std::int32_t NewWearer(TClientModuleVusk& M, std::int32_t User, const std::string& Last, const std::string& First) {
    json w{{"id", 0},
           {"advisor_id", User},
           {"wearer_firstname", First},
           {"wearer_lastname", Last},
           {"wearer_birthdate", "03/02/2001"},
           {"wearer_notes", ""}};
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(M.AddOrUpdateWearer(w));
    return w["id"];
  }
  void NewRecord(TClientModuleVusk& M, std::int32_t Wearer) {
    std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
    json record = json::parse(in);
    // The fixture file supplies a complete record; only its owner and its name are replaced before
    // it is sent.
    record["wearer_id"] = Wearer;
    record["record_name"] = "Dossier";
    const json answer = M.ServerMethodsVuskClient().SetWearerRecord(record);
    // A failure here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(answer.contains("record_id")) << answer.dump();
  }

  // A master station, last used by that practitioner, in a window of its own size.
  static void MasterStation(TSettings& Settings, std::int32_t User) {
    Settings.SetAppType(TAppType::atMaster);
    // Once the server is found, the window selects this practitioner, so the test starts on that
    // practitioner's own wearers.
    Settings.SetPrevAdvisor(User);
    Settings.SetStartFullScreen(false);
  }

  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  // Declared before Module, so the environment is in place from before its construction until
  // after its destruction.
  TScopedEnv Config, Data, Runtime, Port;
  TClientModuleVusk Module;
  TClientModuleServices Services{Module};
};

// The main window shown as the program shows it, over the test's module, without its probe and receiver.
struct TShownMain {
  // Window comes last among the members because it uses Rest and Parts; it is therefore also the
  // first to be destroyed.
  TShownMain(TClientModuleVusk& Module, TSettings& Settings, const TMainScript& Hooks)
      : Rest(Module), Parts(Hooks), Window(Rest, Module, Settings, Parts.Parts(), Options()) {
    Window.show();
    // Runs the events that show() queued, so the layout is settled before a test reads a geometry
    // or clicks.
    QApplication::processEvents();
  }
  static TFormMainOptions Options() {
    TFormMainOptions options;
    // The tests call TimerCheckServerTimer() themselves, which fixes the moment at which the
    // server is found.
    options.StartProbe = false;
    options.StartReceiver = false;
    return options;
  }
  TMainRestModule Rest;
  TScriptedMainParts Parts;
  TFormMain Window;
};

}  // namespace

// Follows one session from start to end, so each step relies on the state left by the one before:
// probe, lists, search, selection, record opened and closed, then a change of practitioner.
TEST_F(MainWindowRealServer, WaitsForTheServerThenShowsItsLists) {
  // The data, stored as another station would.
  TClientModuleVusk seed;
  Seed(seed);
  const std::int32_t anne = NewUser(seed, "Martin");
  const std::int32_t paul = NewUser(seed, "Roux");
  const std::int32_t lea = NewWearer(seed, anne, "Durand", "Léa");
  // One wearer for each practitioner, and a record for Léa alone, so the row counts below tell
  // whose data is shown.
  NewWearer(seed, paul, "Morel", "Inès");
  NewRecord(seed, lea);

  TSettings settings;
  settings.SetAppType(TAppType::atMaster);
  settings.SetPrevAdvisor(paul);
  settings.SetStartFullScreen(false);
  std::vector<std::string> log;
  TMainScript hooks;
  // The fake editor logs its calls, so the opening can be checked without loading a real record.
  hooks.CreateRecordEditor = [&] { return std::make_unique<TFakeEditor>(log); };
  TShownMain shown(Module, settings, hooks);
  TFormMain& window = shown.Window;

  // Waiting: nothing reachable yet, the lists are off.
  EXPECT_TRUE(Module.DSRestConnection1.Host.empty());
  EXPECT_FALSE(window.GridPanelLayoutGeneral->isEnabled());
  EXPECT_TRUE(window.LabelServerState->isVisible());
  EXPECT_EQ(window.LabelServerState->text().toStdString(), "Connexion en cours...");

  // The probe finishes within this call: the host and the lists can be checked straight after it,
  // with no event loop in between.
  window.TimerCheckServerTimer();
  EXPECT_EQ(window.Probe().AnsweredHost(), "localhost");
  EXPECT_EQ(Module.DSRestConnection1.Host, "localhost");
  EXPECT_TRUE(window.GridPanelLayoutGeneral->isEnabled());
  EXPECT_FALSE(window.LabelServerState->isVisible());
  // The entry for everyone comes first, then Martin at 1 and Roux at 2.
  EXPECT_EQ(window.ComboBoxUsers->count(), 3);
  EXPECT_EQ(window.ComboBoxUsers->itemText(0).toStdString(), "Tous les utilisateurs");
  EXPECT_EQ(window.LabelUsername->text().toStdString(), "Roux A (01)");
  // The current practitioner's wearers, then, with "Tous les utilisateurs", everyone's, one header each.
  auto& c = window.Controller();
  EXPECT_EQ(window.ComboBoxUsers->currentIndex(), 2);
  // Roux's header and Morel Inès.
  ASSERT_EQ(c.Wearers().size(), 2u);
  EXPECT_EQ(c.Wearers()[1].Text, "Morel Inès");
  window.ComboBoxUsers->setCurrentIndex(0);
  // Two headers and two wearers: Martin's header at 0, Durand Léa at 1, Roux's header at 2, Morel
  // Inès at 3.
  ASSERT_EQ(c.Wearers().size(), 4u);
  EXPECT_TRUE(c.Wearers()[0].Header);
  EXPECT_EQ(c.Wearers()[1].Text, "Durand Léa");
  EXPECT_EQ(window.LvWearers->model()->rowCount(), 4);

  // The search keeps the matching wearers under their practitioner's header.
  window.SetWearerSearch(QStringLiteral("mor"));
  EXPECT_EQ(window.VisibleWearerRows(), 2);
  window.SetWearerSearch(QString());
  EXPECT_EQ(window.VisibleWearerRows(), 4);

  // The argument is a row that counts headers, so 1 is Durand Léa.
  c.SelectWearer(1);
  ASSERT_EQ(c.Records().size(), 1u);
  EXPECT_NE(c.Records()[0].Text1.find(" - Premières lentilles"), std::string::npos) << c.Records()[0].Text1;
  // The second text holds one line for each eye, OD first and OG after the line break.
  EXPECT_TRUE(c.Records()[0].Text2.starts_with("OD : ")) << c.Records()[0].Text2;
  EXPECT_NE(c.Records()[0].Text2.find("\nOG : "), std::string::npos);
  EXPECT_EQ(window.ListViewRecords->count(), 1);
  EXPECT_TRUE(window.ButtonCreateRecord->isEnabled());

  // Opening locks it on the server; closing saves, unlocks and shows the lists again.
  c.OpenSelectedRecord();
  EXPECT_TRUE(c.RecordOpen());
  // The whole log is compared, so a second Init or an early Save would fail here too.
  // PreviousRecord() gives the id of the record just opened.
  EXPECT_EQ(log, (std::vector<std::string>{"Init " + std::to_string(lea) + " " + std::to_string(c.PreviousRecord())}));
  EXPECT_NE(window.windowTitle().toStdString().find(" - Durand Léa"), std::string::npos);
  // With a record open, this button leaves the record and not the program, hence the check that
  // the window is still visible.
  window.ButtonQuitClick();
  EXPECT_FALSE(c.RecordOpen());
  EXPECT_TRUE(window.isVisible());
  // The probe keeps running after the record is closed.
  EXPECT_TRUE(window.TimerCheckServer->isActive());

  // A later probe that finds the server again changes nothing.
  window.TimerCheckServerTimer();
  EXPECT_TRUE(c.Working());

  // Léa's own practitioner chosen in the combo: Léa stays selected, and her record with her.
  window.ComboBoxUsers->setFocus();
  // A key press emits the combo's activated signal as a user's choice does; setCurrentIndex()
  // would not. Down goes from entry 0 to entry 1, Martin.
  QTest::keyClick(window.ComboBoxUsers, Qt::Key_Down);
  ASSERT_EQ(window.ComboBoxUsers->currentIndex(), 1);
  EXPECT_EQ(c.SelectedWearerId(), lea);
  EXPECT_EQ(c.Records().size(), 1u);
  EXPECT_EQ(window.ListViewRecords->count(), 1);
  window.Controller().ForceClose = true;
  window.close();
}

TEST_F(MainWindowRealServer, AKeyNotYetStoredWhenTheWindowCameIsReadWhenTheServerIsFound) {
  // On a fresh master station the client reads the store before its new server wrote the key.
  TClientModuleVusk seed;
  Seed(seed);
  const std::int32_t user = NewUser(seed, "Keyless");
  // SetUp() has already read the key, so it is emptied to recreate the situation of a first start.
  Module.DSRestConnection1.Key.clear();

  TSettings settings;
  settings.SetAppType(TAppType::atMaster);
  settings.SetPrevAdvisor(user);
  settings.SetStartFullScreen(false);
  TScopedDialogs dialogs;
  TMainScript hooks;
  TShownMain shown(Module, settings, hooks);
  TFormMain& window = shown.Window;

  window.TimerCheckServerTimer();
  // Compared inside EXPECT_TRUE, so a failure prints the message and not the two keys.
  EXPECT_TRUE(Module.DSRestConnection1.Key == Server->Key()) << "the key of the store is not the one in use";
  EXPECT_TRUE(window.Controller().Working());
  // At least the entry for everyone and this practitioner; those of earlier tests may be there as
  // well.
  EXPECT_GE(window.ComboBoxUsers->count(), 2);
  // The text after << is evaluated only on failure, when Shown has an entry, so front() is never
  // called on an empty list.
  EXPECT_TRUE(dialogs.Dialogs->Shown.empty()) << dialogs.Dialogs->Shown.front();
  window.Controller().ForceClose = true;
  window.close();
}

// The server is reached but the station's key is not its own, so the window must stay out of the
// working state and say why, once, in the language chosen.
TEST_F(MainWindowRealServer, ASecondaryStationGivenAnotherKeyIsToldSoInTheInterfaceLanguage) {
  ASSERT_TRUE(RegisterEnglishLanguageFile());
  TSettings settings;
  settings.SetAppType(TAppType::atSlave);
  settings.SetMasterIP("127.0.0.1");
  settings.SetStartFullScreen(false);
  const struct {
    std::uint32_t Language;
    const char* Shown;
  } cases[] = {
      {LanguageFrench,
       "Erreur à l'activation de l'application : La clé d'installation de ce poste est absente ou n'est pas celle "
       "du poste principal : reportez la clé du poste principal dans les paramètres (Configuration multi-postes)."},
      {LanguageEnglish,
       "Error while activating the application: This station's installation key is missing or is not the main "
       "station's: enter the main station's key in the settings (Several stations)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    // Set before the window is built, so the window starts in this language.
    settings.SetLanguage(c.Language);
    // Any key other than the server's would do; it is set again for each pass.
    Module.DSRestConnection1.Key = std::string(64, '7');
    TScopedDialogs dialogs;
    TMainScript hooks;
    TShownMain shown(Module, settings, hooks);
    TFormMain& window = shown.Window;
    window.TimerCheckServerTimer();
    // The host is filled in although the station does not work: the address was right and only the
    // key was refused.
    EXPECT_EQ(Module.DSRestConnection1.Host, "127.0.0.1");
    EXPECT_FALSE(window.Controller().Working());
    ASSERT_EQ(dialogs.Dialogs->Shown.size(), 1u);
    EXPECT_EQ(dialogs.Dialogs->Shown.front(), c.Shown);
    window.Controller().ForceClose = true;
    window.close();
  }
  // The interface language outlives this test's settings object, and other tests expect French
  // texts.
  SetInterfaceLanguage(LanguageFrench);
  Module.ReadInstallationKey();
}

TEST_F(MainWindowRealServer, StartFullScreenOpensOverTheScreensFreeAreaEvenWithoutWindowManager) {
  TSettings settings;
  settings.SetAppType(TAppType::atMaster);
  settings.SetStartFullScreen(true);
  TScopedDialogs dialogs;
  TMainScript hooks;
  TShownMain shown(Module, settings, hooks);
  TFormMain& window = shown.Window;

  // The window with its frame (none without a window manager) covers the screen's free area.
  EXPECT_EQ(window.frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
  window.Controller().ForceClose = true;
  window.close();
}

namespace {

// The drawer opened as the practitioner does.
void OpenTheDrawer(TFormMain& Window) {
  QTest::mouseClick(Window.ButtonMenu, Qt::LeftButton);
  ASSERT_TRUE(Window.ListBoxMainMenu->isVisible());
  // Lets the drawer finish its layout, so that the item rectangles ClickDrawerItem() asks for are
  // the final ones.
  QApplication::processEvents();
}

// A click on an item of the open drawer ("Modifier les paramètres" is the third).
void ClickDrawerItem(TFormMain& Window, int Row) {
  QListWidget* menu = Window.ListBoxMainMenu;
  // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to the
  // list widget. Rows count from 0.
  QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(Row)).center());
}

// The text of the close button of the message box a double-click on the logo shows.
std::string LogoMessageCloseButton(TFormMain& Window) {
  auto* logo = Window.findChild<QLabel*>(QStringLiteral("ImageLogoOstrevane"));
  std::string button;
  // Must be in place before the double-click, which does not return until the box is closed; the
  // function given here runs while the box is open.
  TWhenModal<QMessageBox> box([&](QMessageBox& Box) {
    button = Box.button(QMessageBox::Close)->text().toStdString();
    QTest::mouseClick(Box.button(QMessageBox::Close), Qt::LeftButton);
  });
  QTest::mouseDClick(logo, Qt::LeftButton);
  EXPECT_TRUE(box.Seen);
  return button;
}

// The program's own dialogs for a scope.
class TScopedQtDialogs {
 public:
  // With these installed, messages appear as real QMessageBox windows, which TWhenModal can find
  // and click.
  TScopedQtDialogs() : FOld(SetDialogs(std::make_shared<TQtDialogs>())) {}
  ~TScopedQtDialogs() { SetDialogs(FOld); }

 private:
  std::shared_ptr<IDialogs> FOld;
};

}  // namespace

TEST_F(MainWindowRealServer, ChoosingALanguageInTheSettingsTranslatesTheOpenWindowAtOnce) {
  ASSERT_TRUE(RegisterEnglishLanguageFile());
  TClientModuleVusk seed;
  Seed(seed);
  const std::int32_t user = NewUser(seed, "Langlois");
  NewRecord(seed, NewWearer(seed, user, "Aubert", "Zoé"));

  // The program's shared settings, not a local object: the settings dialog is opened without
  // arguments and the checks below read Settings() again.
  TSettings& settings = Settings();
  settings.Load();
  settings.SetAppType(TAppType::atMaster);
  settings.SetPrevAdvisor(user);
  settings.SetStartFullScreen(false);
  settings.SetLanguage(LanguageFrench);
  settings.Save();
  TScopedQtDialogs dialogs;
  TMainScript hooks;
  // Opens the real dialog, so the language goes through the same code as in the program.
  hooks.EditSettings = [] { ExecuteSettingsDialog(); };
  TShownMain shown(Module, settings, hooks);
  TFormMain& window = shown.Window;
  window.TimerCheckServerTimer();
  ASSERT_TRUE(window.Controller().Working());
  // The practitioner's one wearer, clicked, shows its record.
  const QModelIndex wearer = window.LvWearers->model()->index(1, 0);
  QTest::mouseClick(window.LvWearers->viewport(), Qt::LeftButton, {}, window.LvWearers->visualRect(wearer).center());
  ASSERT_EQ(window.ListViewRecords->count(), 1);

  struct Case {
    int Key;  // into the languages combo
    std::uint32_t Language;
    const char* NewWearer;
    const char* AllUsers;
    const char* Search;
    const char* Import;
    const char* FirstLenses;
    const char* Close;
  };
  // The order matters: Down goes from French to English, and Up starts from there to return to
  // French. The second pass also proves that no English text stays behind.
  for (const Case& c : {Case{Qt::Key_Down, LanguageEnglish, "New wearer", "All users", "Search for a wearer",
                             "Import a record", " - First lenses", "Close"},
                        Case{Qt::Key_Up, LanguageFrench, "Nouveau porteur", "Tous les utilisateurs",
                             "Rechercher un porteur", "Importer un dossier", " - Premières lentilles", "Fermer"}}) {
    SCOPED_TRACE(c.NewWearer);
    const QString caption = window.windowTitle();
    // Filled in while the dialog is open and checked after it has closed, when its form can no
    // longer be read.
    bool atOnce = false;
    OpenTheDrawer(window);
    TWhenModal<TFormSettings> dialog([&](TFormSettings& Form) {
      Form.ComboBoxLanguages->setFocus();
      QTest::keyClick(Form.ComboBoxLanguages, static_cast<Qt::Key>(c.Key));
      // Before the dialog is confirmed, the window behind it reads in the new language.
      atOnce = window.ButtonAddWearer->text().toStdString() == c.NewWearer &&
               Form.ButtonConfirm->text().toStdString() == TranslateConstant("SettingsConfirm");
      QTest::mouseClick(Form.ButtonConfirm, Qt::LeftButton);
    });
    // Returns only after the dialog has been confirmed by the function above.
    ClickDrawerItem(window, 2);
    ASSERT_TRUE(dialog.Seen);
    EXPECT_TRUE(atOnce);
    EXPECT_EQ(Settings().Language(), c.Language);
    EXPECT_EQ(window.ButtonAddWearer->text().toStdString(), c.NewWearer);
    EXPECT_EQ(window.ComboBoxUsers->itemText(0).toStdString(), c.AllUsers);
    // The entry's data is the practitioner's id, so this check does not depend on the translated
    // labels or on the position in the list.
    EXPECT_EQ(window.ComboBoxUsers->itemData(window.ComboBoxUsers->currentIndex()).toInt(), user)
        << "the selection stays";
    EXPECT_EQ(window.EditSearch->placeholderText().toStdString(), c.Search);
    EXPECT_EQ(window.ListBoxMainMenu->item(0)->text().toStdString(), c.Import);
    ASSERT_EQ(window.ListViewRecords->count(), 1);
    // Each record row is a widget made of labels, and the first label carries the title with the
    // translated ending.
    const auto rows = window.ListViewRecords->itemWidget(window.ListViewRecords->item(0))->findChildren<QLabel*>();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.front()->text().endsWith(QString::fromUtf8(c.FirstLenses))) << rows.front()->text().toStdString();
    EXPECT_EQ(window.windowTitle(), caption);
    // Qt's own texts follow: the close button of a message box.
    EXPECT_EQ(LogoMessageCloseButton(window), c.Close);
  }
  window.Controller().ForceClose = true;
  window.close();
}

// Starts in the working state, then moves the module to a port where no answer comes. The user
// must read a plain sentence, while the method name and the reason go to the log only.
TEST_F(MainWindowRealServer, AServerThatDoesNotAnswerIsSaidInThePractitionersWordsAndDetailedInTheEventLog) {
  TClientModuleVusk seed;
  Seed(seed);
  TSettings settings;
  settings.SetPrevAdvisor(NewUser(seed, "Silence"));
  settings.SetAppType(TAppType::atMaster);
  settings.SetStartFullScreen(false);
  TScopedQtDialogs dialogs;
  TMainScript hooks;
  TShownMain shown(Module, settings, hooks);
  TFormMain& window = shown.Window;
  window.TimerCheckServerTimer();
  ASSERT_TRUE(window.Controller().Working());
  // A master station reaches its own server by the name "localhost".
  ASSERT_EQ(Module.DSRestConnection1.Host, "localhost");
  ASSERT_GE(window.ComboBoxUsers->count(), 2);

  TSilentServer silent(true);
  const struct {
    const char* Name;
    // Two different failures: the silent server takes the connection and lets the call time out,
    // while nothing listens on the free port.
    int Port;
  } cases[] = {{"accepts and never answers", silent.Port}, {"stopped", FreeLoopbackPort()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Module.DSRestConnection1.Port = c.Port;
    // Keeps the wait on the silent server short.
    Module.DSRestConnection1.CallTimeout = 2;
    std::string shown;
    TWhenModal<QMessageBox> box([&](QMessageBox& Box) {
      shown = Box.text().toStdString();
      QTest::mouseClick(Box.button(QMessageBox::Close), Qt::LeftButton);
    });
    // Another entry of the practitioners' combo reloads the wearers.
    window.ComboBoxUsers->setFocus();
    // The entry must really change for the wearers to reload. At entry 0 Up would do nothing, so
    // Down is pressed there, and Up anywhere else.
    QTest::keyClick(window.ComboBoxUsers, window.ComboBoxUsers->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(box.Seen);
    const std::string port = std::to_string(c.Port);
    // The general message, a line break, then the reason with the host and the port in use,
    // without any method name.
    EXPECT_EQ(shown, TranslateConstant("LoadWearersFailedMsg") +
                         "\r\nLe serveur ne répond pas (poste principal localhost, port " + port + ").");
    EXPECT_EQ(shown.find("GetWearersList"), std::string::npos);
    // The technician's detail: the method, the address and the reason.
    const std::string detail = "GetWearersList: no answer from the server at localhost:" + port;
    std::string log;
    // The line may reach the file after the message box has closed, so the file is read again up
    // to 200 times, 25 ms apart: about 5 seconds at most.
    for (int i = 0; i < 200 && log.find(detail) == std::string::npos; ++i) {
      QTest::qWait(25);
      log = ReadAll(TLogger::GetLogFileName());
    }
    EXPECT_NE(log.find(detail), std::string::npos) << log;
  }
  // Back to the live server before closing, so that a call made on the way out would find it.
  Module.DSRestConnection1.Port = Server->Port();
  window.Controller().ForceClose = true;
  window.close();
}

namespace {

// The server of the suite as the window reaches it, noting the cursor while a wearer's records load.
class TCursorNotingRest : public TMainRestModule {
 public:
  using TMainRestModule::TMainRestModule;
  json GetWearerRecords(std::int32_t WearerId) override {
    // overrideCursor() is null when no override is set, which counts as no wait cursor. The shape
    // is noted before the real call, at the moment the user would be waiting.
    const QCursor* cursor = QApplication::overrideCursor();
    WaitCursorWhileLoading.push_back(cursor && cursor->shape() == Qt::WaitCursor);
    return TMainRestModule::GetWearerRecords(WearerId);
  }
  std::vector<bool> WaitCursorWhileLoading;
};

// The wearers of one practitioner, in the list's order; the second has a record.
struct TKeyboardWearers {
  std::int32_t User = 0;
  // Filled in the order of Names, so one index gives both a wearer's name and its id.
  std::vector<std::int32_t> Ids;
  // The initials all differ, so a single typed letter points to one wearer.
  static inline const char* Names[] = {"Arnaud", "Blanc", "Colin", "Dupont"};
};

}  // namespace

// Checks that the highlighted row, the controller's wearer, the label and the records never drift
// apart, then that editing and deleting reach that same wearer on the server.
TEST_F(MainWindowRealServer, TheWearerTheButtonsActOnIsTheHighlightedOneHoweverTheKeysMovedIt) {
  TClientModuleVusk seed;
  Seed(seed);
  TKeyboardWearers w;
  w.User = NewUser(seed, "Martel");
  for (const char* name : TKeyboardWearers::Names) w.Ids.push_back(NewWearer(seed, w.User, name, "Eva"));
  // Only Blanc has a record, so the record count shows whether the right wearer's records were
  // loaded.
  NewRecord(seed, w.Ids[1]);

  TSettings settings;
  MasterStation(settings, w.User);
  TScopedDialogs dialogs;
  TMainScript hooks;
  std::vector<std::string> log;
  hooks.CreateRecordEditor = [&] { return std::make_unique<TFakeEditor>(log); };
  // The real wearer dialog; it takes the wearer first and the user second, the reverse of the
  // hook.
  hooks.EditWearer = [](std::int32_t UserId, std::int32_t& WearerId) { return TFormWearer::Execute(WearerId, UserId); };
  // Built by hand instead of through TShownMain, which creates its own rest object. It is declared
  // before the window, which uses it until it is destroyed.
  TCursorNotingRest rest(Module);
  TScriptedMainParts parts(hooks);
  TFormMain window(rest, Module, settings, parts.Parts(), TShownMain::Options());
  window.show();
  QApplication::setActiveWindow(&window);
  // Key focus needs an active window; without it the hasFocus() checks below would fail.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.TimerCheckServerTimer();
  ASSERT_TRUE(window.Controller().Working());
  ASSERT_EQ(window.LvWearers->model()->rowCount(), 5);  // the practitioner's header and the four wearers

  auto& c = window.Controller();
  // Each key moves the highlight; the buttons' wearer, its label and its records follow.
  QTest::mouseClick(window.LvWearers->viewport(), Qt::LeftButton, {},
                    window.LvWearers->visualRect(window.LvWearers->model()->index(1, 0)).center());
  ASSERT_EQ(c.SelectedWearerId(), w.Ids[0]);
  // The click gave the focus to the button for a new record, as Arnaud has none; the keys need it
  // back on the list.
  window.LvWearers->setFocus();
  struct Case {
    const char* Keys;
    std::function<void()> Press;
    // An index into Names and Ids; the row in the list is one higher because of the header.
    int Wearer;
  };
  QListView* list = window.LvWearers;
  // Each case starts where the previous one ended: Arnaud, Down to Blanc, End to Dupont, Home to
  // Arnaud, Up stays on Arnaud, PageDown to Dupont, "c" to Colin, Up to Blanc. Changing the order
  // changes the expected wearers.
  const Case cases[] = {
      {"Down", [&] { QTest::keyClick(list, Qt::Key_Down); }, 1},
      {"End", [&] { QTest::keyClick(list, Qt::Key_End); }, 3},
      {"Home (over the header)", [&] { QTest::keyClick(list, Qt::Key_Home); }, 0},
      {"Up (the header is no wearer)", [&] { QTest::keyClick(list, Qt::Key_Up); }, 0},
      {"PageDown", [&] { QTest::keyClick(list, Qt::Key_PageDown); }, 3},
      {"a typed letter", [&] { QTest::keyClicks(list, QStringLiteral("c")); }, 2},
      {"Up", [&] { QTest::keyClick(list, Qt::Key_Up); }, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Keys);
    ASSERT_TRUE(list->hasFocus());
    k.Press();
    const std::string name = std::string(TKeyboardWearers::Names[k.Wearer]) + " Eva";
    EXPECT_EQ(list->currentIndex().data().toString().toStdString(), name);
    EXPECT_EQ(c.SelectedWearerId(), w.Ids[k.Wearer]);
    EXPECT_EQ(window.LabelWearerDetails->text().toStdString(), name);
    EXPECT_EQ(window.ListViewRecords->count(), k.Wearer == 1 ? 1 : 0);
    EXPECT_TRUE(window.ButtonDeleteWearer->isEnabled());
  }
  // Every load waited under the wait cursor.
  ASSERT_FALSE(rest.WaitCursorWhileLoading.empty());
  for (const bool wait : rest.WaitCursorWhileLoading) EXPECT_TRUE(wait);
  // The wait cursor must also have been taken off again after the last load.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // "Modifier" edits the highlighted wearer, Blanc.
  std::string edited;
  TWhenModal<TFormWearer> editDialog([&](TFormWearer& Form) {
    edited = Form.edtWearerLastname->text().toStdString();
    Form.edtWearerFirstname->setFocus();
    // Selects the old first name, so that the typed one replaces it instead of being added to it.
    QTest::keyClick(Form.edtWearerFirstname, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Form.edtWearerFirstname, QStringLiteral("Zoe"));
    QTest::mouseClick(Form.ButtonSave, Qt::LeftButton);
  });
  // The last key case left the highlight on Blanc, although the mouse had clicked Arnaud.
  QTest::mouseClick(window.ButtonUpdateWearer, Qt::LeftButton);
  ASSERT_TRUE(editDialog.Seen);
  EXPECT_EQ(edited, "Blanc");
  EXPECT_EQ(Module.WearerData(w.Ids[1])["wearer_firstname"], "Zoe");
  // Arnaud, the last wearer clicked in the list, must be untouched: the edit follows the highlight
  // and not the click.
  EXPECT_EQ(Module.WearerData(w.Ids[0])["wearer_firstname"], "Eva");

  // Down onto Colin, "Supprimer", Oui: Colin goes, the others stay.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(c.SelectedWearerId(), w.Ids[2]);
  // The scripted dialogs answer yes to the question, so no box has to be clicked.
  QTest::mouseClick(window.ButtonDeleteWearer, Qt::LeftButton);
  std::vector<std::int32_t> left;
  // Read again from the server, so the result does not rest on what the window still shows.
  for (const TWearerRow& row : rest.WearerRows(w.User))
    if (!row.Header) left.push_back(row.Id);
  EXPECT_EQ(left, (std::vector<std::int32_t>{w.Ids[0], w.Ids[1], w.Ids[3]}));
  window.Controller().ForceClose = true;
  window.close();
}

TEST_F(MainWindowRealServer, TheKeyboardRunsTheDrawerChoosesAWearerAndOpensItsLastRecord) {
  TClientModuleVusk seed;
  Seed(seed);
  TKeyboardWearers w;
  w.User = NewUser(seed, "Touches");
  for (const char* name : {"Arnaud", "Blanc"}) w.Ids.push_back(NewWearer(seed, w.User, name, "Eva"));
  NewRecord(seed, w.Ids[1]);
  // Two records, so that the last row, 1, differs from the first, and focusing the last one can be
  // told from focusing the first.
  NewRecord(seed, w.Ids[1]);

  TSettings settings;
  MasterStation(settings, w.User);
  TScopedDialogs dialogs;
  std::vector<std::string> log;
  TMainScript hooks;
  hooks.CreateRecordEditor = [&] { return std::make_unique<TFakeEditor>(log); };
  // The three drawer hooks only log their name and report that nothing was chosen, so the lists
  // stay as they are.
  hooks.ImportFromSource = [&](std::int32_t) -> std::optional<TImportResult> {
    log.push_back("import");
    return std::nullopt;
  };
  hooks.SelectAdvisor = [&](std::int32_t) {
    log.push_back("users");
    return 0;
  };
  hooks.EditSettings = [&] { log.push_back("settings"); };
  TShownMain shown(Module, settings, hooks);
  TFormMain& window = shown.Window;
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.TimerCheckServerTimer();
  ASSERT_TRUE(window.Controller().Working());

  // The drawer's items, each with Enter or Space.
  struct Item {
    // Presses of Down counted from the first item, so 0 runs the first item directly.
    int Downs;
    Qt::Key Key;
    const char* Ran;
  };
  for (const Item& item :
       {Item{0, Qt::Key_Return, "import"}, Item{1, Qt::Key_Space, "users"}, Item{2, Qt::Key_Enter, "settings"}}) {
    SCOPED_TRACE(item.Ran);
    log.clear();
    QTest::mouseClick(window.ButtonMenu, Qt::LeftButton);
    ASSERT_TRUE(window.ListBoxMainMenu->hasFocus());
    // Sent to whichever widget has the focus, as a real keyboard would; a drawer that lost the
    // focus would make the test fail.
    for (int i = 0; i < item.Downs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), item.Key);
    // The log is emptied for each item, so this also shows that the key ran its action once and no
    // other.
    EXPECT_EQ(log, (std::vector<std::string>{item.Ran}));
    EXPECT_FALSE(window.MultiView1->isVisible());
  }

  // A wearer chosen with Enter: its last record row has the focus, and Enter opens that record.
  auto& c = window.Controller();
  log.clear();
  window.LvWearers->setFocus();
  QTest::keyClick(window.LvWearers, Qt::Key_Home);
  ASSERT_EQ(c.SelectedWearerId(), w.Ids[0]);
  QTest::keyClick(window.LvWearers, Qt::Key_Down);
  ASSERT_EQ(c.SelectedWearerId(), w.Ids[1]);
  // This Enter may only move the focus to the records. The record opens with the next one, so a
  // single press must not do both.
  QTest::keyClick(window.LvWearers, Qt::Key_Return);
  ASSERT_EQ(window.ListViewRecords->count(), 2);
  EXPECT_TRUE(window.ListViewRecords->hasFocus());
  EXPECT_EQ(window.ListViewRecords->currentRow(), 1);
  EXPECT_FALSE(c.RecordOpen()) << "the wearer's Enter opened a record";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(c.RecordOpen());
  // Records()[1] is the last of the two rows, the one the focus was on.
  EXPECT_EQ(log, (std::vector<std::string>{"Init " + std::to_string(w.Ids[1]) + " " +
                                           std::to_string(c.Records()[1].RecordId)}));
  window.ButtonQuitClick();
  ASSERT_FALSE(c.RecordOpen());

  // A wearer without records, clicked: "Nouveau dossier" has the focus; a click on one with records focuses its last.
  const auto clickRow = [&](int Row) {
    // Row counts the header: 1 is Arnaud and 2 is Blanc.
    QTest::mouseClick(window.LvWearers->viewport(), Qt::LeftButton, {},
                      window.LvWearers->visualRect(window.LvWearers->model()->index(Row, 0)).center());
  };
  clickRow(1);
  ASSERT_EQ(c.SelectedWearerId(), w.Ids[0]);
  EXPECT_TRUE(window.ButtonCreateRecord->hasFocus());
  clickRow(2);
  ASSERT_EQ(c.SelectedWearerId(), w.Ids[1]);
  EXPECT_TRUE(window.ListViewRecords->hasFocus());
  EXPECT_EQ(window.ListViewRecords->currentRow(), 1);
  window.Controller().ForceClose = true;
  window.close();
}

// A wearer row carries a person picture before the name; a practitioner's header row has none.
TEST_F(MainWindowRealServer, AWearerRowShowsAPersonPictureBeforeTheName) {
  TClientModuleVusk seed;
  Seed(seed);
  const std::int32_t anne = NewUser(seed, "Martin");
  NewWearer(seed, anne, "Durand", "Léa");
  TSettings settings;
  settings.SetAppType(TAppType::atMaster);
  settings.SetPrevAdvisor(anne);
  settings.SetStartFullScreen(false);
  TMainScript hooks;
  TShownMain shown(Module, settings, hooks);
  TFormMain& window = shown.Window;
  window.TimerCheckServerTimer();
  QListView* list = window.LvWearers;
  // The practitioner's header and one wearer.
  ASSERT_EQ(list->model()->rowCount(), 2);
  const QModelIndex header = list->model()->index(0, 0);
  const QModelIndex wearer = list->model()->index(1, 0);
  ASSERT_TRUE(header.data(TWearersListModel::HeaderRole).toBool());
  EXPECT_TRUE(header.data(Qt::DecorationRole).isNull()) << "the header row has a picture";
  const QIcon person = qvariant_cast<QIcon>(wearer.data(Qt::DecorationRole));
  ASSERT_FALSE(person.isNull()) << "the wearer row has no picture";
  // The row as the list draws it: the figure in its first pixels, before the name.
  QStyleOptionViewItem option;
  // Takes the font, palette and state from the list, so the delegate paints the row as it would on
  // screen.
  option.initFrom(list->viewport());
  // The row keeps its size but moves to the origin, because the image holds this row alone.
  option.rect = QRect(QPoint(0, 0), list->visualRect(wearer).size());
  option.decorationSize = list->iconSize();
  QImage row(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
  row.fill(Qt::white);
  {
    // The painter must be finished before the pixels are read, hence the block around it.
    QPainter painter(&row);
    list->itemDelegate()->paint(&painter, option, wearer);
  }
  int dark = 0;
  // Counts pixels with a grey value under 160 in the columns of the picture and a margin of 4. On
  // the white background an empty place gives 0, well under the 40 required.
  for (int y = 0; y < row.height(); ++y)
    for (int x = 0; x < 4 + list->iconSize().width(); ++x) dark += qGray(row.pixel(x, y)) < 160;
  EXPECT_GT(dark, 40) << "nothing drawn where the picture goes";
  window.Controller().ForceClose = true;
  window.close();
}
