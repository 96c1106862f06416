// The rules of the orthokeratology follow-up on a real eye, without a window: the calculation modes, the
// mobility answer, the check-up time, the optic-zone adjustments and what the follow-up frame shows.

#include "OrthokFollowUpRules.h"
#include "RefreshFixtures.h"
#include "UnitEyeDataCompute.h"

#include <cmath>

namespace {

class OrthokFollowUpRules : public FittingFixture {
 protected:
  // A first lens computed and copied as the worn lens of follow-up 1, as the record editor does.
  void FollowUp(TModel Model = lmVOKM) {
    Measured(Eye, Model);
    Eye.RefreshParameters(TChangeSender::Control("ComboBoxModels", false, true), true, false, false);
    Eye.ComputeFluoOrResults(cmFluoImg, false);
    for (const char* key : {"CZ", "M", "PZ", "CZs", "A", "PZs", "diameter", "ZOF", "ZOS"})
      Eye.SetDataFloat(std::string("old_") + key, Eye.GetDataFloat(key, NaNf));
    Eye.SetDataInteger("old_Geometry", 1);
    Eye.SetDataInteger("old_model_id", Model);
    Eye.Position = 1;
  }
  float F(const char* Key) const { return Eye.GetDataFloat(Key, NaNf); }
  TEyeData Eye;
};

TEST_F(OrthokFollowUpRules, TheToricModeSetsTheFixedPattern) {
  FollowUp();
  const auto c = ApplyFluoCalculusMode(Eye, 3);
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->PeripheralFlat, -0.05F);
  EXPECT_FLOAT_EQ(c->PeripheralSteep, 0.15F);
  EXPECT_EQ(c->Geometry, 0);
  EXPECT_FLOAT_EQ(F("FA_PeripheralFlat"), -0.05F);
  EXPECT_FLOAT_EQ(F("FA_PeripheralSteep"), 0.15F);
  EXPECT_FLOAT_EQ(F("KMes"), 0.05F);
  EXPECT_FLOAT_EQ(F("KsMes"), -0.15F);
  EXPECT_FLOAT_EQ(F("MMes"), 0.0F);
  // (KsMes - KMes) * 10 / 2 = (-0.15 - 0.05) * 5.
  EXPECT_NEAR(F("CMes"), -1.0F, 1e-5);
}

TEST_F(OrthokFollowUpRules, TheSphericModeWritesTheZeroPatternAndTakesThePreviousGeometry) {
  FollowUp();
  ApplyFluoCalculusMode(Eye, 3);
  const auto c = ApplyFluoCalculusMode(Eye, 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Geometry, 1);
  EXPECT_EQ(c->PeripheralFlat, 0.0F);
  EXPECT_EQ(c->PeripheralSteep, 0.0F);
  for (const char* key : {"FA_PeripheralFlat", "FA_PeripheralSteep", "KMes", "KsMes", "MMes", "CMes"})
    EXPECT_EQ(F(key), 0.0F) << key;
  Eye.DataInteger.erase("old_Geometry");
  EXPECT_EQ(ApplyFluoCalculusMode(Eye, 1)->Geometry, -1);
}

// Mode 2 computes the previous lens again ("CZ4" .. "A4") and stores the differences: the central and the
// steep zone as new minus worn, the flattening and the astigmatism as worn minus new, the peripheral pattern
// as worn minus new, shown (and stored) within the track's -0.4 .. 0.4 mm.
TEST_F(OrthokFollowUpRules, ModeTwoStoresTheDifferencesToThePreviousLens) {
  FollowUp();
  const auto c = ApplyFluoCalculusMode(Eye, 2);
  ASSERT_TRUE(c);
  ASSERT_FALSE(std::isnan(F("CZ4")));
  ASSERT_FALSE(std::isnan(F("PZ4")));
  EXPECT_EQ(c->Geometry, 0);
  EXPECT_NEAR(F("KMes"), F("CZ4") - F("old_CZ"), 1e-5);
  EXPECT_NEAR(F("KsMes"), F("CZs4") - F("old_CZs"), 1e-5);
  EXPECT_NEAR(F("MMes"), F("old_M") - F("M4"), 1e-5);
  EXPECT_NEAR(F("CMes"), F("old_A") - F("A4"), 1e-5);
  EXPECT_FLOAT_EQ(F("FA_PeripheralFlat"), PeripheralTrackValue(F("old_PZ") - F("PZ4")));
  EXPECT_FLOAT_EQ(F("FA_PeripheralSteep"), PeripheralTrackValue(F("old_PZs") - F("PZs4")));
  EXPECT_FLOAT_EQ(c->PeripheralFlat, F("FA_PeripheralFlat"));

  // A worn lens far from the new one: the pattern stops at the track's end.
  Eye.SetDataFloat("old_PZ", F("PZ4") + 0.9F);
  Eye.SetDataFloat("old_PZs", F("PZs4") - 0.9F);
  const auto far = ApplyFluoCalculusMode(Eye, 2);
  EXPECT_FLOAT_EQ(far->PeripheralFlat, 0.4F);
  EXPECT_FLOAT_EQ(far->PeripheralSteep, -0.4F);
  EXPECT_FLOAT_EQ(F("FA_PeripheralFlat"), 0.4F);
}

