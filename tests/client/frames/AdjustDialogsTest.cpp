// The three fitting adjustment dialogs: the key each optional editor stores under, the blocks and width per
// input type and family, the r/r' copy of model 12, the copy into a hidden second meridian, the keratometry
// stored however the calculation dialog closes, and the optic-zone rule of the follow-up dialog.
#include "EditNumerique.h"
#include "FrameTestHelpers.h"

#include "UnitEyeData.h"
#include "UnitFormAdjustCalc.h"
#include "UnitFormAnalyseFluo.h"
#include "UnitFormOptionalParameters.h"
#include "UnitComboboxHelper.h"
#include "UnitLens.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// An active eye for the dialogs, with services of a chosen user mode.
struct DialogEye {
  // Members are built in this order and destroyed in reverse: Scope needs a Services that already
  // exists and must end before it, and Eyes takes the address of Eye.
  TEyeData Eye;
  TestServices Services;
  TClientServicesScope Scope{Services};
  explicit DialogEye(TModel Model, TAdvisorType Mode = TAdvisorType::atOptician) {
    // The catalogue is shared between tests, so only the first DialogEye that finds it empty loads
    // it, and each test can also run alone.
    if (LensCatalog.Count() == 0) LensCatalog.Load();
    // The mode is set before a test creates its dialog, so the dialog sees the chosen user mode
    // from the start.
    Services.Mode = Mode;
    Eye.SetDataInteger(EyeKey::model_id, int(Model));
  }
  // Dialogs receive this object by address. Declare the DialogEye before the dialog, so that it
  // outlives it.
  const TFixedEyes Eyes{&Eye};
};

TEST(OptionalParameterKey, DerivedFromTheEditorName) {
  struct Row {
    const char* Editor;
    const char* Normal;
    const char* Old;
  };
  // The key is the editor name without "EditNumeric", put behind the prefix. Two names are mapped
  // rather than cut: DiameterA becomes "diameter" and PrismeOptional becomes "PrismOptional". A
  // name without the "EditNumeric" start, or with nothing after it, gives an empty key even when
  // the prefix is "old_".
  const Row rows[] = {{"EditNumericr1Optional", "r1Optional", "old_r1Optional"},
                      {"EditNumericr0", "r0", "old_r0"},
                      {"EditNumericCZ", "CZ", "old_CZ"},
                      {"EditNumericKeratometryMerFlat", "KeratometryMerFlat", "old_KeratometryMerFlat"},
                      {"EditNumericDiameterA", "diameter", "old_diameter"},
                      {"EditNumericDiameter1Optional", "Diameter1Optional", "old_Diameter1Optional"},
                      // The prism is stored where validity, texts and the order read it.
                      {"EditNumericPrismeOptional", "PrismOptional", "old_PrismOptional"},
                      {"EditNumericSlabOffOptional", "SlabOffOptional", "old_SlabOffOptional"},
                      {"ComboBoxModels", "", ""},
                      {"EditNumeric", "", ""}};
  for (const Row& r : rows) {
    EXPECT_EQ(OptionalParameterKey("", r.Editor), r.Normal) << r.Editor;
    EXPECT_EQ(OptionalParameterKey("old_", r.Editor), r.Old) << r.Editor;
  }
}

TEST(OptionalParameters, EveryOptionalEditorStoresUnderAKeyOfTheEye) {
  const auto known = [](std::string_view k) {
    // A short sample of eye keys, not the whole set; it serves the prism check below, while the
    // loop after it covers the full table.
    for (std::string_view f : {EyeKey::r1Optional, EyeKey::PrismOptional, EyeKey::SlabOffOptional, EyeKey::TcOptional,
                               EyeKey::Diameter3Optional, EyeKey::FpvVLOptional})
      if (f == k) return true;
    return false;
  };
  // Index 15 is the prism's place in the table, so this check depends on the order of its rows.
  EXPECT_TRUE(known(OptionalParameterKey("", OptionalParameters[15].Editor)));  // the prism
  // Each row's editor name and Field must agree: the key cut from the editor has to be Field
  // followed by "Optional". Field is also what the catalogue's visibility is looked up by, so a
  // mismatch would show one parameter and store another.
  for (const TOptionalParameter& p : OptionalParameters)
    EXPECT_EQ(OptionalParameterKey("", p.Editor), std::string(p.Field) + "Optional") << p.Editor;
}

