// Station settings over the settings store, the language table and the topographer table.
#include "PlatformTestEnvironment.h"

#include "RegistryStore.h"
#include "UnitDialogs.h"
#include "UnitRegistryManagement.h"
#include "UnitSettings.h"
#include "UnitTopographs.h"
#include "UnitTranslations.h"

#include <csignal>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// Stored and Store reach the settings key through a store object of their own, past TSettings. A
// test can thus plant values before a load and check what a save really wrote, not what the
// settings object remembers.
class SettingsTest : public PlatformTestEnvironment {
 protected:
  TRegistryKeyValues Stored() const { return TRegistryStore::CurrentUser().ReadKey(SettingsKey); }
  void Store(const std::function<void(TRegistryKeyValues&)>& Change) const {
    TRegistryStore::CurrentUser().UpdateKey(SettingsKey, Change);
  }
};

class RecordingDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& Text, TMsgDlgType DialogType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string&) override { return false; }
  std::vector<std::string> Shown;
};

}  // namespace

// Load does more than read: on an empty store it also writes the defaults, which the second half
// of this test reads back.
TEST_F(SettingsTest, AFreshStoreGetsTheDefaults) {
  TSettings settings;
  EXPECT_FALSE(settings.Loaded());
  settings.Load();
  EXPECT_TRUE(settings.Loaded());
  EXPECT_TRUE(settings.StartFullScreen());
  EXPECT_EQ(settings.AppType(), TAppType::atUnknown);
  EXPECT_EQ(settings.MasterIP(), "");
  EXPECT_EQ(settings.Language(), 1036u);
  EXPECT_EQ(settings.MeasureUnit(), muMillimeters);
  EXPECT_EQ(settings.PrevAdvisor(), 0);
  EXPECT_TRUE(settings.Topographs.empty());
  EXPECT_EQ(settings.Port(), 45987);
  EXPECT_EQ(settings.ProxyPort(), 0);
  EXPECT_FALSE(settings.UseProxy());

  TRegistryKeyValues stored = Stored();
  // The seven values checked below are all there is: the ports and the proxy setting have defaults
  // in memory but are not written.
  EXPECT_EQ(stored.Values().size(), 7u);
  EXPECT_TRUE(stored.ReadBool("StartFullScreen"));
  // A yes/no value is stored as an integer, so reading it as a number gives 1 rather than a type
  // error.
  EXPECT_EQ(stored.ReadInteger("StartFullScreen"), 1);
  EXPECT_EQ(stored.ReadInteger("AppType"), 0);
  EXPECT_EQ(stored.ReadString("MainIP"), "");
  EXPECT_EQ(stored.ReadString("Language"), "fr");
  EXPECT_EQ(stored.ReadInteger("Measure"), 1);
  EXPECT_EQ(stored.ReadInteger("Advisor"), 0);
  EXPECT_EQ(stored.ReadString("Topographs"), "");
}

TEST_F(SettingsTest, StoredValuesAreReadAndSavedBack) {
  Store([](TRegistryKeyValues& values) {
    values.WriteBool("StartFullScreen", false);
    values.WriteInteger("AppType", 2);
    values.WriteString("MainIP", "192.168.0.12");
    values.WriteString("Language", "en");
    values.WriteInteger("Measure", 2);
    values.WriteInteger("Advisor", 17);
    values.WriteString("Topographs", "3|1");
    // A value TSettings does not handle as one of its settings, planted to show that Save changes
    // its own values and does not replace the whole key.
    values.WriteString("ServerKey", "abc123");
  });
  TSettings settings;
  // Set before the load to show that Load puts the fixed port back.
  settings.SetPort(1);
  settings.Load();
  EXPECT_FALSE(settings.StartFullScreen());
  EXPECT_EQ(settings.AppType(), TAppType::atSlave);
  EXPECT_EQ(settings.MasterIP(), "192.168.0.12");
  EXPECT_EQ(settings.Language(), 2057u);
  EXPECT_EQ(settings.MeasureUnit(), muDioptries);
  EXPECT_EQ(settings.PrevAdvisor(), 17);
  EXPECT_EQ(settings.Port(), 45987);  // whatever was set or stored
  // The first entry of "3|1" is the default device, so the order in the stored text matters, while
  // being selected only needs an entry anywhere in the list.
  EXPECT_EQ(settings.DefaultTopograph(), 3);
  EXPECT_TRUE(settings.IsSelectedTopograph(1));
  EXPECT_TRUE(settings.IsSelectedTopograph(3));
  EXPECT_FALSE(settings.IsSelectedTopograph(2));
  EXPECT_EQ(TranslationLanguage(), 2057u);  // the texts follow the language setting
  // Load switched the language for the whole process to English; later tests expect French.
  SetTranslationLanguage(1036);

  settings.Load();  // a second load lists the topographers once
  // Load has to empty the list before filling it, or a second load would give four entries instead
  // of two.
  EXPECT_EQ(settings.Topographs, (std::vector<std::string>{"3", "1"}));

  settings.SetPrevAdvisor(4);
  settings.SetProxyPassword("secret");
  settings.Save();
  TRegistryKeyValues stored = Stored();
  EXPECT_EQ(stored.ReadString("Topographs"), "3|1");
  EXPECT_EQ(stored.ReadString("Language"), "en");
  EXPECT_EQ(stored.ReadInteger("Advisor"), 4);
  EXPECT_EQ(stored.ReadString("ServerKey"), "abc123");  // values Save does not own stay
  // The seven settings and "ServerKey" make eight; a stored password would be a ninth.
  EXPECT_EQ(stored.Values().size(), 8u);                // and the proxy password is never stored
}

