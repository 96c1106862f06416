#pragma once
// Processes and windows of the station.
#include <string>
#include <vector>

// Appends the executable file name (without folder) of every running process.
void GetRunningProcesses(std::vector<std::string>& List);
// True when more than N running processes have that executable name (without regard to case;
// a ".exe" ending on either side is ignored, since our programs have none).
bool IsProcessRunningMoreThan(const std::string& FileName, int N);
// Hands a path or an address to the desktop's opener; the result is not reported.
void OpenDocument(const std::string& PathOrAddress);
// Whether a visible top-level window has this title (without regard to case).
bool IsWindowVisibleByCaption(const std::string& Caption);
