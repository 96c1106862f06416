/*
 * Checks the rigid lens computation from the design rules up to the drawn picture. The
 * eccentricity lookup, zone layout and meridian blending are tested as plain functions; whole
 * lenses built by one helper then go through ComputeOnce, ComputeDiffTLT and ComputeFluo.
 * ComputeOnce fills the data graph for one angle, ComputeDiffTLT stores a lift taken from the two
 * main meridians, and ComputeFluo draws with that lift, so the lift has to be settled before the
 * picture. A missing design rule and a result that is not a number end in different exceptions.
 */
#include "UnitComputeRigid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ComputeTestHelpers.h"
#include "UnitTranslations.h"

namespace {

class RigidTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadCatalogOnce(); }

  static TValuesIN Lens(TModel Model, float Diameter, float R0 = 7.75f) {
    TValuesIN v{};
    // Has to run before the assignments, which then replace the NaN. A second radius left at NaN
    // counts as not given, and MeridianValue then uses the first radius at every angle tested
    // below.
    v.Initialize(NaNf);
    v.Model = Model;
    v.MA = 0;
    v.CR = 7.8f;
    v.CE = 0.5f;
    v.CRs = 7.6f;
    v.CEs = 0.45f;
    v.Rigid.r0 = R0;
    v.Rigid.diameter = Diameter;
    v.Rigid.AppliedDiffTLT = 0;
    return v;
  }
};

// The ladder as the design rule lists it, radius by radius.
TEST_F(RigidTest, EccentricityLadderTranscription) {
  const float listed[] = {0.477f, 0.488f, 0.499f, 0.510f, 0.522f, 0.534f, 0.545f, 0.556f, 0.568f, 0.579f, 0.591f,
                          0.602f, 0.614f, 0.625f, 0.637f, 0.648f, 0.660f, 0.671f, 0.682f, 0.694f,  // 6.40 to 7.35
                          0.706f, 0.718f, 0.729f, 0.740f, 0.752f, 0.763f, 0.775f, 0.787f, 0.799f, 0.810f, 0.822f,
                          0.834f, 0.846f, 0.857f, 0.869f, 0.881f, 0.893f, 0.905f, 0.917f, 0.929f,  // 7.40 to 8.35
                          0.941f, 0.953f, 0.964f, 0.975f, 0.985f, 0.995f, 1.003f, 1.010f, 1.017f, 1.024f, 1.031f,
                          1.038f, 1.045f, 1.052f, 1.059f, 1.066f, 1.073f, 1.090f, 1.110f, 1.130f,   // 8.40 to 9.35
                          1.160f, 1.180f, 1.200f, 1.220f, 1.240f, 1.260f, 1.280f, 1.300f, 1.320f};  // 9.40 to 9.80
  // One rung per 0.05 mm from 6.40 to 9.80 gives 3.40 / 0.05 + 1 = 69 entries; a rung added on one
  // side only stops the build.
  static_assert(std::size(listed) == LensEccLadderSize);
  for (std::size_t i = 0; i < LensEccLadderSize; ++i) {
    EXPECT_EQ(LensEccLadder[i], listed[i]) << i;
    // The radius is computed in double and rounded to float once, so errors do not pile up along
    // the ladder. The lookup must still find the rung despite that last rounding.
    EXPECT_EQ(LensEccOf(float(6.40 + 0.05 * double(i))), listed[i]) << i;
  }
  EXPECT_EQ(LensEccOf(6.40f), 0.477f);
  EXPECT_EQ(LensEccOf(9.80f), 1.320f);
  EXPECT_EQ(LensEccOf(7.80f), 0.799f);
  EXPECT_EQ(LensEccOf(7.8005f), 0.799f);  // within 0.001
  // 7.82 lies 0.02 from the nearest rung, so it gives 0 and is neither rounded nor interpolated.
  // One step beyond either end, and NaN, give 0 too.
  EXPECT_EQ(LensEccOf(7.82f), 0);
  EXPECT_EQ(LensEccOf(6.35f), 0);
  EXPECT_EQ(LensEccOf(9.85f), 0);
  EXPECT_EQ(LensEccOf(NaNf), 0);
}

