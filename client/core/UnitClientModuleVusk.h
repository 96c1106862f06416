#pragma once
// The client's REST module: it owns the connection to the practice's server and the one proxy, and offers the
// operations the rest of the client calls (argument packing, "error" answers, the installation's user mode).
// Every call is blocking and made from the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitClientServices.h"
#include "UnitCommonTypes.h"
#include "UnitServerMethodsVuskClient.h"

// Who holds the lock of a record, as IsLockedRecord tells it.
struct TRecordHolder {
  bool Locked = false;
  // The practitioner named in the first lock row ("first last").
  std::string Advisor;
  // Where: the holder station's name (its address for a station that names none); empty when the server does not
  // keep stations.
  std::string StationName;
  // The first holder is this station itself (a lock it left, for one).
  bool ThisStation = false;
  // A lock taken now is this station's own, to be removed at the close: the record is free, or the server keeps
  // one lock per station (an older server keeps one for all, which the close would take from its holder).
  bool CanHoldOwnLock = false;
};

// This station as it names itself to the server: "StationId" of the settings store (32 hexadecimal digits,
// made at the first call), a blank and the machine's host name. Empty when the store cannot keep it.
std::string StationIdentity();
// The holder of an IsLockedRecord answer, seen from the station named Station.
TRecordHolder RecordHolderOf(const nlohmann::ordered_json& Answer, const std::string& Station);

// The callback of FillUsers: one practitioner's full name and id.
using TAdvisorData = std::function<void(const std::string& Fullname, std::int32_t Id)>;

class TClientModuleVusk {
 public:
  using json = nlohmann::ordered_json;

  TClientModuleVusk();
  ~TClientModuleVusk();
  TClientModuleVusk(const TClientModuleVusk&) = delete;
  TClientModuleVusk& operator=(const TClientModuleVusk&) = delete;

  // Host empty until the server probe has found the server.
  TRestConnection DSRestConnection1;
  // The maker's advanced mode of this run (set by the main window).
  bool IsAdvancedMode = false;

  // Takes the installation key ("ServerKey" of the settings store) and this station's identity
  // (StationIdentity) for the calls to come.
  void ReadInstallationKey();

  // The one proxy, created at the first call.
  TServerMethodsVuskClient& ServerMethodsVuskClient() { return GetServerMethodsVuskClient(); }
  TServerMethodsVuskClient& GetServerMethodsVuskClient();

  // The partner's fixed user mode when it has one, else the server's answer: one request at every call.
  TAdvisorType AdvisorType();
  bool IsOstrevane();
  // True when the server answers, False on any failure.
  bool Enabled();

  void FillUsers(const TAdvisorData& AdvisorData);
  json UserData(std::int32_t UserID);
  // False, after showing the server's refusal, when the server did not store the practitioner; True and the
  // stored id in JsonUser's "id" otherwise.
  bool AddOrUpdateUser(json& JsonUser);
  void DeleteUser(std::int32_t UserID);
  json WearersList(std::int32_t UserId);
  json WearerData(std::int32_t WearerID);
  // As AddOrUpdateUser, for a wearer ("wearer_id").
  bool AddOrUpdateWearer(json& JsonWearer);
  void DeleteWearer(std::int32_t WearerID);
  json GetWearerRecords(std::int32_t WearerId);
  json GetWearerRecord(std::int32_t RecordId, std::int32_t Track);
  // An "error" answer raises EServerAnswerError with the server's text.
  json DeleteRecord(std::int32_t RecordId);
  json DeleteFollowUp(std::int32_t RecordId, std::int32_t Position);
  json SaveTopography(const json& Topography);
  // Passed on unchanged, "error" included (the caller shows an empty topography then).
  json LoadTopography(std::int32_t EyeId, std::int32_t Position);
  json DeleteTopography(std::int32_t EyeId, std::int32_t Position);
  // The "notes" text; an answer without it raises EServerAnswerError.
  std::string GetRecordNotes(std::int32_t RecordId);
  void UpdateRecordNotes(std::int32_t RecordId, const std::string& RecordNotes);
  TRecordHolder RecordHolder(std::int32_t RecordId);
  void LockRecord(std::int32_t RecordId, std::int32_t UserId);
  void UnLockRecord(std::int32_t RecordId);
  json FullRecordForExport(std::int32_t RecordId, const std::string& Comment, bool IncludeTopographies);
  json AddFullImport(const json& WearerRecord);
  json WearersLike(const std::string& Firstname, const std::string& Lastname, const std::string& Birthdate);
  json WearersLikeList(const std::string& Firstname, const std::string& Lastname);
  std::vector<std::int32_t> UsersFromAccountNumber(const std::string& AccountNumber);
  std::vector<std::int32_t> UsersFromParameters(const std::string& Account, const std::string& Lastname,
                                                const std::string& Firstname, const std::string& Phone);
  json ExportOrPrintInfos(std::int32_t RecordId);
  void UpdateRecordDates(std::int32_t RecordId, const std::string& LastPrint, const std::string& LastExport);
  json TableStructure(const std::string& Tablename);

 private:
  bool AddOrUpdate(const char* Method, const char* IdMember, bool WithErrorText, json& Object);

  std::unique_ptr<TServerMethodsVuskClient> FServerMethodsVuskClient;
};

// The one module of the client, created by the main block; nullptr before.
extern TClientModuleVusk* ClientModuleVusk;

// What the fitting core asks of the client, answered by a module and the current preferences. The record
// editor's part (input groups, the model combo, the eye controllers) is the editor's: a subclass there
// answers it; here no control belongs to a group and no record is open.
class TClientModuleServices : public IClientServices {
 public:
  explicit TClientModuleServices(TClientModuleVusk& Module) : FModule(Module) {}

  TAdvisorType AdvisorType() override { return FModule.AdvisorType(); }
  bool IsOstrevane() override { return FModule.IsOstrevane(); }
  nlohmann::ordered_json TableStructure(const std::string& TableName) override;
  nlohmann::ordered_json UserData(std::int32_t UserId) override { return FModule.UserData(UserId); }
  TAdvisorPreferences AdvisorPreferences() override;
  std::vector<TModel> PartnerModels() override;
  bool IsFromKera(TControlRef) override { return false; }
  TControlRef ComboBoxModels() override { return nullptr; }
  IEyeRecordServices* EyeRecord(TEyeSide) override { return nullptr; }

 private:
  TClientModuleVusk& FModule;
};
