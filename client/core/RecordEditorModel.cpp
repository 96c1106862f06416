/*
 * Holds the rules and the state of an open two-eye record, free of any widget. Typed refractions
 * pass through a small state machine that keeps the plus-cylinder form behind the minus-cylinder
 * one shown, while stateless functions pick default models, materials and tints and check that the
 * measures are complete. The change flow calls its steps in a fixed order, and the origin of the
 * change decides which optional steps run. The model object owns both eyes and caches two server
 * answers, which are compared with the current server and partner before each use and dropped when
 * the record is opened anew.
 */
#include "RecordEditorModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitControlNames.h"
#include "UnitMath.h"

namespace {

// The two rigid sets share no model, so the order in which they are tested against each other does
// not matter. The early-stop list below draws from both: 3, 4 and 7 from this one, 11, 12 and 14
// from the next.
constexpr std::array<int, 9> RigidUniDefaultSet{3, 4, 7, 8, 9, 10, 18, 22, 34};
constexpr std::array<int, 7> RigidMultiDefaultSet{11, 12, 13, 14, 15, 16, 35};
constexpr std::array<int, 6> RefreshStopModels{3, 4, 7, 11, 12, 14};

template <std::size_t N>
bool In(const std::array<int, N>& Set, int Value) {
  return std::find(Set.begin(), Set.end(), Value) != Set.end();
}

// Milliseconds of one year of 365.25 days.
constexpr long long MsPerYear = 31557600000LL;

// None falls into the default branch and would give the axis, so callers must rule it out first,
// as Changed does before it reads the changed field.
float& FieldOf(TRefraction& R, TRefractionEntry::TField Field) {
  switch (Field) {
    case TRefractionEntry::TField::Sph: return R.Sph;
    case TRefractionEntry::TField::Cyl: return R.Cyl;
    default: return R.Axe;
  }
}
float FieldOf(const TRefraction& R, TRefractionEntry::TField Field) {
  // Works on a copy so that the choice of the member is written once, in the overload above.
  TRefraction r = R;
  return FieldOf(r, Field);
}

// The axis a quarter turn away, in whole degrees from 0 to 179.
float TurnedAxis(float Axe) {
  // Turning down above 90 and up otherwise keeps the result near the range: 30 gives 120 and 120
  // gives 30. An axis of 90 gives 180, which the modulo brings to 0.
  const float turned = Axe > 90 ? Axe - 90 : Axe + 90;
  long long axis = std::llround(std::nearbyint(turned)) % 180;
  // The remainder keeps the sign of a negative axis, so -10 becomes 170 here.
  if (axis < 0) axis += 180;
  return static_cast<float>(axis);
}

// The editors show two decimals (a whole degree for the axis): a value shown and read back may differ that little.
bool SameShown(float A, float B) { return (std::isnan(A) && std::isnan(B)) || std::fabs(A - B) < 0.001F; }

}  // namespace

std::optional<TRefraction> TRecordEditorLogic::TransposePositiveCylinder(const TRefraction& Refraction) {
  // Written as a negated test after the NaN checks; a cylinder of exactly 0 has no plus form to
  // turn and gives nullopt too.
  if (std::isnan(Refraction.Cyl) || std::isnan(Refraction.Axe) || !(Refraction.Cyl > 0)) return std::nullopt;
  TRefraction r = Refraction;
  // The sphere must take the cylinder before the sign changes: +2.00 +1.00 at 30 becomes +3.00
  // -1.00 at 120. An empty sphere stays NaN through the sum, so the two other fields can be turned
  // before it is typed.
  r.Sph = Refraction.Sph + Refraction.Cyl;
  r.Cyl = -Refraction.Cyl;
  r.Axe = TurnedAxis(Refraction.Axe);
  return r;
}

