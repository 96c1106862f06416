// Quillet: installs ("1") or removes ("2") the Medmont Studio link entry in the links folder given.
// A console program: its messages go to standard error.
#include "UnitQuillet.h"

#include <filesystem>

int main(int argc, char* argv[]) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  return RunQuillet(std::vector<std::string>(argv + 1, argv + argc), folder);
}
