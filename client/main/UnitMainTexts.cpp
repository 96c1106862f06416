/*
 * Replaces each "%s" with the next argument: "%s/%s" with "a" alone gives "a/", and surplus
 * arguments are ignored.
 */
#include "UnitMainTexts.h"

std::string FormatText(std::string_view Pattern, std::initializer_list<std::string> Arguments) {
  std::string out;
  auto next = Arguments.begin();
  for (std::size_t i = 0; i < Pattern.size(); ++i) {
    if (Pattern[i] == '%' && i + 1 < Pattern.size() && Pattern[i + 1] == 's') {
      if (next != Arguments.end()) out += *next++;
      ++i;
    } else {
      out += Pattern[i];
    }
  }
  return out;
}
