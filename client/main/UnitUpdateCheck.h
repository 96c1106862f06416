#pragma once
// The one-time update check when the main window is shown: the partner's version file, fetched over FTP, may
// announce a newer client; the practitioner may then open the installer's address in the browser. A file that
// cannot be fetched or read is skipped: start-up goes on, and nothing downloaded is ever run.
#include <functional>
#include <string>

struct TUpdateCheckHooks {
  // Downloads the version file into a private temporary file: its path, or empty on failure.
  std::function<std::string()> Download;
  // The yes/no question.
  std::function<bool(const std::string& Text)> Ask;
  // Opens an https:// address with the desktop's browser.
  std::function<void(const std::string& Address)> OpenAddress;
};

// The outcome, for the tests and the event log.
enum class TUpdateCheckResult { NoFile, BadFile, UpToDate, Declined, Opened, RefusedAddress };

// ClientVersion: this client's three-part version; Language: the interface language (1036 French).
TUpdateCheckResult RunUpdateCheck(const TUpdateCheckHooks& Hooks, const std::string& ClientVersion, unsigned Language);

// Whether an installer address may be opened: an https:// address with a host.
bool IsInstallerAddress(const std::string& Address);
