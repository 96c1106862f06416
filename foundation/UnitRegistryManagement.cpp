/*
 * Both lookups scan AvailableLanguages from the front but fail differently: an unknown code gives
 * empty text, an unknown name the default code 1036.
 */
#include "UnitRegistryManagement.h"

std::string LanguageNameFromCode(std::uint32_t Code) {
  for (const auto& language : AvailableLanguages)
    if (static_cast<std::uint32_t>(language.Code) == Code) return language.InnoSetupName;
  return {};
}

std::uint32_t LanguageCodeFromName(const std::string& Name) {
  for (const auto& language : AvailableLanguages)
    if (Name == language.InnoSetupName) return static_cast<std::uint32_t>(language.Code);
  return DefaultLanguageCode;
}
