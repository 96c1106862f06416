/*
 * Reads a practitioner's preferences from JSON, writes them back, and fills the combos they are
 * chosen from. Load by practitioner number fetches the user's data and passes the stored text to
 * Load by text, which resets the record to its defaults, parses, and hands the object to Load by
 * object. That last step works on a copy and assigns it once the required members have been read.
 * Unreadable text or members are logged and raised as EAdvisorPreferencesError. AsJSON writes the
 * member names Load reads, with 0 for no diameter and 255 for no scale.
 */
#include "UnitAdvisorPreferences.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "UnitFormatSettings.h"
#include "UnitLens.h"
#include "UnitLog.h"
#include "UnitMath.h"
#include "UnitSettings.h"
#include "UnitTopographs.h"

using nlohmann::ordered_json;

// One record shared by the whole program: loading another practitioner into it replaces what its
// readers see.
TClientAdvisorPreferences AdvisorPreferences;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Logs the detail and returns the exception for the caller to throw. The translated text is the
// exception's first argument; the untranslated detail names the member at fault.
EAdvisorPreferencesError Unreadable(const std::string& Detail) {
  Logger().LogError(Detail);
  return EAdvisorPreferencesError(TranslateConstant("AdvisorPreferencesUnreadable"), Detail);
}

// A null member counts as missing. The reference points into Js, so it must not outlive it.
const ordered_json& Member(const ordered_json& Js, const char* Name) {
  const auto it = Js.find(Name);
  if (it == Js.end() || it->is_null())
    throw Unreadable(std::string("preferences: the member \"") + Name + "\" is missing");
  return *it;
}

EAdvisorPreferencesError WrongType(const char* Name, const char* What) {
  return Unreadable(std::string("preferences: the member \"") + Name + "\" must be " + What);
}

// A JSON 3.0 is refused, as it is stored as a floating-point number. The value is read in 64 bits
// so that the range is tested before narrowing: 2147483648 throws instead of wrapping to a
// negative number.
std::int32_t IntegerOf(const ordered_json& Value, const char* Name) {
  if (!Value.is_number_integer()) throw WrongType(Name, "an integer");
  const auto n = Value.get<std::int64_t>();
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    throw WrongType(Name, "a 32-bit integer");
  return static_cast<std::int32_t>(n);
}

std::int32_t RequiredInteger(const ordered_json& Js, const char* Name) { return IntegerOf(Member(Js, Name), Name); }

bool RequiredBoolean(const ordered_json& Js, const char* Name) {
  const auto& v = Member(Js, Name);
  if (!v.is_boolean()) throw WrongType(Name, "true or false");
  return v.get<bool>();
}

// For members that may be absent: absent or null returns false and leaves Value as the caller set
// it, while a member of the wrong type still throws.
bool TryInteger(const ordered_json& Js, const char* Name, std::int32_t& Value) {
  const auto it = Js.find(Name);
  if (it == Js.end() || it->is_null()) return false;
  Value = IntegerOf(*it, Name);
  return true;
}

template <typename E>
E EnumOf(std::int32_t Value) {
  // The number passes through eight bits, so 255, the value of NoScale, stays 255.
  return static_cast<E>(static_cast<std::uint8_t>(Value));
}

// The scale of preferences that name none: no scale of the enumeration, and no item of the scale lists.
constexpr std::int32_t NoScale = 255;

// The float as the JSON number of its shortest decimal form (10.2, not 10.199999809265137).
ordered_json FloatNumber(float Value) {
  // Without a precision, to_chars writes the fewest digits that read back as the same float.
  // Parsing those digits as a double gives 10.2, where a direct conversion would carry the float's
  // rounding error into the JSON.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, Value);
  double number = Value;
  std::from_chars(buffer, written.ptr, number);  // never strtod: it reads the C library's locale
  return number;
}

// The model number is the item's tag; the NaN says that the item carries no float value.
void AddModel(IComboSink& Cbx, std::int32_t Model) {
  Cbx.AddItem(LensCatalog.GetName(static_cast<TModel>(Model)), Model, NaN, "");
}

}  // namespace

