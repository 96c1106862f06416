/*
 * Takes one version file from download to answer through the caller's hooks. Each stage that
 * settles the outcome returns at once, so the hooks after it are not called. No state is kept
 * between calls, and exceptions from the question or the browser hook reach the caller.
 */
#include "UnitUpdateCheck.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "UnitCommonTypes.h"
#include "UnitLog.h"
#include "UnitMainTexts.h"
#include "UnitServerProbe.h"

bool IsInstallerAddress(const std::string& Address) {
  static const std::string scheme = "https://";
  if (Address.size() <= scheme.size() || Address.compare(0, scheme.size(), scheme) != 0) return false;
  const char first = Address[scheme.size()];
  if (first == '/' || first == ':' || first == '@') return false;
  // Unsigned, so that bytes from 0x80 up pass; as negative chars they would count as below 0x20.
  for (unsigned char c : Address)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

TUpdateCheckResult RunUpdateCheck(const TUpdateCheckHooks& Hooks, const std::string& ClientVersion, unsigned Language) {
  std::string file;
  try {
    file = Hooks.Download ? Hooks.Download() : std::string();
  } catch (const std::exception& e) {
    Logger().LogWarn(std::string("Update check: ") + e.what());
  }
  // A download that threw also ends here, its path still empty.
  if (file.empty()) return TUpdateCheckResult::NoFile;
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  std::error_code ec;
  // The stream's scope has ended, so the file is closed before removal; a failed removal is
  // ignored.
  std::filesystem::remove(file, ec);

  std::string version, message, address;
  try {
    const auto js = nlohmann::ordered_json::parse(text);
    version = js.at("version").get<std::string>();
    const std::string fr = js.at("message_fr").get<std::string>();
    const std::string en = js.at("message_en").get<std::string>();
    address = js.at("url_installer").get<std::string>();
    message = Language == 1036 ? fr : en;
    // Compared after all four members are read: a file lacking one is BadFile even when its
    // version is not newer.
    if (CompareVersion(version, ClientVersion) <= 0) return TUpdateCheckResult::UpToDate;
  } catch (const std::exception& e) {
    Logger().LogWarn(std::string("Update check: the version file is unusable: ") + e.what());
    return TUpdateCheckResult::BadFile;
  }
  if (!IsInstallerAddress(address)) {
    Logger().LogWarn("Update check: the installer address is not an https address; it is not offered");
    return TUpdateCheckResult::RefusedAddress;
  }
  // The address is part of the question, so the practitioner sees where the browser goes.
  const std::string question =
      FormatText(TranslateConstant("NewVersionAlert"), {version, ClientVersion}) + "\n\n" + message + "\n\n" + address;
  if (!Hooks.Ask || !Hooks.Ask(question)) return TUpdateCheckResult::Declined;
  if (Hooks.OpenAddress) Hooks.OpenAddress(address);
  return TUpdateCheckResult::Opened;
}
