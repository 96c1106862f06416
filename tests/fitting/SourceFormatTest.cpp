// Every C++ source of the tree is laid out as the repository's .clang-format says.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CppSources(const fs::path& Root) {
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(Root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      // Build trees and hidden folders hold no sources of ours; the fuzz corpus holds inputs, not code.
      if (name.rfind("build", 0) == 0 || name.rfind('.', 0) == 0 || name == "corpus") it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (ext == ".cpp" || ext == ".h") files.push_back(it->path());
  }
  return files;
}

// The formatter's complaints about the files, empty when they are all formatted.
std::string FormatComplaints(const std::vector<fs::path>& Files) {
  std::string out;
  for (std::size_t at = 0; at < Files.size(); at += 64) {
    std::string command = "clang-format --dry-run --Werror";
    for (std::size_t i = at; i < Files.size() && i < at + 64; ++i) command += " '" + Files[i].string() + "'";
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "clang-format could not be started";
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

}  // namespace

TEST(SourceFormat, EverySourceFollowsTheRepositoryFormat) {
  if (std::system("clang-format --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "clang-format is not installed";
  const std::vector<fs::path> files = CppSources(TESSALUNE_SOURCE_DIR);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(FormatComplaints(files), "");
}
