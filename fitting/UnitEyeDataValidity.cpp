// Whether the lens of an eye can be ordered, keeping lens parameters on the catalog's grid, the editors of the
// peripheral offsets, and the lens models offered for an eye.

#include <algorithm>
#include <array>
#include <cmath>

#include "UnitClientServices.h"
#include "UnitEyeData.h"
#include "UnitLens.h"
#include "UnitMarqueeBand.h"
#include "UnitMath.h"
#include "UnitNumericRound.h"

namespace {

// Shorthand for the record's missing-value marker. It cannot be found with ==, since NaN is
// unequal even to itself; hence Missing below.
constexpr float NaN = TEyeData::NaN;

bool Missing(float Value) { return std::isnan(Value); }

// min <= value <= max with the tolerant comparisons; a missing value fails.
bool Between(float Value, float Min, float Max) { return GreaterOrEqualEps(Value, Min) && LessOrEqualEps(Value, Max); }

// Missing, or in [Min, Max].
bool MissingOrBetween(float Value, float Min, float Max) { return Missing(Value) || Between(Value, Min, Max); }

}  // namespace

namespace {

// The value of the name is valid when it is NaN and NaN is allowed, or when it lies in [Min, Max].
bool FieldInRange(const TEyeData& Eye, std::string_view Name, bool NaNAllowed, float Min, float Max) {
  const float value = Eye.GetDataFloat(Name, NaN);
  if (Missing(value)) return NaNAllowed;
  return Between(value, Min, Max);
}

// FieldInRange where the catalog shows the name; a parameter the catalog does not show is valid.
bool VisibleFieldInRange(const TEyeData& Eye, const TLens& Lens, std::string_view Name, bool NaNAllowed, float Min,
                         float Max) {
  // Visibility is asked first, so a leftover out-of-range value in a parameter hidden for this
  // model does not block the order.
  return !Lens.GetVisibilityByField(Name) || FieldInRange(Eye, Name, NaNAllowed, Min, Max);
}

// The eye's remark on the band, and its key in the eye's list of findings.
void Show(TEyeData& Eye, TIDMessage ID) {
  // The band and the list are fed by the same ID, so the two agree. Nothing is checked for
  // duplicates: a finding shown twice is listed twice.
  ManageMarquee(ID, true);
  Eye.AdviceOrErrors.emplace_back(MarqueeIDText(ID));
}

// Limits of one optional field. Both ends are inclusive, because they go to Between.
struct TOptionalRange {
  std::string_view Name;
  float Min, Max;
};

// The rigid lens's optional offsets, tested only when the catalog shows them (a missing value is valid).
constexpr std::array<TOptionalRange, 17> RigidOptionalRanges{{
    {EyeKey::r1Optional, -1, 1},
    {EyeKey::r2Optional, -1, 1},
    {EyeKey::r3Optional, -1, 1},
    {EyeKey::rp1Optional, -1, 1},
    {EyeKey::rp2Optional, -1, 1},
    {EyeKey::rp3Optional, -1, 1},
    {EyeKey::Diameter1Optional, -2, 2},
    {EyeKey::Diameter2Optional, -2, 2},
    {EyeKey::Diameter3Optional, -2, 2},
    {EyeKey::PrismOptional, -1, 2},
    {EyeKey::TcOptional, -0.1F, 0.3F},
    {EyeKey::DiameteroOptional, -2, 2},
    {EyeKey::DiameteraoOptional, -2, 2},
    {EyeKey::HVIOptional, -0.7F, 0},
    {EyeKey::HVPOptional, -0.8F, 0},
    {EyeKey::FpvVLOptional, -1, 1},
    {EyeKey::SlabOffOptional, -1, 2},
}};

}  // namespace

