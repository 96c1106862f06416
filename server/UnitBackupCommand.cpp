#include "UnitBackupCommand.h"

#include <mutex>

#include "UnitDModData.h"
#include "UnitFileLauncher.h"

TBackupOutcome RunBackupProgram(TDModData& Data, const std::string& Program) {
  TBackupOutcome outcome;
  std::lock_guard lock(Data.Lock());
  Data.DisconnectMain();
  const int status = RunProcess({Program, Data.DatabaseFile()});
  if (status == -1)
    outcome.Failure = "The backup program \"" + Program + "\" cannot be started.";
  else if (status != 0)
    outcome.Failure = "The backup program ended with status " + std::to_string(status) + ".";
  try {
    Data.ConnectMain();
  } catch (const std::exception& e) {
    outcome.Reconnected = false;
    outcome.Failure +=
        (outcome.Failure.empty() ? "" : "\n") + std::string("The database cannot be opened again: ") + e.what();
  }
  return outcome;
}
