/*
 * Resolves the per-user folders: an absolute path in the environment wins, otherwise the config
 * and data folders fall back to the home folder, and the runtime folder to one in /tmp that is
 * created and checked here. Config and data paths are returned without being created; EnsureFolder
 * does that for a caller that needs them.
 */
#include "XdgFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::filesystem::path HomeFolder() {
  // An unset, empty or relative HOME is passed over for the password database entry.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  throw std::system_error(ENOENT, std::generic_category(), "no home folder for this user");
}

// The base-directory rules ignore relative values.
std::filesystem::path FromEnvironment(const char* Name, const char* Fallback) {
  if (const char* value = std::getenv(Name); value && *value == '/') return value;
  return HomeFolder() / Fallback;
}

}  // namespace

std::filesystem::path XdgConfigHome() { return FromEnvironment("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path XdgDataHome() { return FromEnvironment("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path XdgRuntimeDir() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && *value == '/') return value;
  // /tmp is shared by every user: the folder must be a real folder of ours that nobody else can enter,
  // or another user could squat the lock files of our named mutexes.
  std::filesystem::path folder = "/tmp/tessalune-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "cannot create " + folder.string());
  struct stat st {};
  // lstat examines the name itself, so a symbolic link fails the folder test below instead of
  // being followed.
  if (lstat(folder.c_str(), &st) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot examine " + folder.string());
  // Mode 0755 leaves 0755 & 077 = 055 and is refused; 0700 leaves 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    throw std::system_error(EPERM, std::generic_category(), folder.string() + " is not a private folder of this user");
  return folder;
}

void EnsureFolder(const std::filesystem::path& Folder, mode_t Mode) {
  std::filesystem::path partial;
  for (const auto& part : Folder.lexically_normal()) {
    partial /= part;
    // A trailing slash yields an empty last part, and the root needs no mkdir.
    if (part.empty() || partial == partial.root_path()) continue;
    if (mkdir(partial.c_str(), Mode) == 0 || errno == EEXIST) {
      struct stat st {};
      // EEXIST is also the answer for a plain file, hence the type check; stat follows links, so a
      // link to a folder passes.
      if (stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      throw std::system_error(ENOTDIR, std::generic_category(), "cannot create folder " + partial.string());
    }
    throw std::system_error(errno, std::generic_category(), "cannot create folder " + partial.string());
  }
}
