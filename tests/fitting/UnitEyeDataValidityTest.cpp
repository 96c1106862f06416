/*
 * Checks the rules that decide whether a lens can be ordered, how values snap to the catalog grid,
 * and which models and additions a user is offered. Validity tests start from an eye that passes,
 * change one thing and look at the result of IsLensValid and the messages it raises. Those
 * messages reach a recording band that the fixture registers globally for the length of a test.
 * Maker's mode, preferences and partner models come from fake services shared by a whole test, so
 * loops set what they depend on in each round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "FakeClientServices.h"
#include "FakeWidgets.h"
#include "UnitEyeData.h"
#include "UnitLens.h"
#include "UnitMarqueeBand.h"

namespace {

constexpr float NaN = TEyeData::NaN;

// The band as the rules drive it: the set of raised ids.
class SetMarquee : public IInfoMarquee {
 public:
  // Being a set, it counts a message once however often it is raised, and withdrawing one that is
  // not shown does nothing.
  std::set<TIDMessage> Shown;
  // Counts raising and withdrawing alike, so zero proves that the rules did not touch the band at
  // all.
  int Calls = 0;
  void Manage(TIDMessage ID, bool AddMessage) override {
    ++Calls;
    if (AddMessage)
      Shown.insert(ID);
    else
      Shown.erase(ID);
  }
  void Clear(bool) override { Shown.clear(); }
  bool Has(TIDMessage ID) const { return Shown.count(ID) == 1; }
};

class ValidityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LensCatalog.Load();
    SetInfoMarquee(&Band);
  }
  // Band is a member of the fixture and dies with it, so the global pointer must be cleared before
  // that.
  void TearDown() override { SetInfoMarquee(nullptr); }

  // A first rigid lens of model 3 (the catalog shows r0, diameter and sphere) that can be ordered.
  static void ValidRigid(TEyeData& Eye, int Model = 3) {
    Eye.SetDataInteger("model_id", Model);
    // The Kera fields and the values stored under keys are checked separately: clearing KeraAxe or
    // erasing KeratometryMerSteep each makes the lens invalid, so both sets are filled.
    Eye.KeraAxe = 5;
    Eye.KeraKf = 7.8F;
    Eye.KeraKs = 7.7F;
    Eye.KeraEf = 0.5F;
    Eye.KeraEs = 0.5F;
    Eye.SetDataFloat("KeratometryMerFlat", 7.8F);
    Eye.SetDataFloat("KeratometryMerSteep", 7.7F);
    Eye.SetDataFloat("EccentricityMerFlat", 0.48F);
    Eye.SetDataFloat("EccentricityMerSteep", 0.48F);
    Eye.SetDataFloat("r0", 7.8F);
    // Model 3 does not show rp0. It is filled so that a case can switch to model 7, which requires
    // it, without adding a second fault.
    Eye.SetDataFloat("rp0", 7.6F);
    Eye.SetDataFloat("diameter", 9.6F);
    Eye.SetDataFloat("sphere", -2.25F);
  }

  // Sets no lens parameters at all: the orthokeratology checks pass on measurements alone. The
  // eccentricities differ by only 0.05 and lie between 0.30 and 0.70, so no eccentricity advice is
  // due.
  static void ValidOrthoK(TEyeData& Eye) {
    Eye.SetDataInteger("model_id", 31);
    Eye.KeraAxe = 5;
    Eye.KeraEf = 0.5F;
    Eye.KeraEs = 0.5F;
    Eye.SetDataFloat("KeratometryMerFlat", 7.8F);
    Eye.SetDataFloat("KeratometryMerSteep", 7.7F);
    Eye.SetDataFloat("EccentricityMerFlat", 0.5F);
    Eye.SetDataFloat("EccentricityMerSteep", 0.55F);
  }

  FakeClientServices Services;
  TClientServicesScope Scope{Services};
  SetMarquee Band;
};

}  // namespace

TEST_F(ValidityTest, AnEyeWithoutModelIsValidAndLeavesTheBandAlone) {
  TEyeData eye;
  // A leftover entry shows that the list is emptied even when there is no model to check.
  eye.AdviceOrErrors = {"x"};
  EXPECT_TRUE(eye.IsLensValid());
  EXPECT_EQ(Band.Calls, 0);
  EXPECT_TRUE(eye.AdviceOrErrors.empty());
}

TEST_F(ValidityTest, LensValidityTable) {
  struct Case {
    const char* What;
    // Lambdas without captures convert to this plain function pointer, so a case can only change
    // what it receives as arguments.
    void (*Change)(TEyeData&, FakeClientServices&);
    bool Valid;
  };
  const Case cases[] = {
      {"valid rigid first lens", [](TEyeData&, FakeClientServices&) {}, true},
      {"missing keratometry axis (not undone by the eccentricity advices)",
       [](TEyeData& e, FakeClientServices&) { e.KeraAxe = NaN; }, false},
      {"negative eccentricity on a first lens", [](TEyeData& e, FakeClientServices&) { e.KeraEs = -0.1F; }, false},
      {"negative eccentricity on a follow-up",
       [](TEyeData& e, FakeClientServices&) {
         // The same value fails in the row above; only Position differs, so negative eccentricity
         // blocks a first lens but not a follow-up.
         e.KeraEs = -0.1F;
         e.Position = 1;
       },
       true},
      {"hidden rp0 may be missing", [](TEyeData& e, FakeClientServices&) { e.DataFloat.erase("rp0"); }, true},
      {"shown rp0 may not (model 7)",
       [](TEyeData& e, FakeClientServices&) {
         // The refraction is the one that passes in the next case, which leaves the erased rp0 as
         // the only reason for failure.
         e.SetDataInteger("model_id", 7);
         e.DataFloat.erase("rp0");
         e.RefraSPH = 0;
         e.RefraCYL = -1.75F;
       },
       false},
      {"model 7, corneal-plane cylinder -1.71",
       [](TEyeData& e, FakeClientServices&) {
         // The figures in the case names agree with a vertex distance of 12 mm: -1.75 / (1 + 0.012
         // x 1.75) = -1.71, and -1.25 / (1 + 0.012 x 1.25) = -1.23. Model 7 accepts the first and
         // refuses the second, so its limit lies between them.
         e.SetDataInteger("model_id", 7);
         e.RefraSPH = 0;
         e.RefraCYL = -1.75F;
       },
       true},
      {"model 7, corneal-plane cylinder -1.23",
       [](TEyeData& e, FakeClientServices&) {
         e.SetDataInteger("model_id", 7);
         e.RefraSPH = 0;
         e.RefraCYL = -1.25F;
       },
       false},
      {"diameter beyond the catalog", [](TEyeData& e, FakeClientServices&) { e.SetDataFloat("diameter", 11.4F); },
       false},
      {"sphere missing", [](TEyeData& e, FakeClientServices&) { e.DataFloat.erase("sphere"); }, false},
      {"Tc 0.35 hidden outside the maker's mode",
       [](TEyeData& e, FakeClientServices&) { e.SetDataFloat("TcOptional", 0.35F); }, true},
      {"Tc 0.35 shown in the maker's mode",
       [](TEyeData& e, FakeClientServices& s) {
         // The value is the same as in the case above. It only counts once the maker's mode shows
         // the field, so a hidden value cannot block an order.
         e.SetDataFloat("TcOptional", 0.35F);
         s.SetMakerMode(true);
       },
       false},
      {"r1 offset out of range", [](TEyeData& e, FakeClientServices&) { e.SetDataFloat("r1Optional", 1.2F); }, false},
      {"adjusted keratometry missing",
       [](TEyeData& e, FakeClientServices&) { e.DataFloat.erase("KeratometryMerSteep"); }, false},
      {"rotation above 20 degrees", [](TEyeData& e, FakeClientServices&) { e.SetDataFloat("BioValuesRotation", 21); },
       false},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    ValidRigid(eye);
    // Services outlives the rounds, and one case switches the maker's mode on. Without this reset
    // the cases after it would run in that mode.
    Services.SetMakerMode(false);
    c.Change(eye, Services);
    EXPECT_EQ(eye.IsLensValid(), c.Valid) << c.What;
  }
}

TEST_F(ValidityTest, AxisAndEccentricityMessages) {
  TEyeData eye;
  ValidRigid(eye);
  eye.KeraAxe = NaN;
  EXPECT_FALSE(eye.IsLensValid());
  EXPECT_TRUE(Band.Has(TIDMessage::ErrorMissingKeraAxeForFluo));
  // The list holds the name of the message id as text, and exactly one entry: a missing axis
  // brings no further complaints.
  EXPECT_EQ(eye.AdviceOrErrors, std::vector<std::string>{"ErrorMissingKeraAxeForFluo"});

  // Removes what the first eye raised, so that the next check can only be met by the second.
  Band.Shown.clear();
  TEyeData negative;
  ValidRigid(negative);
  // Here the adjusted value is negative while KeraEf and KeraEs stay positive, so the adjusted one
  // alone is enough to refuse a first lens.
  negative.SetDataFloat("EccentricityMerFlat", -0.2F);
  EXPECT_FALSE(negative.IsLensValid());
  EXPECT_TRUE(Band.Has(TIDMessage::ErrorKeraEccNegative));

  struct Case {
    float Ef, Es;
    bool Diff, Inf, Sup;
  };
  // A difference of 0.16 raises the first advice and 0.15 does not. For the other two, one value
  // outside the limits is enough: 0.25 with 0.35 counts as low although the mean is 0.30, and 0.72
  // with 0.65 as high although the mean is 0.685. The limits themselves are allowed, so 0.3 with
  // 0.7 raises only the difference.
  const Case cases[] = {
      {0.5F, 0.66F, true, false, false},  {0.5F, 0.65F, false, false, false}, {0.25F, 0.35F, false, true, false},
      {0.72F, 0.65F, false, false, true}, {0.3F, 0.7F, true, false, false},
  };
  for (const Case& c : cases) {
    TEyeData ortho;
    ValidOrthoK(ortho);
    ortho.SetDataFloat("EccentricityMerFlat", c.Ef);
    ortho.SetDataFloat("EccentricityMerSteep", c.Es);
    // All three start raised, so an expected false proves that the rules withdraw a message that
    // no longer applies, not merely that they do not raise it.
    Band.Shown = {TIDMessage::Diff_Es_Ef, TIDMessage::Ef_Es_Inf_030, TIDMessage::Ef_Es_Sup_070};
    EXPECT_TRUE(ortho.IsLensValid()) << "advices leave the lens orderable";
    EXPECT_EQ(Band.Has(TIDMessage::Diff_Es_Ef), c.Diff) << c.Ef << " " << c.Es;
    EXPECT_EQ(Band.Has(TIDMessage::Ef_Es_Inf_030), c.Inf) << c.Ef << " " << c.Es;
    EXPECT_EQ(Band.Has(TIDMessage::Ef_Es_Sup_070), c.Sup) << c.Ef << " " << c.Es;
  }

  // With the preference off a rigid first lens shows none of the three; with it on, it does.
  TEyeData rigid;
  ValidRigid(rigid);
  rigid.SetDataFloat("EccentricityMerFlat", 0.25F);
  Band.Shown.clear();
  EXPECT_TRUE(rigid.IsLensValid());
  EXPECT_FALSE(Band.Has(TIDMessage::Ef_Es_Inf_030));
  // The preference is read during the check, so the same eye gives another set of messages without
  // being rebuilt. The lens stays valid both times, because this is advice only.
  Services.Preferences.OptionalParameters = true;
  EXPECT_TRUE(rigid.IsLensValid());
  EXPECT_TRUE(Band.Has(TIDMessage::Ef_Es_Inf_030));
}

TEST_F(ValidityTest, OrthoKeratologyChecksAndStainingAdvices) {
  struct Case {
    const char* What;
    void (*Change)(TEyeData&);
    bool Valid;
  };
  const Case cases[] = {
      {"valid first lens", [](TEyeData&) {}, true},
      {"flat keratometry out of range", [](TEyeData& e) { e.SetDataFloat("KeratometryMerFlat", 12.5F); }, false},
      {"steep eccentricity missing", [](TEyeData& e) { e.DataFloat.erase("EccentricityMerSteep"); }, false},
      {"tear layer beyond 50", [](TEyeData& e) { e.SetDataFloat("TLTR3sMes", 51); }, false},
      {"optic zone beyond 50 on a first lens", [](TEyeData& e) { e.SetDataFloat("ZOS", -51); }, false},
      {"optic zone beyond 50 on a follow-up",
       [](TEyeData& e) {
         // The limit of 50 on the optic zone applies to a first lens only; the same -51 that fails
         // above passes once Position is 1.
         e.SetDataFloat("ZOS", -51);
         e.Position = 1;
       },
       true},
      {"Sendral below -4",
       [](TEyeData& e) {
         e.SetDataInteger("model_id", 36);
         // The limit of -4 is inclusive: a quarter dioptre beyond it fails, and the next case
         // passes exactly on it.
         e.RefraSPH = -4.25F;
       },
       false},
      {"Sendral at -4",
       [](TEyeData& e) {
         e.SetDataInteger("model_id", 36);
         e.RefraSPH = -4;
       },
       true},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    ValidOrthoK(eye);
    c.Change(eye);
    EXPECT_EQ(eye.IsLensValid(), c.Valid) << c.What;
  }

  struct Staining {
    int Segment, Kind;
    float CZ2;
    TIDMessage Expected;
    bool Any;
  };
  // For central staining the new CZ2 is compared with the old CZ of 7.8: the flatter 7.9 gives the
  // error, the steeper 7.7 the advice. Kind 2 gives the peripheral advice, and segment 1 gives no
  // message. Expected is ignored in the last row because Any is false.
  const Staining stainings[] = {
      {2, 1, 7.9F, TIDMessage::CentralCornealStainingError, true},
      {2, 1, 7.7F, TIDMessage::CentralCornealStainingAdvice, true},
      {2, 2, 7.7F, TIDMessage::PeripheralCornealStainingAdvice, true},
      {1, 1, 7.9F, TIDMessage::CentralCornealStainingError, false},
  };
  for (const Staining& s : stainings) {
    TEyeData eye;
    ValidOrthoK(eye);
    eye.Position = 1;
    eye.SetDataInteger("BioCornealSegment", s.Segment);
    eye.SetDataInteger("BioCornealStaining", s.Kind);
    eye.SetDataFloat("CZ2", s.CZ2);
    eye.SetDataFloat("old_CZ", 7.8F);
    Band.Shown.clear();
    // Even the message whose name says error does not block the order.
    EXPECT_TRUE(eye.IsLensValid());
    // Counting the whole set also catches a second message raised next to the expected one.
    EXPECT_EQ(Band.Shown.size(), s.Any ? 1u : 0u);
    if (s.Any) {
      EXPECT_TRUE(Band.Has(s.Expected));
    }
  }
}

TEST_F(ValidityTest, FieldsOnTheCatalogGrid) {
  const TLens lens = LensCatalog.GetLens(lmJovASXL);  // diameter 9.00..11.10 step 0.30
  TEyeData eye;
  // (9.65 - 9.00) / 0.30 is 2.17, which rounds to 2 steps and gives 9.60.
  eye.SetDataFloat("diameter", 9.65F);
  EXPECT_NEAR(eye.RoundFieldToStep("diameter", lens), 9.6F, 1e-5);
  EXPECT_TRUE(eye.IsFieldValid("diameter", lens, false));
  eye.SetDataFloat("diameter", 11.2F);  // rounds to 11.1, within the range
  // Validity is judged on the rounded value: 11.2 is 7.33 steps, so it becomes 11.1 and passes
  // although it exceeds the maximum as typed. 11.3 is 7.67 steps and becomes 11.4, which fails.
  EXPECT_TRUE(eye.IsFieldValid("diameter", lens, false));
  eye.SetDataFloat("diameter", 11.3F);  // rounds to 11.4
  EXPECT_FALSE(eye.IsFieldValid("diameter", lens, false));
  eye.SetDataFloat("diameter", NaN);
  EXPECT_FALSE(eye.IsFieldValid("diameter", lens, false));
  // The third argument decides whether a missing value is accepted.
  EXPECT_TRUE(eye.IsFieldValid("diameter", lens, true));
  EXPECT_TRUE(eye.IsFieldValid("rp0", lens, false));                   // not shown for this model
  const TLens multifocal = LensCatalog.GetLens(lmLindrelMultifocale);  // diameter step NaN
  eye.SetDataFloat("diameter", 14.03F);
  // Without a step there is no grid to snap to, so the value comes back as it was.
  EXPECT_FLOAT_EQ(eye.RoundFieldToStep("diameter", multifocal), 14.03F);
}

TEST_F(ValidityTest, RoundedLensParameters) {
  struct Case {
    int Model;
    const char* Field;
    float Value, Expected;
  };
  // The step depends on model and strength: for model 17, 7.3 is 14.6 half steps and becomes 7.5,
  // while 5.3 is 21.2 quarter steps and becomes 5.25. In the tie, -2.125 is 8.5 quarter steps
  // below 0 and ends at -2.25, away from zero.
  const Case cases[] = {
      {3, "diameter", 9.63F, 9.6F},  // 9.00 + k x 0.30
      {17, "sphere", 7.3F, 7.5F},    // beyond +-6 D in half-dioptre steps
      {17, "sphere", 5.3F, 5.25F},       {21, "sphere", -7.3F, -7.5F},
      {19, "sphere", 7.3F, 7.25F},        // IKU keeps its quarter steps
      {19, "sphere", -2.125F, -2.25F},    // a half step goes down, the grid anchored at 0
      {3, "r1Optional", 0.123F, 0.123F},  // no catalog step: unchanged
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.SetDataInteger("model_id", c.Model);
    eye.SetDataFloat(c.Field, c.Value);
    eye.SetRoundedLensParam(c.Field);
    // The result is written back under the same key. NaN as the default makes the comparison fail
    // if the value was lost.
    EXPECT_NEAR(eye.GetDataFloat(c.Field, NaN), c.Expected, 1e-5) << c.Model << " " << c.Field << " " << c.Value;
  }
  TEyeData eye;
  eye.SetDataInteger("model_id", 3);
  eye.SetRoundedLensParam("diameter");
  EXPECT_EQ(eye.DataFloat.count("diameter"), 0u) << "a missing value stays missing";
}

TEST_F(ValidityTest, OffsetEditorSettings) {
  TEyeData eye;
  eye.SetDataInteger("model_id", 14);
  FakeLabel label("Labelr2");
  FakeNumericEditor editor("Editr2");
  // r0 is not edited as an offset for this model, so it gets neither label text nor bounds.
  eye.SetParameterSettings("r0", label, editor);
  EXPECT_EQ(label.Text(), "");
  EXPECT_EQ(editor.HighMinBound(), 0);

  // For model 14 r2 is an offset in micrometres: whole numbers from -200 to 200 in steps of 10,
  // with the unit in the label.
  eye.SetParameterSettings("r2", label, editor);
  EXPECT_EQ(label.Text(), TranslateConstant("Exc") + " " + TranslateConstant("r2") + " (\u03BCm)");
  EXPECT_EQ(editor.HighMinBound(), 200);
  EXPECT_EQ(editor.LowMinBound(), -200);
  EXPECT_EQ(editor.ValueStep(), 10);
  EXPECT_EQ(editor.Decimals(), 0);
  EXPECT_EQ(editor.HighMaxBound(), 200);
  EXPECT_EQ(editor.LowMaxBound(), -200);

  // For model 11 rp1 is a plain value with its own range, from -0.1 to 1. Label and editor still
  // hold the r2 settings, so every one checked here must be overwritten, step and decimals
  // included.
  eye.SetDataInteger("model_id", 11);
  eye.SetParameterSettings("rp1", label, editor);
  EXPECT_EQ(label.Text(), TranslateConstant("rp1"));
  EXPECT_FLOAT_EQ(editor.HighMinBound(), 1);
  EXPECT_FLOAT_EQ(editor.LowMinBound(), -0.1F);
  EXPECT_FLOAT_EQ(editor.ValueStep(), 0.05F);
  EXPECT_EQ(editor.Decimals(), 2);
  EXPECT_FLOAT_EQ(editor.LowMaxBound(), -0.1F);
}

TEST_F(ValidityTest, AllModelsOfAFamily) {
  TModelList models;
  TEyeData::GetAllModels(0, models);
  // The two bitoric models are absent from this list, although the selection rows further down
  // offer them in the maker's mode.
  EXPECT_EQ(models, (TModelList{lmJovASXL, lmJovDS, lmJovASTI, lmJovASXLTE, lmJovDSTE, lmJOVASDT, lmQuorelDS,
                                lmQuorelAS, lmQuorelTI, lmQuorelDSTE, lmQuorelASTE}));
  TEyeData::GetAllModels(1, models);
  EXPECT_EQ(models, (TModelList{lmLindrel, lmLindrelTorique, lmIku, lmIkuT, lmFenoS, lmFenoTD, lmFenoTS, lmW5M,
                                lmLindrelMultifocale, lmW5T, lmW5TT, lmW5NVS, lmW5NVST}));
  TEyeData::GetAllModels(2, models);
  EXPECT_EQ(models, (TModelList{lmVOKSendral, lmVOKM, lmVOKH}));
  // The list still holds the orthokeratology models, so an unknown family must empty it rather
  // than leave it alone.
  TEyeData::GetAllModels(3, models);
  EXPECT_TRUE(models.empty());
}

TEST_F(ValidityTest, VisibleRigidModelsBySelectionRow) {
  // Eyes for each row: addition, internal cylinder (ic) and corneal astigmatism (ca).
  auto eyeFor = [](bool HighAdd, bool StrongInternal, bool HighCorneal, bool Missing = false) {
    auto eye = std::make_unique<TEyeData>();
    eye->SetDataInteger("model_id", 3);
    // Returns an eye with nothing but its model, for the case where no measurement exists.
    if (Missing) return eye;
    eye->RefraSPH = 0;
    eye->RefraCYL = -2;  // -1.95 at the cornea, so kf' = 0.27
    eye->RefraAXE = 180;
    eye->KeraAxe = 180;
    // With the usual keratometric figure of 337.5, the radii 7.8 and 7.463 give 43.27 and 45.22 D.
    // Their difference of 1.95 D cancels the refractive cylinder of -1.95 at the cornea, so
    // nothing is left as internal.
    eye->KeraKf = 7.8F;
    // Keratometry that explains the refraction leaves no internal cylinder; a round cornea leaves -1.95.
    eye->KeraKs = StrongInternal ? 7.8F : 7.463F;
    // Corneal astigmatism is set through the adjusted radii and internal cylinder through the Kera
    // fields, so each flag can change alone. The radii differ by 0.3 mm in the low case and 0.5 mm
    // in the high one.
    eye->SetDataFloat("KeratometryMerFlat", 7.8F);
    eye->SetDataFloat("KeratometryMerSteep", HighCorneal ? 7.3F : 7.5F);
    if (HighAdd) eye->RefraADD = 2;
    return eye;
  };
  struct Case {
    bool HighAdd, StrongInternal, HighCorneal;
    bool Maker;
    int Preference;
    TModelList Expected;
  };
  // The order of the models is part of the result. In the first row, preference 3 puts AS XL
  // first, 4 puts DS first, and 0 leaves AS XL out. The maker's mode adds a bitoric model only
  // where corneal astigmatism is high, and its place depends on the internal cylinder.
  const Case cases[] = {
      {false, false, false, false, 3, {lmJovASXL, lmJovDS, lmJovASTI, lmJOVASDT}},
      {false, false, false, false, 4, {lmJovDS, lmJovASXL, lmJovASTI, lmJOVASDT}},
      {false, false, false, false, 0, {lmJovDS, lmJovASTI, lmJOVASDT}},
      {false, false, true, false, 0, {lmJovASTI, lmJovDS, lmJovASXL}},
      {false, false, true, true, 0, {lmJovASTI, lmJovDS, lmJovASXL, lmJovBitorique}},
      {false, true, false, false, 3, {lmJovASXL, lmJovDS, lmJovASXLTE, lmJovDSTE}},
      {false, true, true, false, 0, {lmJovASTI, lmJovDS, lmJovDSTE}},
      {false, true, true, true, 0, {lmJovASTI, lmJovDS, lmJovBitorique, lmJovDSTE}},
      {true, false, false, false, 0, {lmQuorelDS, lmQuorelAS, lmQuorelTI, lmQuorelDSTE, lmQuorelASTE}},
      {true, false, true, false, 0, {lmQuorelTI, lmQuorelDS}},
      {true, false, true, true, 0, {lmQuorelTI, lmQuorelDS, lmQuorelBitorique}},
      {true, true, false, false, 0, {lmQuorelDS, lmQuorelDSTE, lmQuorelAS, lmQuorelASTE}},
      {true, true, true, false, 0, {lmQuorelTI, lmQuorelDS, lmQuorelDSTE}},
      {true, true, true, true, 0, {lmQuorelTI, lmQuorelBitorique, lmQuorelDS, lmQuorelDSTE}},
  };
  for (const Case& c : cases) {
    Services.SetMakerMode(c.Maker);
    Services.Preferences.PreferedLensRigidUni = c.Preference;
    auto eye = eyeFor(c.HighAdd, c.StrongInternal, c.HighCorneal);
    TModelList models;
    eye->GetVisibleModels(0, models);
    EXPECT_EQ(models, c.Expected) << c.HighAdd << c.StrongInternal << c.HighCorneal << " maker " << c.Maker;
  }
  // Nothing measured: the first row without model 7.
  Services.SetMakerMode(false);
  Services.Preferences.PreferedLensRigidUni = 4;
  TModelList models;
  // The temporary eye lives until the end of the full statement, so calling the method on it
  // directly is fine.
  eyeFor(false, false, false, true)->GetVisibleModels(0, models);
  EXPECT_EQ(models, (TModelList{lmJovDS, lmJovASXL, lmJOVASDT}));
}

TEST_F(ValidityTest, VisibleSoftModels) {
  struct Case {
    float Km, Sphere, Cylinder, Addition;
    TModelList Expected;
  };
  // An addition switches to multifocal models and a cylinder of -1.5 to toric ones, while -0.25
  // still counts as spherical. Stronger values narrow the choice: sphere -9 drops W5M, and
  // cylinder -7 leaves only the two toric Feno models. With nothing measured the list equals that
  // of a Km outside the range.
  const Case cases[] = {
      {8.3F, 0, -0.25F, NaN, {lmIku, lmFenoS}},  // the first block needs Km in 7.3 to 8.1
      {7.8F, -2, 0, NaN, {lmLindrel, lmIku, lmFenoS}},
      {7.8F, -2, 0, 1.5F, {lmW5M, lmLindrelMultifocale, lmW5T, lmW5NVS}},
      {7.8F, -9, 0, 1.5F, {lmLindrelMultifocale, lmW5T, lmW5NVS}},
      {7.8F, -2, -1.5F, NaN, {lmLindrelTorique, lmIkuT, lmFenoTD, lmFenoTS}},
      {7.8F, -2, -1.5F, 1.5F, {lmW5TT, lmW5NVST}},
      {7.8F, -2, -7, NaN, {lmFenoTD, lmFenoTS}},
      {NaN, NaN, NaN, NaN, {lmIku, lmFenoS}},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.SetDataInteger("model_id", 19);
    eye.RefraSPH = c.Sphere;
    eye.RefraCYL = c.Cylinder;
    eye.RefraADD = c.Addition;
    // Both meridians get the same radius, so their mean is exactly the Km of the case.
    eye.SetDataFloat("KeratometryMerFlat", c.Km);
    eye.SetDataFloat("KeratometryMerSteep", c.Km);
    TModelList models;
    eye.GetVisibleModels(1, models);
    EXPECT_EQ(models, c.Expected) << c.Km << " " << c.Sphere << " " << c.Cylinder << " " << c.Addition;
  }
}

TEST_F(ValidityTest, VisibleOrthoKeratologyModelsFollowThisEyesSphere) {
  struct Case {
    float Sphere, Cylinder;
    bool Maker;
    TModelList Expected;
  };
  // Sphere 1 still offers all three models with H first, and sphere 3 leaves only H. A missing
  // refraction gives the full list in its standard order, and so does the maker's mode, even for
  // values as far out as -8 with -5.
  const Case cases[] = {
      {-3, -1, false, {lmVOKSendral, lmVOKM}},
      {1, NaN, false, {lmVOKH, lmVOKSendral, lmVOKM}},
      {3, NaN, false, {lmVOKH}},
      {NaN, NaN, false, {lmVOKSendral, lmVOKM, lmVOKH}},
      {-8, -5, true, {lmVOKSendral, lmVOKM, lmVOKH}},
      {-1, -5, false, {lmVOKH}},
  };
  for (const Case& c : cases) {
    Services.SetMakerMode(c.Maker);
    // The counter would otherwise add up over the rounds, and the check for exactly one advisor
    // request per list would fail from the second case on.
    Services.ResetCounts();
    TEyeData eye;
    eye.SetDataInteger("model_id", 31);
    eye.RefraSPH = c.Sphere;
    eye.RefraCYL = c.Cylinder;
    TModelList models;
    eye.GetVisibleModels(2, models);
    EXPECT_EQ(models, c.Expected) << c.Sphere << " " << c.Cylinder << " maker " << c.Maker;
    EXPECT_EQ(Services.AdvisorTypeCalls, 1);
  }
}

namespace {

// Makes the partner request throw, to reach the error path of FillComboboxModel.
class FailingPartnerServices : public FakeClientServices {
 public:
  std::vector<TModel> PartnerModels() override { throw std::runtime_error("no answer"); }
};

}  // namespace

TEST_F(ValidityTest, ModelComboKeepsTheSelectionFiltersByPartnerAndWarnsWhenEmpty) {
  TEyeData eye;
  FakeCombo combo;
  FakeLabel warning("LabelWarning");
  // The old item carries the tag of Quorel DS under another text. Finding it again at index 1
  // shows that the selection is kept by tag, not by text or position.
  combo.AddItem("old", lmQuorelDS, NaN, "");
  combo.SetItemIndex(0);
  Services.Models = {lmJovASXL, lmQuorelDS};
  eye.FillComboboxModel(0, combo, false, warning);
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"JOV AS XL", "Quorel Prog. DS"}));
  EXPECT_EQ(combo.ItemTag(0), lmJovASXL);
  EXPECT_EQ(combo.ItemIndex(), 1);  // the model selected before
  EXPECT_TRUE(combo.ChangeEvents);
  EXPECT_FALSE(warning.Visible());
  EXPECT_TRUE(combo.Enabled());

  // When the selected model is no longer offered, nothing is selected; the combo must not jump to
  // the one remaining item.
  Services.Models = {lmJovASXL};
  eye.FillComboboxModel(0, combo, false, warning);
  EXPECT_EQ(combo.Count(), 1);
  EXPECT_EQ(combo.ItemIndex(), -1);  // the selected model is gone

  // The partner has a model, but none of this family, so nothing is left: the warning appears and
  // the combo is disabled.
  Services.Models = {lmKYZ};
  eye.FillComboboxModel(0, combo, false, warning);
  EXPECT_EQ(combo.Count(), 0);
  EXPECT_TRUE(warning.Visible());
  EXPECT_FALSE(combo.Enabled());

  // The previous call left the warning visible and the combo disabled, so both must be actively
  // reset here.
  eye.FillComboboxModel(255, combo, true, warning);
  EXPECT_FALSE(warning.Visible()) << "no family: no warning even without items";
  EXPECT_TRUE(combo.Enabled());

  // With true as third argument the items follow the selection rules for this eye's refraction,
  // and the empty partner list does not remove them.
  Services.Models.clear();
  eye.RefraSPH = -3;
  eye.RefraCYL = -1;
  eye.FillComboboxModel(2, combo, true, warning);
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"Sendral", "VOKM"}));

  // A failing service call leaves the change handler attached.
  FailingPartnerServices failing;
  // This scope replaces the fixture's services until the end of the test. It is declared after the
  // object it refers to, so it also ends first.
  TClientServicesScope scope(failing);
  EXPECT_THROW(eye.FillComboboxModel(0, combo, false, warning), std::runtime_error);
  EXPECT_TRUE(combo.ChangeEvents);
  // Covers the other path: with true, the exception comes from the server error set here, and the
  // change handler must survive that as well.
  failing.ServerError = "server down";
  EXPECT_THROW(eye.FillComboboxModel(0, combo, true, warning), std::runtime_error);
  EXPECT_TRUE(combo.ChangeEvents);
}

// The tag of an item is its class number, starting at 1, so index 1 carries 2 and index 2 carries
// 3. One combo serves all three calls, so each must clear the items of the one before.
TEST_F(ValidityTest, AdditionCombo) {
  FakeCombo combo;
  TEyeData::FillComboboxAdd(lmW5M, combo);
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"LOW", "HIGH"}));
  EXPECT_EQ(combo.ItemTag(1), 2);
  TEyeData::FillComboboxAdd(lmW5TT, combo);
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(combo.ItemTag(2), 3);
  TEyeData::FillComboboxAdd(lmIku, combo);
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"P1", "P2"}));
}