// Runs the checks of the lens family and collects remarks on the way. A failure does not end the
// method, so later remarks are still shown; result only ever goes from true to false. Some remarks
// are advice and leave result alone, so a non-empty AdviceOrErrors does not mean that the answer
// is false.
bool TEyeData::IsLensValid() {
  AdviceOrErrors.clear();
  const std::uint8_t family = LensType();
  // Family 255 has no rules here: it passes with an empty list, and bands already on display are
  // left as they are.
  if (family == 255) return true;

  const float ef = GetDataFloat(EyeKey::EccentricityMerFlat, NaN);
  const float es = GetDataFloat(EyeKey::EccentricityMerSteep, NaN);

  bool result = true;
  // A missing axis refuses the lens by itself. The negative eccentricity test sits in the other
  // branch, so at most one of these two errors is shown.
  if (Missing(KeraAxe)) {
    Show(*this, TIDMessage::ErrorMissingKeraAxeForFluo);
    result = false;
  } else {
    // One negative value among the four is enough, but it counts for the first lens only; later
    // lenses of the eye are not refused for it.
    const bool negative = LessThanEps(KeraEf, 0) || LessThanEps(KeraEs, 0) || LessThanEps(ef, 0) || LessThanEps(es, 0);
    if (negative && IsFirstLens()) {
      Show(*this, TIDMessage::ErrorKeraEccNegative);
      result = false;
    }
  }

  // The eccentricity advices only warn: they leave the answer of the checks above as it is.
  ManageMarquee(TIDMessage::Diff_Es_Ef, false);
  // The three bands are put out before the tests because the code below only lights them. Without
  // this a band from an earlier call would stay after the eccentricities were corrected.
  ManageMarquee(TIDMessage::Ef_Es_Inf_030, false);
  ManageMarquee(TIDMessage::Ef_Es_Sup_070, false);
  if (!Missing(ef) && !Missing(es) && IsFirstLens() &&
      (family == 2 || ClientServices().AdvisorPreferences().OptionalParameters)) {
    // Rounded to thousandths so that Single noise does not trip the limit: 0.45 and 0.60 differ by
    // slightly more than 0.15 as stored, but give 0.150 here and raise no advice.
    const float difference =
        static_cast<float>(std::nearbyint(std::fabs(static_cast<double>(ef) - es) * 1000.0) / 1000.0);
    if (GreaterThanEps(difference, 0.15F)) Show(*this, TIDMessage::Diff_Es_Ef);
    // One eccentricity outside is enough for this advice and the next, and they can appear
    // together: 0.2 and 0.8 light all three bands.
    if (!(GreaterOrEqualEps(ef, 0.3F) && GreaterOrEqualEps(es, 0.3F))) Show(*this, TIDMessage::Ef_Es_Inf_030);
    if (!(LessOrEqualEps(ef, 0.7F) && LessOrEqualEps(es, 0.7F))) Show(*this, TIDMessage::Ef_Es_Sup_070);
  }

  // The closure passes false for IsNanValid, so a value missing from a field the catalog shows
  // refuses the lens, while a hidden field passes.
  const TLens lens = LensCatalog.GetLens(Model());
  auto valid = [&](std::string_view Field) { return IsFieldValid(Field, lens, false); };

  // Both families need the same eight base parameters; the nested tests amount to one long "and".
  // The optional offsets and keratometry limits further down apply to family 0 alone.
  if (family == 0 || family == 1) {
    if (!valid(EyeKey::diameter) || !valid(EyeKey::r0) || !valid(EyeKey::rp0) || !valid(EyeKey::axeint))
      result = false;
    else if (valid(EyeKey::sphere) && valid(EyeKey::cylinder) && valid(EyeKey::axeext))
      result = result && valid(EyeKey::add);
    else
      result = false;

    if (family == 0) {
      for (const TOptionalRange& range : RigidOptionalRanges)
        if (!VisibleFieldInRange(*this, lens, range.Name, true, range.Min, range.Max)) result = false;
      // Tested without asking the catalog: the four measurements have to be present and plausible
      // for a rigid lens, even where the catalog hides the fields.
      if (!FieldInRange(*this, EyeKey::KeratometryMerFlat, false, 3, 12) ||
          !FieldInRange(*this, EyeKey::KeratometryMerSteep, false, 3, 12) ||
          !FieldInRange(*this, EyeKey::EccentricityMerFlat, false, -2, 2) ||
          !FieldInRange(*this, EyeKey::EccentricityMerSteep, false, -2, 2))
        result = false;
      // These two models need a cylinder of at least 1.5 D in the negative notation: -1.25 is
      // refused, -1.5 and -2 pass.
      const TModel model = Model();
      if ((model == lmJovASTI || model == lmQuorelTI) && GreaterThanEps(GetDVOCyl(), -1.5F)) result = false;
    }
    // A lens that turns more than 20 degrees cannot be ordered as it is.
    if (GetDataFloat(EyeKey::BioValuesRotation, NaN) > 20) result = false;
  } else if (family == 2) {
    if (!valid(EyeKey::diameter) || !FieldInRange(*this, EyeKey::KeratometryMerFlat, false, 3, 12) ||
        !FieldInRange(*this, EyeKey::KeratometryMerSteep, false, 3, 12) ||
        !FieldInRange(*this, EyeKey::EccentricityMerFlat, false, -2, 2) ||
        !FieldInRange(*this, EyeKey::EccentricityMerSteep, false, -2, 2)) {
      result = false;
    } else {
      // These measurements may be missing, but one that is present has to lie within 50 either
      // side of zero.
      for (std::string_view key :
           {EyeKey::TLTCtrMes, EyeKey::TLTR1Mes, EyeKey::TLTR1sMes, EyeKey::TLTR3Mes, EyeKey::TLTR3sMes})
        result = result && FieldInRange(*this, key, true, -50, 50);
    }
    // The first lens is judged on its ordering data, later ones on what the examination of the
    // worn lens showed.
    if (IsFirstLens()) {
      result =
          result && FieldInRange(*this, EyeKey::ZOF, true, -50, 50) && FieldInRange(*this, EyeKey::ZOS, true, -50, 50);
      // The limit itself is accepted: a sphere of -4 passes, -4.25 is refused for this model.
      if (Model() == lmVOKSendral && LessThanEps(RefraSPH, -4)) result = false;
    } else if (GetDataInteger(EyeKey::BioCornealSegment, -1) == 2) {
      // The staining remarks leave result unchanged. For grade 1 the choice depends on whether CZ2
      // is at least as large as old_CZ; an absent grade reads as -1 and shows nothing.
      const std::int32_t staining = GetDataInteger(EyeKey::BioCornealStaining, -1);
      if (staining == 1)
        Show(*this, GreaterOrEqualEps(GetDataFloat(EyeKey::CZ2, NaN), GetDataFloat(EyeKey::old_CZ, NaN))
                        ? TIDMessage::CentralCornealStainingError
                        : TIDMessage::CentralCornealStainingAdvice);
      else if (staining == 2)
        Show(*this, TIDMessage::PeripheralCornealStainingAdvice);
    }
  }
  return result;
}

