/*
 * Parses language files of Key=Text lines and looks up translations by key. FindTranslation tries
 * the English table when the current language is English, then the French one embedded in the
 * program. The language, folder and English table share one TState behind a mutex. Functions
 * ending in Locked expect the caller to hold that mutex already and must not take it again.
 */
#include "TextHelpers.h"
#include "UnitTranslations.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace tessalune::embedded {
extern const std::string_view FrenchLng;
}

namespace {

// Works in one pass from the left, so a doubled backslash followed by n gives a backslash and the
// letter n, not a line break. A backslash before any other character, or at the end, is kept.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
      out += s[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  // Following the link makes the folder independent of where the program was started; the current
  // directory serves only when the link cannot be read.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

struct TState {
  std::mutex Lock;
  uint32_t Language = LanguageFrench;
  std::optional<std::filesystem::path> Folder;
  // Set even when loading fails, so that a missing file is not opened again at each lookup.
  bool EnglishTried = false;
  std::optional<TLanguageTable> English;
};

TState& State() {
  static TState state;
  return state;
}

bool IsEnglish(uint32_t code) {
  // The low 10 bits hold the primary language: 2057 is 0x809 and gives 0x09, while 1036 is 0x40C
  // and gives 0x0C.
  return (code & 0x3FF) == 0x09;  // primary language identifier of English
}

std::filesystem::path FolderLocked(TState& s) {
  if (!s.Folder) s.Folder = ProgramFolder() / "languages";
  return *s.Folder;
}

bool LoadEnglishLocked(TState& s, std::string* error) {
  s.EnglishTried = true;
  // The old table goes first, so a failed reload leaves none and lookups fall back to French.
  s.English.reset();
  const auto file = FolderLocked(s) / "English.lng";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + file.string();
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  s.English = ParseLanguageText(text.str());
  if (error) error->clear();
  return true;
}

}  // namespace

TLanguageTable ParseLanguageText(std::string_view Text) {
  TLanguageTable table;
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  bool inConstants = false;
  int lineNumber = 0;
  while (!Text.empty()) {
    const size_t end = Text.find('\n');
    std::string_view line = Text.substr(0, end);
    Text.remove_prefix(end == std::string_view::npos ? Text.size() : end + 1);
    ++lineNumber;
    const std::string_view trimmed = TrimView(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    if (trimmed.front() == '[') {
      inConstants = trimmed == "[Constants]";
      continue;
    }
    if (!inConstants) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || TrimView(line.substr(0, eq)).empty()) {
      table.Problems.push_back("line " + std::to_string(lineNumber) + ": no Key=Text");
      continue;
    }
    std::string key(TrimView(line.substr(0, eq)));
    std::string_view value = line.substr(eq + 1);
    // Unlike the key, the text keeps its blanks; only the carriage return of a Windows line end is
    // removed.
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    // The first text of a key wins; later ones are only reported in Problems.
    if (table.Constants.count(key)) {
      table.Problems.push_back("line " + std::to_string(lineNumber) + ": duplicate key " + key);
      continue;
    }
    // The key is copied here before the next line moves it away.
    table.Keys.push_back(key);
    table.Constants.emplace(std::move(key), Unescape(value));
  }
  return table;
}

const TLanguageTable& FrenchTable() {
  static const TLanguageTable table = ParseLanguageText(tessalune::embedded::FrenchLng);
  return table;
}

void SetTranslationLanguage(uint32_t LanguageCode) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  s.Language = LanguageCode;
}

uint32_t TranslationLanguage() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  return s.Language;
}

void SetLanguageFolder(const std::filesystem::path& Folder) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  s.Folder = Folder;
  // Makes the next English lookup read the file from the new folder.
  s.EnglishTried = false;
  s.English.reset();
}

std::filesystem::path LanguageFolder() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  return FolderLocked(s);
}

bool RegisterEnglishLanguageFile(std::string* Error) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  return LoadEnglishLocked(s, Error);
}

std::optional<std::string> FindTranslation(std::string_view Key) {
  {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    if (IsEnglish(s.Language)) {
      if (!s.EnglishTried) LoadEnglishLocked(s, nullptr);
      if (s.English) {
        const auto it = s.English->Constants.find(Key);
        if (it != s.English->Constants.end()) return it->second;
      }
    }
  }
  // Reached for every language but English, and for English when the file or the key is missing.
  // The table does not change once built, so it is read after the lock is released.
  const auto& french = FrenchTable().Constants;
  const auto it = french.find(Key);
  if (it != french.end()) return it->second;
  return std::nullopt;
}
