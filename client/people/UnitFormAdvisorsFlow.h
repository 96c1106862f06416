#pragma once
// What the practitioner dialog does besides showing widgets: the country list, the checks of the required
// fields, the preference combos to and from the preferences record, the user JSON and its sending.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "UnitAdvisorPreferences.h"
#include "UnitDateUtils.h"
#include "UnitWidgetSeams.h"

class TClientModuleVusk;

// A user object of the server that lacks a member the dialog shows.
class EAdvisorUserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t CountryCount = 218;
// The countries' translation keys, in the list's order.
const std::array<const char*, CountryCount>& CountryList();
// The name of a country of the list in the interface language.
std::string CountryName(std::size_t Index);
// The name stored and printed for a country of the list: its French name, whatever the interface language.
std::string CountryStoredName(std::size_t Index);
// The country field's text as stored: a name of the list (in the interface language or in French) becomes its
// French name; a text of the practitioner's own stays as typed.
std::string CountryTextToStore(const std::string& Text);
// A stored country as the field shows it: the French name of a country of the list in the interface language.
std::string CountryTextToShow(const std::string& Stored);
// The first country whose name contains Typed (case counts); -1 when none does or Typed is empty.
int CountryIndexContaining(std::string_view Typed);

struct TAdvisorFields {
  std::string Lastname, Firstname, PostalCode, City, Country, AccountNumber, Phone, Phone2, Mail, Notes, Qualification,
      TextRigid, TextPliable, TextOrthok, TextScleral;
  // The maker's training dates; nothing for an empty date field.
  std::optional<TDateTime> Scleral, QuorelProgressive, VOK;
};

// The required fields, in the order they are checked.
enum class TAdvisorField { Lastname, Phone, AccountNumber, PostalCode, City };

struct TAdvisorFieldProblem {
  TAdvisorField Field;
  // Translation key of the message.
  const char* MessageKey;
};

// The first required field that is empty after trimming; nothing when all are filled.
std::optional<TAdvisorFieldProblem> CheckAdvisorFields(const TAdvisorFields& Fields);

// The user JSON of AddOrUpdateUser: "id", the texts, the dates (ISO 8601 or ""), "preferences" as a string.
nlohmann::ordered_json UserJson(std::int32_t Id, const TAdvisorFields& Fields,
                                const TClientAdvisorPreferences& Preferences);
// The fields of a server's user object and the text of its "preferences"; a missing member raises
// EAdvisorUserError naming it.
TAdvisorFields FieldsFromUser(const nlohmann::ordered_json& User, std::string& PreferencesText);

// Sends the user. False when the server refused it (UserID unchanged); True and, for a new user, the
// server's id in UserID otherwise.
bool SaveAdvisor(TClientModuleVusk& Module, std::int32_t& UserID, const TAdvisorFields& Fields,
                 const TClientAdvisorPreferences& Preferences);

// The preference controls of the dialog.
struct TAdvisorPreferenceControls {
  IComboSink* Topograph = nullptr;
  IComboSink* ScaleVL = nullptr;
  IComboSink* ScaleVP = nullptr;
  IComboSink* ParallelBitoricInput = nullptr;
  IComboSink* RigidUni = nullptr;
  IComboSink* FirstIntentionDiameter = nullptr;
  IComboSink* MaterialRigidUni = nullptr;
  IComboSink* ColorODRigidUni = nullptr;
  IComboSink* ColorOGRigidUni = nullptr;
  IComboSink* RigidMulti = nullptr;
  IComboSink* MaterialRigidMulti = nullptr;
  IComboSink* ColorODRigidMulti = nullptr;
  IComboSink* ColorOGRigidMulti = nullptr;
  IComboSink* MaterialFlexible = nullptr;
  IComboSink* MaterialOrthok = nullptr;
  IComboSink* ColorODOrthok = nullptr;
  IComboSink* ColorOGOrthok = nullptr;
  IComboSink* VOKMyopia = nullptr;
  bool MyopiaControl = false;
  bool ProgressiveQuorelDiameter = false;
  bool OptionalParameters = false;
};

// The lens families of the preferences, each with its reference model.
enum class TPreferenceFamily { RigidUni, RigidMulti, Flexible, Orthok };
TModel ReferenceModel(TPreferenceFamily Family);

// Fills every preference combo (the colour combos stay empty until a material is chosen).
void FillPreferenceCombos(TAdvisorPreferenceControls& Controls);
// The two colour combos of a family with the tints of the material now selected in its material combo.
void FillFamilyColors(TAdvisorPreferenceControls& Controls, TPreferenceFamily Family);
// Shows the preferences; Topograph is the topographer to select (the user's, or the station's for a new user).
void ShowPreferences(const TClientAdvisorPreferences& Preferences, std::int32_t Topograph,
                     TAdvisorPreferenceControls& Controls);
// The preferences the controls show, over a copy of Base (the fields no control shows stay as Base has them).
TClientAdvisorPreferences PreferencesFromControls(const TAdvisorPreferenceControls& Controls,
                                                  const TClientAdvisorPreferences& Base);
