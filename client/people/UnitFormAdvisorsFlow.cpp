/*
 * Moves a practitioner's data between the server's JSON object, a plain record of fields and the
 * preference controls, which are reached through IComboSink pointers. On loading, FieldsFromUser
 * fills the record and hands out the preferences as raw text; FillPreferenceCombos has to run
 * before ShowPreferences, which selects among items already present. On saving, CheckAdvisorFields
 * looks for an empty required field, PreferencesFromControls reads the selections back, and
 * SaveAdvisor builds the object and sends it. Country names are stored in French and shown
 * translated, a conversion the JSON functions leave to their caller. The file keeps no mutable
 * state of its own; its tables are constant.
 */
#include "UnitFormAdvisorsFlow.h"

#include <cmath>
#include <limits>

#include "TextHelpers.h"
#include "UnitClientModuleVusk.h"
#include "UnitMaterials.h"
#include "UnitTranslations.h"

using nlohmann::ordered_json;

namespace {

// The countries offered, by translation key, in the order of the list.
const std::array<const char*, CountryCount> Countries = {"CountryFranceMetropole",
                                                         "CountryGuadeloupe",
                                                         "CountryMartinique",
                                                         "CountryGuyaneFrancaise",
                                                         "CountryNouvelleCaledonie",
                                                         "CountryPolynesie",
                                                         "CountryTahiti",
                                                         "CountryReunionIleDe",
                                                         "CountryAllemagne",
                                                         "CountryAngleterre",
                                                         "CountryAutriche",
                                                         "CountryBelgique",
                                                         "CountryDanemark",
                                                         "CountryEspagne",
                                                         "CountryFinlande",
                                                         "CountryGrece",
                                                         "CountryHollande",
                                                         "CountryIrlande",
                                                         "CountryItalie",
                                                         "CountryLuxembourg",
                                                         "CountryNorvege",
                                                         "CountryPortugal",
                                                         "CountrySuede",
                                                         "CountrySuisse",
                                                         "CountryCanada",
                                                         "CountryEtatsUnis",
                                                         "CountryJapon",
                                                         "CountryAfriqueDuSud",
                                                         "CountryAlbanie",
                                                         "CountryAlgerie",
                                                         "CountryAndorre",
                                                         "CountryAngola",
                                                         "CountryAnguilla",
                                                         "CountryAntiguaBarbuda",
                                                         "CountryArabieSaoudite",
                                                         "CountryArgentine",
                                                         "CountryArmenie",
                                                         "CountryAruba",
                                                         "CountryAustralie",
                                                         "CountryBahamas",
                                                         "CountryBahrein",
                                                         "CountryBangladesh",
                                                         "CountryBarbade",
                                                         "CountryBelize",
                                                         "CountryBenin",
                                                         "CountryBermudes",
                                                         "CountryBielorussie",
                                                         "CountryBolivie",
                                                         "CountryBonaire",
                                                         "CountryBosnieHerzegovine",
                                                         "CountryBotswana",
                                                         "CountryBresil",
                                                         "CountryBrunei",
                                                         "CountryBulgarie",
                                                         "CountryBurkinaFaso",
                                                         "CountryBurundi",
                                                         "CountryCaimans",
                                                         "CountryCambodge",
                                                         "CountryCameroun",
                                                         "CountryCanaries",
                                                         "CountryCapVert",
                                                         "CountryCentrafricaineRepublique",
                                                         "CountryChili",
                                                         "CountryChine",
                                                         "CountryChypre",
                                                         "CountryColombie",
                                                         "CountryCongo",
                                                         "CountryCookIles",
                                                         "CountryCoreeDuSud",
                                                         "CountryCostaRica",
                                                         "CountryCoteDIvoire",
                                                         "CountryCroatie",
                                                         "CountryDjibouti",
                                                         "CountryDominicaineRepublique",
                                                         "CountryDominique",
                                                         "CountryDominiqueIleDeLa",
                                                         "CountryEgypte",
                                                         "CountryEmiratsArabesUnis",
                                                         "CountryEquateur",
                                                         "CountryErythree",
                                                         "CountryEstonie",
                                                         "CountryEthiopie",
                                                         "CountryFidji",
                                                         "CountryGabon",
                                                         "CountryGambie",
                                                         "CountryGhana",
                                                         "CountryGibraltar",
                                                         "CountryGrenade",
                                                         "CountryGroenland",
                                                         "CountryGuam",
                                                         "CountryGuatemala",
                                                         "CountryGuinee",
                                                         "CountryGuineeBissau",
                                                         "CountryGuineeEquatoriale",
                                                         "CountryGuyane",
                                                         "CountryHaiti",
                                                         "CountryHonduras",
                                                         "CountryHongKong",
                                                         "CountryHongrie",
                                                         "CountryIVierges",
                                                         "CountryIlesAngloNormandes",
                                                         "CountryIlesFeroe",
                                                         "CountryInde",
                                                         "CountryIndonesie",
                                                         "CountryIslande",
                                                         "CountryIsrael",
                                                         "CountryJamaique",
                                                         "CountryJordanie",
                                                         "CountryKasakhstan",
                                                         "CountryKenya",
                                                         "CountryKirabiti",
                                                         "CountryKirghizistan",
                                                         "CountryKosraeMicronesie",
                                                         "CountryKoweit",
                                                         "CountryKyrgyzstan",
                                                         "CountryLaos",
                                                         "CountryLesotho",
                                                         "CountryLiban",
                                                         "CountryLiberia",
                                                         "CountryLiechtenstein",
                                                         "CountryLituanie",
                                                         "CountryMacao",
                                                         "CountryMacedoine",
                                                         "CountryMadagascar",
                                                         "CountryMadere",
                                                         "CountryMalaisie",
                                                         "CountryMalawi",
                                                         "CountryMaldives",
                                                         "CountryMali",
                                                         "CountryMalte",
                                                         "CountryMariannesDuNord",
                                                         "CountryMaroc",
                                                         "CountryMarshall",
                                                         "CountryMaurice",
                                                         "CountryMauritanie",
                                                         "CountryMexique",
                                                         "CountryMicronesie",
                                                         "CountryMoldavie",
                                                         "CountryMontserrat",
                                                         "CountryMozambique",
                                                         "CountryMyanmar",
                                                         "CountryMyanmor",
                                                         "CountryNamibie",
                                                         "CountryNepal",
                                                         "CountryNicaragua",
                                                         "CountryNiger",
                                                         "CountryNigeria",
                                                         "CountryNouvelleZelande",
                                                         "CountryOman",
                                                         "CountryOuzbekistan",
                                                         "CountryPakistan",
                                                         "CountryPalau",
                                                         "CountryPanama",
                                                         "CountryParaguay",
                                                         "CountryPerou",
                                                         "CountryPhilippines",
                                                         "CountryPologne",
                                                         "CountryPortoRico",
                                                         "CountryQatar",
                                                         "CountryRota",
                                                         "CountryRoumanie",
                                                         "CountryRussie",
                                                         "CountryRwanda",
                                                         "CountrySaba",
                                                         "CountrySaintBarthelemy",
                                                         "CountrySaintChristophe",
                                                         "CountrySaintEustache",
                                                         "CountrySaintJohn",
                                                         "CountrySaintKitts",
                                                         "CountrySaintMaarten",
                                                         "CountrySaintMartin",
                                                         "CountrySaintThomas",
                                                         "CountrySaintVincent",
                                                         "CountrySainteCroix",
                                                         "CountrySainteLucie",
                                                         "CountrySaipan",
                                                         "CountrySalomon",
                                                         "CountrySalvador",
                                                         "CountrySamoa",
                                                         "CountrySenegal",
                                                         "CountrySeychelles",
                                                         "CountrySierraLeone",
                                                         "CountrySingapour",
                                                         "CountrySlovaqueRepublique",
                                                         "CountrySoudan",
                                                         "CountrySriLanka",
                                                         "CountrySuriname",
                                                         "CountrySwaziland",
                                                         "CountrySyrie",
                                                         "CountryTadjikistan",
                                                         "CountryTaiwan",
                                                         "CountryTanzanie",
                                                         "CountryTchad",
                                                         "CountryTchequeRepublique",
                                                         "CountryThailande",
                                                         "CountryTinian",
                                                         "CountryTogo",
                                                         "CountryTonga",
                                                         "CountryTortola",
                                                         "CountryTriniteEtTobago",
                                                         "CountryTunisie",
                                                         "CountryTurquesEtCaiques",
                                                         "CountryTurquie",
                                                         "CountryTuvalu",
                                                         "CountryUkraine",
                                                         "CountryUnionIle",
                                                         "CountryUruguay",
                                                         "CountryVanuatu",
                                                         "CountryVenezuela",
                                                         "CountryVietnam",
                                                         "CountryVirginGorda",
                                                         "CountryWake",
                                                         "CountryWallisEtFutuna",
                                                         "CountryYap",
                                                         "CountryYemenRepubliqueDu",
                                                         "CountryYougoslavie",
                                                         "CountryZambie",
                                                         "CountryZimbabwe"};

// The position in this table is the link to the record: TextField lists its pointers in the same
// order, so index 7 pairs "phone2" with Phone2. A name inserted, removed or moved here needs the
// same change there, and a new count also has to reach the loops in UserJson and FieldsFromUser,
// otherwise values land under the wrong member.
constexpr const char* TextMembers[15] = {"firstname",      "lastname",   "postal_code",  "city",        "country",
                                         "account_number", "phone",      "phone2",       "mail",        "notes",
                                         "qualification",  "text_rigid", "text_pliable", "text_orthok", "text_scleral"};
// Paired by position with DateField in the same way: index 1 is "quorel_progressive" here and
// QuorelProgressive there.
constexpr const char* DateMembers[3] = {"scleral", "quorel_progressive", "VOK"};

// Lets one loop serve both directions: UserJson reads through the returned pointer and
// FieldsFromUser writes through it. The pointer leads into F, so it is valid as long as F lives.
std::string* TextField(TAdvisorFields& F, int Index) {
  std::string* fields[15] = {&F.Firstname,     &F.Lastname,  &F.PostalCode,  &F.City,       &F.Country,
                             &F.AccountNumber, &F.Phone,     &F.Phone2,      &F.Mail,       &F.Notes,
                             &F.Qualification, &F.TextRigid, &F.TextPliable, &F.TextOrthok, &F.TextScleral};
  // There is no range check; Index must be 0 to 14.
  return fields[Index];
}

// The date counterpart of TextField, for Index 0 to 2. It returns the optional itself rather than
// its value, so a caller can tell an absent date from a set one.
std::optional<TDateTime>* DateField(TAdvisorFields& F, int Index) {
  std::optional<TDateTime>* fields[3] = {&F.Scleral, &F.QuorelProgressive, &F.VOK};
  return fields[Index];
}

// The text with its "%s" replaced by the member's name.
std::string WithName(std::string Text, const char* Name) {
  // Replaces the first "%s" and leaves later ones alone; a translation without the placeholder
  // comes back unchanged, so the message still appears but without the name.
  if (const auto at = Text.find("%s"); at != std::string::npos) Text.replace(at, 2, Name);
  return Text;
}

// Returns a reference into User, which must outlive its use. A member that is present but null
// passes here and is dealt with by MemberText.
const ordered_json& Member(const ordered_json& User, const char* Name) {
  // The test has to come before the access below: on a const JSON object, operator[] with a
  // missing key is undefined behaviour and does not insert a null. Checking is_object as well
  // makes an array or a bare value end in the same error.
  if (!User.is_object() || !User.contains(Name))
    throw EAdvisorUserError(WithName(TranslateConstant("UserMemberMissing"), Name));
  return User[Name];
}

// Three cases are kept apart: a missing member raises an error in Member, null counts as empty
// text, and any other non-string raises an error. A postal code sent as the number 75001 is
// therefore refused, while "75001" is accepted.
std::string MemberText(const ordered_json& User, const char* Name) {
  const ordered_json& value = Member(User, Name);
  if (value.is_null()) return {};
  if (!value.is_string()) throw EAdvisorUserError(WithName(TranslateConstant("UserMemberNoText"), Name));
  return value.get<std::string>();
}

// The integer tag of the selected item; -1 when none is selected.
int SelectedTag(const IComboSink* Combo) {
  // A null control is treated as one without a selection, so callers need no test of their own. An
  // item whose own tag is -1 cannot be told from "none selected" by the result.
  if (!Combo || Combo->ItemIndex() < 0) return -1;
  return Combo->ItemTag(Combo->ItemIndex());
}

// Narrows a tag to the one byte some preferences are kept in. Tags 0 to 254 pass unchanged;
// anything else, including the -1 for no selection, becomes NoMaterialOrColor.
std::uint8_t SelectedByte(const IComboSink* Combo) {
  const int tag = SelectedTag(Combo);
  // The range test must precede the cast, which would otherwise wrap silently: a tag of 300 would
  // turn into 44.
  return tag < 0 || tag > 254 ? NoMaterialOrColor : static_cast<std::uint8_t>(tag);
}

// The text counterpart of SelectedTag, used for materials and colours, whose items are identified
// by a string. No control and no selection both give an empty string.
std::string SelectedTagString(const IComboSink* Combo) {
  if (!Combo || Combo->ItemIndex() < 0) return {};
  return Combo->ItemTagString(Combo->ItemIndex());
}

// Selects the first item carrying the tag. Without a match the selection is cleared, so a stored
// value that the list no longer offers shows as no choice instead of leaving the previous user's
// item selected.
void SelectTag(IComboSink* Combo, int Tag) {
  if (!Combo) return;
  for (int i = 0; i < Combo->Count(); ++i)
    if (Combo->ItemTag(i) == Tag) return Combo->SetItemIndex(i);
  Combo->SetItemIndex(-1);
}

// Works like SelectTag on the string tags, with one difference: an empty Text matches nothing, not
// even an item whose tag string is empty, and so clears the selection.
void SelectTagString(IComboSink* Combo, const std::string& Text) {
  if (!Combo) return;
  for (int i = 0; i < Combo->Count(); ++i)
    if (!Text.empty() && Combo->ItemTagString(i) == Text) return Combo->SetItemIndex(i);
  Combo->SetItemIndex(-1);
}

// The controls of one lens family, as borrowed pointers. A null pointer means that the family or
// the dialog has no such control, and the users of this struct must allow for it.
struct TFamilyControls {
  IComboSink* Material;
  IComboSink* ColorOD;
  IComboSink* ColorOG;
};

// Maps a family to its controls, so that filling and showing can loop over families instead of
// repeating the code for each one.
TFamilyControls Family(const TAdvisorPreferenceControls& C, TPreferenceFamily F) {
  switch (F) {
    case TPreferenceFamily::RigidUni: return {C.MaterialRigidUni, C.ColorODRigidUni, C.ColorOGRigidUni};
    case TPreferenceFamily::RigidMulti: return {C.MaterialRigidMulti, C.ColorODRigidMulti, C.ColorOGRigidMulti};
    // This family has a material but no colour controls. The null pointers travel on to
    // FillFamilyColors and SelectTagString, which both skip them.
    case TPreferenceFamily::Flexible: return {C.MaterialFlexible, nullptr, nullptr};
    case TPreferenceFamily::Orthok: return {C.MaterialOrthok, C.ColorODOrthok, C.ColorOGOrthok};
  }
  // Reached for a value outside the enumeration; three null pointers make the callers do nothing.
  return {nullptr, nullptr, nullptr};
}

// The families whose material lists FillPreferenceCombos fills. A further family also needs a case
// in Family and in ReferenceModel, and an entry in the table inside ShowPreferences.
constexpr TPreferenceFamily Families[4] = {TPreferenceFamily::RigidUni, TPreferenceFamily::RigidMulti,
                                           TPreferenceFamily::Flexible, TPreferenceFamily::Orthok};

}  // namespace

