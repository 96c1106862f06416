/*
 * Converts between TDateTime values, calendar fields and texts. A TDateTime holds the day number
 * in its whole part and the time of day in the size of its fraction, also for days before day 0.
 * Encoding checks the ranges and goes through a day count from 1970; decoding splits the value
 * once, rounded to the millisecond, and the formatting and ISO writing build on that split. ISO
 * texts are read through UTC and the system's time zone into local time, while plain dates are
 * taken as written.
 */
#include "UnitDateUtils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "Regex.h"

namespace {

constexpr int64_t MSecsPerDay = 86400000;

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the previous year, so a leap day falls at
  // the end of the year. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day
// 1, month 1; the last line then moves January and February into the next calendar year, 1970.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far in the era, so that dividing by 365 cannot run into
  // the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// TDateTime day 0 is 1899-12-30, 25569 days before the Unix epoch.
constexpr int64_t UnixEpochDay = 25569;

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, as it indexes the table; callers test it earlier in the same condition.
int DaysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Whole day and milliseconds into that day, with the fraction rounded to the millisecond.
void SplitDateTime(TDateTime value, int64_t& dayNumber, int64_t& msOfDay) {
  // Truncates towards zero rather than down, because the fraction counts forward in time even for
  // negative values: -1.25 is day -1 at 06:00, that is 1899-12-29.
  double whole = std::trunc(value);
  double fraction = std::fabs(value - whole);
  int64_t day = static_cast<int64_t>(whole);
  int64_t ms = std::llround(fraction * MSecsPerDay);
  // Rounding can reach a full day, which would decode as hour 24. So 1.9999999999 becomes day 2
  // with 0 ms.
  if (ms >= MSecsPerDay) {
    ms -= MSecsPerDay;
    day += value < 0 ? -1 : 1;
  }
  // -0.25 (30 Dec 1899, 06:00 written before the origin) is day 0 like 0.25.
  dayNumber = day;
  msOfDay = ms;
}

std::tm LocalTmOf(TDateTime localTime) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(localTime, y, mo, d, h, mi, s, ms);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // Leaves it to mktime to find out whether summer time applies.
  tm.tm_isdst = -1;
  return tm;
}

TDateTime FromLocalTm(const std::tm& tm, int ms) {
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

// Groups 1 to 6 are date and time, 7 the optional fraction digits, 8 the zone. The zone is
// required: a text without one does not match, and TextToDate then reads its date alone.
constexpr const char* IsoBody = R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|[+-]\d{2}:\d{2}))";

int ToInt(const std::string& digits) { return std::stoi(digits); }

TDateTime IsoToLocal(const std::vector<std::string>& g, std::string_view text) {
  const int y = ToInt(g[1]), mo = ToInt(g[2]), d = ToInt(g[3]);
  const int h = ToInt(g[4]), mi = ToInt(g[5]), s = ToInt(g[6]);
  int ms = 0;
  if (!g[7].empty()) {
    // Cuts or pads the fraction to three digits without rounding: "5" gives 500 ms, "123456" gives
    // 123. The cut also keeps long fractions within the range of int.
    std::string digits = g[7].substr(0, 3);
    digits.resize(3, '0');
    ms = ToInt(digits);
  }
  int offsetMinutes = 0;
  const std::string& zone = g[8];
  if (zone != "Z") {
    const int oh = ToInt(zone.substr(1, 2)), om = ToInt(zone.substr(4, 2));
    if (oh > 23 || om > 59) throw EConvertError("\"" + std::string(text) + "\" is not a valid ISO 8601 date");
    offsetMinutes = (oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
  }
  // The pattern only guarantees digits, so ranges are tested here, the month before DaysInMonth
  // uses it.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
    throw EConvertError("\"" + std::string(text) + "\" is not a valid ISO 8601 date");
  // A zone east of Greenwich is ahead of UTC, so its offset is subtracted:
  // 2024-03-01T01:30:00+02:00 becomes 2024-02-29 23:30 UTC.
  const int64_t utcSeconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offsetMinutes * 60;
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) throw EConvertError("\"" + std::string(text) + "\" is out of range");
  return FromLocalTm(local, ms);
}

}  // namespace

