// The record editor's model and rules, without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <limits>
#include <string>
#include <vector>

#include "ClientCoreTestSupport.h"
#include "RecordEditorModel.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitDateUtils.h"

namespace {
// Checks the decisions behind a record editor by calling its logic directly and comparing results
// with tables of expected values. The first tests pass plain inputs to stateless rules on
// refraction, keratometry, age, default lens and message style. A recording fake then shows in
// which order a change runs its steps and which steps it skips. The last tests drive one model
// object through opening, showing, holding, saving and asking a server, where the order of calls
// matters because ids, holds and remembered answers carry over from one call to the next. NaN
// stands for an empty numeric field throughout.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
using L = TRecordEditorLogic;
}  // namespace

// Transposition adds the cylinder to the sphere, negates the cylinder and turns the axis by 90
// degrees. For -2.00 +1.00 x30 that gives -1.00 -1.00 x120. An axis that passes 180 wraps round,
// so 120 becomes 210 and then 30, and an axis of exactly 180 is written as 0, as the row starting
// at 90 shows. In the last row 44.6 turns to 134.6 and is rounded to 135.
TEST(RecordEditorLogic, PositiveCylinderTransposition) {
  struct Row {
    TRefraction In;
    TRefraction Out;
  };
  const std::vector<Row> rows{
      {{-2.0F, 1.0F, 30.0F}, {-1.0F, -1.0F, 120.0F}},
      {{-2.0F, 1.0F, 120.0F}, {-1.0F, -1.0F, 30.0F}},
      {{0.0F, 2.5F, 90.0F}, {2.5F, -2.5F, 0.0F}},
      {{1.0F, 0.5F, 180.0F}, {1.5F, -0.5F, 90.0F}},
      {{-3.0F, 0.75F, 0.0F}, {-2.25F, -0.75F, 90.0F}},
      {{-3.0F, 0.75F, 44.6F}, {-2.25F, -0.75F, 135.0F}},  // rounded to a whole degree
  };
  for (const auto& r : rows) {
    const auto t = L::TransposePositiveCylinder(r.In);
    // The fatal assertion comes before the dereferences below, because an empty result must not be
    // read.
    ASSERT_TRUE(t) << r.In.Axe;
    EXPECT_FLOAT_EQ(t->Sph, r.Out.Sph) << r.In.Axe;
    EXPECT_FLOAT_EQ(t->Cyl, r.Out.Cyl) << r.In.Axe;
    EXPECT_FLOAT_EQ(t->Axe, r.Out.Axe) << r.In.Axe;
  }
  // A positive cylinder waits for its axis: turned alone, the axis typed next would stay unturned.
  EXPECT_FALSE(L::TransposePositiveCylinder({-2.0F, 1.0F, NaN}));
  // Negative, zero and empty cylinders are already in the notation the rules want.
  EXPECT_FALSE(L::TransposePositiveCylinder({-2.0F, -1.0F, 30.0F}));
  EXPECT_FALSE(L::TransposePositiveCylinder({-2.0F, 0.0F, 30.0F}));
  EXPECT_FALSE(L::TransposePositiveCylinder({-2.0F, NaN, 30.0F}));
}

// What the keys reach the refraction entry without: a spin step and editors filled anew.
TEST(RecordEditorLogic, RefractionEntryStepsAndRefills) {
  using F = TRefractionEntry::TField;
  // NaN compares unequal to itself, so two empty fields need this explicit test to count as equal.
  const auto same = [](float A, float B) { return (std::isnan(A) && std::isnan(B)) || A == B; };
  const auto expect = [&](const TRefraction& R, float Sph, float Cyl, float Axe) {
    EXPECT_TRUE(same(R.Sph, Sph) && same(R.Cyl, Cyl) && same(R.Axe, Axe))
        << R.Sph << " " << R.Cyl << " x" << R.Axe << " for " << Sph << " " << Cyl << " x" << Axe;
  };
  {
    TRefractionEntry entry;
    // The last argument tells a typed value (true) from a spin step (false). With the axis still
    // empty, the positive cylinder comes back as it was.
    expect(entry.Changed({NaN, 1, NaN}, F::Cyl, true), NaN, 1, NaN);
    // The axis completes the entry, so the cylinder turns to -1 and 120 becomes 30. The sphere
    // stays empty, since there is nothing yet to add the cylinder to.
    expect(entry.Changed({NaN, 1, 120}, F::Axe, true), NaN, -1, 30);
    // A step from the empty sphere is a value of what is shown, not of the refraction typed.
    expect(entry.Changed({0.125F, -1, 30}, F::Sph, false), 0.125F, -1, 30);
  }
  {
    // A fresh entry repeats the same two edits, so that it again holds a transposed refraction
    // without a sphere before the values of another track arrive. If the old +1 cylinder were
    // still applied, the typed -2 would come back as -1.
    TRefractionEntry entry;
    expect(entry.Changed({NaN, 1, NaN}, F::Cyl, true), NaN, 1, NaN);
    expect(entry.Changed({NaN, 1, 120}, F::Axe, true), NaN, -1, 30);
    // Another track shown, its sphere empty too: the sphere typed there is the one shown.
    expect(entry.Changed({-2, -0.5F, 90}, F::Sph, true), -2, -0.5F, 90);
  }
}