// The position in this list is the country index that CountryName and CountryStoredName take and
// CountryIndexContaining returns. When a country is added, CountryCount must grow with it: surplus
// strings do not compile, but too few leave null pointers at the end, which the conversions to
// std::string cannot take.
const std::array<const char*, CountryCount>& CountryList() { return Countries; }

// The name for display. An Index of CountryCount or more throws std::out_of_range through at().
std::string CountryName(std::size_t Index) {
  // A list entry, not a control's caption: an "&" of the name stays one "&".
  const auto name = FindTranslation(Countries.at(Index));
  // Without a translation the key itself is shown, for example "CountryBelgique", so the entry
  // stays visible and selectable.
  return name ? *name : std::string(Countries.at(Index));
}

// The name for the server, taken from the French table whatever name is displayed, so that a
// stored country does not depend on the language in which it was entered. It falls back to the
// key, as CountryName does.
std::string CountryStoredName(std::size_t Index) {
  const auto& french = FrenchTable().Constants;
  const auto found = french.find(Countries.at(Index));
  return found != french.end() ? found->second : std::string(Countries.at(Index));
}

// Accepts the displayed name as well as the French one and returns the French one. If
// CountryAllemagne is shown as "Germany" and is "Allemagne" in the French table, either text is
// stored as "Allemagne". The comparison is exact, including case and spaces, and the first
// matching entry wins.
std::string CountryTextToStore(const std::string& Text) {
  for (std::size_t i = 0; i < Countries.size(); ++i)
    if (Text == CountryName(i) || Text == CountryStoredName(i)) return CountryStoredName(i);
  // A text that is not in the list is kept as typed, so a country outside the list can still be
  // saved.
  return Text;
}