// Result is written only on success. 1899-12-30 gives 0 and 1970-01-01 gives 25569.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month)) return false;
  Result = static_cast<double>(DaysFromCivil(Year, Month, Day) + UnixEpochDay);
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime result;
  if (!TryEncodeDate(Year, Month, Day, result)) {
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d is not a valid date", Day, Month, Year);
    throw EConvertError(text);
  }
  return result;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999) return false;
  // A fraction of a day, from 0 to just below 1: 18:00 gives 64800000 / 86400000 = 0.75.
  Result = static_cast<double>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime result;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) {
    char text[64];
    std::snprintf(text, sizeof text, "%d:%d:%d.%d is not a valid time", Hour, Min, Sec, MSec);
    throw EConvertError(text);
  }
  return result;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
  const TDateTime date = EncodeDate(Year, Month, Day);
  const TDateTime time = EncodeTime(Hour, Min, Sec, MSec);
  // Before day 0 the time is subtracted, to match SplitDateTime: 1899-12-29 06:00 is -1 - 0.25 =
  // -1.25. Adding would give -0.75, which decodes as day 0.
  return date >= 0 ? date + time : date - time;
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec) {
  int64_t day, ms;
  SplitDateTime(Value, day, ms);
  CivilFromDays(day - UnixEpochDay, Year, Month, Day);
  // Peels off the units from the smallest up: 21600500 ms leaves 500 ms, then 21600 s, then 360
  // min, then hour 6.
  MSec = static_cast<int>(ms % 1000);
  ms /= 1000;
  Sec = static_cast<int>(ms % 60);
  ms /= 60;
  Min = static_cast<int>(ms % 60);
  Hour = static_cast<int>(ms / 60);
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
  int h, mi, s, ms;
  DecodeDateTime(Value, Year, Month, Day, h, mi, s, ms);
}

// Goes through the full decoding, as DecodeDate does, so a value that rounds up to midnight gives
// 0:00 here and the next day there.
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec) {
  int y, mo, d;
  DecodeDateTime(Value, y, mo, d, Hour, Min, Sec, MSec);
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  return FromLocalTm(local, static_cast<int>(ts.tv_nsec / 1000000));
}

// Gives the offset in force at LocalTime, not the current one: mktime finds the instant, and
// localtime_r reports its distance from UTC in seconds, positive to the east.
int LocalUtcOffsetMinutes(TDateTime LocalTime) {
  std::tm tm = LocalTmOf(LocalTime);
  const std::time_t t = mktime(&tm);
  std::tm check{};
  localtime_r(&t, &check);
  return static_cast<int>(check.tm_gmtoff / 60);
}

std::string FormatDateTime(std::string_view Format, TDateTime Value, const TFormatSettings& Settings) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
  std::string out;
  char buffer[16];
  auto put = [&](const char* fmt, int v) {
    std::snprintf(buffer, sizeof buffer, fmt, v);
    out += buffer;
  };
  // Makes "m" mean minutes when the last field letter was an hour: "hh:mm" gives minutes,
  // "mm/yyyy" the month. Separators and quoted text leave the flag set; another field clears it.
  bool afterHour = false;
  size_t i = 0;
  while (i < Format.size()) {
    const char c = Format[i];
    const char lc = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // Length of the run of one letter, upper and lower case alike; it selects the padding. Other
    // characters are handled one at a time.
    size_t run = 1;
    while (i + run < Format.size() && (Format[i + run] | 0x20) == lc && lc >= 'a' && lc <= 'z') ++run;
    switch (lc) {
      case 'y':
        if (run >= 3)
          put("%04d", y);
        else
          put("%02d", y % 100);
        afterHour = false;
        break;
      case 'm':
        if (afterHour)
          put(run >= 2 ? "%02d" : "%d", mi);
        else
          put(run >= 2 ? "%02d" : "%d", mo);
        afterHour = false;
        break;
      case 'd':
        put(run >= 2 ? "%02d" : "%d", d);
        afterHour = false;
        break;
      case 'h':
        put(run >= 2 ? "%02d" : "%d", h);
        afterHour = true;
        break;
      case 'n':
        put(run >= 2 ? "%02d" : "%d", mi);
        afterHour = false;
        break;
      case 's':
        put(run >= 2 ? "%02d" : "%d", s);
        afterHour = false;
        break;
      case 'z':
        put(run >= 2 ? "%03d" : "%d", ms);
        afterHour = false;
        break;
      case '/': out += Settings.DateSeparator; break;
      case ':': out += Settings.TimeSeparator; break;
      case '"':
      case '\'': {
        // Quoted text is copied unchanged up to the same quote mark, or to the end of the format
        // if none follows. The run then spans the quotes too, so 'T' advances by 3.
        const size_t end = Format.find(c, i + 1);
        const size_t stop = end == std::string_view::npos ? Format.size() : end;
        out.append(Format.substr(i + 1, stop - i - 1));
        run = stop - i + (end == std::string_view::npos ? 0 : 1);
        break;
      }
      default: out.append(Format.substr(i, run)); break;
    }
    i += run;
  }
  return out;
}

