/*
 * Checks the optical arithmetic of TEyeData: refraction moved to the corneal plane,
 * over-refraction on a worn lens, adjusted keratometry and eccentricity, and the splitting and
 * summing of astigmatism. The fixture puts fake client services in place and loads the lens
 * catalog before each test body. A test then fills the eye's plain fields and its keyed values,
 * calls a getter or an update method, and compares the result with a literal or with the formula
 * written out. Inputs left at NaN or not stored matter as much as the numbers, because many
 * expectations concern unknown values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FakeClientServices.h"
#include "UnitEyeData.h"
#include "UnitLens.h"

namespace {

constexpr float NaN = TEyeData::NaN;

// The members are constructed before SetUp runs, so the catalog loads with the fake services'
// scope already in place.
class EyeOpticsTest : public ::testing::Test {
 protected:
  void SetUp() override { LensCatalog.Load(); }
  // Must stay declared before Scope, which is built from it: members are constructed in
  // declaration order and destroyed in reverse, so the services outlive the scope.
  FakeClientServices Services;
  TClientServicesScope Scope{Services};
};

}  // namespace

TEST_F(EyeOpticsTest, RefractionAtTheCornealPlaneAndNaNPropagation) {
  // The expected values follow from a vertex distance of 12 mm: -5 / (1 + 0.012 * 5) = -4.717. The
  // cylinder is the difference between two converted meridians, -5.597 + 4.717 = -0.880, not the
  // converted -1. Axis and addition pass through unchanged.
  TEyeData eye;
  eye.RefraSPH = -5;
  eye.RefraCYL = -1;
  eye.RefraAXE = 170;
  eye.RefraADD = 1.5F;
  EXPECT_NEAR(eye.GetDVOSph(), -4.71698, 1e-5);
  EXPECT_NEAR(eye.GetDVOCyl(), -6 / 1.072 + 5 / 1.06, 1e-5);
  EXPECT_FLOAT_EQ(eye.GetDVOAxe(), 170);
  EXPECT_FLOAT_EQ(eye.GetDVOAdd(), 1.5F);

  // The cylinder is still -1 here, yet its corneal value becomes unknown too, since both meridians
  // it is derived from contain the sphere.
  eye.RefraSPH = NaN;
  EXPECT_TRUE(std::isnan(eye.GetDVOSph()));
  EXPECT_TRUE(std::isnan(eye.GetDVOCyl()));
  EXPECT_TRUE(std::isnan(eye.GetLensSph()));
  EXPECT_TRUE(std::isnan(eye.GetRefraSph()));

  // A far point at the vertex distance has no corneal refraction: NaN, never infinity.
  eye.RefraSPH = 100;
  // With 100 dioptres at 10 mm the divisor 1 - 0.010 * 100 reaches zero.
  eye.RefraDVO = 10;
  EXPECT_TRUE(std::isnan(eye.GetDVOSph()));
}

TEST_F(EyeOpticsTest, RefractionThatAppliesToTheLensOfThisPosition) {
  struct Case {
    const char* What;
    int Model, Position;
    float OldSphere, ARSph, FACentral, Diameter, OldDiameter;
    // A stored -1 also counts as no control hour, as the fourth row shows; 0 is the morning and 1
    // the afternoon.
    int ControlInAfternoon;  // -2: not stored
    float Expected;
  };
  // The measured sphere is -2 in each row. Ortho-k adds the over-refraction to it and not to a
  // worn lens: the morning row gives -2 - 1.25 - 0.5 = -3.75, the afternoon row -2 - 1.25 = -3.25.
  // Where no over-refraction applies, the result falls back to -2.
  const Case cases[] = {
      {"first lens uses the measured sphere", 3, 0, -3, -0.5F, NaN, NaN, NaN, -2, -2},
      {"rigid follow-up: worn lens plus over-refraction", 3, 1, -3, -0.5F, NaN, NaN, NaN, -2, -3.5F},
      {"soft follow-up without old sphere starts from 0", 19, 1, NaN, -0.5F, NaN, NaN, NaN, -2, -0.5F},
      {"ortho-k follow-up without control hour: none", 31, 1, NaN, -1.25F, NaN, NaN, NaN, -1, -2},
      {"ortho-k morning check takes half a dioptre more", 31, 1, NaN, -1.25F, NaN, NaN, NaN, 0, -3.75F},
      {"ortho-k afternoon check", 31, 1, NaN, -1.25F, NaN, NaN, NaN, 1, -3.25F},
      {"ortho-k halved by the fluorescein slider", 31, 1, NaN, -1.3F, 9, NaN, NaN, 1, -2.75F},
      {"ortho-k after a large diameter change: none", 31, 1, NaN, -1.25F, NaN, 10.6F, 10.0F, 1, -2},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.SetDataInteger("model_id", c.Model);
    eye.Position = c.Position;
    eye.RefraSPH = -2;
    // NaN in the table means the key is never stored, so these rows exercise the absent-key path
    // and not a stored NaN.
    if (!std::isnan(c.OldSphere)) eye.SetDataFloat("old_sphere", c.OldSphere);
    eye.SetDataFloat("AR_Sph", c.ARSph);
    if (!std::isnan(c.FACentral)) eye.SetDataFloat("FA_Central", c.FACentral);
    if (!std::isnan(c.Diameter)) eye.SetDataFloat("diameter", c.Diameter);
    if (!std::isnan(c.OldDiameter)) eye.SetDataFloat("old_diameter", c.OldDiameter);
    if (c.ControlInAfternoon != -2) eye.SetDataInteger("ControlInAfternoon", c.ControlInAfternoon);
    EXPECT_NEAR(eye.GetRefraSph(), c.Expected, 1e-6) << c.What;
  }

  // Halving goes to the quarter-dioptre grid: -1.3 / 2 = -0.65 -> -0.75.
  TEyeData eye;
  eye.SetDataInteger("model_id", 31);
  eye.Position = 1;
  eye.SetDataInteger("ControlInAfternoon", 1);
  // A completed topography analysis with a quality outside the range is enough for halving; no
  // FA_Central is stored on this eye. The cylinder goes to the same grid: -0.6 / 2 = -0.3 ->
  // -0.25.
  eye.SetDataInteger("TopographyAnalysisComplete", 1);
  eye.SetDataInteger("TopographyAnalysisQuality", 7);  // outside 2 to 6
  eye.SetDataFloat("AR_Sph", -1.3F);
  eye.SetDataFloat("AR_Cyl", -0.6F);
  EXPECT_TRUE(eye.ApplyHalfAdditionalRefraction());
  EXPECT_FLOAT_EQ(eye.GetApplicableAdditionalRefraSph(), -0.75F);
  EXPECT_FLOAT_EQ(eye.GetApplicableAdditionalRefraCyl(), -0.25F);
  // With the quality inside the range, the BRCentered flag decides: 0 leaves the over-refraction
  // whole, 1 halves it.
  eye.SetDataInteger("TopographyAnalysisQuality", 4);
  eye.SetDataInteger("TopographyAnalysisBRCentered", 0);
  EXPECT_FALSE(eye.ApplyHalfAdditionalRefraction());
  eye.SetDataInteger("TopographyAnalysisBRCentered", 1);
  EXPECT_TRUE(eye.ApplyHalfAdditionalRefraction());

  // Cylinder, axis and addition of a rigid follow-up.
  TEyeData rigid;
  rigid.SetDataInteger("model_id", 9);
  rigid.Position = 1;
  // Differs from the worn cylinder on purpose: the follow-up result must be -1 - 0.25 = -1.25,
  // with the measured -2 left out.
  rigid.RefraCYL = -2;
  rigid.SetDataFloat("old_cylinder", -1);
  rigid.SetDataFloat("old_axeext", 90);
  rigid.SetDataFloat("old_add", 1.5F);
  rigid.SetDataFloat("AR_Cyl", -0.25F);
  rigid.SetDataFloat("AR_Axe", 5);
  rigid.SetDataFloat("AR_Add", 0.25F);
  EXPECT_FLOAT_EQ(rigid.GetRefraCyl(), -1.25F);
  EXPECT_FLOAT_EQ(rigid.GetRefraAxe(), 95);
  EXPECT_FLOAT_EQ(rigid.GetRefraAdd(), 1.75F);
  // The worn-lens and over-refraction keys stay stored, so this proves that position 0 ignores
  // them and returns the measured values.
  rigid.Position = 0;
  rigid.RefraAXE = 10;
  rigid.RefraADD = 2;
  EXPECT_FLOAT_EQ(rigid.GetRefraCyl(), -2);
  EXPECT_FLOAT_EQ(rigid.GetRefraAxe(), 10);
  EXPECT_FLOAT_EQ(rigid.GetRefraAdd(), 2);
}

TEST_F(EyeOpticsTest, LensPowersSwitchToTheCornealPlaneBeyondFourDioptres) {
  TEyeData eye;
  eye.SetDataInteger("model_id", 3);
  // The two spheres, -2 and -5, lie on either side of the switch. Below it the spectacle values
  // are used as they are; above it sphere and cylinder must both switch, or they would refer to
  // different planes.
  eye.RefraSPH = -2;
  eye.RefraCYL = -1;
  EXPECT_FLOAT_EQ(eye.GetLensSph(), -2);
  EXPECT_FLOAT_EQ(eye.GetLensCyl(), -1);
  EXPECT_TRUE(eye.IsSubjectToSphericalEquivalent());
  eye.RefraSPH = -5;
  EXPECT_NEAR(eye.GetLensSph(), -4.71698, 1e-5);
  EXPECT_NEAR(eye.GetLensCyl(), -6 / 1.072 + 5 / 1.06, 1e-5);
}

TEST_F(EyeOpticsTest, AdjustedKeratometryByTopographer) {
  struct Case {
    int Topographer;
    float Kf, Ks, Flat, Steep;
  };
  // In the last row the steep formula gives 0.055 * 56.25 + 0.231 * 7.5 + 2.682 = 7.50825, and the
  // flat radius must not end up smaller than that.
  const Case cases[] = {
      {2, 7.80F, 7.60F, 7.7908F, 0.055F * 7.6F * 7.6F + 0.231F * 7.6F + 2.682F},
      {1, 7.80F, 7.60F, 7.80F, 7.60F},
      {3, 7.80F, 7.60F, 7.80F, 7.60F},
      // The Keratron adjustment would make the flat meridian the steeper one: flat takes the steep value.
      {2, 7.50F, 7.50F, 7.50825F, 7.50825F},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.SetDataInteger("model_id", 31);
    eye.KeraTopograph = c.Topographer;
    eye.KeraKf = c.Kf;
    eye.KeraKs = c.Ks;
    eye.UpdateAdjustKeratometry(false);
    EXPECT_NEAR(eye.GetDataFloat("KeratometryMerFlat", NaN), c.Flat, 1e-5) << c.Topographer << " " << c.Kf;
    EXPECT_NEAR(eye.GetDataFloat("KeratometryMerSteep", NaN), c.Steep, 1e-5) << c.Topographer << " " << c.Kf;
  }

  // Stored values stay unless forced; Km and the corneal astigmatism follow them.
  TEyeData eye;
  eye.SetDataInteger("model_id", 31);
  eye.KeraTopograph = 1;
  eye.KeraKf = 7.8F;
  eye.KeraKs = 7.6F;
  eye.KeraEf = 0.5F;
  eye.KeraEs = 0.4F;
  // Only the flat values are stored beforehand, so the unforced update must keep these two and
  // fill in the steep ones: 7.6, and 0.4 + 0.03 = 0.43.
  eye.SetDataFloat("KeratometryMerFlat", 7.9F);
  eye.SetDataFloat("EccentricityMerFlat", 0.2F);
  eye.UpdateAdjustKeratometry(false);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("KeratometryMerFlat", NaN), 7.9F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("KeratometryMerSteep", NaN), 7.6F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("EccentricityMerFlat", NaN), 0.2F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("EccentricityMerSteep", NaN), 0.43F);
  // The mean uses the adjusted radii, (7.9 + 7.6) / 2 = 7.75; the raw readings would give 7.7. The
  // astigmatism is likewise 7.9 - 7.6 = 0.3 mm.
  EXPECT_FLOAT_EQ(eye.GetKm(), 7.75F);
  EXPECT_FLOAT_EQ(eye.GetAdjustKm(), 7.75F);
  EXPECT_NEAR(eye.GetCornealAstigmatism(), 0.3F, 1e-6);
  // Forcing overwrites the stored values with ones derived from the raw readings again: 7.8, and
  // 0.5 + 0.03 = 0.53.
  eye.UpdateAdjustKeratometry(true);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("KeratometryMerFlat", NaN), 7.8F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("EccentricityMerFlat", NaN), 0.53F);

  TEyeData empty;
  EXPECT_TRUE(std::isnan(empty.GetKm()));
  EXPECT_TRUE(std::isnan(empty.GetCornealAstigmatism()));
}

TEST_F(EyeOpticsTest, ResultingEccentricityByTopographerAndPreference) {
  struct Case {
    int Model, Topographer;
    float E;
    bool OptionalParameters;
    float Expected;
  };
  // Topographer 3 maps to steps instead of an offset: below 0.4 gives 0.43, 0.4 to 0.6 inclusive
  // gives 0.5, above that 0.57. Topographers 0 and 4 leave the value alone.
  const Case cases[] = {
      {31, 1, 0.5F, false, 0.53F},
      {31, 2, 0.5F, false, 0.527F},
      {31, 3, 0.39F, false, 0.43F},
      {31, 3, 0.4F, false, 0.5F},
      {31, 3, 0.6F, false, 0.5F},
      {31, 3, 0.61F, false, 0.57F},
      {31, 0, 0.45F, false, 0.45F},
      {31, 4, 0.45F, false, 0.45F},
      // Rigid and soft lenses take 0.48 unless the eccentricity is known and the preference is on.
      {3, 1, 0.5F, false, 0.48F},
      {3, 1, NaN, true, 0.48F},
      {3, 1, 0.5F, true, 0.53F},
      {19, 3, 0.7F, true, 0.57F},
  };
  for (const Case& c : cases) {
    Services.Preferences.OptionalParameters = c.OptionalParameters;
    TEyeData eye;
    eye.SetDataInteger("model_id", c.Model);
    eye.KeraTopograph = c.Topographer;
    eye.KeraEf = c.E;
    // Kept different from the flat eccentricity so that reading the wrong meridian would show up.
    eye.KeraEs = 0.2F;
    EXPECT_NEAR(eye.RefreshResultingEcc(eccFlat), c.Expected, 1e-6) << c.Model << " " << c.Topographer << " " << c.E;
  }
}

TEST_F(EyeOpticsTest, AstigmatismSplit) {
  TEyeData eye;
  eye.KeraKf = 7.8F;
  eye.KeraKs = 7.6F;
  eye.SetDataFloat("r0", 7.8F);
  EXPECT_NEAR(eye.GetAnteriorCornealAstigmatism(), 337.5 / 7.8 - 337.5 / 7.6, 1e-4);
  EXPECT_NEAR(eye.GetPosteriorTearAstigmatism(), 336 / 7.8 - 336 / 7.6, 1e-4);
  EXPECT_FLOAT_EQ(eye.GetRp0DefaultR0(), 7.8F);  // no rp0: r0
  EXPECT_NEAR(eye.GetAnteriorTearAstigmatism(), 0, 1e-6);
  eye.SetDataFloat("rp0", 0);
  EXPECT_FLOAT_EQ(eye.GetRp0DefaultR0(), 7.8F);  // rp0 0: r0
  eye.SetDataFloat("rp0", 7.6F);
  EXPECT_NEAR(eye.GetAnteriorTearAstigmatism(), 336 / 7.8 - 336 / 7.6, 1e-4);
  EXPECT_NEAR(eye.GetPosteriorLensAstigmatism(), 430 / 7.8 - 430 / 7.6, 1e-4);
  // Cornea minus posterior tear plus anterior tear minus lens back surface, with the sign
  // reversed. The back surface has the same radii as the cornea here, so the two tear terms cancel
  // and about -0.31 remains.
  const double expected =
      -((337.5 / 7.8 - 337.5 / 7.6) - (336 / 7.8 - 336 / 7.6) + (336 / 7.8 - 336 / 7.6) - (430 / 7.8 - 430 / 7.6));
  EXPECT_NEAR(eye.GetResidualAstigmatism(), expected, 1e-4);
  // An axis of 0, or one within rounding of it, is written as 180, the same meridian.
  EXPECT_FLOAT_EQ(TEyeData::NonZeroAxis(0), 180);
  EXPECT_FLOAT_EQ(TEyeData::NonZeroAxis(0.0005F), 180);
  EXPECT_FLOAT_EQ(TEyeData::NonZeroAxis(45), 45);
}

TEST_F(EyeOpticsTest, InternalAstigmatism) {
  struct Case {
    float RefraCyl, RefraAxe, Kf, Ks;
    float Cylinder;
    int Axe;
  };
  // The internal part is the refraction minus the cornea. With g about -0.943 and k about -0.562,
  // axis 180 leaves -0.381, while axis 90 adds up to -1.505. At 45 degrees the two are
  // perpendicular in doubled angles, hence the square root, 1.097, and an axis near 60.4.
  const double g = -3 / 1.036 + 2 / 1.024;  // corneal-plane cylinder of -2 / -1
  const double k = 337.5 / 7.8 - 337.5 / 7.7;
  const Case cases[] = {
      // An eye without any astigmatism: cylinder 0 and axis 0, not 0/0.
      {0, 0, 7.8F, 7.8F, 0, 0},
      // A cylinder of 0 has no axis: none typed is the same as 0; a cylinder without its axis is unknown.
      {0, NaN, 7.8F, 7.8F, 0, 0},
      {0, NaN, 7.8F, 7.7F, static_cast<float>(-std::fabs(k)), 90},
      {-1, NaN, 7.8F, 7.7F, NaN, -1},
      {-1, 180, 7.8F, 7.7F, static_cast<float>(-std::fabs(g - k)), 0},
      {-1, 90, 7.8F, 7.7F, static_cast<float>(-std::fabs(g + k)), 90},
      {-1, 45, 7.8F, 7.7F, static_cast<float>(-std::sqrt(g * g + k * k)), 60},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.RefraSPH = -2;
    eye.RefraCYL = c.RefraCyl;
    eye.RefraAXE = c.RefraAxe;
    eye.KeraKf = c.Kf;
    eye.KeraKs = c.Ks;
    eye.KeraAxe = 180;
    // Both outputs start at 99, a value no row expects, so a path that forgets to write them
    // fails, including the unknown case with NaN and -1.
    float cylinder = 99;
    std::int32_t axe = 99;
    eye.GetInternalAstigmatism(cylinder, axe);
    if (std::isnan(c.Cylinder)) {
      EXPECT_TRUE(std::isnan(cylinder));
      EXPECT_TRUE(std::isnan(eye.GetInternalAstiAxe()));
    } else {
      EXPECT_NEAR(cylinder, c.Cylinder, 1e-5) << c.RefraAxe;
      EXPECT_NEAR(eye.GetInternalAstiCyl(), c.Cylinder, 1e-5) << c.RefraAxe;
      // Axes repeat every 180 degrees; adding 180 before the remainder makes 0 and 180 compare
      // equal and brings a negative axis into range.
      EXPECT_NEAR(std::fmod(eye.GetInternalAstiAxe() + 180.0F, 180.0F), static_cast<float>(c.Axe), 0.5F) << c.RefraAxe;
    }
    EXPECT_EQ(axe, c.Axe) << c.RefraAxe;
  }
}

TEST_F(EyeOpticsTest, CrossCylinderSumAndToricOverRefraction) {
  float c0 = 0, c45 = 0, c1 = 0, a1 = 0;
  // The fifth argument is a rotation that is subtracted from the axis: without any cylinder, 180 -
  // 5 = 175.
  TEyeData::Calc(0, 0, 0, 0, 5, c0, c45, c1, a1);
  EXPECT_FLOAT_EQ(c1, 0);
  EXPECT_FLOAT_EQ(a1, 175);
  TEyeData::Calc(-1, 90, 0, 30, 0, c0, c45, c1, a1);
  // Components use the doubled angle: -1 * cos(180) = 1, so c0 is positive although the cylinder
  // is negative.
  EXPECT_NEAR(c0, 1, 1e-6);
  EXPECT_NEAR(c1, -1, 1e-6);
  EXPECT_FLOAT_EQ(a1, 90);
  TEyeData::Calc(-1, 0, -1, 90, 0, c0, c45, c1, a1);  // crossed cylinders cancel
  EXPECT_NEAR(c1, 0, 1e-6);
  EXPECT_NEAR(a1, 180, 1e-4);
  // Here c0 is practically zero and the axis rests on c45 alone.
  TEyeData::Calc(-1, 45, 0, 0, 0, c0, c45, c1, a1);
  EXPECT_NEAR(a1, 45, 1e-4);

  TEyeData eye;
  eye.SetDataFloat("old_sphere", -2);
  eye.SetDataFloat("old_cylinder", -1);
  eye.SetDataFloat("old_axeext", 90);
  eye.SetDataFloat("AR_Sph", 0.25F);
  eye.SetDataFloat("AR_Cyl", -0.5F);
  eye.SetDataFloat("AR_Axe", 90);
  eye.SetDataFloat("BioValuesRotation", 0);
  float sphere = 0, cylinder = 0, axis = 0;
  // Equal axes add directly: -2 + 0.25 = -1.75 and -1 - 0.5 = -1.5, with the axis left at 90.
  eye.GetToricOverRefraction(sphere, cylinder, axis);
  EXPECT_FLOAT_EQ(sphere, -1.75F);
  EXPECT_FLOAT_EQ(cylinder, -1.5F);
  EXPECT_FLOAT_EQ(axis, 90);

  // A lens turned by 10 degrees, counted the other way round when the rotation list says 2.
  eye.SetDataFloat("AR_Cyl", 0);
  // With an over-refraction cylinder of 0 the rotation has nothing to turn, so the axis stays at
  // 90.
  eye.SetDataFloat("BioValuesRotation", 10);
  eye.GetToricOverRefraction(sphere, cylinder, axis);
  EXPECT_NEAR(axis, 90, 1e-3);
  // An oblique cylinder is needed to tell the two directions of rotation apart; the resulting axes
  // must differ by more than one degree.
  eye.SetDataFloat("AR_Cyl", -0.5F);
  eye.SetDataFloat("AR_Axe", 45);
  eye.GetToricOverRefraction(sphere, cylinder, axis);
  const float turned = axis;
  eye.SetDataInteger("BioValuesRotationList", 2);
  eye.GetToricOverRefraction(sphere, cylinder, axis);
  EXPECT_GT(std::fabs(turned - axis), 1);
}
