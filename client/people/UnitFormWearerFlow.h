#pragma once
// What the wearer dialog does besides showing widgets: loading, the required last name, the layer of wearers
// with the same names before a new one is saved, and the saving.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitDateUtils.h"

class TClientModuleVusk;

struct TWearerFields {
  std::string Firstname, Lastname;
  // "dd/mm/yyyy" on every station, or empty.
  std::string Birthdate;
  std::string Notes;
};

struct TWearerDuplicate {
  std::string Text;  // first name, a blank, last name
  std::int32_t Id = 0;
};

// The stored form of a birth date.
std::string BirthdateText(TDateTime Date);

class TWearerFlow {
 public:
  enum class TStep { Editing, Duplicates, Accepted };

  TWearerFlow(TClientModuleVusk& Module, std::int32_t WearerID, std::int32_t UserId);

  bool NewWearer() const { return FNewWearer; }
  TStep Step() const { return FStep; }
  const std::vector<TWearerDuplicate>& Duplicates() const { return FDuplicates; }

  // The stored wearer (an existing one only).
  TWearerFields Load();
  // "Enregistrer": the translation key of the message to show when the last name is empty; otherwise empty, and
  // the step is Accepted, or Duplicates when a new wearer has namesakes (asked of the server).
  std::string Save(const TWearerFields& Fields);
  // The answer of WearersLikeList for a new wearer: Duplicates when it lists anyone, else Accepted.
  void TakeNamesakes(const nlohmann::ordered_json& Answer);
  // The buttons of the duplicates layer.
  void ConfirmNew();
  void CancelNew();
  // A save that did not reach the server: back to editing, the namesakes asked again at the next save.
  void Retry() { FStep = TStep::Editing; }
  // Once accepted: sends the wearer. False when the server refused it (WearerID unchanged).
  bool Send(const TWearerFields& Fields, std::int32_t& WearerID);

  nlohmann::ordered_json WearerJson(const TWearerFields& Fields) const;

 private:
  TClientModuleVusk& FModule;
  std::int32_t FWearerID;
  std::int32_t FUserId;
  bool FNewWearer;
  TStep FStep = TStep::Editing;
  std::vector<TWearerDuplicate> FDuplicates;
};
