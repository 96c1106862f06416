#pragma once
#include <string>
#include <vector>

void GetRunningProcessesLinux(std::vector<std::string>& List);
bool IsProcessRunningMoreThanLinux(const std::string& FileName, int N);
void OpenDocumentLinux(const std::string& PathOrAddress);
bool IsWindowVisibleByCaptionLinux(const std::string& Caption);

// The allocator of a program that receives answers of a few MiB on threads of its own (the server's requests, the
// client's calls): glibc would keep an arena per thread, each holding freed answers, so two bound the memory at
// the same throughput; and an answer is kept in the heap once freed, not given back to the kernel and faulted in
// again page by page at the next one, which costs more than writing it.
void SetAnswerAllocatorLinux();