// The conversion is 337.5 divided by the value, in both directions: 337.5 / 7.5 = 45 and 337.5 /
// 45 = 7.5. In millimetres the value passes through unchanged, and an empty value stays empty both
// ways.
TEST(RecordEditorLogic, KeratometryInMillimetresAndDioptres) {
  EXPECT_FLOAT_EQ(L::KeraToDisplay(7.5F, true), 7.5F);
  EXPECT_NEAR(L::KeraToDisplay(7.5F, false), 45.0F, 1e-4);
  EXPECT_NEAR(L::KeraFromDisplay(45.0F, false), 7.5F, 1e-5);
  EXPECT_NEAR(L::KeraFromDisplay(L::KeraToDisplay(7.83F, false), false), 7.83F, 1e-5);
  EXPECT_TRUE(std::isnan(L::KeraToDisplay(NaN, false)));
  EXPECT_TRUE(std::isnan(L::KeraFromDisplay(NaN, false)));

  // Four limits form two nested ranges. The outer pair, 3 to 12 mm, is what is accepted; the inner
  // pair, 7 to 8.6 mm, is what is recommended.
  const auto mm = L::KeraBounds(true);
  EXPECT_FLOAT_EQ(mm.LowMaxBound, 3);
  EXPECT_FLOAT_EQ(mm.LowMinBound, 7);
  EXPECT_FLOAT_EQ(mm.HighMinBound, 8.6F);
  EXPECT_FLOAT_EQ(mm.HighMaxBound, 12);
  const auto d = L::KeraBounds(false);
  // The outer dioptre limits are whole numbers of their own, not exact conversions: 337.5 / 12 is
  // 28.125 and 337.5 / 3 is 112.5. That is why only the inner pair is compared through the
  // conversion further down.
  EXPECT_FLOAT_EQ(d.LowMaxBound, 28);
  EXPECT_FLOAT_EQ(d.LowMinBound, 39.24F);
  EXPECT_FLOAT_EQ(d.HighMinBound, 48.21F);
  EXPECT_FLOAT_EQ(d.HighMaxBound, 112);
  // The recommended range in dioptres is the millimetre range seen through 337.5 / r (the ends swap).
  EXPECT_NEAR(L::KeraToDisplay(mm.HighMinBound, false), d.LowMinBound, 0.01);
  // A smaller radius means more dioptres, so the low millimetre end gives the high dioptre end:
  // 337.5 / 7 = 48.214, within 0.01 of 48.21.
  EXPECT_NEAR(L::KeraToDisplay(mm.LowMinBound, false), d.HighMinBound, 0.01);
}

TEST(RecordEditorLogic, ChildBoundaryWithAFixedClock) {
  // A TDateTime counts days, with the time of day as its fraction. The fixed date keeps the
  // results the same on whatever day the test runs.
  const TDateTime today = EncodeDate(2026, 12, 16);
  const auto birth = [&](int DaysBefore) { return FormatDateTime("dd/mm/yyyy", today - DaysBefore); };
  EXPECT_TRUE(L::IsChildBirthDate(birth(6208), today + 0.9));
  // The limit falls within a day, so the hour counts. At 5.9 hours the age is 6209.246 days and
  // still a child's; at 6.1 hours it is 6209.254 and no longer one. This fits 17 years of 365.25
  // days, which is 6209.25.
  EXPECT_TRUE(L::IsChildBirthDate(birth(6209), today + 5.9 / 24));
  EXPECT_FALSE(L::IsChildBirthDate(birth(6209), today + 6.1 / 24));
  EXPECT_FALSE(L::IsChildBirthDate(birth(6210), today));
  // The stored ISO form is read too, whatever the station's date order.
  EXPECT_TRUE(L::IsChildBirthDate(FormatDateTime("yyyy-mm-dd", today - 6208), today));
  EXPECT_TRUE(L::IsChildBirthDate(DateToIsoText(today - 6208), today));
  EXPECT_FALSE(L::IsChildBirthDate(FormatDateTime("yyyy-mm-dd", today - 6210), today));
  // No date, or a date that does not exist: not a child.
  EXPECT_FALSE(L::IsChildBirthDate("", today));
  EXPECT_FALSE(L::IsChildBirthDate("unknown", today));
  EXPECT_FALSE(L::IsChildBirthDate("31/02/2019", today));
}

