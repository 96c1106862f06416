/*
 * Holds the state of editing one wearer, without any widget. Save() checks the last name and moves
 * the step from Editing to Accepted, or to Duplicates when the server lists namesakes of a new
 * wearer. ConfirmNew() and CancelNew() lead out of Duplicates, and Send() works only in Accepted.
 * The wearer travels as JSON, with the id kept here and the texts passed in by the caller.
 */
#include "UnitFormWearerFlow.h"

#include <cstdio>

#include "TextHelpers.h"
#include "UnitClientModuleVusk.h"

using nlohmann::ordered_json;

namespace {

// A member that is absent, null or not a string reads as empty, so an incomplete answer raises
// nothing.
std::string TextMember(const ordered_json& Object, const char* Name) {
  if (Object.is_object() && Object.contains(Name) && Object[Name].is_string()) return Object[Name].get<std::string>();
  return {};
}

}  // namespace

// The fifth of March 2012 gives "05/03/2012", whatever the station's regional settings.
std::string BirthdateText(TDateTime Date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(Date, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
  return text;
}

TWearerFlow::TWearerFlow(TClientModuleVusk& Module, std::int32_t WearerID, std::int32_t UserId)
    : FModule(Module), FWearerID(WearerID), FUserId(UserId), FNewWearer(WearerID == 0) {}

TWearerFields TWearerFlow::Load() {
  const ordered_json wearer = FModule.WearerData(FWearerID);
  TWearerFields f;
  f.Firstname = TextMember(wearer, "wearer_firstname");
  f.Lastname = TextMember(wearer, "wearer_lastname");
  f.Birthdate = TextMember(wearer, "wearer_birthdate");
  f.Notes = TextMember(wearer, "wearer_notes");
  return f;
}

std::string TWearerFlow::Save(const TWearerFields& Fields) {
  // A last name of blanks only counts as empty, and the step does not change.
  if (Trim(Fields.Lastname).empty()) return "WearerLastnameNeeded";
  if (FNewWearer) {
    TakeNamesakes(FModule.WearersLikeList(Fields.Firstname, Fields.Lastname));
    return {};
  }
  FStep = TStep::Accepted;
  return {};
}

void TWearerFlow::TakeNamesakes(const ordered_json& Answer) {
  FDuplicates.clear();
  if (Answer.is_object() && Answer.contains("wearers_list") && Answer["wearers_list"].is_array()) {
    for (const auto& w : Answer["wearers_list"]) {
      TWearerDuplicate d;
      d.Text = TextMember(w, "Firstname") + " " + TextMember(w, "Lastname");
      // An entry without an integer id is still listed, with id 0, so a namesake is not hidden
      // from the practitioner.
      if (w.is_object() && w.contains("id") && w["id"].is_number_integer()) d.Id = w["id"].get<std::int32_t>();
      FDuplicates.push_back(std::move(d));
    }
  }
  // An answer without a usable "wearers_list" counts as no namesakes, and the wearer is accepted.
  FStep = FDuplicates.empty() ? TStep::Accepted : TStep::Duplicates;
}

void TWearerFlow::ConfirmNew() {
  if (FStep == TStep::Duplicates) FStep = TStep::Accepted;
}

void TWearerFlow::CancelNew() {
  if (FStep == TStep::Duplicates) FStep = TStep::Editing;
}

ordered_json TWearerFlow::WearerJson(const TWearerFields& Fields) const {
  ordered_json js = ordered_json::object();
  js["id"] = FWearerID;
  js["advisor_id"] = FUserId;
  js["wearer_firstname"] = Fields.Firstname;
  js["wearer_lastname"] = Fields.Lastname;
  js["wearer_birthdate"] = Fields.Birthdate;
  js["wearer_notes"] = Fields.Notes;
  return js;
}

bool TWearerFlow::Send(const TWearerFields& Fields, std::int32_t& WearerID) {
  if (FStep != TStep::Accepted) return false;
  ordered_json wearer = WearerJson(Fields);
  if (!FModule.AddOrUpdateWearer(wearer)) return false;
  // The id is read back from the same JSON object that was handed over, which is how a new
  // wearer's id comes back.
  WearerID = wearer["id"].get<std::int32_t>();
  // Remembered so that a later sending carries this id instead of 0.
  FWearerID = WearerID;
  return true;
}
