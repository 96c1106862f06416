// The settings dialog: its choices, the roles, the topographer links (Keratron's ini line, Medmont through
// Quillet) and the confirmation, on a temporary settings store and temporary program folders.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <sys/stat.h>

#include "../../clientcore/ClientCoreTestSupport.h"
#include "UnitDialogs.h"
#include "UnitFormSettings.h"
#include "UnitFormSettingsFlow.h"
#include "UnitTranslations.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the station's own lookups, so a test decides which topographs are offered. The
// answers are read at the call: changing a field affects the choices and forms built afterwards.
class TFixedLookups : public ITopographLookups {
 public:
  // Both start as true, so a test that sets nothing is offered Keratron and Medmont as well as
  // TMS-4.
  bool Keratron = true, Medmont = true;
  bool IsKeratronInstalled() override { return Keratron; }
  bool IsMedmontLinked() override { return Medmont; }
};

// Keeps the link calls in the order they come, as texts such as "keratron 1" for linking and
// "medmont 0" for unlinking. Nothing outside the test is changed.
class TRecordedLinks : public ITopographLinks {
 public:
  std::vector<std::string> Calls;
  bool MedmontFails = false;
  void LinkKeratron(bool Link) override { Calls.push_back(std::string("keratron ") + (Link ? "1" : "0")); }
  void LinkMedmont(bool Link) override {
    Calls.push_back(std::string("medmont ") + (Link ? "1" : "0"));
    // The call is recorded before the throw, so a refused link still shows in Calls. The text
    // thrown here comes back at the end of the report that ApplySettings returns.
    if (MedmontFails) throw std::runtime_error("refused");
  }
};

// Collects messages instead of showing them and answers no to questions, so a test does not wait
// for a user.
class TQuietDialogs : public IDialogs {
 public:
  std::vector<std::string> Messages;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Messages.push_back(Text); }
  bool AskYesNo(const std::string&) override { return false; }
};

// A settings store of its own, the station's programs in a temporary folder.
class SettingsDialog : public ::testing::Test {
 protected:
  // The fixture's members are built before SetUp runs, so both XDG variables already name the
  // temporary folders when Load reads the store.
  void SetUp() override {
    Dialogs = std::make_shared<TQuietDialogs>();
    Previous = SetDialogs(Dialogs);
    Settings.Load();
  }
  // The dialogs and the language outlive a single test. A test that ends in English would
  // otherwise break the French texts the others expect.
  void TearDown() override {
    SetDialogs(Previous);
    SetTranslationLanguage(LanguageFrench);
  }
  // The settings as the next program start reads them.
  TSettingsLinux Reloaded() {
    // A fresh object knows only what Load finds in the store. Comparing it with Settings tells a
    // stored value from one held in memory.
    TSettingsLinux s;
    s.Load();
    return s;
  }
  // A Keratron installation: the ini file and the Scout program.
  fs::path KeratronRoot(const std::string& Ini, const char* Program = "Scout.exe") {
    // Returns the path of the ini, not of the folder, because that is what TStationTopographs
    // takes. A null Program leaves the ini without a program beside it, which does not count as an
    // installation.
    const fs::path root = Home.Path / "Keratron";
    fs::create_directories(root);
    WriteAll(root / "Scout.Ini", Ini);
    if (Program) WriteAll(root / Program, "");
    return root / "Scout.Ini";
  }

  // The order of these members matters: Config and Data build their paths from Home, and Settings
  // comes after the variables are set. Destruction runs in reverse, so the folder is the last of
  // them to go.
  TTempDir Home;
  TScopedEnv Config{"XDG_CONFIG_HOME", (Home.Path / "config").string()};
  TScopedEnv Data{"XDG_DATA_HOME", (Home.Path / "data").string()};
  std::shared_ptr<TQuietDialogs> Dialogs;
  std::shared_ptr<IDialogs> Previous;
  TSettingsLinux Settings;
  TFixedLookups Lookups;
};

}  // namespace

