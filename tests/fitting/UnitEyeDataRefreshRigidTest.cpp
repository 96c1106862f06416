#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RefreshFixtures.h"
#include "UnitControlNames.h"
#include "UnitNumericRound.h"

namespace {

class RigidRefreshTest : public FittingFixture {
 protected:
  // A change of a measurement editor: the proposal is worked out anew.
  static void Reset(TEyeData& Eye) { Eye.RefreshParameters(TChangeSender::Control("NbRefraSPH"), false, false, false); }
  static void Edit(TEyeData& Eye, std::string_view Editor) {
    Eye.RefreshParameters(TChangeSender::Control(Editor), false, false, false);
  }
  static float Km(const TEyeData& Eye) { return Eye.GetAdjustKm(); }
  static float F(const TEyeData& Eye, const char* Key) { return Eye.GetDataFloat(Key, NaNf); }

  // A follow-up of the same model, worn lens given.
  static void FollowUp(TEyeData& Eye, int Model, float OldDiameter, float OldR0) {
    Measured(Eye, Model);
    Eye.Position = 1;
    Eye.SetDataInteger("old_model_id", Model);
    Eye.SetDataFloat("old_diameter", OldDiameter);
    Eye.SetDataFloat("old_r0", OldR0);
    Eye.SetDataFloat("old_rp0", OldR0);
    Eye.SetDataFloat("old_sphere", -2.0F);
    Eye.SetDataFloat("old_cylinder", 0.0F);
    Eye.SetDataFloat("old_axeint", 10.0F);
    Eye.SetDataFloat("old_axeext", 180.0F);
  }
};

}  // namespace

TEST_F(RigidRefreshTest, SoftFirstLensesTakeTheirDiameterFromTheIrisAndTheRadiusFromTheCornea) {
  {
    TEyeData eye;
    Measured(eye, 19);
    eye.BioDHIV = NaNf;
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 14.3F);
    EXPECT_FLOAT_EQ(F(eye, "r0"), NumericRound(Km(eye) + 0.8F, 7.5F, 9.6F, 0.3F));
    EXPECT_FLOAT_EQ(F(eye, "rp0"), F(eye, "r0"));  // the catalog hides rp0
  }
  {
    // 13.8 below 11 mm of iris; on model 20's grid it becomes 14.0, which the model-20 radius rule then meets,
    // and the small iris adds 0.2.
    TEyeData eye;
    Measured(eye, 20);
    eye.BioDHIV = 10.5F;
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 14.0F);
    EXPECT_FLOAT_EQ(F(eye, "r0"), NumericRound(Km(eye) + 0.8F + 0.2F, 8.1F, 9.3F, 0.3F));
  }
  {
    TEyeData eye;
    Measured(eye, 19);
    eye.BioDHIV = 13.0F;
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 14.8F);
    EXPECT_FLOAT_EQ(F(eye, "r0"), NumericRound(Km(eye) + 1.0F - 0.2F, 7.5F, 9.6F, 0.3F));
    EXPECT_FLOAT_EQ(F(eye, "axeext"), 180.0F);  // a soft lens takes the refraction axis
    EXPECT_FLOAT_EQ(F(eye, "add"), 0.0F);
  }
}