// The way back from CountryTextToStore: a French name becomes the displayed one. A text that
// matches no stored name, such as a country typed freely, is shown exactly as it was stored.
std::string CountryTextToShow(const std::string& Stored) {
  for (std::size_t i = 0; i < Countries.size(); ++i)
    if (Stored == CountryStoredName(i)) return CountryName(i);
  return Stored;
}

// Looks for the typed text anywhere in the displayed name, not just at its start, and is
// case-sensitive. The first hit in list order counts: if the names of both CountryGuyaneFrancaise
// and CountryGuyane contain "Guyane", typing that gives index 3, the former. The result is -1 when
// nothing matches.
int CountryIndexContaining(std::string_view Typed) {
  // An empty text is found at position 0 of every string, so without this test it would select the
  // first country.
  if (Typed.empty()) return -1;
  for (std::size_t i = 0; i < Countries.size(); ++i)
    if (CountryName(i).find(Typed) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// Returns the first problem found, or nothing when the required fields are filled. Other fields,
// such as the first name or the mail, are not checked here.
std::optional<TAdvisorFieldProblem> CheckAdvisorFields(const TAdvisorFields& F) {
  // The order of the rows decides which message the user sees first: with both the phone and the
  // city empty, the phone is reported. The pointers lead into F and are not used beyond this call.
  const std::pair<const std::string*, TAdvisorFieldProblem> order[] = {
      {&F.Lastname, {TAdvisorField::Lastname, "UserLastNameNeeded"}},
      {&F.Phone, {TAdvisorField::Phone, "UserPhoneNeeded"}},
      {&F.AccountNumber, {TAdvisorField::AccountNumber, "UserAccountNeeded"}},
      {&F.PostalCode, {TAdvisorField::PostalCode, "UserPostalCodeNeeded"}},
      {&F.City, {TAdvisorField::City, "UserCityNeeded"}},
  };
  for (const auto& [text, problem] : order)
    if (Trim(*text).empty()) return problem;
  return std::nullopt;
}

// Builds the complete object for the server; an Id of 0 stands for a new user. Each member is
// written even when its value is empty, which matters because FieldsFromUser raises an error on a
// missing one. The country is written as it stands in Fields.
ordered_json UserJson(std::int32_t Id, const TAdvisorFields& Fields, const TClientAdvisorPreferences& Preferences) {
  // TextField and DateField take a non-const record, hence the working copy; the caller's Fields
  // stay untouched.
  TAdvisorFields f = Fields;
  ordered_json js = ordered_json::object();
  js["id"] = Id;
  for (int i = 0; i < 15; ++i) js[TextMembers[i]] = *TextField(f, i);
  for (int i = 0; i < 3; ++i) {
    const auto& date = *DateField(f, i);
    // Rounding down drops the time of day: 45123.75 is written as day 45123. A date that is not
    // set goes out as an empty text, which FieldsFromUser reads back as not set.
    js[DateMembers[i]] = date ? DateToIsoText(std::floor(*date)) : std::string();
  }
  // The preferences travel as JSON text inside a string, not as a nested object. FieldsFromUser
  // depends on this, since MemberText refuses an object.
  js["preferences"] = Preferences.AsJSON().dump();
  return js;
}

// The reverse of UserJson, apart from the id, which is not read. An error leaves PreferencesText
// unchanged, because it is assigned last; parsing that text is left to the caller.
TAdvisorFields FieldsFromUser(const ordered_json& User, std::string& PreferencesText) {
  TAdvisorFields f;
  for (int i = 0; i < 15; ++i) *TextField(f, i) = MemberText(User, TextMembers[i]);
  for (int i = 0; i < 3; ++i) {
    const std::string text = Trim(MemberText(User, DateMembers[i]));
    // Null, empty and blank texts all end up here and leave the date unset.
    if (text.empty()) continue;
    const TDateTime date = TextToDate(text);
    // A text for which TextToDate gives MinDateTime also leaves the date unset; no error is
    // raised. Rounding down keeps whole days, as on saving.
    if (date != MinDateTime) *DateField(f, i) = std::floor(date);
  }
  PreferencesText = MemberText(User, "preferences");
  return f;
}

// Sends the user and returns whether the module accepted it. It does not call CheckAdvisorFields,
// so required fields have to be checked beforehand. On refusal UserID keeps its value, and a new
// user can be sent again with 0.
bool SaveAdvisor(TClientModuleVusk& Module, std::int32_t& UserID, const TAdvisorFields& Fields,
                 const TClientAdvisorPreferences& Preferences) {
  ordered_json user = UserJson(UserID, Fields, Preferences);
  if (!Module.AddOrUpdateUser(user)) return false;
  // For a new user the id is read back from the object after the call, so AddOrUpdateUser has to
  // put the server's id there. An existing user's id is left alone. A value that is not a number
  // would make get throw, at a point where the module has already reported success.
  if (UserID == 0) UserID = user["id"].get<std::int32_t>();
  return true;
}

// One model stands for its whole family when materials and colours are listed.
// FillPreferenceCombos and FillFamilyColors both ask here, so the colours offered belong to the
// same model as the materials; changing a number changes both lists.
TModel ReferenceModel(TPreferenceFamily Family) {
  switch (Family) {
    case TPreferenceFamily::RigidUni: return static_cast<TModel>(4);
    case TPreferenceFamily::RigidMulti: return static_cast<TModel>(11);
    case TPreferenceFamily::Flexible: return static_cast<TModel>(19);
    case TPreferenceFamily::Orthok: return static_cast<TModel>(31);
  }
  return lmUnknown;
}

// Fills the lists whose content does not depend on another selection. The colour lists are left
// out, because they depend on the chosen material and are filled by FillFamilyColors. Null
// controls are skipped, so a dialog may provide just some of them.
void FillPreferenceCombos(TAdvisorPreferenceControls& C) {
  using P = TClientAdvisorPreferences;
  if (C.ScaleVL) P::FillComboVisualAcuityScale(*C.ScaleVL, vasVL);
  if (C.ScaleVP) P::FillComboVisualAcuityScale(*C.ScaleVP, vasVP);
  if (C.ParallelBitoricInput) P::FillComboParallelBitoricInput(*C.ParallelBitoricInput);
  if (C.FirstIntentionDiameter) P::FillComboFirstIntentionDiameter(*C.FirstIntentionDiameter);
  if (C.Topograph) P::FillComboTopographs(*C.Topograph);
  if (C.RigidUni) P::FillComboPreferedLensRigidUni(*C.RigidUni);
  if (C.RigidMulti) P::FillComboPreferedLensRigidMulti(*C.RigidMulti);
  for (TPreferenceFamily family : Families)
    if (IComboSink* material = Family(C, family).Material) P::FillComboMaterials(*material, ReferenceModel(family));
  if (C.VOKMyopia) P::FillComboPreferedLensVOKMyopia(*C.VOKMyopia);
}

// Rebuilds the right and left colour lists of a family from the material selected at that moment.
// It must therefore run again after the material changes, and the wanted colours can be selected
// only afterwards.
void FillFamilyColors(TAdvisorPreferenceControls& C, TPreferenceFamily F) {
  const TFamilyControls family = Family(C, F);
  const std::uint8_t material = StrToRecMaterial(SelectedTagString(family.Material));
  const auto fill = [&](IComboSink* combo, TEyeSide side) {
    if (!combo) return;
    // Without a known material there are no colours to offer; the list is emptied so that the
    // colours of the previous material cannot be picked.
    if (material == NoMaterialOrColor) {
      TComboChangesHeld held(*combo);
      combo->Clear();
      return;
    }
    TClientAdvisorPreferences::FillComboColors(*combo, ReferenceModel(F), static_cast<TRecMaterials>(material), side,
                                               -1);
  };
  // Both sides use the same material but have separate lists, so the right and the left lens can
  // have different colours.
  fill(family.ColorOD, esRight);
  fill(family.ColorOG, esLeft);
}

void ShowPreferences(const TClientAdvisorPreferences& P, std::int32_t Topograph, TAdvisorPreferenceControls& C) {
  SelectTag(C.Topograph, Topograph);
  SelectTag(C.ScaleVL, static_cast<int>(P.VisualAcuityScaleVL));
  SelectTag(C.ScaleVP, static_cast<int>(P.VisualAcuityScaleVP));
  // The "nothing stored" value is turned into -1, the tag that SelectedTag reports for no
  // selection. SelectedByte turns -1 back into NoMaterialOrColor, so an unset preference survives
  // showing and reading.
  SelectTag(C.ParallelBitoricInput, P.ParallelBitoricInput == NoMaterialOrColor ? -1 : P.ParallelBitoricInput);
  SelectTag(C.RigidUni, P.PreferedLensRigidUni);
  SelectTag(C.RigidMulti, P.PreferedLensRigidMulti);
  SelectTag(C.VOKMyopia, P.PreferedLensVOKMyopia);
  if (C.FirstIntentionDiameter)
    C.FirstIntentionDiameter->SetItemIndex(P.GetIndexFirstIntention(*C.FirstIntentionDiameter));
  // Each row holds material, right colour and left colour, in this order; the loop below relies on
  // positions 0, 1 and 2.
  const std::pair<TPreferenceFamily, std::array<std::uint8_t, 3>> stored[] = {
      {TPreferenceFamily::RigidUni,
       {P.DefaultMaterialRigidUni, P.DefaultMaterialRigidUniColorOD, P.DefaultMaterialRigidUniColorOG}},
      {TPreferenceFamily::RigidMulti,
       {P.DefaultMaterialRigidMulti, P.DefaultMaterialRigidMultiColorOD, P.DefaultMaterialRigidMultiColorOG}},
      {TPreferenceFamily::Flexible,
       {P.DefaultMaterialFlexible, P.DefaultMaterialFlexibleColorOD, P.DefaultMaterialFlexibleColorOG}},
      {TPreferenceFamily::Orthok,
       {P.DefaultMaterialOrthok, P.DefaultMaterialOrthokColorOD, P.DefaultMaterialOrthokColorOG}},
  };
  // The order inside the loop matters: the material is selected first because FillFamilyColors
  // reads that selection, and the colours come last because their items exist only once the list
  // has been rebuilt.
  for (const auto& [family, values] : stored) {
    const TFamilyControls controls = Family(C, family);
    if (controls.Material) {
      TComboChangesHeld held(*controls.Material);
      SelectTagString(controls.Material, RecMaterialToStr(values[0]));
    }
    FillFamilyColors(C, family);
    SelectTagString(controls.ColorOD, RecColorToStr(values[1]));
    SelectTagString(controls.ColorOG, RecColorToStr(values[2]));
  }
  // These three flags are plain values inside C and not controls, which is why C is taken as
  // non-const; the caller still has to carry them over to what is on screen.
  C.MyopiaControl = P.MyopiaControl;
  C.ProgressiveQuorelDiameter = P.ProgressiveQuorelDiameter;
  C.OptionalParameters = P.OptionalParameters;
}

// The counterpart of ShowPreferences. A null or unselected control does not keep the value from
// Base: it is read as "nothing chosen" and overwrites it.
TClientAdvisorPreferences PreferencesFromControls(const TAdvisorPreferenceControls& C,
                                                  const TClientAdvisorPreferences& Base) {
  // Starting from a copy keeps the settings that have no control here, such as
  // DefaultMaterialFlexibleColorOD and DefaultMaterialFlexibleColorOG.
  TClientAdvisorPreferences p = Base;
  p.Topograph = SelectedTag(C.Topograph);
  p.VisualAcuityScaleVL = static_cast<TVisualAcuityScale>(SelectedByte(C.ScaleVL));
  p.VisualAcuityScaleVP = static_cast<TVisualAcuityScale>(SelectedByte(C.ScaleVP));
  p.ParallelBitoricInput = SelectedByte(C.ParallelBitoricInput);
  p.PreferedLensRigidUni = SelectedTag(C.RigidUni);
  p.PreferedLensRigidMulti = SelectedTag(C.RigidMulti);
  p.PreferedLensVOKMyopia = SelectedTag(C.VOKMyopia);
  const IComboSink* diameter = C.FirstIntentionDiameter;
  // NaN marks "no diameter chosen". It compares unequal to everything, itself included, so code
  // that reads the field has to test it with std::isnan and not with ==.
  p.FirstIntentionDiameter = diameter && diameter->ItemIndex() >= 0 ? diameter->ItemTagFloat(diameter->ItemIndex())
                                                                    : std::numeric_limits<float>::quiet_NaN();
  // Materials and colours are identified by the tag string of their item and converted back to
  // their codes here, the reverse of RecMaterialToStr and RecColorToStr in ShowPreferences.
  const auto material = [](const IComboSink* c) {
    return static_cast<TRecMaterials>(StrToRecMaterial(SelectedTagString(c)));
  };
  const auto color = [](const IComboSink* c) { return static_cast<TRecColors>(StrToRecColor(SelectedTagString(c))); };
  p.DefaultMaterialRigidUni = material(C.MaterialRigidUni);
  p.DefaultMaterialRigidUniColorOD = color(C.ColorODRigidUni);
  p.DefaultMaterialRigidUniColorOG = color(C.ColorOGRigidUni);
  p.DefaultMaterialRigidMulti = material(C.MaterialRigidMulti);
  p.DefaultMaterialRigidMultiColorOD = color(C.ColorODRigidMulti);
  p.DefaultMaterialRigidMultiColorOG = color(C.ColorOGRigidMulti);
  // The material alone is read for this family, since it has no colour controls; its two colours
  // stay as they were in Base.
  p.DefaultMaterialFlexible = material(C.MaterialFlexible);
  p.DefaultMaterialOrthok = material(C.MaterialOrthok);
  p.DefaultMaterialOrthokColorOD = color(C.ColorODOrthok);
  p.DefaultMaterialOrthokColorOG = color(C.ColorOGOrthok);
  p.MyopiaControl = C.MyopiaControl;
  p.ProgressiveQuorelDiameter = C.ProgressiveQuorelDiameter;
  p.OptionalParameters = C.OptionalParameters;
  return p;
}
