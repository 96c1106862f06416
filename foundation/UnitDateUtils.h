#pragma once
// Dates: one date type for the whole system and its conversions to and from text.

#include <string>
#include <string_view>

#include "UnitFormatSettings.h"

// Days since 30 December 1899, the time of day as the fraction: stored files carry these day numbers.
// A date before the origin keeps its time as a positive fraction (-1.25 is 29 Dec 1899, 06:00).
using TDateTime = double;

// 1 January 100, 00:00: the smallest date, which TextToDate gives for a text holding no date.
constexpr TDateTime MinDateTime = -657434.0;

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
// Throws EConvertError for a date that does not exist (years 1 to 9999).
TDateTime EncodeDate(int Year, int Month, int Day);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec);

// Current local date and time, to the millisecond.
TDateTime Now();

// Offset of local time from UTC, in minutes, at the given local date-time (the station's time zone).
int LocalUtcOffsetMinutes(TDateTime LocalTime);

// Date-time as text: yyyy yy mm m dd d hh h nn n ss s zzz z; "m"/"mm" right after an hour token
// (separators aside) are minutes; '/' writes DateSeparator, ':' TimeSeparator; text in '...' or "..."
// is written as it stands; any other character is written as it stands.
std::string FormatDateTime(std::string_view Format, TDateTime Value,
                           const TFormatSettings& Settings = FormatSettings());

// Date text in the short date format (day, month and year in its order, DateSeparator between).
// Throws EConvertError for a text that is not such a date.
TDateTime StrToDate(std::string_view Text, const TFormatSettings& Settings = FormatSettings());
bool TryStrToDate(std::string_view Text, TDateTime& Result, const TFormatSettings& Settings = FormatSettings());

// Local date-time as ISO 8601 with milliseconds and the station's UTC offset at that moment:
// 2019-03-05T14:07:00.000+01:00, or ...Z at offset zero.
std::string DateToIsoText(TDateTime LocalTime);

// Date-time from a text, in local time:
// 1. an ISO 8601 date-time (milliseconds optional; "Z", "+hh:mm" or "-hh:mm") anywhere in the text:
//    the whole text must be that date-time, converted to local time;
// 2. else a year-first date "yyyy-mm-dd" (separators '-', '.', '/') anywhere in the text: that date;
// 3. else a day-first date "dd-mm-yyyy" (same separators): that date;
// 4. else MinDateTime (the text holds no date).
// A text that shows a date that does not exist (31/02/2019, or a malformed ISO text) throws EConvertError.
TDateTime TextToDate(std::string_view Text);