TEST_F(RigidRefreshTest, RigidFirstLensDiametersByModelAndBiometry) {
  {
    // Model 3 on a cornea with more than 0.4 mm of toricity: 9.0 whatever the biometry, and r0 on Kf.
    TEyeData eye;
    Measured(eye, 3);
    eye.SetDataFloat("KeratometryMerSteep", 7.35F);
    eye.BioDHIV = 13;
    eye.BioOuv = 11;
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.0F);
    EXPECT_FLOAT_EQ(F(eye, "r0"), 7.8F);
    EXPECT_FLOAT_EQ(F(eye, "sphere"), -2.5F);  // the tear lens of r0 = Kf adds nothing
  }
  {
    // Model 4: 10.5 for a large iris, lowered to 9 by a small aperture; r0 = Km + 0.1.
    TEyeData eye;
    Measured(eye, 4);
    eye.BioDHIV = 13;
    eye.BioOuv = 8.5F;
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.0F);
    EXPECT_FLOAT_EQ(F(eye, "r0"), NumericRound(Km(eye) + 0.1F, 7.2F, 8.6F, 0.05F));
  }
  {
    // Model 3 of an average eye with a loose eyelid: 10.2 - 0.5, on the 0.3 grid from 9.
    TEyeData eye;
    Measured(eye, 3);
    eye.BioEylidTone = 0;
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.6F);
    EXPECT_FLOAT_EQ(F(eye, "r0"), 7.8F);
  }
  {
    // The practitioner's first-intention diameter wins over the model's proposal.
    Services.Preferences.FirstIntentionDiameter = 9.9F;
    TEyeData eye;
    Measured(eye, 3);
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.9F);
    EXPECT_FLOAT_EQ(F(eye, "r0"), 7.85F);  // 9.9 is not below 9.9
    Services.Preferences.FirstIntentionDiameter = NaNf;
  }
}

TEST_F(RigidRefreshTest, ProgressiveDiametersFromTheEyelidsAndThePupil) {
  auto progressive = [&](float H) {
    auto eye = std::make_unique<TEyeData>();
    Measured(*eye, 11);
    eye->RefraADD = 2.0F;
    eye->BioInf = 0.2F;
    eye->BioSup = 1;
    eye->BioOuv = 10;
    eye->BioDHIV = 12;
    eye->BioPup = 4;
    eye->BioH = H;
    return eye;
  };
  Services.Preferences.ProgressiveQuorelDiameter = true;
  {
    // x = 3.7 + 0 + 1 = 4.7 gives 10.5, the aperture 10 gives 9.5.
    auto eye = progressive(3.7F);
    Reset(*eye);
    EXPECT_FLOAT_EQ(F(*eye, "diameter"), 9.5F);
    EXPECT_FLOAT_EQ(F(*eye, "r0"), NumericRound(Km(*eye) + 0.05F, 7.2F, 8.6F, 0.05F));
    EXPECT_FALSE(Band.Has(TIDMessage::IncoherentBiometry));
    EXPECT_FLOAT_EQ(F(*eye, "add"), 2.0F);
  }
  {
    // |3.0 - ((12 - 4) / 2 - 0.2)| = 0.8: incoherent.
    auto eye = progressive(3.0F);
    Reset(*eye);
    EXPECT_FLOAT_EQ(F(*eye, "diameter"), 9.0F);
    EXPECT_TRUE(Band.Has(TIDMessage::IncoherentBiometry));
    // The next refresh starts by withdrawing it.
    eye->BioH = 3.7F;
    Reset(*eye);
    EXPECT_FALSE(Band.Has(TIDMessage::IncoherentBiometry));
  }
  {
    // A low lower lid, or missing lids.
    auto eye = progressive(3.7F);
    eye->BioInf = 0.6F;
    Reset(*eye);
    EXPECT_FLOAT_EQ(F(*eye, "diameter"), 8.5F);
    eye->BioInf = NaNf;
    Reset(*eye);
    EXPECT_FLOAT_EQ(F(*eye, "diameter"), 9.0F);
  }
  Services.Preferences.ProgressiveQuorelDiameter = false;
  {
    auto eye = progressive(3.7F);
    eye->BioOuv = 9.5F;
    eye->BioInf = 0;
    Reset(*eye);
    EXPECT_FLOAT_EQ(F(*eye, "diameter"), 9.0F);
    eye->BioOuv = 9.0F;
    Reset(*eye);
    EXPECT_FLOAT_EQ(F(*eye, "diameter"), 8.5F);
  }
}

