/*
 * Keeps the rows and selection of the practitioner list and decides whether a deletion or a choice
 * may go ahead. Fill loads Rows and sets Selected, an index that CheckSelect tests and RemoveRow
 * keeps on its row. CheckDelete picks the outcome, which DeleteMessage turns into text.
 */
#include "UnitFormAdvisorSelectionFlow.h"

#include "UnitClientModuleVusk.h"
#include "UnitCommonTypes.h"

void TAdvisorSelectionFlow::Fill(TClientModuleVusk& Module, std::int32_t SelectId) {
  // Collected apart, so an exception from the module leaves the old Rows and Selected as they
  // were.
  std::vector<TUserRow> rows;
  Module.FillUsers([&rows](const std::string& Fullname, std::int32_t Id) { rows.push_back({Fullname, Id}); });
  Rows = std::move(rows);
  Selected = SelectId ? IndexOf(SelectId) : -1;
}

int TAdvisorSelectionFlow::IndexOf(std::int32_t Id) const {
  for (std::size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].Id == Id) return static_cast<int>(i);
  return -1;
}

TAdvisorSelectionFlow::TDeleteCheck TAdvisorSelectionFlow::CheckDelete(std::int32_t UserId,
                                                                       const nlohmann::ordered_json& Wearers) const {
  // The count comes first: a sole row that is also the current user gives UniqueUser.
  if (Rows.size() == 1) return TDeleteCheck::UniqueUser;
  if (UserId == ActiveUserID) return TDeleteCheck::CurrentUser;
  // contains goes before operator[], which must not get a missing key on a const json.
  if (Wearers.is_object() && Wearers.contains("wearers") && Wearers["wearers"].is_array() &&
      !Wearers["wearers"].empty())
    return TDeleteCheck::HasWearers;
  return TDeleteCheck::Confirm;
}

std::string TAdvisorSelectionFlow::DeleteMessage(TDeleteCheck Check, const std::string& Name) {
  switch (Check) {
    case TDeleteCheck::UniqueUser: return TranslateConstant("UniqueUserDeleteFailed");
    case TDeleteCheck::CurrentUser: return TranslateConstant("CurrentUserDeleteFailed");
    case TDeleteCheck::HasWearers: return TranslateConstant("DeleteUserWithWearersFailed");
    case TDeleteCheck::Confirm: break;
  }
  std::string text = TranslateConstant("DeleteUserMsg");
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, Name);
  return text;
}

std::string TAdvisorSelectionFlow::CheckSelect() const {
  if (Rows.empty()) return "CreateAndSelectUser";
  if (Selected < 0 || Selected >= int(Rows.size())) return "SelectUserMsg";
  return {};
}

// With ids 10, 20, 30 and Selected 2, removing 10 gives 1 and removing 30 gives -1.
void TAdvisorSelectionFlow::RemoveRow(std::int32_t Id) {
  const int index = IndexOf(Id);
  if (index < 0) return;
  Rows.erase(Rows.begin() + index);
  if (Selected == index)
    Selected = -1;
  else if (Selected > index)
    --Selected;
}
