/*
 * Carries out the station command and returns its exit status and texts instead of printing them.
 * RunStationCommand first sets the shared Speaks from the store, since Say reads it for the
 * messages that follow, then reads the options and hands over to SetUpMaster, SetUpSecondary or
 * ShowKey. The checks on a secondary station's host and key come before its store update, so a
 * refused value leaves the settings as they were. Exceptions thrown by the three role methods
 * become refusals as well.
 */
#include "UnitStationSetup.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>

#include "InstallationKey.h"
#include "NetworkAddresses.h"
#include "RegistryStore.h"
#include "StationTexts.h"
#include "TextHelpers.h"
#include "UnitCommonTypes.h"
#include "UnitSettings.Linux.h"

namespace {

// The store values the programs read the role, the master's address and the installation key from.
constexpr const char* AppTypeName = "AppType";
// Despite the name it may hold a host name: whatever IsValidMasterHost accepted is stored, trimmed
// but not resolved.
constexpr const char* MainIPName = "MainIP";
constexpr const char* ServerKeyName = "ServerKey";

// The language of this run's messages, chosen from the store it works on.
TStationLanguage Speaks = TStationLanguage::slEnglish;

// Before RunStationCommand has set Speaks, the texts come out in English; this also holds for
// StationUsage when it is called on its own.
std::string Say(std::string_view Key, std::initializer_list<std::string> Values = {}) {
  return StationText(Key, Speaks, Values);
}

// 63 is the DNS limit for one label. The test for an empty label must come first, as front() and
// back() are undefined on an empty string. The unsigned char parameter keeps isalnum defined for
// bytes above 127.
bool IsHostLabel(const std::string& Label) {
  if (Label.empty() || Label.size() > 63 || Label.front() == '-' || Label.back() == '-') return false;
  return std::all_of(Label.begin(), Label.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

TStationOutcome Refused(const std::string& Message) { return {1, {}, Message + "\n" + Say("NothingWritten")}; }

// The role the store gives the station, as the programs read it; unknown when missing or not an integer.
TAppType StoredRole(const TRegistryKeyValues& Values) {
  const auto role = Values.Values().find(AppTypeName);
  if (role == Values.Values().end() || role->second.Type != TRegistryDataType::rdInteger) return TAppType::atUnknown;
  return AppTypeFromStored(role->second.Integer);
}

// A value of another type, or a text that IsInstallationKey rejects, counts as no key, so ShowKey
// does not print it.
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
    // Any known role ends the run with status 0 and without an update, so a repeated "master
    // --unless-set" does not turn a secondary station into a master.
    if (role != TAppType::atUnknown)
      return {0, Say(role == TAppType::atMaster ? "AlreadyMaster" : "AlreadySecondary", {Store.string()}), {}};
  }
  // Only the role is written. The key is looked up inside the update, so the advice below speaks
  // of the same values that received the role.
  store.UpdateReadableKey(SettingsKey, [&](TRegistryKeyValues& Values) {
    Values.WriteInteger(AppTypeName, static_cast<std::int32_t>(TAppType::atMaster));
    hasKey = HasInstallationKey(Values);
  });
  std::string address = FirstNonLoopbackIPv4();
  // Without an address to show, the advice carries a placeholder for the reader to fill in.
  if (address.empty()) address = Say("ThisAddress");
  std::string out = Say("MasterDone", {Store.string()});
  out += Say("KeyWhere", {ServerKeyName});
  out += Say(hasKey ? "KeyThere" : "KeyMade");
  out += Say("KeyAdvice", {Program, Program, address});
  return {0, out, {}};
}

// Writes Host and Key as they come: the caller must have validated both. The three values go into
// one update, so the role is not written apart from the address and key it depends on.
TStationOutcome SetUpSecondary(const std::filesystem::path& Store, const std::string& Host, const std::string& Key) {
  TRegistryStore store(Store);
  store.UpdateReadableKey(SettingsKey, [&](TRegistryKeyValues& Values) {
    Values.WriteInteger(AppTypeName, static_cast<std::int32_t>(TAppType::atSlave));
    Values.WriteString(MainIPName, Host);
    Values.WriteString(ServerKeyName, Key);
  });
  return {0, Say("SecondaryDone", {Host, Store.string()}), {}};
}

TStationOutcome ShowKey(const std::filesystem::path& Store) {
  const TRegistryKeyValues values = TRegistryStore(Store).ReadReadableKey(SettingsKey);
  if (!HasInstallationKey(values)) return {1, {}, Say("NoKeyYet", {Store.string()})};
  // The key stands alone on its line, without a label, so that it can be copied or captured as it
  // is.
  return {0, values.ReadString(ServerKeyName) + "\n", {}};
}

}  // namespace