TEST_F(RigidRefreshTest, AnEditRecomputesOnlyTheParametersThatDependOnIt) {
  TEyeData eye;
  Measured(eye, 3);
  Reset(eye);
  const float diameter = F(eye, "diameter"), r0 = F(eye, "r0");
  ASSERT_FLOAT_EQ(diameter, 10.2F);

  // A typed base curve: kept (on its grid), the tear lens changes the sphere.
  eye.SetDataFloat("r0", 7.93F);
  Edit(eye, ControlName::Editr0);
  EXPECT_FLOAT_EQ(F(eye, "diameter"), diameter);
  EXPECT_FLOAT_EQ(F(eye, "r0"), 7.95F);
  EXPECT_FLOAT_EQ(F(eye, "rp0"), 7.95F);
  EXPECT_FLOAT_EQ(F(eye, "sphere"), NumericRound(-2.5F + (7.95F - 7.8F) * 5, -30, 30, 0.25F));

  // A typed sphere is rounded and kept; nothing before it moves.
  eye.SetDataFloat("sphere", -3.1F);
  Edit(eye, ControlName::EditSphere);
  EXPECT_FLOAT_EQ(F(eye, "sphere"), -3.0F);
  EXPECT_FLOAT_EQ(F(eye, "r0"), 7.95F);

  // A new diameter proposes the base curve again: on Kf below 9.9 mm.
  eye.SetDataFloat("diameter", 9.0F);
  Edit(eye, ControlName::EditDiameter);
  EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.0F);
  EXPECT_FLOAT_EQ(F(eye, "r0"), 7.8F);
  EXPECT_FLOAT_EQ(F(eye, "sphere"), -2.5F);

  // A measurement change starts again from the measurements.
  eye.SetDataFloat("sphere", -5.0F);
  eye.RefraSPH = -3.0F;
  Reset(eye);
  EXPECT_FLOAT_EQ(F(eye, "diameter"), 10.2F);
  EXPECT_FLOAT_EQ(F(eye, "r0"), r0);
  EXPECT_FLOAT_EQ(F(eye, "sphere"), -2.75F);
}

TEST_F(RigidRefreshTest, OptionalOffsetsFollowTheEccentricitiesWhenThePractitionerWantsThem) {
  TEyeData eye;
  Measured(eye, 8);
  eye.SetDataFloat("TcOptional", 0.2F);
  Reset(eye);
  EXPECT_TRUE(std::isnan(F(eye, "TcOptional")));
  EXPECT_TRUE(std::isnan(F(eye, "r1Optional")));

  Services.Preferences.OptionalParameters = true;
  eye.KeraEf = 0.3F;
  eye.KeraEs = 0.8F;
  eye.UpdateAdjustKeratometry(true);
  Reset(eye);
  for (const char* key : {"r1Optional", "r2Optional", "r3Optional"}) EXPECT_FLOAT_EQ(F(eye, key), -0.2F) << key;
  for (const char* key : {"rp1Optional", "rp2Optional", "rp3Optional"}) EXPECT_FLOAT_EQ(F(eye, key), 0.2F) << key;
  // Model 8 shows rp0 and makes it toric from the refraction's cylinder.
  EXPECT_LT(F(eye, "rp0"), F(eye, "r0"));
}

