#pragma once
// The backup command of the tray: the database connection is closed while the backup program copies the file.
#include <string>

class TDModData;

struct TBackupOutcome {
  std::string Failure;      // empty when the program ran and succeeded
  bool Reconnected = true;  // false: the database could not be opened again, the server must end
};

// Takes the data-module lock, closes the main connection, runs Program with the database path and waits for it,
// then connects again and releases the lock. Requests arriving meanwhile wait for the lock.
[[nodiscard]] TBackupOutcome RunBackupProgram(TDModData& Data, const std::string& Program);
