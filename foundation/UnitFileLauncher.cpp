/*
 * Starts programs from argument vectors, waiting or detached, and hands whatever is not an
 * executable file to xdg-open.
 */
#include "UnitFileLauncher.h"

#include "Processes.h"

#include <unistd.h>
#include <sys/stat.h>

int RunProcess(const std::vector<std::string>& Arguments) { return SpawnAndWait(Arguments); }

int TFileLauncher::ExecAndWait(const std::string& FilePath, const std::vector<std::string>& Arguments) {
  std::vector<std::string> command{FilePath};
  command.insert(command.end(), Arguments.begin(), Arguments.end());
  return RunProcess(command);
}

bool TFileLauncher::Open(const std::string& FilePath, const std::vector<std::string>& Arguments) {
  if (FilePath.empty()) return false;
  struct stat st {};
  // stat follows links, so a link to a program counts as one. The regular-file test keeps folders
  // out: their execute permission only means that they can be entered.
  if (stat(FilePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(FilePath.c_str(), X_OK) == 0) {
    std::vector<std::string> command{FilePath};
    command.insert(command.end(), Arguments.begin(), Arguments.end());
    return SpawnDetached(command);
  }
  // xdg-open would read a leading "-" as one of its options.
  return SpawnDetached({"xdg-open", FilePath[0] == '-' ? "./" + FilePath : FilePath});
}