TEST(OptionalParameters, BlocksPerInputTypeAndFamilyAndWidth) {
  struct Row {
    TInputType Type;
    int Family;
    bool Kera, OrthoK, Principal, Optional;
  };
  // itNormal shows the keratometry for each family here and adds the optional block for family 0
  // only. itOld never shows the keratometry: family 0 gets principal and optional, 1 principal
  // alone, 2 ortho-k alone, and 255 no block.
  const Row rows[] = {{itNormal, 0, true, false, false, true},  {itNormal, 1, true, false, false, false},
                      {itNormal, 2, true, false, false, false}, {itOld, 0, false, false, true, true},
                      {itOld, 1, false, false, true, false},    {itOld, 2, false, true, false, false},
                      {itOld, 255, false, false, false, false}};
  for (const Row& r : rows) {
    const TOptionalBlocks b = OptionalBlocksFor(r.Type, r.Family);
    EXPECT_EQ(b.Kera, r.Kera);
    EXPECT_EQ(b.OrthoK, r.OrthoK);
    EXPECT_EQ(b.Principal, r.Principal);
    EXPECT_EQ(b.Optional, r.Optional) << r.Type << " " << r.Family;
  }
  // With no block the width is 16. Blocks of 200 and 310 give 528: their sum, 2 more, and the same
  // 16.
  EXPECT_EQ(OptionalDialogWidth({}), 16);
  EXPECT_EQ(OptionalDialogWidth({200, 310}), 200 + 310 + 2 + 16);

  // The dialog itself, for the previous rigid lens: principal and optional blocks, width from both.
  DialogEye e(lmQuorelDS);
  TFormOptionalParameters d;
  d.SetEyeSource(&e.Eyes);
  // The input type is set before FormShow, which chooses the blocks from it and from the eye's
  // model.
  d.SetInputType(itOld);
  d.FormShow();
  EXPECT_TRUE(d.LayoutKera->isHidden());
  EXPECT_TRUE(d.LayoutOrthoK->isHidden());
  EXPECT_FALSE(d.LayoutPrincipal->isHidden());
  EXPECT_FALSE(d.LayoutOptionalParameters->isHidden());
  EXPECT_EQ(d.width(), OptionalDialogWidth(
                           {d.LayoutOptionalParameters->sizeHint().width(), d.LayoutPrincipal->sizeHint().width()}));
  EXPECT_EQ(d.Old(), "old_");
}

TEST(OptionalParameters, TheKeratometryRowsStayAtTheTopOfTheirBox) {
  DialogEye e(lmQuorelDS);
  TFormOptionalParameters d;
  d.SetEyeSource(&e.Eyes);
  d.SetInputType(itNormal);
  d.FormShow();
  // The position measured below is only meaningful once the dialog is shown and pending events
  // have let Qt's layouts settle.
  d.show();
  QApplication::processEvents();
  ASSERT_FALSE(d.LayoutKera->isHidden());
  ASSERT_FALSE(d.LayoutOptionalParameters->isHidden());
  auto* k = d.LayoutKera->findChild<TEditNumeric*>(QStringLiteral("EditNumericKeratometryMerFlat"));
  ASSERT_NE(k, nullptr);
  // Below the box title and the meridian captions, not at the bottom of a box as tall as its neighbour.
  EXPECT_LT(k->mapTo(d.LayoutKera, QPoint(0, 0)).y(), 3 * k->height());
}

