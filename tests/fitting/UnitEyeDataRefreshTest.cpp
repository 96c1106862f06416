/*
 * Drives TEyeData::RefreshParameters and checks what a refresh leaves in the eye's dictionaries,
 * in the message band and in the list of orders. The computations are replaced by a stub that
 * records every request and answers from tables, so a test sees which result sets were computed,
 * emptied or selected without real optics. A test prepares an eye with Measured or
 * AnalysedFollowUp, loads the stub's answers, refreshes, then reads the traces. The stub lives as
 * long as the test, so its recordings pile up over several refreshes and have to be cleared before
 * a later one is judged alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "RefreshFixtures.h"
#include "UnitControlNames.h"

namespace {

// The computation runs of the refresh, answered from a table and recorded.
class StubComputations : public IRefreshComputations {
 public:
  // Both lists grow in call order and the stub never empties them. A test that compares a whole
  // list, or its first element, after a second refresh must clear it first.
  std::vector<TComputeMode> Computed, Emptied;
  std::vector<std::int32_t> Selected;
  // Read through operator[], so a mode that a test doesn't configure answers false: no change, and
  // nothing selectable.
  std::map<TComputeMode, bool> Changes;
  std::map<TComputeMode, bool> Selectable;
  // What a run of the previous lens leaves (result set 4).
  float PZ4 = NaNf, PZs4 = NaNf;

  // Every run is expected with UseTopoData false, whatever the mode. The check is not fatal, so
  // the run is still recorded when it fails.
  bool ComputeFluoOrResults(TEyeData& Eye, TComputeMode ComputeMode, bool UseTopoData) override {
    EXPECT_FALSE(UseTopoData);
    Computed.push_back(ComputeMode);
    // The previous lens's radii are written during the run because the refresh reads them right
    // afterwards to settle the geometry of set 1. The default NaN stands for a recomputation that
    // gave no radii.
    if (ComputeMode == cmPreviousResults) {
      Eye.SetDataFloat("PZ4", PZ4);
      Eye.SetDataFloat("PZs4", PZs4);
    }
    return Changes[ComputeMode];
  }
  void EmptyOrthokResults(TEyeData&, TComputeMode ComputeMode) override { Emptied.push_back(ComputeMode); }
  bool IsResultsSelectable(const TEyeData&, TComputeMode ComputeMode) override { return Selectable[ComputeMode]; }
  // The value is recorded as received, including -1 when no set can be chosen.
  void SelectResults(TEyeData&, std::int32_t SelectedResults) override { Selected.push_back(SelectedResults); }
};

class RefreshTest : public FittingFixture {
 protected:
  // A follow-up of model 31 whose topography analysis is complete.
  static void AnalysedFollowUp(TEyeData& Eye) {
    Measured(Eye, 31);
    // A Position above 0 makes the eye a follow-up; at 0 it would be treated as a first lens and
    // the topography answers would not lead to corrections.
    Eye.Position = 1;
    Eye.SetDataInteger("old_model_id", 31);
    Eye.SetDataInteger("old_Geometry", 0);
    // Answers the question about the hour of the control. A later test stores -1 here to make the
    // refresh show ControlHourRequired.
    Eye.SetDataInteger("ControlInAfternoon", 1);
    Eye.SetDataBoolean("TopographyAnalysisComplete", true);
    // The decentration tests below expect steps of 0.1 from this degree, so changing it changes
    // their tables.
    Eye.SetDataInteger("TopographyAnalysisBRDegree", 2);  // 0.1
  }

  // By default no control is named, no reset is asked for and the wearer is an adult. The last
  // argument of RefreshParameters stays false in all these tests.
  void Refresh(TEyeData& Eye, const TChangeSender& Sender = TChangeSender::None(), bool ResetValue = false,
               bool Child = false) {
    Eye.RefreshParameters(Sender, ResetValue, Child, false);
  }

  // Declared before StubScope, which is built from it. Members are destroyed in reverse order, so
  // the scope ends while the stub still exists.
  StubComputations Stub;
  TRefreshComputationsScope StubScope{Stub};
};

}  // namespace

TEST(RefreshResetValue, AMeasurementEditorResetsAParameterEditorOrButtonKeepsTheCallersValue) {
  struct Case {
    TChangeSender Sender;
    bool ResetValue, Expected;
  };
  // Widening only turns false into true: a true from the caller stays true. It also needs a given
  // sender, so Control("NbRefraSPH") raises false to true while None("NbRefraSPH") leaves it. An
  // empty control name counts as a measurement and widens too.
  const Case cases[] = {
      {TChangeSender::Control("NbRefraSPH"), false, true},
      {TChangeSender::Control("EditDiameter"), false, false},
      {TChangeSender::Control("Editr0"), false, false},
      {TChangeSender::Control("EditDIAMETER"), false, false},  // the parameter part without regard to case
      {TChangeSender::Control("EditPrisme"), false, false},
      {TChangeSender::Control("NumeSlabOff"), false, false},
      {TChangeSender::Control("EditPrism"), false, true},  // not a parameter name
      {TChangeSender::Control("ButtonCompute"), false, false},
      {TChangeSender::Control("ComboBoxModels"), false, false},
      {TChangeSender::Control("ComboBoxModels"), true, true},
      {TChangeSender::Control("ComboVLM"), false, true},
      {TChangeSender::Control(""), false, true},
      {TChangeSender::None("NbRefraSPH"), false, false},
      {TChangeSender::None("NbRefraSPH"), true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WidenResetValue(c.Sender, c.ResetValue), c.Expected) << c.Sender.Name << " given " << c.Sender.Given;
}

TEST_F(RefreshTest, TheFluoresceinDiameterFollowsTheVisibleIrisDiameter) {
  struct Case {
    float DHIV, Expected;
  };
  // 12.0 less 0.8 is 11.2, and 11.85 less 0.8 is 11.05, expected as 11.0. The same step would give
  // 9.2 for 10.0 and 12.2 for 13.0, where 10.0 and 11.6 are expected, so a fixed offset alone
  // doesn't pass.
  const Case cases[] = {{12.0F, 11.2F}, {10.0F, 10.0F}, {13.0F, 11.6F}, {11.85F, 11.0F}};
  for (const Case& c : cases) {
    TEyeData eye;
    Measured(eye, 31);
    eye.BioDHIV = c.DHIV;
    Refresh(eye, TChangeSender::Control(ControlName::NbBioDHIV));
    EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter2", NaNf), c.Expected) << c.DHIV;
  }
  // Set already and another sender: kept. Not entered: left as it was.
  TEyeData eye;
  Measured(eye, 31);
  eye.SetDataFloat("diameter2", 10.4F);
  // An iris of 12 would give 11.2, so finding 10.4 afterwards proves that the stored diameter won.
  eye.BioDHIV = 12;
  Refresh(eye, TChangeSender::Control("NbRefraSPH"));
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter2", NaNf), 10.4F);
  // NaN means not entered. Even a model change with ResetValue true must then leave the diameter
  // alone, as there is nothing to derive a new one from.
  eye.BioDHIV = NaNf;
  Refresh(eye, TChangeSender::Control(ControlName::ComboBoxModels, false, true), true);
  EXPECT_FLOAT_EQ(eye.GetDataFloat("diameter2", NaNf), 10.4F);
}

TEST_F(RefreshTest, MyopiaControlFollowsThePreferenceForAChildAndTheBoxSticks) {
  // The preference stays on for the whole test and the same eye goes through every step, so each
  // refresh starts from what the one before left. The order of the steps matters.
  Services.Preferences.MyopiaControl = true;
  TEyeData eye;
  Measured(eye, 31);
  Refresh(eye, TChangeSender::Control("NbRefraSPH"), false, true);
  EXPECT_TRUE(eye.GetDataBoolean("MyopiaControl", false));

  // An adult's first lens starts without it and without fixed zones.
  eye.SetDataFloat("ZOF1", 0.2F);
  // Same sender and same preference as before; only Child differs, and that alone turns the box
  // off again.
  Refresh(eye, TChangeSender::Control("NbRefraSPH"), false, false);
  EXPECT_FALSE(eye.GetDataBoolean("MyopiaControl", true));
  // GetDataFloat gives the NaN default for a missing entry as well as for a stored NaN, so either
  // way of clearing the zone passes.
  EXPECT_TRUE(std::isnan(eye.GetDataFloat("ZOF1", NaNf)));

  // The practitioner ticks the box, then types a zone diameter: both stay.
  eye.SetDataBoolean("MyopiaControl", true);
  // Naming the check box as sender is what protects the tick. The adult refresh above, sent by a
  // refraction editor, cleared the same flag.
  Refresh(eye, TChangeSender::Control(ControlName::CheckBoxMyopia), false, false);
  EXPECT_TRUE(eye.GetDataBoolean("MyopiaControl", false));
  eye.SetDataFloat("ZOF", 0.3F);
  Refresh(eye, TChangeSender::Control(ControlName::EditNumericDiameterZOF), false, false);
  EXPECT_TRUE(eye.GetDataBoolean("MyopiaControl", false));
  EXPECT_FLOAT_EQ(eye.GetDataFloat("ZOF", NaNf), 0.3F);

  // A child's box unticked stays unticked too.
  eye.SetDataBoolean("MyopiaControl", false);
  // With the preference on, a child's refresh from a refraction editor ticked the box at the start
  // of this test. Coming from the box itself, the refresh must respect the untick.
  Refresh(eye, TChangeSender::Control(ControlName::CheckBoxMyopia), false, true);
  EXPECT_FALSE(eye.GetDataBoolean("MyopiaControl", true));
}

TEST_F(RefreshTest, AFirstLensComputesTheFluoresceinSetAndAlwaysSelectsIt) {
  TEyeData eye;
  Measured(eye, 31);
  Stub.Selectable[cmTopoResults] = true;  // only set 1 could be chosen
  Refresh(eye, TChangeSender::Control("NbRefraSPH"));
  // The whole list is compared, so a second run or a run of another mode fails here. Set 2 is then
  // selected although the stub calls only set 1 selectable.
  EXPECT_EQ(Stub.Computed, std::vector<TComputeMode>{cmFluoResults});
  EXPECT_EQ(Stub.Selected, std::vector<std::int32_t>{2});
  // Fatal on purpose: the lines below index the first order, which must exist.
  ASSERT_EQ(Orders.Orders.size(), 1U);
  EXPECT_EQ(Orders.Orders[0].first, &eye);
  EXPECT_EQ(Orders.Orders[0].second.ID, 1);
  EXPECT_EQ(Orders.Orders[0].second.Text, "");
}

TEST_F(RefreshTest, AFollowUpWithoutTopographyAnalysisComputesOnlyTheFluoresceinSet) {
  TEyeData eye;
  AnalysedFollowUp(eye);
  eye.SetDataBoolean("TopographyAnalysisComplete", false);
  // -1 leaves the hour of the control unanswered, which must raise ControlHourRequired; the 0
  // stored further down counts as an answer and takes the message away again.
  eye.SetDataInteger("ControlInAfternoon", -1);
  eye.SetDataInteger("TopographyAnalysisDiameter", 1);  // the diameter question is answered
  // A marker value: without a complete analysis no correction may be worked out, so 0.3 has to
  // survive the refresh.
  eye.SetDataFloat("KMes1", 0.3F);
  Refresh(eye);
  EXPECT_EQ(Stub.Computed, std::vector<TComputeMode>{cmFluoResults});
  EXPECT_TRUE(Stub.Emptied.empty());
  EXPECT_FLOAT_EQ(eye.GetDataFloat("KMes1", NaNf), 0.3F);
  // The default -2 is not a geometry used here, so a missing entry can't pass for the worn lens's
  // 0.
  EXPECT_EQ(eye.GetDataInteger("Geometry1", -2), 0);  // the worn lens's geometry
  EXPECT_TRUE(Band.Has(TIDMessage::ControlHourRequired));

  // The diameter question unanswered: the fluorescein set is emptied instead.
  Stub.Computed.clear();
  // The key is erased rather than set to another number, because only absence means that a
  // follow-up's diameter question was never asked.
  eye.DataInteger.erase("TopographyAnalysisDiameter");
  eye.SetDataInteger("ControlInAfternoon", 0);
  Refresh(eye);
  EXPECT_TRUE(Stub.Computed.empty());
  EXPECT_EQ(Stub.Emptied, std::vector<TComputeMode>{cmFluoResults});
  EXPECT_FALSE(Band.Has(TIDMessage::ControlHourRequired));
}

TEST_F(RefreshTest, ADecentredLensCorrectsThePeripheralZonesByDirectionAndAstigmatismRule) {
  struct Case {
    float KeraAxe;  // 5 with the rule, 90 against it, 45 oblique
    int Decentred;
    float PFlat, PSteep;
  };
  // Going from axis 5 to axis 90 swaps the meridians: direction 1 lowers PMes1 by 0.1 at axis 5,
  // but PsMes1 at axis 90. Direction 2 raises instead of lowering. Direction 4 lowers both
  // meridians even with the rule, as direction 1 does at an oblique axis, and direction 5 corrects
  // nothing.
  const Case cases[] = {
      {45, 1, -0.1F, -0.1F}, {5, 4, -0.1F, -0.1F}, {5, 1, -0.1F, 0},  {90, 1, 0, -0.1F}, {5, 2, 0, 0.1F},
      {90, 2, 0.1F, 0},      {5, 3, 0, -0.1F},     {90, 3, -0.1F, 0}, {5, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.KeraAxe << " decentred " << c.Decentred);
    TEyeData eye;
    AnalysedFollowUp(eye);
    eye.KeraAxe = c.KeraAxe;
    eye.SetDataInteger("TopographyAnalysisBRCentered", 1);
    eye.SetDataInteger("TopographyAnalysisBRDecentered", c.Decentred);
    // Answer 1 goes with corrections by meridian. The next test stores 0, which brings the
    // previous lens into the decision.
    eye.SetDataInteger("TopographyAnalysisGeometry", 1);
    // Quality 4 gives no central correction, so KMes1 must be exactly 0 and whatever appears in
    // the P entries comes from the decentration.
    eye.SetDataInteger("TopographyAnalysisQuality", 4);
    Refresh(eye);
    EXPECT_NEAR(eye.GetDataFloat("PMes1", NaNf), c.PFlat, 1e-6);
    EXPECT_NEAR(eye.GetDataFloat("PsMes1", NaNf), c.PSteep, 1e-6);
    EXPECT_EQ(eye.GetDataFloat("KMes1", NaNf), 0);
  }
}

TEST_F(RefreshTest, ADecentredLensOfAnotherGeometryAnswerLooksAtThePreviousLens) {
  struct Case {
    // The gap between the two radii decides. 7.8 and 7.6 differ by 0.2, so Geometry1 becomes 0 and
    // no correction is made; 7.8 and 7.7 differ by 0.1, so the worn geometry 1 stays and the
    // correction applies. NaN radii also keep the worn geometry.
    float PZ4, PZs4;
    int Decentred;
    int Geometry1;
    // One expected value serves both meridians, since they are corrected alike here.
    float P;
  };
  const Case cases[] = {
      {7.8F, 7.6F, 1, 0, 0},      // the worn lens recomputed is toric: toric geometry, no correction
      {7.8F, 7.7F, 1, 1, -0.1F},  // too close for a toric lens: the worn geometry stays
      {7.8F, 7.7F, 2, 1, 0.1F},  {NaNf, NaNf, 3, 1, -0.1F}, {7.8F, 7.7F, 6, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.PZ4 << " " << c.PZs4 << " dec " << c.Decentred);
    TEyeData eye;
    AnalysedFollowUp(eye);
    // Replaces the 0 from AnalysedFollowUp, so a Geometry1 of 0 in the first row can only come
    // from the recomputed lens.
    eye.SetDataInteger("old_Geometry", 1);
    eye.SetDataInteger("TopographyAnalysisBRCentered", 1);
    eye.SetDataInteger("TopographyAnalysisBRDecentered", c.Decentred);
    eye.SetDataInteger("TopographyAnalysisGeometry", 0);
    Stub.PZ4 = c.PZ4;
    Stub.PZs4 = c.PZs4;
    Stub.Computed.clear();
    Refresh(eye);
    // The previous lens has to run before the topography set, because its radii settle the
    // geometry that set 1 is computed with. Fatal, since two elements are indexed next.
    ASSERT_GE(Stub.Computed.size(), 2U);
    EXPECT_EQ(Stub.Computed[0], cmPreviousResults);
    EXPECT_EQ(Stub.Computed[1], cmTopoResults);
    EXPECT_EQ(eye.GetDataInteger("Geometry1", -2), c.Geometry1);
    EXPECT_NEAR(eye.GetDataFloat("PMes1", NaNf), c.P, 1e-6);
    EXPECT_NEAR(eye.GetDataFloat("PsMes1", NaNf), c.P, 1e-6);
  }
}

TEST_F(RefreshTest, TheTreatmentQualityGivesTheCentralCorrection) {
  struct Case {
    int Quality;
    float K;
  };
  // Low qualities lower the centre and high ones raise it: 2 and 3 give -0.05, 5 and 6 give 0.05,
  // 7 gives 0.1. Quality 4, 0 and -1 change nothing. Both meridians get the same amount.
  const Case cases[] = {{2, -0.05F}, {3, -0.05F}, {4, 0}, {5, 0.05F}, {6, 0.05F}, {7, 0.1F}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    TEyeData eye;
    AnalysedFollowUp(eye);
    eye.SetDataInteger("TopographyAnalysisQuality", c.Quality);
    Stub.Computed.clear();
    Refresh(eye);
    EXPECT_NEAR(eye.GetDataFloat("KMes1", NaNf), c.K, 1e-6) << c.Quality;
    EXPECT_NEAR(eye.GetDataFloat("KsMes1", NaNf), c.K, 1e-6) << c.Quality;
    EXPECT_EQ(Stub.Computed.front(), cmTopoResults);
  }
  // Quality 1 needs the control of the central staining: 0 gives -0.1, anything else (absent too) blocks.
  TEyeData eye;
  AnalysedFollowUp(eye);
  eye.SetDataInteger("TopographyAnalysisQuality", 1);
  eye.SetDataInteger("TopographyAnalysisKPS", 0);
  Refresh(eye);
  EXPECT_NEAR(eye.GetDataFloat("KMes1", NaNf), -0.1F, 1e-6);
  EXPECT_FALSE(Band.Has(TIDMessage::LensCallSAPBlock));

  // The same eye goes on, so KMes1 still holds -0.1 from the refresh above and PMes1 gets 0.3 by
  // hand. The zeros expected at the end therefore prove that the blocked path resets the
  // corrections.
  eye.DataInteger.erase("TopographyAnalysisKPS");
  eye.SetDataFloat("PMes1", 0.3F);
  Stub.Computed.clear();
  Stub.Emptied.clear();
  // Put into the band by hand, so that the check below can tell a message left alone from one that
  // was removed.
  Band.Shown.insert(TIDMessage::TopographyAnalysisIncoherent);
  Refresh(eye);
  EXPECT_TRUE(Band.Has(TIDMessage::LensCallSAPBlock));
  EXPECT_TRUE(Band.Has(TIDMessage::TopographyAnalysisIncoherent));  // left as it was
  // Only the first entry is checked, as the fluorescein set may be emptied after it. Set 1 must be
  // emptied and not computed as well.
  EXPECT_EQ(Stub.Emptied.front(), cmTopoResults);
  EXPECT_TRUE(std::find(Stub.Computed.begin(), Stub.Computed.end(), cmTopoResults) == Stub.Computed.end());
  for (const char* key : {"KMes1", "KsMes1", "PMes1", "PsMes1"}) EXPECT_EQ(eye.GetDataFloat(key, NaNf), 0) << key;
}

TEST_F(RefreshTest, TheRedRingCorrectsTheMeridianItShows) {
  struct Case {
    float KeraAxe;
    int RedRing;
    // A single ring moves K and P of one meridian in opposite directions, as in -0.05 and 0.05 for
    // case 4. A double ring leaves K alone and raises P of the other meridian, except in the 5x
    // cases, which act as single.
    int Double;  // TopographyAnalysisRRSingleOrDouble
    // Decides the meridian for cases 43 and 53 at an oblique axis. With a single ring 43, 1 picks
    // Ks and Ps, and 0 picks K and P; a double ring turns that round.
    int Oblique;
    // Decentred, the raise of P falls away and the K part stays: ring 4 at axis 5 gives -0.05 and
    // 0.05 when centred, but -0.05 and 0 when not.
    bool Centred;
    float K, Ks, P, Ps;
  };
  const Case cases[] = {
      // quality 4: no central correction; decentred cases get no decentration correction here (answer 0)
      {5, 4, 0, 0, true, -0.05F, 0, 0.05F, 0},
      {5, 4, 0, 0, false, -0.05F, 0, 0, 0},
      {5, 4, 1, 0, true, 0, 0, 0, 0.05F},
      {90, 4, 1, 0, true, 0, 0, 0.05F, 0},
      {90, 4, 0, 0, true, 0, -0.05F, 0, 0.05F},
      {5, 5, 1, 0, true, -0.1F, 0, 0.1F, 0},  // case 5 is single whatever the answer
      {45, 4, 0, 0, true, 0, 0, 0, 0},        // oblique: nothing for case 4
      {5, 7, 0, 0, true, 0, 0, 0.1F, 0.1F},
      {5, 7, 0, 0, false, 0, 0, 0, 0},
      {5, 42, 0, 0, true, 0, -0.05F, 0, 0.05F},
      {5, 42, 1, 0, true, 0, 0, 0.05F, 0},
      {90, 42, 1, 0, true, 0, 0, 0, 0.05F},
      {90, 52, 1, 0, true, -0.1F, 0, 0.1F, 0},
      {45, 43, 0, 1, true, 0, -0.05F, 0, 0.05F},
      {45, 43, 0, 0, true, -0.05F, 0, 0.05F, 0},
      {45, 43, 1, 1, true, 0, 0, 0.05F, 0},
      {45, 43, 1, 0, true, 0, 0, 0, 0.05F},
      {45, 53, 1, 0, false, -0.1F, 0, -0.1F, -0.1F},  // oblique and decentred: both zones opened too
      {5, 43, 0, 1, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.KeraAxe << " ring " << c.RedRing << " double " << c.Double
                                    << " centred " << c.Centred);
    TEyeData eye;
    AnalysedFollowUp(eye);
    eye.KeraAxe = c.KeraAxe;
    // The stored answer is the reverse of the flag: 0 means centred, 1 decentred.
    eye.SetDataInteger("TopographyAnalysisBRCentered", c.Centred ? 0 : 1);
    eye.SetDataInteger("TopographyAnalysisBRDecentered", 0);
    eye.SetDataInteger("TopographyAnalysisGeometry", 1);
    eye.SetDataInteger("TopographyAnalysisQuality", 4);
    eye.SetDataInteger("TopographyAnalysisRRCase", c.RedRing);
    eye.SetDataInteger("TopographyAnalysisRRSingleOrDouble", c.Double);
    eye.SetDataInteger("TopographyAnalysisRROblique", c.Oblique);
    Refresh(eye);
    EXPECT_NEAR(eye.GetDataFloat("KMes1", NaNf), c.K, 1e-6);
    EXPECT_NEAR(eye.GetDataFloat("KsMes1", NaNf), c.Ks, 1e-6);
    EXPECT_NEAR(eye.GetDataFloat("PMes1", NaNf), c.P, 1e-6);
    EXPECT_NEAR(eye.GetDataFloat("PsMes1", NaNf), c.Ps, 1e-6);
  }
  // Quality 7 and red ring 7 on a centred lens.
  TEyeData eye;
  AnalysedFollowUp(eye);
  eye.SetDataInteger("TopographyAnalysisBRCentered", 0);
  eye.SetDataInteger("TopographyAnalysisGeometry", 1);
  // Quality 7 supplies 0.1 for both K entries and ring 7 supplies 0.1 for both P entries, so
  // neither correction may overwrite the other.
  eye.SetDataInteger("TopographyAnalysisQuality", 7);
  eye.SetDataInteger("TopographyAnalysisRRCase", 7);
  Refresh(eye);
  for (const char* key : {"KMes1", "KsMes1", "PMes1", "PsMes1"})
    EXPECT_NEAR(eye.GetDataFloat(key, NaNf), 0.1F, 1e-6) << key;
}

TEST_F(RefreshTest, AFollowUpChoosesItsResultSetAndSaysWhy) {
  struct Case {
    bool T, F;
    int OldGeometry, Decentred;
    // -1 means that no choice was stored. A stored 2 holds while nothing changes, but once the
    // fluorescein set reports a change the refresh chooses again and lands on 1.
    int Stored;
    bool TopoChanged, FluoChanged;
    int Selected;
    // Expected text of the order. It is filled only when both sets are selectable, and it names
    // the advised set even when the practitioner's stored choice is the other one.
    const char* Advice;
  };
  const Case cases[] = {
      {false, false, 0, 0, -1, false, false, -1, ""},
      {true, false, 0, 0, -1, false, false, 1, ""},
      {false, true, 0, 0, -1, false, false, 2, ""},
      // spherical worn lens, decentred, and the previous lens recomputed says toric: the topography set
      {true, true, 1, 1, -1, false, false, 1, "AdviceTopoResult"},
      {true, true, 0, 1, -1, false, false, 2, "AdviceFluoResult"},
      {true, true, 1, 0, -1, false, false, 2, "AdviceFluoResult"},
      // a choice the practitioner made stays until a set changes
      {true, true, 1, 1, 2, false, false, 2, "AdviceTopoResult"},
      {true, true, 1, 1, 2, false, true, 1, "AdviceTopoResult"},
      {true, false, 0, 0, 3, true, false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.T << " f " << c.F << " old " << c.OldGeometry << " decentred "
                                    << c.Decentred << " stored " << c.Stored);
    TEyeData eye;
    AnalysedFollowUp(eye);
    eye.SetDataInteger("TopographyAnalysisDiameter", 1);
    eye.SetDataInteger("TopographyAnalysisGeometry", 0);
    eye.SetDataInteger("old_Geometry", c.OldGeometry);
    eye.SetDataInteger("TopographyAnalysisBRCentered", c.Decentred);
    eye.SetDataInteger("SelectedResults", c.Stored);
    // Assigning a fresh stub clears its recordings and tables but keeps the object in place, so
    // the scope built from it in the fixture stays valid.
    Stub = StubComputations();
    Stub.Selectable[cmTopoResults] = c.T;
    Stub.Selectable[cmFluoResults] = c.F;
    Stub.Changes[cmTopoResults] = c.TopoChanged;
    Stub.Changes[cmFluoResults] = c.FluoChanged;
    // A gap of 0.2 makes the recomputed previous lens read as toric in every row, leaving the worn
    // geometry and the decentration to decide.
    Stub.PZ4 = 7.8F;
    Stub.PZs4 = 7.6F;
    Orders.Orders.clear();
    Refresh(eye);
    // One selection is expected per refresh, even when neither set is selectable and the value is
    // -1.
    ASSERT_EQ(Stub.Selected.size(), 1U);
    EXPECT_EQ(Stub.Selected[0], c.Selected);
    ASSERT_EQ(Orders.Orders.size(), 1U);
    EXPECT_EQ(Orders.Orders[0].second.ID, 1);
    EXPECT_EQ(Orders.Orders[0].second.Text, std::string(c.Advice));
  }
}

TEST_F(RefreshTest, TheOrthoKChecksBlockAToricSetThatCannotStabilise) {
  struct Case {
    int Geometry1, Geometry2;
    float PZ1, PZs1, PZ2, PZs2;
    int Selected;
    bool PDifference, Block, PLowerThanK;
  };
  // Geometry 0 is toric and needs a gap between PZ and PZs: 7.8 and 7.7 raise the message, 7.8 and
  // 7.6 don't. The first two rows expect the block from set 1 but only the message from set 2.
  // Missing radii raise nothing.
  const Case cases[] = {
      {0, 1, 7.8F, 7.7F, 7.8F, 7.7F, 2, true, true, false},
      {1, 0, 7.8F, 7.7F, 7.8F, 7.7F, 2, true, false, false},
      {0, 0, 7.8F, 7.6F, 7.8F, 7.6F, 2, false, false, false},
      {255, 255, 7.8F, 7.7F, 7.8F, 7.7F, 1, false, false, false},  // "low byte" 255: not toric
      {0, 0, NaNf, NaNf, NaNf, NaNf, -1, false, false, false},
      {1, 1, 7.6F, 7.6F, 8.0F, 8.0F, 1, false, false, true},  // P steeper than K in set 1
      {1, 1, 7.6F, 7.6F, 8.0F, 8.0F, 2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Geometry1 << "/" << c.Geometry2 << " sel " << c.Selected);
    TEyeData eye;
    Measured(eye, 31);
    eye.SetDataInteger("Geometry1", c.Geometry1);
    eye.SetDataInteger("Geometry2", c.Geometry2);
    eye.SetDataFloat("PZ1", c.PZ1);
    eye.SetDataFloat("PZs1", c.PZs1);
    eye.SetDataFloat("PZ2", c.PZ2);
    eye.SetDataFloat("PZs2", c.PZs2);
    // Both sets share a central radius of 7.8. A PZ1 of 7.6 is smaller, hence steeper, and is
    // reported when set 1 is selected; with set 2 selected its 8.0 is compared and passes.
    eye.SetDataFloat("CZ1", 7.8F);
    eye.SetDataFloat("CZ2", 7.8F);
    eye.SetDataInteger("SelectedResults", c.Selected);
    Refresh(eye, TChangeSender::Control("EditCZ"));
    EXPECT_EQ(Band.Has(TIDMessage::ErrorOrthokPDifference), c.PDifference);
    EXPECT_EQ(Band.Has(TIDMessage::LensCallSAPBlock), c.Block);
    EXPECT_EQ(Band.Has(TIDMessage::ErrorPLowerThanK), c.PLowerThanK);
    EXPECT_FALSE(Band.Has(TIDMessage::LensCallSAPAdvice));
  }
}

TEST_F(RefreshTest, StaleOrthoKValuesNeverBlockARigidLens) {
  TEyeData eye;
  Measured(eye, 31);
  eye.SetDataInteger("Geometry1", 0);
  eye.SetDataFloat("PZ1", 7.8F);
  eye.SetDataFloat("PZs1", 7.7F);
  // Together with PZ1 at 7.8 this also meets the condition for ErrorPLowerThanK, so the rigid lens
  // inherits stale values for both checks.
  eye.SetDataFloat("CZ1", 8.2F);
  eye.SetDataInteger("SelectedResults", 1);
  Refresh(eye, TChangeSender::Control("EditCZ"));
  // Fatal, because the later absence of these messages proves something only if they were shown
  // first.
  ASSERT_TRUE(Band.Has(TIDMessage::ErrorOrthokPDifference));
  ASSERT_TRUE(Band.Has(TIDMessage::LensCallSAPBlock));

  // The practitioner switches to a rigid lens: the messages go, nothing blocks the order.
  eye.SetDataInteger("model_id", 3);
  Refresh(eye, TChangeSender::Control(ControlName::ComboBoxModels, false, true), true);
  EXPECT_FALSE(Band.Has(TIDMessage::ErrorOrthokPDifference));
  EXPECT_FALSE(Band.Has(TIDMessage::ErrorPLowerThanK));
  EXPECT_FALSE(Band.Has(TIDMessage::LensCallSAPBlock));
  EXPECT_TRUE(Stub.Computed.empty() || Stub.Computed.size() == 1U);  // only the orthokeratology run above
}

TEST_F(RefreshTest, Model36BlocksStrongMyopia) {
  // -4.0005 lies just past -4 and is still accepted, so the limit is compared with a small
  // tolerance, while -4.25 is clearly beyond it.
  for (const auto& [sphere, blocked] : {std::pair{-4.25F, true}, std::pair{-4.0005F, false}, std::pair{-3.0F, false}}) {
    TEyeData eye;
    Measured(eye, 36);
    eye.RefraSPH = sphere;
    Refresh(eye, TChangeSender::Control("NbRefraSPH"));
    EXPECT_EQ(Band.Has(TIDMessage::LensCallSAPBlock), blocked) << sphere;
  }
}

TEST_F(RefreshTest, AKeratometryChangeReadjustsAndDropsTheTearLayerMeasurements) {
  TEyeData eye;
  Measured(eye, 31);
  eye.SetDataFloat("TLTCtrMes", 5);
  eye.SetDataFloat("TLTR3sMes", 2);
  eye.KeraKf = 7.9F;
  eye.KeraTopograph = 3;
  // The second argument is the keratometry group flag. It is what lets the new 7.9 reach
  // KeratometryMerFlat; the last case of this test omits it and the old value stays.
  Refresh(eye, TChangeSender::Control("NbKeraKf", true));
  EXPECT_FLOAT_EQ(eye.GetDataFloat("KeratometryMerFlat", NaNf), 7.9F);
  EXPECT_TRUE(std::isnan(eye.GetDataFloat("TLTCtrMes", NaNf)));
  EXPECT_TRUE(std::isnan(eye.GetDataFloat("TLTR3sMes", NaNf)));

  // A Keratron first fit keeps them.
  TEyeData keratron;
  Measured(keratron, 31);
  keratron.KeraTopograph = 2;
  keratron.SetDataFloat("TLTCtrMes", 5);
  Refresh(keratron, TChangeSender::Control("NbKeraKf", true));
  EXPECT_FLOAT_EQ(keratron.GetDataFloat("TLTCtrMes", NaNf), 5);

  // The model combo readjusts unless the adjusted values are to be preserved.
  TEyeData preserved;
  Measured(preserved, 31);
  preserved.PreserveAdjustKerato = true;
  preserved.KeraKf = 7.95F;
  Refresh(preserved, TChangeSender::Control(ControlName::ComboBoxModels, false, true), true);
  // 7.8 is the flat radius that Measured leaves. KeraKf now says 7.95, so an unchanged value shows
  // that no readjustment took place.
  EXPECT_FLOAT_EQ(preserved.GetDataFloat("KeratometryMerFlat", NaNf), 7.8F);
  // A keratometry name without the group flag changes nothing.
  TEyeData plain;
  Measured(plain, 31);
  plain.KeraKf = 7.95F;
  Refresh(plain, TChangeSender::Control("NbKeraKf"));
  EXPECT_FLOAT_EQ(plain.GetDataFloat("KeratometryMerFlat", NaNf), 7.8F);
}

TEST_F(RefreshTest, AnEyeWithoutModelRunsOnlyTheFinalChecks) {
  TEyeData eye;
  // Both messages are planted before the refresh: the final checks must take them down even though
  // no model is set and neither a computation nor an order follows.
  Band.Shown.insert(TIDMessage::IncoherentBiometry);
  Band.Shown.insert(TIDMessage::LensCallSAPBlock);
  Refresh(eye, TChangeSender::Control("NbRefraSPH"));
  EXPECT_TRUE(Stub.Computed.empty());
  EXPECT_TRUE(Orders.Orders.empty());
  EXPECT_FALSE(Band.Has(TIDMessage::IncoherentBiometry));
  EXPECT_FALSE(Band.Has(TIDMessage::LensCallSAPBlock));
}