TEST_F(RigidRefreshTest, SoftFollowUpObservationsChangeDiameterAndRadius) {
  struct Case {
    int Vertical, Horizontal, DiameterObs, Mobility, PushUp, HighView;
    float DeltaD, DeltaR;
    bool Blocked;
  };
  const Case cases[] = {
      {5, 1, -1, -1, -1, -1, 0.5F, -0.3F, true},  // L 2, M 1
      {-1, -1, 1, -1, -1, -1, -0.5F, 0, false},   // S 1
      {-1, 1, 1, -1, -1, -1, 0.5F, 0, false},     // L 1, S 1
      {-1, -1, -1, 3, 3, -1, 0, 0.3F, false},     // T 2, M 0
      {1, -1, -1, -1, 3, 1, 0, -0.3F, true},      // T 1, M 2
      {1, -1, -1, 3, 3, 1, 0, 0.3F, true},        // T 2, M 2... mobility 3 counts on model 19
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Vertical << " " << c.Horizontal << " " << c.DiameterObs << " " << c.Mobility
                                    << " " << c.PushUp << " " << c.HighView);
    TEyeData eye;
    FollowUp(eye, 19, 14.3F, 8.4F);
    eye.SetDataInteger("BioValuesVerticalCentering", c.Vertical);
    eye.SetDataInteger("BioValuesHorizontalCentering", c.Horizontal);
    eye.SetDataInteger("BioValuesDiameter", c.DiameterObs);
    eye.SetDataInteger("BioValuesMobility", c.Mobility);
    eye.SetDataInteger("BioValuesPushUp", c.PushUp);
    eye.SetDataInteger("BioValuesHighView", c.HighView);
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 14.3F + c.DeltaD);
    EXPECT_FLOAT_EQ(F(eye, "r0"), NumericRound(8.4F + c.DeltaR, 7.5F, 9.6F, 0.3F));
    EXPECT_EQ(Band.Has(TIDMessage::LensCallSAPBlock), c.Blocked);
  }
}

TEST_F(RigidRefreshTest, RigidFollowUpsTurnWithTheLensAndTakeTheFluoresceinAnalysis) {
  TEyeData eye;
  FollowUp(eye, 3, 9.6F, 7.8F);
  eye.SetDataFloat("BioValuesRotation", 15);
  eye.SetDataInteger("BioValuesRotationList", 2);
  eye.SetDataFloat("FA_Central", 5);
  eye.SetDataFloat("FA_PeripheralFlat", 20);
  eye.SetDataInteger("BioValuesHorizontalCentering", 1);  // L 1
  Reset(eye);
  EXPECT_FLOAT_EQ(F(eye, "axeint"), 175.0F);
  EXPECT_FLOAT_EQ(F(eye, "diameter"), NumericRound(10.1F, 9, 11.1F, 0.3F));
  EXPECT_FLOAT_EQ(F(eye, "r0"), 7.75F);  // 7.8 - 5 / 100
  EXPECT_FLOAT_EQ(F(eye, "IF_r0"), 7.85F);
  EXPECT_FLOAT_EQ(F(eye, "IF_rp0"), 7.85F);
  for (const char* key : {"r1Optional", "r2Optional", "r3Optional"}) EXPECT_FLOAT_EQ(F(eye, key), -0.2F) << key;
  EXPECT_TRUE(std::isnan(F(eye, "rp1Optional")));
  EXPECT_FALSE(Band.Has(TIDMessage::LensCallSAPBlock));

  // A typed offset stays while the slider's value changes.
  eye.SetDataFloat("r2Optional", 0.1F);
  eye.SetDataFloat("FA_PeripheralFlat", 40);
  Edit(eye, ControlName::Editr2);
  EXPECT_FLOAT_EQ(F(eye, "r2Optional"), 0.1F);
  EXPECT_FLOAT_EQ(F(eye, "r1Optional"), -0.2F);
  Edit(eye, ControlName::TrackBarFluoAnalysisPeripheralFlat);
  EXPECT_FLOAT_EQ(F(eye, "r2Optional"), -0.4F);

  // Without an analysis the corrected radii are not known.
  eye.DataFloat.erase("FA_Central");
  Edit(eye, ControlName::Editr2);
  EXPECT_TRUE(std::isnan(F(eye, "IF_r0")));

  // A rotation beyond 20 degrees needs technical support.
  eye.SetDataFloat("BioValuesRotation", 25);
  Reset(eye);
  EXPECT_TRUE(Band.Has(TIDMessage::LensCallSAPBlock));
}

