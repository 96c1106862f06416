/*
 * Moves the settings dialog's values between the stored settings and the outside programs of the
 * station. ChoicesFromSettings fills a TSettingsChoices, and ApplySettings takes the edited copy
 * back, runs the links whose tick changed, updates Topographs and saves. TStationTopographs
 * supplies both the lookups and the links: it edits the Keratron ini through TIniLines and starts
 * Quillet for Medmont. Its failures travel as exceptions to ApplySettings, which turns them into
 * report texts so that the remaining items still go through.
 */
#include "UnitFormSettingsFlow.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Processes.h"
#include "Regex.h"
#include "TextHelpers.h"
#include "UnitCommonTypes.h"
#include "UnitTopographs.h"
#include "UnitTranslations.h"
#include "XdgFolders.h"

namespace fs = std::filesystem;

namespace {

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string Lower(std::string Text) {
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

// Fills the first "%s" only. A translation without one comes back unchanged, without the argument.
std::string WithArgument(const char* Key, const std::string& Argument) {
  std::string text = TranslateConstant(Key);
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, Argument);
  return text;
}

// The section a line opens, or nothing.
std::optional<std::string> SectionOf(const std::string& Line) {
  const std::string t = Trim(Line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  // Text after the bracket is ignored, so "[ a ] x" opens section "a". Without a closing bracket
  // the line is neither a section nor a value, since NameOf rejects a leading "[" too.
  const auto close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// The name of a value line, or nothing (comments, blank lines, sections).
std::optional<std::string> NameOf(const std::string& Line) {
  const std::string t = Trim(Line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
  const auto equals = t.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return Trim(t.substr(0, equals));
}

// The link /proc/self/exe leads to the executable whatever the working directory is; that
// directory serves only when the link cannot be read.
fs::path RunningProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

}  // namespace

std::vector<TLanguageChoice> OfferedLanguages() {
  std::vector<TLanguageChoice> languages = {
      {LanguageFrench, TranslateConstant("LanguageNameFrench"), "LanguageNameFrench"}};
  // The English name is looked up only after its language file has registered; otherwise French
  // stands alone in the list.
  if (RegisterEnglishLanguageFile())
    languages.push_back({LanguageEnglish, TranslateConstant("LanguageNameEnglish"), "LanguageNameEnglish"});
  for (auto& language : languages)
    if (!language.Name.empty() && language.Name[0] >= 'a' && language.Name[0] <= 'z')
      language.Name[0] = static_cast<char>(language.Name[0] - 'a' + 'A');
  return languages;
}

TRoleView RoleView(bool Master, const std::string& LocalIP) {
  if (!Master) return {"", true};
  const std::string ip = Trim(LocalIP);
  return {ip.empty() ? TranslateConstant("CheckIPFailed") : ip, false};
}

TProgramLauncher DefaultProgramLauncher() {
  return [](const std::vector<std::string>& Arguments) { return SpawnAndWait(Arguments); };
}

TSettingsChoices ChoicesFromSettings(const TSettingsLinux& Settings, bool ServerAnswers, ITopographLookups& Lookups) {
  TSettingsChoices c;
  c.StartFullScreen = Settings.StartFullScreen();
  c.UseProxy = Settings.UseProxy();
  c.ProxyHost = Settings.ProxyHost();
  c.ProxyUsername = Settings.ProxyUsername();
  c.ProxyPassword = Settings.ProxyPassword();
  // Brings a stored port into the range the dialog accepts: 0 becomes 1 and 70000 becomes 65535.
  // ApplySettings clamps again on the way back.
  c.ProxyPort = std::clamp(Settings.ProxyPort(), MinProxyPort, MaxProxyPort);
  c.MasterIP = Settings.MasterIP();
  c.Master = Settings.AppType() == TAppType::atMaster;
  // The enumeration starts one below the dialog's index: value 1 gives index 0, and value 0 gives
  // -1, no choice. ApplySettings adds the 1 back, so both places must change together.
  c.MeasureUnitIndex = static_cast<int>(Settings.MeasureUnit()) - 1;
  c.ServerKey = Settings.ReadStoredText("ServerKey");
  c.TopographsOffered = ServerAnswers;
  // Returning here leaves Items empty, so a later ApplySettings finds no topographer to change and
  // keeps Topographs as stored.
  if (!ServerAnswers) return c;
  for (const TTopographInfo& row : TopographTable) {
    if (row.Kind == toOther || row.Kind == toNone) continue;
    // Keratron and Medmont rows appear only when the lookup finds their program; rows of the
    // remaining kinds need no lookup.
    if (row.Kind == toKeratron && !Lookups.IsKeratronInstalled()) continue;
    if (row.Kind == toMedmont && !Lookups.IsMedmontLinked()) continue;
    c.Items.push_back({row.DisplayName, row.Id, row.Link ? "True" : "False", Settings.IsSelectedTopograph(row.Id)});
  }
  return c;
}

// The plain settings are set first, then each topographer is handled on its own, and a single Save
// closes the run.
std::vector<std::string> ApplySettings(const TSettingsChoices& C, TSettingsLinux& S, ITopographLinks& Links,
                                       std::uint32_t InterfaceLanguage) {
  S.SetStartFullScreen(C.StartFullScreen);
  S.SetLanguage(InterfaceLanguage);
  S.SetAppType(C.Master ? TAppType::atMaster : TAppType::atSlave);
  S.SetMasterIP(C.MasterIP);
  S.SetMeasureUnit(static_cast<TMeasureUnit>(C.MeasureUnitIndex + 1));
  S.SetProxyHost(C.ProxyHost);
  S.SetProxyUsername(C.ProxyUsername);
  S.SetProxyPassword(C.ProxyPassword);
  S.SetProxyPort(std::clamp(C.ProxyPort, MinProxyPort, MaxProxyPort));
  S.SetUseProxy(C.UseProxy);

  std::vector<std::string> reports;
  for (const TTopographItem& item : C.Items) {
    const bool linked = SameText(item.TagString, "true");
    // S still holds the earlier selection here, so comparing it with the tick shows what the
    // practitioner changed. An unchanged item is skipped, and its link is not run again.
    const bool selected = S.IsSelectedTopograph(item.Tag);
    if (selected == item.Ticked) continue;
    if (linked) {
      // The displayed name decides which link runs, so renaming a linked topographer in the table
      // can detach it from its link. A linked item with neither word in its name only changes
      // Topographs.
      const std::string name = Lower(item.Text);
      try {
        if (name.find("keratron") != std::string::npos)
          Links.LinkKeratron(item.Ticked);
        else if (name.find("medmont") != std::string::npos)
          Links.LinkMedmont(item.Ticked);
      } catch (const std::exception& e) {
        // The station keeps this topographer as it was; the others go on.
        reports.push_back(WithArgument(
            name.find("keratron") != std::string::npos ? "KeratronLinkFailed" : "MedmontLinkFailed", e.what()));
        // Skips the update of Topographs below, so the stored selection changes only after the
        // link call returned without an exception.
        continue;
      }
    }
    // Topographs holds ids as decimal text, so tag 3 is stored as "3". Unticking removes every
    // copy of the id.
    const std::string id = std::to_string(item.Tag);
    if (item.Ticked)
      S.Topographs.push_back(id);
    else
      S.Topographs.erase(std::remove(S.Topographs.begin(), S.Topographs.end(), id), S.Topographs.end());
  }
  // Only a secondary station stores the key. A blank field keeps the stored key instead of erasing
  // it, and an unchanged key is not written again.
  if (!C.Master) {
    const std::string key = Trim(C.ServerKey);
    if (!key.empty() && key != S.ReadStoredText("ServerKey")) S.WriteStoredText("ServerKey", key);
  }
  // Comes last so that the save covers the changes made to Topographs in the loop.
  S.Save();
  return reports;
}

// Four fields separated by a comma and a blank. With the folders /opt/app and /data/k the line is
// "Tessalune, /opt/app/keratron/Relayster, Tessalune.ico, /data/k".
std::string KeratronDeviceLine(const fs::path& ProgramFolder, const std::string& KeratronExchangeFolder) {
  return "Tessalune, " + (ProgramFolder / "keratron" / "Relayster").string() + ", Tessalune.ico, " +
         KeratronExchangeFolder;
}

bool IsKeratronInstalled(const fs::path& IniFile) {
  std::error_code ec;
  const fs::path folder = IniFile.parent_path();
  if (!fs::is_directory(folder, ec) || !fs::is_regular_file(IniFile, ec)) return false;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const fs::path name = entry.path().filename();
    // rfind with position 0 is a prefix test. The name is compared in lower case but the extension
    // is not: "SCOUT5.exe" counts, "Scout.EXE" does not.
    if (Lower(name.string()).rfind("scout", 0) == 0 && name.extension() == ".exe" && entry.is_regular_file(ec))
      return true;
  }
  return false;
}

fs::path OutsideProgramsFile() { return XdgConfigHome() / "Ostrevane" / "outside-programs.conf"; }

std::string DossierLinksMedmont(const fs::path& OutsideProgramsFile, std::string& AppMedmont) {
  // Cleared before any test, so every early return leaves the program empty along with the
  // returned folder.
  AppMedmont.clear();
  std::error_code ec;
  // A missing file is the ordinary case of nothing registered and must be caught here, because
  // ReadFile throws when it cannot open the file.
  if (!fs::is_regular_file(OutsideProgramsFile, ec)) return {};
  const TIniLines file = TIniLines::ReadFile(OutsideProgramsFile);
  const auto type = file.ReadString(".mcf", "Content Type");
  if (!type || !SameText(*type, "application/MedmontStudio")) return {};
  std::optional<std::string> command;
  for (const char* key : {"Fichier mcf\\Shell\\open\\Command", "mcf File\\Shell\\open\\Command"})
    if (file.SectionExists(key)) {
      // The first section that exists decides: if it has no "@" value, the second one is not tried
      // and the result is empty.
      command = file.ReadString(key, "@");
      break;
    }
  if (!command) return {};
  // The match is greedy and needs a blank after ".exe". From "/opt/m/Studio.exe %1" the group
  // takes "/opt/m/Studio.exe", and the links folder becomes "/opt/m/Links/".
  static const TRegex program(R"((^.*\.exe)\s)", true);
  const auto match = program.Search(*command);
  if (!match) return {};
  // The program path alone: the blank after ".exe" belongs to the arguments.
  AppMedmont = (*match)[1];
  std::string links = (fs::path(AppMedmont).parent_path() / "Links").string();
  if (!links.empty() && links.back() != '/') links += '/';
  return links;
}

bool IsMedmontLinked(const fs::path& OutsideProgramsFile, std::string& AppMedmont) {
  const std::string links = DossierLinksMedmont(OutsideProgramsFile, AppMedmont);
  std::error_code ec;
  // Being registered is not enough: the links folder and the program must both exist on disk.
  // AppMedmont may be filled even when the answer is false.
  return !links.empty() && fs::is_directory(links, ec) && fs::exists(AppMedmont, ec);
}

TIniLines::TIniLines(std::string Text) {
  // One kind of break is kept for the whole text: a single "\r\n" is enough to choose it, and
  // Text() joins all lines with it.
  FBreak = Text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // Remembers whether the last line was closed, so Text() can give it back the same way: "a\nb"
  // yields two lines and no final break, "a\n" one line with a break.
  FFinalBreak = Text.empty() || Text.back() == '\n';
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    std::string line = Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FLines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

TIniLines TIniLines::ReadFile(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) throw std::runtime_error(WithArgument("FileCannotBeRead", File.string()));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error(WithArgument("FileCannotBeRead", File.string()));
  return TIniLines(text.str());
}

bool TIniLines::SectionExists(const std::string& Section) const {
  return std::any_of(FLines.begin(), FLines.end(), [&](const std::string& line) {
    const auto s = SectionOf(line);
    return s && SameText(*s, Section);
  });
}

std::optional<std::string> TIniLines::ReadString(const std::string& Section, const std::string& Name) const {
  bool inSection = false;
  for (const std::string& line : FLines) {
    if (const auto s = SectionOf(line)) {
      inSection = SameText(*s, Section);
      continue;
    }
    const auto name = NameOf(line);
    if (inSection && name && SameText(*name, Name)) {
      const std::string t = Trim(line);
      // Splits at the first "=", so a value may itself contain one. A name with nothing after the
      // "=" gives an empty string, which differs from the nullopt of an absent name.
      return Trim(t.substr(t.find('=') + 1));
    }
  }
  return std::nullopt;
}

// Removes every line with this name in every section so called, not just the first.
void TIniLines::DeleteKey(const std::string& Section, const std::string& Name) {
  bool inSection = false;
  for (auto it = FLines.begin(); it != FLines.end();) {
    if (const auto s = SectionOf(*it)) inSection = SameText(*s, Section);
    const auto name = NameOf(*it);
    if (inSection && name && SameText(*name, Name))
      it = FLines.erase(it);
    else
      ++it;
  }
}

void TIniLines::WriteString(const std::string& Section, const std::string& Name, const std::string& Value) {
  const std::string entry = Name + "=" + Value;
  bool inSection = false;
  std::optional<std::size_t> sectionEnd;
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    if (const auto s = SectionOf(FLines[i])) {
      inSection = SameText(*s, Section);
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    const auto name = NameOf(FLines[i]);
    if (inSection && name && SameText(*name, Name)) {
      FLines[i] = entry;
      return;
    }
    // Blank lines do not move the insertion point. For "[a]", "x=1", "", "[b]" it stays at 2, so
    // the new entry lands right after "x=1" and the blank line still separates the sections.
    if (inSection && !Trim(FLines[i]).empty()) sectionEnd = i + 1;
  }
  if (sectionEnd) {
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), entry);
    return;
  }
  FLines.push_back("[" + Section + "]");
  FLines.push_back(entry);
  FFinalBreak = true;
}

