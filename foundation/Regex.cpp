/*
 * Compiles a pattern once in the constructor and keeps it for any number of searches; each search
 * allocates match data of its own and copies the groups out, so results outlive the searched text.
 */
#include "Regex.h"

// Must precede the include: pcre2.h maps its generic names to the 8-bit functions by this value.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

void TRegex::TFree::operator()(pcre2_real_code_8* Code) const { pcre2_code_free(Code); }

TRegex::TRegex(std::string_view Pattern, bool IgnoreCase) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                            IgnoreCase ? PCRE2_CASELESS : 0, &error, &offset, nullptr));
  if (!FCode) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::logic_error("bad pattern " + std::string(Pattern) + ": " + reinterpret_cast<const char*>(message));
  }
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

std::optional<std::vector<std::string>> TRegex::Search(std::string_view Text) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(FCode.get(), nullptr), &pcre2_match_data_free);
  const int rc =
      pcre2_match(FCode.get(), reinterpret_cast<PCRE2_SPTR>(Text.data()), Text.size(), 0, 0, data.get(), nullptr);
  // Errors count as no match. Otherwise rc is the highest group that matched plus one, so the
  // result ends there: (a)|(b) on "a" gives two entries, not three.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
  std::vector<std::string> groups;
  for (int i = 0; i < rc; ++i) {
    if (ov[2 * i] == PCRE2_UNSET)
      groups.emplace_back();
    else
      groups.emplace_back(Text.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
  }
  return groups;
}