TEST_F(RigidTest, LayoutRules) {
  struct TCase {
    TModel Model;
    float D;
    float DZ, W1, W2, W3;
  };
  // Where W1 is the only zone it takes half of what the optic zone leaves: (11.2 - 8.2) / 2 = 1.5,
  // and (8.4995 - 7.6) / 2 = 0.44975, which keeps the exact diameter instead of snapping to 8.5.
  const TCase cases[] = {
      {lmJovDS, 9.5f, 7.8f, 0.2f, 0.2f, 0.45f},   {lmQuorelBitorique, 11.0f, 8.6f, 0.3f, 0.4f, 0.5f},
      {lmJovASTI, 11.2f, 8.2f, 1.5f, 0, 0},       {lmJOVASDT, 11.2f, 8.3f, 1.45f, 0, 0},
      {lmJovBitorique, 11.5f, 8.3f, 1.6f, 0, 0},  {lmJovASTI, 8.5f, 7.6f, 0.45f, 0, 0},
      {lmJovASTI, 8.4995f, 7.6f, 0.44975f, 0, 0},  // greater or equal within 0.001
      {lmKYZ, 9.6f, 7.0f, 0.7f, 0.6f, 0},         {lmJovASXL, 9.6f, 6.6f, 1.0f, 0.5f, 0},
      {lmQuorelAS, 9.8f, 7.0f, 1.2f, 0.2f, 0},
  };
  for (const TCase& c : cases) {
    const TRigidLayout l = RigidLayout(c.Model, c.D, 7.8f);
    EXPECT_TRUE(l.HasRule()) << c.Model << " " << c.D;
    EXPECT_NEAR(l.DZ, c.DZ, 1e-5) << c.Model << " " << c.D;
    EXPECT_NEAR(l.W1, c.W1, 1e-5) << c.Model << " " << c.D;
    EXPECT_NEAR(l.W2, c.W2, 1e-5) << c.Model << " " << c.D;
    EXPECT_NEAR(l.W3, c.W3, 1e-5) << c.Model << " " << c.D;
    // Every rule ends the last zone at the lens diameter.
    EXPECT_NEAR(l.DZ + 2 * (l.W1 + l.W2 + l.W3), c.D, 1e-5) << c.Model << " " << c.D;
  }
  // The third argument is the base radius, which selects the eccentricity from the ladder; 7.82
  // falls between two rungs.
  EXPECT_EQ(RigidLayout(lmJovASXL, 9.6f, 7.8f).LensEcc, 0.799f);
  EXPECT_EQ(RigidLayout(lmJovASXL, 9.6f, 7.82f).LensEcc, 0);
  // No rule: a diameter off the table, one below the thresholds, a model without a design rule.
  EXPECT_FALSE(RigidLayout(lmJovDS, 9.7f, 7.8f).HasRule());
  EXPECT_FALSE(RigidLayout(lmJovASTI, 8.4f, 7.8f).HasRule());
  EXPECT_FALSE(RigidLayout(lmJovASEnfant, 10.2f, 7.8f).HasRule());
  EXPECT_FALSE(RigidLayout(lmJovDS, NaNf, 7.8f).HasRule());
}

TEST_F(RigidTest, ZoneEndsOfTheProfile) {
  TComputeLensRigid lens(Lens(lmJovDS, 9.5f));
  lens.ComputeOnce(0);
  const TDataGraph& g = lens.DataGraph();
  // FlecheX holds radii, not diameters: 7.8 / 2 = 3.9, to which the widths 0.2, 0.2 and 0.45 are
  // added in turn.
  EXPECT_NEAR(g.FlecheX[ppZO], 3.9, 1e-6);
  EXPECT_NEAR(g.FlecheX[ppR1], 4.1, 1e-6);   // R1 ends at 8.2
  EXPECT_NEAR(g.FlecheX[ppR2], 4.3, 1e-6);   // R2 at 8.6
  EXPECT_NEAR(g.FlecheX[ppR3], 4.75, 1e-6);  // R3 at 9.5
  // This layout has no zone after R3, so the remaining points repeat the R3 point in every array.
  for (std::size_t i = ppR41; i <= ppR5; ++i) {
    EXPECT_EQ(g.FlecheX[i], g.FlecheX[ppR3]);
    EXPECT_EQ(g.FlecheLens[i], g.FlecheLens[ppR3]);
    EXPECT_EQ(g.FlecheCornea[i], g.FlecheCornea[ppR3]);
    EXPECT_EQ(g.FlecheComputed[i], g.FlecheComputed[ppR3]);
  }
  EXPECT_EQ(g.FlecheX[0], 0);
  EXPECT_LE(g.ComputedDiffTLT, 0);
}

