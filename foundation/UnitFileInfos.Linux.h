#pragma once
#include <string>

// Programs carry no version resource here: the version is the project's, compiled in.
std::string GetProgramVersionLinux();
