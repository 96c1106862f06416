/*
 * Checks how the partner settings are found, parsed and merged with the built-in partner rows.
 * TConfig loads partner.conf, installing a default when there is none, and PartnerData combines
 * the chosen row with the installation's own values such as the FTP account. Parsing faults
 * surface as EPartnerConfigError naming the line. Tests that touch the disk work in a temporary
 * folder, so the user's real settings stay out of play.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ClientCoreTestSupport.h"
#include "UnitConfig.h"

namespace tessalune::embedded {
// Declared here to compare the installed file with the built-in text byte for byte.
extern const std::string_view DefaultPartnerConf;
}

namespace {

mode_t ModeOf(const std::filesystem::path& File) {
  struct stat st {};
  ::stat(File.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(PartnerConfig, FirstUseInstallsThePrivateDefaultInTheSettingsFolder) {
  TTempDir home;
  // Must be set before PartnerConfigFile is called, since the path is derived from this variable.
  TScopedEnv config("XDG_CONFIG_HOME", home.Path.string());
  const auto file = PartnerConfigFile();
  EXPECT_EQ(file, home.Path / "Ostrevane" / "partner.conf");
  ASSERT_FALSE(std::filesystem::exists(file));

  TConfig cfg;
  // Set to the other row first, so that the 0 expected after Load must come from the file.
  cfg.PartnerIdx = 1;
  cfg.Load();
  EXPECT_EQ(ReadAll(file), std::string(tessalune::embedded::DefaultPartnerConf));
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(cfg.PartnerIdx, 0) << "the shipped default puts the maker's record in force";
  const TPartnerData p = cfg.PartnerData();
  EXPECT_EQ(p.Name, "Ostrevane");
  EXPECT_EQ(p.ApplicationName, "* Tessalune * ");
  EXPECT_TRUE(p.FTPhost.empty() && p.FTPusername.empty() && p.FTPpassword.empty());
  EXPECT_FALSE(p.FTPAllowPlain);

  // A file others may read is made private again; what it holds stays.
  WriteAll(file, "Partner=1\nFTPhost=ftp.example.test\nFTPusername=maker\nFTPpassword=abcdefghi\n");
  ::chmod(file.c_str(), 0644);
  // The second Load meets an existing file: it narrows mode 0644 to 0600 and reads the settings
  // instead of writing the default over them.
  cfg.Load();
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(cfg.PartnerData().FTPpassword, "abcdefghi");
}

TEST(PartnerConfig, RowOneIsTheOpticianPartnerWithItsOwnFolders) {
  TConfig cfg;
  TPartnerInstallation inst;
  inst.Partner = 1;
  inst.FTPhost = "ftp.example.test";
  // The two addresses differ so that the result shows which one is picked: row 1 takes Website[1].
  inst.Website[0] = "https://a.example";
  inst.Website[1] = "https://b.example";
  cfg.SetInstallation(inst);
  const TPartnerData p = cfg.PartnerData();
  EXPECT_EQ(p.Name, "Ostrevane GmbH");
  EXPECT_EQ(p.ApplicationName, "Tessalune");
  EXPECT_EQ(p.ResourceLogo, "partner_ostrevane_logo");
  EXPECT_EQ(p.FTPOrderFolder, "./Commandes_DE");
  EXPECT_EQ(p.FTPRecordFolder, "./Dossiers_DE");
  EXPECT_EQ(p.FTPVersionFolder, "./Version_DE");
  EXPECT_EQ(p.FTPVersionFile, "version.txt");
  EXPECT_EQ(p.FTPPort, 21);
  EXPECT_EQ(p.AdvisorTypeOverride, 1);
  EXPECT_TRUE(p.Models.empty());
  EXPECT_EQ(p.Website, "https://b.example");
  EXPECT_EQ(p.FTPhost, "ftp.example.test") << "both partners share the maker's server";

  const TPartnerData row0 = BuiltInPartner(0);
  EXPECT_EQ(row0.FTPOrderFolder, "./Commandes");
  EXPECT_EQ(row0.FTPRecordFolder, "./Dossiers");
  EXPECT_EQ(row0.FTPVersionFolder, "./Version");
  EXPECT_EQ(row0.AdvisorTypeOverride, -1);
  // Rows 0 and 1 are the only ones; an index past them throws instead of falling back to a default
  // row.
  EXPECT_THROW(BuiltInPartner(2), std::out_of_range);
}

TEST(PartnerConfig, ALineThatCannotBeTakenIsNamed) {
  const struct {
    const char* Text;
    const char* Fault;
  } cases[] = {
      {"FTPhost=a\nFTPpasword=x\n", "line 2: unknown setting \"FTPpasword\""},
      {"# c\n\nPartner=2\n", "line 3: Partner must be 0 or 1"},
      {"FTPAllowPlain=yes\n", "line 1: FTPAllowPlain must be true or false"},
      {"FTPhost\n", "line 1: no \"=\""},
  };
  for (const auto& c : cases) {
    try {
      (void)ParsePartnerConfig(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const EPartnerConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Fault), std::string::npos) << e.what();
    }
  }
  // Only the first "=" separates name from value, so the password keeps its own: " p=q \r" is
  // trimmed to "p=q". The carriage return goes with the blanks, which lets files with Windows line
  // ends load.
  const auto ok = ParsePartnerConfig("  FTPpassword = p=q \r\nFTPAllowPlain=true\nFTPCAFile=/etc/ca.pem\n");
  EXPECT_EQ(ok.FTPpassword, "p=q");
  EXPECT_TRUE(ok.FTPAllowPlain);
  EXPECT_EQ(ok.FTPCAFile, "/etc/ca.pem");
}

TEST(PartnerConfig, AFaultyFileIsReportedWithItsNameAndLeftAsItIs) {
  TTempDir dir;
  const auto file = dir.Path / "partner.conf";
  WriteAll(file, "Partner=7\n");
  ::chmod(file.c_str(), 0600);
  TConfig cfg;
  try {
    cfg.Load(file);
    ADD_FAILURE();
  } catch (const EPartnerConfigError& e) {
    // The parser knows only line numbers; loading from a file puts the path in front.
    EXPECT_NE(std::string(e.what()).find(file.string() + ": line 1"), std::string::npos) << e.what();
  }
  // A refused file is not replaced by the default, so the user can still correct it.
  EXPECT_EQ(ReadAll(file), "Partner=7\n");
}
