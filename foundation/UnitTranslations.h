#pragma once
// The translation table behind TranslateConstant: French texts compiled into the program, English
// texts read from "languages/English.lng" beside the program.
//
// Language file format (UTF-8, an optional byte-order mark):
//   ; a comment line
//   [Constants]
//   Key=Text
// Only the "[Constants]" section holds texts; a key runs up to the first '=' (blanks around it are
// dropped), the text is everything after it. In a text "\n" is a line break and "\\" a backslash.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t LanguageFrench = 1036;
constexpr uint32_t LanguageEnglish = 2057;

struct TLanguageTable {
  std::map<std::string, std::string, std::less<>> Constants;
  // Keys in the order the file gives them (duplicates appear once).
  std::vector<std::string> Keys;
  // What was wrong with the file, one text per fault (a line without '=', a duplicate key...).
  // The first occurrence of a duplicate key wins.
  std::vector<std::string> Problems;
};

TLanguageTable ParseLanguageText(std::string_view Text);

// Interface language: a Windows language identifier. English for every English identifier
// (1033, 2057...), French for any other value: French is the program's own language.
void SetTranslationLanguage(uint32_t LanguageCode);
uint32_t TranslationLanguage();

// Folder holding "English.lng"; by default the "languages" folder beside the running program.
// Setting it drops an English table already read, so the next look-up reads the new file.
void SetLanguageFolder(const std::filesystem::path& Folder);
std::filesystem::path LanguageFolder();

// Reads the English language file now; False (and the reason in Error) when it cannot be read.
// Look-ups then fall back to the French texts.
bool RegisterEnglishLanguageFile(std::string* Error = nullptr);

// The stored text of a constant in the current language, unchanged; a key the current language
// lacks falls back to the French text; nothing when neither table has it.
std::optional<std::string> FindTranslation(std::string_view Key);

// The compiled-in French table.
const TLanguageTable& FrenchTable();
