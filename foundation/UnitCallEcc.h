#pragma once
// The one place that loads the keratometry library, calls its entry "ComputeKeratometry" and frees it again.

#include <string>

// File name of the keratometry library, looked for beside the calling program.
inline constexpr const char* KeratometryLibraryName = "libTessaluneEcc.so";

// Topographer kinds the library understands (the TTopographs identifiers).
inline constexpr int KeratometryTopoTms4 = 1;
inline constexpr int KeratometryTopoKeratron = 2;
inline constexpr int KeratometryTopoMedmont = 3;

// Calls the library of LibraryFolder (an empty folder means the default folder below, never the current
// directory nor the library search path). The five outputs are set to 0 first, then to the library's results
// narrowed to float. Raises std::runtime_error when the library is missing, cannot be loaded, lacks the entry,
// or reports a failure; the library is freed in every case.
void CallComputeKeratometry(int Topo, const std::string& P1, const std::string& P2, const std::string& P3,
                            const std::string& P4, float& Theta, float& Kf, float& Ks, float& Ef, float& Es,
                            const std::string& LibraryFolder);

// Default folder of the library: the calling program's own folder, unless a folder was set here
// (the tests point it at the build's dist folder; an empty text restores the default).
void SetDefaultKeratometryFolder(const std::string& Folder);
std::string DefaultKeratometryFolder();

// Folder for the link program, which is installed in a subfolder of the client: its own folder when the
// library is there, else the parent folder.
std::string KeratometryFolderOwnOrParent(const std::string& ProgramFolder);
