/*
 * Wraps flock on a descriptor that the object owns: a handle of -1 means nothing is held, and
 * closing the descriptor gives up the lock. The constructor blocks until it has the lock, while
 * TryLock polls without blocking until its deadline. Moving an object passes the descriptor on and
 * leaves the source empty.
 */
#include "FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// O_CLOEXEC keeps an executed program from inheriting the descriptor and with it the lock.
// O_NOFOLLOW makes a symbolic link in the file's place an error.
int OpenLockFile(const std::filesystem::path& File) {
  int handle = open(File.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (handle < 0) throw std::system_error(errno, std::generic_category(), "cannot open lock file " + File.string());
  return handle;
}

int Operation(TLockMode Mode) { return Mode == TLockMode::lmShared ? LOCK_SH : LOCK_EX; }

}  // namespace

TFileLock::TFileLock(const std::filesystem::path& File, TLockMode Mode) : FHandle(OpenLockFile(File)) {
  while (flock(FHandle, Operation(Mode)) != 0) {
    if (errno == EINTR) continue;
    // Saved first, since close may change errno. The handle is closed here because the destructor
    // does not run when a constructor throws.
    int error = errno;
    close(FHandle);
    FHandle = -1;
    throw std::system_error(error, std::generic_category(), "cannot lock " + File.string());
  }
}

TFileLock TFileLock::TryLock(const std::filesystem::path& File, TLockMode Mode, std::chrono::milliseconds Timeout) {
  TFileLock lock;
  lock.FHandle = OpenLockFile(File);
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    // The attempt comes before the deadline check, so a zero timeout still tries once.
    if (flock(lock.FHandle, Operation(Mode) | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      int error = errno;
      lock.Unlock();
      throw std::system_error(error, std::generic_category(), "cannot lock " + File.string());
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  lock.Unlock();
  return lock;
}

TFileLock::~TFileLock() { Unlock(); }

TFileLock::TFileLock(TFileLock&& Other) noexcept : FHandle(Other.FHandle) { Other.FHandle = -1; }

TFileLock& TFileLock::operator=(TFileLock&& Other) noexcept {
  if (this != &Other) {
    Unlock();
    FHandle = Other.FHandle;
    Other.FHandle = -1;
  }
  return *this;
}

// Needs a held lock: with a handle of -1 flock fails and this throws.
void TFileLock::Convert(TLockMode Mode) {
  while (flock(FHandle, Operation(Mode)) != 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "cannot change a file lock");
  }
}

void TFileLock::Unlock() {
  if (FHandle >= 0) {
    close(FHandle);  // closing the only descriptor of the open file releases its lock
    FHandle = -1;
  }
}
