#include "UnitStationSetup.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>

#include "NetworkAddresses.h"
#include "RegistryStore.h"
#include "UnitCommonTypes.h"
#include "UnitSettings.Linux.h"

namespace {

// The store values the programs read the role, the master's address and the installation key from.
constexpr const char* AppTypeName = "AppType";
constexpr const char* MainIPName = "MainIP";
constexpr const char* ServerKeyName = "ServerKey";

std::string Trimmed(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsHostLabel(const std::string& Label) {
  if (Label.empty() || Label.size() > 63 || Label.front() == '-' || Label.back() == '-') return false;
  return std::all_of(Label.begin(), Label.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

TStationOutcome Refused(const std::string& Message) { return {1, {}, Message + "\nNothing was written.\n"}; }

// The role the store gives the station: master or secondary, else unknown (missing, 0, or out of range).
TAppType StoredRole(const TRegistryKeyValues& Values) {
  const auto role = Values.Values().find(AppTypeName);
  if (role == Values.Values().end() || role->second.Type != TRegistryDataType::rdInteger) return TAppType::atUnknown;
  if (role->second.Integer == static_cast<std::int32_t>(TAppType::atMaster)) return TAppType::atMaster;
  if (role->second.Integer == static_cast<std::int32_t>(TAppType::atSlave)) return TAppType::atSlave;
  return TAppType::atUnknown;
}

bool HasInstallationKey(const TRegistryKeyValues& Values) {
  const auto key = Values.Values().find(ServerKeyName);
  return key != Values.Values().end() && key->second.Type == TRegistryDataType::rdString &&
         IsInstallationKey(key->second.Text);
}

TStationOutcome SetUpMaster(const std::filesystem::path& Store, const std::string& Program, bool UnlessSet) {
  TRegistryStore store(Store);
  bool hasKey = false;
  if (UnlessSet) {
    const TRegistryKeyValues values = store.ReadReadableKey(SettingsKey);
    const TAppType role = StoredRole(values);
    if (role != TAppType::atUnknown)
      return {0,
              std::string("This station is set up as ") +
                  (role == TAppType::atMaster ? "the master station" : "a secondary station") +
                  " already (settings in " + Store.string() + "); it is left as it is.\n",
              {}};
  }
  store.UpdateReadableKey(SettingsKey, [&](TRegistryKeyValues& Values) {
    Values.WriteInteger(AppTypeName, static_cast<std::int32_t>(TAppType::atMaster));
    hasKey = HasInstallationKey(Values);
  });
  std::string address = FirstNonLoopbackIPv4();
  if (address.empty()) address = "<this station's address>";
  std::string out = "This station is set up as the master station (settings in " + Store.string() + ").\n";
  out += "Its installation key is the value \"" + std::string(ServerKeyName) + "\" of that file; ";
  out += hasKey ? "it is there already.\n" : "TessaluneServer makes it when it first starts.\n";
  out += "Every secondary station needs it. Read it on this station with\n";
  out += "    " + Program + " key\n";
  out += "and set up each secondary station with\n";
  out += "    " + Program + " secondary --master " + address + " --key <the key>\n";
  return {0, out, {}};
}

TStationOutcome SetUpSecondary(const std::filesystem::path& Store, const std::string& Host, const std::string& Key) {
  TRegistryStore store(Store);
  store.UpdateReadableKey(SettingsKey, [&](TRegistryKeyValues& Values) {
    Values.WriteInteger(AppTypeName, static_cast<std::int32_t>(TAppType::atSlave));
    Values.WriteString(MainIPName, Host);
    Values.WriteString(ServerKeyName, Key);
  });
  return {0,
          "This station is set up as a secondary station of the master station " + Host + " (settings in " +
              Store.string() + ").\n",
          {}};
}

TStationOutcome ShowKey(const std::filesystem::path& Store) {
  const TRegistryKeyValues values = TRegistryStore(Store).ReadReadableKey(SettingsKey);
  if (!HasInstallationKey(values))
    return {1,
            {},
            "There is no installation key in " + Store.string() +
                " yet: start TessaluneServer once on this master station.\n"};
  return {0, values.ReadString(ServerKeyName) + "\n", {}};
}

}  // namespace

bool IsValidMasterHost(const std::string& Host) {
  unsigned char address[16];
  if (inet_pton(AF_INET, Host.c_str(), address) == 1 || inet_pton(AF_INET6, Host.c_str(), address) == 1) return true;
  if (Host.empty() || Host.size() > 253) return false;
  std::vector<std::string> labels;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = Host.find('.', start);
    labels.push_back(Host.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (!std::all_of(labels.begin(), labels.end(), IsHostLabel)) return false;
  // A name ending in digits only is a mistyped address (300.1.1.1), not a host name.
  const std::string& last = labels.back();
  return !std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsInstallationKey(const std::string& Key) {
  return Key.size() == 64 && std::all_of(Key.begin(), Key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string StationUsage(const std::string& Program) {
  return "Sets up this station for Tessalune, before its first start:\n"
         "  " +
         Program +
         " master [--unless-set]\n"
         "      the practice's master station, which runs TessaluneServer (with --unless-set: only when the\n"
         "      station's role is not set yet);\n"
         "  " +
         Program +
         " secondary --master HOST --key KEY\n"
         "      a secondary station reaching the master station HOST (its address or name), with the master's\n"
         "      installation key KEY (64 hexadecimal digits);\n"
         "  " +
         Program +
         " key\n"
         "      prints the installation key of this master station, for its secondary stations.\n";
}

TStationOutcome RunStationCommand(const std::vector<std::string>& Arguments, const std::filesystem::path& Store,
                                  const std::string& Program) {
  const auto usage = [&](const std::string& Problem) {
    return TStationOutcome{2, {}, Problem + "\n" + StationUsage(Program)};
  };
  if (Arguments.empty()) return usage("Say which kind of station this is.");
  const std::string& role = Arguments[0];
  if (role == "--help" || role == "-h") return {0, StationUsage(Program), {}};
  std::string host, key;
  bool hostGiven = false, keyGiven = false, unlessSet = false;
  for (std::size_t i = 1; i < Arguments.size(); ++i) {
    const std::string& option = Arguments[i];
    if (option == "--unless-set" && role == "master") {
      unlessSet = true;
    } else if ((option == "--master" || option == "--key") && role == "secondary") {
      if (i + 1 == Arguments.size()) return usage(option + " needs a value.");
      (option == "--master" ? host : key) = Trimmed(Arguments[++i]);
      (option == "--master" ? hostGiven : keyGiven) = true;
    } else {
      return usage("\"" + option + "\" is not understood here.");
    }
  }
  try {
    if (role == "master") return SetUpMaster(Store, Program, unlessSet);
    if (role == "key") return ShowKey(Store);
    if (role != "secondary") return usage("\"" + role + "\" is no kind of station.");
    if (!hostGiven || !keyGiven) return usage("A secondary station needs --master HOST and --key KEY.");
    if (!IsValidMasterHost(host))
      return Refused("\"" + host +
                     "\" is not an address or host name of the master station (for example 192.168.1.20 or "
                     "master.local).");
    if (!IsInstallationKey(key))
      return Refused("The installation key must be the 64 hexadecimal digits the master station shows (\"" + Program +
                     " key\" there); the one given has " + std::to_string(key.size()) + " characters" +
                     (std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })
                          ? "."
                          : ", not all of them hexadecimal digits."));
    return SetUpSecondary(Store, host, key);
  } catch (const std::exception& e) {
    return Refused("The settings cannot be read or written: " + std::string(e.what()) +
                   ". Repair or remove that file, then run this again.");
  }
}