TEST_F(OrthokFollowUpRules, NoModeWritesNothing) {
  FollowUp();
  for (int mode : {-1, 0, 4}) {
    EXPECT_FALSE(ApplyFluoCalculusMode(Eye, mode)) << mode;
    EXPECT_TRUE(std::isnan(F("KMes"))) << mode;
  }
}

TEST(PeripheralTrack, TheTrackShowsHundredthsWithinItsRange) {
  const std::pair<float, float> cases[] = {{NaNf, 0},    {0.123F, 0.12F}, {-0.05F, -0.05F},
                                           {0.4F, 0.4F}, {0.55F, 0.4F},   {-0.9F, -0.4F}};
  for (const auto& [in, out] : cases) EXPECT_FLOAT_EQ(PeripheralTrackValue(in), out) << in;
}

TEST(Mobility, TheAnswerMovesOnlyTracksNearAlignment) {
  EXPECT_FLOAT_EQ(MobilityOffset(1), 0.1F);
  EXPECT_FLOAT_EQ(MobilityOffset(2), 0.0F);
  EXPECT_FLOAT_EQ(MobilityOffset(3), -0.1F);
  struct Case {
    int Mobility;
    float Track;
    std::optional<float> After;
  };
  const Case cases[] = {{1, 0.0F, 0.1F},           {3, 0.05F, -0.1F},        {2, 0.1F, 0.0F},
                        {2, 0.1005F, 0.0F},        {1, -0.1F, 0.1F},         {1, 0.2F, std::nullopt},
                        {1, -0.15F, std::nullopt}, {-1, 0.05F, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Mobility << " " << c.Track);
    const std::optional<float> after = MobilityTrackValue(c.Track, c.Mobility);
    ASSERT_EQ(after.has_value(), c.After.has_value());
    if (after) {
      EXPECT_FLOAT_EQ(*after, *c.After);
    }
  }
}

TEST_F(OrthokFollowUpRules, TheControlHourIsTheOtherEyesToo) {
  TEyeData other;
  StoreControlHour(Eye, &other, true);
  EXPECT_EQ(Eye.GetDataInteger("ControlInAfternoon", -9), 1);
  EXPECT_EQ(other.GetDataInteger("ControlInAfternoon", -9), 1);
  StoreControlHour(Eye, nullptr, false);
  EXPECT_EQ(Eye.GetDataInteger("ControlInAfternoon", -9), 0);
  EXPECT_EQ(other.GetDataInteger("ControlInAfternoon", -9), 1);
}

TEST_F(OrthokFollowUpRules, MyopiaControlBringsBothOpticZonesToFiveMillimetres) {
  Eye.SetDataFloat("DiaZOH", 4.6F);
  Eye.SetDataFloat("DiaZOV", 4.8F);
  Eye.SetDataFloat("ZOF", 0.1F);
  Eye.SetDataFloat("ZOS", -0.1F);
  auto z = OpticZoneAdjustments(&Eye, true, false);
  EXPECT_NEAR(z.ZOF, 0.40F, 1e-5);
  EXPECT_NEAR(z.ZOS, 0.20F, 1e-5);
  EXPECT_NEAR(OpticZoneAdjustments(&Eye, true, true).ZOF, 0.40F, 1e-5);
  // Without myopia control: the stored adjustments, or none when the box was just unticked.
  z = OpticZoneAdjustments(&Eye, false, false);
  EXPECT_FLOAT_EQ(z.ZOF, 0.1F);
  EXPECT_FLOAT_EQ(z.ZOS, -0.1F);
  EXPECT_TRUE(std::isnan(OpticZoneAdjustments(&Eye, false, true).ZOF));
  // A computed zone of 0 or missing keeps the stored adjustments (or empties them when just ticked).
  Eye.SetDataFloat("DiaZOH", 0);
  EXPECT_FLOAT_EQ(OpticZoneAdjustments(&Eye, true, false).ZOF, 0.1F);
  EXPECT_TRUE(std::isnan(OpticZoneAdjustments(&Eye, true, true).ZOS));
  EXPECT_TRUE(std::isnan(OpticZoneAdjustments(nullptr, true, false).ZOF));
}