// The choice runs in steps: an empty list gives -1, a list whose first item is no myopia-control
// lens gives 0, and a missing preference gives -1. After that, a sphere below -4 asks for VOKM and
// other spheres ask for the preferred model. The rows show 36 selecting lmVOKSendral and 31
// selecting lmVOKM. The result is a position in Items, so the same model gives 0 or 1 depending on
// the list order.
TEST(RecordEditorLogic, DefaultModelTable) {
  struct Row {
    std::vector<TModel> Items;
    int Prefered;
    float Sph;
    int Index;
  };
  const std::vector<Row> rows{
      {{}, 36, -5.0F, -1},
      {{lmQuorelDS, lmVOKM}, 36, -5.0F, 0},     // the first item is no myopia-control lens
      {{lmVOKM, lmVOKSendral}, -1, -5.0F, -1},  // no preferred myopia lens: nothing
      {{lmVOKM, lmVOKSendral}, 36, -5.0F, 0},   // strong myopia: VOKM
      {{lmVOKSendral, lmVOKM}, 36, -5.0F, 1},
      {{lmVOKM, lmVOKSendral}, 36, -4.0F, 1},  // -4 is not below -4: the preferred lens
      {{lmVOKM, lmVOKSendral}, 36, -3.0F, 1},
      {{lmVOKM, lmVOKSendral}, 31, -3.0F, 0},
      {{lmVOKSendral}, 31, -5.0F, -1},       // the wanted model is not offered
      {{lmVOKM, lmVOKSendral}, 36, NaN, 1},  // no sphere: the preferred lens
  };
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(L::DefaultModelIndex(rows[i].Items, rows[i].Prefered, rows[i].Sph), rows[i].Index) << "row " << i;
}

// Every family gets its own material and each eye its own tint, so a mix-up of families or sides
// gives a wrong value instead of passing by chance. The fields ending in OG serve the left eye,
// those ending in OD the right.
TEST(RecordEditorLogic, DefaultMaterialAndTintByModelSet) {
  TClientAdvisorPreferences p;
  p.SetDefault();
  p.DefaultMaterialRigidUni = static_cast<TRecMaterials>(1);
  p.DefaultMaterialRigidMulti = static_cast<TRecMaterials>(2);
  p.DefaultMaterialFlexible = static_cast<TRecMaterials>(3);
  p.DefaultMaterialOrthok = static_cast<TRecMaterials>(4);
  p.DefaultMaterialRigidUniColorOG = colBC;
  p.DefaultMaterialRigidUniColorOD = colVI;
  p.DefaultMaterialRigidMultiColorOG = colIN;
  p.DefaultMaterialRigidMultiColorOD = colV;
  p.DefaultMaterialFlexibleColorOG = colBF;
  p.DefaultMaterialFlexibleColorOD = colG;
  p.DefaultMaterialOrthokColorOG = colVC;
  p.DefaultMaterialOrthokColorOD = colB;
  // These models are all passed with catalog type 0, so the model number alone has to select the
  // single rigid defaults.
  for (int m : {3, 4, 7, 8, 9, 10, 18, 22, 34}) {
    EXPECT_EQ(L::DefaultMaterial(TModel(m), 0, p), TRecMaterials(1)) << m;
    EXPECT_EQ(L::DefaultColor(TModel(m), 0, esLeft, p), colBC) << m;
    EXPECT_EQ(L::DefaultColor(TModel(m), 0, esRight, p), colVI) << m;
  }
  for (int m : {11, 12, 13, 14, 15, 16, 35}) {
    EXPECT_EQ(L::DefaultMaterial(TModel(m), 0, p), TRecMaterials(2)) << m;
    EXPECT_EQ(L::DefaultColor(TModel(m), 0, esLeft, p), colIN) << m;
    EXPECT_EQ(L::DefaultColor(TModel(m), 0, esRight, p), colV) << m;
  }
  // Outside the two rigid sets the catalog type decides.
  EXPECT_EQ(L::DefaultMaterial(lmIku, 1, p), TRecMaterials(3));
  EXPECT_EQ(L::DefaultColor(lmIku, 1, esLeft, p), colBF);
  EXPECT_EQ(L::DefaultColor(lmIku, 1, esRight, p), colG);
  EXPECT_EQ(L::DefaultMaterial(lmVOKM, 2, p), TRecMaterials(4));
  EXPECT_EQ(L::DefaultColor(lmVOKM, 2, esLeft, p), colVC);
  EXPECT_EQ(L::DefaultColor(lmVOKM, 2, esRight, p), colB);
  // Type 0 outside both rigid sets has no default, so the result is empty and the caller must
  // handle that.
  EXPECT_FALSE(L::DefaultMaterial(lmJovASEnfant, 0, p));
  EXPECT_FALSE(L::DefaultColor(lmJovASEnfant, 0, esLeft, p));
}

