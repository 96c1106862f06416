/*
 * Answers the client's service calls from fields that a test sets. Each call is counted before
 * anything else, so one that throws still counts. Only the user-mode, table structure and user
 * data calls pass through FailIfAsked; the others answer even while ServerError is set.
 */
#include "FakeClientServices.h"

#include <stdexcept>

TAdvisorType FakeClientServices::AdvisorType() {
  ++AdvisorTypeCalls;
  FailIfAsked();
  return Mode;
}
bool FakeClientServices::IsOstrevane() {
  ++IsOstrevaneCalls;
  FailIfAsked();
  return Mode == TAdvisorType::atOstrevane;
}
nlohmann::ordered_json FakeClientServices::TableStructure(const std::string& TableName) {
  ++TableStructureCalls;
  // Noted before the failure check, so a test can see what a failed request asked for.
  LastTableName = TableName;
  FailIfAsked();
  return TableStructureAnswer;
}
nlohmann::ordered_json FakeClientServices::UserData(std::int32_t UserId) {
  ++UserDataCalls;
  LastUserId = UserId;
  FailIfAsked();
  return Users.empty() ? UserDataAnswer : Users.at(UserId);
}
TAdvisorPreferences FakeClientServices::AdvisorPreferences() {
  ++AdvisorPreferencesCalls;
  return Preferences;
}
std::vector<TModel> FakeClientServices::PartnerModels() {
  ++PartnerModelsCalls;
  return Models;
}
bool FakeClientServices::IsFromKera(TControlRef Control) {
  ++IsFromKeraCalls;
  for (TControlRef kera : KeraControls)
    if (kera == Control) return true;
  return false;
}
TControlRef FakeClientServices::ComboBoxModels() {
  ++ComboBoxModelsCalls;
  return ModelCombo;
}
IEyeRecordServices* FakeClientServices::EyeRecord(TEyeSide EyeSide) {
  ++EyeRecordCalls;
  // A closed record wins over everything else, even when Record is set.
  if (!RecordOpen) return nullptr;
  if (Record) return Record;
  return EyeSide == esLeft ? static_cast<IEyeRecordServices*>(&LeftEye) : &RightEye;
}

void FakeClientServices::FailIfAsked() const {
  if (!ServerError.empty()) throw std::runtime_error(ServerError);
}
