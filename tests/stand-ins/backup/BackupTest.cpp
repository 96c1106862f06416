/*
 * Runs the backup both as a function and as the built program, on small databases in a temporary
 * folder. Exec creates the source database and Count looks into the copies through SQLite itself,
 * so a copy has to be a readable database and not merely an existing file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "UnitBackup.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct TempFolder {
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessalune-backup-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(Path); }
  fs::path Path;
};

// A failed assertion leaves only this helper; the calling test goes on.
void Exec(const fs::path& db, const char* sql) {
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

// Opens read-only, so counting cannot create a missing file. If the open, the prepare or the step
// fails the result is -1, which no count equals.
long long Count(const fs::path& db, const char* sql) {
  sqlite3* h = nullptr;
  sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
  long long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(h);
  return n;
}

}  // namespace

TEST(Backup, CopiesTheDatabaseIntoADatedFileAndKeepsTheNewest) {
  TempFolder folder;
  const fs::path db = folder.Path / "Tessalune.db";
  Exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);");
  const auto start = std::chrono::system_clock::now();
  fs::path last;
  // The time is passed in, so 33 backups one second apart get different names without waiting.
  for (int i = 0; i < 33; ++i) last = BackupDatabase(db, start + i * 1s);
  EXPECT_EQ(last.parent_path(), folder.Path / "backups");
  EXPECT_EQ(last.filename().string(), BackupFileName(start + 32s));
  EXPECT_EQ(Count(last, "SELECT count(*) FROM t"), 3);
  // WAL mode is stored in the database file, so the source's mode would show up in a plain copy.
  EXPECT_EQ(Count(last, "SELECT count(*) FROM pragma_journal_mode WHERE journal_mode = 'delete'"), 1);
  int files = 0;
  // Any leftover journal or partial file beside the backups would fail the extension check.
  for (const auto& e : fs::directory_iterator(folder.Path / "backups")) {
    ++files;
    EXPECT_EQ(e.path().extension(), ".db") << e.path();
  }
  EXPECT_EQ(files, BackupsKept);
  // Of the backups at seconds 0 to 32, second 2 must be gone and second 3 still there, which
  // leaves 30.
  EXPECT_FALSE(fs::exists(folder.Path / "backups" / BackupFileName(start + 2s))) << "the oldest are removed";
  EXPECT_TRUE(fs::exists(folder.Path / "backups" / BackupFileName(start + 3s)));
  EXPECT_EQ(fs::status(folder.Path / "backups").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Backup, MissingOrBrokenDatabaseFailsWithoutAPartialFile) {
  TempFolder folder;
  EXPECT_THROW(BackupDatabase(folder.Path / "Tessalune.db"), EBackupError);
  std::ofstream(folder.Path / "Tessalune.db") << "not a database at all, just some text that is long enough";
  EXPECT_THROW(BackupDatabase(folder.Path / "Tessalune.db"), EBackupError);
  // is_empty throws on a missing path, so the folder must exist even though both attempts failed.
  EXPECT_TRUE(fs::is_empty(folder.Path / "backups"));
}

TEST(Backup, ProgramReportsByItsExitStatus) {
  TempFolder folder;
  const fs::path db = folder.Path / "Tessalune.db";
  Exec(db, "CREATE TABLE t(x);");
  const std::string program = std::string(TESSALUNE_DIST_DIR) + "/TessaluneBackup";
  // system returns a wait status, from which WEXITSTATUS takes the program's exit code. The quotes
  // keep the path one argument.
  EXPECT_EQ(WEXITSTATUS(std::system((program + " '" + db.string() + "' >/dev/null").c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((program + " '" + (folder.Path / "none.db").string() + "' 2>/dev/null").c_str())),
            1);
}