// All conditions must hold together. After the two accepted cases, each refusal changes one
// argument of an accepted one: the value, the flag, the sender's name or the model. With ComboVLM
// and model 3, 0.5 stops the refresh and 0.75 does not.
TEST(RecordEditorLogic, RefreshStopsEarlyOnlyForTheNamedSendersAndModels) {
  EXPECT_TRUE(L::RefreshStopsEarly(true, "ComboVLM", 0.5F, TModel(3)));
  EXPECT_TRUE(L::RefreshStopsEarly(true, "EditNumericAxe", -1.0F, TModel(14)));
  EXPECT_FALSE(L::RefreshStopsEarly(true, "EditNumericAxe", NaN, TModel(14)));  // NaN is never below
  EXPECT_FALSE(L::RefreshStopsEarly(false, "ComboVLM", 0.5F, TModel(3)));
  EXPECT_FALSE(L::RefreshStopsEarly(true, "NbRefraSPH", 0.5F, TModel(3)));
  EXPECT_FALSE(L::RefreshStopsEarly(true, "ComboVLM", 0.75F, TModel(3)));
  EXPECT_FALSE(L::RefreshStopsEarly(true, "ComboVLM", 0.5F, TModel(8)));
}

TEST(RecordEditorLogic, InformationLineStyles) {
  // Colours are packed as alpha, red, green, blue, so 0xFF000000 is opaque black and 0xFF0000FF
  // opaque blue.
  EXPECT_EQ(L::InfoStyle(0).Argb, 0xFF000000u);
  EXPECT_FALSE(L::InfoStyle(0).Bold);
  // Style 1 asks for the current colour to be left alone, so its Argb is not checked.
  EXPECT_TRUE(L::InfoStyle(1).KeepColour);
  EXPECT_EQ(L::InfoStyle(2).Argb, 0xFF0000FFu);
  EXPECT_TRUE(L::InfoStyle(2).Bold);
  EXPECT_EQ(L::InfoStyle(3).Argb, 0xFFFF0000u);
  EXPECT_EQ(L::InfoStyle(4).Argb, 0xFFDC143Cu);
  EXPECT_TRUE(L::InfoStyle(4).Bold);
}

namespace {

// Stands in for the editor and writes down each action in the order it is asked for. The two
// questions, LensTypeSelected and ModelSelected, answer from the flags and leave no entry, so
// Calls holds actions only and its indexes count actions only.
struct TRecordingSteps : IRecordChangeSteps {
  std::vector<std::string> Calls;
  bool TypeSelected = true;
  bool HasModel = true;
  void EditorsToEye() override { Calls.push_back("EditorsToEye"); }
  void UpdateAdjustKeratometry() override { Calls.push_back("UpdateAdjustKeratometry"); }
  bool LensTypeSelected() override { return TypeSelected; }
  void FillModels() override { Calls.push_back("FillModels"); }
  bool ModelSelected() override { return HasModel; }
  void SelectDefaultModel() override { Calls.push_back("SelectDefaultModel"); }
  void FramesToEye() override { Calls.push_back("FramesToEye"); }
  void CopyDVOToOtherEye() override { Calls.push_back("CopyDVO"); }
  void RefreshLensParameters() override { Calls.push_back("Refresh"); }
  void EyeToFrames() override { Calls.push_back("EyeToFrames"); }
  void RaiseErrorsAndRenderFluo() override { Calls.push_back("Render"); }
};

}  // namespace