TEST_F(SettingsTest, LanguageNamesAndCodes) {
  struct Case {
    const char* Stored;
    std::uint32_t Code;
    const char* SavedBack;
  };
  // Names are matched exactly, so "EN" is as unknown as "it". An unknown name reads as French, and
  // the next save replaces it with "fr": the original text is not kept.
  for (const Case& c : {Case{"fr", 1036, "fr"}, Case{"en", 2057, "en"}, Case{"de", 1031, "de"}, Case{"it", 1036, "fr"},
                        Case{"EN", 1036, "fr"}, Case{"", 1036, "fr"}}) {
    SCOPED_TRACE(c.Stored);
    Store([&](TRegistryKeyValues& values) { values.WriteString("Language", c.Stored); });
    TSettings settings;
    settings.Load();
    EXPECT_EQ(settings.Language(), c.Code);
    settings.Save();
    EXPECT_EQ(Stored().ReadString("Language"), c.SavedBack);
  }
  SetTranslationLanguage(1036);
  EXPECT_EQ(LanguageNameFromCode(1031), "de");
  // 1033 is the code for US English, while the table knows English only as 2057. A code outside
  // the table gives an empty name, not an exception.
  EXPECT_EQ(LanguageNameFromCode(1033), "");
  TSettings settings;
  settings.Load();
  settings.SetLanguage(1033);  // not in the table: saved as an empty name, read back as French
  settings.Save();
  EXPECT_EQ(Stored().ReadString("Language"), "");
  settings.Load();
  EXPECT_EQ(settings.Language(), 1036u);
}

// A role other than "not set" and "master" is a secondary station; a unit outside the known ones is unknown.
TEST_F(SettingsTest, OtherRolesReadAsSecondaryAndUnitsOutsideTheKnownOnesAsUnknown) {
  struct Case {
    std::int32_t Stored;
    TAppType Role;
    TMeasureUnit Unit;
  };
  // The same number goes into both values, so each row checks two conversions at once. 257 is 256
  // + 1: cut to one byte it would become 1 and wrongly read as master and millimetres, so the
  // whole number has to be compared. -1 checks the negative side.
  for (const Case& c : {Case{0, TAppType::atUnknown, muUnknown}, Case{1, TAppType::atMaster, muMillimeters},
                        Case{2, TAppType::atSlave, muDioptries}, Case{3, TAppType::atSlave, muUnknown},
                        Case{257, TAppType::atSlave, muUnknown}, Case{-1, TAppType::atSlave, muUnknown}}) {
    SCOPED_TRACE(c.Stored);
    Store([&](TRegistryKeyValues& values) {
      values.WriteInteger("AppType", c.Stored);
      values.WriteInteger("Measure", c.Stored);
    });
    TSettings settings;
    settings.Load();
    EXPECT_EQ(settings.AppType(), c.Role);
    EXPECT_EQ(settings.MeasureUnit(), c.Unit);
  }
}