std::string TIniLines::Text() const {
  std::string text;
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    text += FLines[i];
    if (i + 1 < FLines.size() || FFinalBreak) text += FBreak;
  }
  return text;
}

void TIniLines::WriteFile(const fs::path& File) const {
  const std::string text = Text();
  std::ofstream out(File, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so the test must follow it to catch a failed last write; it
  // catches a failed opening as well.
  out.close();
  if (!out) throw std::runtime_error(WithArgument("FileCannotBeWritten", File.string()));
}

TStationTopographs::TStationTopographs(fs::path KeratronIni, fs::path OutsidePrograms, fs::path ProgramFolder,
                                       std::string KeratronExchangeFolder, TProgramLauncher Launcher)
    : FKeratronIni(std::move(KeratronIni)),
      FOutsidePrograms(std::move(OutsidePrograms)),
      FProgramFolder(std::move(ProgramFolder)),
      FKeratronExchangeFolder(std::move(KeratronExchangeFolder)),
      FLauncher(std::move(Launcher)) {}

// The paths are copied into the object, so later changes to Settings do not reach it. The launcher
// is the constructor's default.
std::unique_ptr<TStationTopographs> TStationTopographs::ForStation(const TSettingsLinux& Settings) {
  return std::make_unique<TStationTopographs>(Settings.KeratronIniFile(), OutsideProgramsFile(), RunningProgramFolder(),
                                              Settings.KeratronFolder());
}

// The leading "::" selects the free function, which the member of the same name would otherwise
// hide.
bool TStationTopographs::IsKeratronInstalled() { return ::IsKeratronInstalled(FKeratronIni); }

bool TStationTopographs::IsMedmontLinked() {
  std::string program;
  return ::IsMedmontLinked(FOutsidePrograms, program);
}

void TStationTopographs::LinkKeratron(bool Link) {
  if (!IsKeratronInstalled()) return;
  TIniLines ini = TIniLines::ReadFile(FKeratronIni);
  // Taken through Text() rather than from the raw file, so both sides of the later comparison have
  // the same line breaks.
  const std::string before = ini.Text();
  const auto device = ini.ReadString(KeratronSection, KeratronValue);
  if (Link) {
    // Deleting first leaves a single device line even if the file held several; WriteString then
    // adds it at the end of the section, creating the section when needed.
    ini.DeleteKey(KeratronSection, KeratronValue);
    ini.WriteString(KeratronSection, KeratronValue, KeratronDeviceLine(FProgramFolder, FKeratronExchangeFolder));
  } else if (device && !device->empty()) {
    ini.DeleteKey(KeratronSection, KeratronValue);
  }
  // The file is rewritten only when its text changed, so linking again with the same line already
  // last in its section leaves it untouched.
  if (ini.Text() != before) ini.WriteFile(FKeratronIni);
}

void TStationTopographs::LinkMedmont(bool Link) {
  std::string program;
  const std::string links = DossierLinksMedmont(FOutsidePrograms, program);
  // The message is only the file's path; ApplySettings sets it into the "MedmontLinkFailed" text.
  if (links.empty()) throw std::runtime_error(FOutsidePrograms.string());
  // Quillet is expected in the client's own folder. Its last argument is "1" to install the link
  // and "2" to remove it.
  const int status = FLauncher({(FProgramFolder / "Quillet").string(), links, Link ? "1" : "2"});
  // The negative status must be tested first, since it is also non-zero and would otherwise be
  // reported as an exit code.
  if (status < 0) throw std::runtime_error(TranslateConstant("QuilletStartFailed"));
  if (status != 0) throw std::runtime_error(WithArgument("QuilletExitFailed", std::to_string(status)));
}
