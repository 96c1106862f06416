/*
 * Checks the keyed value sets behind profiles and lens parameters: their order, their text form
 * and their behaviour when keys are missing, mixed or unknown.
 */
#include "UnitComputeTypes.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ComputeTypes, DogArraysFollowTheKeyTable) {
  // Filled backwards: the array still follows the table.
  TDog profile;
  // The test comes before the decrement, so the unsigned index stops after 0 without wrapping.
  for (std::size_t i = ProfilePointCount; i-- > 0;) profile.AddOrSetValue(ProfileKeys[i], float(i) / 4);
  const std::vector<float> values = profile.AsArray();
  ASSERT_EQ(values.size(), ProfilePointCount);
  for (std::size_t i = 0; i < ProfilePointCount; ++i) EXPECT_EQ(values[i], float(i) / 4);
  // R3 is entry 25 of the table, and 25 / 4 = 6.25.
  EXPECT_EQ(profile.Items("R3"), 6.25f);
  EXPECT_EQ(profile.AsText().substr(0, 24), "ZO0 = 0.00\r\nZO1 = 0.25\r\n");

  TDog lens;
  for (std::size_t i = LensKeyCount; i-- > 0;) lens.AddOrSetValue(LensKeys[i], float(i));
  EXPECT_EQ(lens.AsArray(), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(lens.AsText().substr(0, 12), "CRx = 0.00\r\n");

  // Any other content gives nothing.
  lens.Remove("LargR4");
  EXPECT_TRUE(lens.AsArray().empty());
  EXPECT_EQ(lens.AsText(), "");
  // The count is back to that of a full lens, but one key belongs to the other table, so a
  // matching count is not enough.
  lens.AddOrSetValue("ZO0", 1);
  EXPECT_EQ(lens.Count(), LensKeyCount);
  EXPECT_TRUE(lens.AsArray().empty());
  // A key in neither table is refused on insertion; reading a key that is not held throws as well.
  EXPECT_THROW(lens.AddOrSetValue("R6", 1), std::out_of_range);
  EXPECT_THROW(static_cast<void>(lens.Items("R1")), std::out_of_range);
}

TEST(ComputeTypes, KeyTables) {
  EXPECT_EQ(ProfileKeys[ppZO], "ZO");
  EXPECT_EQ(ProfileKeys[ppR11], "R11");
  EXPECT_EQ(ProfileKeys[ppR4], "R4");
  EXPECT_EQ(ProfileKeys[ppR5], "R5");
  EXPECT_EQ(LensKeys[0], "CRx");
  EXPECT_EQ(LensKeys[14], "LargR4");
  TFluoData d;
  d.Fluo[1] = {0.5f, -2.25f};
  EXPECT_EQ(d.FluoAsText().substr(0, 20), "0 ; 0\r\n0.5 ; -2.25\r\n");
}