// An unknown role is shown as a secondary station, and confirming the untouched form stores it as
// one: atUnknown goes in, atSlave comes out. The two known roles come back unchanged.
TEST_F(SettingsDialog, TheRoleShownAndStored) {
  struct Case {
    TAppType Stored;
    bool MasterShown;
    TAppType Saved;
  };
  for (const Case& c :
       {Case{TAppType::atUnknown, false, TAppType::atSlave}, Case{TAppType::atSlave, false, TAppType::atSlave},
        Case{TAppType::atMaster, true, TAppType::atMaster}}) {
    Settings.SetAppType(c.Stored);
    TFormSettings form(Settings, Lookups, true);
    EXPECT_EQ(form.RadioButtonMaster->isChecked(), c.MasterShown);
    EXPECT_EQ(form.RadioButtonSlave->isChecked(), !c.MasterShown);
    // The main station has no other station to reach, so its address, proxy and key fields are
    // disabled. They are enabled for a secondary station.
    EXPECT_EQ(form.EditMasterIP->isEnabled(), !c.MasterShown);
    EXPECT_EQ(form.GroupBoxProxy->isEnabled(), !c.MasterShown);
    EXPECT_EQ(form.EditServerKey->isEnabled(), !c.MasterShown);
    // The address depends on the machine running the test, so only its presence is checked here.
    // The exact texts are checked below through RoleView, which is given the address.
    EXPECT_EQ(form.LabelMainStationIP->text().isEmpty(), !c.MasterShown);
    TRecordedLinks links;
    EXPECT_TRUE(form.Confirm(links).empty());
    EXPECT_EQ(Reloaded().AppType(), c.Saved);
  }
  EXPECT_EQ(RoleView(true, "192.168.1.20").MainStationIP, "192.168.1.20");
  // An address made of spaces counts as none, and the message takes its place.
  EXPECT_EQ(RoleView(true, "  ").MainStationIP, "IP impossible à déterminer");
  EXPECT_FALSE(RoleView(true, "10.0.0.1").SecondaryFieldsEnabled);
  EXPECT_TRUE(RoleView(false, "10.0.0.1").SecondaryFieldsEnabled);
  // A secondary station shows no main station address, even when one is passed in.
  EXPECT_EQ(RoleView(false, "10.0.0.1").MainStationIP, "");
}

TEST_F(SettingsDialog, TheTenSettingsAndTheSecondaryStationsKey) {
  Settings.SetAppType(TAppType::atSlave);
  TFormSettings form(Settings, Lookups, true);
  EXPECT_EQ(form.windowTitle(), "Paramètres");
  EXPECT_EQ(form.size(), QSize(538, 537));
  EXPECT_FALSE(form.TabControl1->isTabVisible(form.TabControl1->indexOf(form.TabItemAutoBackup)));
  EXPECT_EQ(form.EditProxyPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.EditProxyHost->placeholderText(), "IP host");
  EXPECT_EQ(form.EditServerKey->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.EditProxyPort->minimum(), 1);
  EXPECT_EQ(form.EditProxyPort->maximum(), 65535);
  ASSERT_EQ(form.ComboBoxMeasuresUnit->count(), 2);
  EXPECT_EQ(form.ComboBoxMeasuresUnit->currentText(), "Millimètres");

  form.CheckBoxStartFullscreen->setChecked(false);
  form.EditMasterIP->setText("192.168.1.5");
  form.ComboBoxMeasuresUnit->setCurrentIndex(1);
  form.CheckBoxUseProxy->setChecked(true);
  form.EditProxyHost->setText("proxy.lan");
  form.EditProxyUserName->setText("cab");
  form.EditProxyPassword->setText("s3cret");
  // QSpinBox clamps a value set from code to its maximum: 70000 becomes 65535, and that is what
  // Confirm hands to the settings.
  form.EditProxyPort->setValue(70000);  // kept in range
  form.EditServerKey->setText(QString(64, 'b'));
  TRecordedLinks links;
  EXPECT_TRUE(form.Confirm(links).empty());
  // These checks read the object the form was given, where the proxy values must be present. The
  // ones on the reloaded copy further down show what reached the disk.
  EXPECT_FALSE(Settings.StartFullScreen());
  EXPECT_EQ(Settings.ProxyPort(), 65535);
  EXPECT_EQ(Settings.ProxyHost(), "proxy.lan");
  EXPECT_EQ(Settings.ProxyPassword(), "s3cret");
  EXPECT_TRUE(Settings.UseProxy());
  const TSettingsLinux stored = Reloaded();
  EXPECT_EQ(stored.MasterIP(), "192.168.1.5");
  EXPECT_EQ(stored.MeasureUnit(), TMeasureUnit::muDioptries);
  EXPECT_FALSE(stored.StartFullScreen());
  EXPECT_EQ(stored.Language(), LanguageFrench);
  // The proxy lives in memory only; the key is the installation's.
  EXPECT_EQ(stored.ProxyPassword(), "");
  EXPECT_EQ(stored.ReadStoredText("ServerKey"), std::string(64, 'b'));
  // The raw file is searched too, since a password stored under some other name would not show
  // through ProxyPassword().
  EXPECT_EQ(ReadAll(Home.Path / "config" / "Ostrevane" / "HKEY_CURRENT_USER.json").find("s3cret"), std::string::npos);
}

