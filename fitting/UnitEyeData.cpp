/*
 * Stores one eye's named values and answers questions about them: typed getters read three
 * dictionaries and return the caller's default for an absent key, and the questions about model,
 * geometry and topography are built on those getters. The lens model is itself an entry, so type
 * and subtype are looked up in LensCatalog at each call and follow a change of that entry at once.
 * Setters overwrite without checking; a bad value is caught on reading, as with the model ordinal.
 */
#include "UnitEyeData.h"

#include <cmath>

#include "TextHelpers.h"
#include "UnitLens.h"
#include "UnitMath.h"

namespace {

// An ordinal below lmUnknown or above lmVOKSendral becomes lmUnknown, so an out-of-range integer
// from a stored record reaches LensCatalog as the unknown model.
TModel ModelFromOrdinal(std::int32_t Value) {
  if (Value < static_cast<std::int32_t>(lmUnknown) || Value > static_cast<std::int32_t>(lmVOKSendral)) return lmUnknown;
  return static_cast<TModel>(Value);
}

}  // namespace

TEyeData::TEyeData(bool AddUserMessages) {
  PutDefaultEntries();
  if (AddUserMessages) UserMessages = std::make_unique<TUserMessages>();
}

TEyeData::~TEyeData() = default;

void TEyeData::PutDefaultEntries() {
  DataInteger.insert_or_assign(std::string(EyeKey::model_id), 0);
  DataText.insert_or_assign(std::string(EyeKey::material), std::string());
  DataText.insert_or_assign(std::string(EyeKey::material_color), std::string());
}

void TEyeData::ClearDatas() {
  DataFloat.clear();
  DataInteger.clear();
  DataText.clear();
  PutDefaultEntries();
}

void TEyeData::ReInitOrthoK() { ClearDatas(); }

float TEyeData::GetDataFloat(std::string_view Key, float Default) const {
  // A stored NaN counts as not entered and yields Default at once; the fallback names further down
  // are tried only when the key is absent.
  if (auto it = DataFloat.find(Key); it != DataFloat.end()) return std::isnan(it->second) ? Default : it->second;
  // Older records and the orthokeratology first fit name some values differently; the fallback names are
  // matched without case although the dictionaries themselves compare exactly.
  if (SameText(Key, EyeKey::diameter)) return GetDataFloat(EyeKey::DiaT, Default);
  if (SameText(Key, EyeKey::old_diameter)) return GetDataFloat(EyeKey::old_DiaT, Default);
  if (SameText(Key, EyeKey::A)) return GetDataFloat(EyeKey::C, Default);
  if (SameText(Key, EyeKey::old_A)) return GetDataFloat(EyeKey::old_C, Default);
  // Each fallback goes through the whole lookup again, so a missing diameter1 tries old_diameter,
  // then old_DiaT, before Default.
  if (SameText(Key, EyeKey::diameter1) || SameText(Key, EyeKey::diameter2))
    return GetDataFloat(EyeKey::old_diameter, Default);
  return Default;
}

std::int32_t TEyeData::GetDataInteger(std::string_view Key, std::int32_t Default) const {
  auto it = DataInteger.find(Key);
  return it != DataInteger.end() ? it->second : Default;
}

std::string TEyeData::GetDataText(std::string_view Key, std::string_view Default) const {
  auto it = DataText.find(Key);
  return it != DataText.end() ? it->second : std::string(Default);
}

bool TEyeData::GetDataBoolean(std::string_view Key, bool Default) const {
  auto it = DataInteger.find(Key);
  if (it == DataInteger.end()) return Default;
  if (it->second == 1) return true;
  if (it->second == 0) return false;
  return Default;
}

bool TEyeData::DataIntegerExists(std::string_view Key) const { return DataInteger.find(Key) != DataInteger.end(); }

void TEyeData::SetDataFloat(std::string_view Key, float Value) { DataFloat.insert_or_assign(std::string(Key), Value); }

void TEyeData::SetDataInteger(std::string_view Key, std::int32_t Value) {
  DataInteger.insert_or_assign(std::string(Key), Value);
}

void TEyeData::SetDataText(std::string_view Key, std::string_view Value) {
  DataText.insert_or_assign(std::string(Key), std::string(Value));
}

void TEyeData::SetDataBoolean(std::string_view Key, bool Value) { SetDataInteger(Key, Value ? 1 : 0); }

// One pair of zone values is stored under both digits, so SelectResults copies the same pair
// whichever of the sets 1 and 2 is chosen.
void TEyeData::SetAdjustDiameter(bool MyopiaControl, float DiaZOFMes, float DiaZOSMes) {
  SetDataBoolean(EyeKey::MyopiaControl, MyopiaControl);
  SetDataFloat(EyeKey::ZOF1, DiaZOFMes);
  SetDataFloat(EyeKey::ZOF2, DiaZOFMes);
  SetDataFloat(EyeKey::ZOS1, DiaZOSMes);
  SetDataFloat(EyeKey::ZOS2, DiaZOSMes);
}

