/*
 * Cuts the four-part program version down to its first three parts.
 */
#include "UnitFileInfos.h"

#include "UnitFileInfos.Linux.h"

#include <stdexcept>
#include <vector>

std::string GetProgramVersion() { return GetProgramVersionLinux(); }

std::string GetShortProgramVersion() { return ShortVersionOf(GetProgramVersion()); }

std::string ShortVersionOf(const std::string& Version) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = Version.find('.', start);
    parts.push_back(Version.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 3) throw std::out_of_range("version \"" + Version + "\" has fewer than three parts");
  return parts[0] + "." + parts[1] + "." + parts[2];
}
