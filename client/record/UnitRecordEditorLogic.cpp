/*
 * Pure rules behind the record editor, working on values passed in and touching no widget. Only
 * the refraction entry keeps state between calls: it remembers the plus-cylinder form being typed
 * and what the editors last showed, so each editor change must go through it in turn. The other
 * rules are stateless functions, where NaN stands for an empty editor. The change flow at the end
 * holds no data either; it fixes the order in which an implementer's steps run.
 */
#include "UnitRecordEditorLogic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "UnitControlNames.h"
#include "UnitMath.h"

namespace {

// The two rigid sets share no model, so the order in which they are tested does not matter.
// RefreshStopModels draws on both.
constexpr std::array<int, 9> RigidUniDefaultSet{3, 4, 7, 8, 9, 10, 18, 22, 34};
constexpr std::array<int, 7> RigidMultiDefaultSet{11, 12, 13, 14, 15, 16, 35};
constexpr std::array<int, 6> RefreshStopModels{3, 4, 7, 11, 12, 14};

template <std::size_t N>
bool In(const std::array<int, N>& Set, int Value) {
  return std::find(Set.begin(), Set.end(), Value) != Set.end();
}

// Milliseconds of one year of 365.25 days.
constexpr long long MsPerYear = 31557600000LL;

// The default branch also catches None, so a caller that writes through the reference must rule
// None out first.
float& FieldOf(TRefraction& R, TRefractionEntry::TField Field) {
  switch (Field) {
    case TRefractionEntry::TField::Sph: return R.Sph;
    case TRefractionEntry::TField::Cyl: return R.Cyl;
    default: return R.Axe;
  }
}
float FieldOf(const TRefraction& R, TRefractionEntry::TField Field) {
  // The copy must not be const: a non-const argument picks the reference overload above, while a
  // const one would make this function call itself without end.
  TRefraction r = R;
  return FieldOf(r, Field);
}

// The axis a quarter turn away, in whole degrees from 0 to 179.
float TurnedAxis(float Axe) {
  const float turned = Axe > 90 ? Axe - 90 : Axe + 90;
  // The remainder folds a half turn back to 0: axis 90 gives 180, then 0, and axis 10 gives 100.
  long long axis = std::llround(std::nearbyint(turned)) % 180;
  if (axis < 0) axis += 180;
  return static_cast<float>(axis);
}

// The editors show two decimals (a whole degree for the axis): a value shown and read back may differ that little.
bool SameShown(float A, float B) { return (std::isnan(A) && std::isnan(B)) || std::fabs(A - B) < 0.001F; }

}  // namespace

std::optional<TRefraction> TRecordEditorLogic::TransposePositiveCylinder(const TRefraction& Refraction) {
  // The negated comparison lets only a cylinder strictly above 0 through. For example +2.00
  // (+1.00) 10 becomes +3.00 (-1.00) 100.
  if (std::isnan(Refraction.Cyl) || std::isnan(Refraction.Axe) || !(Refraction.Cyl > 0)) return std::nullopt;
  TRefraction r = Refraction;
  r.Sph = Refraction.Sph + Refraction.Cyl;
  r.Cyl = -Refraction.Cyl;
  r.Axe = TurnedAxis(Refraction.Axe);
  return r;
}