TModel TEyeData::Model() const { return ModelFromOrdinal(GetDataInteger(EyeKey::model_id, 0)); }

std::string TEyeData::ModelName() const { return LensCatalog.GetName(Model()); }

std::uint8_t TEyeData::LensType() const { return LensCatalog.GetType(Model()); }

TLensSubType TEyeData::LensSubType() const { return LensCatalog.GetSubType(Model()); }

TModel TEyeData::PreviousModel() const { return ModelFromOrdinal(GetDataInteger(EyeKey::old_model_id, 0)); }

std::uint8_t TEyeData::PreviousLensType() const { return LensCatalog.GetType(PreviousModel()); }

std::int32_t TEyeData::PreviousGeometry() const { return GetDataInteger(EyeKey::old_Geometry, -1); }

bool TEyeData::IsRigidUni() const {
  const TLensSubType subType = LensSubType();
  return subType == lstLruSpheric || subType == lstLruToric;
}

bool TEyeData::IsRigidMulti() const { return LensSubType() == lstQuorel; }

bool TEyeData::IsFLuoEnabled() const { return Model() != lmVOKSendral; }

bool TEyeData::IsFLuoAnalysisEnabled() const { return IsFLuoEnabled(); }

bool TEyeData::IsTopoAnalysisEnabled() const { return Model() != lmVOKH; }

// Toric as soon as one pair differs by more than 0.001 or A is not 0: CZs 43.0 against CZ 42.5 is
// enough, even with A at 0.
bool TEyeData::IsVokToric() const {
  if (Model() != lmVOKM) return false;
  const bool symmetric = SameValueNaN(GetDataFloat(EyeKey::CZs, NaN), GetDataFloat(EyeKey::CZ, NaN), 0.001) &&
                         SameValueNaN(GetDataFloat(EyeKey::PZs, NaN), GetDataFloat(EyeKey::PZ, NaN), 0.001) &&
                         SameValueNaN(GetDataFloat(EyeKey::A, NaN), 0.0F, 0.001);
  return !symmetric;
}

// The absolute difference counts a smaller lens like a larger one: 10.6 after 11.2 is a change of
// 0.6, important for an Offset of 0.5.
bool TEyeData::HasImportantDiameterChange(float Offset) const {
  const float change = std::fabs(GetDataFloat(EyeKey::diameter, NaN) - GetDataFloat(EyeKey::old_diameter, NaN));
  return GreaterThanEps(change, Offset);
}

// On a follow-up a missing answer means not set. Answers 0 and 2 each need their own second
// answer, while 1 is complete alone. On a first lens a missing answer passes, since -1 matches
// none of the later tests.
bool TEyeData::FollowUpOrthoKDiameterSet() const {
  const std::int32_t diameter = GetDataInteger(EyeKey::TopographyAnalysisDiameter, -1);
  if (!IsFirstLens() && diameter < 0) return false;
  if (diameter == 0 && GetDataInteger(EyeKey::TopographyAnalysisDiameterTooLarge, -1) < 0) return false;
  if (diameter == 2 && GetDataInteger(EyeKey::TopographyAnalysisDiameterMore, -1) < 0) return false;
  return true;
}

std::int32_t TEyeData::TARedRingCase() const { return GetDataInteger(EyeKey::TopographyAnalysisRRCase, -1); }

bool TEyeData::TAIsCentered() const { return GetDataInteger(EyeKey::TopographyAnalysisBRCentered, -1) == 0; }

// Case 7 is double by itself; the other listed cases depend on a stored answer of 1, and a missing
// answer reads as -1, thus not double.
bool TEyeData::TARedRingIsDouble() const {
  switch (TARedRingCase()) {
    case 7: return true;
    case 4:
    case 5:
    case 42:
    case 43:
    case 52:
    case 53: return GetDataInteger(EyeKey::TopographyAnalysisRRSingleOrDouble, -1) == 1;
    default: return false;
  }
}

// Axes of 20 and 165 follow the rule, 90 is against it, and 45 falls between the bands and is
// oblique.
TAstigmatismRule TEyeData::GetAstigmatismRule() const {
  if (InRangeEps(KeraAxe, 0, 30, true, true) || InRangeEps(KeraAxe, 150, 180, true, true)) return arFollowRule;
  if (InRangeEps(KeraAxe, 60, 120, true, true)) return arAgainstRule;
  return arOblique;
}

std::string TEyeData::GetAdvices() const {
  std::string text;
  for (std::size_t i = 0; i < AdviceOrErrors.size(); ++i) {
    if (i > 0) text += '\n';
    text += TranslateConstant(AdviceOrErrors[i]);
  }
  return text;
}

void TEyeData::ClearAdvices() { AdviceOrErrors.clear(); }

// The pointer is borrowed from the record: null while that eye is not set, and no longer valid
// once the eyes are replaced.
TEyeData* TOpenRecord::ActiveEye() const { return ActiveSide == esLeft ? LeftEyeData.get() : RightEyeData.get(); }

TEyeData* TOpenRecord::OtherEye() const { return ActiveSide == esRight ? LeftEyeData.get() : RightEyeData.get(); }
