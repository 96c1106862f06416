// tessalune-station: the installation's station set-up (see UnitStationSetup.h and docs/server.md).
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "RegistryStore.h"
#include "UnitStationSetup.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Named by its full path in the advice it prints, so that it can be pasted from any folder.
  std::error_code ec;
  std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || program.empty()) program = argc > 0 && argv[0] ? argv[0] : "tessalune-station";
  const TStationOutcome outcome = RunStationCommand(arguments, TRegistryStore::CurrentUser().File(), program);
  std::cout << outcome.Output << std::flush;
  std::cerr << outcome.Error << std::flush;
  return outcome.Status;
}