TEST(OptionalParameters, Model12CopiesROnceAndNotWhileFilling) {
  DialogEye e(lmQuorelTI);
  // The two values differ on purpose: a copy made while the editors are filled would turn rp1 from
  // 0.5 into 0.3.
  e.Eye.SetDataFloat(EyeKey::r1Optional, 0.3f);
  e.Eye.SetDataFloat(EyeKey::rp1Optional, 0.5f);
  TFormOptionalParameters d;
  d.SetEyeSource(&e.Eyes);
  // The copy is off until FormShow has filled the editors, and on from then.
  EXPECT_FALSE(d.CascadeEnabled());
  d.SetInputType(itNormal);
  d.FormShow();
  // Filling copied nothing.
  EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::rp1Optional, NaNf), 0.5f);
  EXPECT_TRUE(d.CascadeEnabled());
  TEditNumeric* r1 = d.Editor("EditNumericr1Optional");
  TEditNumeric* rp1 = d.Editor("EditNumericrp1Optional");
  TEditNumeric* rp2 = d.Editor("EditNumericrp2Optional");
  r1->SetValue(0.8f);
  // Change is emitted by hand to stand for an edit by the user; the dialog answers it by storing
  // the value and copying it to the partner editor.
  emit r1->Change();
  EXPECT_FLOAT_EQ(rp1->Value(), 0.8f);
  EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::r1Optional, NaNf), 0.8f);
  EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::rp1Optional, NaNf), 0.8f);
  // The copy must leave the cascade switched on, or the next edit would no longer reach its
  // partner.
  EXPECT_TRUE(d.CascadeEnabled());
  // The copy works in the other direction too: 0.25 entered in rp2 arrives in r2, while r3, which
  // has no edited partner, stays unset.
  rp2->SetValue(0.25f);
  emit rp2->Change();
  EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::r2Optional, NaNf), 0.25f);
  EXPECT_TRUE(std::isnan(e.Eye.GetDataFloat(EyeKey::r3Optional, NaNf)));

  // Another model: no copy.
  e.Eye.SetDataInteger(EyeKey::model_id, int(lmQuorelDS));
  // The model was changed without a new FormShow, so the dialog has to look at the eye's model at
  // each edit. r1 becomes 0.4 and rp1 keeps 0.8.
  r1->SetValue(0.4f);
  emit r1->Change();
  EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::rp1Optional, NaNf), 0.8f);
}

TEST(OptionalParameters, PrismStoredAsPrismOptional) {
  DialogEye e(lmQuorelTI);
  TFormOptionalParameters d;
  d.SetEyeSource(&e.Eyes);
  d.SetInputType(itNormal);
  d.FormShow();
  TEditNumeric* prism = d.Editor("EditNumericPrismeOptional");
  ASSERT_NE(prism, nullptr);
  prism->SetValue(1.25f);
  emit prism->Change();
  EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::PrismOptional, NaNf), 1.25f);
  // Nothing may be left under the editor's own spelling; the NaN default shows that this key is
  // absent.
  EXPECT_TRUE(std::isnan(e.Eye.GetDataFloat("PrismeOptional", NaNf)));
}

