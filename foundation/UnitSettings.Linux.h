#pragma once
// The station's settings, kept in the per-user settings store (our stand-in for the registry key
// HKEY_CURRENT_USER "\Software\Ostrevane\Tessalune\"), shared by the client and the server.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UnitCommonTypes.h"

// The key of the settings store under which every value lives.
inline constexpr const char* SettingsKey = "\\Software\\Ostrevane\\Tessalune\\";
// The store value naming the Keratron Scout ini file, and its default.
inline constexpr const char* KeratronIniValueName = "KeratronIniFile";
inline constexpr const char* DefaultKeratronIniFile = "/opt/Keratron/Scout.Ini";
// The store values naming the Tomey TMS-4 library and the examination path its binding starts from, and their
// defaults.
inline constexpr const char* TmsDllPathValueName = "TmsDllPath";
inline constexpr const char* DefaultTmsDllPath = "/opt/Tomey/CLapp/libTmsDirct.so";
inline constexpr const char* TmsExamPathValueName = "TmsExamPath";
inline constexpr const char* DefaultTmsExamPath = "/opt/Tomey/Tms/NewExams/101";

// The station role a stored "AppType" value gives: 0 not set, 1 the master station, any other value a secondary
// station (a role the program does not know runs no server of its own).
TAppType AppTypeFromStored(std::int32_t Value);

class TSettingsLinux {
 public:
  TSettingsLinux() = default;
  virtual ~TSettingsLinux() = default;

  // Reads every persisted value, writing the default of each missing one into the store. A value of the wrong
  // type raises ERegistryException; a store file that cannot be read is kept aside and the defaults used.
  void Load();
  // Load, and where a value has the wrong type (a hand-edited store), the store is treated like a broken one: a
  // copy of it is kept aside, the values of the wrong type get their defaults (the others stay), it is
  // reported, and the settings are loaded again. What a program calls that must not end over its settings.
  void LoadOrRepair();
  // Whether the last load kept a store file aside (unreadable, or holding values of the wrong type).
  bool StoreSetAside() const { return FStoreSetAside; }
  // Writes the persisted values (other values of the store stay as they are). Throws ERegistryException with a
  // translated message when the store cannot be written; the store then holds what it held before.
  void Save();

  bool IsSelectedTopograph(std::int32_t Id) const;
  // The first entry of Topographs as an integer; toNone (4) when the list is empty. Throws
  // std::invalid_argument when that entry is no integer.
  std::int32_t DefaultTopograph() const;
  // The data folder + "keratron".
  std::string KeratronFolder() const;
  // Whether the Keratron Scout ini file has the value "device" in its section "external programs";
  // False when the file does not exist.
  bool IsKeratronLinked() const;
  // The Keratron Scout ini file: the store value "KeratronIniFile", else "/opt/Keratron/Scout.Ini".
  std::string KeratronIniFile() const;
  // The TMS-4 library: the store value "TmsDllPath", else "/opt/Tomey/CLapp/libTmsDirct.so".
  std::string TmsDllPath() const;
  // The TMS-4 examination path (without extension) used when the library names none: the store value
  // "TmsExamPath", else "/opt/Tomey/Tms/NewExams/101".
  std::string TmsExamPath() const;

  // Other text values of the same store key (the server's installation key "ServerKey", for one), read and
  // written directly so that a Save of the values above never overwrites them.
  std::string ReadStoredText(const std::string& Name, const std::string& Default = {}) const;
  void WriteStoredText(const std::string& Name, const std::string& Value);
  // The stored text; when it is missing, the result of MakeValue, stored first. Two processes calling it at once
  // get the same value.
  std::string ReadOrCreateStoredText(const std::string& Name, const std::function<std::string()>& MakeValue);

  TAppType AppType() const { return FAppType; }
  void SetAppType(TAppType Value) { FAppType = Value; }
  const std::string& MasterIP() const { return FMasterIP; }
  void SetMasterIP(const std::string& Value) { FMasterIP = Value; }
  bool StartFullScreen() const { return FStartFullScreen; }
  void SetStartFullScreen(bool Value) { FStartFullScreen = Value; }
  std::uint32_t Language() const { return FLanguage; }
  void SetLanguage(std::uint32_t Value) { FLanguage = Value; }
  TMeasureUnit MeasureUnit() const { return FMeasureUnit; }
  void SetMeasureUnit(TMeasureUnit Value) { FMeasureUnit = Value; }
  std::int32_t Port() const { return FPort; }
  void SetPort(std::int32_t Value) { FPort = Value; }
  bool UseProxy() const { return FUseProxy; }
  void SetUseProxy(bool Value) { FUseProxy = Value; }
  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const std::string& Value) { FProxyHost = Value; }
  std::int32_t ProxyPort() const { return FProxyPort; }
  void SetProxyPort(std::int32_t Value) { FProxyPort = Value; }
  const std::string& ProxyUsername() const { return FProxyUsername; }
  void SetProxyUsername(const std::string& Value) { FProxyUsername = Value; }
  const std::string& ProxyPassword() const { return FProxyPassword; }  // never stored
  void SetProxyPassword(const std::string& Value) { FProxyPassword = Value; }
  std::int32_t PrevAdvisor() const { return FPrevAdvisor; }
  void SetPrevAdvisor(std::int32_t Value) { FPrevAdvisor = Value; }
  bool Loaded() const { return FLoaded; }

  // Identifiers (TTopographs ordinals as decimal text) of the station's topographers, in the order chosen.
  std::vector<std::string> Topographs;

 protected:
  bool FLoaded = false;
  bool FStoreSetAside = false;
  bool FStartFullScreen = true;
  TAppType FAppType = TAppType::atUnknown;
  std::string FMasterIP;
  std::uint32_t FLanguage = 1036;
  TMeasureUnit FMeasureUnit = TMeasureUnit::muMillimeters;
  std::int32_t FPort = 45987;
  std::int32_t FProxyPort = 0;
  std::string FProxyHost;
  std::string FProxyUsername;
  std::string FProxyPassword;
  bool FUseProxy = false;
  std::int32_t FPrevAdvisor = 0;
};