// The order of the tests matters: an accepted missing value and a hidden field both pass before
// the catalog's limits are consulted. What is compared with the limits is the value brought onto
// the grid; the stored value is not changed.
bool TEyeData::IsFieldValid(std::string_view Field, const TLens& Lens, bool IsNanValid) const {
  if (IsNanValid && Missing(GetDataFloat(Field, NaN))) return true;
  if (!Lens.GetVisibilityByField(Field)) return true;
  const float value = RoundFieldToStep(Field, Lens);
  if (Missing(value)) return false;
  return !(LessThanEps(value, Lens.GetMinByField(Field)) || GreaterThanEps(value, Lens.GetMaxByField(Field)));
}

float TEyeData::RoundFieldToStep(std::string_view Field, const TLens& Lens) const {
  const float value = GetDataFloat(Field, NaN);
  const float step = Lens.GetStepByField(Field);
  if (Missing(step)) return value;
  const float min = Lens.GetMinByField(Field);
  return min + RoundToStep(true, value - min, step);
}

// Unlike RoundFieldToStep, this one stores its result and hands the catalog's two limits to the
// rounding as well.
void TEyeData::SetRoundedLensParam(std::string_view Field) {
  const float value = GetDataFloat(Field, NaN);
  // Rounding leaves a missing value missing: nothing to store.
  if (Missing(value)) return;
  const TLens lens = LensCatalog.GetLens(Model());
  // Not const, because the half-dioptre rule below may replace the catalog's step. The rule starts
  // past 6 D: a sphere of 6 keeps the catalog's step, 6.25 does not.
  float step = lens.GetStepByField(Field);
  const TModel model = Model();
  // Beyond +-6 D these soft lenses are made in half-dioptre steps only.
  if ((model == lmLindrel || model == lmLindrelTorique || model == lmW5M) && Field == EyeKey::sphere &&
      (GreaterThanEps(value, 6) || LessThanEps(value, -6)))
    step = 0.5F;
  SetDataFloat(Field, NumericRound(value, lens.GetMinByField(Field), lens.GetMaxByField(Field), step));
}

