/*
 * Checks dates held as a count of days, with the time of day as a fraction, and their conversion
 * to and from text. Results that depend on local time run under a TimeZone object, which sets the
 * zone for its scope and restores it afterwards. The tests go from day numbers to formatting and
 * parsing, then to ISO text with offsets, the current time and the settings taken from a locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "UnitDateUtils.h"

namespace {

// Runs a test under a fixed time zone (POSIX rules, so no time-zone database is needed).
class TimeZone {
 public:
  // The setting is process-wide, so the old value is saved first. The call to tzset makes the C
  // library read the new one.
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) Previous = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Runs on leaving the scope, even after a failed ASSERT. A variable that was not set is removed
  // again, because an empty TZ is not the same as none.
  ~TimeZone() {
    if (Previous)
      setenv("TZ", Previous->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> Previous;
};

// POSIX offsets count westwards, so CET-1 is one hour ahead of UTC. Summer time runs from the last
// Sunday of March to the last Sunday of October, at 3:00.
constexpr const char* Paris = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* NewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* Utc = "UTC0";

constexpr double OneMs = 1.0 / 86400000;

}  // namespace

TEST(UnitDateUtils, DayNumbersAtTheEdges) {
  // Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(100, 1, 1), MinDateTime);
  EXPECT_EQ(EncodeDate(2019, 3, 5), 43529);
  EXPECT_EQ(EncodeDate(2000, 2, 29) + 1, EncodeDate(2000, 3, 1));
  TDateTime unused;
  // 1900 divides by 100 but not by 400, so it has no 29 February, whereas 2000 has one.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, unused));
  EXPECT_FALSE(TryEncodeDate(2019, 2, 29, unused));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, unused));
  EXPECT_THROW(EncodeDate(2019, 4, 31), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);

  // Every day from year 100 to 9999 decodes to the date it was built from.
  int y, m, d;
  // Steps of 97 days sample the range in about 37,000 rounds. Whole day numbers are exact in a
  // double, so equality is a fair test.
  for (TDateTime day = MinDateTime; day <= EncodeDate(9999, 12, 31); day += 97) {
    DecodeDate(day, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), day);
  }
  // Before the origin the time stays a positive fraction.
  int h, n, s, ms;
  // The whole part counts days and the fraction is added as time: -1.25 is day -1, 29 December,
  // plus a quarter of a day, 06:00. Plain subtraction would give 18:00 on the 28th.
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, ms}), std::vector<int>({1899, 12, 29, 6, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  DecodeDateTime(EncodeDateTime(2020, 4, 1, 23, 59, 59, 999), y, m, d, h, n, s, ms);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, ms}), std::vector<int>({2020, 4, 1, 23, 59, 59, 999}));
}

TEST(UnitDateUtils, FormatDateTime) {
  TFormatSettings fs;
  // A slash in a format stands for this separator, while a hyphen is copied as it is.
  fs.DateSeparator = '.';
  const TDateTime t = EncodeDateTime(2020, 4, 1, 14, 7, 5, 30);
  const struct {
    const char* format;
    const char* text;
  } rows[] = {
      {"dd/mm/yyyy hh:nn:ss", "01.04.2020 14:07:05"},
      {"yyyy-mm-dd-hh-nn", "2020-04-01-14-07"},
      {"d/m/yy", "1.4.20"},
      {"hh:mm", "14:07"},  // minutes right after an hour
      {"hh:nn:ss.zzz", "14:07:05.030"},
      {"'le' dd \"à\" hh", "le 01 à 14"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatDateTime(r.format, t, fs), r.text) << r.format;
}

TEST(UnitDateUtils, StrToDateFollowsTheShortDateFormat) {
  TFormatSettings dayFirst;
  TFormatSettings monthFirst;
  monthFirst.ShortDateFormat = "mm/dd/yyyy";
  EXPECT_EQ(StrToDate("05/03/2019", dayFirst), EncodeDate(2019, 3, 5));
  EXPECT_EQ(StrToDate(" 5/3/2019 ", dayFirst), EncodeDate(2019, 3, 5));
  EXPECT_EQ(StrToDate("05/03/2019", monthFirst), EncodeDate(2019, 5, 3));
  // Blanks around the date and single digits are accepted above, but another separator, a missing
  // part or a trailing time is refused.
  for (const char* bad : {"", "31/02/2019", "05-03-2019", "05/03", "05/03/2019 10:00", "aa/bb/cccc", "5//2019"})
    EXPECT_THROW(StrToDate(bad, dayFirst), EConvertError) << '"' << bad << '"';
}

TEST(UnitDateUtils, TextToDateUnderAFixedZone) {
  // Texts with an offset are converted to this zone: 13:07 UTC is 14:07 in March, and 12:07 UTC is
  // 14:07 in July. Texts without one give the day alone, dropping any time, and a text with no
  // date gives MinDateTime.
  TimeZone zone(Paris);
  const TDateTime localWinter = EncodeDateTime(2019, 3, 5, 14, 7, 0, 0);
  const TDateTime day = EncodeDate(2019, 3, 5);
  const struct {
    const char* text;
    TDateTime expected;
  } rows[] = {
      {"2019-03-05T14:07:00.000+01:00", localWinter},
      {"2019-03-05T13:07:00.000Z", localWinter},
      {"2019-03-05T08:07:00.000-05:00", localWinter},
      {"2019-03-05T13:07:00Z", localWinter},
      {"2019-03-05T14:07:00.250+01:00", localWinter + 250 * OneMs},
      {"2019-07-05T12:07:00.000Z", EncodeDateTime(2019, 7, 5, 14, 7, 0, 0)},  // summer time
      {"2019-03-05", day},
      {"2019/03/05", day},
      {"05.03.2019", day},
      {"05/03/2019 10:00", day},
      {"né le 05-03-2019", day},
      {"abc", MinDateTime},
      {"", MinDateTime},
  };
  for (const char* order : {"dd/mm/yyyy", "mm/dd/yyyy"}) {
    // The groups are taken as the patterns say, whatever the station's order of short dates.
    const TFormatSettings saved = FormatSettings();
    // FormatSettings gives access to shared settings, so the change must be undone before the next
    // turn.
    FormatSettings().ShortDateFormat = order;
    for (const auto& r : rows)
      EXPECT_NEAR(TextToDate(r.text), r.expected, OneMs / 2) << '"' << r.text << "\" with " << order;
    FormatSettings() = saved;
  }
  // These do contain a date or time pattern, but with impossible values or misplaced text, so they
  // raise an error where "abc" does not.
  for (const char* bad : {"31/02/2019", "2019-13-01", "2019-03-05T25:00:00.000Z", "2019-03-05T14:07:00.000+24:00",
                          "le 2019-03-05T14:07:00.000Z", "2019-02-29T10:00:00Z"})
    EXPECT_THROW(TextToDate(bad), EConvertError) << '"' << bad << '"';
}

TEST(UnitDateUtils, IsoTextRoundTripsInEveryZone) {
  const struct {
    const char* tz;
    const char* winter;
    const char* summer;
  } zones[] = {
      {Paris, "2019-03-05T14:07:00.000+01:00", "2019-07-05T14:07:00.000+02:00"},
      {Utc, "2019-03-05T14:07:00.000Z", "2019-07-05T14:07:00.000Z"},
      {NewYork, "2019-03-05T14:07:00.000-05:00", "2019-07-05T14:07:00.000-04:00"},
      {"IST-5:30", "2019-03-05T14:07:00.000+05:30", "2019-07-05T14:07:00.000+05:30"},
  };
  for (const auto& z : zones) {
    // Lives for one turn of the loop, so the previous zone is back before the next is set.
    TimeZone zone(z.tz);
    const TDateTime winter = EncodeDateTime(2019, 3, 5, 14, 7, 0, 0);
    const TDateTime summer = EncodeDateTime(2019, 7, 5, 14, 7, 0, 0);
    EXPECT_EQ(DateToIsoText(winter), z.winter) << z.tz;
    EXPECT_EQ(DateToIsoText(summer), z.summer) << z.tz;
    // The text carries three decimals, so a time such as Now() may lose up to a millisecond on the
    // way.
    for (const TDateTime t : {winter, summer, EncodeDateTime(1975, 4, 23, 0, 0, 0, 0), Now()})
      EXPECT_NEAR(TextToDate(DateToIsoText(t)), t, OneMs) << z.tz << " " << DateToIsoText(t);
  }
}

TEST(UnitDateUtils, NowIsTheLocalTime) {
  TimeZone zone(NewYork);
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const TDateTime expected = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                            local.tm_min, local.tm_sec, 0);
  // The clock was read in whole seconds and may tick before this call, hence two seconds of
  // tolerance.
  EXPECT_NEAR(Now(), expected, 2.0 / 86400);
  // Offsets are positive to the east: five hours behind UTC is -300.
  EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDate(2019, 1, 1)), -300);
}

TEST(UnitFormatSettings, FromLocale) {
  // The C locale's month-first "%m/%d/%y" is no user's choice: dates stay day-first.
  const TFormatSettings c = FormatSettingsFromLocale("C");
  EXPECT_EQ(c.DecimalSeparator, '.');
  EXPECT_EQ(c.ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(c.DateSeparator, '/');
  const TFormatSettings unknown = FormatSettingsFromLocale("xx_NO.SUCH");
  // An unknown locale falls back to a decimal comma, unlike the C locale's point.
  EXPECT_EQ(unknown.DecimalSeparator, ',');
  EXPECT_EQ(unknown.ShortDateFormat, "dd/mm/yyyy");
}
