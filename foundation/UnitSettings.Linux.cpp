/*
 * Moves the station's settings between one key of the per-user store and the fields of
 * TSettingsLinux. Load completes the key with defaults, decodes it and sets the translation
 * language; LoadOrRepair wraps Load and replaces values of the wrong type. Save writes back the
 * seven persisted values, so it should follow a Load, or it stores the constructor's defaults over
 * the station's own. Port and proxy live in memory only. The stored-text methods go to the store
 * at each call and bypass the fields.
 */
#include "UnitSettings.Linux.h"

#include "RegistryStore.h"
#include "SystemLog.h"
#include "TextHelpers.h"
#include "UnitDialogs.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitRegistryManagement.h"
#include "UnitTopographs.h"
#include "UnitTranslations.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Value names in the store.
constexpr const char* StartFullScreenName = "StartFullScreen";
constexpr const char* AppTypeName = "AppType";
constexpr const char* MainIPName = "MainIP";
constexpr const char* LanguageName = "Language";
constexpr const char* MeasureName = "Measure";
constexpr const char* AdvisorName = "Advisor";
constexpr const char* TopographsName = "Topographs";

// Writes the default of every persisted value the key lacks.
void WriteMissingDefaults(TRegistryKeyValues& Values) {
  // A value that exists is left alone whatever its type, so this can run on a partly filled key,
  // as it does after LoadOrRepair has deleted the wrong ones.
  if (!Values.ValueExists(StartFullScreenName)) Values.WriteBool(StartFullScreenName, true);
  if (!Values.ValueExists(AppTypeName))
    Values.WriteInteger(AppTypeName, static_cast<std::int32_t>(TAppType::atUnknown));
  if (!Values.ValueExists(MainIPName)) Values.WriteString(MainIPName, "");
  if (!Values.ValueExists(LanguageName)) Values.WriteString(LanguageName, LanguageNameFromCode(DefaultLanguageCode));
  if (!Values.ValueExists(MeasureName))
    Values.WriteInteger(MeasureName, static_cast<std::int32_t>(TMeasureUnit::muMillimeters));
  if (!Values.ValueExists(AdvisorName)) Values.WriteInteger(AdvisorName, 0);
  if (!Values.ValueExists(TopographsName)) Values.WriteString(TopographsName, "");
}

// Spares Load an update of the store when nothing is missing. A value added to
// WriteMissingDefaults belongs in this list too, or a store lacking only that one would not be
// completed.
bool AllPersistedValuesExist(const TRegistryKeyValues& Values) {
  for (const char* name :
       {StartFullScreenName, AppTypeName, MainIPName, LanguageName, MeasureName, AdvisorName, TopographsName})
    if (!Values.ValueExists(name)) return false;
  return true;
}

// Whether an ini file has a value Name in section Section (names without regard to case, as Windows reads them).
bool IniValueExists(const std::string& File, const std::string& Section, const std::string& Name) {
  std::ifstream in(File, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      auto close = line.find(']');
      // A header without its closing bracket ends the current section and opens none. For "[abc]"
      // close is 4, and the 3 characters from position 1 are the name.
      inSection = close != std::string::npos && SameText(Trim(line.substr(1, close - 1)), Section);
      continue;
    }
    auto equals = line.find('=');
    // Only the name counts: "device=" with nothing after it is enough.
    if (inSection && equals != std::string::npos && SameText(Trim(line.substr(0, equals)), Name)) return true;
  }
  return false;
}

}  // namespace

TAppType AppTypeFromStored(std::int32_t Value) {
  if (Value == static_cast<std::int32_t>(TAppType::atUnknown)) return TAppType::atUnknown;
  if (Value == static_cast<std::int32_t>(TAppType::atMaster)) return TAppType::atMaster;
  return TAppType::atSlave;
}

