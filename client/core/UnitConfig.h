#pragma once
// The partner settings: two built-in partner records that fix the application name, the logo, the maker's
// FTP account and folders, an optional fixed user mode and the offered lens models. One record is in force
// for the whole run; the client reads it through Config().PartnerData().
//
// The FTP host, account and password, the web sites and the record in force are installation data: they
// come from "partner.conf" in the settings folder (mode 0600), installed from the shipped default on first use.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A partner settings file that cannot be installed or read, or holds a line we cannot take.
class EPartnerConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPartnerData {
  std::string Name;
  std::string Website;
  std::string ApplicationName;
  // Name of the picture resource with the partner's logo; the window that shows the logo loads it.
  std::string ResourceLogo;
  std::string FTPOrderFolder;
  std::string FTPRecordFolder;
  std::string FTPVersionFolder;
  std::string FTPVersionFile;
  std::string FTPhost;
  // Carried for the record; the transfers use the FTP default port.
  std::int32_t FTPPort = 21;
  std::string FTPusername;
  std::string FTPpassword;
  // -1 asks the server; any other value is the installation's user mode (TAdvisorType ordinal).
  std::int32_t AdvisorTypeOverride = -1;
  // TModel ordinals, ascending; empty offers every model.
  std::vector<std::int32_t> Models;
  // Transfers without TLS allowed (a server that offers none).
  bool FTPAllowPlain = false;
  // PEM file of the authorities that vouch for the FTP server; empty for the system's.
  std::string FTPCAFile;
};

inline constexpr int PartnerCount = 2;

// The installation values of "partner.conf".
struct TPartnerInstallation {
  std::int32_t Partner = 0;
  std::string FTPhost;
  std::string FTPusername;
  std::string FTPpassword;
  bool FTPAllowPlain = false;
  std::string FTPCAFile;
  std::string Website[PartnerCount];
};

// Reads a partner settings text; throws EPartnerConfigError naming the line that is wrong.
TPartnerInstallation ParsePartnerConfig(const std::string& Text);

// "partner.conf" in the folder of the settings store.
std::filesystem::path PartnerConfigFile();

// Reads the file; when it does not exist, installs the shipped default there first (mode 0600). A file that
// others may read is narrowed to 0600. Throws EPartnerConfigError naming the file and what is wrong.
TPartnerInstallation LoadPartnerConfig(const std::filesystem::path& File);

class TConfig {
 public:
  // Index of the record in force (0 or 1).
  std::int32_t PartnerIdx = 0;

  // A copy of the record in force, with the installation values.
  TPartnerData PartnerData() const { return GetPartnerData(); }
  TPartnerData GetPartnerData() const;

  // Takes the installation values of the settings file (and the record it puts in force).
  void Load(const std::filesystem::path& File = PartnerConfigFile());
  void SetInstallation(const TPartnerInstallation& Installation);

 private:
  TPartnerInstallation FInstallation;
};

// The built-in record of a partner, without installation values; throws std::out_of_range for another index.
TPartnerData BuiltInPartner(std::int32_t Index);

// The program's one partner settings object.
TConfig& Config();
