// The whole change flow on the real computation engine: an eye typed in field by field as a practitioner
// does, each change followed by what the record editor runs (refresh, validity check, picture).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "RefreshFixtures.h"
#include "UnitComputeTypes.h"
#include "UnitControlNames.h"
#include "UnitImage.h"

namespace {

class FittingFlowTest : public FittingFixture {
 protected:
  // One change in an editor of the record editor, which withdraws every band message first.
  void Type(TEyeData& Eye, std::string_view Editor, const std::function<void()>& Change, bool Kera = false) {
    Change();
    Band.Clear(true);
    Eye.RefreshParameters(TChangeSender::Control(Editor, Kera), false, false, false);
    Eye.IsLensValid();
    const bool complete = !std::isnan(Eye.RefraSPH) && !std::isnan(Eye.KeraKf) && !std::isnan(Eye.KeraKs);
    if (Eye.IsOrthoK() || complete) Eye.ComputeFluoOrResults(cmFluoImg, false);
  }
  void ChooseModel(TEyeData& Eye, TModel Model) {
    Eye.SetDataInteger("model_id", Model);
    Band.Clear(true);
    Eye.RefreshParameters(TChangeSender::Control(ControlName::ComboBoxModels, false, true), true, false, false);
    Eye.IsLensValid();
  }
  void TypeMeasurements(TEyeData& Eye) {
    Type(Eye, "NbRefraSPH", [&] { Eye.RefraSPH = -2.5F; });
    Type(Eye, "NbRefraCYL", [&] { Eye.RefraCYL = -0.5F; });
    Type(Eye, "NbRefraAXE", [&] { Eye.RefraAXE = 180; });
    Type(
        Eye, "NbKeraKf", [&] { Eye.KeraKf = 7.8F; }, true);
    Type(
        Eye, "NbKeraKs", [&] { Eye.KeraKs = 7.65F; }, true);
    Type(
        Eye, "NbKeraAxe", [&] { Eye.KeraAxe = 5; }, true);
    Type(
        Eye, "NbKeraEf", [&] { Eye.KeraEf = 0.5F; }, true);
    Type(
        Eye, "NbKeraEs", [&] { Eye.KeraEs = 0.55F; }, true);
    Type(Eye, ControlName::NbBioDHIV, [&] { Eye.BioDHIV = 11.8F; });
  }
};

}  // namespace

TEST_F(FittingFlowTest, AnOrthoKFirstLensTypedInEndsWithTheFluoresceinSetAsTheLens) {
  TEyeData eye;
  ChooseModel(eye, lmVOKM);
  TypeMeasurements(eye);
  ASSERT_TRUE(Dialogs->Messages.empty()) << Dialogs->Messages.front();

  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter2", NaNf), 11.0F);
  EXPECT_EQ(eye.GetDataInteger("SelectedResults", -1), 2);
  for (const char* key : {"CZ", "M", "PZ", "CZs", "A", "PZs"}) {
    const float value = eye.GetDataFloat(key, NaNf);
    EXPECT_FALSE(std::isnan(value)) << key;
    EXPECT_FLOAT_EQ(value, eye.GetDataFloat(std::string(key) + "2", NaNf)) << key;
  }
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", NaNf), 11.0F);
  EXPECT_GT(Services.LeftEye.SetImageFluoCalls, 0);
  EXPECT_NE(Services.LeftEye.LastPicture, nullptr);
  EXPECT_EQ(Services.LeftEye.LastPointsPerMeridian, 31);
  EXPECT_FALSE(Band.Has(TIDMessage::LensCallSAPBlock));
  EXPECT_FALSE(Band.Has(TIDMessage::ErrorDataInvalidOrIncomplete));
  EXPECT_TRUE(eye.IsLensValid()) << eye.GetAdvices();

  // The next keystroke of the same value changes nothing in the result set.
  Type(eye, "NbRefraSPH", [&] { eye.RefraSPH = -2.5F; });
  EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoResults, false));
}