// The identifiers in Topographs are texts: "1" is TMS-4, "2" Keratron and "3" Medmont. TMS-4 needs
// no lookup, the other two appear only if theirs says yes, and without the server the list is
// empty whatever the lookups say.
TEST_F(SettingsDialog, TheTreeOffersWhatTheStationHasOnlyWhenTheServerAnswers) {
  Settings.Topographs = {"1", "3"};
  struct Case {
    bool Server, Keratron, Medmont;
    std::vector<std::string> Items;
  };
  for (const Case& c :
       {Case{true, true, true, {"TMS-4", "Keratron", "Medmont"}}, Case{true, false, true, {"TMS-4", "Medmont"}},
        Case{true, false, false, {"TMS-4"}}, Case{false, true, true, {}}}) {
    Lookups.Keratron = c.Keratron;
    Lookups.Medmont = c.Medmont;
    const TSettingsChoices choices = ChoicesFromSettings(Settings, c.Server, Lookups);
    std::vector<std::string> texts;
    for (const auto& item : choices.Items) texts.push_back(item.Text);
    EXPECT_EQ(texts, c.Items);
    TFormSettings form(Settings, Lookups, c.Server);
    // The form gets the same inputs as ChoicesFromSettings, so its tree must have as many entries
    // as the choices.
    EXPECT_EQ(form.TreeViewTopographs->topLevelItemCount(), int(c.Items.size()));
    EXPECT_EQ(form.LabelTopographsList->text(),
              c.Server ? "Sélection des topographes" : "Aucun connexion disponible !");
  }
  // This relies on the last case of the loop, which leaves both lookups true. If a case with a
  // false lookup were put last, Items would be shorter and the indexes below would be wrong or out
  // of range.
  const TSettingsChoices all = ChoicesFromSettings(Settings, true, Lookups);
  EXPECT_TRUE(all.Items[0].Ticked);   // TMS-4
  EXPECT_FALSE(all.Items[1].Ticked);  // Keratron
  EXPECT_TRUE(all.Items[2].Ticked);   // Medmont
  EXPECT_EQ(all.Items[0].TagString, "False");
  EXPECT_EQ(all.Items[1].TagString, "True");
}

