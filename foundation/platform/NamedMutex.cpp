/*
 * Builds a mutex shared between processes from three file locks. The constructor and Exists take
 * the guard lock first, then test for other openers by trying for an exclusive lock on the
 * ".exists" file. Ownership is separate and is taken later by Wait.
 */
#include "NamedMutex.h"

#include "XdgFolders.h"

#include <cctype>
#include <stdexcept>

namespace {

std::filesystem::path WithExtension(const std::filesystem::path& Base, const char* Extension) {
  return Base.string() + Extension;
}

}  // namespace

std::filesystem::path TNamedMutex::BasePath(const std::string& Name) {
  // Mutex names such as "[{632936CE-...}]" carry brackets and braces; the file name keeps the safe part.
  std::string safe;
  // Names that differ only in dropped characters share the same files: "[{A-1}]" and "A-1" both
  // give "A-1".
  for (unsigned char c : Name)
    if (std::isalnum(c) || c == '-' || c == '_') safe += static_cast<char>(c);
  if (safe.empty()) throw std::invalid_argument("a named mutex needs letters or digits in its name");
  std::filesystem::path folder = XdgRuntimeDir() / "Tessalune";
  EnsureFolder(folder);
  return folder / safe;
}

TNamedMutex::TNamedMutex(const std::string& Name) : FBase(BasePath(Name)) {
  TFileLock guard(WithExtension(FBase, ".guard"), TLockMode::lmExclusive);
  FExists = TFileLock::TryLock(WithExtension(FBase, ".exists"), TLockMode::lmExclusive, std::chrono::milliseconds(0));
  if (FExists.Held()) {
    // Converting drops the lock for a moment; the guard keeps other openers from slipping in.
    FExists.Convert(TLockMode::lmShared);
  } else {
    FAlreadyExisted = true;
    FExists = TFileLock(WithExtension(FBase, ".exists"), TLockMode::lmShared);
  }
}

bool TNamedMutex::Wait(std::chrono::milliseconds Timeout) {
  // Ownership is not counted: after repeated waits one Release gives it up.
  if (FOwner.Held()) return true;
  FOwner = TFileLock::TryLock(WithExtension(FBase, ".owner"), TLockMode::lmExclusive, Timeout);
  return FOwner.Held();
}

bool TNamedMutex::Exists(const std::string& Name) {
  std::filesystem::path base = BasePath(Name);
  TFileLock guard(WithExtension(base, ".guard"), TLockMode::lmExclusive);
  // Declared after the guard, so it is destroyed first and no opener meets the probe's exclusive
  // lock.
  TFileLock probe =
      TFileLock::TryLock(WithExtension(base, ".exists"), TLockMode::lmExclusive, std::chrono::milliseconds(0));
  return !probe.Held();
}