// Prepares the label and the editor for one of six offsets. For another field name it returns at
// once and leaves both controls untouched.
void TEyeData::SetParameterSettings(std::string_view Field, ILabelSink& FieldLabel, INumericEditor& FieldEdit) const {
  static constexpr std::array<std::string_view, 6> offsets{"r1", "r2", "r3", "rp1", "rp2", "rp3"};
  if (std::find(offsets.begin(), offsets.end(), Field) == offsets.end()) return;
  std::string label = GetParameterDisplayName(Field);
  const TModel model = Model();
  // The unit decides the bounds, the step and the number of decimals together, so a model moved
  // from one branch to the other changes all four and its label.
  if (model == lmQuorelAS || model == lmQuorelASTE) {
    // These offsets are given in micrometres.
    label += " (\u03BCm)";
    FieldEdit.SetHighMinBound(200);
    FieldEdit.SetLowMinBound(-200);
    FieldEdit.SetValueStep(10);
    FieldEdit.SetDecimals(0);
  } else {
    FieldEdit.SetHighMinBound(1);
    FieldEdit.SetLowMinBound(-0.1F);
    FieldEdit.SetValueStep(0.05F);
    FieldEdit.SetDecimals(2);
  }
  FieldLabel.SetText(label);
  // Closes each range of bounds to a single value by copying what the branch above has just set,
  // so these two calls have to come after it.
  FieldEdit.SetHighMaxBound(FieldEdit.HighMinBound());
  FieldEdit.SetLowMaxBound(FieldEdit.LowMinBound());
}

// Replaces the contents of Models with the full list of the family, whether or not a model is for
// sale. A family other than 0, 1 and 2 gives an empty list.
void TEyeData::GetAllModels(std::uint8_t LensType, TModelList& Models) {
  switch (LensType) {
    case 0:
      Models = {lmJovASXL,  lmJovDS,    lmJovASTI,  lmJovASXLTE,  lmJovDSTE,   lmJOVASDT,
                lmQuorelDS, lmQuorelAS, lmQuorelTI, lmQuorelDSTE, lmQuorelASTE};
      break;
    case 1:
      Models = {lmLindrel, lmLindrelTorique,     lmIku, lmIkuT, lmFenoS, lmFenoTD, lmFenoTS,
                lmW5M,     lmLindrelMultifocale, lmW5T, lmW5TT, lmW5NVS, lmW5NVST};
      break;
    case 2: Models = {lmVOKSendral, lmVOKM, lmVOKH}; break;
    default: Models.clear();
  }
}

namespace {

// Appends the model when it is for sale or the installation runs in the maker's own mode.
void AddVisibleModel(TModel Model, TModelList& Models) {
  if (LensCatalog.GetLens(Model).lens_for_sale || ClientServices().IsOstrevane()) Models.push_back(Model);
}

// A model offered in the maker's own mode only.
void AddMakerModel(TModel Model, TModelList& Models) {
  // The sale flag is not consulted here, so the model appears in that mode even when the catalog
  // does not sell it.
  if (ClientServices().IsOstrevane()) Models.push_back(Model);
}

// The binary search needs PartnerModels in ascending order; in an unsorted list models would be
// missed and vanish from the choice.
bool IsPartnerModel(TModel Model, const std::vector<TModel>& PartnerModels) {
  return std::binary_search(PartnerModels.begin(), PartnerModels.end(), Model);
}

}  // namespace