TEST_F(SettingsDialog, TopographsFollowTheTicksAndAFailedLinkKeepsItsEntry) {
  Settings.Topographs = {"1", "3"};
  TSettingsChoices choices = ChoicesFromSettings(Settings, true, Lookups);
  // The selection goes from {"1", "3"} to {"3"}. A link is called when a tick differs from the
  // stored selection, so Medmont, still ticked, is left alone.
  choices.Items[0].Ticked = false;  // TMS-4 off
  TRecordedLinks links;
  EXPECT_TRUE(ApplySettings(choices, Settings, links, LanguageFrench).empty());
  EXPECT_TRUE(links.Calls.empty());  // TMS-4 has no link; Medmont did not change
  EXPECT_EQ(Reloaded().Topographs, std::vector<std::string>{"3"});

  // Keratron on and Medmont off, with Medmont's link refused: Keratron is linked and kept, Medmont stays.
  choices = ChoicesFromSettings(Settings, true, Lookups);
  choices.Items[1].Ticked = true;
  choices.Items[2].Ticked = false;
  links.MedmontFails = true;
  const auto reports = ApplySettings(choices, Settings, links, LanguageFrench);
  // Calls follow the order of the items, and Medmont's refusal does not undo the Keratron link
  // made just before it.
  EXPECT_EQ(links.Calls, (std::vector<std::string>{"keratron 1", "medmont 0"}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Le lien avec Medmont n'a pas pu être modifié : refused");
  // Starting from {"3"}, the refused removal keeps "3" in its place and the new "2" is added after
  // it. The comparison depends on that order.
  EXPECT_EQ(Reloaded().Topographs, (std::vector<std::string>{"3", "2"}));
}

// Linking adds one device line to the Scout ini and unlinking takes it out again. The rest of the
// file, its CRLF line ends included, must come back byte for byte.
TEST_F(SettingsDialog, KeratronScoutIniLine) {
  const std::string original = "[General]\r\nLanguage=FR\r\n\r\n[external programs]\r\nother=Foo, a, b, c\r\n";
  const fs::path ini = KeratronRoot(original);
  // One object serves as both the lookups and the links. Its Medmont configuration file does not
  // exist, so the items are TMS-4 and Keratron, and index 1 is Keratron.
  TStationTopographs station(ini, Home.Path / "none.conf", "/opt/tessalune", "/home/u/data/keratron");
  Settings.Topographs = {"1"};
  // The choices are rebuilt from Settings at each call, and ApplySettings updates Settings. So
  // each confirmation is compared with the state the previous one left.
  const auto confirm = [&](bool Keratron) {
    TSettingsChoices choices = ChoicesFromSettings(Settings, true, station);
    EXPECT_EQ(choices.Items.size(), 2u);
    choices.Items[1].Ticked = Keratron;
    return ApplySettings(choices, Settings, station, LanguageFrench);
  };

  // Unchanged ticks touch nothing.
  EXPECT_TRUE(confirm(false).empty());
  EXPECT_EQ(ReadAll(ini), original);

  EXPECT_TRUE(confirm(true).empty());
  EXPECT_EQ(ReadAll(ini),
            "[General]\r\nLanguage=FR\r\n\r\n[external programs]\r\nother=Foo, a, b, c\r\n"
            "device=Tessalune, /opt/tessalune/keratron/Relayster, Tessalune.ico, /home/u/data/keratron\r\n");
  EXPECT_TRUE(Settings.IsSelectedTopograph(2));
  // Confirming the same tick again must not add a second device line.
  const std::string linked = ReadAll(ini);
  EXPECT_TRUE(confirm(true).empty());
  EXPECT_EQ(ReadAll(ini), linked);

  EXPECT_TRUE(confirm(false).empty());
  EXPECT_EQ(ReadAll(ini), original);
  EXPECT_FALSE(Settings.IsSelectedTopograph(2));

  // An ini without the section gets it at the end; an old device line is replaced.
  TIniLines fresh("[General]\nA=1");
  // The last line has no line end, so one is added before the new section. Without it the header
  // would be glued to "A=1".
  fresh.WriteString("external programs", "device", "x");
  EXPECT_EQ(fresh.Text(), "[General]\nA=1\n[external programs]\ndevice=x\n");
  TIniLines old("[External Programs]\nDevice=old\nz=1\n");
  // Section and key names match whatever their case: "device" removes "Device", and the header
  // keeps its own spelling. The new line then goes to the end of the section, after "z=1", not
  // where the old one stood.
  old.DeleteKey("external programs", "device");
  old.WriteString("external programs", "device", "new");
  EXPECT_EQ(old.Text(), "[External Programs]\nz=1\ndevice=new\n");
}

TEST_F(SettingsDialog, AScoutIniThatCannotBeWrittenIsReportedAndTheRestSaved) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  // The helper also writes Scout.exe. Without it Keratron would not be offered and Items[1] below
  // would not exist.
  const fs::path ini = KeratronRoot("[external programs]\n");
  ::chmod(ini.c_str(), 0444);
  TStationTopographs station(ini, Home.Path / "none.conf", "/opt/tessalune", "/x");
  Settings.Topographs = {"1"};
  TSettingsChoices choices = ChoicesFromSettings(Settings, true, station);
  // Two changes are made at once: TMS-4 is removed, which needs no link, and Keratron is added,
  // which fails. The stored list must end up empty, with "1" gone and "2" not added.
  choices.Items[0].Ticked = false;
  choices.Items[1].Ticked = true;
  choices.MasterIP = "10.1.1.1";
  const auto reports = ApplySettings(choices, Settings, station, LanguageFrench);
  ASSERT_EQ(reports.size(), 1u);
  // rfind with position 0 tests how the report begins. The rest is the error's own text, which is
  // not fixed here.
  EXPECT_EQ(reports[0].rfind("Le lien avec Keratron n'a pas pu être modifié", 0), 0u) << reports[0];
  const TSettingsLinux stored = Reloaded();
  EXPECT_TRUE(stored.Topographs.empty());
  EXPECT_EQ(stored.MasterIP(), "10.1.1.1");
}

// An installation is the ini with Scout.exe or Scout32.exe in the same folder. The name must match
// exactly, so "Scout.EXE" does not count.
TEST_F(SettingsDialog, IsKeratronInstalled) {
  struct Case {
    bool Ini;
    const char* Program;
    bool Installed;
  };
  for (const Case& c : {Case{true, "Scout.exe", true}, Case{true, "Scout32.exe", true}, Case{true, "Scout.EXE", false},
                        Case{true, "Scout", false}, Case{true, "Topo.exe", false}, Case{false, "Scout.exe", false}}) {
    const fs::path root = Home.Path / "Keratron";
    // The folder is emptied between cases, or the Scout.exe of the first one would make the later
    // ones pass as installed.
    fs::remove_all(root);
    fs::create_directories(root);
    if (c.Ini) WriteAll(root / "Scout.Ini", "");
    WriteAll(root / c.Program, "");
    EXPECT_EQ(IsKeratronInstalled(root / "Scout.Ini"), c.Installed) << c.Program << " " << c.Ini;
  }
  EXPECT_FALSE(IsKeratronInstalled(Home.Path / "nowhere" / "Scout.Ini"));
}

// The lookup needs both the content type of ".mcf" and an open command. It takes the program's
// path from the command up to ".exe" and returns the "Links/" folder beside the program, spaces in
// the path included.
TEST_F(SettingsDialog, TheMedmontStudioLookup) {
  const fs::path conf = Home.Path / "outside-programs.conf";
  struct Case {
    std::string Text;
    std::string Links, Program;
  };
  // Written here with a capital A and in the Quillet tests with a small one: both spellings are
  // accepted.
  const std::string type = "[.mcf]\nContent Type=Application/MedmontStudio\n";
  const std::vector<Case> cases = {
      {type + "[Fichier mcf\\Shell\\open\\Command]\n@=/opt/Medmont/MedmontStudio.exe %1\n", "/opt/Medmont/Links/",
       "/opt/Medmont/MedmontStudio.exe"},
      {type + "[mcf File\\Shell\\open\\Command]\n@=/opt/Med mont/MedmontStudio.EXE \"%1\"\n", "/opt/Med mont/Links/",
       "/opt/Med mont/MedmontStudio.EXE"},
      // A quoted program path: a quote follows ".exe", so nothing matches.
      {type + "[mcf File\\Shell\\open\\Command]\n@=\"/opt/Medmont/MedmontStudio.exe\" %1\n", "", ""},
      {"[.mcf]\nContent Type=text/plain\n[mcf File\\Shell\\open\\Command]\n@=/opt/M/MedmontStudio.exe %1\n", "", ""},
      {type, "", ""},
  };
  for (const Case& c : cases) {
    WriteAll(conf, c.Text);
    // The output starts with a leftover value, so the cases that find nothing also prove that it
    // is cleared.
    std::string program = "stale";
    EXPECT_EQ(DossierLinksMedmont(conf, program), c.Links) << c.Text;
    EXPECT_EQ(program, c.Program) << c.Text;
  }
  std::string program;
  EXPECT_EQ(DossierLinksMedmont(Home.Path / "missing.conf", program), "");
  // Linked only when the links folder and the program exist.
  const fs::path studio = Home.Path / "Medmont Studio";
  WriteAll(conf, type + "[mcf File\\Shell\\open\\Command]\n@=" + (studio / "MedmontStudio.exe").string() + " %1\n");
  // Nothing exists yet at this point. The links folder is then made and the answer stays no, and
  // it turns to yes once the program file is there too.
  EXPECT_FALSE(IsMedmontLinked(conf, program));
  fs::create_directories(studio / "Links");
  EXPECT_FALSE(IsMedmontLinked(conf, program));
  WriteAll(studio / "MedmontStudio.exe", "");
  EXPECT_TRUE(IsMedmontLinked(conf, program));
}

// A function passed to the station replaces the real start of Quillet. It records the arguments
// and returns the status: 0 is success, a positive code an error exit, and -1 a program that could
// not be started.
TEST_F(SettingsDialog, QuilletIsStartedWithItsArgumentsAndItsExitDecides) {
  const fs::path studio = Home.Path / "Medmont Studio";
  fs::create_directories(studio / "Links");
  WriteAll(studio / "MedmontStudio.exe", "");
  const fs::path conf = Home.Path / "outside-programs.conf";
  WriteAll(conf, "[.mcf]\nContent Type=application/MedmontStudio\n[mcf File\\Shell\\open\\Command]\n@=" +
                     (studio / "MedmontStudio.exe").string() + " %1\n");
  std::vector<std::vector<std::string>> started;
  // Captured by reference, so setting it between confirmations changes how the next start ends.
  int status = 0;
  // There is no Scout.Ini at this path, so Keratron is not offered and index 1 is Medmont here,
  // not Keratron as in the ini test.
  TStationTopographs station(Home.Path / "none" / "Scout.Ini", conf, "/opt/tessalune", "/x",
                             [&](const std::vector<std::string>& Arguments) {
                               started.push_back(Arguments);
                               return status;
                             });
  Settings.Topographs = {"1"};
  const auto confirm = [&](bool Medmont) {
    TSettingsChoices choices = ChoicesFromSettings(Settings, true, station);
    EXPECT_EQ(choices.Items.size(), 2u);
    choices.Items[1].Ticked = Medmont;
    return ApplySettings(choices, Settings, station, LanguageFrench);
  };
  EXPECT_TRUE(confirm(true).empty());
  ASSERT_EQ(started.size(), 1u);
  // The links folder is passed with its trailing slash. The last argument is "1" to link and, as
  // checked further down, "2" to unlink.
  EXPECT_EQ(started[0], (std::vector<std::string>{"/opt/tessalune/Quillet", (studio / "Links").string() + "/", "1"}));
  EXPECT_TRUE(Settings.IsSelectedTopograph(3));

  status = 1;
  auto reports = confirm(false);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Quillet s'est terminé en erreur (code 1)"), std::string::npos) << reports[0];
  EXPECT_EQ(started.back()[2], "2");
  EXPECT_TRUE(Settings.IsSelectedTopograph(3));  // still linked

  status = -1;
  reports = confirm(false);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Quillet n'a pas pu être lancé."), std::string::npos);
  EXPECT_TRUE(Settings.IsSelectedTopograph(3));

  // After two failures Medmont is still selected, so unticking it is still a change and Quillet is
  // started again. This time it succeeds and the entry goes.
  status = 0;
  EXPECT_TRUE(confirm(false).empty());
  EXPECT_FALSE(Settings.IsSelectedTopograph(3));
}

TEST_F(SettingsDialog, TheRealQuilletWritesAndRemovesTheLink) {
  const fs::path studio = Home.Path / "Medmont Studio";
  fs::create_directories(studio / "Links");
  WriteAll(studio / "MedmontStudio.exe", "");
  const fs::path conf = Home.Path / "outside-programs.conf";
  WriteAll(conf, "[.mcf]\nContent Type=application/MedmontStudio\n[mcf File\\Shell\\open\\Command]\n@=" +
                     (studio / "MedmontStudio.exe").string() + " %1\n");
  // A program folder of our own holding the real Quillet.
  const fs::path programs = Home.Path / "programs";
  fs::create_directories(programs);
  // TESSALUNE_DIST_DIR must hold a built Quillet: copy_file throws when the source is missing, and
  // the test fails there.
  fs::copy_file(fs::path(TESSALUNE_DIST_DIR) / "Quillet", programs / "Quillet");
  // No start function is given, so the station runs the copied program itself.
  TStationTopographs station(Home.Path / "none" / "Scout.Ini", conf, programs, "/x");
  station.LinkMedmont(true);
  const fs::path link = studio / "Links" / "Tessalune.linksettings";
  ASSERT_TRUE(fs::exists(link));
  EXPECT_NE(ReadAll(link).find((programs / "medmont" / "Relayster").string()), std::string::npos);
  station.LinkMedmont(false);
  EXPECT_FALSE(fs::exists(link));
  // A links folder that is gone: Quillet refuses and says so through its status.
  fs::remove_all(studio / "Links");
  // The exception is what ApplySettings turns into a report when the dialog is confirmed. Called
  // directly, as here, it reaches the caller.
  EXPECT_THROW(station.LinkMedmont(true), std::runtime_error);
}

// Picking a language acts on the interface at once, while the stored language changes only on
// Confirm. Cancelling therefore leaves the two different until the next confirmation.
TEST_F(SettingsDialog, ALanguagePickedSwitchesAtOnceAndStaysAfterCancel) {
  SetLanguageFolder(fs::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
  TFormSettings form(Settings, Lookups, true);
  ASSERT_EQ(form.ComboBoxLanguages->count(), 2);
  EXPECT_EQ(form.ComboBoxLanguages->itemText(0), "Français");
  EXPECT_EQ(form.ComboBoxLanguages->itemText(1), "Anglais");
  EXPECT_EQ(form.ComboBoxLanguages->currentIndex(), 0);
  // Picked before the language changes, to show that the choice survives when the entries are
  // translated: index 1 must still be current and read "Dioptres".
  form.ComboBoxMeasuresUnit->setCurrentIndex(1);
  form.ComboBoxLanguages->setCurrentIndex(1);
  EXPECT_EQ(TranslationLanguage(), LanguageEnglish);
  EXPECT_EQ(form.windowTitle(), "Settings");
  EXPECT_EQ(form.ComboBoxLanguages->itemText(0), "French");
  EXPECT_EQ(form.ComboBoxLanguages->itemText(1), "English");
  EXPECT_EQ(form.ComboBoxMeasuresUnit->currentText(), "Dioptres");
  EXPECT_EQ(form.EditProxyHost->placeholderText(), "IP host");
  form.reject();
  // Cancelled: the interface stays English, the stored language does not change.
  EXPECT_EQ(TranslationLanguage(), LanguageEnglish);
  EXPECT_EQ(Reloaded().Language(), LanguageFrench);
  SetTranslationLanguage(LanguageEnglish);
  // Confirmed: the language in force is stored.
  TFormSettings again(Settings, Lookups, true);
  TRecordedLinks links;
  // Nothing is picked in this second form, so what gets stored is the language in force and not a
  // change made in the list.
  again.Confirm(links);
  EXPECT_EQ(Reloaded().Language(), LanguageEnglish);
}