// The order carries data: the editors are written to the eye before models are listed from it, and
// the frames are read back before the refresh and refilled after it. Rendering comes last, once
// the values have settled.
TEST(RecordEditorLogic, ChangeFlowOrder) {
  using V = std::vector<std::string>;
  {
    TRecordingSteps s;  // a keratometry change with a model chosen
    TRecordChangeFlow::Run(s, TChangeOrigin::Keratometry);
    EXPECT_EQ(s.Calls, (V{"EditorsToEye", "UpdateAdjustKeratometry", "FillModels", "SelectDefaultModel", "FramesToEye",
                          "Refresh", "EyeToFrames", "Render"}));
  }
  {
    TRecordingSteps s;  // a change in a lens frame: the model stays
    TRecordChangeFlow::Run(s, TChangeOrigin::Lens);
    EXPECT_EQ(s.Calls, (V{"EditorsToEye", "FillModels", "FramesToEye", "Refresh", "EyeToFrames", "Render"}));
  }
  {
    TRecordingSteps s;  // no model yet: one is proposed
    s.HasModel = false;
    TRecordChangeFlow::Run(s, TChangeOrigin::Biometry);
    // A biometry change skips the keratometry adjustment, so EditorsToEye is entry 0, FillModels
    // entry 1 and the proposed model entry 2.
    EXPECT_EQ(s.Calls[2], "SelectDefaultModel");
  }
  {
    TRecordingSteps s;  // the vertex distance, no family: the other eye follows, no model list
    // HasModel stays true here, so the missing FillModels and SelectDefaultModel come from the
    // absent lens family alone.
    s.TypeSelected = false;
    TRecordChangeFlow::Run(s, TChangeOrigin::VertexDistance);
    EXPECT_EQ(s.Calls, (V{"EditorsToEye", "FramesToEye", "CopyDVO", "Refresh", "EyeToFrames", "Render"}));
  }
}

// The three answers are independent. Choosing a lens family clears the model without resetting
// lens values, while biometry and the model itself reset the values without clearing the model. A
// new origin needs its own row here.
TEST(RecordEditorLogic, WhatEachOriginOfAChangeDoes) {
  using O = TChangeOrigin;
  struct Row {
    O Origin;
    bool Refraction, ClearsModel, Resets;
  };
  const std::vector<Row> rows{
      {O::None, false, false, false},        {O::Refraction, true, true, true},
      {O::VertexDistance, true, true, true}, {O::Keratometry, false, true, true},
      {O::Biometry, false, false, true},     {O::PreviousLens, false, false, false},
      {O::LensFamily, false, true, false},   {O::Model, false, false, true},
      {O::Lens, false, false, false},        {O::PictureOption, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Origin));
    EXPECT_EQ(IsRefractionChange(r.Origin), r.Refraction);
    EXPECT_EQ(ClearsShownModel(r.Origin), r.ClearsModel);
    EXPECT_EQ(ResetsLensValues(r.Origin), r.Resets);
  }
}

