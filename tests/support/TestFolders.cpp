/*
 * Provides temporary folders, whole-file access and scoped environment variables; the folder and
 * variable classes undo in their destructors what their constructors did.
 */
#include "TestFolders.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

TTempDir::TTempDir(const std::string& Prefix) : TTempDir(std::filesystem::temp_directory_path(), Prefix) {}

TTempDir::TTempDir(const std::filesystem::path& Base, const std::string& Prefix) {
  // mkdtemp writes the chosen letters over the X's in place, so pattern holds the real path
  // afterwards.
  std::string pattern = (Base / (Prefix + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder in " + Base.string());
  Path = pattern;
}

TTempDir::~TTempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(Path, ec);
}

std::filesystem::path TTempDir::InMemoryBase() {
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  return std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0
             ? shm
             : std::filesystem::temp_directory_path();
}

std::string ReadAll(const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::filesystem::path& File, const std::string& Text) {
  std::ofstream(File, std::ios::binary) << Text;
}

TScopedEnv::TScopedEnv(const char* Name, const std::string& Value) : FName(Name) {
  // The old value is copied because setenv may invalidate the pointer. FHad tells a variable that
  // was set but empty from one that was not set.
  if (const char* old = std::getenv(Name)) FOld = old, FHad = true;
  ::setenv(Name, Value.c_str(), 1);
}

TScopedEnv::~TScopedEnv() {
  if (FHad)
    ::setenv(FName, FOld.c_str(), 1);
  else
    ::unsetenv(FName);
}