// Example with empty editors: cylinder +1 typed first is shown as it is, the axis being empty.
// Axis 10 completes the plus form, so the editors show -1 at 100. Sphere +2 then joins the stored
// plus form, not the shown one, and the result is +3 (-1) 100.
TRefraction TRefractionEntry::Changed(const TRefraction& Shown, TField Field, bool ByKeys) {
  if (FPlus) {
    // Editors filled from a record, a track or the other eye end the refraction being typed.
    for (const TField f : {TField::Sph, TField::Cyl, TField::Axe})
      if (f != Field && !SameShown(FieldOf(Shown, f), FieldOf(FShown, f))) FPlus.reset();
  }
  TRefraction typed = Shown;
  // Spin steps and changes of other editors skip this, so they act on the values shown.
  if (FPlus && ByKeys && Field != TField::None) {
    const float value = FieldOf(Shown, Field);
    const bool wasEmpty = std::isnan(FieldOf(FShown, Field));
    if (Field == TField::Cyl ? value > 0 : wasEmpty) {
      typed = *FPlus;
      FieldOf(typed, Field) = value;
    }
  }
  // While the axis is empty the transposition yields nothing, and value_or keeps the positive
  // cylinder on show.
  if (typed.Cyl > 0) {
    FPlus = typed;
    FShown = TRecordEditorLogic::TransposePositiveCylinder(typed).value_or(typed);
  } else if (FPlus && Field != TField::Cyl && typed.Cyl < 0 && !std::isnan(typed.Axe)) {
    // Another editor, or a sphere or an axis corrected over what is shown: the plus-cylinder form follows what is
    // shown, for a positive cylinder typed after.
    FPlus = TRefraction{typed.Sph + typed.Cyl, -typed.Cyl, TurnedAxis(typed.Axe)};
    FShown = typed;
  } else {
    // A cylinder typed at 0, below 0 or emptied ends the plus form, so later entries are taken as
    // shown.
    FPlus.reset();
    FShown = typed;
  }
  return FShown;
}

float TRecordEditorLogic::KeraToDisplay(float RadiusMm, bool IsMeasureUnitMm) {
  if (IsMeasureUnitMm || std::isnan(RadiusMm)) return RadiusMm;
  return RadiusToPower(RadiusMm, KeratometricIndex);
}

float TRecordEditorLogic::KeraFromDisplay(float Shown, bool IsMeasureUnitMm) {
  if (IsMeasureUnitMm || std::isnan(Shown)) return Shown;
  return PowerToRadius(Shown, KeratometricIndex);
}

TEditorBounds TRecordEditorLogic::KeraBounds(bool IsMeasureUnitMm) {
  if (IsMeasureUnitMm) return {3.0F, 7.0F, 8.6F, 12.0F};
  // Dioptres run against millimetres, so the bounds swap ends: 337.5 / 8.6 gives 39.24 and 337.5 /
  // 7.0 gives 48.21.
  return {28.0F, 39.24F, 48.21F, 112.0F};
}

bool TRecordEditorLogic::IsChildBirthDate(std::string_view BirthDate, TDateTime Moment) {
  TDateTime birth;
  try {
    birth = TextToDate(BirthDate);
  } catch (const std::exception&) {
    return false;
  }
  if (birth == MinDateTime) return false;
  birth = std::floor(birth);  // midnight of that day
  const long long ms = std::llround((Moment - birth) * 86400000.0);
  // The division drops the unfinished year. Seventeen such years are 6209.25 days, so the result
  // can change up to a day away from the calendar birthday.
  return ms / MsPerYear < 17;
}

int TRecordEditorLogic::DefaultModelIndex(const std::vector<TModel>& Items, std::int32_t PreferedLensVOKMyopia,
                                          float RefraSPH) {
  if (Items.empty()) return -1;
  // The first item alone decides whether the preference and the sphere count; other lists propose
  // their first model.
  if (Items[0] != lmVOKM && Items[0] != lmVOKSendral) return 0;
  if (PreferedLensVOKMyopia == -1) return -1;
  // A sphere below -4.00 overrides the preference, but a preference of -1 has already ended the
  // search. A wanted model absent from the list gives -1.
  const int wanted = LessThanEps(RefraSPH, -4.0F) ? static_cast<int>(lmVOKM) : PreferedLensVOKMyopia;
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (static_cast<int>(Items[i]) == wanted) return static_cast<int>(i);
  return -1;
}

bool TRecordEditorLogic::IsRigidUniDefaultSet(TModel Model) { return In(RigidUniDefaultSet, Model); }
bool TRecordEditorLogic::IsRigidMultiDefaultSet(TModel Model) { return In(RigidMultiDefaultSet, Model); }