TEST(OptionalParameters, SphericalPreviousOrthokCopiesIntoTheHiddenSecondMeridian) {
  for (int geometry : {1, 0}) {
    DialogEye e(lmVOKM);
    e.Eye.Position = 1;
    e.Eye.SetDataInteger(EyeKey::old_Geometry, geometry);
    // The second meridian starts at 7.0 so both outcomes can be told apart: with geometry 1 its
    // editor is hidden and the 8.1 entered in CZ replaces it, with geometry 0 it is visible and
    // 7.0 stays.
    e.Eye.SetDataFloat(EyeKey::old_CZs, 7.0f);
    TFormOptionalParameters d;
    d.SetEyeSource(&e.Eyes);
    d.SetInputType(itOld);
    d.FormShow();
    ASSERT_FALSE(d.LayoutOrthoK->isHidden());
    EXPECT_EQ(d.EditNumericCZs->isHidden(), geometry == 1);
    d.EditNumericCZ->SetValue(8.1f);
    emit d.EditNumericCZ->Change();
    d.EditNumericPZ->SetValue(7.4f);
    emit d.EditNumericPZ->Change();
    EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::old_CZ, NaNf), 8.1f);
    EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::old_CZs, NaNf), geometry == 1 ? 8.1f : 7.0f);
    // PZs has no starting value, so it is still NaN with geometry 0 and gets a value only through
    // the copy.
    EXPECT_EQ(std::isnan(e.Eye.GetDataFloat(EyeKey::old_PZs, NaNf)), geometry == 0);
  }
}

TEST(OptionalParameters, DiameterAAndModelComboOfTheWornLens) {
  DialogEye e(lmVOKM);
  e.Eye.SetDataFloat(EyeKey::old_diameter, 10.6f);
  TFormOptionalParameters d;
  d.SetEyeSource(&e.Eyes);
  d.SetInputType(itOld);
  d.FormShow();
  EXPECT_FLOAT_EQ(d.EditNumericDiameterA->Value(), 10.6f);
  d.EditNumericDiameterA->SetValue(10.8f);
  emit d.EditNumericDiameterA->Change();
  EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::old_diameter, NaNf), 10.8f);

  // A rigid eye: the worn lens's model combo writes old_model_id.
  DialogEye r(lmQuorelDS);
  r.Eye.SetDataInteger(EyeKey::old_model_id, int(lmQuorelDS));
  TFormOptionalParameters p;
  p.SetEyeSource(&r.Eyes);
  p.SetInputType(itOld);
  p.FormShow();
  ASSERT_GT(p.ComboBoxModels->count(), 1);
  EXPECT_EQ(ComboTagOfIndex(p.ComboBoxModels, p.ComboBoxModels->currentIndex()), int(lmQuorelDS));
  // Setting the index from code also raises Qt's index signal, so no signal is emitted by hand.
  // Only the worn lens's key changes; model_id keeps the fitted lens.
  p.ComboBoxModels->setCurrentIndex(ComboIndexOfTag(p.ComboBoxModels, int(lmQuorelTI)));
  EXPECT_EQ(r.Eye.GetDataInteger(EyeKey::old_model_id, -1), int(lmQuorelTI));
  EXPECT_EQ(r.Eye.GetDataInteger(EyeKey::model_id, -1), int(lmQuorelDS));
}

TEST(OptionalParameters, LayoutsFollowTheCurrentModelAtEveryOpening) {
  DialogEye e(lmQuorelTI, TAdvisorType::atOstrevane);
  TFormOptionalParameters d;
  d.SetEyeSource(&e.Eyes);
  // One dialog serves all four openings, and the first model comes back at the end: a layout
  // hidden for a model in between must be shown again.
  for (TModel m : {lmQuorelTI, lmQuorelDS, lmJovASXL, lmQuorelTI}) {
    e.Eye.SetDataInteger(EyeKey::model_id, int(m));
    d.SetInputType(itNormal);
    d.FormShow();
    for (const TOptionalParameter& p : OptionalParameters) {
      QWidget* l = d.findChild<QWidget*>(QString::fromLatin1(p.Layout));
      // A null here means that the table names a layout the dialog does not contain.
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(!l->isHidden(), LensCatalog.GetOptionalVisibility(m, p.Field)) << int(m) << " " << p.Field;
    }
  }
}