// Example, all typed into empty editors: cylinder +1.00 is shown as it is, since the axis is
// missing. Axis 30 then completes it and the editors show -1.00 at 120. Sphere +2.00 joins the
// kept plus form and shows +3.00. A cylinder of +1.50 typed next replaces only that field of the
// kept form, giving +3.50 -1.50 at 120.
TRefraction TRefractionEntry::Changed(const TRefraction& Shown, TField Field, bool ByKeys) {
  if (FPlus) {
    // Editors filled from a record, a track or the other eye end the refraction being typed.
    for (const TField f : {TField::Sph, TField::Cyl, TField::Axe})
      if (f != Field && !SameShown(FieldOf(Shown, f), FieldOf(FShown, f))) FPlus.reset();
  }
  // By default the change applies to what is shown; the block below replaces this by the kept plus
  // form only when the new value belongs to it.
  TRefraction typed = Shown;
  if (FPlus && ByKeys && Field != TField::None) {
    const float value = FieldOf(Shown, Field);
    // Read from FShown, the state before this change, because Shown already holds the new value.
    const bool wasEmpty = std::isnan(FieldOf(FShown, Field));
    if (Field == TField::Cyl ? value > 0 : wasEmpty) {
      typed = *FPlus;
      FieldOf(typed, Field) = value;
    }
  }
  // A NaN cylinder fails this test and the next one, so emptying the cylinder ends in the last
  // branch and forgets the plus form.
  if (typed.Cyl > 0) {
    FPlus = typed;
    // Until the axis is there the transposition gives nothing and the plus form itself stays on
    // show.
    FShown = TRecordEditorLogic::TransposePositiveCylinder(typed).value_or(typed);
  } else if (FPlus && Field != TField::Cyl && typed.Cyl < 0 && !std::isnan(typed.Axe)) {
    // Another editor, or a sphere or an axis corrected over what is shown: the plus-cylinder form follows what is
    // shown, for a positive cylinder typed after.
    FPlus = TRefraction{typed.Sph + typed.Cyl, -typed.Cyl, TurnedAxis(typed.Axe)};
    FShown = typed;
  } else {
    // Reached with no plus form kept, after a cylinder typed at or below 0, or when the cylinder
    // or axis shown cannot be turned back.
    FPlus.reset();
    FShown = typed;
  }
  return FShown;
}

float TRecordEditorLogic::KeraToDisplay(float RadiusMm, bool IsMeasureUnitMm) {
  // NaN stands for an empty editor and must pass through unconverted, so that it is still empty in
  // the other unit.
  if (IsMeasureUnitMm || std::isnan(RadiusMm)) return RadiusMm;
  return RadiusToPower(RadiusMm, KeratometricIndex);
}

float TRecordEditorLogic::KeraFromDisplay(float Shown, bool IsMeasureUnitMm) {
  if (IsMeasureUnitMm || std::isnan(Shown)) return Shown;
  return PowerToRadius(Shown, KeratometricIndex);
}

TEditorBounds TRecordEditorLogic::KeraBounds(bool IsMeasureUnitMm) {
  if (IsMeasureUnitMm) return {3.0F, 7.0F, 8.6F, 12.0F};
  // Power falls as the radius grows, so the limits change places: 337.5 / 8.6 = 39.24 is the low
  // recommended bound and 337.5 / 7.0 = 48.21 the high one. A change to the millimetre bounds has
  // to be carried over here by hand.
  return {28.0F, 39.24F, 48.21F, 112.0F};
}

bool TRecordEditorLogic::IsChildBirthDate(std::string_view BirthDate, TDateTime Moment) {
  TDateTime birth;
  try {
    birth = TextToDate(BirthDate);
  } catch (const std::exception&) {
    return false;
  }
  // A parse that ends at MinDateTime counts as no date, just like one that throws.
  if (birth == MinDateTime) return false;
  birth = std::floor(birth);  // midnight of that day
  const long long ms = std::llround((Moment - birth) * 86400000.0);
  // The limit is 17 x 365.25 = 6209.25 days after midnight of the birth date, not the 17th
  // birthday itself. A birth date later than Moment gives zero or negative years and so counts as
  // a child.
  return ms / MsPerYear < 17;
}

int TRecordEditorLogic::DefaultModelIndex(const std::vector<TModel>& Items, std::int32_t PreferedLensVOKMyopia,
                                          float RefraSPH) {
  if (Items.empty()) return -1;
  // The first item alone tells the kind of list: unless it is one of these two models, the first
  // entry is the default.
  if (Items[0] != lmVOKM && Items[0] != lmVOKSendral) return 0;
  if (PreferedLensVOKMyopia == -1) return -1;
  // A sphere below -4.00 overrides the preferred model, but only once a preference exists, since
  // the line above has already returned for -1.
  const int wanted = LessThanEps(RefraSPH, -4.0F) ? static_cast<int>(lmVOKM) : PreferedLensVOKMyopia;
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (static_cast<int>(Items[i]) == wanted) return static_cast<int>(i);
  return -1;
}

bool TRecordEditorLogic::IsRigidUniDefaultSet(TModel Model) { return In(RigidUniDefaultSet, Model); }
bool TRecordEditorLogic::IsRigidMultiDefaultSet(TModel Model) { return In(RigidMultiDefaultSet, Model); }