TEST_F(FittingFlowTest, ARigidFirstLensTypedInEndsWithTheProposedLens) {
  TEyeData eye;
  ChooseModel(eye, lmJovASXL);
  TypeMeasurements(eye);
  ASSERT_TRUE(Dialogs->Messages.empty()) << Dialogs->Messages.front();

  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", NaNf), 10.2F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("r0", NaNf), 7.85F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("rp0", NaNf), 7.85F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("sphere", NaNf), -2.25F);  // -2.5 + (7.85 - 7.8) x 5 on the quarter grid
  EXPECT_FLOAT_EQ(eye.GetDataFloat("axeint", NaNf), 5.0F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("add", NaNf), 0.0F);
  EXPECT_TRUE(eye.IsLensValid()) << eye.GetAdvices();
  EXPECT_NE(Services.LeftEye.LastPicture, nullptr);
  EXPECT_EQ(Services.LeftEye.LastPointsPerMeridian, 26);
  EXPECT_FALSE(Band.Has(TIDMessage::LensCallSAPBlock));

  // The practitioner steepens the base curve by hand: the tear lens moves the sphere, the diameter stays.
  Type(eye, ControlName::Editr0, [&] { eye.SetDataFloat("r0", 7.75F); });
  EXPECT_FLOAT_EQ(eye.GetDataFloat("r0", NaNf), 7.75F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", NaNf), 10.2F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("sphere", NaNf), -2.75F);
}

TEST_F(FittingFlowTest, ASoftFirstLensTypedInEndsWithTheProposedLens) {
  TEyeData eye;
  ChooseModel(eye, lmIku);
  TypeMeasurements(eye);
  ASSERT_TRUE(Dialogs->Messages.empty()) << Dialogs->Messages.front();
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", NaNf), 14.3F);
  EXPECT_FALSE(std::isnan(eye.GetDataFloat("r0", NaNf)));
  // Model 19 takes half the cylinder into the sphere.
  EXPECT_FLOAT_EQ(eye.GetDataFloat("sphere", NaNf), -2.75F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("axeext", NaNf), 180.0F);
}

TEST_F(FittingFlowTest, AnOrthoKFollowUpAdjustsTheWornLensFromTheOverRefractionAndTheAnalysis) {
  TEyeData eye;
  ChooseModel(eye, lmVOKM);
  TypeMeasurements(eye);
  ASSERT_EQ(eye.GetDataInteger("SelectedResults", -1), 2);

  // The follow-up: the first lens becomes the worn lens, as the record editor copies it.
  for (const char* key : {"CZ", "M", "PZ", "CZs", "A", "PZs", "diameter", "ZOF", "ZOS"})
    eye.SetDataFloat(std::string("old_") + key, eye.GetDataFloat(key, NaNf));
  eye.SetDataInteger("old_Geometry", eye.GetDataInteger("Geometry", -1));
  eye.SetDataInteger("old_model_id", lmVOKM);
  eye.Position = 1;
  eye.SetDataInteger("SelectedResults", -1);

  Type(eye, "ComboControlInAfternoon", [&] { eye.SetDataInteger("ControlInAfternoon", 1); });
  Type(eye, "NbARSph", [&] { eye.SetDataFloat("AR_Sph", -0.75F); });
  Type(eye, "ButtonTopographyAnalysis", [&] {
    eye.SetDataBoolean("TopographyAnalysisComplete", true);
    eye.SetDataInteger("TopographyAnalysisBRCentered", 0);
    eye.SetDataInteger("TopographyAnalysisGeometry", 0);
    eye.SetDataInteger("TopographyAnalysisQuality", 5);
    eye.SetDataInteger("TopographyAnalysisDiameter", 1);
  });
  Type(eye, "RadioButtonCtrlSpheric1", [&] { eye.SetDataInteger("FluoCalculusMode", 1); });
  ASSERT_TRUE(Dialogs->Messages.empty()) << Dialogs->Messages.front();

  EXPECT_FALSE(std::isnan(eye.GetDataFloat("CZ1", NaNf)));
  EXPECT_FALSE(std::isnan(eye.GetDataFloat("CZ2", NaNf)));
  EXPECT_FLOAT_EQ(eye.GetDataFloat("KMes1", NaNf), 0.05F);
  const std::int32_t selected = eye.GetDataInteger("SelectedResults", -1);
  ASSERT_TRUE(selected == 1 || selected == 2) << selected;
  EXPECT_FLOAT_EQ(eye.GetDataFloat("CZ", NaNf), eye.GetDataFloat("CZ" + std::to_string(selected), NaNf));
  // The stronger myopia left over asks for more flattening.
  EXPECT_GT(eye.GetDataFloat("M", NaNf), eye.GetDataFloat("old_M", NaNf));
  EXPECT_FALSE(Band.Has(TIDMessage::ErrorDataInvalidOrIncompleteSuivi));
  EXPECT_FALSE(Band.Has(TIDMessage::ControlHourRequired));
  EXPECT_NE(Services.LeftEye.LastPicture, nullptr);
}

// The controller keeps the picture and the profiles it was handed: they outlive the eye and the computation
// that made them (the sanitizer build reads them after both are gone).
TEST_F(FittingFlowTest, ThePictureAndProfilesHandedOverOutliveTheComputation) {
  {
    TEyeData eye;
    ChooseModel(eye, lmVOKM);
    TypeMeasurements(eye);
  }
  const std::shared_ptr<const TRgbaImage> picture = Services.LeftEye.LastPicture;
  const std::shared_ptr<const std::vector<TFluoData>> profiles = Services.LeftEye.LastFluoDatas;
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(picture->Width(), 496);
  EXPECT_EQ(picture->Height(), 496);
  const TAlphaColor centre = picture->Pixel(248, 248);
  EXPECT_NE(centre, 0U);
  EXPECT_EQ(profiles->size(), 256U);
  for (const TFluoData& profile : *profiles) EXPECT_FALSE(std::isnan(profile.Fluo[0].X));
}
