#pragma once
// An flock(2) lock on a lock file, held for the lifetime of the object. flock locks belong to the open
// file, so two objects on the same file conflict also inside one process.
#include <chrono>
#include <filesystem>

enum class TLockMode { lmShared, lmExclusive };

class TFileLock {
 public:
  TFileLock() = default;
  // Opens (creating, mode 0600) and locks the file, waiting as long as it takes.
  TFileLock(const std::filesystem::path& File, TLockMode Mode);
  ~TFileLock();
  TFileLock(TFileLock&& Other) noexcept;
  TFileLock& operator=(TFileLock&& Other) noexcept;
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Tries to lock within Timeout (zero: one attempt); an object that holds nothing when it fails.
  static TFileLock TryLock(const std::filesystem::path& File, TLockMode Mode, std::chrono::milliseconds Timeout);

  bool Held() const { return FHandle >= 0; }
  // Changes the mode of a held lock (not atomic: flock drops the old lock first).
  void Convert(TLockMode Mode);
  void Unlock();

 private:
  int FHandle = -1;
};
