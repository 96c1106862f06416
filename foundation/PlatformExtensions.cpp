/*
 * Passes each platform-neutral call straight to its Linux counterpart with the arguments
 * unchanged, so callers need only the neutral header.
 */
#include "PlatformExtensions.h"

#include "PlatformExtensions.Linux.h"

void GetRunningProcesses(std::vector<std::string>& List) { GetRunningProcessesLinux(List); }

bool IsProcessRunningMoreThan(const std::string& FileName, int N) { return IsProcessRunningMoreThanLinux(FileName, N); }

void OpenDocument(const std::string& PathOrAddress) { OpenDocumentLinux(PathOrAddress); }

bool IsWindowVisibleByCaption(const std::string& Caption) { return IsWindowVisibleByCaptionLinux(Caption); }