std::optional<TRecMaterials> TRecordEditorLogic::DefaultMaterial(TModel Model, std::uint8_t CatalogType,
                                                                 const TClientAdvisorPreferences& Preferences) {
  // The rigid sets are tested before the catalog type, which therefore has no effect on their
  // models.
  if (IsRigidUniDefaultSet(Model)) return Preferences.DefaultMaterialRigidUni;
  if (IsRigidMultiDefaultSet(Model)) return Preferences.DefaultMaterialRigidMulti;
  if (CatalogType == 1) return Preferences.DefaultMaterialFlexible;
  if (CatalogType == 2) return Preferences.DefaultMaterialOrthok;
  return std::nullopt;
}

std::optional<TRecColors> TRecordEditorLogic::DefaultColor(TModel Model, std::uint8_t CatalogType, TEyeSide Side,
                                                           const TClientAdvisorPreferences& P) {
  // DefaultColor follows the same order of tests as DefaultMaterial, so tint and material come
  // from the same family; keep the two in step.
  const bool left = Side == esLeft;
  if (IsRigidUniDefaultSet(Model)) return left ? P.DefaultMaterialRigidUniColorOG : P.DefaultMaterialRigidUniColorOD;
  if (IsRigidMultiDefaultSet(Model))
    return left ? P.DefaultMaterialRigidMultiColorOG : P.DefaultMaterialRigidMultiColorOD;
  if (CatalogType == 1) return left ? P.DefaultMaterialFlexibleColorOG : P.DefaultMaterialFlexibleColorOD;
  if (CatalogType == 2) return left ? P.DefaultMaterialOrthokColorOG : P.DefaultMaterialOrthokColorOD;
  return std::nullopt;
}

bool TRecordEditorLogic::RefreshStopsEarly(bool ResetValue, std::string_view SenderName, float RefraCyl, TModel Model) {
  if (!ResetValue) return false;
  bool named = std::find(ControlName::AcuityCombos.begin(), ControlName::AcuityCombos.end(), SenderName) !=
               ControlName::AcuityCombos.end();
  for (const std::string_view n : {ControlName::EditNumericSph, ControlName::EditNumericCyl,
                                   std::string_view("EditNumericAxe"), ControlName::EditNumericAdd})
    named = named || SenderName == n;
  return named && LessThanEps(RefraCyl, 0.75F) && In(RefreshStopModels, Model);
}

TInfoStyle TRecordEditorLogic::InfoStyle(int Level) {
  switch (Level) {
    case 0: return {0xFF000000u, false, false};
    case 2: return {0xFF0000FFu, true, false};
    case 3: return {0xFFFF0000u, true, false};
    case 4: return {0xFFDC143Cu, true, false};
    // Level 1 and unknown levels land here. Argb is then only a filler, so KeepColour must be read
    // before it.
    default: return {0, false, true};
  }
}

void TRecordChangeFlow::Run(IRecordChangeSteps& Steps, const TChangeOrigin& Origin) {
  Steps.EditorsToEye();
  if (Origin.FromKera) Steps.UpdateAdjustKeratometry();
  if (Steps.LensTypeSelected()) {
    Steps.FillModels();
    // ModelSelected is asked after FillModels, so it answers for the refilled list. A refraction
    // or keratometry change selects the default even over a model already chosen.
    if (Origin.FromRefra || Origin.FromKera || !Steps.ModelSelected()) Steps.SelectDefaultModel();
  }
  // The frames are read before EyeToFrames writes them; the reverse order would overwrite what was
  // entered there.
  Steps.FramesToEye();
  if (Origin.IsDVO) Steps.CopyDVOToOtherEye();
  Steps.RefreshLensParameters();
  Steps.EyeToFrames();
  Steps.RaiseErrorsAndRenderFluo();
}
