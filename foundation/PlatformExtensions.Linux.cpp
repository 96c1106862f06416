#include "PlatformExtensions.Linux.h"

#include "Processes.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>

namespace {

std::string ComparableName(std::string Name) {
  std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".exe") == 0) Name.resize(Name.size() - 4);
  return Name;
}

}  // namespace

void GetRunningProcessesLinux(std::vector<std::string>& List) {
  std::vector<std::string> names = ListProcessNames();
  List.insert(List.end(), names.begin(), names.end());
}

bool IsProcessRunningMoreThanLinux(const std::string& FileName, int N) {
  const std::string wanted = ComparableName(FileName);
  int count = 0;
  for (const auto& name : ListProcessNames())
    if (ComparableName(name) == wanted) ++count;
  return count > N;
}

void OpenDocumentLinux(const std::string& PathOrAddress) {
  if (!PathOrAddress.empty())
    SpawnDetached({"xdg-open", PathOrAddress[0] == '-' ? "./" + PathOrAddress : PathOrAddress});
}

bool IsWindowVisibleByCaptionLinux(const std::string& Caption) {
  // An X11 or Wayland client cannot walk the windows of other programs the way Windows lets one: there is
  // no portable list of foreign top-level windows, so a window of another program is never found here.
  // The Qt client checks its own windows itself.
  return false;
}

void SetAnswerAllocatorLinux() {
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
}
