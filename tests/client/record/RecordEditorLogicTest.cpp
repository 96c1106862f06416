// The record editor's rules that need no widget.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "UnitDateUtils.h"
#include "UnitRecordEditorLogic.h"

namespace {
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
using L = TRecordEditorLogic;
}  // namespace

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
  const auto same = [](float A, float B) { return (std::isnan(A) && std::isnan(B)) || A == B; };
  const auto expect = [&](const TRefraction& R, float Sph, float Cyl, float Axe) {
    EXPECT_TRUE(same(R.Sph, Sph) && same(R.Cyl, Cyl) && same(R.Axe, Axe))
        << R.Sph << " " << R.Cyl << " x" << R.Axe << " for " << Sph << " " << Cyl << " x" << Axe;
  };
  {
    TRefractionEntry entry;
    expect(entry.Changed({NaN, 1, NaN}, F::Cyl, true), NaN, 1, NaN);
    expect(entry.Changed({NaN, 1, 120}, F::Axe, true), NaN, -1, 30);
    // A step from the empty sphere is a value of what is shown, not of the refraction typed.
    expect(entry.Changed({0.125F, -1, 30}, F::Sph, false), 0.125F, -1, 30);
  }
  {
    TRefractionEntry entry;
    expect(entry.Changed({NaN, 1, NaN}, F::Cyl, true), NaN, 1, NaN);
    expect(entry.Changed({NaN, 1, 120}, F::Axe, true), NaN, -1, 30);
    // Another track shown, its sphere empty too: the sphere typed there is the one shown.
    expect(entry.Changed({-2, -0.5F, 90}, F::Sph, true), -2, -0.5F, 90);
  }
}

TEST(RecordEditorLogic, KeratometryInMillimetresAndDioptres) {
  EXPECT_FLOAT_EQ(L::KeraToDisplay(7.5F, true), 7.5F);
  EXPECT_NEAR(L::KeraToDisplay(7.5F, false), 45.0F, 1e-4);
  EXPECT_NEAR(L::KeraFromDisplay(45.0F, false), 7.5F, 1e-5);
  EXPECT_NEAR(L::KeraFromDisplay(L::KeraToDisplay(7.83F, false), false), 7.83F, 1e-5);
  EXPECT_TRUE(std::isnan(L::KeraToDisplay(NaN, false)));
  EXPECT_TRUE(std::isnan(L::KeraFromDisplay(NaN, false)));

  const auto mm = L::KeraBounds(true);
  EXPECT_FLOAT_EQ(mm.LowMaxBound, 3);
  EXPECT_FLOAT_EQ(mm.LowMinBound, 7);
  EXPECT_FLOAT_EQ(mm.HighMinBound, 8.6F);
  EXPECT_FLOAT_EQ(mm.HighMaxBound, 12);
  const auto d = L::KeraBounds(false);
  EXPECT_FLOAT_EQ(d.LowMaxBound, 28);
  EXPECT_FLOAT_EQ(d.LowMinBound, 39.24F);
  EXPECT_FLOAT_EQ(d.HighMinBound, 48.21F);
  EXPECT_FLOAT_EQ(d.HighMaxBound, 112);
  // The recommended range in dioptres is the millimetre range seen through 337.5 / r (the ends swap).
  EXPECT_NEAR(L::KeraToDisplay(mm.HighMinBound, false), d.LowMinBound, 0.01);
  EXPECT_NEAR(L::KeraToDisplay(mm.LowMinBound, false), d.HighMinBound, 0.01);
}

TEST(RecordEditorLogic, ChildBoundaryWithAFixedClock) {
  const TDateTime today = EncodeDate(2026, 12, 16);
  const auto birth = [&](int DaysBefore) { return FormatDateTime("dd/mm/yyyy", today - DaysBefore); };
  EXPECT_TRUE(L::IsChildBirthDate(birth(6208), today + 0.9));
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
  EXPECT_FALSE(L::DefaultMaterial(lmJovASEnfant, 0, p));
  EXPECT_FALSE(L::DefaultColor(lmJovASEnfant, 0, esLeft, p));
}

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
  EXPECT_EQ(L::InfoStyle(0).Argb, 0xFF000000u);
  EXPECT_FALSE(L::InfoStyle(0).Bold);
  EXPECT_TRUE(L::InfoStyle(1).KeepColour);
  EXPECT_EQ(L::InfoStyle(2).Argb, 0xFF0000FFu);
  EXPECT_TRUE(L::InfoStyle(2).Bold);
  EXPECT_EQ(L::InfoStyle(3).Argb, 0xFFFF0000u);
  EXPECT_EQ(L::InfoStyle(4).Argb, 0xFFDC143Cu);
  EXPECT_TRUE(L::InfoStyle(4).Bold);
}

namespace {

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

TEST(RecordEditorLogic, ChangeFlowOrder) {
  using V = std::vector<std::string>;
  {
    TRecordingSteps s;  // a keratometry change with a model chosen
    TRecordChangeFlow::Run(s, {false, true, false});
    EXPECT_EQ(s.Calls, (V{"EditorsToEye", "UpdateAdjustKeratometry", "FillModels", "SelectDefaultModel", "FramesToEye",
                          "Refresh", "EyeToFrames", "Render"}));
  }
  {
    TRecordingSteps s;  // a change in a lens frame: the model stays
    TRecordChangeFlow::Run(s, {});
    EXPECT_EQ(s.Calls, (V{"EditorsToEye", "FillModels", "FramesToEye", "Refresh", "EyeToFrames", "Render"}));
  }
  {
    TRecordingSteps s;  // no model yet: one is proposed
    s.HasModel = false;
    TRecordChangeFlow::Run(s, {});
    EXPECT_EQ(s.Calls[2], "SelectDefaultModel");
  }
  {
    TRecordingSteps s;  // the vertex distance, no family: the other eye follows, no model list
    s.TypeSelected = false;
    TRecordChangeFlow::Run(s, {true, false, true});
    EXPECT_EQ(s.Calls, (V{"EditorsToEye", "FramesToEye", "CopyDVO", "Refresh", "EyeToFrames", "Render"}));
  }
}
