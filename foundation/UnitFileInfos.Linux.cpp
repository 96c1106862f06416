/*
 * Joins the compiled-in version numbers with dots, taking 0 as the build number when none is
 * defined.
 */
#include "UnitFileInfos.Linux.h"

#include "TessaluneVersion.h"

#ifndef TESSALUNE_VERSION_BUILD
#define TESSALUNE_VERSION_BUILD 0
#endif

std::string GetProgramVersionLinux() {
  return std::to_string(TESSALUNE_VERSION_MAJOR) + "." + std::to_string(TESSALUNE_VERSION_MINOR) + "." +
         std::to_string(TESSALUNE_VERSION_PATCH) + "." + std::to_string(TESSALUNE_VERSION_BUILD);
}