TEST(AdjustCalc, GroupsPerUserModeAndTrack) {
  struct Row {
    TAdvisorType Mode;
    int Position;
    bool Meniscus, Prism;
  };
  // The meniscus group appears in atOstrevane mode, or for an optician at position 2; the prism
  // box appears in the atOstrevane row alone. The optical diameter is hidden in all four rows.
  const Row rows[] = {{TAdvisorType::atOptician, 0, false, false},
                      {TAdvisorType::atOphtalmologist, 0, false, false},
                      {TAdvisorType::atOstrevane, 0, true, true},
                      {TAdvisorType::atOptician, 2, true, false}};
  for (const Row& r : rows) {
    DialogEye e(lmVOKM, r.Mode);
    e.Eye.Position = r.Position;
    TFormAdjustCalc d;
    d.SetEyeSource(&e.Eyes);
    d.FormShow();
    EXPECT_EQ(!d.LayoutMeniscus->isHidden(), r.Meniscus);
    EXPECT_EQ(!d.CheckBoxPrismStabilization->isHidden(), r.Prism);
    EXPECT_TRUE(d.LayoutOpticalDiameter->isHidden());
  }
}

TEST(AdjustCalc, EveryWayOfClosingStoresTheKeratometry) {
  for (int way = 0; way < 3; ++way) {
    DialogEye e(lmVOKM);
    e.Eye.SetDataFloat(EyeKey::KeratometryMerFlat, 7.8f);
    TFormAdjustCalc d;
    d.SetEyeSource(&e.Eyes);
    d.show();
    // FormShow is not called by hand here, so showing the dialog must itself load the stored 7.8.
    EXPECT_FLOAT_EQ(d.EditNumericKeratometryMerFlat->Value(), 7.8f);
    // No Change is emitted for these four values; they are expected in the eye once the dialog has
    // closed.
    d.EditNumericKeratometryMerFlat->SetValue(7.7f);
    d.EditNumericKeratometryMerSteep->SetValue(7.5f);
    d.EditNumericEccentricityMerFlat->SetValue(0.5f);
    d.EditNumericEccentricityMerSteep->SetValue(0.4f);
    if (way == 0) d.close();   // the window's close box
    // QDialog's reject hides the dialog without a close event, so storing in the close event alone
    // would lose the values on Escape.
    if (way == 1) d.reject();  // Escape
    if (way == 2) d.ButtonClose->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::KeratometryMerFlat, NaNf), 7.7f) << way;
    EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::KeratometryMerSteep, NaNf), 7.5f);
    EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::EccentricityMerFlat, NaNf), 0.5f);
    EXPECT_FLOAT_EQ(e.Eye.GetDataFloat(EyeKey::EccentricityMerSteep, NaNf), 0.4f);
  }
}

TEST(AdjustCalc, TearsMeniscusAndPrismByName) {
  DialogEye e(lmVOKM);
  TFormAdjustCalc d;
  d.SetEyeSource(&e.Eyes);
  for (const char* n : TearsMeniscusNames) EXPECT_TRUE(std::isnan(d.GetTearsMeniscus(n)));
  d.SetTearsMeniscus("R1s", -12);
  EXPECT_FLOAT_EQ(d.EditNumericTearsMeniscusR1s->Value(), -12);
  // Unknown names throw instead of being ignored; "center" is not a name of this dialog, although
  // the fluo dialog below has a centre editor.
  EXPECT_THROW(d.GetTearsMeniscus("center"), EBadDataNameException);
  EXPECT_THROW(d.SetTearsMeniscus("R2", 1), EBadDataNameException);
  d.SetPrismStabilization(2);
  // The value ends up in a yes/no state, so 2 reads back as 1.
  EXPECT_EQ(d.GetPrismStabilization(), 1);
  d.SetPrismStabilization(0);
  EXPECT_EQ(d.GetPrismStabilization(), 0);
  TFormAnalyseFluo f;
  f.SetEyeSource(&e.Eyes);
  EXPECT_FLOAT_EQ(f.EditNumericTearsMeniscusCenter->ValueStep(), 8);
  EXPECT_FLOAT_EQ(f.EditNumericTearsMeniscusCenter->HighMaxBound(), 32);
}

