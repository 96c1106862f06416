#pragma once
// Tolerant float comparisons and decimal text. NaN marks a value that was not entered; the outcomes
// of the comparisons on NaN are part of their contract, callers rely on them.

#include <optional>
#include <string>
#include <string_view>

#include "UnitFormatSettings.h"

constexpr double CompareEpsilon = 0.001;

// A - B > 0.001; False when either side is NaN.
bool GreaterThanEps(float A, float B);
// B - A > 0.001; False when either side is NaN.
bool LessThanEps(float A, float B);
// A > B or the two within 0.001; False when A is NaN, True when only B is NaN.
bool GreaterOrEqualEps(float A, float B);
// A < B or the two within 0.001; True when either side is NaN.
bool LessOrEqualEps(float A, float B);
// Both NaN: True; one NaN: False; else |A - B| <= Epsilon.
bool SameValueNaN(float A, float B, float Epsilon);
// Value between the two bounds (in either order), each bound inclusive or not; False for NaN.
bool InRangeEps(float Value, float Bound1, float Bound2, bool Bound1Inclusive, bool Bound2Inclusive);

// Every '.' and then every ',' replaced by the station's decimal separator, so both are accepted.
std::string ToLocalDecimal(std::string_view Text, const TFormatSettings& Settings = FormatSettings());

// A number as files, other programs and our own texts write it: '.' whatever the station or the C library's
// locale, never an exponent, exactly Decimals decimals (the binary value rounded to the nearest, as "%.2f" does in
// the C locale). Empty for NaN and infinities.
std::string FixedDecimalText(double Value, int Decimals);

// A decimal number written with '.' or ',' (blanks around it allowed, an exponent allowed; no "inf",
// "nan" or hexadecimal). StrToFloat throws EConvertError for anything else.
bool TryStrToFloat(std::string_view Text, double& Value);
double StrToFloat(std::string_view Text);
double StrToFloatDef(std::string_view Text, double Default);

// Readers of the topographer link program:
// Y1 + (Y2 - Y1) * (X - X1) / (X2 - X1); Y1 when X2 equals X1 exactly.
float LinearInterpolation(float X, float X1, float Y1, float X2, float Y2);
// A value read from an export, absent (null) or as text: 0 for null or for a text that is no number,
// else the number written with '.' or ','.
float VariantToSingle(const std::optional<std::string>& Value);