TEST_F(SettingsTest, TopographerListEdges) {
  TSettings settings;
  settings.Load();
  // With nothing selected the default is toNone, and device 0 must not count as selected merely
  // because 0 is a valid number.
  EXPECT_EQ(settings.DefaultTopograph(), toNone);
  EXPECT_FALSE(settings.IsSelectedTopograph(0));
  // The list holds plain texts that are turned into numbers only when asked for, so a bad first
  // entry shows up here and not when the list is set.
  settings.Topographs = {"x", "1"};
  EXPECT_THROW(settings.DefaultTopograph(), std::invalid_argument);
  settings.Topographs = {"2"};
  settings.Save();
  EXPECT_EQ(Stored().ReadString("Topographs"), "2");
}

TEST_F(SettingsTest, AValueOfTheWrongTypeIsReported) {
  // The text "1" looks like a valid role, but its stored type is text, and Load must not convert
  // it.
  Store([](TRegistryKeyValues& values) { values.WriteString("AppType", "1"); });
  TSettings settings;
  EXPECT_THROW(settings.Load(), ERegistryException);
  // A load that fails part-way must not leave the object claiming to be loaded.
  EXPECT_FALSE(settings.Loaded());
}

TEST_F(SettingsTest, ABrokenStoreIsSetAsideShownOnceAndTheDefaultsUsed) {
  fs::create_directories(StoreFile().parent_path());
  std::ofstream(StoreFile()) << "{ not json";
  auto dialogs = std::make_shared<RecordingDialogs>();
  // The recording dialogs must be in place before the first load, which is when the broken store
  // is found and reported.
  auto previous = SetDialogs(dialogs);
  TSettings settings;
  settings.Load();
  // The first load set the broken file aside and wrote the defaults, so this one reads a good
  // store and shows nothing more.
  settings.Load();
  SetDialogs(previous);
  ASSERT_EQ(dialogs->Shown.size(), 1u);
  // rfind with position 0 can only match at the start, so this asks whether the message begins
  // with the translated text; what follows it is left open.
  EXPECT_EQ(dialogs->Shown[0].rfind(TranslateConstant("SettingsFileSetAsideText"), 0), 0u);
  EXPECT_EQ(settings.AppType(), TAppType::atUnknown);
  EXPECT_EQ(Stored().ReadString("Language"), "fr");  // a fresh store with the defaults
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(StoreFile().parent_path()))
    aside += entry.path().filename().string().find(".broken-") != std::string::npos;
  EXPECT_EQ(aside, 1);
}

TEST_F(SettingsTest, ASaveThatCannotWriteIsReportedAndChangesNothing) {
  TSettings settings;
  settings.Load();
  fs::path file = StoreFile();
  std::ifstream in(file);
  const std::string before(std::istreambuf_iterator<char>(in), {});
  // 10000 characters cannot fit under the 4096-byte limit set below, whereas the defaults already
  // saved do.
  settings.SetMasterIP(std::string(10000, '1'));
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // A try block instead of EXPECT_THROW, because the message is checked too: it must begin with
  // the translated text for a failed save.
  try {
    settings.Save();
    ADD_FAILURE() << "Save did not report the failure";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(std::string(e.what()).rfind(TranslateConstant("SettingsSaveErrorText"), 0), 0u) << e.what();
  }
  // Lifted before the comparison so that a failed check can still write its report to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::ifstream after(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), before);
}

TEST_F(SettingsTest, StoredTextsBesideTheSettings) {
  TSettings settings;
  // Before any value is stored, the caller's fallback comes back.
  EXPECT_EQ(settings.ReadStoredText("ServerKey", "none"), "none");
  int made = 0;
  auto make = [&made] {
    ++made;
    return std::string("k3y");
  };
  // The first call runs the maker and stores its text; the second finds that text and must not run
  // the maker again. A key made anew each time would no longer match the one handed out before,
  // hence the count of 1.
  EXPECT_EQ(settings.ReadOrCreateStoredText("ServerKey", make), "k3y");
  EXPECT_EQ(settings.ReadOrCreateStoredText("ServerKey", make), "k3y");
  EXPECT_EQ(made, 1);
  settings.WriteStoredText("ServerKey", "other");
  // A new object that was never loaded sees the value, so these texts come from the store and do
  // not depend on Load.
  EXPECT_EQ(TSettings().ReadStoredText("ServerKey"), "other");
  settings.Load();
  settings.Save();
  EXPECT_EQ(settings.ReadStoredText("ServerKey"), "other");
}

