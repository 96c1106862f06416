/*
 * Runs an external backup program on the database file while the main connection is closed, and
 * turns the result into text. RunBackupProgram fills a TBackupOutcome under the data-module lock;
 * BackupFailureText builds the translated wording from its status and reconnection fields, not
 * from Failure.
 */
#include "UnitBackupCommand.h"

#include <mutex>

#include "UnitDModData.h"
#include "UnitCommonTypes.h"
#include "UnitFileLauncher.h"
#include "UnitTranslate.h"

TBackupOutcome RunBackupProgram(TDModData& Data, const std::string& Program) {
  TBackupOutcome outcome;
  outcome.Program = Program;
  std::lock_guard lock(Data.Lock());
  Data.DisconnectMain();
  const int status = RunProcess({Program, Data.DatabaseFile()});
  outcome.Status = status;
  if (status == -1)
    outcome.Failure = "The backup program \"" + Program + "\" cannot be started.";
  else if (status != 0)
    outcome.Failure = "The backup program ended with status " + std::to_string(status) + ".";
  // Connecting again is tried whatever the status was. Its error is caught and appended on a new
  // line, so a failed program and a failed reconnection are both reported.
  try {
    Data.ConnectMain();
  } catch (const std::exception& e) {
    outcome.Reconnected = false;
    outcome.ReconnectFailure = e.what();
    outcome.Failure +=
        (outcome.Failure.empty() ? "" : "\n") + std::string("The database cannot be opened again: ") + e.what();
  }
  return outcome;
}

std::string BackupFailureText(const TBackupOutcome& Outcome, std::uint32_t Language) {
  std::string text;
  if (Outcome.Status == -1)
    text = FormatText(Translate("ErrorBackupStart", Language), {Outcome.Program});
  else if (Outcome.Status != 0)
    text = FormatText(Translate("ErrorBackupStatus", Language), {std::to_string(Outcome.Status)});
  if (!Outcome.Reconnected)
    text += (text.empty() ? "" : "\n") +
            FormatText(Translate("ErrorBackupReconnect", Language), {Outcome.ReconnectFailure});
  return text;
}
