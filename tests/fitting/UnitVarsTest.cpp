/*
 * Checks the enumeration ordinals and the small helpers for rounding, number texts and tab order.
 * NaN stands for a missing number: RoundToStep passes it on, NaNToZero makes it 0 and the text
 * functions return an empty text. Ties differ by purpose, going to the even multiple in
 * RoundToStep but away from zero in texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "UnitVars.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(UnitVars, EnumerationOrdinalsMatchTheCatalogAndTheRecord) {
  // Adding an enumerator ahead of one of these would shift its number and fail here.
  EXPECT_EQ(0, lstUnknown);
  EXPECT_EQ(1, lstLruSpheric);
  EXPECT_EQ(3, lstQuorel);
  EXPECT_EQ(7, lstLshMultiToric);
  EXPECT_EQ(9, lstOrthokH);
  EXPECT_EQ(0, esLeft);
  EXPECT_EQ(1, esRight);
  EXPECT_EQ(0, rPrint);
  EXPECT_EQ(1, rView);
}

TEST(UnitVars, RoundToStepGoesToTheNearestMultipleWithTiesToEven) {
  struct Case {
    bool Enabled;
    float Value, Step, Expected;
  };
  // 8.13 is 162.6 steps of 0.05, so it goes to 163 steps, 8.15. When disabled, or with a zero,
  // negative or NaN step, the value comes back unchanged.
  const std::vector<Case> cases = {
      {true, 0.125f, 0.25f, 0.0f},  // 0.5 steps: tie to the even multiple 0
      {true, 0.375f, 0.25f, 0.5f},  // 1.5 steps: tie to the even multiple 2
      {true, 8.13f, 0.05f, 8.15f}, {true, -0.375f, 0.25f, -0.5f}, {false, 8.13f, 0.05f, 8.13f},
      {true, 8.13f, 0.0f, 8.13f},  {true, 8.13f, -0.25f, 8.13f},  {true, 8.13f, NaN, 8.13f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Enabled << " " << c.Value << " " << c.Step);
    EXPECT_FLOAT_EQ(c.Expected, RoundToStep(c.Enabled, c.Value, c.Step));
  }
  // Kept out of the table because NaN never compares equal, not even to itself.
  EXPECT_TRUE(std::isnan(RoundToStep(true, NaN, 0.25f)));
}

TEST(UnitVars, NaNToZero) {
  EXPECT_EQ(0.0f, NaNToZero(NaN));
  EXPECT_EQ(-7.5f, NaNToZero(-7.5f));
}

struct FakeTabControl : ITabOrderSink {
  // Starts at -1, so a control that is never numbered fails the check.
  int Order = -1;
  void SetTabOrder(int TabOrder) override { Order = TabOrder; }
};

TEST(UnitVars, SetTabOrdersNumbersTheControlsInArrayOrder) {
  FakeTabControl a, b, c;
  // The array order differs from the declaration order on purpose, to show that only the array
  // counts.
  ITabOrderSink* controls[] = {&c, &a, &b};
  SetTabOrders(controls);
  EXPECT_EQ(0, c.Order);
  EXPECT_EQ(1, a.Order);
  EXPECT_EQ(2, b.Order);
}

}  // namespace

namespace {

TEST(UnitVars, FloatToTextFollowsTheStationsNumberFormat) {
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  TFormatSettings point;
  point.DecimalSeparator = '.';
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ("", FloatToText2(NaN, comma));
  EXPECT_EQ("", FloatToText0(NaN, point));
  EXPECT_EQ("7,80", FloatToText2(7.8f, comma));
  EXPECT_EQ("7.80", FloatToText2(7.8f, point));
  EXPECT_EQ("-0.25", FloatToText2(-0.25f, point));
  // A value that rounds to zero loses its minus sign.
  EXPECT_EQ("0.00", FloatToText2(-0.001f, point));
  EXPECT_EQ("1,234.50", FloatToText2(1234.5f, point));
  // Only the decimal separator was set, yet the grouping changes with it: a comma beside the
  // point, a no-break space beside the comma.
  EXPECT_EQ("1\u00a0234,50", FloatToText2(1234.5f, comma));
  // Six significant digits before the decimals.
  EXPECT_EQ("1,234,570.00", FloatToText2(1234567.891f, point));
  // Six digits give 12.3457, then two decimals give 12.35.
  EXPECT_EQ("12.35", FloatToText2(12.345678f, point));
  EXPECT_EQ("8", FloatToText0(7.5f, point));
  EXPECT_EQ("-1,235", FloatToText0(-1234.5f, point));  // halves away from zero in texts
  // 0.125 is exact in binary, so this is a true tie; rounding to even would give 0.12.
  EXPECT_EQ("0.13", FloatToText2(0.125f, point));
  EXPECT_EQ("7.80", FloatToText2(7.805f, point));  // 7.80499982... as a Single
  EXPECT_EQ("180", FloatToText0(180.0f, comma));
}

}  // namespace
