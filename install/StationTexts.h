#pragma once
// The station command's messages, in the station's language: the language of its settings when they name one,
// else the system locale's (French for a French locale, English for any other).
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

enum class TStationLanguage { slFrench, slEnglish };

// The language of the settings store's value "Language" (English for an English one, French otherwise, as the
// client shows it); without a readable value, the one of LC_ALL, LC_MESSAGES or LANG, the first that is set.
[[nodiscard]] TStationLanguage StationLanguage(const std::filesystem::path& Store);

// The message of Key in that language, each "%s" replaced by the next of Values; "" for an unknown key.
[[nodiscard]] std::string StationText(std::string_view Key, TStationLanguage Language,
                                      std::initializer_list<std::string> Values = {});