void TClientAdvisorPreferences::SetDefault() {
  Topograph = toNone;
  // With exactly one topographer configured, it becomes the default, provided its whole text is a
  // number: "7" gives 7, while "7a" stops before the end and leaves toNone.
  if (Settings().Topographs.size() == 1) {
    const std::string& only = Settings().Topographs.front();
    std::int32_t id = 0;
    auto [p, ec] = std::from_chars(only.data(), only.data() + only.size(), id);
    if (ec == std::errc() && p == only.data() + only.size()) Topograph = id;
  }
  OptionalParameters = false;
  VisualAcuityScaleVL = TVisualAcuityScale::Unknown;
  VisualAcuityScaleVP = TVisualAcuityScale::Unknown;
  // Neither of the tags 0 and 1 that FillComboParallelBitoricInput offers, so no choice has been
  // made yet.
  ParallelBitoricInput = 255;
  PreferedLensRigidUni = 3;
  // NaN stands for no preferred diameter; it is stored as 0 and shown as the combo's blank first
  // item.
  FirstIntentionDiameter = NaN;
  DefaultMaterialRigidUni = matUnknown;
  PreferedLensRigidMulti = 11;
  ProgressiveQuorelDiameter = false;
  DefaultMaterialRigidMulti = matUnknown;
  DefaultMaterialFlexible = matUnknown;
  MyopiaControl = false;
  DefaultMaterialOrthok = matUnknown;
  // No preferred model: -1 is neither tag of that combo, and Load falls back to it when the member
  // is absent.
  PreferedLensVOKMyopia = -1;
}

void TClientAdvisorPreferences::ResetForLoad() {
  // A fresh record, colours included, so that nothing of the practitioner loaded before survives.
  *this = TClientAdvisorPreferences{};
  SetDefault();
}

void TClientAdvisorPreferences::Load(const ordered_json& Js) {
  if (!Js.is_object()) throw Unreadable("preferences: not a JSON object");
  // Read into a copy: a member that fails leaves the record as it was.
  TClientAdvisorPreferences p = *this;
  p.Topograph = RequiredInteger(Js, "topograph");
  p.OptionalParameters = RequiredBoolean(Js, "optionalparameters");
  // Shared by the two reads below. It is used only when TryInteger returned true, so the first
  // scale cannot pass into the second.
  std::int32_t scale = 0;
  // An absent scale is none (255), written back as such.
  p.VisualAcuityScaleVL = EnumOf<TVisualAcuityScale>(TryInteger(Js, "visualacuityscalevl", scale) ? scale : NoScale);
  p.VisualAcuityScaleVP = EnumOf<TVisualAcuityScale>(TryInteger(Js, "visualacuityscalevp", scale) ? scale : NoScale);
  p.ParallelBitoricInput = static_cast<std::uint8_t>(RequiredInteger(Js, "parallelbitoricinput"));
  p.PreferedLensRigidUni = RequiredInteger(Js, "preferedlensrigiduni");
  const auto& diameter = Member(Js, "firstintentiondiameter");
  if (!diameter.is_number()) throw WrongType("firstintentiondiameter", "a number");
  // 0 is the stored form of no diameter, the counterpart of what AsJSON writes for NaN.
  p.FirstIntentionDiameter = diameter.get<double>() == 0 ? NaN : static_cast<float>(diameter.get<double>());
  p.PreferedLensRigidMulti = RequiredInteger(Js, "preferedlensrigidmulti");
  p.ProgressiveQuorelDiameter = RequiredBoolean(Js, "progressivequoreldiameter");
  p.MyopiaControl = RequiredBoolean(Js, "myopiacontrol");
  p.DefaultMaterialRigidUni = EnumOf<TRecMaterials>(RequiredInteger(Js, "defaultmaterialrigiduni"));
  p.DefaultMaterialRigidMulti = EnumOf<TRecMaterials>(RequiredInteger(Js, "defaultmaterialrigidmulti"));
  p.DefaultMaterialFlexible = EnumOf<TRecMaterials>(RequiredInteger(Js, "defaultmaterialflexible"));
  p.DefaultMaterialOrthok = EnumOf<TRecMaterials>(RequiredInteger(Js, "defaultmaterialorthok"));
  std::int32_t vok = -1;
  // The result can be ignored: when the member is absent, vok keeps its -1.
  TryInteger(Js, "preferedlensvokmyopia", vok);
  p.PreferedLensVOKMyopia = vok;
  // Pairs a member's name with the field it fills, so one loop reads the six colours.
  struct Colour {
    const char* Name;
    TRecColors TClientAdvisorPreferences::*Field;
  };
  static constexpr Colour Colours[] = {
      {"defaultmaterialrigidunicolorog", &TClientAdvisorPreferences::DefaultMaterialRigidUniColorOG},
      {"defaultmaterialrigidunicolorod", &TClientAdvisorPreferences::DefaultMaterialRigidUniColorOD},
      {"defaultmaterialrigidmulticolorog", &TClientAdvisorPreferences::DefaultMaterialRigidMultiColorOG},
      {"defaultmaterialrigidmulticolorod", &TClientAdvisorPreferences::DefaultMaterialRigidMultiColorOD},
      {"defaultmaterialorthokcolorog", &TClientAdvisorPreferences::DefaultMaterialOrthokColorOG},
      {"defaultmaterialorthokcolorod", &TClientAdvisorPreferences::DefaultMaterialOrthokColorOD},
  };
  for (const auto& c : Colours) {
    std::int32_t colour = 0;
    // An absent colour keeps the value the copy started with. After ResetForLoad that is the fresh
    // record's; when this overload is called directly, it is the colour already held.
    if (TryInteger(Js, c.Name, colour)) p.*c.Field = EnumOf<TRecColors>(colour);
  }
  // Optional parameters are the maker's own: outside its mode they are never offered.
  if (!ClientServices().IsOstrevane()) p.OptionalParameters = false;
  *this = p;
}

