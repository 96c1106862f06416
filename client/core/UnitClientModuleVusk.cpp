/*
 * Carries the client's calls to the practice's server. A request goes through one proxy, made on
 * first use over the connection object that the module owns, and that connection also holds the
 * installation key and the station's identity, so ReadInstallationKey belongs before the calls
 * that need them. Many methods hand the JSON answer back as it came; others check its shape with
 * the helpers at the top and raise a fault that names the method and the member. The lock
 * functions rest on the identity text built here: RecordHolderOf takes apart what StationIdentity
 * puts together.
 */
#include "UnitClientModuleVusk.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "ServerRefusal.h"

#include "UnitAdvisorPreferences.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitJSONObjectHelper.h"
#include "UnitLog.h"
#include "UnitSettings.h"

using json = nlohmann::ordered_json;

TClientModuleVusk* ClientModuleVusk = nullptr;

namespace {

// The result is a reference into Answer, so the caller must keep the answer in a variable for as
// long as it uses the member. The test for the name has to come first, because the const
// operator[] of nlohmann::json must not be given a missing key.
const json& AnswerMember(const json& Answer, const char* Method, const char* Name) {
  if (!Answer.is_object() || !Answer.contains(Name))
    throw ServerAnswerFault(std::string(Method) + ": the answer has no \"" + Name + "\"");
  return Answer[Name];
}

// Takes a JSON integer, or a text that is a number from end to end: 42 and "42" both give 42.
std::int32_t AnswerInteger(const json& Value, const char* Method, const char* Name) {
  if (Value.is_number_integer()) return Value.get<std::int32_t>();
  if (Value.is_string()) {
    // Identifiers that travel as texts.
    const std::string text = Value.get<std::string>();
    // stol throws for a text without digits or beyond the range of long. The empty handler sends
    // these cases to the same fault as any other wrong value.
    try {
      size_t used = 0;
      const long n = std::stol(text, &used);
      // stol stops at the first character it cannot use: "42a" gives used = 2 against a size of 3
      // and is refused instead of passing as 42.
      if (used == text.size()) return static_cast<std::int32_t>(n);
    } catch (const std::exception&) {
    }
  }
  throw ServerAnswerFault(std::string(Method) + ": \"" + Name + "\" is no integer: " + Value.dump());
}

// Turns 16 random bytes into 32 lowercase digits, the high half of each byte first: the byte 0xA7
// becomes "a7".
std::string NewStationId() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may deliver fewer bytes than asked for, so each round asks for the rest, behind
    // those already there.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // A call interrupted by a signal is repeated; any other failure is thrown, and StationIdentity
    // catches it.
    if (n < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category());
    if (n < 0) continue;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char b : bytes) {
    id += Hex[b >> 4];
    id += Hex[b & 15];
  }
  return id;
}

// Two digits for each of the 16 bytes of NewStationId, so the two must change together.
// RecordHolderOf also uses this length to tell an identity from an address.
constexpr std::size_t StationIdLength = 32;

}  // namespace

std::string StationIdentity() {
  try {
    std::string id = Settings().ReadOrCreateStoredText("StationId", NewStationId);
    // isxdigit is undefined for negative values, which a plain char can hold, hence the cast.
    const bool hex = id.size() == StationIdLength && std::all_of(id.begin(), id.end(), [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c));
                     });
    // A stored text of another shape is replaced for good. The station then has a new identity,
    // and a lock noted under the old text no longer counts as its own.
    if (!hex) {
      id = NewStationId();
      Settings().WriteStoredText("StationId", id);
    }
    // The buffer starts as zeros and gethostname gets one byte less, so the name ends with a zero
    // even when it is cut.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    // Unfit characters are dropped, not replaced. Blanks go too, which leaves the one after the id
    // as the only blank in the identity; RecordHolderOf splits there.
    std::string name;
    // Printable ASCII only: the header carries nothing else.
    for (const char* c = host; *c && name.size() < 64; ++c)
      if (*c > 0x20 && *c < 0x7F) name += *c;
    return name.empty() ? id : id + " " + name;
  } catch (const std::exception& e) {
    // Without an identity the client still works, but RecordHolderOf can then never report a lock
    // as this station's.
    Logger().LogWarn(std::string("The station's identity cannot be kept: ") + e.what());
    return {};
  }
}

