#pragma once
// Temporary folders, whole-file reads and writes, and environment variables set for a scope: what nearly every
// test that touches the disk or starts a program needs.
#include <filesystem>
#include <string>

// A private folder (0700) under the system's temporary folder, removed with everything in it at the end.
class TTempDir {
 public:
  explicit TTempDir(const std::string& Prefix = "tessalune-test");
  TTempDir(const std::filesystem::path& Base, const std::string& Prefix);
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // Memory-backed when the system has it (/dev/shm): for tests whose many durable commits would otherwise wait on
  // the disk, when what they check is not durability.
  static std::filesystem::path InMemoryBase();

  std::filesystem::path Path;
};

// The file's bytes; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& File);
void WriteAll(const std::filesystem::path& File, const std::string& Text);

// An environment variable set for a scope, and put back as it was (or removed) at its end.
class TScopedEnv {
 public:
  TScopedEnv(const char* Name, const std::string& Value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* FName;
  std::string FOld;
  bool FHad = false;
};
