#include "UnitCommonTypes.Linux.h"

#include "NamedMutex.h"
#include "NetworkAddresses.h"
#include "XdgFolders.h"

#include <memory>
#include <mutex>
#include <stdexcept>

std::string GetDataFolder() {
  const std::filesystem::path folder = XdgDataHome() / "Ostrevane" / "Tessalune";
  EnsureFolder(folder, 0700);
  return folder.string();
}

std::string GetLocalIPAddress() {
  std::string address = FirstNonLoopbackIPv4();
  return address.empty() ? "127.0.0.1" : address;
}

namespace {
std::mutex BusyLock;
std::unique_ptr<TNamedMutex> BusyMutex;  // the marker while this process holds it
}  // namespace

bool SetBusyMutex(bool Busy, const void* Owner, std::chrono::milliseconds Timeout) {
  if (!Owner) throw std::invalid_argument("the busy marker is taken or released only for its holder");
  std::lock_guard guard(BusyLock);
  if (!Busy) {
    BusyMutex.reset();  // releases ownership and closes it
    return true;
  }
  // Held already: keep the one marker rather than leaking a second one that would wait on the first.
  if (BusyMutex) return true;
  auto marker = std::make_unique<TNamedMutex>(BusyMutexName);
  if (!marker->Wait(Timeout)) return false;
  BusyMutex = std::move(marker);
  return true;
}