bool TryStrToDate(std::string_view Text, TDateTime& Result, const TFormatSettings& Settings) {
  // Order of the parts from the short date format's letters.
  std::string order;
  // Keeps the first occurrence of each letter: "dd/mm/yyyy" gives "dmy". A format lacking one of
  // the three parts makes every text fail.
  for (const char c : Settings.ShortDateFormat) {
    const char lc = static_cast<char>(c | 0x20);
    if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos) order += lc;
  }
  if (order.size() != 3) return false;
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  int values[3] = {0, 0, 0};
  int digitsOf[3] = {0, 0, 0};
  int part = 0;
  // Accepts three parts of one to four digits with single separators between them; anything else,
  // inner spaces included, fails.
  for (const char c : Text) {
    if (c >= '0' && c <= '9') {
      if (digitsOf[part] >= 4) return false;
      values[part] = values[part] * 10 + (c - '0');
      ++digitsOf[part];
    } else if (c == Settings.DateSeparator && part < 2 && digitsOf[part] > 0) {
      ++part;
    } else {
      return false;
    }
  }
  if (part != 2 || digitsOf[2] == 0) return false;
  int y = 0, m = 0, d = 0, yearDigits = 0;
  for (int i = 0; i < 3; ++i) {
    if (order[i] == 'y') {
      y = values[i];
      yearDigits = digitsOf[i];
    } else if (order[i] == 'm') {
      m = values[i];
    } else {
      d = values[i];
    }
  }
  if (yearDigits <= 2) {
    // Two-digit years fall in the 100 years around the current one (50 years back).
    int cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    // With 2024 as the current year, base is 1974: 75 becomes 1975, while 73 gives 1973, lies
    // below base and becomes 2073. Years of three or four digits are taken literally.
    const int base = cy - 50;
    y += base / 100 * 100;
    if (y < base) y += 100;
  }
  return TryEncodeDate(y, m, d, Result);
}

TDateTime StrToDate(std::string_view Text, const TFormatSettings& Settings) {
  TDateTime result;
  if (!TryStrToDate(Text, result, Settings)) throw EConvertError("\"" + std::string(Text) + "\" is not a valid date");
  return result;
}

std::string DateToIsoText(TDateTime LocalTime) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(LocalTime, y, mo, d, h, mi, s, ms);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
  std::string out = text;
  const int offset = LocalUtcOffsetMinutes(LocalTime);
  if (offset == 0) {
    out += 'Z';
  } else {
    // The sign is written separately, so the division works on the absolute value: -210 minutes
    // gives "-03:30".
    const int a = offset < 0 ? -offset : offset;
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
    out += text;
  }
  return out;
}

TDateTime TextToDate(std::string_view Text) {
  static const TRegex iso(IsoBody);
  static const TRegex isoWhole(std::string(R"(^\s*)") + IsoBody + R"(\s*$)");
  static const TRegex yearFirst(R"((\d{4})[-./](\d{2})[-./](\d{2}))");
  static const TRegex dayFirst(R"((\d{2})[-./](\d{2})[-./](\d{4}))");

  // Must come before the plain dates, since an ISO text also contains a year-first date and would
  // lose its time there. An ISO date with other text around it throws instead of falling through.
  if (iso.Search(Text)) {
    const auto whole = isoWhole.Search(Text);
    if (!whole) throw EConvertError("\"" + std::string(Text) + "\" is not a valid ISO 8601 date");
    return IsoToLocal(*whole, Text);
  }
  // The date parts are taken as they stand, whatever the station's order of short dates.
  if (const auto g = yearFirst.Search(Text)) {
    TDateTime result;
    if (!TryEncodeDate(ToInt((*g)[1]), ToInt((*g)[2]), ToInt((*g)[3]), result))
      throw EConvertError("\"" + std::string(Text) + "\" is not a valid date");
    return result;
  }
  if (const auto g = dayFirst.Search(Text)) {
    TDateTime result;
    if (!TryEncodeDate(ToInt((*g)[3]), ToInt((*g)[2]), ToInt((*g)[1]), result))
      throw EConvertError("\"" + std::string(Text) + "\" is not a valid date");
    return result;
  }
  // A text with no recognisable date gives MinDateTime, whereas one that has the form of a date
  // but names an impossible day throws above.
  return MinDateTime;
}