TEST_F(RigidTest, MeridianValue) {
  EXPECT_EQ(MeridianValue(7.8f, NaNf, 0), 7.8f);
  EXPECT_EQ(MeridianValue(7.8f, NaNf, 63), 7.8f);
  EXPECT_FLOAT_EQ(MeridianValue(7.8f, 7.6f, 45), 7.7f);
  EXPECT_FLOAT_EQ(MeridianValue(7.8f, 7.6f, 0), 7.8f);
  EXPECT_FLOAT_EQ(MeridianValue(7.8f, 7.6f, 90), 7.6f);
}

// After the lift, the deepest contact of the two main meridians shows 0 and the lens floats elsewhere.
TEST_F(RigidTest, LiftBringsTheDeepestContactToZero) {
  for (TModel m : {lmJovDS, lmKYZ, lmJovASXL, lmJovASTI, lmQuorelTI}) {
    TValuesIN v = Lens(m, m == lmKYZ ? 9.6f : 9.5f, 7.8f);
    // A second radius unlike r0 makes the two main meridians differ, so that taking the smaller
    // gap is really put to the test.
    v.Rigid.rp0 = 7.7f;
    TComputeLensRigid lens(v);
    lens.ComputeOnce(0);
    // Copied out now, because the next ComputeOnce overwrites the graph.
    const float gap0 = lens.DataGraph().ComputedDiffTLT;
    lens.ComputeOnce(90);
    const float gap90 = lens.DataGraph().ComputedDiffTLT;
    lens.ComputeDiffTLT();
    const float lift = lens.ValuesIN().Rigid.AppliedDiffTLT;
    EXPECT_FLOAT_EQ(lift, std::min(gap0, gap90)) << m;
    EXPECT_LE(lift, 0) << m;
    TRgbaImage img;
    lens.ComputeFluo(128, img);
    float lowest = 1e9f;
    // The picture uses 128 meridians over 180 degrees, so index 64 is 64 * 180 / 128 = 90 degrees.
    // Only the first 26 points, up to R3, belong to a rigid profile.
    for (std::size_t r : {std::size_t(0), std::size_t(64)})
      for (std::size_t i = 0; i < 26; ++i) lowest = std::min(lowest, lens.DatasFluo[r].Fluo[i].Y);
    EXPECT_NEAR(lowest, 0, 1e-3) << m;
    // The lift is in mm and zero or negative, Y in µm: a lift of -0.019 puts the centre at 19.
    EXPECT_NEAR(lens.DatasFluo[0].Fluo[0].Y, -lift * 1000, 1e-3) << m;  // the centre floats by the lift
    EXPECT_EQ(img.Width(), FluoImageSize);
  }
}

TEST_F(RigidTest, NoSimulationRule) {
  SetTranslationLanguage(LanguageFrench);
  for (const TValuesIN& v : {Lens(lmJovDS, 9.7f), Lens(lmJovASTI, 8.4f), Lens(lmJovTIEnfant, 10.2f)}) {
    TComputeLensRigid lens(v);
    // Caught by hand because the translated message is checked as well as the type.
    try {
      lens.ComputeDiffTLT();
      ADD_FAILURE() << v.Model << ": no error";
    } catch (const ELensSimulationImpossible& e) {
      EXPECT_EQ(std::string(e.what()), "Calcul impossible, données incomplètes");
    }
    TRgbaImage img;
    EXPECT_THROW(lens.ComputeFluo(128, img), ELensSimulationImpossible);
    EXPECT_TRUE(img.IsEmpty());
  }
}

TEST_F(RigidTest, AProfileWithoutANumberIsAnError) {
  TValuesIN v = Lens(lmJovDS, 9.5f);
  v.CR = NaNf;
  TComputeLensRigid lens(v);
  EXPECT_THROW(lens.ComputeOnce(0), ELensCalculusError);
  // A base radius too steep for the optic zone: the root of a negative number.
  TComputeLensRigid steep(Lens(lmJovDS, 9.5f, 3.5f));
  // The diameter has a rule, so the failure comes from the arithmetic: for a sphere, 3.5² - 3.9² =
  // -2.96 at the edge of the optic zone.
  EXPECT_THROW(steep.ComputeOnce(0), ELensCalculusError);
}

}  // namespace
