#pragma once
// The station's number and date formats (the user's regional settings), held in one object that
// the whole program reads and that tests set to fixed values.

#include <stdexcept>
#include <string>

// A text that does not convert to a number or a date.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFormatSettings {
  char DecimalSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // Day, month and year order of short dates, in the tokens of FormatDateTime ("dd/mm/yyyy").
  // A '/' stands for DateSeparator.
  std::string ShortDateFormat = "dd/mm/yyyy";
};

// The station's formats, taken from the user's locale at first use (day-first dates and a comma
// when the locale says nothing useful, as on the French stations the system was made for).
TFormatSettings& FormatSettings();

// Formats of a locale name ("" = the user's environment); falls back to the defaults above.
TFormatSettings FormatSettingsFromLocale(const std::string& localeName);

// Sets the C library's number conversions back to the C locale. A toolkit that takes the locale from the
// environment (Qt's application object does) would otherwise have any stray "%f" or strtod of a library write and
// read commas on a French station; our own conversions never read the locale, this is the guard behind them.
void UseClassicNumberLocale();