TRecordHolder RecordHolderOf(const json& Answer, const std::string& Station) {
  TRecordHolder holder;
  if (!Answer.is_object()) throw ServerAnswerFault("IsLockedRecord: the answer is no object");
  const auto locked = Answer.find("locked");
  // An answer without a clear yes or no is a fault; read as false, it would show a locked record
  // as free.
  if (locked == Answer.end() || !locked->is_boolean()) throw ServerAnswerFault("IsLockedRecord: no \"locked\"");
  holder.Locked = locked->get<bool>();
  (void)TryGetString(Answer, "advisor", holder.Advisor);
  std::string station;
  // The mere presence of "station" shows that the server keeps one lock per station. For a free
  // record the question does not arise, so it counts as true either way.
  holder.CanHoldOwnLock = TryGetString(Answer, "station", station) || !holder.Locked;
  if (!holder.Locked) return holder;
  // "id name" for a station that names itself, else the address the server saw.
  const std::string id = Station.substr(0, Station.find(' '));
  // Without a blank, find gives npos and substr returns the whole text, so an address is compared
  // and shown as it is.
  const std::string heldBy = station.substr(0, station.find(' '));
  // The test for an empty id matters: a station without identity and an answer without "station"
  // would otherwise be equal, both being empty.
  holder.ThisStation = !id.empty() && heldBy == id;
  const auto blank = station.find(' ');
  // A first word of 32 characters followed by a blank marks a named station: 32 digits and "
  // desk2" have the blank at 32, and the name "desk2" starts at 33. Any other text is shown whole.
  const bool named = heldBy.size() == StationIdLength && blank != std::string::npos;
  holder.StationName = named ? station.substr(blank + 1) : station;
  return holder;
}

TClientModuleVusk::TClientModuleVusk() = default;
TClientModuleVusk::~TClientModuleVusk() = default;

// RecordHolder later compares lock holders with the Station set here, so before this call it
// cannot recognise the station's own lock.
void TClientModuleVusk::ReadInstallationKey() {
  DSRestConnection1.Key = Settings().ReadStoredText("ServerKey");
  DSRestConnection1.Station = StationIdentity();
}

// The test and the creation are not guarded by a lock; this relies on all calls coming from the
// GUI thread.
TServerMethodsVuskClient& TClientModuleVusk::GetServerMethodsVuskClient() {
  if (!FServerMethodsVuskClient)
    FServerMethodsVuskClient = std::make_unique<TServerMethodsVuskClient>(DSRestConnection1);
  return *FServerMethodsVuskClient;
}

// Of the built-in records, partner 0 holds -1 and so asks the server, while partner 1 holds 1 and
// gets that ordinal without a request.
TAdvisorType TClientModuleVusk::AdvisorType() {
  const std::int32_t override = Config().PartnerData().AdvisorTypeOverride;
  if (override != -1) return static_cast<TAdvisorType>(static_cast<std::uint8_t>(override & 0xFF));
  return static_cast<TAdvisorType>(static_cast<std::uint8_t>(GetServerMethodsVuskClient().AdvisorType()));
}

bool TClientModuleVusk::IsOstrevane() { return AdvisorType() == TAdvisorType::atOstrevane; }

// Asks the proxy directly and not through AdvisorType above, which with a fixed user mode would
// answer without reaching the server.
bool TClientModuleVusk::Enabled() {
  try {
    (void)GetServerMethodsVuskClient().AdvisorType();
    return true;
  } catch (...) {
    return false;
  }
}

// The callback runs while the list is being read, so an entry with a bad id raises only after the
// entries before it have been handed over.
void TClientModuleVusk::FillUsers(const TAdvisorData& AdvisorData) {
  const json list = GetServerMethodsVuskClient().GetUsersList();
  const json& users = AnswerMember(list, "GetUsersList", "users");
  if (!users.is_array()) throw ServerAnswerFault("GetUsersList: \"users\" is no array");
  for (const auto& user : users) {
    std::string name;
    // A missing or non-text name is passed on as an empty one, whereas the id is required.
    if (user.is_object() && user.contains("Fullname") && user["Fullname"].is_string()) name = user["Fullname"];
    AdvisorData(name, AnswerInteger(AnswerMember(user, "GetUsersList", "id"), "GetUsersList", "id"));
  }
}

json TClientModuleVusk::UserData(std::int32_t UserID) { return GetServerMethodsVuskClient().GetUserData(UserID); }

