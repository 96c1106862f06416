#pragma once
// What the practitioner list does besides showing widgets: its rows, the checks before a practitioner is
// deleted and the rules of the selection.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class TClientModuleVusk;

struct TUserRow {
  std::string Name;
  std::int32_t Id = 0;
};

class TAdvisorSelectionFlow {
 public:
  enum class TDeleteCheck { UniqueUser, CurrentUser, HasWearers, Confirm };

  std::vector<TUserRow> Rows;
  // Row index; -1 none.
  int Selected = -1;
  // The main window's current practitioner.
  std::int32_t ActiveUserID = 0;
  bool Reload = false;

  // The rows from the server; the row of SelectId selected (none for 0 or an id not listed).
  void Fill(TClientModuleVusk& Module, std::int32_t SelectId = 0);
  // The refusal or the confirmation due before deleting that practitioner, given the "wearers" answer of
  // WearersList for it.
  TDeleteCheck CheckDelete(std::int32_t UserId, const nlohmann::ordered_json& Wearers) const;
  // The message of a check (the confirmation formatted with the row's name).
  static std::string DeleteMessage(TDeleteCheck Check, const std::string& Name);
  // "Sélectionner": the translation key of the message to show; empty when the selection is accepted.
  std::string CheckSelect() const;
  // The row of that practitioner leaves the list (the selection follows its row).
  void RemoveRow(std::int32_t Id);
  int IndexOf(std::int32_t Id) const;
  std::int32_t SelectedId() const { return Selected >= 0 && Selected < int(Rows.size()) ? Rows[Selected].Id : 0; }
};
