#pragma once
// The client's proxy of the server methods: one call per method of the REST table, blocking, over
// cpp-httplib. Paths, argument placement and the answer envelope come from the shared codec (rest/), so the
// client speaks exactly what the server decodes.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "RestEnvelope.h"
#include "RestMethods.h"

namespace httplib {
class Client;
}

// What the calling thread does while a call waits for the server: Wait about every 50 ms with the time waited
// so far, then End once the call is over (after at least one Wait). Unset, the caller just waits.
struct TCallWaiting {
  std::function<void(std::chrono::milliseconds Waited)> Wait;
  std::function<void()> End;
};

// Called with the socket of each new connection once its options are set, before it connects.
using TSocketOpened = std::function<void(int Socket)>;

// Where the server is reached. Host stays empty until the server probe has found it.
struct TRestConnection {
  std::string Host;
  std::int32_t Port = RestDefaultPort;
  std::string ProxyHost;
  std::int32_t ProxyPort = 0;
  // The proxy's account, when it asks for one (Basic authentication); held in memory only.
  std::string ProxyUsername;
  std::string ProxyPassword;
  bool LoginPrompt = false;
  // The installation key sent with every call ("ServerKey" of the settings store).
  std::string Key;
  // This station as the server keeps it in the record locks ("Tessalune-Station" header; none when empty).
  std::string Station;
  // Seconds to wait for the connection (as the server probe does) and for the whole call: a server on the
  // practice's network answers in far less, and the window is not left frozen on one that hangs.
  int ConnectTimeout = 1;
  int CallTimeout = 10;
  TCallWaiting Waiting;
  TSocketOpened SocketOpened;
};

// A call that did not give an answer: no connection, a time-out. The message is the practitioner's, in the
// interface language; Detail (method, address, reason) is for the event log, where it was written.
class EServerConnectionError : public std::runtime_error {
 public:
  EServerConnectionError(const std::string& Message, std::string Detail = {})
      : std::runtime_error(Message), Detail(std::move(Detail)) {}
  std::string Detail;
};

// An answer the operation cannot go on with: the server's own "error" text, or an answer the client cannot read
// (then the message is the practitioner's and Detail, logged, says what was wrong).
class EServerAnswerError : public ERestError {
 public:
  EServerAnswerError(const std::string& Message, std::string Detail = {}, int Status = 0)
      : ERestError(Status, Message), Detail(std::move(Detail)) {}
  std::string Detail;
};

// An answer the client cannot read: the detail goes to the event log, the exception carries the translated text.
EServerAnswerError ServerAnswerFault(const std::string& Detail, int Status = 0);

// The request of one method, prepared at its first call and reused.
struct TPreparedRequest {
  const TRestMethod* Method = nullptr;
  // "TServerMethodsVusk.Name", or "TServerMethodsVusk.\"Name\"" for a POST method.
  std::string CommandText;
};

class TServerMethodsVuskClient {
 public:
  explicit TServerMethodsVuskClient(TRestConnection& Connection);
  ~TServerMethodsVuskClient();
  TServerMethodsVuskClient(const TServerMethodsVuskClient&) = delete;
  TServerMethodsVuskClient& operator=(const TServerMethodsVuskClient&) = delete;

  using json = nlohmann::ordered_json;

  std::string Version();
  std::int32_t AdvisorType();
  json GetRecord(std::int32_t RecordID);
  json InsertOrUpdateRecord(const json& Wearer_record);
  json InsertOrUpdateUser(const json& User);
  void DeleteUser(std::int32_t UserID);
  json GetUserData(std::int32_t UserID);
  json GetUsersList();
  json ExistWearer(const json& Infos);
  json InsertOrUpdateWearer(const json& Wearer);
  void DeleteWearer(std::int32_t WearerID);
  json GetWearerData(std::int32_t WearerID);
  json GetWearersList(std::int32_t UserId);
  // The answer's text as the server sent it, for a caller that reads the long list without building a tree.
  std::string GetWearersListAnswer(std::int32_t UserId);
  json GetWearerRecords(std::int32_t WearerId);
  json GetWearerRecord(std::int32_t RecordId, std::int32_t Track);
  json SetWearerRecord(const json& Rec);
  json DeleteRecord(std::int32_t RecordId);
  json DeleteFollowUp(std::int32_t RecordId, std::int32_t Position);
  json InsertOrUpdateTopography(const json& Topography);
  json LoadTopography(std::int32_t EyeId, std::int32_t Position);
  json DeleteTopography(std::int32_t EyeId, std::int32_t Position);
  json GetRecordNotes(std::int32_t RecordId);
  void UpdateRecordNotes(std::int32_t RecordId, const json& RecordNotes);
  json GetOptionalVisibilities();
  json IsLockedRecord(std::int32_t RecordId);
  void LockRecord(std::int32_t RecordId, std::int32_t UserId);
  void UnLockRecord(std::int32_t RecordId);
  bool IsLockedRecordsByUser(std::int32_t WearerID);
  bool AdvisorExist(std::int32_t Id);
  bool WearerExist(std::int32_t Id);
  bool RecordExist(std::int32_t Id);
  json FullRecordForExport(std::int32_t RecordId, const json& Comment, bool IncludeTopographies);
  json AddFullImport(const json& WearerRecord);
  json WearersLike(const json& Infos);
  json UsersLike(const json& Infos);
  json ExportOrPrintInfos(std::int32_t RecordId);
  void UpdateRecordDates(std::int32_t RecordId, const json& Infos);
  json TableStructure(const std::string& Tablename);
  json UsersFromAccountNumber(const json& AccountNumber);
  json WearersLikeList(const json& Infos);

  // One call of a method of the table, made on a thread of its own while this one waits (at most CallTimeout).
  // Throws EServerConnectionError when no answer came in time (or another call of this proxy is still waiting),
  // ERestError for an HTTP error status with the server's message, EServerAnswerError for an answer that breaks
  // the envelope.
  std::optional<json> Call(std::string_view MethodName, const std::vector<json>& Arguments);
  // The same call's answer text, undecoded; an error status throws as Call does.
  std::string CallText(std::string_view MethodName, const std::vector<json>& Arguments);

  // The prepared request of a method (created by its first call), or nullptr before it.
  const TPreparedRequest* PreparedRequest(std::string_view MethodName) const;

 private:
  TPreparedRequest& Prepare(std::string_view MethodName);
  // The HTTP status and body of one call.
  std::pair<int, std::string> Exchange(const TRestMethod& Method, const std::vector<json>& Arguments);
  json Object(std::string_view MethodName, const std::vector<json>& Arguments);

  TRestConnection& FConnection;
  std::array<std::unique_ptr<TPreparedRequest>, 41> FPrepared;  // by method number
  std::unique_ptr<httplib::Client> FHttp;
  std::string FHttpHost;
  std::int32_t FHttpPort = 0;
  std::string FHttpProxy;
  std::int32_t FHttpProxyPort = 0;
  std::string FHttpProxyUsername;
  std::string FHttpProxyPassword;
  bool FCalling = false;
  // The thread the calls run on; after FHttp, so that it ends before the connection goes.
  class TCallThread;
  std::unique_ptr<TCallThread> FCallThread;
};
