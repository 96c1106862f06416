#pragma once
// Starting programs and documents. Programs take an argument vector, never a command line for a shell,
// so no file name or argument can change what runs.
#include <string>
#include <vector>

// Runs Arguments[0] with the rest as its arguments and waits for it: its exit status, -1 when it cannot start.
int RunProcess(const std::vector<std::string>& Arguments);

class TFileLauncher {
 public:
  // Runs FilePath with Arguments, waits, and returns the exit status (-1 when it cannot start).
  static int ExecAndWait(const std::string& FilePath, const std::vector<std::string>& Arguments = {});
  // Opens FilePath without waiting: an executable file is started with Arguments, anything else (a document,
  // a folder, an address) goes to the desktop's opener, which takes no arguments. False when nothing started.
  static bool Open(const std::string& FilePath, const std::vector<std::string>& Arguments = {});
};