// Each row gives the model shown as a list position, the stored and preferred ones as model
// numbers, and -1 for none. RefreshOnly requires the chosen model to be both shown and stored:
// with position 1 shown and 36 stored, a choice of position 1 only refreshes, but with -1 stored
// the same choice must still be written. ClearShown and Choose are separate, as an empty list
// clears the old model and chooses nothing.
TEST(RecordEditorLogic, DefaultModelChoiceTable) {
  using O = TChangeOrigin;
  const std::vector<TModel> orthoK{lmVOKM, lmVOKSendral};
  const std::vector<TModel> rigid{lmQuorelDS, lmJovDS};
  struct Row {
    const char* Name;
    std::vector<TModel> Items;
    int Shown, Stored, Prefered;
    float Sph;
    O Origin;
    bool Clear, Choose;
    int Index;
    bool RefreshOnly, Preserve;
    int After;
  };
  const std::vector<Row> rows{
      {"sphere typed: the preferred lens in place of VOKM", orthoK, 0, 31, 36, -3, O::Refraction, true, true, 1, false,
       false, 1},
      {"strong myopia: VOKM", orthoK, 1, 36, 36, -5, O::Refraction, true, true, 0, false, false, 0},
      {"the default is the model shown and stored: refresh only", orthoK, 1, 36, 36, -3, O::Refraction, false, true, 1,
       true, false, 1},
      {"the same, shown but not stored yet", orthoK, 1, -1, 36, -3, O::Keratometry, true, true, 1, false, false, 1},
      {"a family chosen: the model is chosen anew", orthoK, 1, 36, 36, -3, O::LensFamily, true, true, 1, false, false,
       1},
      {"no preferred lens: the model chosen stays", orthoK, 1, 36, -1, -3, O::Keratometry, false, true, 1, true, false,
       1},
      {"no preferred lens, none shown: none", orthoK, -1, -1, -1, -3, O::Keratometry, true, true, -1, false, false, -1},
      {"no preferred lens, a family chosen: none", orthoK, 1, 36, -1, -3, O::LensFamily, true, true, -1, false, false,
       -1},
      {"a lens value changed: the model stays", rigid, 1, 4, 36, -3, O::Lens, false, false, -1, false, true, 1},
      {"a lens value changed, no model shown: the first", rigid, -1, -1, 36, -3, O::Biometry, false, true, 0, false,
       true, 0},
      {"no model offered", {}, 0, 31, 36, -3, O::Refraction, true, false, -1, false, false, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const TDefaultModelChoice c = ChooseDefaultModel(r.Items, r.Shown, r.Stored, r.Prefered, r.Sph, r.Origin);
    EXPECT_EQ(c.ClearShown, r.Clear);
    EXPECT_EQ(c.Choose, r.Choose);
    // Index has no meaning when nothing is chosen; the -1 in those rows only fills the column.
    if (c.Choose) {
      EXPECT_EQ(c.Index, r.Index);
    }
    EXPECT_EQ(c.RefreshOnly, r.RefreshOnly);
    EXPECT_EQ(c.PreserveAdjustKerato, r.Preserve);
    EXPECT_EQ(c.ShownAfter, r.After);
  }
}

// The guard sets the flag for its scope and puts back the value it found, not simply false. The
// inner guard therefore returns the flag to true, and the outer one to false.
TEST(RecordEditorLogic, PreserveAdjustKeratoIsRestoredOnEveryPath) {
  TEyeData eye(true);
  eye.PreserveAdjustKerato = false;
  {
    const TPreserveAdjustKerato preserve(eye, true);
    EXPECT_TRUE(eye.PreserveAdjustKerato);
    {
      const TPreserveAdjustKerato inner(eye, false);
      EXPECT_FALSE(eye.PreserveAdjustKerato);
    }
    EXPECT_TRUE(eye.PreserveAdjustKerato);
  }
  EXPECT_FALSE(eye.PreserveAdjustKerato);
  // Unwinding destroys the guard before the handler runs, so a refresh that throws cannot leave
  // the flag set for later changes.
  try {
    const TPreserveAdjustKerato preserve(eye, true);
    throw std::runtime_error("refresh failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(eye.PreserveAdjustKerato);
}

namespace {

// An eye with the measures a computation needs: -2.00, Kf 7.80 / Ks 7.60 at 180, Ef 0.55, Es 0.45.
void Measure(TEyeData& eye) {
  eye.RefraSPH = -2.0F;
  eye.KeraKf = 7.8F;
  eye.KeraKs = 7.6F;
  eye.KeraAxe = 180;
  eye.KeraEf = 0.55F;
  eye.KeraEs = 0.45F;
}

}  // namespace

// Completeness needs each required value present and in range. The maker gets the wide accepted
// range, others the recommended one. Limits are compared with the value as shown, rounded to two
// decimals in the chosen unit. So Kf 8.604 passes in millimetres as 8.60 but fails in dioptres as
// 39.23, and Kf 7.00, which is 48.214 D, passes as 48.21.
TEST(RecordEditorLogic, KeratometryCompleteTable) {
  struct Row {
    const char* Name;
    // A plain function pointer is enough because the lambdas in the rows capture nothing.
    void (*Change)(TEyeData&);
    int Family;
    bool Maker, Mm, Complete;
  };
  const std::vector<Row> rows{
      {"complete, rigid", [](TEyeData&) {}, 0, false, true, true},
      {"complete, ortho-k", [](TEyeData&) {}, 2, false, true, true},
      {"complete, in dioptres", [](TEyeData&) {}, 2, false, false, true},
      {"no sphere", [](TEyeData& E) { E.RefraSPH = NaN; }, 0, false, true, false},
      {"no flat axis", [](TEyeData& E) { E.KeraAxe = NaN; }, 0, false, true, false},
      {"no Ks", [](TEyeData& E) { E.KeraKs = NaN; }, 1, true, true, false},
      {"Kf 8.70 beyond the recommended 8.60", [](TEyeData& E) { E.KeraKf = 8.7F; }, 0, false, true, false},
      {"Kf 8.70 within the accepted 12 for the maker", [](TEyeData& E) { E.KeraKf = 8.7F; }, 0, true, true, true},
      {"Kf 8.604 is shown 8.60", [](TEyeData& E) { E.KeraKf = 8.604F; }, 0, false, true, true},
      {"Kf 8.604 is shown 39.23 D, below 39.24", [](TEyeData& E) { E.KeraKf = 8.604F; }, 0, false, false, false},
      {"Kf 7.00 is shown 48.21 D", [](TEyeData& E) { E.KeraKf = 7.0F; }, 0, false, false, true},
      {"Kf 2.9 beyond the accepted 3 mm", [](TEyeData& E) { E.KeraKf = 2.9F; }, 0, true, true, false},
      {"no Ef: rigid lenses need none", [](TEyeData& E) { E.KeraEf = NaN; }, 0, false, true, true},
      {"no Ef: ortho-k needs it", [](TEyeData& E) { E.KeraEf = NaN; }, 2, false, true, false},
      {"Es 2.5 beyond 2", [](TEyeData& E) { E.KeraEs = 2.5F; }, 2, true, true, false},
      {"a computed flat eccentricity below 0", [](TEyeData& E) { E.SetDataFloat("EccentricityMerFlat", -0.1F); }, 0,
       false, true, false},
      {"a computed steep eccentricity of 0", [](TEyeData& E) { E.SetDataFloat("EccentricityMerSteep", 0.0F); }, 0,
       false, true, true},
      {"sphere -60 at the bound", [](TEyeData& E) { E.RefraSPH = -60; }, 0, false, true, true},
      {"sphere -60.25 beyond it", [](TEyeData& E) { E.RefraSPH = -60.25F; }, 0, true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // A new eye for every row keeps one row's change from reaching the next.
    TEyeData eye(true);
    Measure(eye);
    r.Change(eye);
    EXPECT_EQ(L::IsKeratometryComplete(eye, r.Family, r.Maker, r.Mm), r.Complete);
  }
}

// The answer names the eyes by side, and decoding sorts them into active and other according to
// the side being edited. With the left eye active, ActiveEyeId is 8 and OtherEyeId 7, yet each eye
// still ends up with the id of its own side.
TEST(RecordEditorModel, TheSaveAnswerGivesBothEyesTheirIds) {
  const nlohmann::ordered_json answer{{"record_id", 41}, {"eye_id_R", 7}, {"eye_id_L", 8}};
  const TSavedRecordIds right = DecodeSaveAnswer(answer, esRight);
  EXPECT_EQ(right.RecordId, 41);
  EXPECT_EQ(right.ActiveEyeId, 7);
  EXPECT_EQ(right.OtherEyeId, 8);
  const TSavedRecordIds left = DecodeSaveAnswer(answer, esLeft);
  EXPECT_EQ(left.ActiveEyeId, 8);
  EXPECT_EQ(left.OtherEyeId, 7);

  TRecordEditorModel model;
  model.Open(std::make_unique<TEyeData>(true), std::make_unique<TEyeData>(true), false);
  model.SetActiveSide(esLeft);
  model.TakeSaveAnswer(answer);
  EXPECT_EQ(model.Record().LeftEyeData->RecordId, 41);
  EXPECT_EQ(model.Record().RightEyeData->RecordId, 41);
  EXPECT_EQ(model.Record().LeftEyeData->EyeId, 8);
  EXPECT_EQ(model.Record().RightEyeData->EyeId, 7);

  // A refusal keeps the ids the eyes had and says why.
  try {
    model.TakeSaveAnswer({{"error", "Dossier verrouillé"}});
    // Reached only if the refusal did not throw; without it the test would pass silently.
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Dossier verrouillé");
  }
  EXPECT_EQ(model.Record().LeftEyeData->EyeId, 8);
  // An answer without the eye ids raises an error instead of yielding a partly filled result.
  EXPECT_THROW(DecodeSaveAnswer({{"record_id", 41}}, esRight), std::exception);
}

// Two conditions must be met: the opened eye has been shown, and no hold on changes is alive.
// Holds nest, so changes resume when the last one ends, and since a hold ends with its scope, an
// exception releases it too.
TEST(RecordEditorModel, ChangesAreTakenOnceAnEyeIsShownAndOutsideEveryHold) {
  TRecordEditorModel model;
  EXPECT_FALSE(model.ChangesTaken());  // nothing open yet
  model.Open(std::make_unique<TEyeData>(true), std::make_unique<TEyeData>(true), false);
  // An opening starts on the right eye.
  EXPECT_EQ(model.ActiveSide(), esRight);
  EXPECT_FALSE(model.ChangesTaken());
  model.Shown();
  EXPECT_TRUE(model.ChangesTaken());
  {
    const auto outer = model.Hold(TEditorHold::Changes);
    {
      const auto inner = model.Hold(TEditorHold::Changes);
      EXPECT_FALSE(model.ChangesTaken());
    }
    EXPECT_FALSE(model.ChangesTaken());  // the outer write goes on
  }
  EXPECT_TRUE(model.ChangesTaken());
  try {
    const auto held = model.Hold(TEditorHold::Changes);
    throw std::runtime_error("display failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(model.ChangesTaken());
  // The other holds are their own.
  {
    // Each kind of hold blocks its own question only; this one stops model resets while
    // preferences and changes go on.
    const auto family = model.Hold(TEditorHold::ModelReset);
    EXPECT_FALSE(model.ModelChangeResets());
    EXPECT_TRUE(model.UsePreferences());
    EXPECT_TRUE(model.ChangesTaken());
  }
  {
    const auto stored = model.Hold(TEditorHold::TintPreference);
    EXPECT_FALSE(model.UsePreferences());
    EXPECT_TRUE(model.ModelChangeResets());
  }
  EXPECT_TRUE(model.ModelChangeResets() && model.UsePreferences());
  // Another opening takes no change until its eye is shown.
  model.Open(std::make_unique<TEyeData>(true), std::make_unique<TEyeData>(true), true);
  EXPECT_FALSE(model.ChangesTaken());
  EXPECT_TRUE(model.TrackAccess().RecordReadOnly());
  EXPECT_TRUE(model.IsTrackReadOnly());
}

TEST(RecordEditorModel, TheModeAndTheWearerAreAskedOncePerOpeningAndOfEachServer) {
  // Two servers, each with its own mode and its own wearer.
  std::atomic<int> modes{0}, wearers{0};
  const auto answers = [&](int Mode, const char* Birthdate) {
    // Mode and Birthdate are copied because they end when the outer lambda returns, while the
    // handler lives on in the server. The counters are taken by reference, so both servers add to
    // the same totals.
    return [&, Mode, Birthdate](const THttpRequest& Request, THttpAnswer& Answer) {
      if (Request.Target.find("AdvisorType") != std::string::npos) {
        ++modes;
        Answer.SetContent("{\"result\":[" + std::to_string(Mode) + "]}", "application/json");
      } else if (Request.Target.find("GetWearerData") != std::string::npos) {
        ++wearers;
        Answer.SetContent(std::string(R"({"result":[{"wearer_birthdate":")") + Birthdate + "\"}]}", "application/json");
      } else {
        Answer.Status = 404;
      }
    };
  };
  // The first server answers mode 0, the maker, with a wearer born in 2015; the second answers
  // mode 1, an optician, with one born in 1990. On the fixed day in 2026 only the first wearer is
  // a child, so each result shows which server it came from.
  TScriptedServer maker(answers(0, "10/05/2015")), optician(answers(1, "10/05/1990"));
  TClientModuleVusk module;
  module.DSRestConnection1.Host = "127.0.0.1";
  module.DSRestConnection1.Port = maker.Port;
  // The model reaches the server through this global pointer, so the earlier value is kept to be
  // put back before the local module is destroyed.
  TClientModuleVusk* const before = ClientModuleVusk;
  ClientModuleVusk = &module;
  TRecordEditorModel model;
  const auto open = [&] {
    model.Open(std::make_unique<TEyeData>(true), std::make_unique<TEyeData>(true), false);
    // The child question takes its wearer from the active eye, so the id must be set again after
    // each opening brings new eye data.
    model.ActiveEye().WearerId = 5;
  };
  open();
  const TDateTime today = EncodeDate(2026, 12, 16);
  // Three rounds cost one request of each kind, because the answers are remembered after the
  // first.
  for (int change = 0; change < 3; ++change) {
    EXPECT_TRUE(model.IsMaker());
    EXPECT_TRUE(model.IsChildWearer(today));
  }
  // Asking directly for wearer 5 uses the answer the child question already fetched, so the wearer
  // count stays at 1.
  EXPECT_EQ(model.WearerData(5).value("wearer_birthdate", ""), "10/05/2015");
  EXPECT_EQ(modes, 1);
  EXPECT_EQ(wearers, 1);
  // Another wearer is asked for.
  (void)model.WearerData(6);
  EXPECT_EQ(wearers, 2);
  // The next opening asks again.
  open();
  EXPECT_TRUE(model.IsMaker());
  EXPECT_TRUE(model.IsChildWearer(today));
  EXPECT_EQ(modes, 2);
  EXPECT_EQ(wearers, 3);
  // The settings point the module at another server while the record is open: its answers are the ones taken.
  module.DSRestConnection1.Port = optician.Port;
  EXPECT_EQ(model.AdvisorType(), TAdvisorType::atOptician);
  EXPECT_FALSE(model.IsChildWearer(today));
  // The mode was fetched by the AdvisorType call just above, so this adds no request and the count
  // stays at 3.
  EXPECT_FALSE(model.IsMaker());
  EXPECT_EQ(modes, 3);
  EXPECT_EQ(wearers, 4);
  // The second partner's record fixes the optician's mode: no server is asked for it.
  module.DSRestConnection1.Port = maker.Port;
  // Going back to the first server raises the mode count to 4: its earlier answer was replaced
  // when the second server was asked.
  EXPECT_TRUE(model.IsMaker());
  TPartnerInstallation second;
  second.Partner = 1;
  Config().SetInstallation(second);
  EXPECT_FALSE(model.IsMaker());
  // The configuration is shared by the whole program, so the default installation is put back for
  // the tests that follow.
  Config().SetInstallation(TPartnerInstallation{});
  EXPECT_EQ(modes, 4);
  ClientModuleVusk = before;
  // Without a server module: an optician, no child.
  EXPECT_EQ(model.AdvisorType(), TAdvisorType::atOptician);
  EXPECT_FALSE(model.IsChildWearer(today));
}
