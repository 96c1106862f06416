/*
 * Runs one keratometry calculation in a library loaded for that call alone. The folder comes from
 * the argument, else from the override, else from the running program's location; then the file is
 * checked, loaded and its entry called. The override is the only state kept between calls, and a
 * mutex guards it.
 */
#include "UnitCallEcc.h"

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The entry as our library exports it: C calling convention, a status result (0 success).
using TComputeKeratometryEntry = std::int32_t (*)(std::int32_t Topo, const char* P1, const char* P2, const char* P3,
                                                  const char* P4, double* Theta, double* Kf, double* Ks, double* Ef,
                                                  double* Es);

std::mutex DefaultFolderLock;
std::string DefaultFolderOverride;

std::string OwnProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

// Unloads the library on every way out, including the throws after loading. A failed dlopen leaves
// Handle null, which must not reach dlclose.
struct TLibraryHandle {
  void* Handle = nullptr;
  ~TLibraryHandle() {
    if (Handle) dlclose(Handle);
  }
};

}  // namespace

void SetDefaultKeratometryFolder(const std::string& Folder) {
  std::lock_guard lock(DefaultFolderLock);
  DefaultFolderOverride = Folder;
}

std::string DefaultKeratometryFolder() {
  {
    std::lock_guard lock(DefaultFolderLock);
    if (!DefaultFolderOverride.empty()) return DefaultFolderOverride;
  }
  return OwnProgramFolder();
}

// The parent is returned without looking for the library there; a missing file shows up only in
// the later call. ProgramFolder needs to come without a trailing separator, because the parent of
// "client/link/" is "client/link", not "client".
std::string KeratometryFolderOwnOrParent(const std::string& ProgramFolder) {
  std::error_code ec;
  fs::path own(ProgramFolder);
  if (fs::is_regular_file(own / KeratometryLibraryName, ec)) return own.string();
  return own.parent_path().string();
}

void CallComputeKeratometry(int Topo, const std::string& P1, const std::string& P2, const std::string& P3,
                            const std::string& P4, float& Theta, float& Kf, float& Ks, float& Ef, float& Es,
                            const std::string& LibraryFolder) {
  // Cleared before anything can throw, and filled only after a zero status, so a caller that
  // catches the error finds zeros rather than values of an earlier calculation.
  Theta = Kf = Ks = Ef = Es = 0;

  // Always an absolute path: a bare name would let dlopen search the library path and the current directory.
  fs::path folder = LibraryFolder.empty() ? fs::path(DefaultKeratometryFolder()) : fs::path(LibraryFolder);
  std::error_code ec;
  fs::path library = fs::absolute(folder / KeratometryLibraryName, ec);
  if (ec || !fs::is_regular_file(library, ec)) throw std::runtime_error("La dll de calcul n'est pas présente.");

  TLibraryHandle lib;
  // RTLD_NOW makes an unresolved symbol fail here, where it is reported, instead of in the middle
  // of the calculation.
  lib.Handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib.Handle) throw std::runtime_error("Le chargement du module de calcul d'excentricité a échoué.");

  auto entry = reinterpret_cast<TComputeKeratometryEntry>(dlsym(lib.Handle, "ComputeKeratometry"));
  if (!entry) throw std::runtime_error("Le chargement de la fonction de calcul d'excentricité a échoué.");

  // Paths go to the library as the file system's own bytes, so it opens exactly the files we wrote.
  double results[5] = {0, 0, 0, 0, 0};
  std::int32_t status = entry(Topo, P1.c_str(), P2.c_str(), P3.c_str(), P4.c_str(), &results[0], &results[1],
                              &results[2], &results[3], &results[4]);
  if (status != 0) throw std::runtime_error("Le calcul d'excentricité a échoué (code " + std::to_string(status) + ").");

  Theta = float(results[0]);
  Kf = float(results[1]);
  Ks = float(results[2]);
  Ef = float(results[3]);
  Es = float(results[4]);
}