TEST_F(RigidRefreshTest, SingleVisionRigidObservationsAndMessages) {
  TEyeData eye;
  FollowUp(eye, 3, 9.6F, 7.8F);
  eye.SetDataInteger("BioValuesVerticalCentering", 1);
  eye.SetDataInteger("BioValuesLensGetsBackDown", 1);
  eye.SetDataInteger("BioValuesComfort", 2);
  Reset(eye);
  EXPECT_TRUE(Band.Has(TIDMessage::UnsuitableGeometry));
  EXPECT_TRUE(Band.Has(TIDMessage::ChangeMaterialLowerDk));
  EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.6F);

  eye.SetDataInteger("BioValuesLensGetsBackDown", 2);  // S 1
  eye.SetDataInteger("BioValuesComfort", 1);
  Reset(eye);
  EXPECT_FALSE(Band.Has(TIDMessage::UnsuitableGeometry));
  EXPECT_FALSE(Band.Has(TIDMessage::ChangeMaterialLowerDk));
  EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.0F);  // 9.6 - 0.5 on the 0.3 grid from 9

  // A typed diameter of a follow-up stays as typed, on its grid.
  eye.SetDataFloat("diameter", 10.15F);
  Edit(eye, ControlName::EditDiameter);
  EXPECT_FLOAT_EQ(F(eye, "diameter"), 10.2F);
}

TEST_F(RigidRefreshTest, ProgressiveFollowUpsOfTheStandardFitsAreOverridden) {
  {
    TEyeData eye;
    FollowUp(eye, 11, 9.5F, 7.8F);
    eye.SetDataInteger("OptimizationMotionRange", 3);
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "r0"), 7.7F);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.0F);
    EXPECT_FLOAT_EQ(F(eye, "sphere"), -2.5F);
    eye.SetDataInteger("OptimizationMotionRange", 2);
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "r0"), 7.8F);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.5F);
    EXPECT_FLOAT_EQ(F(eye, "sphere"), -2.0F);
  }
  {
    TEyeData eye;
    FollowUp(eye, 11, 9.0F, 7.75F);
    eye.SetDataBoolean("ComplainsVL", true);
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "r0"), 7.7F);
  }
  {
    TEyeData eye;
    FollowUp(eye, 11, 8.5F, 7.6F);
    eye.SetDataBoolean("ComplainsHalos", true);
    eye.SetDataBoolean("ComplainsEdges", true);
    eye.SetDataInteger("OptimizationAlignedPointsPosition", 3);
    eye.SetDataInteger("BioValuesHorizontalCentering", 1);
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 9.0F);
    eye.SetDataBoolean("ComplainsEdges", false);
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "diameter"), 8.5F);  // the worn diameter, whatever the observations said
  }
}

TEST_F(RigidRefreshTest, AFollowUpOfAnotherModelIsFittedAsAFirstLens) {
  TEyeData eye;
  FollowUp(eye, 3, 9.6F, 7.8F);
  eye.SetDataInteger("old_model_id", 4);
  Reset(eye);
  EXPECT_FLOAT_EQ(F(eye, "diameter"), 10.2F);
  EXPECT_FLOAT_EQ(F(eye, "r0"), 7.85F);  // Kf + 0.05 for 10.2
}