TEST(AnalyseFluo, MyopiaControlTable) {
  struct Row {
    bool Myopia;
    float H, V;
    bool Enabled;
    float ZOF, ZOS;  // NaN: emptied
  };
  // With myopia control each adjustment fills its diameter up to 5.0: 5.0 - 4.6 = 0.4 and 5.0 -
  // 4.8 = 0.2. If a diameter is NaN, zero or as near zero as 0.0005, both adjustments are emptied.
  // Without myopia control the editors are enabled and emptied whatever the diameters.
  const Row rows[] = {{true, 4.6f, 4.8f, false, 0.4f, 0.2f}, {true, 0, 4.8f, false, NaNf, NaNf},
                      {true, NaNf, NaNf, false, NaNf, NaNf}, {true, 0.0005f, 4.8f, false, NaNf, NaNf},
                      {false, 4.6f, 4.8f, true, NaNf, NaNf}, {false, 0, 0, true, NaNf, NaNf}};
  for (const Row& r : rows) {
    const TZOAdjust z = MyopiaZOAdjust(r.Myopia, r.H, r.V);
    EXPECT_EQ(z.EditorsEnabled, r.Enabled);
    EXPECT_EQ(std::isnan(z.ZOF), std::isnan(r.ZOF));
    if (!std::isnan(r.ZOF)) {
      EXPECT_NEAR(z.ZOF, r.ZOF, 1e-5);
      EXPECT_NEAR(z.ZOS, r.ZOS, 1e-5);
    }
  }

  DialogEye e(lmVOKM);
  e.Eye.Position = 1;
  e.Eye.SetDataFloat(EyeKey::DiaZOH, 4.6f);
  e.Eye.SetDataFloat(EyeKey::DiaZOV, 4.8f);
  TFormAnalyseFluo d;
  d.SetEyeSource(&e.Eyes);
  d.FormShow();
  EXPECT_TRUE(d.LayoutKeraAdjustment->isHidden());
  EXPECT_FALSE(d.LayoutMeniscus->isHidden());
  // Before an adjustment is entered, the label shows the bare diameter.
  EXPECT_EQ(d.LabelDiameterZOF->text(), MmValueToString(4.6f));
  d.CheckBoxMyopia->setChecked(true);
  EXPECT_FALSE(d.EditNumericDiameterZOF->isEnabled());
  EXPECT_NEAR(d.EditNumericDiameterZOF->Value(), 0.4f, 1e-5);
  // The label shows diameter plus adjustment: 4.6 + 0.4 here and 4.8 + 0.2 on the next line, both
  // 5.0.
  EXPECT_EQ(d.LabelDiameterZOF->text(), MmValueToString(5.0f));
  EXPECT_EQ(d.LabelDiameterZOS->text(), MmValueToString(5.0f));
  EXPECT_TRUE(e.Eye.GetDataBoolean(EyeKey::MyopiaControl, false));
  EXPECT_NEAR(e.Eye.GetDataFloat(EyeKey::ZOF1, NaNf), 0.4f, 1e-5);
  EXPECT_NEAR(e.Eye.GetDataFloat(EyeKey::ZOS2, NaNf), 0.2f, 1e-5);
  d.CheckBoxMyopia->setChecked(false);
  EXPECT_TRUE(d.EditNumericDiameterZOF->isEnabled());
  EXPECT_TRUE(d.EditNumericDiameterZOS->IsNull());
  EXPECT_TRUE(std::isnan(e.Eye.GetDataFloat(EyeKey::ZOF1, NaNf)));
  // The default is true, so a false result proves that the unchecked state was stored and not
  // merely left out.
  EXPECT_FALSE(e.Eye.GetDataBoolean(EyeKey::MyopiaControl, true));
  EXPECT_EQ(d.LabelDiameterZOF->text(), MmValueToString(4.6f));
}

}  // namespace