std::optional<TRecMaterials> TRecordEditorLogic::DefaultMaterial(TModel Model, std::uint8_t CatalogType,
                                                                 const TClientAdvisorPreferences& Preferences) {
  // The rigid sets are tested before the catalog type, so model 11 takes the rigid multifocal
  // preference whatever its type is. DefaultColor keeps the same order, which makes material and
  // tint come from the same family.
  if (IsRigidUniDefaultSet(Model)) return Preferences.DefaultMaterialRigidUni;
  if (IsRigidMultiDefaultSet(Model)) return Preferences.DefaultMaterialRigidMulti;
  if (CatalogType == 1) return Preferences.DefaultMaterialFlexible;
  if (CatalogType == 2) return Preferences.DefaultMaterialOrthok;
  return std::nullopt;
}

std::optional<TRecColors> TRecordEditorLogic::DefaultColor(TModel Model, std::uint8_t CatalogType, TEyeSide Side,
                                                           const TClientAdvisorPreferences& P) {
  const bool left = Side == esLeft;
  if (IsRigidUniDefaultSet(Model)) return left ? P.DefaultMaterialRigidUniColorOG : P.DefaultMaterialRigidUniColorOD;
  if (IsRigidMultiDefaultSet(Model))
    return left ? P.DefaultMaterialRigidMultiColorOG : P.DefaultMaterialRigidMultiColorOD;
  if (CatalogType == 1) return left ? P.DefaultMaterialFlexibleColorOG : P.DefaultMaterialFlexibleColorOD;
  if (CatalogType == 2) return left ? P.DefaultMaterialOrthokColorOG : P.DefaultMaterialOrthokColorOD;
  return std::nullopt;
}

bool TRecordEditorLogic::RefreshStopsEarly(bool ResetValue, std::string_view SenderName, float RefraCyl, TModel Model) {
  // Only a reset can stop the refresh; without one the sender, cylinder and model are not looked
  // at.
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
    // Levels without a case, 1 among them, come here. The colour 0 is not meant to be applied:
    // KeepColour tells the caller to leave the current one.
    default: return {0, false, true};
  }
}

void TRecordChangeFlow::Run(IRecordChangeSteps& Steps, TChangeOrigin Origin) {
  const bool fromKera = Origin == TChangeOrigin::Keratometry;
  // The eye takes the editors' values first, so the steps after it work from what was typed.
  Steps.EditorsToEye();
  if (fromKera) Steps.UpdateAdjustKeratometry();
  if (Steps.LensTypeSelected()) {
    Steps.FillModels();
    // ModelSelected is asked only after FillModels, and only if the origin does not already call
    // for the default. A family change therefore reaches SelectDefaultModel here only when the
    // filled list has no selection.
    if (IsRefractionChange(Origin) || fromKera || !Steps.ModelSelected()) Steps.SelectDefaultModel();
  }
  Steps.FramesToEye();
  if (Origin == TChangeOrigin::VertexDistance) Steps.CopyDVOToOtherEye();
  Steps.RefreshLensParameters();
  Steps.EyeToFrames();
  Steps.RaiseErrorsAndRenderFluo();
}

bool IsRefractionChange(TChangeOrigin Origin) {
  return Origin == TChangeOrigin::Refraction || Origin == TChangeOrigin::VertexDistance;
}

bool ClearsShownModel(TChangeOrigin Origin) {
  return IsRefractionChange(Origin) || Origin == TChangeOrigin::Keratometry || Origin == TChangeOrigin::LensFamily;
}

bool ResetsLensValues(TChangeOrigin Origin) {
  // Not the same list as ClearsShownModel: biometry and model changes reset values without
  // clearing the model, while a family change clears the model without resetting values here.
  switch (Origin) {
    case TChangeOrigin::Refraction:
    case TChangeOrigin::VertexDistance:
    case TChangeOrigin::Keratometry:
    case TChangeOrigin::Biometry:
    case TChangeOrigin::Model: return true;
    default: return false;
  }
}

