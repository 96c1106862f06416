/*
 * Compares floats within the tolerance CompareEpsilon and converts decimal numbers to and from
 * text. The comparisons widen both floats to double before subtracting, and InRangeEps is put
 * together from the four ordering ones. For text, TryStrToFloat does the parsing; StrToFloat,
 * StrToFloatDef and VariantToSingle differ in what they make of a failure. The functions share no
 * state.
 */
#include "UnitMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>

bool GreaterThanEps(float A, float B) {
  return static_cast<double>(A) - static_cast<double>(B) > CompareEpsilon;  // NaN compares False
}

bool LessThanEps(float A, float B) { return static_cast<double>(B) - static_cast<double>(A) > CompareEpsilon; }

bool GreaterOrEqualEps(float A, float B) {
  if (std::isnan(A)) return false;
  if (std::isnan(B)) return true;
  return static_cast<double>(A) - static_cast<double>(B) >= -CompareEpsilon;
}

bool LessOrEqualEps(float A, float B) {
  // A subtraction with NaN compares false, so the true result has to be given before it.
  if (std::isnan(A) || std::isnan(B)) return true;
  return static_cast<double>(B) - static_cast<double>(A) >= -CompareEpsilon;
}

bool SameValueNaN(float A, float B, float Epsilon) {
  if (std::isnan(A) || std::isnan(B)) return std::isnan(A) && std::isnan(B);
  return std::fabs(static_cast<double>(A) - static_cast<double>(B)) <= static_cast<double>(Epsilon);
}

bool InRangeEps(float Value, float Bound1, float Bound2, bool Bound1Inclusive, bool Bound2Inclusive) {
  if (std::isnan(Value)) return false;
  float low = Bound1, high = Bound2;
  bool lowInclusive = Bound1Inclusive, highInclusive = Bound2Inclusive;
  // Each inclusive flag moves with its bound. With Bound1 = 10 inclusive and Bound2 = 5 exclusive,
  // the range becomes 5 exclusive to 10 inclusive, so 10 is inside and 5 is not.
  if (low > high) {
    std::swap(low, high);
    std::swap(lowInclusive, highInclusive);
  }
  // A NaN bound is never swapped. When inclusive it leaves its side open; when exclusive it makes
  // the result false.
  const bool aboveLow = lowInclusive ? GreaterOrEqualEps(Value, low) : GreaterThanEps(Value, low);
  const bool belowHigh = highInclusive ? LessOrEqualEps(Value, high) : LessThanEps(Value, high);
  return aboveLow && belowHigh;
}

std::string ToLocalDecimal(std::string_view Text, const TFormatSettings& Settings) {
  std::string out(Text);
  for (char& c : out)
    if (c == '.' || c == ',') c = Settings.DecimalSeparator;
  return out;
}

std::string FixedDecimalText(double Value, int Decimals) {
  if (!std::isfinite(Value)) return {};
  // Room for the 309 integer digits of the largest double and the decimals asked for.
  char buffer[400];
  // A sign, 309 digits, the point and 60 decimals take 371 characters, so the clamp on Decimals
  // keeps the text within the buffer.
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, std::clamp(Decimals, 0, 60));
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

bool TryStrToFloat(std::string_view Text, double& Value) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r')) Text.remove_suffix(1);
  std::string s(Text);
  int separators = 0;
  for (char& c : s) {
    if (c == ',' || c == '.') {
      c = '.';
      ++separators;
    } else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')) {
      // Refusing other letters keeps out "inf" and "nan", which from_chars would accept.
      return false;
    }
  }
  if (s.empty() || separators > 1) return false;
  const char* begin = s.data();
  // from_chars takes no leading plus, so it is skipped below; without this test "+-5" would then
  // pass as -5.
  if (*begin == '+' && (s.size() == 1 || s[1] == '-' || s[1] == '+')) return false;
  if (*begin == '+') ++begin;
  double v = 0;
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), v);
  // from_chars stops at the first character that does not fit: "1-2" gives 1 with text left over
  // and is refused. Value is written only on success.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

double StrToFloat(std::string_view Text) {
  double v = 0;
  if (!TryStrToFloat(Text, v)) throw EConvertError("\"" + std::string(Text) + "\" is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::string_view Text, double Default) {
  double v = 0;
  return TryStrToFloat(Text, v) ? v : Default;
}

float LinearInterpolation(float X, float X1, float Y1, float X2, float Y2) {
  if (X2 == X1) return Y1;
  // X may lie outside X1..X2: through (1, 10) and (2, 20), X = 3 gives 10 + 10 * 2 / 1 = 30.
  const double x = X, x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
  return static_cast<float>(y1 + (y2 - y1) * (x - x1) / (x2 - x1));
}

float VariantToSingle(const std::optional<std::string>& Value) {
  if (!Value) return 0;
  return static_cast<float>(StrToFloatDef(*Value, 0));
}
