/*
 * Makes a snapshot of an SQLite database under a temporary name and gives it its dated name only
 * once the copy is complete. BackupDatabase runs the steps in order: folder, copy, rename, then
 * pruning, which an earlier failure never reaches. Both connections live in an inner block, so
 * they are closed before the rename. Pruning picks files by name, not by file time, so
 * BackupFileName and IsBackupName must keep to the same pattern.
 */
#include "UnitBackup.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TConnection {
  sqlite3* Db = nullptr;
  // Closing a null handle does nothing, so this also holds after a failed open or an early close.
  ~TConnection() { sqlite3_close_v2(Db); }
};

void Open(TConnection& c, const fs::path& path, int flags, const char* what) {
  if (sqlite3_open_v2(path.c_str(), &c.Db, flags, nullptr) != SQLITE_OK)
    throw EBackupError(std::string("cannot open the ") + what + " \"" + path.string() +
                       "\": " + (c.Db ? sqlite3_errmsg(c.Db) : "out of memory"));
}

bool IsBackupName(const std::string& name) {
  // The digits are not checked, only the length (28), start and end. A ".part" file fails on its
  // ending, so pruning passes it over.
  return name.size() == std::string("Tessalune-YYYYMMDD-HHMMSS.db").size() && name.starts_with("Tessalune-") &&
         name.ends_with(".db");
}

}  // namespace

std::string BackupFileName(std::chrono::system_clock::time_point When) {
  const std::time_t t = std::chrono::system_clock::to_time_t(When);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "Tessalune-%Y%m%d-%H%M%S.db", &local);
  return text;
}

fs::path BackupDatabase(const fs::path& Database, std::chrono::system_clock::time_point When, int Kept) {
  if (!fs::is_regular_file(Database)) throw EBackupError("no database at \"" + Database.string() + "\"");
  const fs::path folder = Database.parent_path() / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw EBackupError("cannot create \"" + folder.string() + "\": " + ec.message());
  ::chmod(folder.c_str(), 0700);
  const fs::path target = folder / BackupFileName(When);
  const fs::path partial = folder / (target.filename().string() + ".part");
  fs::remove(partial, ec);
  {
    TConnection source;
    TConnection copy;
    Open(source, Database, SQLITE_OPEN_READONLY, "database");
    sqlite3_busy_timeout(source.Db, 10000);
    Open(copy, partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "backup file");
    sqlite3_backup* backup = sqlite3_backup_init(copy.Db, "main", source.Db, "main");
    if (!backup) throw EBackupError(std::string("cannot start the backup: ") + sqlite3_errmsg(copy.Db));
    int rc = SQLITE_OK;
    // Copying 256 pages at a time releases the source between steps, so other connections can
    // write meanwhile.
    do {
      rc = sqlite3_backup_step(backup, 256);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      const std::string message = sqlite3_errstr(rc);
      sqlite3_close_v2(copy.Db);
      // Null keeps the destructor from closing this handle a second time.
      copy.Db = nullptr;
      fs::remove(partial, ec);
      throw EBackupError("the backup of \"" + Database.string() + "\" failed: " + message);
    }
    // A copy of a journal-mode database is a single file; make it so even when the source uses WAL.
    sqlite3_exec(copy.Db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  }
  ::chmod(partial.c_str(), 0600);
  fs::rename(partial, target, ec);
  if (ec) {
    fs::remove(partial, ec);
    throw EBackupError("cannot write \"" + target.string() + "\"");
  }

  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && IsBackupName(entry.path().filename().string())) backups.push_back(entry.path());
  std::sort(backups.begin(), backups.end());
  // With Kept 30 and 32 backups, i = 0 and 1 pass (30 and 31 < 32) and 2 stops, so the two oldest
  // go. Adding to i instead of subtracting from the size avoids unsigned wrap-around when there
  // are fewer than Kept.
  for (size_t i = 0; i + static_cast<size_t>(Kept) < backups.size(); ++i) fs::remove(backups[i], ec);
  return target;
}