// Rebuilds the list of models suited to this eye's measurements. The order of the add_ calls is
// the order in which FillComboboxModel shows them, so moving a line changes what the user sees
// first.
void TEyeData::GetVisibleModels(std::uint8_t LensType, TModelList& Models) const {
  Models.clear();
  const float add = RefraADD;
  auto add_ = [&](TModel Model) { AddVisibleModel(Model, Models); };

  if (LensType == 0) {
    // kf': the flat radius less the radius whose power (index 1.43) is Kf's power less the corneal-plane cylinder.
    const float rPrime = PowerToRadius(RadiusToPower(KeraKf, 1.43F) - GetDVOCyl(), 1.43F);
    // Worked example: a flat radius of 7.8 mm is 430 / 7.8 = 55.13 D. With a cylinder of -1.5 the
    // power becomes 56.63 D, a radius of 7.59 mm, and kfPrime is 0.21, enough for kfOk. A cylinder
    // of -1 gives 0.14 and is not enough.
    const float kfPrime = KeraKf - rPrime;
    float internalCylinder = NaN;
    std::int32_t internalAxis = 0;
    GetInternalAstigmatism(internalCylinder, internalAxis);
    const float corneal = GetCornealAstigmatism();
    const bool kfOk = GreaterOrEqualEps(kfPrime, 0.175F);
    // Used only in the branches with low corneal astigmatism, where 0.25 still has to be tested.
    // The other branches start at 0.4, so there kfOk alone does.
    const bool caKf = GreaterOrEqualEps(corneal, 0.25F) && kfOk;

    // The preference orders the two models. With a value that is neither of them, only lmJovDS is
    // offered.
    auto preferred = [&]() {
      const int preference = ClientServices().AdvisorPreferences().PreferedLensRigidUni;
      if (preference == lmJovASXL) {
        add_(lmJovASXL);
        add_(lmJovDS);
      } else if (preference == lmJovDS) {
        add_(lmJovDS);
        add_(lmJovASXL);
      } else {
        add_(lmJovDS);
      }
    };

    // A missing measurement counts as low in all three flags, so an incomplete eye lands in the
    // branch for the simplest case.
    const bool lowAdd = Missing(add) || LessOrEqualEps(add, 0.5F);
    const bool lowInternal = Missing(internalCylinder) || GreaterOrEqualEps(internalCylinder, -1);
    const bool lowCorneal = Missing(corneal) || LessThanEps(corneal, 0.4F);

    // The eight branches cover the combinations of the three flags. Each relies on the ones above
    // having failed: lowAdd with lowInternal, for example, is reached only when the corneal
    // astigmatism is not low.
    if (lowAdd && lowInternal && lowCorneal) {
      preferred();
      if (caKf) add_(lmJovASTI);
      add_(lmJOVASDT);
    } else if (lowAdd && lowInternal) {
      if (kfOk) add_(lmJovASTI);
      add_(lmJovDS);
      add_(lmJovASXL);
      AddMakerModel(lmJovBitorique, Models);
    } else if (lowAdd && lowCorneal) {
      preferred();
      add_(lmJovASXLTE);
      add_(lmJovDSTE);
    } else if (lowAdd) {
      if (kfOk) add_(lmJovASTI);
      add_(lmJovDS);
      AddMakerModel(lmJovBitorique, Models);
      add_(lmJovDSTE);
    } else if (lowInternal && lowCorneal) {
      // From here on the addition is above 0.5, and the Quorel models take the place of the Jov
      // ones.
      add_(lmQuorelDS);
      add_(lmQuorelAS);
      if (caKf) add_(lmQuorelTI);
      add_(lmQuorelDSTE);
      add_(lmQuorelASTE);
    } else if (lowInternal) {
      if (kfOk) add_(lmQuorelTI);
      add_(lmQuorelDS);
      AddMakerModel(lmQuorelBitorique, Models);
    } else if (lowCorneal) {
      add_(lmQuorelDS);
      add_(lmQuorelDSTE);
      add_(lmQuorelAS);
      add_(lmQuorelASTE);
    } else {
      if (kfOk) add_(lmQuorelTI);
      AddMakerModel(lmQuorelBitorique, Models);
      add_(lmQuorelDS);
      add_(lmQuorelDSTE);
    }
  } else if (LensType == 1) {
    // The three groups that follow are decided independently, so one eye can collect models from
    // each of them.
    const float km = GetKm();
    const float s = GetDVOSph();
    const float c = GetDVOCyl();
    const bool lowAdd = Missing(add) || LessThanEps(add, 0.75F);
    const bool lowCylinder = Missing(c) || GreaterOrEqualEps(c, -0.625F);
    // A missing km fails this test, and the group is then skipped; the two groups after it do not
    // look at km.
    if (Between(km, 7.3F, 8.1F)) {
      if (lowCylinder) {
        if (lowAdd) {
          if (MissingOrBetween(s, -12, 8)) add_(lmLindrel);
        } else {
          if (MissingOrBetween(s, -8, 6)) add_(lmW5M);
          if (MissingOrBetween(s, -10, 6)) add_(lmLindrelMultifocale);
        }
      } else if (GreaterOrEqualEps(c, -2.75F) && lowAdd && MissingOrBetween(s, -10, 8)) {
        add_(lmLindrelTorique);
      }
    }
    // At most one model comes from this group. With a cylinder of -5.75, an eye without addition
    // gets lmIkuT, while an addition of 1.5 gets nothing, because lmW5TT stops at -5.5.
    if (lowCylinder)
      add_(lowAdd ? lmIku : lmW5T);
    else if (lowAdd && GreaterOrEqualEps(c, -6))
      add_(lmIkuT);
    else if (GreaterOrEqualEps(add, 0.75F) && GreaterOrEqualEps(c, -5.5F))
      add_(lmW5TT);
    // No limit on sphere or cylinder applies here, so this group offers something for every eye,
    // subject to sale.
    if (lowCylinder) {
      add_(lowAdd ? lmFenoS : lmW5NVS);
    } else if (lowAdd) {
      add_(lmFenoTD);
      add_(lmFenoTS);
    } else {
      add_(lmW5NVST);
    }
  } else if (LensType == 2) {
    const bool maker = ClientServices().AdvisorType() == TAdvisorType::atOstrevane;
    // This eye's own sphere decides for both of its lists (the other eye's has nothing to say here).
    const bool flag = maker || MissingOrBetween(RefraSPH, -1.25F, 4);
    // lmVOKH leads the list for a positive sphere and closes it otherwise; the two conditions
    // exclude each other, so it is not added twice. For an ordinary adviser and a low cylinder, +1
    // gives it first, -1 gives it last, and -3 does not give it.
    if (flag && GreaterThanEps(RefraSPH, 0)) add_(lmVOKH);
    if (maker || (MissingOrBetween(RefraSPH, -7, 1.75F) && MissingOrBetween(RefraCYL, -4, 0))) {
      add_(lmVOKSendral);
      add_(lmVOKM);
    }
    if (flag && LessOrEqualEps(RefraSPH, 0)) add_(lmVOKH);
  }
}

