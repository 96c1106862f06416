#pragma once
#include <string>

// The program's version as "major.minor.release.build".
std::string GetProgramVersion();
// Its first three parts, "major.minor.release".
std::string GetShortProgramVersion();
// The first three dot-separated parts of a version text; std::out_of_range when it has fewer.
std::string ShortVersionOf(const std::string& Version);
