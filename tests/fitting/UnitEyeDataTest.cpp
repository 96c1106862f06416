/*
 * Checks the eye record on its own: its starting values, the typed access to its named entries,
 * and the answers it derives from them, such as lens family, toricity or astigmatism rule. The
 * table tests build a fresh eye for each case, store a few entries and ask their question, so no
 * case sees another's data. Answers about models rely on the lens catalogue, which is loaded
 * before each test. The last test moves up to the open record, which owns both eyes and picks one
 * by its active side.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UnitEyeData.h"
#include "UnitLens.h"

namespace {

// Marks a value that was not entered. NaN is unequal even to itself, so it has to be checked with
// std::isnan; an equality check would fail.
constexpr float NaN = TEyeData::NaN;

class EyeDataTest : public ::testing::Test {
 protected:
  // The catalogue is shared, not part of the eye, and must be loaded before a test turns a
  // model_id into a model, family or name.
  void SetUp() override { LensCatalog.Load(); }
};

}  // namespace

TEST_F(EyeDataTest, CreationSetsTheFieldTableAndThreeDefaultEntries) {
  TEyeData eye;
  EXPECT_EQ(eye.KeraTopograph, 0);
  EXPECT_EQ(eye.EyeSide, esLeft);
  EXPECT_EQ(eye.Position, 0);
  EXPECT_TRUE(std::isnan(eye.RefraSPH));
  EXPECT_FLOAT_EQ(eye.RefraDVO, 12.0F);
  EXPECT_FALSE(eye.RefraDom);
  EXPECT_EQ(eye.RefraScaleVL, -1);
  EXPECT_EQ(eye.RefraScaleVP, -1);
  EXPECT_TRUE(std::isnan(eye.RefraVisualAcuityBinoVP));
  EXPECT_TRUE(std::isnan(eye.KeraAxe));
  EXPECT_TRUE(std::isnan(eye.BioInf));
  EXPECT_EQ(eye.BioEylidTone, -1);
  EXPECT_TRUE(std::isnan(eye.OldAdd));
  EXPECT_FALSE(eye.HasTopo);
  EXPECT_EQ(eye.TopoHeights[255][33], 0.0F);
  EXPECT_EQ(eye.UserMessages, nullptr);
  // Only an eye constructed with true gets its own message list; the default constructor leaves
  // the pointer null, as the line above checks.
  EXPECT_EQ(TEyeData(true).UserMessages->Items().size(), 22u);

  // Used on a new eye and again after ClearDatas, so both must give the same state. The sizes
  // catch leftover entries, and a failed ASSERT leaves only the lambda, not the test.
  auto checkDefaults = [](const TEyeData& e) {
    EXPECT_TRUE(e.DataFloat.empty());
    ASSERT_EQ(e.DataInteger.size(), 1u);
    EXPECT_EQ(e.DataInteger.at("model_id"), 0);
    ASSERT_EQ(e.DataText.size(), 2u);
    EXPECT_EQ(e.DataText.at("material"), "");
    EXPECT_EQ(e.DataText.at("material_color"), "");
  };
  checkDefaults(eye);
  // One entry goes into each dictionary, so clearing has something to undo: CZ must vanish, while
  // model_id must return from 31 to 0 and material to empty text.
  eye.SetDataFloat("CZ", 7.8F);
  eye.SetDataInteger("model_id", 31);
  eye.SetDataText("material", "x");
  eye.ClearDatas();
  checkDefaults(eye);

  // A new eye: no model, no family, first lens; "material" exists and is empty.
  EXPECT_EQ(eye.Model(), lmUnknown);
  EXPECT_EQ(eye.LensType(), 255);
  EXPECT_TRUE(eye.IsFirstLens());
  EXPECT_FALSE(eye.IsFollowUp());
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", 7), 7);
  // The entry exists, so its empty text is returned and not the default "x"; trigram has no entry
  // and does give the default.
  EXPECT_EQ(eye.GetDataText("material", "x"), "");
  EXPECT_EQ(eye.GetDataText("trigram", "x"), "x");
}

TEST_F(EyeDataTest, GetDataFloatFallsBackToOlderNames) {
  struct Case {
    const char* Stored;
    float StoredValue;
    const char* Asked;
    float Default;
    float Expected;  // NaN: the default NaN
  };
  // The exact name is looked up first and older names only when it is missing. "Diameter" has no
  // entry but matches a fallback name without regard to case, so it finds DiaT and 9.6; "c"
  // matches neither an entry nor a fallback and gives the default 3.
  const Case cases[] = {
      {"DiaT", 9.6F, "diameter", NaN, 9.6F},
      {"DiaT", 9.6F, "Diameter", NaN, 9.6F},  // fallback names compare without case
      {"old_DiaT", 10.2F, "old_diameter", NaN, 10.2F},
      {"old_DiaT", 10.2F, "diameter2", NaN, 10.2F},
      {"old_DiaT", 10.2F, "diameter1", NaN, 10.2F},
      {"old_diameter", 10.4F, "diameter2", NaN, 10.4F},
      {"C", 0.5F, "A", NaN, 0.5F},
      {"old_C", 0.6F, "old_A", NaN, 0.6F},
      {"DiaT", 9.6F, "DiaT", 1, 9.6F},
      {"C", 0.5F, "c", 3, 3},             // the dictionary itself is exact: no entry "c"
      {"DiaT", 9.6F, "diameter3", 4, 4},  // no fallback for this name
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.SetDataFloat(c.Stored, c.StoredValue);
    const float got = eye.GetDataFloat(c.Asked, c.Default);
    if (std::isnan(c.Expected))
      EXPECT_TRUE(std::isnan(got)) << c.Asked;
    else
      EXPECT_FLOAT_EQ(got, c.Expected) << c.Stored << " asked as " << c.Asked;
  }
  // A stored NaN gives the default and never reaches the fallback.
  TEyeData eye;
  eye.SetDataFloat("DiaT", 9.6F);
  // The entry exists although it holds NaN, so the search stops there: the result is the default 5
  // and not the 9.6 stored under the older name.
  eye.SetDataFloat("diameter", NaN);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", 5), 5);
  EXPECT_TRUE(std::isnan(eye.GetDataFloat("diameter", NaN)));
}

TEST_F(EyeDataTest, IntegerTextAndBooleanAccess) {
  TEyeData eye;
  // Booleans share the integer dictionary as 1 and 0, which is why they can be stored as integers
  // here and read back with GetDataBoolean.
  eye.SetDataInteger("MyopiaControl", 1);
  eye.SetDataInteger("PrismStabilization", 0);
  eye.SetDataInteger("ComplainsVL", 2);
  EXPECT_TRUE(eye.GetDataBoolean("MyopiaControl", false));
  EXPECT_FALSE(eye.GetDataBoolean("PrismStabilization", true));
  EXPECT_TRUE(eye.GetDataBoolean("ComplainsVL", true));  // neither 1 nor 0: the default
  EXPECT_FALSE(eye.GetDataBoolean("ComplainsVL", false));
  EXPECT_TRUE(eye.GetDataBoolean("ComplainsHalos", true));
  EXPECT_TRUE(eye.DataIntegerExists("ComplainsVL"));
  EXPECT_FALSE(eye.DataIntegerExists("complainsvl"));
  eye.SetDataBoolean("ComplainsHalos", true);
  EXPECT_EQ(eye.GetDataInteger("ComplainsHalos", -1), 1);
  EXPECT_EQ(eye.GetDataInteger("HalosComplain", -1), -1);

  // The first diameter goes to both ZOF entries and the second to both ZOS entries, so the two
  // result sets start with the same zones.
  eye.SetAdjustDiameter(true, 5.4F, 5.6F);
  EXPECT_EQ(eye.GetDataInteger("MyopiaControl", -1), 1);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("ZOF1", NaN), 5.4F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("ZOF2", NaN), 5.4F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("ZOS1", NaN), 5.6F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("ZOS2", NaN), 5.6F);
}

TEST_F(EyeDataTest, ModelFamilyAndLensQuestions) {
  struct Case {
    int Model;
    std::uint8_t Family;
    bool RigidUni, RigidMulti, Fluo, TopoAnalysis;
  };
  // Family 0 is rigid, 1 flexible, 2 orthokeratology and 255 unknown. The analysis limits belong
  // to single models, not families: 32 lacks the topography analysis and 36 the fluorescein, while
  // 31 has both. Unknown models such as 99 keep both enabled.
  const Case cases[] = {
      {3, 0, true, false, true, true},    {7, 0, true, false, true, true},    {11, 0, false, true, true, true},
      {19, 1, false, false, true, true},  {31, 2, false, false, true, true},  {32, 2, false, false, true, false},
      {36, 2, false, false, false, true}, {0, 255, false, false, true, true}, {99, 255, false, false, true, true},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.SetDataInteger("model_id", c.Model);
    EXPECT_EQ(eye.LensType(), c.Family) << c.Model;
    EXPECT_EQ(eye.IsRigid(), c.Family == 0);
    EXPECT_EQ(eye.IsFlexible(), c.Family == 1);
    EXPECT_EQ(eye.IsOrthoK(), c.Family == 2);
    EXPECT_EQ(eye.IsRigidUni(), c.RigidUni) << c.Model;
    EXPECT_EQ(eye.IsRigidMulti(), c.RigidMulti) << c.Model;
    EXPECT_EQ(eye.IsFLuoEnabled(), c.Fluo) << c.Model;
    EXPECT_EQ(eye.IsFLuoAnalysisEnabled(), c.Fluo) << c.Model;
    EXPECT_EQ(eye.IsTopoAnalysisEnabled(), c.TopoAnalysis) << c.Model;
  }
  TEyeData eye;
  eye.SetDataInteger("model_id", 31);
  // The previous lens is described by its own old_ entries. As old_Geometry is not stored,
  // PreviousGeometry has to answer -1.
  eye.SetDataInteger("old_model_id", 19);
  EXPECT_EQ(eye.ModelName(), "VOKM");
  EXPECT_EQ(eye.LensSubType(), lstOrthokM);
  EXPECT_EQ(eye.PreviousModel(), lmIku);
  EXPECT_EQ(eye.PreviousLensType(), 1);
  EXPECT_EQ(eye.PreviousGeometry(), -1);
  eye.Position = 2;
  EXPECT_TRUE(eye.IsFollowUp());
}

TEST_F(EyeDataTest, VokToricUnlessBothMeridiansAgreeAndAIsZero) {
  struct Case {
    float CZ, CZs, PZ, PZs, A;
    int Model;
    bool Toric;
  };
  // Radii of 7.8 and 7.8005 count as equal, 7.8 and 7.6 don't. Four missing radii also count as
  // agreeing, but a missing A makes the lens toric. Model 32 is never toric here, even with
  // different central radii.
  const Case cases[] = {
      {7.8F, 7.8F, 8.1F, 8.1F, 0, 31, false},   {7.8F, 7.8005F, 8.1F, 8.1F, 0.0005F, 31, false},
      {7.8F, 7.6F, 8.1F, 8.1F, 0, 31, true},    {7.8F, 7.8F, 8.1F, 8.0F, 0, 31, true},
      {7.8F, 7.8F, 8.1F, 8.1F, 0.5F, 31, true}, {NaN, NaN, NaN, NaN, 0, 31, false},
      {7.8F, 7.8F, 8.1F, 8.1F, NaN, 31, true},  {7.8F, 7.6F, 8.1F, 8.1F, 0, 32, false},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.SetDataInteger("model_id", c.Model);
    eye.SetDataFloat("CZ", c.CZ);
    eye.SetDataFloat("CZs", c.CZs);
    eye.SetDataFloat("PZ", c.PZ);
    eye.SetDataFloat("PZs", c.PZs);
    eye.SetDataFloat("A", c.A);
    EXPECT_EQ(eye.IsVokToric(), c.Toric) << c.CZ << " " << c.CZs << " " << c.A << " model " << c.Model;
  }
}

TEST_F(EyeDataTest, DiameterChangeAndTopographyAnalysisQuestions) {
  TEyeData eye;
  eye.SetDataFloat("diameter", 10.6F);
  eye.SetDataFloat("old_diameter", 10.0F);
  // The change is 10.6 - 10.0 = 0.6. It exceeds 0.5, but a change equal to the limit doesn't
  // count. A missing old diameter means no important change.
  EXPECT_TRUE(eye.HasImportantDiameterChange(0.5F));
  EXPECT_FALSE(eye.HasImportantDiameterChange(0.6F));
  eye.SetDataFloat("old_diameter", NaN);
  EXPECT_FALSE(eye.HasImportantDiameterChange(0.5F));

  struct DiameterCase {
    int Position, Diameter, TooLarge, More;  // -2: not stored
    bool Set;
  };
  // Answer 1 is complete by itself, 0 also needs the TooLarge answer and 2 the More answer, where
  // even 0 will do. With nothing stored, a first lens counts as set and a follow-up doesn't.
  const DiameterCase diameterCases[] = {
      {0, -2, -2, -2, true}, {1, -2, -2, -2, false}, {1, 1, -2, -2, true}, {0, 0, -2, -2, false},
      {0, 0, 1, -2, true},   {1, 2, -2, -2, false},  {1, 2, -2, 0, true},
  };
  for (const DiameterCase& c : diameterCases) {
    TEyeData e;
    e.Position = c.Position;
    // -2 skips the store, so the entry is really absent; a stored -2 would count as an answer.
    if (c.Diameter != -2) e.SetDataInteger("TopographyAnalysisDiameter", c.Diameter);
    if (c.TooLarge != -2) e.SetDataInteger("TopographyAnalysisDiameterTooLarge", c.TooLarge);
    if (c.More != -2) e.SetDataInteger("TopographyAnalysisDiameterMore", c.More);
    EXPECT_EQ(e.FollowUpOrthoKDiameterSet(), c.Set) << c.Position << " " << c.Diameter;
  }

  struct RingCase {
    int Case, SingleOrDouble;
    bool Double;
  };
  // Case 7 is double whatever the answer and 6 is single even with answer 1. Cases 4 and 53 follow
  // the answer.
  const RingCase ringCases[] = {{7, -1, true},   {4, 1, true},  {4, 0, false}, {53, 1, true},
                                {52, -1, false}, {6, 1, false}, {-1, 1, false}};
  for (const RingCase& c : ringCases) {
    TEyeData e;
    // Without an entry TARedRingCase itself has to supply the -1 expected below.
    if (c.Case != -1) e.SetDataInteger("TopographyAnalysisRRCase", c.Case);
    e.SetDataInteger("TopographyAnalysisRRSingleOrDouble", c.SingleOrDouble);
    EXPECT_EQ(e.TARedRingCase(), c.Case);
    EXPECT_EQ(e.TARedRingIsDouble(), c.Double) << c.Case;
  }

  TEyeData e;
  // An unanswered question is not taken as centred; only a stored 0 is.
  EXPECT_FALSE(e.TAIsCentered());
  e.SetDataInteger("TopographyAnalysisBRCentered", 0);
  EXPECT_TRUE(e.TAIsCentered());
  e.SetDataInteger("TopographyAnalysisBRCentered", 1);  // 1 is decentred
  EXPECT_FALSE(e.TAIsCentered());
}

TEST_F(EyeDataTest, AstigmatismRuleByKeratometryAxis) {
  // Up to 30 and from 150 the axis follows the rule, from 60 to 120 it is against it, and between
  // these it is oblique. The bounds are inclusive with a small tolerance: 30.0005 still follows,
  // while 59.99 is too far from 60. A missing axis counts as oblique.
  const std::pair<float, TAstigmatismRule> cases[] = {
      {0, arFollowRule},   {30, arFollowRule},  {30.0005F, arFollowRule}, {31, arOblique},
      {59.99F, arOblique}, {60, arAgainstRule}, {90, arAgainstRule},      {120, arAgainstRule},
      {121, arOblique},    {150, arFollowRule}, {180, arFollowRule},      {NaN, arOblique},
  };
  for (const auto& [axis, rule] : cases) {
    TEyeData eye;
    eye.KeraAxe = axis;
    EXPECT_EQ(eye.GetAstigmatismRule(), rule) << axis;
  }
}

TEST_F(EyeDataTest, AdvicesAreTranslatedAndJoinedByLineFeeds) {
  TEyeData eye;
  EXPECT_EQ(eye.GetAdvices(), "");
  // Names without a translation come back unchanged, which makes the joined text predictable. The
  // line feed stands between entries and not after the last.
  eye.AdviceOrErrors = {"NoSuchConstantA", "NoSuchConstantB"};
  EXPECT_EQ(eye.GetAdvices(), "NoSuchConstantA\nNoSuchConstantB");
  eye.ClearAdvices();
  EXPECT_TRUE(eye.AdviceOrErrors.empty());
}

TEST_F(EyeDataTest, ActiveAndOtherEyeOfTheOpenRecord) {
  TOpenRecord record;
  // Without eyes in the record the answer is null, so callers must check it before use.
  EXPECT_EQ(record.ActiveEye(), nullptr);  // no record open
  record.LeftEyeData = std::make_unique<TEyeData>(true);
  record.RightEyeData = std::make_unique<TEyeData>(true);
  // New eyes start as esLeft, so the right one has to be marked by hand.
  record.RightEyeData->EyeSide = esRight;
  record.ActiveSide = esLeft;
  EXPECT_EQ(record.ActiveEye(), record.LeftEyeData.get());
  EXPECT_EQ(record.OtherEye(), record.RightEyeData.get());
  // Changing the side is enough to swap both answers; the record keeps ownership and hands out
  // plain pointers.
  record.ActiveSide = esRight;
  EXPECT_EQ(record.ActiveEye(), record.RightEyeData.get());
  EXPECT_EQ(record.OtherEye(), record.LeftEyeData.get());
}