// Decoding goes field by field, so a value of the wrong type throws when the fields before it are
// already replaced. FLoaded is set at the very end and is left unchanged by a failed load.
void TSettingsLinux::Load() {
  // A store file that had to be set aside is shown to the practitioner, in the program's language.
  std::vector<std::string> problems;
  // The lambda refers to the local vector, so the previous reporter must be back before Load ends,
  // on the throwing path too; otherwise a later report would write to a vector that is gone.
  TRegistryProblemReporter previous =
      SetRegistryProblemReporter([&problems](const std::string& Message) { problems.push_back(Message); });
  TRegistryStore store = TRegistryStore::CurrentUser();
  TRegistryKeyValues values;
  try {
    values = store.ReadKey(SettingsKey);
    if (!AllPersistedValuesExist(values)) {
      store.UpdateKey(SettingsKey, [&](TRegistryKeyValues& current) {
        // Another process may have changed the key since ReadKey, so the missing values are looked
        // for again in what UpdateKey hands over, and that content is what gets decoded below.
        WriteMissingDefaults(current);
        values = current;
      });
    }
  } catch (...) {
    SetRegistryProblemReporter(previous);
    throw;
  }
  SetRegistryProblemReporter(previous);
  FStoreSetAside = !problems.empty();
  for (const auto& problem : problems) {
    WriteSystemLog(TSystemLogLevel::slWarning, problem);
    ShowWarning(TranslateConstant("SettingsFileSetAsideText") + "\n" + problem);
  }

  FStartFullScreen = values.ReadBool(StartFullScreenName);
  FAppType = AppTypeFromStored(values.ReadInteger(AppTypeName));
  FMasterIP = values.ReadString(MainIPName);
  FLanguage = LanguageCodeFromName(values.ReadString(LanguageName));
  // From here on TranslateConstant follows the stored language; an empty or unknown name has
  // already become 1036.
  SetTranslationLanguage(FLanguage);
  // A unit outside the known ones (a hand-edited store) is unknown, never a neighbouring value.
  std::int32_t measure = values.ReadInteger(MeasureName);
  FMeasureUnit = measure >= static_cast<std::int32_t>(TMeasureUnit::muUnknown) &&
                         measure <= static_cast<std::int32_t>(TMeasureUnit::muDioptries)
                     ? static_cast<TMeasureUnit>(measure)
                     : TMeasureUnit::muUnknown;
  FPrevAdvisor = values.ReadInteger(AdvisorName);

  // Loading twice must not list the topographers twice.
  Topographs.clear();
  const std::string topographs = values.ReadString(TopographsName);
  // Empty text means no topographer. Without this test the loop would add one empty entry, and
  // DefaultTopograph would throw on it instead of returning toNone.
  if (!topographs.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t bar = topographs.find('|', start);
      // For "1|3" the first round takes 1 character from 0, "1", and moves start to 2. The second
      // finds no bar; the count is then far beyond the end, which substr cuts to the rest, "3".
      Topographs.push_back(topographs.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }

  // The store holds none of these, so each Load drops whatever the setters gave them before.
  FPort = 45987;
  FProxyPort = 0;
  FUseProxy = false;
  FProxyHost.clear();
  FProxyUsername.clear();
  FProxyPassword.clear();
  FLoaded = true;
}

void TSettingsLinux::LoadOrRepair() {
  try {
    Load();
    return;
  } catch (const ERegistryException&) {
    // Only a value of the wrong type is repaired here; anything else (an unwritable store) goes to the caller.
  }
  // The type each persisted value (and the installation key) must have.
  const std::pair<const char*, TRegistryDataType> typed[] = {
      {StartFullScreenName, TRegistryDataType::rdInteger}, {AppTypeName, TRegistryDataType::rdInteger},
      {MainIPName, TRegistryDataType::rdString},           {LanguageName, TRegistryDataType::rdString},
      {MeasureName, TRegistryDataType::rdInteger},         {AdvisorName, TRegistryDataType::rdInteger},
      {TopographsName, TRegistryDataType::rdString},       {"ServerKey", TRegistryDataType::rdString}};
  TRegistryStore store = TRegistryStore::CurrentUser();
  std::string names;
  // Runs twice: on a plain read, to tell whether a type is at fault at all, and again inside the
  // update, so that the deletions match what the key holds at that moment.
  auto wrongTypes = [&](const TRegistryKeyValues& values) {
    std::vector<std::string> wrong;
    for (const auto& [name, type] : typed)
      if (values.ValueExists(name) && values.Values().at(name).Type != type) wrong.emplace_back(name);
    return wrong;
  };
  if (wrongTypes(store.ReadKey(SettingsKey)).empty()) {
    Load();  // not a type fault: the caller hears of it
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string aside = store.File().string() + ".wrong-types-" + stamp;
  std::error_code ec;
  // The copy must come before UpdateKey, which removes the wrong values. With ec a failed copy
  // does not throw: the repair goes on and the message says that no copy was kept. The stamp
  // counts whole seconds, so a second repair within the same second replaces the first copy.
  std::filesystem::copy_file(store.File(), aside, std::filesystem::copy_options::overwrite_existing, ec);
  store.UpdateKey(SettingsKey, [&](TRegistryKeyValues& current) {
    for (const auto& name : wrongTypes(current)) {
      names += (names.empty() ? "" : ", ") + name;
      // "ServerKey" has no default in WriteMissingDefaults: once deleted it stays absent until
      // something stores it again.
      current.DeleteValue(name);
    }
    WriteMissingDefaults(current);
  });
  const std::string problem = "the settings file " + store.File().string() + " holds values of the wrong type (" +
                              names + "); " + (ec ? "it could not be copied aside" : "a copy was kept as " + aside) +
                              " and the defaults of those values are used";
  Load();
  // Load sets this flag from its own reports and would clear it, so it is raised afterwards. The
  // warning also waits for Load, which has by then set the language it is translated into.
  FStoreSetAside = true;
  WriteSystemLog(TSystemLogLevel::slWarning, problem);
  ShowWarning(TranslateConstant("SettingsFileSetAsideText") + "\n" + problem);
}

void TSettingsLinux::Save() {
  std::string topographs;
  // Entries "1" and "3" give "1|3", the form Load splits; an empty list gives empty text, which
  // Load reads as no entries. An entry must not contain a bar itself.
  for (std::size_t i = 0; i < Topographs.size(); ++i) topographs += (i ? "|" : "") + Topographs[i];
  try {
    TRegistryStore::CurrentUser().UpdateKey(SettingsKey, [&](TRegistryKeyValues& values) {
      values.WriteString(MainIPName, FMasterIP);
      values.WriteInteger(AppTypeName, static_cast<std::int32_t>(FAppType));
      values.WriteInteger(MeasureName, static_cast<std::int32_t>(FMeasureUnit));
      values.WriteInteger(AdvisorName, FPrevAdvisor);
      values.WriteBool(StartFullScreenName, FStartFullScreen);
      // A code outside AvailableLanguages is stored as empty text, which the next Load turns into
      // 1036.
      values.WriteString(LanguageName, LanguageNameFromCode(FLanguage));
      values.WriteString(TopographsName, topographs);
    });
  } catch (const ERegistryException& e) {
    // The type stays ERegistryException so that callers' handlers still match; the store's own
    // message follows on the second line.
    throw ERegistryException(TranslateConstant("SettingsSaveErrorText") + "\n" + e.what());
  }
}

bool TSettingsLinux::IsSelectedTopograph(std::int32_t Id) const {
  // The entries are compared as text: "03" is not a match for 3.
  return std::find(Topographs.begin(), Topographs.end(), std::to_string(Id)) != Topographs.end();
}

std::int32_t TSettingsLinux::DefaultTopograph() const {
  if (Topographs.empty()) return toNone;
  const std::string& first = Topographs.front();
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), value);
  // from_chars stops at the first character that does not fit, so the comparison of end is what
  // refuses "2a". The number is not checked against TopographTable.
  if (error != std::errc() || end != first.data() + first.size() || first.empty())
    throw std::invalid_argument("'" + first + "' is not a valid integer value");
  return value;
}