// Shared by users and wearers, whose answers differ in the member with the id. Object is changed
// only once a valid id has been read, so a refusal or a fault leaves it as it was.
bool TClientModuleVusk::AddOrUpdate(const char* Method, const char* IdMember, bool WithErrorText, json& Object) {
  const json answer = *GetServerMethodsVuskClient().Call(Method, {Object});
  std::string error;
  if (TryGetString(answer, "error", error)) {
    Logger().LogError(std::string(Method) + ": the server refused: " + error);
    const std::string failed = TranslateConstant("FailedActionMsg");
    // The log gets the server's text in both cases; the dialog shows it only when the caller asks,
    // as AddOrUpdateWearer does.
    ShowError(WithErrorText ? failed + "\r\n" + error : failed);
    // The caller's "id" stays as it was; the caller learns that nothing was stored.
    return false;
  }
  const std::int32_t id = AnswerInteger(AnswerMember(answer, Method, IdMember), Method, IdMember);
  // Assigning to an existing member of an ordered_json keeps its place, so after the erase "id"
  // always stands last.
  Object.erase("id");
  Object["id"] = id;
  return true;
}

bool TClientModuleVusk::AddOrUpdateUser(json& JsonUser) {
  return AddOrUpdate("InsertOrUpdateUser", "user_id", false, JsonUser);
}

bool TClientModuleVusk::AddOrUpdateWearer(json& JsonWearer) {
  return AddOrUpdate("InsertOrUpdateWearer", "wearer_id", true, JsonWearer);
}

void TClientModuleVusk::DeleteUser(std::int32_t UserID) { GetServerMethodsVuskClient().DeleteUser(UserID); }
json TClientModuleVusk::WearersList(std::int32_t UserId) { return GetServerMethodsVuskClient().GetWearersList(UserId); }
json TClientModuleVusk::WearerData(std::int32_t WearerID) {
  return GetServerMethodsVuskClient().GetWearerData(WearerID);
}
void TClientModuleVusk::DeleteWearer(std::int32_t WearerID) { GetServerMethodsVuskClient().DeleteWearer(WearerID); }
json TClientModuleVusk::GetWearerRecords(std::int32_t WearerId) {
  return GetServerMethodsVuskClient().GetWearerRecords(WearerId);
}
json TClientModuleVusk::GetWearerRecord(std::int32_t RecordId, std::int32_t Track) {
  return GetServerMethodsVuskClient().GetWearerRecord(RecordId, Track);
}

// A returned answer has passed the check for an "error" member. The topography calls below make no
// such check and leave it to their caller.
json TClientModuleVusk::DeleteRecord(std::int32_t RecordId) {
  json answer = GetServerMethodsVuskClient().DeleteRecord(RecordId);
  RaiseOnServerError(answer, "DeleteRecord");
  return answer;
}

json TClientModuleVusk::DeleteFollowUp(std::int32_t RecordId, std::int32_t Position) {
  json answer = GetServerMethodsVuskClient().DeleteFollowUp(RecordId, Position);
  RaiseOnServerError(answer, "DeleteFollowUp");
  return answer;
}

json TClientModuleVusk::SaveTopography(const json& Topography) {
  return GetServerMethodsVuskClient().InsertOrUpdateTopography(Topography);
}
json TClientModuleVusk::LoadTopography(std::int32_t EyeId, std::int32_t Position) {
  return GetServerMethodsVuskClient().LoadTopography(EyeId, Position);
}
json TClientModuleVusk::DeleteTopography(std::int32_t EyeId, std::int32_t Position) {
  return GetServerMethodsVuskClient().DeleteTopography(EyeId, Position);
}

std::string TClientModuleVusk::GetRecordNotes(std::int32_t RecordId) {
  // The answer needs a name of its own because notes refers into it; the text is copied out on
  // return.
  const json answer = GetServerMethodsVuskClient().GetRecordNotes(RecordId);
  const json& notes = AnswerMember(answer, "GetRecordNotes", "notes");
  if (!notes.is_string()) throw ServerAnswerFault("GetRecordNotes: \"notes\" is no text");
  return notes.get<std::string>();
}

// A single pair that begins with a string makes nlohmann build an object, here {"notes": "..."},
// the form GetRecordNotes reads.
void TClientModuleVusk::UpdateRecordNotes(std::int32_t RecordId, const std::string& RecordNotes) {
  GetServerMethodsVuskClient().UpdateRecordNotes(RecordId, json{{"notes", RecordNotes}});
}

TRecordHolder TClientModuleVusk::RecordHolder(std::int32_t RecordId) {
  return RecordHolderOf(GetServerMethodsVuskClient().IsLockedRecord(RecordId), DSRestConnection1.Station);
}

void TClientModuleVusk::LockRecord(std::int32_t RecordId, std::int32_t UserId) {
  GetServerMethodsVuskClient().LockRecord(RecordId, UserId);
}
void TClientModuleVusk::UnLockRecord(std::int32_t RecordId) { GetServerMethodsVuskClient().UnLockRecord(RecordId); }

