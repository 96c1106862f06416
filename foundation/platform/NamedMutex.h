#pragma once
// Our stand-in for a named system mutex, shared by the processes of one user. A Windows named mutex has two
// states that matter here: it exists while any process keeps it open, and it is owned by at most one
// waiter at a time. Each is an flock on its own file in $XDG_RUNTIME_DIR/Tessalune:
//   <name>.exists  shared lock by every process that keeps the mutex open;
//   <name>.owner   exclusive lock of the owner;
//   <name>.guard   exclusive lock around "open and tell whether it already existed", so two processes
//                  opening at once cannot both believe they created it.
// Locks go with the process: a program that crashes leaves nothing behind.
#include <chrono>
#include <filesystem>
#include <string>

#include "FileLock.h"

class TNamedMutex {
 public:
  // Creates the mutex or opens the existing one, without taking ownership.
  explicit TNamedMutex(const std::string& Name);
  ~TNamedMutex() = default;
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // True when some process (this one included) had the mutex open before this object opened it.
  bool AlreadyExisted() const { return FAlreadyExisted; }
  // Takes ownership, waiting at most Timeout; False when another holder kept it that long.
  bool Wait(std::chrono::milliseconds Timeout);
  void Release() { FOwner.Unlock(); }
  bool Owned() const { return FOwner.Held(); }

  // Whether any process has the mutex open, without opening it.
  static bool Exists(const std::string& Name);
  // The lock files' path without extension (for messages and tests).
  static std::filesystem::path BasePath(const std::string& Name);

 private:
  std::filesystem::path FBase;
  bool FAlreadyExisted = false;
  TFileLock FExists;
  TFileLock FOwner;
};
