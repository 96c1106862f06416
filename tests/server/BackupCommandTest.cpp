/*
 * Runs real child programs through RunBackupProgram while a database is open in a temporary
 * folder, then checks the outcome. The call gives the connection up for the program and reopens it
 * afterwards, so an outcome holds both a failure text and whether the connection came back.
 * BackupFailureText turns the same outcome into a sentence for a language number.
 */
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "UnitBackupCommand.h"

namespace {

class BackupCommandTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so the bodies may use the
  // connection at once.
  void SetUp() override { ASSERT_EQ(Data.InitializeDatasource().Status, isOpened); }
  TTempFolder Folder;
  // Must stay below Folder: members are built in order and destroyed in reverse, so the path
  // exists first and the database closes before the folder goes.
  TDModData Data{Folder.Path.string(), {}};
};

}  // namespace

TEST_F(BackupCommandTest, BackupProgramCopiesTheDatabaseAndTheConnectionComesBack) {
  Data.FDConnection1().Execute(
      "INSERT INTO advisors (advisor_firstname, advisor_lastname, advisor_city, "
      "advisor_phone) VALUES ('a', 'b', 'c', 'd')");
  const auto outcome = RunBackupProgram(Data, std::string(TESSALUNE_DIST_DIR) + "/TessaluneBackup");
  EXPECT_EQ(outcome.Failure, "");
  EXPECT_TRUE(outcome.Reconnected);
  EXPECT_EQ(Data.FDConnection1().QueryInt("SELECT count(*) FROM advisors"), 1);
  std::vector<std::filesystem::path> copies;
  for (const auto& e : std::filesystem::directory_iterator(Folder.Path / "backups")) copies.push_back(e.path());
  ASSERT_EQ(copies.size(), 1u);
  TSQLiteDatabase copy;
  copy.Open(copies[0].string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(copy.QueryInt("SELECT count(*) FROM advisors"), 1);
  // The schema version travels with the copy, so it is a complete database and not just the
  // advisors table.
  EXPECT_EQ(copy.QueryInt("SELECT last_update_number FROM updates"), 20);
}

TEST_F(BackupCommandTest, FailuresAreReportedAndALostDatabaseEndsTheServer) {
  auto outcome = RunBackupProgram(Data, (Folder.Path / "no-such-program").string());
  EXPECT_NE(outcome.Failure.find("cannot be started"), std::string::npos) << outcome.Failure;
  EXPECT_TRUE(outcome.Reconnected);
  // A program that starts but exits with 1 is a different failure from one that cannot start; the
  // connection returns in both cases.
  outcome = RunBackupProgram(Data, "/bin/false");
  EXPECT_EQ(outcome.Failure, "The backup program ended with status 1.");
  EXPECT_TRUE(outcome.Reconnected);
  EXPECT_EQ(Data.FDConnection1().QueryInt("SELECT last_update_number FROM updates"), 20);
  // A program that takes the database away: the connection cannot come back.
  outcome = RunBackupProgram(Data, "/bin/rm");
  EXPECT_FALSE(outcome.Reconnected);
  EXPECT_NE(outcome.Failure.find("cannot be opened again"), std::string::npos) << outcome.Failure;
}

TEST_F(BackupCommandTest, TheDialogSaysAFailureInTheServersLanguage) {
  const auto notStarted = RunBackupProgram(Data, (Folder.Path / "no-such-program").string());
  const auto failed = RunBackupProgram(Data, "/bin/false");
  // Has to run last, because no connection is left for another run after it.
  const auto lost = RunBackupProgram(Data, "/bin/rm");
  const std::string program = (Folder.Path / "no-such-program").string();
  const struct {
    std::uint32_t Language;
    std::string NotStarted, Failed, Lost;
  } cases[] = {
      {1036, "Le programme de sauvegarde « " + program + " » ne peut pas être démarré.",
       "Le programme de sauvegarde s'est terminé en erreur (code 1).",
       "La base de données ne peut pas être rouverte : "},
      {2057, "The backup program \"" + program + "\" cannot be started.", "The backup program ended with status 1.",
       "The database cannot be opened again: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    EXPECT_EQ(BackupFailureText(notStarted, c.Language), c.NotStarted);
    EXPECT_EQ(BackupFailureText(failed, c.Language), c.Failed);
    // Only the start is compared, as a reason follows the colon.
    EXPECT_TRUE(BackupFailureText(lost, c.Language).starts_with(c.Lost)) << BackupFailureText(lost, c.Language);
  }
}
