#pragma once
// The languages the programs know: the Windows language identifier kept in memory and the short name stored
// in the settings. (Nothing here depends on the platform, so there is no separate Linux part.)
#include <array>
#include <cstdint>
#include <string>

struct TAvailableLanguage {
  std::int32_t Code;
  const char* InnoSetupName;  // the short name stored in the settings
  const char* DisplayedName;
};

inline constexpr std::array<TAvailableLanguage, 3> AvailableLanguages{{
    {1036, "fr", "Français"},
    {2057, "en", "Anglais"},
    {1031, "de", "Allemand"},
}};

inline constexpr std::uint32_t DefaultLanguageCode = 1036;

// The short name of the language with that identifier; empty when none matches.
std::string LanguageNameFromCode(std::uint32_t Code);
// The identifier of the first language with exactly that short name (case matters); 1036 when none matches.
std::uint32_t LanguageCodeFromName(const std::string& Name);