TEST_F(OrthokFollowUpRules, TheFollowUpFrameShowsTheAreasOfEachModel) {
  struct Case {
    TModel Model;
    bool Topo, Fluo;
  };
  for (const Case& c : {Case{lmVOKM, true, true}, Case{lmVOKH, false, true}, Case{lmVOKSendral, true, false}}) {
    SCOPED_TRACE(int(c.Model));
    Eye.SetDataInteger("model_id", c.Model);
    Eye.Position = 1;
    const TOrthokFollowUpView v = OrthokFollowUpView(Eye, false);
    EXPECT_EQ(v.TopoAnalysisVisible, c.Topo);
    EXPECT_EQ(v.FluoAnalysisVisible, c.Fluo);
  }
}

TEST_F(OrthokFollowUpRules, TheFollowUpFrameChecksWhatTheEyeHolds) {
  FollowUp();
  TOrthokFollowUpView v = OrthokFollowUpView(Eye, false);
  // Nothing chosen yet: the spherical mode is checked and applied, no hour, no diameter.
  EXPECT_FALSE(v.CtrlSpheric2Visible);
  EXPECT_EQ(v.FluoCalculusMode, -1);
  EXPECT_TRUE(v.ApplySphericMode);
  EXPECT_FALSE(v.ControlMorning);
  EXPECT_FALSE(v.ControlAfternoon);
  EXPECT_FALSE(v.Diameter);
  EXPECT_FALSE(v.ImportTopographyVisible);
  for (int answer : v.WizardAnswers) EXPECT_EQ(answer, -1);

  Eye.SetDataInteger("FluoCalculusMode", 3);
  Eye.SetDataInteger("SelectedResults", 3);
  Eye.SetDataInteger("ControlInAfternoon", 1);
  Eye.SetDataInteger("Geometry2", 0);
  Eye.SetDataInteger("Geometry1", 0);
  Eye.SetDataInteger("Geometry", 1);
  Eye.SetDataInteger("MyopiaControl", 1);
  Eye.SetDataInteger("TopographyAnalysisDiameter", 1);
  Eye.SetDataInteger("TopographyAnalysisKPS", 2);
  Eye.SetDataFloat("diameter", 10.8F);
  Eye.KeraTopograph = 1;
  v = OrthokFollowUpView(Eye, true);
  EXPECT_TRUE(v.CtrlSpheric2Visible);
  EXPECT_EQ(v.FluoCalculusMode, 3);
  EXPECT_FALSE(v.ApplySphericMode);
  EXPECT_EQ(v.SelectedResults, 3);
  EXPECT_FALSE(v.ControlMorning);
  EXPECT_TRUE(v.ControlAfternoon);
  EXPECT_EQ(v.Geometry2, 0);
  EXPECT_TRUE(v.ToricResults1);
  EXPECT_TRUE(v.ToricResults2);
  EXPECT_FALSE(v.ToricResults);
  EXPECT_TRUE(v.MyopiaControl);
  ASSERT_TRUE(v.Diameter);
  EXPECT_FLOAT_EQ(*v.Diameter, 10.8F);
  EXPECT_TRUE(v.ImportTopographyVisible);
  EXPECT_EQ(v.WizardAnswers[1], 1);  // "Diameter"
  EXPECT_EQ(v.WizardAnswers[9], 2);  // "KPS"

  // A geometry code other than spherical or toric checks no radio.
  Eye.SetDataInteger("Geometry2", 7);
  EXPECT_EQ(OrthokFollowUpView(Eye, false).Geometry2, -1);
  EXPECT_FALSE(OrthokFollowUpView(Eye, false).ToricResults2);
}

}  // namespace
