/*
 * Tests how an eye's stored fields become the input of a lens computation, how the runs of that
 * computation are driven, and how results are stored, compared, chosen or emptied. Fields are
 * reached by text keys: suffix 1 belongs to the topography set, suffix 2 to the fluorescein set,
 * no suffix to the chosen lens and the prefix old_ to the worn lens. Some tests run the real
 * engine; those calling UseFakeEngine() get canned results and a record of the inputs. Outcomes
 * are read from the eye, the fake controllers, the message band and the dialogs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "RefreshFixtures.h"
#include "UnitComputeOrthok.h"
#include "UnitEyeDataCompute.h"
#include "UnitImage.h"
#include "VectorState.h"

namespace {

// A computation that records the input of every run and answers fixed results.
class FakeComputation : public ILensComputation {
 public:
  // The input is copied but Seen is held by reference: the object belongs to the code under test
  // and may be gone when the test looks, while the record stays in the fixture.
  FakeComputation(const TValuesIN& ValuesIN, std::vector<TValuesIN>& Seen, const TDataOrthoK& Results, bool Fail)
      : FIn(ValuesIN), FSeen(Seen), FResults(Results), FFail(Fail) {}
  // Hands out the live input, so the caller can alter it between runs. That is why the run methods
  // store a copy of FIn each time: successive entries in Seen show what changed from one run to
  // the next.
  TValuesIN& Input() override { return FIn; }
  void SetCodeSiteEnabled(bool) override {}
  void ComputeOnce(std::int32_t) override {
    // Throwing before the recording means a failed run leaves no entry in Seen.
    if (FFail) throw std::runtime_error("engine failure");
    FSeen.push_back(FIn);
  }
  void ComputeDiffTLT() override { FSeen.push_back(FIn); }
  void ComputeFluo(std::int32_t, TRgbaImage& Bmp) override {
    // Sampled first, before the code below has a chance to change the state of the registers.
    UpperStateInUseAtPicture = VectorUpperStateInUse();
    FSeen.push_back(FIn);
    Bmp.SetSize(496, 496);
  }
  const std::vector<TFluoData>& DatasFluo() const override { return FFluo; }
  const TDataOrthoK& DataOrthoK() const override { return FResults; }
  // Static because the test has no access to the instance that the factory creates. The value
  // outlives a test, so a test that reads it must set it beforehand.
  static inline bool UpperStateInUseAtPicture = false;

 private:
  TValuesIN FIn;
  std::vector<TValuesIN>& FSeen;
  TDataOrthoK FResults;
  bool FFail;
  std::vector<TFluoData> FFluo;
};

class ComputeTest : public FittingFixture {
 protected:
  // Replaces the engine for the rest of the test.
  void UseFakeEngine(bool Fail = false) {
    // The fake copies Results when the factory is called, not when it is installed. A test can
    // therefore change Results between two computations and the next one answers the new values.
    FakeScope = std::make_unique<TLensComputationScope>([this, Fail](std::uint8_t LensType, const TValuesIN& In) {
      Families.push_back(LensType);
      return std::unique_ptr<ILensComputation>(std::make_unique<FakeComputation>(In, Seen, Results, Fail));
    });
  }

  // An orthokeratology follow-up of model 31 whose worn lens is known.
  static void OrthoKFollowUp(TEyeData& Eye) {
    // Related fields get different values (old_ZOF 0.3 and ZOF 0.1, TLTCtrMes 5 and old_TLTCtrMes
    // 7, KMes 0.05 and KMes1 0.1), so an assertion on the input also tells which field was read.
    // Diameters and geometries agree with the worn lens, because a change in either discards the
    // measurements. FluoCalculusMode is left unset, and tests that need a result set computed must
    // set it.
    Measured(Eye, 31);
    Eye.Position = 1;
    Eye.SetDataInteger("old_model_id", 31);
    Eye.SetDataFloat("old_CZ", 8.3F);
    Eye.SetDataFloat("old_M", 2.5F);
    Eye.SetDataFloat("old_PZ", 7.6F);
    Eye.SetDataFloat("old_CZs", 8.3F);
    Eye.SetDataFloat("old_A", 0.5F);
    Eye.SetDataFloat("old_PZs", 7.5F);
    Eye.SetDataFloat("old_diameter", 10.8F);
    Eye.SetDataFloat("diameter", 10.8F);
    Eye.SetDataFloat("diameter2", 10.8F);
    Eye.SetDataFloat("old_ZOF", 0.3F);
    Eye.SetDataFloat("old_ZOS", 0.4F);
    Eye.SetDataFloat("ZOF", 0.1F);
    Eye.SetDataFloat("ZOS", 0.2F);
    Eye.SetDataFloat("TLTCtrMes", 5);
    Eye.SetDataFloat("old_TLTCtrMes", 7);
    Eye.SetDataFloat("KMes", 0.05F);
    Eye.SetDataFloat("KMes1", 0.1F);
    Eye.SetDataFloat("FA_PeripheralFlat", 0.2F);
    Eye.SetDataInteger("old_Geometry", 0);
    Eye.SetDataInteger("Geometry1", 0);
    Eye.SetDataInteger("Geometry2", 0);
  }

  std::vector<TValuesIN> Seen;
  // Gets one entry per engine created, so its size shows whether a computation was started at all;
  // Seen counts the runs made by those engines.
  std::vector<std::uint8_t> Families;
  TDataOrthoK Results;
  // Declared last and so destroyed first: the factory it holds uses the members above through the
  // captured this pointer.
  std::unique_ptr<TLensComputationScope> FakeScope;
};

}  // namespace

TEST_F(ComputeTest, ValuesInFromEyeTakesGeometryDiameterAndMeasurementsByMode) {
  // Expected input for one mode and first-fit flag. A zero stands for a measurement that must not
  // reach the engine in that case, although the eye has a value for it. Pmes is FA_PeripheralFlat
  // with its sign reversed: 0.2 becomes -0.2.
  struct Case {
    TComputeMode Mode;
    bool FirstFlag;
    int GeomDef;
    float Diameter, DiaZOH, TLTCtr, KMes, Pmes;
  };
  const Case cases[] = {
      // follow-up picture: previous geometry, worn diameter, worn optic zone; measured corrections
      {cmFluoImg, false, 0, 10.8F, 0.3F, 5, 0.05F, -0.2F},
      // the picture of the first fit: fluorescein geometry and diameter, this lens's optic zone
      {cmFluoImg, true, 0, 10.8F, 0.1F, 5, 0, 0},
      // topography results: geometry 1, no tear-layer measurements, the topography corrections
      {cmTopoResults, false, 0, 10.8F, 0, 0, 0.1F, 0},
      {cmFluoResults, false, 0, 10.8F, 0.1F, 5, 0.05F, -0.2F},
      // the previous lens recomputed as a first fit: the worn lens's measurements
      {cmPreviousResults, true, 0, 10.8F, 0.3F, 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.Mode) << " first " << c.FirstFlag);
    TEyeData eye;
    OrthoKFollowUp(eye);
    TValuesIN in;
    eye.ValuesInFromEye(true, c.FirstFlag, c.Mode, in);
    EXPECT_EQ(in.ComputeMode, c.Mode);
    EXPECT_EQ(in.Model, lmVOKM);
    EXPECT_EQ(in.KeraAxe, 5);
    EXPECT_FALSE(in.UseTopoData);  // the eye has no topography
    EXPECT_EQ(in.GeomDef, c.GeomDef);
    EXPECT_FLOAT_EQ(in.diameter, c.Diameter);
    EXPECT_FLOAT_EQ(in.OrthoK.aDiaT, c.Diameter);
    EXPECT_FLOAT_EQ(in.OrthoK.DiaZOHMes, c.DiaZOH);
    EXPECT_FLOAT_EQ(in.OrthoK.TLTCtrMes, c.TLTCtr);
    EXPECT_FLOAT_EQ(in.OrthoK.KMes, c.KMes);
    EXPECT_FLOAT_EQ(in.OrthoK.Pmes, c.Pmes);
    // KMP, UseA2 and the worn lens's values go together: a follow-up turns the flags on and passes
    // aK 8.3 and aC 0.5 from the old_ fields, a first fit turns them off and passes zeros. This
    // holds for cmPreviousResults as well, where the eye is a follow-up but the flag asks for a
    // first fit.
    EXPECT_EQ(in.OrthoK.KMP, !c.FirstFlag);
    EXPECT_EQ(in.OrthoK.UseA2, !c.FirstFlag);
    EXPECT_FLOAT_EQ(in.OrthoK.aK, c.FirstFlag ? 0 : 8.3F);
    EXPECT_FLOAT_EQ(in.OrthoK.aC, c.FirstFlag ? 0 : 0.5F);
    EXPECT_FLOAT_EQ(in.OrthoK.aDZOHMes, c.FirstFlag ? 0 : c.DiaZOH);
    EXPECT_FLOAT_EQ(in.CR, 7.8F);
    EXPECT_FLOAT_EQ(in.Sph, -2.5F);
  }
}

TEST_F(ComputeTest, ADiameterOrGeometryChangeDiscardsTheMeasurementsButKeepsTheOpticAxis) {
  TEyeData eye;
  OrthoKFollowUp(eye);
  eye.SetDataFloat("diameter", 11.4F);  // 0.6 larger than the worn lens
  // Given a value so that the zero expected below proves it was discarded and not merely missing.
  eye.SetDataFloat("TargSphMes", 0.25F);
  TValuesIN in;
  eye.ValuesInFromEye(false, false, cmFluoResults, in);
  EXPECT_EQ(in.OrthoK.TLTCtrMes, 0);
  EXPECT_EQ(in.OrthoK.TargSphMes, 0);
  EXPECT_EQ(in.OrthoK.DiaZOHMes, 0);
  EXPECT_EQ(in.OrthoK.KMes, 0);
  EXPECT_EQ(in.OrthoK.Pmes, 0);
  EXPECT_EQ(in.OrthoK.AxeOpt, 5);
  // The worn lens's own zone stays the reference of the follow-up.
  EXPECT_FLOAT_EQ(in.OrthoK.aDZOHMes, 0.1F);

  // The picture keeps them.
  eye.ValuesInFromEye(false, false, cmFluoImg, in);
  EXPECT_FLOAT_EQ(in.OrthoK.TLTCtrMes, 5);

  // A topography set of another geometry than the worn lens discards them too; the same geometry keeps them.
  TEyeData other;
  OrthoKFollowUp(other);
  other.ValuesInFromEye(false, false, cmTopoResults, in);
  EXPECT_FLOAT_EQ(in.OrthoK.KMes, 0.1F);
  // The worn lens has old_Geometry 0, so a 1 here is a change of geometry. Only the measured
  // correction is dropped; the optic axis, 5, survives as it did for the diameter.
  other.SetDataInteger("Geometry1", 1);
  other.ValuesInFromEye(false, false, cmTopoResults, in);
  EXPECT_EQ(in.OrthoK.KMes, 0);
  EXPECT_EQ(in.OrthoK.AxeOpt, 5);
}

TEST_F(ComputeTest, RigidInputTakesTheCorrectedRadiiAndHidesRp0WhereTheCatalogDoes) {
  TEyeData eye;
  Measured(eye, 3);  // the catalog hides rp0 for model 3
  eye.SetDataFloat("r0", 7.8F);
  eye.SetDataFloat("rp0", 7.6F);
  eye.SetDataFloat("diameter", 9.6F);
  eye.SetDataFloat("r2Optional", 0.2F);
  TValuesIN in;
  eye.ValuesInFromEye(false, true, cmFluoImg, in);
  EXPECT_FLOAT_EQ(in.Rigid.r0, 7.8F);
  // A hidden rp0 is passed as NaN even though the eye stores 7.6, so a value left over from
  // another model cannot enter the computation.
  EXPECT_TRUE(std::isnan(in.Rigid.rp0));
  EXPECT_FLOAT_EQ(in.Rigid.diameter, 9.6F);
  EXPECT_FLOAT_EQ(in.Rigid.r2, 0.2F);
  EXPECT_EQ(in.diameter, 0);  // only the orthokeratology input has a top-level diameter

  // An IF_ field takes precedence over the plain one: r0 stays 7.8 in the eye, yet the input gets
  // 7.7. The same happens to rp0 once the model shows it, 7.5 instead of 7.6.
  eye.SetDataFloat("IF_r0", 7.7F);
  eye.SetDataInteger("model_id", 8);  // shows rp0
  eye.SetDataFloat("IF_rp0", 7.5F);
  eye.ValuesInFromEye(false, true, cmFluoImg, in);
  EXPECT_FLOAT_EQ(in.Rigid.r0, 7.7F);
  EXPECT_FLOAT_EQ(in.Rigid.rp0, 7.5F);
}

TEST_F(ComputeTest, AParabolicCorneaIsMovedOffAnEccentricityOfOne) {
  TEyeData eye;
  Measured(eye, 31);
  eye.SetDataFloat("diameter2", 10.8F);
  eye.SetDataFloat("EccentricityMerFlat", 1.0F);
  TValuesIN in;
  eye.ValuesInFromEye(false, true, cmFluoResults, in);
  // The shift is about 8 float steps above 1, and EXPECT_FLOAT_EQ accepts at most 4, so an
  // unshifted 1.0 would fail here. The steep meridian is not at 1 and must pass through unchanged.
  EXPECT_FLOAT_EQ(in.CE, 1.000001F);
  EXPECT_FLOAT_EQ(in.CEs, eye.GetDataFloat("EccentricityMerSteep", NaNf));
}

TEST_F(ComputeTest, MissingInputsAbortQuietlyWithTheirBandMessage) {
  {
    // Neither a keratometry nor a refraction axis: nothing is rounded, the run stops.
    TEyeData eye;
    Measured(eye, 31);
    eye.KeraAxe = NaNf;
    eye.RefraAXE = NaNf;
    TValuesIN in;
    // ValuesInFromEye() signals unusable input by showing a band message and throwing EAbort.
    // ComputeFluoOrResults() turns that exception into a plain false, and no dialog opens because
    // the user has already been told.
    EXPECT_THROW(eye.ValuesInFromEye(false, true, cmFluoResults, in), EAbort);
    EXPECT_TRUE(Band.Has(TIDMessage::ErrorDataInvalidOrIncomplete));
    EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoImg, false));
    EXPECT_TRUE(Dialogs->Messages.empty());
  }
  {
    // The keratometry axis missing alone: the refraction axis stands in.
    TEyeData eye;
    Measured(eye, 31);
    eye.SetDataFloat("diameter2", 10.8F);
    eye.KeraAxe = NaNf;
    eye.RefraAXE = 92.5F;
    TValuesIN in;
    eye.ValuesInFromEye(false, true, cmFluoResults, in);
    // 92.5 lies halfway between two whole degrees and goes to the even one; rounding half up would
    // give 93.
    EXPECT_EQ(in.KeraAxe, 92);  // half to even
  }
  {
    // Messages pile up in the fixture, so the list is emptied to keep those of the earlier blocks
    // out of this check.
    Band.Shown.clear();
    TEyeData eye;
    OrthoKFollowUp(eye);
    // A follow-up needs the worn lens complete. One missing value aborts, with a message different
    // from that of a first fit.
    eye.DataFloat.erase("old_PZs");
    TValuesIN in;
    EXPECT_THROW(eye.ValuesInFromEye(false, false, cmFluoResults, in), EAbort);
    EXPECT_TRUE(Band.Has(TIDMessage::ErrorDataInvalidOrIncompleteSuivi));
  }
  {
    TEyeData eye;
    Measured(eye, 31);
    eye.SetDataFloat("diameter2", 10.8F);
    // The values are radii, so the steep meridian must have the smaller one: 7.9 against the flat
    // 7.8 means the two were swapped.
    eye.SetDataFloat("KeratometryMerSteep", 7.9F);  // steeper meridian flatter than the flat one
    TValuesIN in;
    EXPECT_THROW(eye.ValuesInFromEye(false, true, cmFluoResults, in), EAbort);
    EXPECT_TRUE(Band.Has(TIDMessage::ReversedKsFf));
  }
  {
    TEyeData eye;  // no model
    TValuesIN in;
    // With an axis present, the missing model is left as the reason for the abort.
    eye.KeraAxe = 10;
    EXPECT_THROW(eye.ValuesInFromEye(false, true, cmFluoImg, in), EAbort);
  }
}

TEST_F(ComputeTest, EarlyExitsReportThroughThePictureArea) {
  UseFakeEngine();
  {
    // Model 36 has no picture; its result sets still run.
    TEyeData eye;
    Measured(eye, 36);
    eye.SetDataFloat("diameter2", 10.8F);
    // Neither the engine nor the controller is touched, which separates this exit from those below
    // that put a text in the picture's place.
    EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoImg, false));
    EXPECT_TRUE(Families.empty());
    EXPECT_EQ(Services.LeftEye.SetImageFluoCalls, 0);
    eye.ComputeFluoOrResults(cmFluoResults, false);
    EXPECT_EQ(Families.size(), 1U);
  }
  {
    // A follow-up without a chosen fluorescein pattern: a prompt in place of the picture, an empty set 2.
    TEyeData eye;
    OrthoKFollowUp(eye);
    // A leftover of an earlier computation. Finding NaN afterwards shows that the early exit
    // empties the set instead of leaving outdated results on display.
    eye.SetDataFloat("CZ2", 8.0F);
    EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoImg, false));
    EXPECT_EQ(Services.LeftEye.SetImageFluoCalls, 1);
    EXPECT_EQ(Services.LeftEye.LastPicture, nullptr);
    EXPECT_EQ(Services.LeftEye.LastText, "AdviceSelectFluoCalculusMode");
    EXPECT_EQ(Services.LeftEye.LastLevel, leAdvice);
    EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoResults, false));
    EXPECT_TRUE(std::isnan(eye.GetDataFloat("CZ2", NaNf)));
    // Still the one engine from the block above: neither the picture nor the result set got as far
    // as creating another.
    EXPECT_EQ(Families.size(), 1U);
    // With the diameter changed by more than 0.5 the set is computed as with pattern 1.
    eye.SetDataFloat("diameter", 11.4F);
    eye.ComputeFluoOrResults(cmFluoResults, false);
    EXPECT_EQ(Families.size(), 2U);
  }
  {
    // A first lens without its adjusted eccentricities.
    TEyeData eye;
    Measured(eye, 31);
    // Erasing the key makes the value absent. As in the follow-up case, the picture is replaced by
    // a null one and the old set 2 is emptied, but the level is leError instead of leAdvice.
    eye.DataFloat.erase("EccentricityMerSteep");
    eye.SetDataFloat("CZ2", 8.0F);
    EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoImg, false));
    EXPECT_EQ(Services.LeftEye.LastPicture, nullptr);
    EXPECT_EQ(Services.LeftEye.LastText, "");
    EXPECT_EQ(Services.LeftEye.LastLevel, leError);
    EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoResults, false));
    EXPECT_TRUE(std::isnan(eye.GetDataFloat("CZ2", NaNf)));
  }
}

TEST_F(ComputeTest, APictureRunHandsThePictureAndTheProfilesToTheController) {
  TEyeData eye;
  Measured(eye, 31);
  eye.EyeSide = esRight;
  eye.SetDataFloat("diameter2", 10.8F);
  eye.SetDataInteger("Geometry2", 1);
  // A picture run returns false even when it succeeds, since no stored result changes. Success is
  // read from the controller's counters and from the absence of dialogs; the real engine is used
  // here.
  EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoImg, false));
  ASSERT_TRUE(Dialogs->Messages.empty()) << Dialogs->Messages.front();
  // EyeSide decides which controller receives the output, hence the check further down that the
  // left one got no picture.
  EXPECT_EQ(Services.RightEye.SetImageFluoCalls, 1);
  EXPECT_EQ(Services.RightEye.UpdateFluoDatasCalls, 1);
  EXPECT_EQ(Services.RightEye.LastLevel, leError);
  EXPECT_EQ(Services.RightEye.LastPointsPerMeridian, 31);
  EXPECT_EQ(Services.RightEye.LastKeraAxe, 5);
  EXPECT_EQ(Services.LeftEye.SetImageFluoCalls, 0);

  // Without an open record the run still works and hands nothing over.
  Services.RecordOpen = false;
  EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoImg, false));
}

#if defined(__x86_64__)
// Leaves the upper halves of YMM0 in use, as AVX code of a GUI library may (built without AVX, the compiler adds
// no VZEROUPPER after it).
[[gnu::noinline]] void UseUpperVectorState() { __asm__ volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0"); }
#endif

// Called from the GUI's handlers, the computation starts with the upper halves of the vector registers clear: left
// in use by the GUI libraries, they made the picture's SSE code 2.5 times slower.
TEST_F(ComputeTest, ThePictureIsComputedWithTheVectorRegistersUpperHalvesClear) {
#if defined(__x86_64__)
  // A trial run first: the test means something only where the state can be both set and read, and
  // ClearVectorUpperState() has to work on its own before its effect inside the computation is
  // judged.
  UseUpperVectorState();
  if (!VectorUpperStateInUse()) GTEST_SKIP() << "this processor does not report the state of its vector registers";
  ClearVectorUpperState();
  EXPECT_FALSE(VectorUpperStateInUse());

  UseFakeEngine();
  TEyeData eye;
  Measured(eye, 31);
  eye.SetDataFloat("diameter2", 10.8F);
  eye.SetDataInteger("Geometry2", 1);
  // Starts at the failing value, so the check at the end passes only if ComputeFluo() ran and
  // overwrote it.
  FakeComputation::UpperStateInUseAtPicture = true;
  // Done again right before the call, because the code that prepares the eye may itself change the
  // register state; the assertion below confirms the registers are in use.
  UseUpperVectorState();
  ASSERT_TRUE(VectorUpperStateInUse());
  EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoImg, false));
  ASSERT_FALSE(Seen.empty());
  EXPECT_FALSE(FakeComputation::UpperStateInUseAtPicture);
#else
  GTEST_SKIP() << "x86-64 only";
#endif
}

TEST_F(ComputeTest, AResultSetIsStoredOnItsStepsAndAnIdenticalRunReportsNoChange) {
  TEyeData eye;
  Measured(eye, 31);
  eye.SetDataFloat("diameter2", 10.8F);
  // The real engine runs, so exact values are not asserted, only the steps they lie on. The return
  // value is true because set 2 was empty before; the repeat at the end stores the same values and
  // returns false.
  ASSERT_TRUE(eye.ComputeFluoOrResults(cmFluoResults, false));
  ASSERT_TRUE(Dialogs->Messages.empty()) << Dialogs->Messages.front();
  for (const char* key : {"CZ2", "CZs2", "PZ2", "PZs2"}) {
    const float value = eye.GetDataFloat(key, NaNf);
    // On a 0.05 step the quotient is a whole number, for instance 7.85 / 0.05 = 157. The small
    // tolerance absorbs the float division.
    EXPECT_NEAR(value / 0.05F, std::nearbyint(value / 0.05F), 1e-3) << key;
  }
  for (const char* key : {"M2", "A2"}) {
    const float value = eye.GetDataFloat(key, NaNf);
    EXPECT_NEAR(value / 0.25F, std::nearbyint(value / 0.25F), 1e-3) << key;
  }
  // Model 31 takes its optic zone from the computation, not the fixed 6 mm.
  EXPECT_GT(eye.GetDataFloat("DiaZOH2", NaNf), 0);
  EXPECT_NE(eye.GetDataFloat("DiaZOH2", NaNf), 6.0F);
  const std::int32_t geometry = eye.GetDataInteger("Geometry2", -1);
  EXPECT_TRUE(geometry == 0 || geometry == 1);
  EXPECT_EQ(eye.GetDataText("SuggestionGeometry2", "?"), TranslateConstant(geometry == 0 ? "Toric" : "Spheric"));
  EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoResults, false));
}

TEST_F(ComputeTest, TheOverRefractionCylinderCorrectsAWornToricLensWhoseAxesAgreeAsLines) {
  UseFakeEngine();
  struct Case {
    float RefraAxe, ARAxe;
    // Along the spectacle axis the cylinder is subtracted, 0.5 - (-0.5) = 1.0; across it is added,
    // 0.5 + (-0.5) = 0. In between it cannot be combined, so 0.5 stays and the lens is blocked.
    float ExpectedAC;  // the worn lens's 0.5 corrected by the -0.5 over-refraction cylinder
    bool Blocked;
  };
  const Case cases[] = {
      {5, 175, 1.0F, false},                          // 170 apart as numbers, 10 as axes
      {5, 12, 1.0F, false},   {10, 95, 0.0F, false},  // across
      {170, 80, 0.0F, false},                         // 90 apart
      {5, 50, 0.5F, true},                            // neither along nor across
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.RefraAxe << " / " << c.ARAxe);
    TEyeData eye;
    OrthoKFollowUp(eye);
    eye.RefraAXE = c.RefraAxe;
    // A chosen pattern is required here: the diameter is unchanged, so without it the run would
    // stop at the prompt and record nothing.
    eye.SetDataInteger("FluoCalculusMode", 1);
    eye.SetDataInteger("ControlInAfternoon", 1);
    eye.SetDataFloat("AR_Cyl", -0.5F);
    eye.SetDataFloat("AR_Sph", -0.25F);
    eye.SetDataFloat("AR_Axe", c.ARAxe);
    // This flag is global and is set by the computation, so it is cleared before each case and
    // once more after the loop to keep it from reaching other tests.
    LensCallSAPBlockPending = false;
    Seen.clear();
    eye.ComputeFluoOrResults(cmFluoResults, false);
    // Fatal on purpose: the lines below index Seen, and a shorter record would be read out of
    // bounds.
    ASSERT_EQ(Seen.size(), 3U);  // the follow-up pre-run, the run and the result run
    EXPECT_FLOAT_EQ(Seen[0].OrthoK.aC, c.ExpectedAC);
    EXPECT_FLOAT_EQ(Seen[0].OrthoK.aM, 2.75F);                         // 2.5 - (-0.25)
    EXPECT_FLOAT_EQ(Seen[1].OrthoK.aM, std::fabs(2.75F - 5 * 0.05F));  // less five times the central correction
    EXPECT_EQ(LensCallSAPBlockPending, c.Blocked);
  }
  LensCallSAPBlockPending = false;
}

TEST_F(ComputeTest, AnOverRefractionCylinderOfZeroHasNoAxisAndOneWithoutASpectacleAxisIsNotKnown) {
  UseFakeEngine();
  struct Case {
    float RefraAxe, ARCyl, ARAxe;
    float ExpectedAC;
    bool Blocked;
  };
  // A zero cylinder has no direction, so the axes are not compared and nothing is blocked,
  // whichever of them is missing. With a real cylinder a missing axis counts as not aligned: the
  // worn 0.5 stays uncorrected and the lens is blocked.
  const Case cases[] = {
      {5, 0, 50, 0.5F, false},       // no cylinder over the lens: its axis does not matter
      {NaNf, 0, 90, 0.5F, false},    // nor the missing spectacle axis
      {NaNf, 0, NaNf, 0.5F, false},  // nor both missing
      {NaNf, -0.5F, 5, 0.5F, true},  // a typed axis against no spectacle axis: not aligned, not known
      {NaNf, -0.5F, NaNf, 0.5F, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.RefraAxe << " / " << c.ARCyl << " x " << c.ARAxe);
    TEyeData eye;
    OrthoKFollowUp(eye);
    eye.RefraAXE = c.RefraAxe;
    eye.SetDataInteger("FluoCalculusMode", 1);
    eye.SetDataInteger("ControlInAfternoon", 1);
    eye.SetDataFloat("AR_Cyl", c.ARCyl);
    eye.SetDataFloat("AR_Sph", -0.25F);
    eye.SetDataFloat("AR_Axe", c.ARAxe);
    LensCallSAPBlockPending = false;
    Seen.clear();
    eye.ComputeFluoOrResults(cmFluoResults, false);
    ASSERT_EQ(Seen.size(), 3U);
    EXPECT_FLOAT_EQ(Seen[0].OrthoK.aC, c.ExpectedAC);
    EXPECT_EQ(LensCallSAPBlockPending, c.Blocked);
  }
  LensCallSAPBlockPending = false;
}

TEST_F(ComputeTest, MyopiaControlStoresTheOpticZoneOfTheSetAndModel32KeepsItsSteepZone) {
  UseFakeEngine();
  Results.ZK = 7.9F;
  Results.ZM = 2.0F;
  Results.Zc = 2.5F;
  Results.dSph = -2.5F;
  {
    TEyeData eye;
    Measured(eye, 31);
    eye.SetDataFloat("diameter2", 10.8F);
    eye.SetDataBoolean("MyopiaControl", true);
    eye.ComputeFluoOrResults(cmFluoResults, false);
    // The expectation uses the same GetDiaZOH() as the results, so the test checks where the zone
    // goes and not its formula. DiaZOH2 stores it as it is, while ZOF2 and the last run get the
    // remainder of 5.
    const float dh = Results.GetDiaZOH();
    EXPECT_FLOAT_EQ(eye.GetDataFloat("DiaZOH2", NaNf), dh);
    EXPECT_FLOAT_EQ(eye.GetDataFloat("ZOF2", NaNf), 5 - dh);
    // The result run sees the fixed zone.
    EXPECT_FLOAT_EQ(Seen.back().OrthoK.DiaZOHMes, 5 - dh);
    EXPECT_FLOAT_EQ(Seen.back().OrthoK.aDZOHMes, 5 - dh);
  }
  {
    // Emptied so that Seen.back() below belongs to model 32 and not to the block above.
    Seen.clear();
    TEyeData eye;
    Measured(eye, 32);
    eye.SetDataFloat("diameter2", 10.8F);
    eye.ComputeFluoOrResults(cmFluoResults, false);
    // Model 32 ignores the zone that the canned results would give: the steep zone is 1.4, the
    // stored flat zone the fixed 6.0, and the last run gets only the steep one, with zero for the
    // other.
    EXPECT_FLOAT_EQ(eye.GetDataFloat("ZOS2", NaNf), 1.4F);
    EXPECT_FLOAT_EQ(eye.GetDataFloat("DiaZOH2", NaNf), 6.0F);
    EXPECT_FLOAT_EQ(Seen.back().OrthoK.DiaZOVMes, 1.4F);
    EXPECT_FLOAT_EQ(Seen.back().OrthoK.DiaZOHMes, 0);
  }
}

TEST_F(ComputeTest, ResultsAreRoundedUnlessRoundingIsOffAndTheGeometryIsProposedOnce) {
  UseFakeEngine();
  Results.ZK = 7.93F;
  Results.ZM = 2.1F;
  Results.ZP = 7.61F;
  Results.ZKs = 7.83F;
  Results.Zc = 0.6F;
  Results.ZPs = 7.52F;
  Results.GeomSuggest = 0;
  Results.DiffFleche = 31;
  TEyeData eye;
  Measured(eye, 31);
  eye.SetDataFloat("diameter2", 10.8F);
  EXPECT_TRUE(eye.ComputeFluoOrResults(cmFluoResults, false));
  // Radii go to the nearest 0.05 and the M and A values to the nearest 0.25: 7.93 / 0.05 = 158.6,
  // rounded to 159, gives 7.95, and 2.1 / 0.25 = 8.4, rounded to 8, gives 2.0. SuggestionFleche2
  // is stored as computed.
  EXPECT_FLOAT_EQ(eye.GetDataFloat("CZ2", NaNf), 7.95F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("M2", NaNf), 2.0F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("PZ2", NaNf), 7.6F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("CZs2", NaNf), 7.85F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("A2", NaNf), 0.5F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("PZs2", NaNf), 7.5F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("SuggestionFleche2", NaNf), 31);
  // No geometry was stored before, so the suggested one is taken over as the choice.
  EXPECT_EQ(eye.GetDataInteger("Geometry2", -1), 0);
  EXPECT_EQ(eye.GetDataText("SuggestionGeometry2", ""), "Torique");
  EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoResults, false));

  // A geometry the practitioner chose stays; the suggestion text follows the computation.
  eye.SetDataInteger("Geometry2", 1);
  Results.GeomSuggest = 1;
  eye.SetDataInteger("RoundResults", 0);
  // True again because the unrounded 7.93 replaces the stored 7.95; the comparison is made on the
  // stored values.
  EXPECT_TRUE(eye.ComputeFluoOrResults(cmFluoResults, false));
  EXPECT_FLOAT_EQ(eye.GetDataFloat("CZ2", NaNf), 7.93F);
  EXPECT_EQ(eye.GetDataInteger("Geometry2", -1), 1);
  EXPECT_EQ(eye.GetDataText("SuggestionGeometry2", ""), "Sphérique");
}

TEST_F(ComputeTest, AnEngineFailureIsShownOnceAndReportedAsNoChange) {
  UseFakeEngine(true);
  TEyeData eye;
  Measured(eye, 31);
  eye.SetDataFloat("diameter2", 10.8F);
  // The engine's exception does not leave ComputeFluoOrResults(): it is caught, shown in one
  // dialog that contains its text, and reported as no change.
  EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoResults, false));
  ASSERT_EQ(Dialogs->Messages.size(), 1U);
  EXPECT_NE(Dialogs->Messages[0].find("engine failure"), std::string::npos);
}

TEST_F(ComputeTest, ARigidLensTheSimulationDoesNotCoverSaysSoInThePictureArea) {
  TEyeData eye;
  Measured(eye, 4);
  eye.SetDataFloat("r0", 7.8F);
  eye.SetDataFloat("diameter", 9.7F);  // no layout rule for such a diameter of model 4
  EXPECT_FALSE(eye.ComputeFluoOrResults(cmFluoImg, false));
  // Unlike an engine failure, a lens outside the simulation is an expected outcome: it opens no
  // dialog and the explanation takes the picture's place.
  EXPECT_TRUE(Dialogs->Messages.empty());
  EXPECT_EQ(Services.LeftEye.LastPicture, nullptr);
  EXPECT_EQ(Services.LeftEye.LastText, TranslateConstant("CalculationImpossible"));
}

TEST_F(ComputeTest, SelectResultsCopiesAMeansOrEmptiesTheChosenLens) {
  TEyeData eye;
  // Fills result set n with values that depend on n, so a copied field reveals its source.
  // Diameters become 11 and 12, DiaZOH 7 and 8, A 0.5 and 1.0.
  auto fill = [&](int n, float cz, float m, float geometry) {
    const std::string d = std::to_string(n);
    eye.SetDataFloat("CZ" + d, cz);
    eye.SetDataFloat("M" + d, m);
    eye.SetDataFloat("PZ" + d, cz - 0.3F);
    eye.SetDataFloat("CZs" + d, cz);
    eye.SetDataFloat("A" + d, 0.5F * n);
    eye.SetDataFloat("PZs" + d, cz - 0.4F);
    eye.SetDataFloat("SuggestionFleche" + d, 10.0F * n);
    eye.SetDataFloat("DiaZOH" + d, 6.0F + n);
    eye.SetDataFloat("DiaZOV" + d, 6.5F + n);
    eye.SetDataFloat("ZOF" + d, 0.1F * n);
    eye.SetDataFloat("ZOS" + d, 0.2F * n);
    eye.SetDataFloat("diameter" + d, 10.0F + n);
    eye.SetDataText("SuggestionGeometry" + d, "g" + d);
    eye.SetDataInteger("Geometry" + d, static_cast<int>(geometry));
  };
  fill(1, 7.80F, 1.00F, 0);
  fill(2, 7.90F, 1.50F, 1);

  eye.SelectResults(1);
  EXPECT_EQ(eye.GetDataInteger("SelectedResults", -1), 1);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("CZ", NaNf), 7.80F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("ZOS", NaNf), 0.2F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", NaNf), 11.0F);
  EXPECT_EQ(eye.GetDataText("SuggestionGeometry", ""), "g1");
  EXPECT_EQ(eye.GetDataInteger("Geometry", -1), 0);

  eye.SelectResults(2);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("M", NaNf), 1.5F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", NaNf), 12.0F);

  // Selection 3 averages the lens parameters, 7.80 and 7.90 to 7.85, and SuggestionFleche, 10 and
  // 20 to 15. Values without a meaningful mean come from one set: the zone from set 1, the
  // geometry and its text from set 2.
  eye.SelectResults(3);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("CZ", NaNf), 7.85F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("M", NaNf), 1.25F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("A", NaNf), 0.75F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("SuggestionFleche", NaNf), 15.0F);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("DiaZOH", NaNf), 7.0F);  // set 1
  EXPECT_EQ(eye.GetDataText("SuggestionGeometry", ""), "g2");
  EXPECT_EQ(eye.GetDataInteger("Geometry", -1), 1);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", NaNf), 12.0F);  // the mean does not touch the diameter

  // Without rounding the mean stays as it is.
  eye.SetDataFloat("M2", 1.6F);
  eye.SetDataInteger("RoundResults", 0);
  eye.SelectResults(3);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("M", NaNf), 1.3F);
  eye.SetDataInteger("RoundResults", 1);
  eye.SelectResults(3);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("M", NaNf), 1.25F);

  // A follow-up keeps its own diameter.
  eye.Position = 1;
  eye.SetDataFloat("diameter", 10.6F);
  eye.SelectResults(1);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter", NaNf), 10.6F);

  // Selecting -1 empties the chosen lens only; the computed sets remain, so one of them can be
  // selected again.
  eye.SelectResults(-1);
  EXPECT_EQ(eye.GetDataInteger("SelectedResults", 0), -1);
  for (const char* key : {"CZ", "CZs", "PZ", "PZs", "M", "A"}) EXPECT_TRUE(std::isnan(eye.GetDataFloat(key, NaNf)));
  EXPECT_FLOAT_EQ(eye.GetDataFloat("CZ1", NaNf), 7.80F);
}

TEST_F(ComputeTest, AResultSetIsSelectableWhenItDiffersFromTheWornLens) {
  TEyeData eye;
  EXPECT_FALSE(eye.IsResultsSelectable(cmTopoResults));  // nothing computed
  for (const char* key : {"CZ", "M", "PZ", "CZs", "A", "PZs"}) {
    // Set 1 and the worn lens start out identical, so each later step can alter one value and show
    // its effect alone.
    eye.SetDataFloat(std::string(key) + "1", 8.0F);
    eye.SetDataFloat(std::string("old_") + key, 8.0F);
  }
  eye.SetDataFloat("diameter", 10.8F);
  eye.SetDataFloat("old_diameter", 10.8F);
  EXPECT_FALSE(eye.IsResultsSelectable(cmTopoResults));  // the same lens again
  eye.SetDataFloat("old_diameter", 10.6F);
  EXPECT_TRUE(eye.IsResultsSelectable(cmTopoResults));  // only the diameter differs
  eye.SetDataFloat("old_diameter", 10.8F);
  eye.SetDataFloat("PZs1", 8.0005F);
  EXPECT_FALSE(eye.IsResultsSelectable(cmTopoResults));  // within 0.001
  eye.SetDataFloat("PZs1", 7.9F);
  EXPECT_TRUE(eye.IsResultsSelectable(cmTopoResults));
  // Two missing values are equal.
  eye.SetDataFloat("PZs1", 8.0F);
  eye.SetDataFloat("A1", NaNf);
  eye.SetDataFloat("old_A", NaNf);
  EXPECT_FALSE(eye.IsResultsSelectable(cmTopoResults));

  // The mean needs both sets selectable and of one chosen geometry.
  eye.SetDataFloat("CZ2", 7.5F);
  eye.SetDataInteger("Geometry1", 1);
  eye.SetDataInteger("Geometry2", 1);
  // Set 1 still equals the worn lens in its parameters; the different diameter is what makes it
  // selectable, which the mean requires of both sets.
  eye.SetDataFloat("old_diameter", 10.6F);
  EXPECT_TRUE(eye.IsResultsSelectable(cmMergedResults));
  eye.SetDataInteger("Geometry2", 0);
  EXPECT_FALSE(eye.IsResultsSelectable(cmMergedResults));
  // Two unset geometries are equal as numbers, but neither was chosen, so the mean is refused.
  eye.SetDataInteger("Geometry1", -1);
  eye.SetDataInteger("Geometry2", -1);
  EXPECT_FALSE(eye.IsResultsSelectable(cmMergedResults));

  // These modes do not stand for a computed set and are refused, although this eye has sets that
  // could be selected.
  EXPECT_FALSE(eye.IsResultsSelectable(cmFluoImg));
  EXPECT_FALSE(eye.IsResultsSelectable(cmSelectedResults));
}

TEST_F(ComputeTest, EmptyOrthokResultsClearsOneSetOrTheChosenLens) {
  TEyeData eye;
  for (const char* key : {"CZ", "CZs", "PZ", "PZs", "M", "A"}) {
    eye.SetDataFloat(key, 1);
    eye.SetDataFloat(std::string(key) + "1", 1);
    eye.SetDataFloat(std::string(key) + "2", 1);
  }
  eye.SetDataFloat("DiaZOH1", 6);
  eye.EmptyOrthokResults(cmTopoResults);
  eye.EmptyOrthokResults(cmSelectedResults);
  for (const char* key : {"CZ", "CZs", "PZ", "PZs", "M", "A"}) {
    EXPECT_TRUE(std::isnan(eye.GetDataFloat(key, NaNf))) << key;
    EXPECT_TRUE(std::isnan(eye.GetDataFloat(std::string(key) + "1", NaNf))) << key;
    // Each call must stay within its own set: the topography mode clears suffix 1, the selected
    // mode the keys without a suffix, and set 2 keeps its 1.
    EXPECT_EQ(eye.GetDataFloat(std::string(key) + "2", NaNf), 1) << key;
  }
  // The zone is not among the six emptied parameters and keeps its value.
  EXPECT_EQ(eye.GetDataFloat("DiaZOH1", NaNf), 6);
}