TEST_F(SettingsTest, TmsLibraryAndExamPath) {
  TSettings settings;
  // Without a stored path the built-in one is used; a stored text takes its place, also for a new
  // object on which Load was not called.
  EXPECT_EQ(settings.TmsDllPath(), "/opt/Tomey/CLapp/libTmsDirct.so");
  EXPECT_EQ(settings.TmsExamPath(), "/opt/Tomey/Tms/NewExams/101");
  settings.WriteStoredText("TmsDllPath", "/usr/lib/tomey/libTmsDirct.so");
  settings.WriteStoredText("TmsExamPath", "/srv/tms/exams/12");
  EXPECT_EQ(TSettings().TmsDllPath(), "/usr/lib/tomey/libTmsDirct.so");
  EXPECT_EQ(TSettings().TmsExamPath(), "/srv/tms/exams/12");
  // Loading and saving the other settings keeps them.
  settings.Load();
  settings.Save();
  EXPECT_EQ(settings.TmsDllPath(), "/usr/lib/tomey/libTmsDirct.so");
}

TEST_F(SettingsTest, KeratronFolderAndLink) {
  TSettings settings;
  EXPECT_EQ(settings.KeratronFolder(), (DataFolder() / "keratron").string());
  EXPECT_EQ(settings.KeratronIniFile(), "/opt/Keratron/Scout.Ini");
  const fs::path ini = Root / "Scout.Ini";
  // Points the settings at a file inside the test's own folder, so the cases do not depend on a
  // file installed on the machine.
  settings.WriteStoredText("KeratronIniFile", ini.string());
  EXPECT_EQ(settings.KeratronIniFile(), ini.string());
  struct Case {
    const char* Name;
    const char* Text;  // nullptr: no file
    bool Linked;
  };
  // The device entry counts only inside its own section. Case is ignored for section and name, and
  // so are blanks around the name. The value plays no part: even an empty one means linked, while
  // a line starting with a semicolon does not count.
  for (const Case& c :
       {Case{"no file", nullptr, false},
        Case{"device line",
             "[General]\r\nx=1\r\n[external programs]\r\ndevice=C:\\Tessalune\\keratron\\Relayster.exe\r\n", true},
        Case{"other case and blanks", "[External Programs]\n  Device = x\n", true},
        Case{"empty value", "[external programs]\ndevice=\n", true},
        Case{"no device line", "[external programs]\nother=1\n", false},
        Case{"device elsewhere", "[general]\ndevice=1\n[external programs]\n", false},
        Case{"commented out", "[external programs]\n;device=1\n", false}}) {
    SCOPED_TRACE(c.Name);
    // Removed before each case so that "no file" really has none and no case sees the text of the
    // one before.
    fs::remove(ini);
    if (c.Text) std::ofstream(ini, std::ios::binary) << c.Text;
    EXPECT_EQ(settings.IsKeratronLinked(), c.Linked);
  }
}

TEST(TopographTableTest, ComboWithAndWithoutNone) {
  // The old entry shows that the list is emptied before it is filled: four entries are expected,
  // not five.
  std::vector<TItemCombo> combo{{"old", 9}};
  FillComboTopographList(combo, false);
  ASSERT_EQ(combo.size(), 4u);
  // Each value equals its position, so an index in the list can serve as the device number.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(combo[i].Value, i);
  EXPECT_EQ(combo[0].Text, "Autre");
  EXPECT_EQ(combo[1].Text, "TMS-4");
  FillComboTopographList(combo, true);
  // The entry for no device comes last, with value 4, so adding it does not shift the numbers 0 to
  // 3.
  ASSERT_EQ(combo.size(), 5u);
  EXPECT_EQ(combo[4].Text, "Pas de topographe");
  EXPECT_EQ(combo[4].Value, 4);
  int linked = 0;
  // Link adds 1 for each row that has it set, so the sum is the number of linked devices.
  for (const auto& row : TopographTable) linked += row.Link;
  EXPECT_EQ(linked, 2);
  EXPECT_TRUE(TopographTable[toTms4].ImportMenu);
}
