#pragma once
// What the settings dialog does besides showing widgets: the choices it offers and takes back, the master and
// secondary roles, the topographers the station can link, the links themselves (Keratron Scout's ini line,
// Medmont Studio's link entry through Quillet) and the confirmation.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UnitSettings.h"

// One topographer of the dialog's tree.
struct TTopographItem {
  std::string Text;
  std::int32_t Tag = 0;
  // The topographer's link flag, "True" or "False".
  std::string TagString;
  bool Ticked = false;
};

struct TLanguageChoice {
  std::uint32_t Code;
  std::string Name;
  // The translation key of the name: the names follow the interface language.
  std::string Key;
};

// The languages the translation table offers: French (the program's own), then English when its language file
// can be read. Names, in the interface language, with an ASCII lower-case first letter raised.
std::vector<TLanguageChoice> OfferedLanguages();

// What the dialog shows and the practitioner changes.
struct TSettingsChoices {
  bool StartFullScreen = true;
  bool Master = false;
  std::string MasterIP;
  // 0 millimetres, 1 dioptres; -1 none.
  int MeasureUnitIndex = 0;
  bool UseProxy = false;
  std::string ProxyHost, ProxyUsername, ProxyPassword;
  int ProxyPort = 1;
  // The installation key of the master station as the secondary station holds it.
  std::string ServerKey;
  std::vector<TTopographItem> Items;
  // False when the server did not answer: no topographer can be changed.
  bool TopographsOffered = false;
};

inline constexpr int MinProxyPort = 1;
inline constexpr int MaxProxyPort = 65535;

// What the role shows: this station's address for a master (or the translated "CheckIPFailed"), nothing for a
// secondary station; the master address, the proxy and the installation key are for a secondary station only.
struct TRoleView {
  std::string MainStationIP;
  bool SecondaryFieldsEnabled;
};
TRoleView RoleView(bool Master, const std::string& LocalIP);

// Where the outside programs are found on this station.
class ITopographLookups {
 public:
  virtual ~ITopographLookups() = default;
  virtual bool IsKeratronInstalled() = 0;
  virtual bool IsMedmontLinked() = 0;
};

// Starts a program with an argument vector and waits: its exit status, -1 when it could not start.
using TProgramLauncher = std::function<int(const std::vector<std::string>& Arguments)>;
TProgramLauncher DefaultProgramLauncher();

// Installs or removes a topographer's link; a failure raises std::runtime_error with the practitioner's message.
class ITopographLinks {
 public:
  virtual ~ITopographLinks() = default;
  virtual void LinkKeratron(bool Link) = 0;
  virtual void LinkMedmont(bool Link) = 0;
};

// The dialog's choices from the settings; the topographer tree only when the server answers.
TSettingsChoices ChoicesFromSettings(const TSettingsLinux& Settings, bool ServerAnswers, ITopographLookups& Lookups);

// The confirmation: the ten settings (Language := the interface language now in force), the links of the linked
// topographers whose tick changed, Topographs, then Save. A link that fails is reported and its topographer keeps
// its entry in Topographs; the other items and the settings are still saved. Returns the reports (empty: all
// done). A failed Save raises ERegistryException.
std::vector<std::string> ApplySettings(const TSettingsChoices& Choices, TSettingsLinux& Settings,
                                       ITopographLinks& Links, std::uint32_t InterfaceLanguage);

// --- The platform lookups (see docs/linux-lookups.md) ---

// The Keratron Scout ini file's name in the ini and its device line.
inline constexpr const char* KeratronSection = "external programs";
inline constexpr const char* KeratronValue = "device";
std::string KeratronDeviceLine(const std::filesystem::path& ProgramFolder, const std::string& KeratronExchangeFolder);

// The ini file exists and its folder holds a program "Scout*" with the extension exactly ".exe".
bool IsKeratronInstalled(const std::filesystem::path& IniFile);

// The file of outside programs: $XDG_CONFIG_HOME/Ostrevane/outside-programs.conf.
std::filesystem::path OutsideProgramsFile();
// The Medmont Studio links folder (trailing "/") and, in AppMedmont, the program; both empty when the file does
// not register Medmont Studio as the opener of ".mcf" files.
std::string DossierLinksMedmont(const std::filesystem::path& OutsideProgramsFile, std::string& AppMedmont);
bool IsMedmontLinked(const std::filesystem::path& OutsideProgramsFile, std::string& AppMedmont);

// A text file of "[section]" and "name=value" lines, edited line by line so that everything else stays as it was.
class TIniLines {
 public:
  explicit TIniLines(std::string Text);
  static TIniLines ReadFile(const std::filesystem::path& File);
  // Names without regard to case, as Windows reads them. Nothing when the value is absent.
  std::optional<std::string> ReadString(const std::string& Section, const std::string& Name) const;
  bool SectionExists(const std::string& Section) const;
  void DeleteKey(const std::string& Section, const std::string& Name);
  // Replaces the value's line, or adds it at the end of its section (the section at the end of the text).
  void WriteString(const std::string& Section, const std::string& Name, const std::string& Value);
  std::string Text() const;
  // Writes the text back; raises std::runtime_error naming the file when it cannot.
  void WriteFile(const std::filesystem::path& File) const;

 private:
  std::vector<std::string> FLines;
  std::string FBreak;
  bool FFinalBreak;
};

// The station's lookups and links: the Keratron ini file of the settings, the outside-programs file, the
// programs beside the running client.
class TStationTopographs : public ITopographLookups, public ITopographLinks {
 public:
  TStationTopographs(std::filesystem::path KeratronIni, std::filesystem::path OutsidePrograms,
                     std::filesystem::path ProgramFolder, std::string KeratronExchangeFolder,
                     TProgramLauncher Launcher = DefaultProgramLauncher());
  // The running station's: the settings' ini file and exchange folder, the client's own folder.
  static std::unique_ptr<TStationTopographs> ForStation(const TSettingsLinux& Settings);

  bool IsKeratronInstalled() override;
  bool IsMedmontLinked() override;
  void LinkKeratron(bool Link) override;
  void LinkMedmont(bool Link) override;

 private:
  std::filesystem::path FKeratronIni, FOutsidePrograms, FProgramFolder;
  std::string FKeratronExchangeFolder;
  TProgramLauncher FLauncher;
};