void TClientAdvisorPreferences::Load(const std::string& Text) {
  // Reset before anything can fail: text that does not parse, or an object that is refused, leaves
  // the defaults in place and not the previous practitioner's values.
  ResetForLoad();
  // Empty text is no error: it means the defaults just set.
  if (Text.empty()) return;
  ordered_json js;
  try {
    js = ordered_json::parse(Text);
  } catch (const ordered_json::parse_error& e) {
    throw Unreadable(std::string("preferences: not JSON (") + e.what() + ")");
  }
  Load(js);
}

void TClientAdvisorPreferences::Load(std::int32_t AdvisorID) {
  // Asked before anything is reset, so an exception from this call leaves the loaded preferences
  // untouched.
  const ordered_json user = ClientServices().UserData(AdvisorID);
  // When the answer is not an object, the iterator is end() and the defaults are taken. The same
  // happens when "preferences" is there but is not a string.
  const auto it = user.is_object() ? user.find("preferences") : user.end();
  if (it != user.end() && it->is_string()) {
    Load(it->get<std::string>());
  } else {
    // A practitioner without stored preferences gets the defaults, never those of the one loaded before.
    ResetForLoad();
  }
}

ordered_json TClientAdvisorPreferences::AsJSON() const {
  // Enumerations are written as integers, the one form IntegerOf accepts when Load reads them
  // back.
  auto n = [](auto v) { return static_cast<std::int32_t>(v); };
  ordered_json js = ordered_json::object();
  js["topograph"] = Topograph;
  js["optionalparameters"] = OptionalParameters;
  js["visualacuityscalevl"] = n(VisualAcuityScaleVL);
  js["visualacuityscalevp"] = n(VisualAcuityScaleVP);
  js["parallelbitoricinput"] = n(ParallelBitoricInput);
  js["preferedlensrigiduni"] = PreferedLensRigidUni;
  // NaN has no JSON form: the library would write null, which Member treats as missing, and the
  // next Load would fail.
  js["firstintentiondiameter"] =
      std::isnan(FirstIntentionDiameter) ? ordered_json(0) : FloatNumber(FirstIntentionDiameter);
  js["defaultmaterialrigiduni"] = n(DefaultMaterialRigidUni);
  js["defaultmaterialrigidunicolorog"] = n(DefaultMaterialRigidUniColorOG);
  js["defaultmaterialrigidunicolorod"] = n(DefaultMaterialRigidUniColorOD);
  js["preferedlensrigidmulti"] = PreferedLensRigidMulti;
  js["progressivequoreldiameter"] = ProgressiveQuorelDiameter;
  js["defaultmaterialrigidmulti"] = n(DefaultMaterialRigidMulti);
  js["defaultmaterialrigidmulticolorog"] = n(DefaultMaterialRigidMultiColorOG);
  js["defaultmaterialrigidmulticolorod"] = n(DefaultMaterialRigidMultiColorOD);
  js["defaultmaterialflexible"] = n(DefaultMaterialFlexible);
  js["myopiacontrol"] = MyopiaControl;
  js["defaultmaterialorthok"] = n(DefaultMaterialOrthok);
  js["defaultmaterialorthokcolorog"] = n(DefaultMaterialOrthokColorOG);
  js["defaultmaterialorthokcolorod"] = n(DefaultMaterialOrthokColorOD);
  js["preferedlensvokmyopia"] = PreferedLensVOKMyopia;
  return js;
}

// Expects the combo as FillComboFirstIntentionDiameter leaves it, with the blank item at 0; the
// search therefore starts at 1. Values are compared within 0.001 and not for equality, since the
// items' values come from a computed sum. A diameter that is not in the list gives -1.
int TClientAdvisorPreferences::GetIndexFirstIntention(const IComboSink& Cbx) const {
  if (std::isnan(FirstIntentionDiameter)) return 0;
  for (int i = 1; i < Cbx.Count(); ++i)
    if (std::fabs(Cbx.ItemTagFloat(i) - FirstIntentionDiameter) < 0.001f) return i;
  return -1;
}