// Rebuilds the model box and keeps the user's choice by its tag, since positions change with the
// list. When the model is no longer offered, nothing stays selected.
void TEyeData::FillComboboxModel(std::uint8_t LensType, IComboSink& Combo, bool VisibleOnly,
                                 ILabelSink& WarningLabel) const {
  TModelList models;
  if (VisibleOnly)
    GetVisibleModels(LensType, models);
  else
    GetAllModels(LensType, models);
  {
    // The change handler stays detached while the items are rebuilt, and comes back on every path.
    TComboChangesHeld held(Combo);
    // Has to be read before Clear, which drops the items. The index is checked against Count
    // before it is used.
    const int index = Combo.ItemIndex();
    const int selectedTag = index >= 0 && index < Combo.Count() ? Combo.ItemTag(index) : -1;
    Combo.Clear();
    // An empty partner list means no restriction; otherwise only the models it names are added.
    const std::vector<TModel> partner = ClientServices().PartnerModels();
    for (TModel model : models)
      if (partner.empty() || IsPartnerModel(model, partner))
        Combo.AddItem(LensCatalog.GetName(model), model, NaN, std::string());
    Combo.SetItemIndex(-1);
    for (int i = 0; i < Combo.Count(); ++i)
      if (Combo.ItemTag(i) == selectedTag) {
        Combo.SetItemIndex(i);
        break;
      }
  }
  // Family 255 leaves the box empty too, but that is no cause for a warning, and the box stays
  // enabled.
  const bool warning = LensType != 255 && Combo.Count() == 0;
  WarningLabel.SetVisible(warning);
  Combo.SetEnabled(!warning);
}

// The tags carry the meaning and the texts vary by model: LOW and P1 both have tag 1. The previous
// selection is not restored here.
void TEyeData::FillComboboxAdd(TModel Model, IComboSink& Combo) {
  Combo.Clear();
  auto item = [&](const char* Text, int Tag) { Combo.AddItem(Text, Tag, NaN, std::string()); };
  if (Model == lmW5M || Model == lmLindrelMultifocale) {
    item("LOW", 1);
    item("HIGH", 2);
    return;
  }
  item("P1", 1);
  item("P2", 2);
  if (Model == lmW5T || Model == lmW5TT) item("P3", 3);
}
