#pragma once
// The backup command of the tray: the database connection is closed while the backup program copies the file.
#include <cstdint>
#include <string>

class TDModData;

struct TBackupOutcome {
  std::string Failure;      // empty when the program ran and succeeded; the technician's words, for the event log
  bool Reconnected = true;  // false: the database could not be opened again, the server must end
  std::string Program;
  int Status = 0;                // the program's exit status, -1 when it could not be started
  std::string ReconnectFailure;  // why the database could not be opened again
};

// What the dialog says of a failed backup, in the server's texts of that language; "" when nothing failed.
[[nodiscard]] std::string BackupFailureText(const TBackupOutcome& Outcome, std::uint32_t Language);

// Takes the data-module lock, closes the main connection, runs Program with the database path and waits for it,
// then connects again and releases the lock. Requests arriving meanwhile wait for the lock.
[[nodiscard]] TBackupOutcome RunBackupProgram(TDModData& Data, const std::string& Program);
