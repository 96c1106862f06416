/*
 * Checks the lists of visual acuity values and the combo boxes filled from them. The tests fill a
 * FakeCombo through TVisualAcuityScaleManager, then read back each entry's text, its integer tag
 * and its float tag. The integer tag is an index shared by the scales, which Value turns into a
 * decimal acuity, while the text also depends on the decimal separator in the global
 * FormatSettings. Tests that expect a given separator therefore set it through TSeparator, which
 * puts the former settings back at the end of its scope.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FakeWidgets.h"
#include "UnitFormatSettings.h"
#include "UnitVisualAcuityScale.h"

namespace {

using S = TVisualAcuityScale;

// Sets the station's decimal separator for one test.
struct TSeparator {
  // Saved is initialised before this body runs, so it holds the settings as they were before the
  // separator changes.
  explicit TSeparator(char Separator) { FormatSettings().DecimalSeparator = Separator; }
  // Restores the settings even when a failed ASSERT leaves the test early.
  ~TSeparator() { FormatSettings() = Saved; }
  TFormatSettings Saved = FormatSettings();
};

TEST(VisualAcuityScale, ValueCombosCarryTheCommonIndexAndTheDecimalAcuity) {
  const TSeparator comma(',');
  FakeCombo combo;
  // Filling must drop this entry: the count below is 17, not 18.
  combo.AddItem("stale", 1, 1, "");
  TVisualAcuityScaleManager::FillComboScaleValues(combo, S::Monoyer);
  ASSERT_EQ(17, combo.Count());
  EXPECT_EQ("20/10", combo.ItemText(0));
  EXPECT_EQ(10, combo.ItemTag(0));
  EXPECT_FLOAT_EQ(2.0f, combo.ItemTagFloat(0));
  EXPECT_EQ("0,5/10", combo.ItemText(16));
  // The tags step by ten here, from 10 for the first entry to 170 for the seventeenth, whose
  // 0,5/10 is the acuity 0.05.
  EXPECT_EQ(170, combo.ItemTag(16));
  EXPECT_FLOAT_EQ(0.05f, combo.ItemTagFloat(16));

  TVisualAcuityScaleManager::FillComboScaleValues(combo, S::N24N4);
  ASSERT_EQ(13, combo.Count());
  EXPECT_EQ("N4,5", combo.ItemText(0));
  EXPECT_EQ("N24", combo.ItemText(8));
  EXPECT_EQ(130, combo.ItemTag(8));
  // Two neighbours share the text N24, and only the tags 130 and 140 tell them apart, so a choice
  // has to be read by tag and not by text.
  EXPECT_EQ("N24", combo.ItemText(9));
  EXPECT_EQ(140, combo.ItemTag(9));
  EXPECT_EQ("", combo.ItemText(12));
  EXPECT_EQ(0, combo.ItemTag(12));
  // The blank entry has tag 0 and no acuity, so it gives NaN and must not be compared with ==.
  EXPECT_TRUE(std::isnan(combo.ItemTagFloat(12)));
}

TEST(VisualAcuityScale, ValueCombosShowTheStationDecimalSeparatorAndKeepTheirTags) {
  const struct {
    S Scale;
    int Tag;
    const char* Comma;
    const char* Point;
  } cases[] = {
      {S::Decimal, 50, "0,8", "0.8"},
      {S::Decimal, 20, "1,6", "1.6"},
      {S::Monoyer, 150, "0,8/10", "0.8/10"},
      {S::Snellen6m, 50, "6/7,5", "6/7.5"},
      {S::Snellen20ft, 20, "20/12,5", "20/12.5"},
      {S::LogMAR, 10, "-0,3", "-0.3"},
      {S::N24N4, 37, "N4,5", "N4.5"},
      {S::Parinaud, 37, "P1,5", "P1.5"},
      {S::Monoyer, 10, "20/10", "20/10"},
  };
  for (const char separator : {',', '.'}) {
    const TSeparator station(separator);
    for (const auto& c : cases) {
      FakeCombo combo;
      TVisualAcuityScaleManager::FillComboScaleValues(combo, c.Scale);
      int i = 0;
      while (i < combo.Count() && combo.ItemTag(i) != c.Tag) ++i;
      // Stops before ItemText is asked for a position past the end when no entry has the tag.
      ASSERT_LT(i, combo.Count()) << c.Comma;
      EXPECT_EQ(combo.ItemText(i), separator == ',' ? c.Comma : c.Point);
      EXPECT_FLOAT_EQ(combo.ItemTagFloat(i), TVisualAcuityScaleManager::Value(c.Scale, c.Tag)) << c.Comma;
    }
  }
}

TEST(VisualAcuityScale, ListSizesOfEveryScale) {
  const std::pair<S, std::size_t> sizes[] = {
      {S::Decimal, 17}, {S::Monoyer, 17},  {S::Snellen6m, 19}, {S::LogMAR, 17},    {S::Snellen20ft, 22},
      {S::N24N4, 13},   {S::Parinaud, 13}, {S::M, 17},         {S::PointType, 14}, {S::Unknown, 0}};
  for (const auto& [scale, size] : sizes)
    EXPECT_EQ(size, TVisualAcuityScaleManager::References(scale).size()) << static_cast<int>(scale);
  // The empty closing entry only where the near scales have gaps to leave.
  EXPECT_EQ("", TVisualAcuityScaleManager::References(S::PointType).back().Name);
  EXPECT_EQ("8", TVisualAcuityScaleManager::References(S::M).back().Name);
  // Calling Initialize once the lists have been read must not append to them a second time.
  TVisualAcuityScaleManager::Initialize();
  EXPECT_EQ(17u, TVisualAcuityScaleManager::References(S::Monoyer).size());

  FakeCombo combo;
  TVisualAcuityScaleManager::FillComboScaleValues(combo, S::Unknown);
  EXPECT_EQ(0, combo.Count());
  TVisualAcuityScaleManager::FillComboScaleValues(combo, static_cast<S>(42));
  EXPECT_EQ(0, combo.Count());
}

TEST(VisualAcuityScale, TypeCombosListTheScalesOfOneVisionKind) {
  FakeCombo combo;
  TVisualAcuityScaleManager::FillComboScaleTypes(combo, vasVL);
  EXPECT_EQ((std::vector<std::string>{"Décimale", "Monoyer", "Snellen 6m", "LogMAR", "Snellen 20ft"}), combo.Texts());
  EXPECT_EQ(4, combo.ItemTag(4));
  TVisualAcuityScaleManager::FillComboScaleTypes(combo, vasVP);
  ASSERT_EQ(8, combo.Count());
  EXPECT_EQ("Décimale", combo.ItemText(0));
  EXPECT_EQ(0, combo.ItemTag(0));
  EXPECT_EQ("N24/N4", combo.ItemText(4));
  EXPECT_EQ("Point-Type", combo.ItemText(7));
  // A tag is not a position: Point-Type is eighth, at position 7, yet has tag 8.
  EXPECT_EQ(8, combo.ItemTag(7));
  // The combo still holds eight entries here, so a count of 0 shows that an unknown kind also
  // empties it.
  TVisualAcuityScaleManager::FillComboScaleTypes(combo, static_cast<TVisualAcuityScaleType>(2));
  EXPECT_EQ(0, combo.Count());
}

TEST(VisualAcuityScale, ValueDependsOnTheIndexAlone) {
  EXPECT_FLOAT_EQ(0.17f, TVisualAcuityScaleManager::Value(S::Decimal, 122));
  EXPECT_FLOAT_EQ(0.16f, TVisualAcuityScaleManager::Value(S::Parinaud, 120));
  // Even Unknown gives 1.1 for index 37, the index of N4,5 and P1,5 above.
  EXPECT_FLOAT_EQ(1.1f, TVisualAcuityScaleManager::Value(S::Unknown, 37));
  for (S scale : {S::Decimal, S::LogMAR, S::Unknown}) {
    EXPECT_TRUE(std::isnan(TVisualAcuityScaleManager::Value(scale, 0)));
    EXPECT_TRUE(std::isnan(TVisualAcuityScaleManager::Value(scale, 15)));
  }
}

}  // namespace