json TClientModuleVusk::FullRecordForExport(std::int32_t RecordId, const std::string& Comment,
                                            bool IncludeTopographies) {
  return GetServerMethodsVuskClient().FullRecordForExport(RecordId, json{{"comment", Comment}}, IncludeTopographies);
}

json TClientModuleVusk::AddFullImport(const json& WearerRecord) {
  return GetServerMethodsVuskClient().AddFullImport(WearerRecord);
}

// All three members are sent even when empty; none is left out.
json TClientModuleVusk::WearersLike(const std::string& Firstname, const std::string& Lastname,
                                    const std::string& Birthdate) {
  json infos = json::object();
  infos["Firstname"] = Firstname;
  infos["Lastname"] = Lastname;
  infos["Birthdate"] = Birthdate;
  return GetServerMethodsVuskClient().WearersLike(infos);
}

json TClientModuleVusk::WearersLikeList(const std::string& Firstname, const std::string& Lastname) {
  json infos = json::object();
  infos["Firstname"] = Firstname;
  infos["Lastname"] = Lastname;
  return GetServerMethodsVuskClient().WearersLikeList(infos);
}

// Expects a flat array: [12, "15"] gives 12 and 15. One unusable id gives up the whole list.
std::vector<std::int32_t> TClientModuleVusk::UsersFromAccountNumber(const std::string& AccountNumber) {
  const json answer = GetServerMethodsVuskClient().UsersFromAccountNumber(json{{"AccountNumber", AccountNumber}});
  const json& ids = AnswerMember(answer, "UsersFromAccountNumber", "advisors_id");
  if (!ids.is_array()) throw ServerAnswerFault("UsersFromAccountNumber: \"advisors_id\" is no array");
  std::vector<std::int32_t> result;
  for (const auto& id : ids) result.push_back(AnswerInteger(id, "UsersFromAccountNumber", "advisors_id"));
  return result;
}

// Sends "UsersLike", whose array holds objects and not bare ids: [{"advisor_id": 12}] gives 12.
std::vector<std::int32_t> TClientModuleVusk::UsersFromParameters(const std::string& Account,
                                                                 const std::string& Lastname,
                                                                 const std::string& Firstname,
                                                                 const std::string& Phone) {
  json infos = json::object();
  infos["Account"] = Account;
  infos["Lastname"] = Lastname;
  infos["Firstname"] = Firstname;
  infos["Phone"] = Phone;
  const json answer = GetServerMethodsVuskClient().UsersLike(infos);
  const json& ids = AnswerMember(answer, "UsersLike", "advisors_id");
  if (!ids.is_array()) throw ServerAnswerFault("UsersLike: \"advisors_id\" is no array");
  std::vector<std::int32_t> result;
  for (const auto& element : ids)
    result.push_back(AnswerInteger(AnswerMember(element, "UsersLike", "advisor_id"), "UsersLike", "advisor_id"));
  return result;
}

json TClientModuleVusk::ExportOrPrintInfos(std::int32_t RecordId) {
  return GetServerMethodsVuskClient().ExportOrPrintInfos(RecordId);
}

// Both texts go out at every call, including the one the caller did not mean to change.
void TClientModuleVusk::UpdateRecordDates(std::int32_t RecordId, const std::string& LastPrint,
                                          const std::string& LastExport) {
  json infos = json::object();
  infos["LastPrint"] = LastPrint;
  infos["LastExport"] = LastExport;
  GetServerMethodsVuskClient().UpdateRecordDates(RecordId, infos);
}

json TClientModuleVusk::TableStructure(const std::string& Tablename) {
  return GetServerMethodsVuskClient().TableStructure(Tablename);
}

nlohmann::ordered_json TClientModuleServices::TableStructure(const std::string& TableName) {
  return FModule.TableStructure(TableName);
}

// Without the leading :: the name would find this method and not the global record. The result is
// a copy of the base part, so later changes to the preferences do not reach it.
TAdvisorPreferences TClientModuleServices::AdvisorPreferences() { return ::AdvisorPreferences; }

std::vector<TModel> TClientModuleServices::PartnerModels() {
  std::vector<TModel> models;
  // The loop refers to a member of the returned copy, which keeps that whole copy alive until the
  // loop ends. Neither built-in record fills Models, so the list stays empty, which stands for
  // every model.
  for (const std::int32_t m : Config().PartnerData().Models) models.push_back(static_cast<TModel>(m));
  return models;
}
