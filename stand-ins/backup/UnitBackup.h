#pragma once
// Copies the database with SQLite's online backup API into a dated file of a "backups" folder beside it, and
// keeps the newest ones.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

inline constexpr int BackupsKept = 30;

class EBackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The backup file name for that moment: "Tessalune-YYYYMMDD-HHMMSS.db" (local time), so names sort by date.
[[nodiscard]] std::string BackupFileName(std::chrono::system_clock::time_point When);

// Backs up Database into its folder's "backups" (created 0700), then deletes all but the newest Kept backups.
// Returns the new file. Throws EBackupError naming what failed; a failed copy leaves no partial file.
std::filesystem::path BackupDatabase(const std::filesystem::path& Database,
                                     std::chrono::system_clock::time_point When = std::chrono::system_clock::now(),
                                     int Kept = BackupsKept);
