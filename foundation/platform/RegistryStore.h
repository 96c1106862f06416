#pragma once
// Our stand-in for the per-user registry: typed values (text or 32-bit integer) grouped under keys such as
// "Software\Ostrevane\Tessalune", kept in one JSON file per hive. Every change re-reads the file and replaces
// it atomically (temp file + rename) under an exclusive lock, so the client and the server can both write
// without losing each other's values; readers see either the old or the new file, never a half-written one.
//
// File format (UTF-8 JSON, mode 0600, beside it "<file>.lock" for the lock):
//   { "Software\\Ostrevane\\Tessalune": {
//       "AppType": { "type": "integer", "value": 1 },
//       "MainIP":  { "type": "string",  "value": "192.168.1.20" } } }
// Key names have no leading or trailing backslash; integers are 32-bit signed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A registry value of the wrong type, or a store that cannot be written.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TRegistryDataType : std::uint8_t { rdString, rdInteger };

struct TRegistryValue {
  TRegistryDataType Type = TRegistryDataType::rdString;
  std::string Text;
  std::int32_t Integer = 0;
  bool operator==(const TRegistryValue&) const = default;
};

// The values of one key. Booleans are integers 0 and 1, as the Windows registry classes store them.
class TRegistryKeyValues {
 public:
  bool ValueExists(const std::string& Name) const { return FValues.count(Name) != 0; }
  // Throw ERegistryException when the value is missing or has another type.
  std::string ReadString(const std::string& Name) const;
  std::int32_t ReadInteger(const std::string& Name) const;
  bool ReadBool(const std::string& Name) const;
  void WriteString(const std::string& Name, const std::string& Value);
  void WriteInteger(const std::string& Name, std::int32_t Value);
  void WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
  bool DeleteValue(const std::string& Name) { return FValues.erase(Name) != 0; }
  std::vector<std::string> ValueNames() const;
  const std::map<std::string, TRegistryValue>& Values() const { return FValues; }
  std::map<std::string, TRegistryValue>& Values() { return FValues; }

 private:
  const TRegistryValue& Find(const std::string& Name, TRegistryDataType Type) const;
  std::map<std::string, TRegistryValue> FValues;
};

class TRegistryStore {
 public:
  explicit TRegistryStore(std::filesystem::path File);
  // The HKEY_CURRENT_USER hive: $XDG_CONFIG_HOME/Ostrevane/HKEY_CURRENT_USER.json.
  static TRegistryStore CurrentUser();

  const std::filesystem::path& File() const { return FFile; }

  bool KeyExists(const std::string& Key) const;
  // A snapshot of the key's values; empty when the key or the file does not exist.
  TRegistryKeyValues ReadKey(const std::string& Key) const;
  // As ReadKey, but a store file that cannot be read or parsed is left where it is and ERegistryException raised.
  TRegistryKeyValues ReadReadableKey(const std::string& Key) const;
  // Creates the key when missing, lets Change edit its values and writes the store, all under the store's
  // exclusive lock and on the current file contents. Throws ERegistryException when the file cannot be written
  // (the file on disk is then unchanged).
  void UpdateKey(const std::string& Key, const std::function<void(TRegistryKeyValues&)>& Change);
  // As UpdateKey, but a store file that cannot be read or parsed is left where it is, untouched, and
  // ERegistryException raised: for a caller that must change nothing rather than start from the defaults.
  void UpdateReadableKey(const std::string& Key, const std::function<void(TRegistryKeyValues&)>& Change);

 private:
  void Update(const std::string& Key, const std::function<void(TRegistryKeyValues&)>& Change, bool SetAsideBroken);
  std::filesystem::path FFile;
};

// A store file that cannot be read or parsed is renamed aside (with the date) and the store starts empty;
// the reporter hears about it once per file set aside. The default one writes to standard error and the
// system log. Returns the previous reporter.
using TRegistryProblemReporter = std::function<void(const std::string& Message)>;
TRegistryProblemReporter SetRegistryProblemReporter(TRegistryProblemReporter Reporter);
