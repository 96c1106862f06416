#pragma once
#include <string>
#include <vector>

void GetRunningProcessesLinux(std::vector<std::string>& List);
bool IsProcessRunningMoreThanLinux(const std::string& FileName, int N);
void OpenDocumentLinux(const std::string& PathOrAddress);
bool IsWindowVisibleByCaptionLinux(const std::string& Caption);
