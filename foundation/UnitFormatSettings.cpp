/*
 * Builds the number and date formats from the C library's locale data, starting from the defaults
 * and replacing only what the locale gives in a usable form. FormatSettings does this once and
 * then hands out the same object.
 */
#include "UnitFormatSettings.h"

#include <langinfo.h>
#include <clocale>
#include <locale.h>

namespace {

// "%d/%m/%Y" -> "dd/mm/yyyy" with '/' as separator; false when the pattern is not a plain date.
bool ShortDateFromPattern(const std::string& pattern, TFormatSettings& fs) {
  std::string order;
  char separator = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      const char c = pattern[++i];
      if (c == 'd' || c == 'e')
        order += 'd';
      else if (c == 'm')
        order += 'm';
      else if (c == 'Y' || c == 'y')
        order += 'y';
      else
        return false;
    } else if (separator == 0) {
      // The first literal character becomes the separator and later ones must equal it: "%d.%m.%Y"
      // gives order "dmy" and '.', but "%d. %m. %Y" is refused at the space.
      separator = pattern[i];
    } else if (separator != pattern[i]) {
      return false;
    }
  }
  if (order.size() != 3 || separator == 0) return false;
  std::string format;
  for (const char c : order) {
    if (!format.empty()) format += '/';
    format += c == 'y' ? "yyyy" : (c == 'd' ? "dd" : "mm");
  }
  // Written only after the whole pattern has passed, so a refused one leaves the defaults
  // untouched.
  fs.ShortDateFormat = format;
  fs.DateSeparator = separator;
  return true;
}

}  // namespace

TFormatSettings FormatSettingsFromLocale(const std::string& localeName) {
  TFormatSettings fs;
  locale_t loc = newlocale(LC_ALL_MASK, localeName.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return fs;
  const std::string radix = nl_langinfo_l(RADIXCHAR, loc);
  // A radix of several bytes does not fit the char field; the default comma then stays.
  if (radix.size() == 1) fs.DecimalSeparator = radix[0];
  // The C locale's "%m/%d/%y" is no user's choice: keep day-first dates there.
  const std::string dateFormat = nl_langinfo_l(D_FMT, loc);
  if (dateFormat != "%m/%d/%y") ShortDateFromPattern(dateFormat, fs);
  freelocale(loc);
  return fs;
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = FormatSettingsFromLocale("");
  return settings;
}

void UseClassicNumberLocale() { std::setlocale(LC_NUMERIC, "C"); }
