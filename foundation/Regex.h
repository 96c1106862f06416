#pragma once
// A compiled PCRE2 pattern, the system's one regular-expression engine for the patterns of the program's own
// texts (dates, command lines). Matching is thread-safe: each search has its own match data.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

class TRegex {
 public:
  // Throws std::logic_error for a pattern PCRE2 refuses (a fault of the program, not of its input).
  explicit TRegex(std::string_view Pattern, bool IgnoreCase = false);
  ~TRegex();
  TRegex(TRegex&&) noexcept;
  TRegex& operator=(TRegex&&) noexcept;

  // Groups of the first match (group 0 the whole match, an unset group empty), or nothing.
  std::optional<std::vector<std::string>> Search(std::string_view Text) const;

 private:
  struct TFree {
    void operator()(pcre2_real_code_8* Code) const;
  };
  std::unique_ptr<pcre2_real_code_8, TFree> FCode;
};
