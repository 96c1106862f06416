#pragma once
// Per-user folders of the freedesktop base-directory layout, read from the environment at every call
// (tests and programs may point them elsewhere before they start).
#include <filesystem>
#include <sys/types.h>

// $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path XdgConfigHome();
// $XDG_DATA_HOME, else ~/.local/share
std::filesystem::path XdgDataHome();
// $XDG_RUNTIME_DIR, else a private folder /tmp/tessalune-<uid> (created 0700 and checked to be ours)
std::filesystem::path XdgRuntimeDir();

// Creates Folder and any missing parents with Mode; an existing folder is left as it is.
// Throws std::system_error naming the folder when one cannot be created.
void EnsureFolder(const std::filesystem::path& Folder, mode_t Mode = 0700);