namespace {

// A value as an editor with that many decimals shows it (NaN stays NaN).
float AsShown(float Value, int Decimals) {
  if (std::isnan(Value)) return Value;
  // Computed in double and cast back, so a rounded value equals the float bound written with the
  // same decimals: 8.604 becomes 8.6 and meets a bound of 8.6F.
  const double scale = std::pow(10.0, Decimals);
  return static_cast<float>(std::round(static_cast<double>(Value) * scale) / scale);
}

// A value given and within the bounds the user mode asks (an editor without a range takes any value).
bool Required(float Value, const TEditorBounds& B, bool Maker) {
  if (std::isnan(Value)) return false;
  const float low = Maker ? B.LowMaxBound : B.LowMinBound;
  const float high = Maker ? B.HighMaxBound : B.HighMinBound;
  // Both ends are included. A Kf of 9.00 mm passes for the maker (3.0 to 12.0) and fails for
  // others (7.0 to 8.6).
  return low == high || (low <= Value && Value <= high);
}

}  // namespace

bool TRecordEditorLogic::IsKeratometryComplete(const TEyeData& Eye, int Family, bool Maker, bool IsMeasureUnitMm) {
  const TEditorBounds kera = KeraBounds(IsMeasureUnitMm);
  // Converts first and rounds after, as the bounds are in the shown unit: 7.00 mm is 48.214
  // dioptres, which passes the 48.21 limit only once rounded.
  const auto shownKera = [&](float Mm) { return AsShown(KeraToDisplay(Mm, IsMeasureUnitMm), 2); };
  bool complete = Required(AsShown(Eye.RefraSPH, 2), SphereBounds, Maker) &&
                  Required(shownKera(Eye.KeraKf), kera, Maker) && Required(shownKera(Eye.KeraKs), kera, Maker) &&
                  Required(AsShown(Eye.KeraAxe, 0), AxisBounds, Maker);
  for (const char* key : {"EccentricityMerFlat", "EccentricityMerSteep"}) {
    const float e = Eye.GetDataFloat(key, std::numeric_limits<float>::quiet_NaN());
    // A missing computed eccentricity does not block; only a negative one does.
    complete = complete && (std::isnan(e) || GreaterOrEqualEps(e, 0));
  }
  if (Family == 2)
    complete = complete && Required(AsShown(Eye.KeraEf, 2), EccentricityBounds, Maker) &&
               Required(AsShown(Eye.KeraEs, 2), EccentricityBounds, Maker);
  return complete;
}

// Shown must be negative or a valid index of Items, because it can become Index and is then used
// to read the list.
TDefaultModelChoice ChooseDefaultModel(const std::vector<TModel>& Items, int Shown, std::int32_t StoredModelId,
                                       std::int32_t PreferedLensVOKMyopia, float RefraSPH, TChangeOrigin Origin) {
  TDefaultModelChoice c;
  const bool cleared = ClearsShownModel(Origin);
  const bool family = Origin == TChangeOrigin::LensFamily;
  // A model is chosen when the change clears the one shown, or none is shown.
  c.Choose = !Items.empty() && (cleared || Shown < 0);
  if (c.Choose) {
    c.Index = TRecordEditorLogic::DefaultModelIndex(Items, PreferedLensVOKMyopia, RefraSPH);
    // Without a preferred orthokeratology model there is no default: the model the practitioner chose stays,
    // rather than going with the lens each time a measurement is typed.
    if (c.Index < 0 && Shown >= 0 && !family && PreferedLensVOKMyopia == -1) c.Index = Shown;
    // All conditions are needed: an equal index is not enough when the eye still stores another
    // model id. Index is tested first, which keeps -1 away from the list access.
    c.RefreshOnly = c.Index >= 0 && c.Index == Shown && !family &&
                    static_cast<std::int32_t>(Items[static_cast<std::size_t>(c.Index)]) == StoredModelId;
  }
  // The model shown stays shown when it is the default one still (cleared and put back, it would only repaint).
  c.ClearShown = cleared && !c.RefreshOnly;
  c.PreserveAdjustKerato = !cleared;
  // If the model is cleared and no default is found, as after a family change without a preferred
  // model, nothing is shown.
  c.ShownAfter = c.ClearShown ? -1 : Shown;
  if (c.Choose && !c.RefreshOnly && c.Index >= 0) c.ShownAfter = c.Index;
  return c;
}

TSavedRecordIds DecodeSaveAnswer(const nlohmann::ordered_json& Answer, TEyeSide ActiveSide) {
  // The mere presence of the member raises; a value that is not text is reported as its JSON form.
  if (const auto e = Answer.find("error"); e != Answer.end())
    throw std::runtime_error(e->is_string() ? e->get<std::string>() : e->dump());
  const bool right = ActiveSide == esRight;
  TSavedRecordIds ids;
  // A missing or mistyped id throws here, before anything is returned, so the caller never gets a
  // partly filled set.
  ids.RecordId = Answer.at("record_id").get<std::int32_t>();
  ids.ActiveEyeId = Answer.at(right ? "eye_id_R" : "eye_id_L").get<std::int32_t>();
  ids.OtherEyeId = Answer.at(right ? "eye_id_L" : "eye_id_R").get<std::int32_t>();
  return ids;
}