void TClientAdvisorPreferences::FillComboTopographs(IComboSink& Cbx) {
  std::vector<TItemCombo> items;
  // The list is built before the combo is touched, so a failure here leaves the combo's items as
  // they were.
  FillComboTopographList(items, true);
  // Declared before Clear and alive until the method returns, so it spans both the clearing and
  // the refilling. The other fill methods here that clear a combo keep the same order.
  TComboChangesHeld held(Cbx);
  Cbx.Clear();
  for (const auto& item : items) Cbx.AddItem(item.Text, item.Value, NaN, "");
}

void TClientAdvisorPreferences::FillComboVisualAcuityScale(IComboSink& Cbx, TVisualAcuityScaleType Vas) {
  TVisualAcuityScaleManager::FillComboScaleTypes(Cbx, Vas);
}

void TClientAdvisorPreferences::FillComboParallelBitoricInput(IComboSink& Cbx) {
  TComboChangesHeld held(Cbx);
  Cbx.Clear();
  for (int i = 0; i < 2; ++i) Cbx.AddItem(TranslateConstant(ParallelBitoricInputTexts[i]), i, NaN, "");
  // Leaves nothing selected, in keeping with the default 255, which matches no item.
  Cbx.SetItemIndex(-1);
}

void TClientAdvisorPreferences::FillComboFirstIntentionDiameter(IComboSink& Cbx) {
  TComboChangesHeld held(Cbx);
  Cbx.Clear();
  // The blank item must come first: GetIndexFirstIntention returns 0 for no diameter.
  Cbx.AddItem("", 0, NaN, "");
  double vMin = 0, vMax = 0, vStep = 0;
  LensCatalog.GetMinMaxStep(3, vMin, vMax, vStep);
  // Written as a negation so that a NaN step is refused too. A step of 0 would add the minimum
  // again and again until the counter's limit; here the combo keeps just its blank item.
  if (!(vStep > 0)) return;
  const char separator = FormatSettings().DecimalSeparator;
  // From an integer counter, and below the maximum by more than the tolerance: 9.00 + 7 * 0.30 is the
  // maximum 11.10 even when the binary sum falls just short of it.
  for (int n = 0;; ++n) {
    const double value = vMin + n * vStep;
    // The maximum itself is not offered: from 9.00 to 11.10 by 0.30, n runs from 0 to 6 and the
    // last item is 10.80. The limit on n ends the loop when a tiny step would make the list
    // endless.
    if (!(value < vMax - 0.001) || n > 10000) break;
    std::string shown = FixedDecimalText(value, 2);
    // Only the shown text takes the user's separator, 10.20 becoming 10,20 where that is a comma.
    // The item's float value is what GetIndexFirstIntention compares, so a change of separator
    // does not affect the match.
    for (char& c : shown)
      if (c == '.') c = separator;
    Cbx.AddItem(shown, 0, static_cast<float>(value), "");
  }
}

void TClientAdvisorPreferences::FillComboMaterials(IComboSink& Cbx, TModel Model) {
  TMaterials::FillComboMaterials(Cbx, Model, false, -1);
}

void TClientAdvisorPreferences::FillComboColors(IComboSink& Combo, TModel Model, TRecMaterials TechMaterial,
                                                TEyeSide EyeSide, int SelectedIndex) {
  // The selected index goes before the eye side here, the reverse of this method's own parameters.
  TMaterials::FillComboColors(Combo, Model, TechMaterial, false, SelectedIndex, EyeSide);
}

void TClientAdvisorPreferences::FillComboPreferedLensRigidUni(IComboSink& Cbx) {
  TComboChangesHeld held(Cbx);
  Cbx.Clear();
  // The tags are model numbers, and the first one, 3, is the default SetDefault gives
  // PreferedLensRigidUni; a change to one needs the other checked.
  AddModel(Cbx, 3);
  AddModel(Cbx, 4);
}

void TClientAdvisorPreferences::FillComboPreferedLensRigidMulti(IComboSink& Cbx) {
  TComboChangesHeld held(Cbx);
  Cbx.Clear();
  // 11 is likewise the default of PreferedLensRigidMulti.
  AddModel(Cbx, 11);
  AddModel(Cbx, 16);
}

void TClientAdvisorPreferences::FillComboPreferedLensVOKMyopia(IComboSink& Cbx) {
  TComboChangesHeld held(Cbx);
  Cbx.Clear();
  // Unlike the two rigid lists, neither model is a default: PreferedLensVOKMyopia starts at -1,
  // which has no item here.
  AddModel(Cbx, 31);
  AddModel(Cbx, 36);
}
