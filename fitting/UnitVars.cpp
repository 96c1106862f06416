#include "UnitVars.h"

#include <algorithm>
#include <cmath>

#include "UnitMath.h"

namespace {

// Rounds to Decimals decimals, halves away from zero, as number texts were rounded on the original platform.
long double RoundDecimalsAway(long double Value, int Decimals) {
  const long double scale = std::pow(10.0L, static_cast<long double>(Decimals));
  return std::copysign(std::floor(std::fabs(Value) * scale + 0.5L), Value) / scale;
}

std::string FloatToText(float Value, int Decimals, const TFormatSettings& Settings) {
  if (std::isnan(Value)) return {};
  // One rounding at whichever comes first: the sixth significant digit or the last decimal shown.
  long double value = Value;
  int roundAt = Decimals;
  if (value != 0) roundAt = std::min(roundAt, 5 - static_cast<int>(std::floor(std::log10(std::fabs(value)))));
  value = RoundDecimalsAway(value, roundAt);
  // Digits and a '.' whatever the C library's locale; the station's separators go in below.
  std::string digits = FixedDecimalText(static_cast<double>(value), Decimals);
  std::string sign;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  if (digits.find_first_not_of("0.") == std::string::npos) sign.clear();  // no "-0,00"
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
  const std::string thousands = ThousandSeparatorOf(Settings);
  std::string out = sign;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += thousands;
    out += whole[i];
  }
  if (!fraction.empty()) out += Settings.DecimalSeparator + fraction;
  return out;
}

}  // namespace

std::string ThousandSeparatorOf(const TFormatSettings& Settings) {
  return Settings.DecimalSeparator == ',' ? "\u00a0" : ",";
}

std::string FloatToText2(float Value, const TFormatSettings& Settings) { return FloatToText(Value, 2, Settings); }

std::string FloatToText0(float Value, const TFormatSettings& Settings) { return FloatToText(Value, 0, Settings); }

void SetTabOrders(std::span<ITabOrderSink* const> Controls) {
  int order = 0;
  for (ITabOrderSink* control : Controls) control->SetTabOrder(order++);
}

float NaNToZero(float Value) { return std::isnan(Value) ? 0.0f : Value; }

float RoundToStep(bool Enabled, float Value, float Step) {
  if (!Enabled || std::isnan(Value) || std::isnan(Step) || !(Step > 0.0f)) return Value;
  // nearbyint rounds halves to even under the default rounding mode, as the original's Round did.
  const long double quotient = static_cast<long double>(Value) / static_cast<long double>(Step);
  return static_cast<float>(static_cast<long double>(Step) * std::nearbyint(quotient));
}
