/*
 * Pins the number helpers: comparisons with a tolerance, decimal text in both directions,
 * interpolation and the C library's number locale. Most checks run through tables of inputs and
 * expected results, so a new case is one more row. The locale is shared by the whole process, so
 * the test that changes it also puts it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "UnitMath.h"

namespace {
const float NaN = std::nanf("");
}

TEST(UnitMath, TolerantComparisonTruthTable) {
  // The tolerance lies between 0.0005, which still counts as equal, and 0.002, which doesn't:
  // 1.0005 against 1 is neither greater nor less, and both >= and <= hold. NaN isn't symmetric: on
  // the left only <= holds, but with a number on the left and NaN on the right >= holds too, so
  // swapping the operands can change the answer.
  const struct {
    float a, b;
    bool greater, less, greaterOrEqual, lessOrEqual;
  } rows[] = {
      // a         b     >      <      >=     <=
      {1.0005f, 1.0f, false, false, true, true}, {1.002f, 1.0f, true, false, true, false},
      {0.9995f, 1.0f, false, false, true, true}, {0.998f, 1.0f, false, true, false, true},
      {1.0f, 1.0f, false, false, true, true},    {NaN, 8.1f, false, false, false, true},
      {NaN, 7.3f, false, false, false, true},    {7.3f, NaN, false, false, true, true},
      {NaN, NaN, false, false, false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.a << " vs " << r.b);
    EXPECT_EQ(GreaterThanEps(r.a, r.b), r.greater);
    EXPECT_EQ(LessThanEps(r.a, r.b), r.less);
    EXPECT_EQ(GreaterOrEqualEps(r.a, r.b), r.greaterOrEqual);
    EXPECT_EQ(LessOrEqualEps(r.a, r.b), r.lessOrEqual);
  }
}

TEST(UnitMath, SameValueNaNUsesTheCallersTolerance) {
  EXPECT_TRUE(SameValueNaN(NaN, NaN, 0.001f));
  EXPECT_FALSE(SameValueNaN(NaN, 1, 0.001f));
  EXPECT_FALSE(SameValueNaN(1, NaN, 0.001f));
  EXPECT_TRUE(SameValueNaN(1.0000005f, 1, 0.000001f));
  // The same pair fails at 0.0001 and passes at 0.001, so the argument decides and not a built-in
  // tolerance.
  EXPECT_FALSE(SameValueNaN(1.0005f, 1, 0.0001f));
  EXPECT_TRUE(SameValueNaN(1.0005f, 1, 0.001f));
}

TEST(UnitMath, InRangeEps) {
  // The tolerance works both ways: 4.0005 counts as lying on an exclusive 4 and is out, 6.0005
  // counts as lying on an inclusive 6 and is in, while 6.002 is too far away.
  const struct {
    float value, bound1, bound2;
    bool inclusive1, inclusive2, result;
  } rows[] = {
      {5, 6, 4, true, true, true},    // bounds in either order
      {4, 6, 4, true, false, false},  // 4 with the bound 4 exclusive
      {4, 6, 4, false, true, true},   // each bound keeps its own flag when swapped
      {4.0005f, 4, 6, false, true, false}, {6.0005f, 4, 6, true, true, true}, {6.002f, 4, 6, true, true, false},
      {NaN, 4, 6, true, true, false},      {5, NaN, 6, true, true, true},  // a NaN bound passes, as the comparisons say
  };
  for (const auto& r : rows)
    EXPECT_EQ(InRangeEps(r.value, r.bound1, r.bound2, r.inclusive1, r.inclusive2), r.result)
        << r.value << " in " << r.bound1 << ".." << r.bound2;
}

TEST(UnitMath, DecimalText) {
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  TFormatSettings point;
  point.DecimalSeparator = '.';
  EXPECT_EQ(ToLocalDecimal("7.5", comma), "7,5");
  EXPECT_EQ(ToLocalDecimal("7,5", point), "7.5");
  // Points and commas alike become the separator. Grouping isn't recognised, so a grouped number
  // comes out with two separators.
  EXPECT_EQ(ToLocalDecimal("1.234,5", comma), "1,234,5");

  const struct {
    const char* text;
    bool ok;
    double value;
  } rows[] = {
      {"7.5", true, 7.5}, {"7,5", true, 7.5},  {" -0,25 ", true, -0.25}, {"+3", true, 3},     {"1e3", true, 1000},
      {"", false, 0},     {"abc", false, 0},   {"1.2.3", false, 0},      {"inf", false, 0},   {"nan", false, 0},
      {"0x10", false, 0}, {"7.5mm", false, 0}, {"+-1", false, 0},        {"1e999", false, 0},
  };
  for (const auto& r : rows) {
    // A value no row expects, so a call that returns true without storing a result fails the check
    // below.
    double v = -99;
    EXPECT_EQ(TryStrToFloat(r.text, v), r.ok) << '"' << r.text << '"';
    if (r.ok) {
      EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    }
  }
  EXPECT_THROW(StrToFloat("x"), EConvertError);
  EXPECT_DOUBLE_EQ(StrToFloatDef("x", -1), -1);
}

TEST(UnitMath, LinkProgramReaders) {
  // The arguments are X, X1, Y1, X2, Y2: 10 + (1.5 - 1) * (20 - 10) / (2 - 1) = 15. With X1 = X2
  // that division would be by zero, and Y1 is expected instead.
  EXPECT_FLOAT_EQ(LinearInterpolation(1.5f, 1, 10, 2, 20), 15);
  EXPECT_FLOAT_EQ(LinearInterpolation(3, 1, 10, 2, 20), 30);  // beyond the points: the same line
  EXPECT_FLOAT_EQ(LinearInterpolation(5, 2, 10, 2, 20), 10);  // X2 = X1
  EXPECT_FLOAT_EQ(VariantToSingle(std::nullopt), 0);
  EXPECT_FLOAT_EQ(VariantToSingle(std::string("7,85")), 7.85f);
  EXPECT_FLOAT_EQ(VariantToSingle(std::string("7.85")), 7.85f);
  EXPECT_FLOAT_EQ(VariantToSingle(std::string("n/a")), 0);
}

// Also run under a French station's locale (fr_FR.UnitMath.*): the texts keep their point.
TEST(UnitMath, FixedDecimalTextWritesAPointWhateverTheLocale) {
  // Values that aren't finite give an empty text, and 1e20 is written out in full, without an
  // exponent.
  const struct {
    double value;
    int decimals;
    const char* text;
  } rows[] = {
      {7.8, 2, "7.80"},      {9.6F, 2, "9.60"},
      {-0.25, 2, "-0.25"},   {2, 2, "2.00"},
      {1234.5, 1, "1234.5"}, {0.125, 2, "0.12"},  // the binary value is exactly halfway: to even, as "%.2f" does
      {7.5, 0, "8"},         {1e20, 0, "100000000000000000000"},
      {NaN, 2, ""},          {INFINITY, 2, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(FixedDecimalText(r.value, r.decimals), r.text) << r.value;
  double v = 0;
  ASSERT_TRUE(TryStrToFloat(FixedDecimalText(9.6, 2), v));
  EXPECT_DOUBLE_EQ(v, 9.6);
}

// What the Qt programs do right after their application object took the locale from the environment.
TEST(UnitMath, TheProgramsGiveTheCLibraryTheCLocaleNumbersBack) {
  // Copied into a string because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  UseClassicNumberLocale();
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", 9.6);
  EXPECT_STREQ(text, "9.60");
  // The checks above are EXPECTs, which carry on after a failure, so this restore is still
  // reached.
  std::setlocale(LC_NUMERIC, before.c_str());
}
