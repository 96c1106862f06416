// The parameter refresh of rigid and soft lenses: the first lens proposed from the measurements and the
// catalog, a follow-up of the same model adjusted from the worn lens and the practitioner's observations.

#include <algorithm>
#include <cmath>
#include <functional>

#include "UnitChangeSender.h"
#include "UnitClientServices.h"
#include "UnitControlNames.h"
#include "UnitEyeData.h"
#include "UnitEyeDataRefresh.h"
#include "UnitMarqueeBand.h"
#include "UnitMath.h"
#include "UnitVars.h"

namespace {

// Fills the eight main lens parameters of a rigid or soft lens, and its optional offsets, in one
// of two ways. A first lens starts from the catalog default and the eye's measurements; a
// follow-up starts from the old_ values of the worn lens and shifts them by what was observed.
// Both walk the parameters in a fixed order from diameter to outer axis through a local step
// function. TRefreshRun::ChangedParameters carries the state: a parameter that was computed or
// typed joins it, and that triggers the ones depending on it, so the order of the steps matters.
constexpr float NaN = TEyeData::NaN;

// A reset of the first lens sets all of these back to NaN. The follow-up leaves the list alone and
// writes just the six r and rp offsets.
constexpr std::string_view OptionalKeys[] = {
    EyeKey::r1Optional,         EyeKey::r2Optional,    EyeKey::r3Optional,        EyeKey::rp1Optional,
    EyeKey::rp2Optional,        EyeKey::rp3Optional,   EyeKey::Diameter1Optional, EyeKey::Diameter2Optional,
    EyeKey::Diameter3Optional,  EyeKey::PrismOptional, EyeKey::TcOptional,        EyeKey::DiameteroOptional,
    EyeKey::DiameteraoOptional, EyeKey::HVIOptional,   EyeKey::HVPOptional,       EyeKey::FpvVLOptional,
    EyeKey::SlabOffOptional};

// NaN stands for "not measured" or "not entered" throughout these rules, so zero remains a real
// value.
bool Set(float Value) { return !std::isnan(Value); }
// Diameters and radii are floats computed or rounded from decimals, so the rules match them within
// 0.001 and not with ==.
bool Equal(float A, float B) { return SameValueNaN(A, B, 0.001); }

// The model lists in the rules are the numeric values of TModel. Renumbering that enum would
// silently move models from one rule to another.
bool IsOneOf(TModel Model, std::initializer_list<int> Models) {
  return std::find(Models.begin(), Models.end(), static_cast<int>(Model)) != Models.end();
}

// One of the eight main parameters with the editor of the lens frames that shows it.
struct TMainParameter {
  std::string_view Key;
  std::string_view Editor;
};

constexpr TMainParameter Diameter{EyeKey::diameter, ControlName::EditDiameter};
constexpr TMainParameter R0{EyeKey::r0, ControlName::Editr0};
constexpr TMainParameter Rp0{EyeKey::rp0, ControlName::Editrp0};
constexpr TMainParameter Sphere{EyeKey::sphere, ControlName::EditSphere};
constexpr TMainParameter Cylinder{EyeKey::cylinder, ControlName::EditCylinder};
constexpr TMainParameter Axeint{EyeKey::axeint, ControlName::Editaxeint};
constexpr TMainParameter Add{EyeKey::add, ControlName::EditAdd};
constexpr TMainParameter Axeext{EyeKey::axeext, ControlName::Editaxeext};
// Used to clear the eight values on a reset. The order of computation is set by the step calls,
// not by this array.
constexpr TMainParameter MainParameters[] = {Diameter, R0, Rp0, Sphere, Cylinder, Axeint, Add, Axeext};

// ---------------------------------------------------------------------------------------------------------------
// First lens

// Diameter of a progressive rigid lens from the biometry of the eyelids and the pupil; NaN for a model the
// rules do not cover.
float ProgressiveDiameter(const TEyeData& Eye) {
  // NaN makes ProposeDiameter keep the catalog default it has already stored.
  if (!IsOneOf(Eye.Model(), {11, 12, 13, 16, 35})) return NaN;
  const float inf = Eye.BioInf, sup = Eye.BioSup;
  float q;
  if (GreaterThanEps(inf, 0.5F)) {
    q = 8.5F;
  } else if (!Set(sup) || !Set(inf) || (!Set(Eye.BioDHIV) && !Set(Eye.BioOuv))) {
    // With too little biometry for the full estimate, the aperture alone decides if it is known:
    // 8.8 gives 8.5, while 9.4 or no aperture gives 9.0.
    q = (Set(Eye.BioOuv) && LessOrEqualEps(Eye.BioOuv, 9)) ? 8.5F : 9.0F;
  } else if (Set(Eye.BioOuv) && Set(Eye.BioDHIV) &&
             GreaterThanEps(std::fabs(Eye.BioH - ((Eye.BioDHIV - Eye.BioPup) / 2 - inf)), 0.5F)) {
    // The entered BioH disagrees by more than 0.5 with the value derived from the other
    // measurements. With BioDHIV 12, BioPup 3 and BioInf 0 the derived value is 4.5, so an entered
    // 5.2 raises the message and the middle size 9.0 is taken.
    q = 9.0F;
    ManageMarquee(TIDMessage::IncoherentBiometry, true);
  } else {
    // One of BioOuv and BioDHIV may still be missing here, but not both, so each can be derived
    // from the other: BioDHIV 12, BioSup 1.5 and BioInf 0.5 give an aperture of 10.
    const float ouv = Set(Eye.BioOuv) ? Eye.BioOuv : Eye.BioDHIV - sup - inf;
    const float dhiv = Set(Eye.BioDHIV) ? Eye.BioDHIV : Eye.BioOuv + sup + inf;
    const float pup = Set(Eye.BioPup) ? Eye.BioPup : 2.5F;
    // Kept as the rules give it, although it is about twice the estimate of the coherence test above.
    const float h = Set(Eye.BioH) ? Eye.BioH : dhiv - pup;
    // A pupil entered as zero counts as missing and gets the same 2.5 as an unset one.
    const float p = Equal(pup, 0) ? 2.5F : pup;
    // Only a negative BioInf enters the sum. With h 3.5, BioInf -0.5 and p 3, x is 3.5 - 0.5 +
    // 0.75 = 3.75, which falls in the 8.5 step below.
    const float x = h + (LessThanEps(inf, 0) ? inf : 0.0F) + p / 4;
    const float d1 = LessOrEqualEps(x, 3.95F)  ? 8.5F
                     : LessOrEqualEps(x, 4.2F) ? 9.0F
                     : LessOrEqualEps(x, 4.4F) ? 10.0F
                                               : 10.5F;
    const float d2 = LessOrEqualEps(ouv, 9)       ? 8.5F
                     : LessOrEqualEps(ouv, 9.5F)  ? 9.0F
                     : LessOrEqualEps(ouv, 10)    ? 9.5F
                     : LessOrEqualEps(ouv, 10.5F) ? 10.0F
                                                  : 10.5F;
    // The stricter of the two estimates wins, and the cap turns a result of 10.5 on both sides
    // into 10.0.
    q = std::min(std::min(d1, d2), 10.0F);
    if (!Set(q)) q = 9.0F;
  }
  // Eyelid tone 0 takes off one half step, from any branch above, but 8.5 is the floor: 9.0
  // becomes 8.5 and 8.5 stays.
  if (Eye.BioEylidTone == 0 && GreaterThanEps(q, 8.5F)) q -= 0.5F;
  return q;
}

// The aperture and eyelid-tone corrections of a single-vision proposal.
float ApertureCorrected(const TEyeData& Eye, float Q) {
  // At most one correction applies, the aperture being tested before the tone. A proposal of 9.6
  // with an aperture of 8.5 is cut to 9.0, whatever the tone.
  if (LessThanEps(Eye.BioOuv, 9)) return std::min(Q, 9.0F);
  // The callers propose 10.8 at most, so a wide aperture leaves the proposal as it is and its
  // effect is to skip the tone correction.
  if (GreaterThanEps(Eye.BioOuv, 10.5F)) return std::min(Q, 10.8F);
  if (Eye.BioEylidTone == 0) return Q - 0.5F;
  return Q;
}

void ProposeDiameter(TEyeData& Eye, const TRefreshRun& Run) {
  const TLens& lens = Run.Lens;
  const TModel model = Eye.Model();
  // Stored first so that it remains in place whenever no rule below produces a diameter.
  if (Set(static_cast<float>(lens.lens_diameter_default)))
    Eye.SetDataFloat(EyeKey::diameter, static_cast<float>(lens.lens_diameter_default));
  // A catalog with a single diameter leaves nothing to choose, so the rules must not overwrite the
  // default.
  if (lens.FieldHasUniqueValue(EyeKey::diameter)) return;

  const float dhiv = Eye.BioDHIV;
  if (Eye.IsFlexible()) {
    // Soft lenses take one of three sizes by BioDHIV, with an unset value treated as the middle
    // band from 11 to 12.5. A BioDHIV of 12.8 gives 14.8 for models 19 and 23 and 14.6 for the
    // others. ProposeR0 matches on such sizes, so the two must be changed together.
    const bool large = IsOneOf(model, {19, 23});
    float d;
    if (!Set(dhiv) || (dhiv >= 11.0F && dhiv <= 12.5F))
      d = large ? 14.3F : 14.2F;
    else if (dhiv < 11.0F)
      d = 13.8F;
    else
      d = large ? 14.8F : 14.6F;
    Eye.SetDataFloat(EyeKey::diameter, d);
    return;
  }

  const TAdvisorPreferences preferences = RefreshPreferences();
  const float addition = Eye.GetRefraAdd();
  float q = NaN;
  // An addition above 0.5 selects the progressive rules. These come before the preferred first
  // diameter, which therefore applies to the other lenses only.
  if (Set(addition) && GreaterThanEps(addition, 0.5F)) {
    if (!preferences.ProgressiveQuorelDiameter) {
      if (Set(Eye.BioOuv) && LessOrEqualEps(Eye.BioOuv, 9))
        q = 8.5F;
      else if (GreaterThanEps(Eye.BioInf, 0.5F))
        q = 8.5F;
      else
        q = 9.0F;
    } else {
      q = ProgressiveDiameter(Eye);
    }
  } else if (Set(preferences.FirstIntentionDiameter)) {
    // Written directly while q stays NaN, so the final assignment does not replace the
    // practitioner's preference.
    Eye.SetDataFloat(EyeKey::diameter, preferences.FirstIntentionDiameter);
  } else if (IsOneOf(model, {3, 7, 8, 9})) {
    // A flat radius more than 0.4 above the steep one, such as 8.0 against 7.5, fixes this model
    // at 9.0 and skips the aperture and tone corrections.
    if (model == lmJovASXL && GreaterThanEps(Run.Kf - Run.Ks, 0.4F))
      q = 9.0F;
    else
      q = ApertureCorrected(Eye, LessThanEps(dhiv, 10.8F) ? 9.6F : GreaterThanEps(dhiv, 12.5F) ? 10.8F : 10.2F);
  } else if (IsOneOf(model, {4, 10})) {
    if (model == lmJovDS && GreaterThanEps(Run.Kf - Run.Ks, 0.4F))
      q = 9.0F;
    else
      q = ApertureCorrected(Eye, GreaterThanEps(dhiv, 12.5F) ? 10.5F : 9.5F);
  } else if (model == lmJOVASDT) {
    q = 9.6F;
  }
  // An unset or zero q means that no rule applied, and the value stored earlier stays.
  if (Set(q) && !Equal(q, 0)) Eye.SetDataFloat(EyeKey::diameter, q);
}

void ProposeR0(TEyeData& Eye, const TRefreshRun& Run) {
  const TLens& lens = Run.Lens;
  const double low = lens.lens_bend_radius_min, high = lens.lens_bend_radius_max;
  // With a single radius, or none, in the catalog, r0 starts from the lower bound. If that bound
  // is NaN, r0 is cleared until a rule below sets it.
  if (std::isnan(low) || std::isnan(high) || low == high) Eye.SetDataFloat(EyeKey::r0, static_cast<float>(low));
  if (lens.FieldHasUniqueValue(EyeKey::r0)) return;

  const TModel model = Eye.Model();
  // The chain has already rounded the diameter to the catalog's grid, so the comparisons below see
  // a size that can be ordered and not the raw proposal.
  const float D = Eye.GetDataFloat(EyeKey::diameter, NaN);
  const float kf = Run.Kf, km = Eye.GetAdjustKm();
  auto set = [&](float Value) { Eye.SetDataFloat(EyeKey::r0, Value); };

  if (Eye.IsFlexible()) {
    const float dhiv = Eye.BioDHIV;
    // Applied on top of the model's rule at the end of the soft branch. For model 19 with km 7.8,
    // BioDHIV 10.8 and a diameter of 13.8, r0 is 7.8 + 0.6 + 0.2 = 8.6.
    const float delta = LessThanEps(dhiv, 11) ? 0.2F : GreaterThanEps(dhiv, 12.5F) ? -0.2F : 0.0F;
    if (IsOneOf(model, {19, 23})) {
      if (Equal(D, 13.8F))
        set(km + 0.6F);
      else if (Equal(D, 14.3F))
        set(km + 0.8F);
      else if (Equal(D, 14.8F))
        set(km + 1.0F);
    } else if (IsOneOf(model, {20, 24})) {
      if (Equal(D, 14.0F))
        set(km + 0.8F);
      else if (Equal(D, 14.5F))
        set(km + 1.0F);
      else if (Equal(D, 15.0F))
        set(km + 1.2F);
    } else if (IsOneOf(model, {25, 28, 30})) {
      set(km + 0.8F);
    } else if (IsOneOf(model, {27, 29})) {
      // The outer sizes are open-ended here, while the middle one must match 14.2.
      if (LessOrEqualEps(D, 13.8F))
        set(km + 0.5F);
      else if (Equal(D, 14.2F))
        set(km + 0.7F);
      else if (GreaterOrEqualEps(D, 14.6F))
        set(km + 0.9F);
    }
    set(Eye.GetDataFloat(EyeKey::r0, NaN) + delta);
    // The rules below are for rigid lenses and would overwrite the soft result.
    return;
  }

  // The back curve gets flatter as the lens gets larger. For models 3 and 9 with kf 7.80, a
  // diameter of 10.2 gives 7.85; for models 11 and 13 a diameter of 9.5 gives km + 0.05.
  if (IsOneOf(model, {3, 9})) {
    set(LessThanEps(D, 9.9F) ? kf : LessThanEps(D, 10.8F) ? kf + 0.05F : kf + 0.1F);
  } else if (IsOneOf(model, {4, 10})) {
    set(km + (LessThanEps(D, 9) ? 0.05F : LessThanEps(D, 10.5F) ? 0.1F : 0.15F));
  } else if (IsOneOf(model, {11, 13})) {
    set(km + (D - 9) / 10);
  } else if (IsOneOf(model, {12, 35})) {
    // Centred on 9.5, where r0 equals kf; a half step of diameter moves the radius by 0.05.
    if (Equal(D, 8.5F))
      set(kf - 0.1F);
    else if (Equal(D, 9))
      set(kf - 0.05F);
    else if (Equal(D, 9.5F))
      set(kf);
    else if (Equal(D, 10))
      set(kf + 0.05F);
    else if (Equal(D, 10.5F))
      set(kf + 0.1F);
  } else if (IsOneOf(model, {14, 15})) {
    set(km + 0.1F);
  } else if (model == lmJOVASDT) {
    set(kf);
  } else if (model == lmKYZ) {
    set(GreaterThanEps(kf - Run.Ks, 0.3F) ? km - 0.1F : km);
  } else if (IsOneOf(model, {7, 8})) {
    set(kf);
  }
}

void ProposeRp0(TEyeData& Eye, const TRefreshRun& Run) {
  const float r0 = Eye.GetDataFloat(EyeKey::r0, NaN);
  if (Run.Lens.lens_visibility_crp0) {
    // A cylinder is a difference of powers, not of radii, so r0 is turned into a power, the
    // cylinder subtracted and the result turned back. A negative cylinder raises the power and
    // makes rp0 steeper than r0.
    if (IsOneOf(Eye.Model(), {7, 8, 12, 35}))
      Eye.SetDataFloat(EyeKey::rp0, PowerToRadius(RadiusToPower(r0, LensIndex) - Eye.GetDVOCyl(), LensIndex));
  } else {
    // A lens without a second radius carries r0 in both fields. The rp0 step still joins the
    // changed list, and the sphere step of the first lens relies on that to notice a new r0.
    Eye.SetDataFloat(EyeKey::rp0, r0);
  }
}

// Expects the offsets to have been cleared, because an eccentricity between the two limits writes
// nothing and must leave NaN.
void ProposeOptionalOffsets(TEyeData& Eye, const TRefreshRun& Run) {
  const TModel model = Eye.Model();
  auto offsets = [&](std::initializer_list<std::string_view> Keys, float Value) {
    for (std::string_view key : Keys) Eye.SetDataFloat(key, Value);
  };
  // An initializer_list declared this way keeps its array alive as long as the variable, so both
  // lists are valid for the calls below.
  const auto flat = {EyeKey::r1Optional, EyeKey::r2Optional, EyeKey::r3Optional};
  const auto steep = {EyeKey::rp1Optional, EyeKey::rp2Optional, EyeKey::rp3Optional};
  const float ef = Run.Ef, es = Run.Es;
  // Models 3 and 9 correct r1 alone, by the mean eccentricity: 0.25 and 0.30 average 0.275, which
  // gives -0.2.
  if (IsOneOf(model, {3, 9})) {
    if (Set(ef) && Set(es)) {
      const float m = (ef + es) / 2;
      if (LessOrEqualEps(m, 0.3F))
        Eye.SetDataFloat(EyeKey::r1Optional, -0.2F);
      else if (GreaterOrEqualEps(m, 0.6F))
        Eye.SetDataFloat(EyeKey::r1Optional, 0.2F);
    }
  } else if (IsOneOf(model, {4, 10, 11, 13})) {
    // The mean again, but with limits 0.4 and 0.7 and applied to all three flat offsets; the steep
    // ones stay empty.
    if (Set(ef) && Set(es)) {
      const float m = (ef + es) / 2;
      if (LessOrEqualEps(m, 0.4F))
        offsets(flat, -0.2F);
      else if (GreaterOrEqualEps(m, 0.7F))
        offsets(flat, 0.2F);
    }
  } else if (IsOneOf(model, {7, 8, 12, 34, 35})) {
    // Here each meridian is judged by its own eccentricity, so one may be missing. An ef of 0.75
    // sets the flat offsets to 0.2 while an es of 0.35 sets the steep ones to -0.2.
    if (Set(ef)) {
      if (LessOrEqualEps(ef, 0.4F))
        offsets(flat, -0.2F);
      else if (GreaterOrEqualEps(ef, 0.7F))
        offsets(flat, 0.2F);
    }
    if (Set(es)) {
      if (LessOrEqualEps(es, 0.4F))
        offsets(steep, -0.2F);
      else if (GreaterOrEqualEps(es, 0.7F))
        offsets(steep, 0.2F);
    }
  }
}

void RefreshFirstLens(TEyeData& Eye, TRefreshRun& Run) {
  const TModel model = Eye.Model();
  const bool soft = Eye.IsFlexible();
  // Clearing first keeps a value of an earlier proposal from surviving where a rule writes
  // nothing.
  if (Run.ResetValue)
    for (const TMainParameter& parameter : MainParameters) Eye.SetDataFloat(parameter.Key, NaN);

  auto isNaN = [&](const TMainParameter& Parameter) { return std::isnan(Eye.GetDataFloat(Parameter.Key, NaN)); };
  // One step of the chain: recompute when the trigger holds, count an edit of the parameter's own editor, and
  // bring the value onto the catalog's grid before the next parameter is looked at.
  auto step = [&](const TMainParameter& Parameter, bool Trigger, const std::function<void()>& Compute) {
    // Here the trigger wins over the editor: a typed value is replaced if something it depends on
    // changed in the same run. The follow-up tests these two in the opposite order.
    if (Trigger) {
      Compute();
      Run.AddChanged(Parameter.Key);
    } else if (Run.SenderIs(Parameter.Editor)) {
      Run.AddChanged(Parameter.Key);
    }
    // Rounds even a value that did not change, unlike the follow-up, so a first lens always ends
    // on the grid.
    Eye.SetRoundedLensParam(Parameter.Key);
  };

  // Everything downstream hangs on this step. A new BioDHIV recomputes the diameter, which puts it
  // in the list and so recomputes r0, then rp0, sphere, cylinder, the axes and the addition.
  step(Diameter, Run.ResetValue || isNaN(Diameter) || Run.SenderIs(ControlName::NbBioDHIV),
       [&] { ProposeDiameter(Eye, Run); });
  step(R0, Run.Changed(EyeKey::diameter) || isNaN(R0), [&] { ProposeR0(Eye, Run); });
  step(Rp0, Run.Changed(EyeKey::r0) || isNaN(Rp0), [&] { ProposeRp0(Eye, Run); });

  // Cross-cylinder of the residual and the internal astigmatism, on the base curves now settled.
  float c0 = 0, c45 = 0, c1 = 0, a1 = 0;
  // Just c1 and a1 are used afterwards, for the cylinder, the outer axis and the expected
  // refraction; c0 and c45 merely receive the other outputs.
  TEyeData::Calc(Eye.GetResidualAstigmatism(), Eye.KeraAxe, Eye.GetInternalAstiCyl(), Eye.GetInternalAstiAxe() + 90, 0,
                 c0, c45, c1, a1);

  step(Sphere, Run.Changed(EyeKey::rp0) || isNaN(Sphere), [&] {
    float sphere = Eye.GetLensSph();
    if (soft && IsOneOf(model, {17, 19, 20, 26, 27, 28, 33})) {
      // These soft models fold half the cylinder into the sphere, in steps of 0.25: sphere -3.00
      // with cylinder -1.00 becomes -3.50.
      sphere += NearestStepMultiple(Eye.GetLensCyl() / 2, 0.25F);
      if (model == lmW5M) sphere += 0.5F;
    } else if (!soft) {
      // Makes up for the tear layer under a rigid lens at 5 dioptres per millimetre: r0 7.85 over
      // a Kf of 7.80 adds 0.25.
      sphere += (Eye.GetDataFloat(EyeKey::r0, NaN) - Run.Kf) * 5;
    }
    Eye.SetDataFloat(EyeKey::sphere, sphere);
  });
  step(Cylinder, Run.Changed(EyeKey::sphere) || isNaN(Cylinder), [&] {
    float cylinder;
    if (IsOneOf(model, {21, 22})) {
      const float dvo = Eye.GetDVOCyl();
      // The cylinder of these two models stops at -2.25, so -3.00 is cut to -2.25 and -1.75 is
      // kept.
      cylinder = dvo > -2.25F ? dvo : -2.25F;
    } else if (IsOneOf(model, {8, 9, 10, 13, 15, 35})) {
      cylinder = c1;
    } else {
      cylinder = Eye.GetLensCyl();
    }
    Eye.SetDataFloat(EyeKey::cylinder, cylinder);
  });
  // The last three parameters depend on the cylinder and not on one another.
  const bool cylinderChanged = Run.Changed(EyeKey::cylinder);
  step(Axeint, cylinderChanged || isNaN(Axeint), [&] { Eye.SetDataFloat(EyeKey::axeint, Eye.KeraAxe); });
  step(Add, cylinderChanged || isNaN(Add), [&] {
    const float addition = Eye.GetRefraAdd();
    // A missing addition is stored as 0, since a NaN would trigger this step again at the next
    // refresh.
    Eye.SetDataFloat(EyeKey::add, Set(addition) ? addition : 0.0F);
  });
  step(Axeext, cylinderChanged || isNaN(Axeext), [&] {
    // The rule is catalog text compared exactly, accents included. A text that matches neither
    // rule falls through to a1 + 90, while a soft lens follows the refraction axis whatever the
    // rule says.
    const std::string& rule = Run.Lens.lens_axis_extern_default;
    float axis;
    if (soft || rule == "axe réfraction")
      axis = NormalizeAxis(NaNToZero(Eye.GetRefraAxe()));
    else if (rule == "axe du Kf")
      axis = NormalizeAxis(NaNToZero(Eye.KeraAxe));
    else
      axis = NormalizeAxis(a1 + 90);
    Eye.SetDataFloat(EyeKey::axeext, axis);
  });

  // Without a reset the optional values are left alone, so offsets entered by hand survive edits
  // of the main parameters.
  if (Run.ResetValue) {
    for (std::string_view key : OptionalKeys) Eye.SetDataFloat(key, NaN);
    if (!soft && RefreshPreferences().OptionalParameters) ProposeOptionalOffsets(Eye, Run);
  }

  // Refreshed on each first-lens run, reset or not, because the base curves that c1 and a1 rest on
  // may have changed.
  Eye.SetDataFloat(EyeKey::ExpectedRefraCyl, c1);
  Eye.SetDataFloat(EyeKey::ExpectedRefraAxe, NormalizeAxis(a1));
}

// ---------------------------------------------------------------------------------------------------------------
// Follow-up of the same model

// Signs of a lens to be made larger (L) or smaller (S), too mobile (M) or too tight (T).
struct TObservations {
  int L = 0, S = 0, M = 0, T = 0;
};

// Besides counting, this updates the band messages and LensCallSAPBlockPending, so it has to run
// on each follow-up refresh even if no delta is used.
TObservations Observe(TEyeData& Eye) {
  TObservations o;
  // An unanswered question reads as -1, which matches none of the coded answers.
  auto value = [&](std::string_view Key) { return Eye.GetDataInteger(Key, -1); };
  const std::int32_t vertical = value(EyeKey::BioValuesVerticalCentering);
  const std::int32_t horizontal = value(EyeKey::BioValuesHorizontalCentering);
  const std::int32_t mobility = value(EyeKey::BioValuesMobility);
  const std::int32_t comfort = value(EyeKey::BioValuesComfort);
  const std::int32_t wettabilityOptimization = value(EyeKey::OptimizationWettability);
  // With no analysis the centre counts as 0, the same as an aligned one.
  const float central = Eye.GetDataFloat(EyeKey::FA_Central, 0);

  if (Eye.IsFlexible()) {
    // Assigns the flag for soft lenses, whereas the rotation test at the end can only raise it;
    // that test must therefore stay after this line.
    LensCallSAPBlockPending = vertical == 1 || vertical == 5;
    ManageMarquee(TIDMessage::ChangeMaterialOrLens, wettabilityOptimization == 2 || comfort == 2);
    if (vertical == 1) ++o.M;
    // This position counts twice, as a sign of mobility and as a sign that the lens is too small.
    if (vertical == 5) {
      ++o.M;
      ++o.L;
    }
    if (horizontal == 1 || horizontal == 5) ++o.L;
    const std::int32_t diameter = value(EyeKey::BioValuesDiameter);
    if (diameter == 1) ++o.S;
    if (diameter == 3) ++o.L;
    // For these four models the mobility answer is ignored; push-up and high view still count.
    if (!IsOneOf(Eye.Model(), {17, 21, 26, 33})) {
      if (mobility == 1) ++o.M;
      if (mobility == 3) ++o.T;
    }
    const std::int32_t pushUp = value(EyeKey::BioValuesPushUp);
    if (pushUp == 1) ++o.M;
    if (pushUp == 3) ++o.T;
    const std::int32_t highView = value(EyeKey::BioValuesHighView);
    if (highView == 1 || highView == 5) ++o.M;
  } else if (Eye.IsRigidUni()) {
    const std::int32_t backDown = value(EyeKey::BioValuesLensGetsBackDown);
    // The same high position asks for a smaller lens when the second answer is 2, but reports
    // unsuitable geometry when it is 1.
    if (vertical == 1 && backDown == 2) ++o.S;
    if (vertical == 5) ++o.L;
    ManageMarquee(TIDMessage::UnsuitableGeometry,
                  (vertical == 1 && backDown == 1) || (vertical != 1 && mobility == 3 && GreaterThanEps(central, 0)));
    if (horizontal == 1 || horizontal == 5) ++o.L;
    if (mobility == 1 && Equal(central, 0)) ++o.L;
    if (comfort == 2 && wettabilityOptimization == 1) ++o.L;
    if (value(EyeKey::BioValues3h9h) > 1 && Equal(central, 0) && value(EyeKey::BioValuesWettability) == 1) ++o.L;
    ManageMarquee(TIDMessage::ChangeMaterialLowerDk, wettabilityOptimization == 2 || comfort == 2);
  }
  if (GreaterThanEps(Eye.GetDataFloat(EyeKey::BioValuesRotation, NaN), 20)) LensCallSAPBlockPending = true;
  // For a lens that is neither soft nor IsRigidUni the four counts stay zero, so no observed sign
  // moves its diameter or radius.
  return o;
}

void RefreshFollowUp(TEyeData& Eye, TRefreshRun& Run) {
  const TLens& lens = Run.Lens;
  const TObservations o = Observe(Eye);
  const bool reset = Run.ResetValue;
  const bool acuity = Run.IsAcuityCombo;

  float deltaD = 0;
  // Larger wins when nothing speaks for smaller or L/S exceeds 0.6: one sign each gives +0.5, a
  // lone S gives -0.5. The test for S being zero comes first and keeps the division valid.
  if (!lens.FieldHasUniqueValue(EyeKey::diameter) && (o.L != 0 || o.S != 0))
    deltaD = (o.S == 0 || GreaterThanEps(static_cast<float>(o.L) / static_cast<float>(o.S), 0.6F)) ? 0.5F : -0.5F;
  float deltaR = 0;
  // For soft lenses tightness flattens and mobility steepens. M 2 and T 1 give a ratio of 0.5,
  // below 0.6, hence -0.3; one sign each gives +0.3.
  if (!lens.FieldHasUniqueValue(EyeKey::r0)) {
    if (Eye.IsFlexible() && (o.M > 0 || o.T > 0))
      deltaR = (o.M == 0 || GreaterOrEqualEps(static_cast<float>(o.T) / static_cast<float>(o.M), 0.6F)) ? 0.3F : -0.3F;
    // The slider value counts hundredths, so 5 takes 0.05 off; this part applies to rigid lenses
    // too.
    deltaR -= Eye.GetDataFloat(EyeKey::FA_Central, 0) / 100;
  }
  float rotation = Eye.GetDataFloat(EyeKey::BioValuesRotation, 0);
  // The amount is stored without direction; answer 2 in the list makes it negative.
  if (Eye.GetDataInteger(EyeKey::BioValuesRotationList, -1) == 2) rotation = -rotation;

  auto isNaN = [&](const TMainParameter& Parameter) { return std::isnan(Eye.GetDataFloat(Parameter.Key, NaN)); };
  // A value typed into the parameter's own editor stays as typed; otherwise the parameter is recomputed when its
  // trigger holds. Either way it joins the list, and only what is in the list is rounded.
  auto step = [&](const TMainParameter& Parameter, bool Trigger, const std::function<void()>& Compute) {
    // Tested before the trigger so that a typed value survives even a reset.
    if (Run.SenderIs(Parameter.Editor)) {
      Run.AddChanged(Parameter.Key);
    } else if (Trigger) {
      Compute();
      Run.AddChanged(Parameter.Key);
    }
    if (Run.Changed(Parameter.Key)) Eye.SetRoundedLensParam(Parameter.Key);
  };
  // Deltas are added to the worn lens and not to the current value, so repeated refreshes do not
  // pile them up.
  auto old = [&](std::string_view Key) { return Eye.GetDataFloat(Key, NaN); };

  // New observations alone do not move the diameter; it takes a reset or an empty field.
  step(Diameter, reset || isNaN(Diameter),
       [&] { Eye.SetDataFloat(EyeKey::diameter, old(EyeKey::old_diameter) + deltaD); });
  // An old radius of 8.6 with one sign of mobility and no central correction becomes 8.3.
  step(R0, reset || Run.Changed(EyeKey::diameter) || isNaN(R0),
       [&] { Eye.SetDataFloat(EyeKey::r0, old(EyeKey::old_r0) + deltaR); });
  if (lens.lens_visibility_crp0)
    step(Rp0, reset || Run.Changed(EyeKey::r0) || isNaN(Rp0),
         [&] { Eye.SetDataFloat(EyeKey::rp0, old(EyeKey::old_rp0)); });
  else if (Run.SenderIs(Rp0.Editor))
    step(Rp0, false, [] {});
  // Listens to r0 as well as rp0, because a lens without a visible second radius does not pass the
  // change on through rp0.
  step(Sphere,
       reset || Run.Changed(EyeKey::r0) || Run.Changed(EyeKey::rp0) || isNaN(Sphere) || acuity ||
           Run.SenderIs(ControlName::EditNumericSph),
       [&] { Eye.SetDataFloat(EyeKey::sphere, Eye.GetRefraSph()); });
  // Any change of sphere also reloads the cylinder from the refraction, unless the cylinder's own
  // editor sent the change.
  step(Cylinder,
       reset || Run.Changed(EyeKey::sphere) || isNaN(Cylinder) || acuity || Run.SenderIs(ControlName::EditNumericSph) ||
           Run.SenderIs(ControlName::EditNumericCyl),
       [&] { Eye.SetDataFloat(EyeKey::cylinder, Eye.GetRefraCyl()); });
  step(Axeint, reset || Run.Changed(EyeKey::sphere) || Run.Changed(EyeKey::cylinder) || isNaN(Axeint),
       [&] { Eye.SetDataFloat(EyeKey::axeint, NormalizeAxis(old(EyeKey::old_axeint) + rotation)); });
  step(Add, reset || Run.Changed(EyeKey::sphere) || isNaN(Add) || acuity || Run.SenderIs(ControlName::EditNumericAdd),
       [&] { Eye.SetDataFloat(EyeKey::add, Eye.GetRefraAdd()); });
  // Of the over-refraction just the axis is used here. Later edits of sphere or cylinder do not
  // move it.
  step(Axeext, reset || isNaN(Axeext), [&] {
    float sphere = 0, cylinder = 0, axis = 0;
    Eye.GetToricOverRefraction(sphere, cylinder, axis);
    Eye.SetDataFloat(EyeKey::axeext, axis);
  });

  // Peripheral offsets from the fluorescein analysis; not rounded (the catalog gives them no step).
  auto offsets = [&](std::initializer_list<std::string_view> Editors, std::string_view Slider,
                     std::string_view Analysis, std::initializer_list<std::string_view> Keys) {
    // Typing in one of the three editors protects all three offsets of that meridian, even on a
    // reset.
    for (std::string_view editor : Editors)
      if (Run.SenderIs(editor)) return;
    if (!reset && !Run.SenderIs(Slider)) return;
    // An analysis of 20 gives -0.20. With no analysis the NaN passes through and empties the
    // offsets.
    const float value = -Eye.GetDataFloat(Analysis, NaN) / 100;
    for (std::string_view key : Keys) Eye.SetDataFloat(key, value);
  };
  offsets({ControlName::Editr1, ControlName::Editr2, ControlName::Editr3},
          ControlName::TrackBarFluoAnalysisPeripheralFlat, EyeKey::FA_PeripheralFlat,
          {EyeKey::r1Optional, EyeKey::r2Optional, EyeKey::r3Optional});
  offsets({ControlName::Editrp1, ControlName::Editrp2, ControlName::Editrp3},
          ControlName::TrackBarFluoAnalysisPeripheralSteep, EyeKey::FA_PeripheralSteep,
          {EyeKey::rp1Optional, EyeKey::rp2Optional, EyeKey::rp3Optional});

  // Base curves corrected by the fluorescein analysis (NaN when no analysis was made).
  const float central = Eye.GetDataFloat(EyeKey::FA_Central, NaN);
  // Written on each follow-up refresh, whatever the sender, from the worn radii and without
  // rounding to the catalog.
  Eye.SetDataFloat(EyeKey::IF_r0, old(EyeKey::old_r0) + central / 100);
  Eye.SetDataFloat(EyeKey::IF_rp0, old(EyeKey::old_rp0) + central / 100);

  // Progressive lenses: the worn lens of three standard fits decides, overriding the rules above.
  if (Eye.LensSubType() == lstQuorel) {
    // The fit is recognised by the worn radius and diameter, not by the current values. What is
    // written below bypasses the changed list and the rounding.
    const float oldR0 = old(EyeKey::old_r0), oldDiameter = old(EyeKey::old_diameter);
    if (Equal(oldR0, 7.75F) && Equal(oldDiameter, 9.0F)) {
      Eye.SetDataFloat(EyeKey::r0, Eye.GetDataBoolean(EyeKey::ComplainsVL, false) ? oldR0 - 0.05F : oldR0);
    } else if (Equal(oldR0, 7.8F) && Equal(oldDiameter, 9.5F)) {
      // A tight lens is changed in three ways at once: 7.8 becomes 7.7, 9.5 becomes 9.0 and the
      // sphere loses 0.5.
      const bool tight = Eye.GetDataInteger(EyeKey::OptimizationMotionRange, -1) == 3;
      Eye.SetDataFloat(EyeKey::r0, tight ? oldR0 - 0.1F : oldR0);
      Eye.SetDataFloat(EyeKey::diameter, tight ? oldDiameter - 0.5F : oldDiameter);
      Eye.SetDataFloat(EyeKey::sphere, old(EyeKey::old_sphere) - (tight ? 0.5F : 0.0F));
    } else if (Equal(oldR0, 7.6F) && Equal(oldDiameter, 8.5F)) {
      // All three signs are needed to go from 8.5 to 9.0; otherwise the worn diameter is kept.
      const bool larger = Eye.GetDataBoolean(EyeKey::ComplainsHalos, false) &&
                          Eye.GetDataBoolean(EyeKey::ComplainsEdges, false) &&
                          Eye.GetDataInteger(EyeKey::OptimizationAlignedPointsPosition, -1) == 3;
      Eye.SetDataFloat(EyeKey::diameter, larger ? oldDiameter + 0.5F : oldDiameter);
    }
  }
}

}  // namespace

// A different model has no worn values to adjust, so it starts over from the measurements even
// when Position is not 0.
void RefreshRigidAndSoftParameters(TEyeData& Eye, TRefreshRun& Run) {
  if (Eye.Position != 0 && Eye.Model() == Eye.PreviousModel())
    RefreshFollowUp(Eye, Run);
  else
    RefreshFirstLens(Eye, Run);
}