TEST_F(RigidRefreshTest, ACylinderOfZeroMakesItsAxisIrrelevant) {
  // No spectacle cylinder on a toric cornea: the internal cylinder is about -1.7, the corneal astigmatism 0.3 mm.
  auto measured = [](TEyeData& Eye, float Axis, float Addition) {
    Eye.RefraSPH = -2.5F;
    Eye.RefraCYL = 0;
    Eye.RefraAXE = Axis;
    Eye.RefraADD = Addition;
    Eye.KeraKf = 7.8F;
    Eye.KeraKs = 7.5F;
    Eye.KeraAxe = 5;
    Eye.KeraEf = 0.5F;
    Eye.KeraEs = 0.55F;
    Eye.BioDHIV = 11.8F;
    Eye.UpdateAdjustKeratometry(true);
  };
  const std::string mainKeys[] = {"diameter", "r0", "rp0", "axeint", "sphere", "cylinder", "axeext", "add"};
  for (const auto& [addition, toric] :
       {std::pair{NaNf, std::vector<int>{lmJovASXLTE, lmJovDSTE}}, {2.0F, std::vector<int>{lmQuorelDSTE}}}) {
    TEyeData atZero;
    atZero.SetDataInteger("model_id", lmJovDS);
    measured(atZero, 0, addition);
    TModelList offered;
    atZero.GetVisibleModels(0, offered);
    for (int model : toric) EXPECT_NE(std::find(offered.begin(), offered.end(), model), offered.end()) << model;

    for (float axis : {NaNf, 0.0F, 90.0F}) {
      SCOPED_TRACE(testing::Message() << "refraction axis " << axis << ", addition " << addition);
      TEyeData eye;
      eye.SetDataInteger("model_id", lmJovDS);
      measured(eye, axis, addition);
      float cylinder = NaNf;
      std::int32_t axe = -1;
      eye.GetInternalAstigmatism(cylinder, axe);
      EXPECT_LT(cylinder, -1);
      EXPECT_FALSE(std::isnan(eye.GetInternalAstiCyl()));
      TModelList models;
      eye.GetVisibleModels(0, models);
      EXPECT_EQ(models, offered);

      for (int model : toric) {
        TEyeData chosen, reference;
        for (TEyeData* e : {&chosen, &reference}) {
          e->SetDataInteger("model_id", model);
          measured(*e, e == &chosen ? axis : 0.0F, addition);
          Reset(*e);
        }
        EXPECT_TRUE(chosen.IsLensValid()) << model;
        for (const std::string& key : mainKeys) {
          EXPECT_FALSE(std::isnan(F(chosen, key.c_str()))) << model << " " << key;
          if (key != "axeext" || axis != 90.0F) {  // a typed axis of 90 may still place a lens axis
            EXPECT_FLOAT_EQ(F(chosen, key.c_str()), F(reference, key.c_str())) << model << " " << key;
          }
        }
      }
    }
  }

  // Over the worn lens: an over-refraction cylinder of 0 turns nothing, whatever its axis; a cylinder without
  // its axis is not known.
  TEyeData reference;
  for (float overAxis : {NaNf, 0.0F, 90.0F}) {
    SCOPED_TRACE(testing::Message() << "over-refraction axis " << overAxis);
    TEyeData eye;
    FollowUp(eye, lmJovDSTE, 9.6F, 7.8F);
    eye.SetDataFloat("old_cylinder", -1.25F);
    eye.SetDataFloat("BioValuesRotation", 0);
    eye.SetDataFloat("AR_Sph", -0.25F);
    eye.SetDataFloat("AR_Cyl", 0);
    eye.SetDataFloat("AR_Axe", overAxis);
    Reset(eye);
    EXPECT_FLOAT_EQ(F(eye, "axeext"), 180.0F);
    EXPECT_TRUE(eye.IsLensValid());
    float sphere = 0, cylinder = 0, axis = 0;
    eye.GetToricOverRefraction(sphere, cylinder, axis);
    EXPECT_FLOAT_EQ(cylinder, -1.25F);
    EXPECT_FLOAT_EQ(axis, 180.0F);
  }
  TEyeData unknown;
  FollowUp(unknown, lmJovDSTE, 9.6F, 7.8F);
  unknown.SetDataFloat("BioValuesRotation", 0);
  unknown.SetDataFloat("AR_Cyl", -1.25F);
  float sphere = 0, cylinder = 0, axis = 0;
  unknown.GetToricOverRefraction(sphere, cylinder, axis);
  EXPECT_TRUE(std::isnan(cylinder));
}