// Only the bare form counts: "::1" is one, "[::1]" is not, and IsValidMasterHost then refuses the
// latter for its brackets.
bool IsIPv6Address(const std::string& Host) {
  unsigned char address[16];
  return inet_pton(AF_INET6, Host.c_str(), address) == 1;
}

bool IsValidMasterHost(const std::string& Host) {
  unsigned char address[16];
  // Takes only the full four-part form. "192.168.1" fails here, passes the label checks as three
  // labels, and is refused at the end because its last label is all digits.
  if (inet_pton(AF_INET, Host.c_str(), address) == 1) return true;
  if (IsIPv6Address(Host)) return false;
  // 253 is the longest host name DNS allows in text form.
  if (Host.empty() || Host.size() > 253) return false;
  std::vector<std::string> labels;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = Host.find('.', start);
    // For the last label dot is npos, and the count is then larger than what is left, so substr
    // takes the rest. A final dot, as in "master.local.", leaves an empty last label, which
    // IsHostLabel refuses.
    labels.push_back(Host.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (!std::all_of(labels.begin(), labels.end(), IsHostLabel)) return false;
  // A name ending in digits only is a mistyped address (300.1.1.1), not a host name.
  const std::string& last = labels.back();
  return !std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string StationUsage(const std::string& Program) { return Say("Usage", {Program, Program, Program}); }

TStationOutcome RunStationCommand(const std::vector<std::string>& Arguments, const std::filesystem::path& Store,
                                  const std::string& Program) {
  // Must come before the first message, since the usage and refusal texts both go through Say.
  Speaks = StationLanguage(Store);
  const auto usage = [&](const std::string& Problem) {
    return TStationOutcome{2, {}, Problem + "\n" + StationUsage(Program)};
  };
  if (Arguments.empty()) return usage(Say("SayWhichKind"));
  const std::string& role = Arguments[0];
  if (role == "--help" || role == "-h") return {0, StationUsage(Program), {}};
  std::string host, key;
  bool hostGiven = false, keyGiven = false, unlessSet = false;
  // Options belong to their role: "--key" after "master" is not understood. After an unknown role
  // any option is reported first, so NoKind appears only when that role stands alone.
  for (std::size_t i = 1; i < Arguments.size(); ++i) {
    const std::string& option = Arguments[i];
    if (option == "--unless-set" && role == "master") {
      unlessSet = true;
    } else if ((option == "--master" || option == "--key") && role == "secondary") {
      // The next argument is taken as the value even when it looks like an option: in "secondary
      // --master --key abc" the host becomes "--key", and "abc" is then not understood. A repeated
      // option keeps its last value.
      if (i + 1 == Arguments.size()) return usage(Say("NeedsValue", {option}));
      (option == "--master" ? host : key) = Trim(Arguments[++i]);
      (option == "--master" ? hostGiven : keyGiven) = true;
    } else {
      return usage(Say("NotUnderstood", {option}));
    }
  }
  try {
    if (role == "master") return SetUpMaster(Store, Program, unlessSet);
    if (role == "key") return ShowKey(Store);
    if (role != "secondary") return usage(Say("NoKind", {role}));
    // Tests whether the options were given, not whether they hold text: an empty "--master" value
    // passes here and is refused as a bad host, with status 1 instead of 2.
    if (!hostGiven || !keyGiven) return usage(Say("SecondaryNeeds"));
    // Asked first because IsValidMasterHost refuses these addresses too, and the user would get
    // only the general message.
    if (IsIPv6Address(host)) return Refused(Say("IPv6Host", {host}));
    if (!IsValidMasterHost(host)) return Refused(Say("BadHost", {host}));
    if (!IsInstallationKey(key))
      return Refused(
          Say("BadKey", {Program, std::to_string(key.size()),
                         std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })
                             ? "."
                             : Say("BadKeyNotHex")}));
    return SetUpSecondary(Store, host, key);
  } catch (const std::exception& e) {
    return Refused(Say("StoreFailed", {e.what()}));
  }
}
