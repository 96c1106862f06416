/*
 * Turns the text of the settings file into installation values and lays them over one of two
 * built-in partner records. TConfig::Load has the file installed if absent, narrowed to its owner,
 * read and parsed, and then stores the result; GetPartnerData merges it with the built-in record
 * anew at each call. Until Load or SetInstallation has run, partner 0 is in force with empty
 * installation texts. The parser puts the line number into its errors and the loader adds the file
 * name.
 */
#include "UnitConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "TextHelpers.h"
#include "XdgFolders.h"

namespace tessalune::embedded {
// A const at namespace scope is private to its source file unless declared extern, so the word is
// needed to reach the definition elsewhere.
extern const std::string_view DefaultPartnerConf;
}

namespace {

// Only these exact spellings count: "True" is refused and leaves Out untouched. The comma first
// assigns Out and then gives true as the result, meaning that the value was understood.
bool ParseBool(const std::string& Value, bool& Out) {
  if (Value == "true" || Value == "1") return Out = true, true;
  if (Value == "false" || Value == "0") return Out = false, true;
  return false;
}

}  // namespace

// Settings that do not appear keep their defaults, and when a key is repeated the last line wins.
TPartnerInstallation ParsePartnerConfig(const std::string& Text) {
  TPartnerInstallation result;
  std::istringstream in(Text);
  std::string line;
  int number = 0;
  // number is captured by reference, so the message names the line being read when the fault
  // occurs.
  auto fail = [&](const std::string& what) {
    return EPartnerConfigError("line " + std::to_string(number) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++number;
    const std::string trimmed = Trim(line);
    // A "#" starts a comment only at the beginning of a line; further on it belongs to the value.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    // The first "=" separates, so a value may contain more of them: "Website0 = a=b" gives the key
    // "Website0" and the value "a=b".
    const auto eq = trimmed.find('=');
    if (eq == std::string::npos) throw fail("no \"=\" in \"" + trimmed.substr(0, 40) + "\"");
    const std::string key = Trim(std::string_view(trimmed).substr(0, eq));
    const std::string value = Trim(std::string_view(trimmed).substr(eq + 1));
    if (key == "Partner") {
      // The number later indexes Website and picks the built-in record, so nothing beyond these
      // two digits may pass.
      if (value != "0" && value != "1") throw fail("Partner must be 0 or 1, not \"" + value + "\"");
      result.Partner = value[0] - '0';
    } else if (key == "FTPhost") {
      result.FTPhost = value;
    } else if (key == "FTPusername") {
      result.FTPusername = value;
    } else if (key == "FTPpassword") {
      result.FTPpassword = value;
    } else if (key == "FTPAllowPlain") {
      if (!ParseBool(value, result.FTPAllowPlain)) throw fail("FTPAllowPlain must be true or false");
    } else if (key == "FTPCAFile") {
      result.FTPCAFile = value;
    } else if (key == "Website0") {
      result.Website[0] = value;
    } else if (key == "Website1") {
      result.Website[1] = value;
    } else {
      // A misspelt key would otherwise leave a setting silently at its default.
      throw fail("unknown setting \"" + key + "\"");
    }
  }
  return result;
}

std::filesystem::path PartnerConfigFile() { return XdgConfigHome() / "Ostrevane" / "partner.conf"; }

TPartnerInstallation LoadPartnerConfig(const std::filesystem::path& File) {
  const std::string name = File.string();
  auto fail = [&](const std::string& what) { return EPartnerConfigError(name + ": " + what); };
  if (!std::filesystem::exists(File)) {
    std::error_code ec;
    try {
      EnsureFolder(File.parent_path(), 0700);
    } catch (const std::system_error& e) {
      throw fail(e.what());
    }
    // O_EXCL creates the file only if it is still absent, so one that another process has just
    // made is not overwritten. The mode is given at creation, which leaves no moment when others
    // could read it.
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const auto& text = tessalune::embedded::DefaultPartnerConf;
      const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      if (!written) {
        // A partly written file left behind would pass for the user's own settings at the next
        // start. The error code keeps a failed removal from throwing in place of the message
        // below.
        std::filesystem::remove(File, ec);
        throw fail("cannot write the default settings");
      }
    } else if (errno != EEXIST) {  // another process installing it at the same moment is fine
      throw fail(std::string("cannot create: ") + std::strerror(errno));
    }
  }
  struct stat st {};
  if (::stat(File.c_str(), &st) != 0) throw fail(std::string("cannot read: ") + std::strerror(errno));
  // 077 covers the rights of group and others: 0644 leaves 044 and is narrowed, 0600 leaves 0 and
  // is not touched. If the change fails, the file is refused before it is read.
  if ((st.st_mode & 077) != 0 && ::chmod(File.c_str(), 0600) != 0)
    throw fail("readable by others and cannot be made private");
  std::ifstream in(File, std::ios::binary);
  if (!in) throw fail("cannot read");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return ParsePartnerConfig(text.str());
  } catch (const EPartnerConfigError& e) {
    throw fail(e.what());
  }
}

TPartnerData BuiltInPartner(std::int32_t Index) {
  // Past this check, any index other than 0 is 1, so one flag is enough to choose between the
  // records.
  if (Index < 0 || Index >= PartnerCount) throw std::out_of_range("no partner record " + std::to_string(Index));
  const bool maker = Index == 0;
  TPartnerData data;
  data.Name = maker ? "Ostrevane" : "Ostrevane GmbH";
  data.ApplicationName = maker ? "* Tessalune * " : "Tessalune";
  data.ResourceLogo = "partner_ostrevane_logo";
  data.FTPOrderFolder = maker ? "./Commandes" : "./Commandes_DE";
  data.FTPRecordFolder = maker ? "./Dossiers" : "./Dossiers_DE";
  data.FTPVersionFolder = maker ? "./Version" : "./Version_DE";
  data.FTPVersionFile = "version.txt";
  data.FTPPort = 21;
  data.AdvisorTypeOverride = maker ? -1 : 1;  // the second partner's installations are opticians'
  return data;
}

TPartnerData TConfig::GetPartnerData() const {
  // BuiltInPartner goes first because it throws for an index out of range; PartnerIdx is public,
  // and the Website access on the next line relies on that check.
  TPartnerData data = BuiltInPartner(PartnerIdx);
  data.Website = FInstallation.Website[PartnerIdx];
  data.FTPhost = FInstallation.FTPhost;
  data.FTPusername = FInstallation.FTPusername;
  data.FTPpassword = FInstallation.FTPpassword;
  data.FTPAllowPlain = FInstallation.FTPAllowPlain;
  data.FTPCAFile = FInstallation.FTPCAFile;
  return data;
}

// When reading fails, the exception leaves before SetInstallation, and the earlier values stay in
// force.
void TConfig::Load(const std::filesystem::path& File) { SetInstallation(LoadPartnerConfig(File)); }

void TConfig::SetInstallation(const TPartnerInstallation& Installation) {
  FInstallation = Installation;
  // Keeps the index in step with the stored values, since GetPartnerData reads PartnerIdx and not
  // FInstallation.Partner.
  PartnerIdx = Installation.Partner;
}

TConfig& Config() {
  // Built at the first call and shared by all later ones, so it is also usable while other global
  // objects are being initialised.
  static TConfig config;
  return config;
}