std::string TSettingsLinux::KeratronFolder() const { return GetDataFolder() + "/keratron"; }

// This path and the two below are read from the store at each call, so a changed value counts
// without a new Load.
std::string TSettingsLinux::KeratronIniFile() const {
  return ReadStoredText(KeratronIniValueName, DefaultKeratronIniFile);
}

std::string TSettingsLinux::TmsDllPath() const { return ReadStoredText(TmsDllPathValueName, DefaultTmsDllPath); }

std::string TSettingsLinux::TmsExamPath() const { return ReadStoredText(TmsExamPathValueName, DefaultTmsExamPath); }

bool TSettingsLinux::IsKeratronLinked() const {
  return IniValueExists(KeratronIniFile(), "external programs", "device");
}

std::string TSettingsLinux::ReadStoredText(const std::string& Name, const std::string& Default) const {
  TRegistryKeyValues values = TRegistryStore::CurrentUser().ReadKey(SettingsKey);
  // The default replaces only a missing value; one stored as empty text comes back empty.
  return values.ValueExists(Name) ? values.ReadString(Name) : Default;
}

void TSettingsLinux::WriteStoredText(const std::string& Name, const std::string& Value) {
  try {
    // Only this one value is set in the key's current content. The fields are not touched, so a
    // persisted setting written this way would be overwritten by the next Save.
    TRegistryStore::CurrentUser().UpdateKey(SettingsKey,
                                            [&](TRegistryKeyValues& values) { values.WriteString(Name, Value); });
  } catch (const ERegistryException& e) {
    throw ERegistryException(TranslateConstant("SettingsSaveErrorText") + "\n" + e.what());
  }
}

std::string TSettingsLinux::ReadOrCreateStoredText(const std::string& Name,
                                                   const std::function<std::string()>& MakeValue) {
  // Once a text is stored, this read is enough and the store is not updated.
  std::string result = ReadStoredText(Name);
  if (!result.empty()) return result;
  try {
    TRegistryStore::CurrentUser().UpdateKey(SettingsKey, [&](TRegistryKeyValues& values) {
      // Tested again inside the update, since another process may have stored its text after the
      // read above. MakeValue then does not run, and reading the value back gives both processes
      // the same text.
      if (!values.ValueExists(Name) || values.ReadString(Name).empty()) values.WriteString(Name, MakeValue());
      result = values.ReadString(Name);
    });
  } catch (const ERegistryException& e) {
    throw ERegistryException(TranslateConstant("SettingsSaveErrorText") + "\n" + e.what());
  }
  return result;
}