// --- TRecordEditorModel

TRecordEditorModel::TRecordEditorModel() {
  // ActiveEye and OtherEye dereference without a check, so both eyes exist from the start, before
  // any record is opened.
  FRecord.LeftEyeData = std::make_unique<TEyeData>(true);
  FRecord.RightEyeData = std::make_unique<TEyeData>(true);
  FRecord.LeftEyeData->EyeSide = esLeft;
  FRecord.RightEyeData->EyeSide = esRight;
  FRecord.ActiveSide = esLeft;
}

// Takes over both eyes, which must not be null. Changes stay refused until Shown is called. Hold
// counts are left alone, because each THeld takes back its own count when it ends.
void TRecordEditorModel::Open(std::unique_ptr<TEyeData> Left, std::unique_ptr<TEyeData> Right, bool ReadOnlyRecord) {
  FShown = false;
  FTrackAccess.Open(ReadOnlyRecord, 0);
  FRecord.LeftEyeData = std::move(Left);
  FRecord.RightEyeData = std::move(Right);
  FRecord.ActiveSide = esRight;
  DropAnswers();
}

bool TRecordEditorModel::IsTrackReadOnly() const {
  return FTrackAccess.RecordReadOnly() || FTrackAccess.IsReadOnly(ActiveEye());
}

void TRecordEditorModel::TakeSaveAnswer(const json& Answer) {
  // Decoded before any write, so an error answer leaves both eyes as they were. The active side
  // must still be the one the record was saved with, or the eye ids would be swapped.
  const TSavedRecordIds ids = DecodeSaveAnswer(Answer, FRecord.ActiveSide);
  // Both eyes belong to the record the server answered (the other eye of a new record had none yet).
  ActiveEye().RecordId = OtherEye().RecordId = ids.RecordId;
  ActiveEye().EyeId = ids.ActiveEyeId;
  OtherEye().EyeId = ids.OtherEyeId;
}

TRecordEditorModel::TAnswersSource TRecordEditorModel::CurrentSource() {
  if (!ClientModuleVusk) return {};
  return {ClientModuleVusk, ClientModuleVusk->DSRestConnection1.Host, ClientModuleVusk->DSRestConnection1.Port,
          Config().PartnerIdx};
}

void TRecordEditorModel::DropAnswers() {
  // FWearerId may keep its old value: an empty FWearer is enough to make WearerData ask again.
  FMode.reset();
  FWearer.reset();
}

void TRecordEditorModel::DropAnswersOfAnotherServer() {
  // Runs before each use of a kept answer. The first call with a module finds the default source
  // different and records the real one.
  TAnswersSource now = CurrentSource();
  if (now == FSource) return;
  DropAnswers();
  FSource = std::move(now);
}

TAdvisorType TRecordEditorModel::AdvisorType() {
  // This fallback is not stored, so the real mode is asked for as soon as a module exists.
  if (!ClientModuleVusk) return TAdvisorType::atOptician;
  DropAnswersOfAnotherServer();
  if (!FMode) FMode = ClientModuleVusk->AdvisorType();
  return *FMode;
}

TRecordEditorModel::json TRecordEditorModel::WearerData(std::int32_t WearerId) {
  if (!ClientModuleVusk) return json::object();
  DropAnswersOfAnotherServer();
  // One wearer is kept at a time; another id replaces it. The id is set only after the answer has
  // arrived, so a request that throws leaves the former pair matching.
  if (!FWearer || FWearerId != WearerId) {
    FWearer = ClientModuleVusk->WearerData(WearerId);
    FWearerId = WearerId;
  }
  return *FWearer;
}

bool TRecordEditorModel::IsChildWearer(TDateTime Moment) {
  if (!ClientModuleVusk) return false;
  const json wearer = WearerData(ActiveEye().WearerId);
  const auto it = wearer.find("wearer_birthdate");
  // A birth date that is absent or not text, such as a JSON null, gives False instead of a
  // conversion error.
  if (it == wearer.end() || !it->is_string()) return false;
  return TRecordEditorLogic::IsChildBirthDate(it->get<std::string>(), Moment);
}
