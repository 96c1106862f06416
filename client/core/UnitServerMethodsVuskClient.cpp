#include "UnitServerMethodsVuskClient.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "UnitCommonTypes.h"
#include "UnitLog.h"

using json = nlohmann::ordered_json;

namespace {

// The translated text of Key with each "%s" replaced by the next argument.
std::string Translated(const char* Key, std::initializer_list<std::string> Arguments = {}) {
  std::string text = TranslateConstant(Key);
  auto next = Arguments.begin();
  for (auto at = text.find("%s"); at != std::string::npos && next != Arguments.end(); at = text.find("%s", at)) {
    text.replace(at, 2, *next);
    at += next->size();
    ++next;
  }
  return text;
}

EServerConnectionError ConnectionFault(std::string Message, const std::string& Detail) {
  Logger().LogError("REST call failed: " + Detail);
  return EServerConnectionError(Message, Detail);
}

}  // namespace

EServerAnswerError ServerAnswerFault(const std::string& Detail, int Status) {
  Logger().LogError("Unreadable server answer: " + Detail);
  return EServerAnswerError(Translated("ServerAnswerUnreadable"), Detail, Status);
}

// The text the practitioner reads for a refusal of the server's endpoint (its words are the technician's, in
// English, whatever the station's language); nullptr for a failure of the method itself, whose text is passed on.
static const char* RefusalKey(int status) {
  if (status == 401) return "ServerKeyRefused";
  if (status == 413) return "ServerRequestTooLarge";
  if ((status >= 400 && status < 500) || status == 501) return "ServerRequestRefused";
  return nullptr;
}

// The answer's value; an error status with the server's own text is passed on as it is (a refusal of the
// endpoint in the practitioner's words), anything else that cannot be read is an unreadable answer (the detail
// goes to the event log).
static std::optional<json> Decoded(const TRestMethod& method, int status, const std::string& body) {
  try {
    return DecodeRestAnswer(method, status, body);
  } catch (const ERestError& e) {
    const json answer = json::parse(body, nullptr, false);
    if (status != 200 && answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
      Logger().LogError(std::string(method.Name) + ": the server answered " + std::to_string(status) + ": " + e.what());
      if (const char* key = RefusalKey(status))
        throw EServerAnswerError(Translated(key), std::string(method.Name) + ": " + e.what(), status);
      throw;
    }
    throw ServerAnswerFault(e.what(), e.Status);
  }
}

// The thread the calls run on, so that a server that never answers is given up at the deadline whatever the
// library's time-outs, and the calling thread keeps the window alive. Kept from one call to the next: starting a
// thread per call costs more than a request to a server on the same network.
class TServerMethodsVuskClient::TCallThread {
 public:
  TCallThread() : FThread([this] { Run(); }) {}
  ~TCallThread() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TCallThread(const TCallThread&) = delete;
  TCallThread& operator=(const TCallThread&) = delete;

  void Start(std::function<void()> Job) {
    {
      std::lock_guard lock(FMutex);
      FJob = std::move(Job);
      FDone = false;
    }
    FWake.notify_all();
  }
  // True once the job has run; false when Until came first.
  bool WaitUntil(std::chrono::steady_clock::time_point Until) {
    std::unique_lock lock(FMutex);
    return FFinished.wait_until(lock, Until, [this] { return FDone; });
  }
  void Wait() {
    std::unique_lock lock(FMutex);
    FFinished.wait(lock, [this] { return FDone; });
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(FMutex);
        FWake.wait(lock, [this] { return FStop || FJob; });
        if (!FJob) return;
        job = std::exchange(FJob, nullptr);
      }
      job();
      job = nullptr;
      {
        std::lock_guard lock(FMutex);
        FDone = true;
      }
      FFinished.notify_all();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake, FFinished;
  std::function<void()> FJob;
  bool FDone = true;
  bool FStop = false;
  std::thread FThread;  // last: it starts once the rest is made
};

TServerMethodsVuskClient::TServerMethodsVuskClient(TRestConnection& Connection) : FConnection(Connection) {}

TServerMethodsVuskClient::~TServerMethodsVuskClient() = default;

TPreparedRequest& TServerMethodsVuskClient::Prepare(std::string_view MethodName) {
  const TRestMethod& method = RestMethod(MethodName);
  auto& slot = FPrepared.at(static_cast<size_t>(method.Number));
  if (!slot) {
    slot = std::make_unique<TPreparedRequest>();
    slot->Method = &method;
    slot->CommandText = method.Verb == rvGet ? "TServerMethodsVusk." + std::string(method.Name)
                                             : "TServerMethodsVusk.\"" + std::string(method.Name) + "\"";
  }
  return *slot;
}

const TPreparedRequest* TServerMethodsVuskClient::PreparedRequest(std::string_view MethodName) const {
  const TRestMethod* method = FindRestMethod(MethodName);
  return method ? FPrepared.at(static_cast<size_t>(method->Number)).get() : nullptr;
}

std::optional<json> TServerMethodsVuskClient::Call(std::string_view MethodName, const std::vector<json>& Arguments) {
  const TRestMethod& method = *Prepare(MethodName).Method;
  const auto [status, body] = Exchange(method, Arguments);
  return Decoded(method, status, body);
}

std::string TServerMethodsVuskClient::CallText(std::string_view MethodName, const std::vector<json>& Arguments) {
  const TRestMethod& method = *Prepare(MethodName).Method;
  auto [status, body] = Exchange(method, Arguments);
  if (status != 200) (void)Decoded(method, status, body);  // throws the server's message
  return std::move(body);
}

std::pair<int, std::string> TServerMethodsVuskClient::Exchange(const TRestMethod& method,
                                                               const std::vector<json>& Arguments) {
  // Every path segment is encoded by the codec, in one place: an argument holding "/" or "?" stays one segment.
  const TRestRequest request = EncodeRestRequest(method, Arguments);
  const std::string where = FConnection.Host + ":" + std::to_string(FConnection.Port);
  if (FConnection.Host.empty())
    throw ConnectionFault(Translated("ServerNotFoundYet"), std::string(method.Name) + ": no server found yet");

  // A call made while another waits (from an event the waiting let through) would share the connection.
  if (FCalling)
    throw ConnectionFault(Translated("ServerCallStillWaiting"),
                          std::string(method.Name) + ": another call is still waiting for the server at " + where);
  FCalling = true;
  struct TCallingEnds {
    bool& Flag;
    ~TCallingEnds() { Flag = false; }
  } callingEnds{FCalling};

  if (!FHttp || FHttpHost != FConnection.Host || FHttpPort != FConnection.Port || FHttpProxy != FConnection.ProxyHost ||
      FHttpProxyPort != FConnection.ProxyPort || FHttpProxyUsername != FConnection.ProxyUsername ||
      FHttpProxyPassword != FConnection.ProxyPassword) {
    FHttp = std::make_unique<httplib::Client>(FConnection.Host, FConnection.Port);
    FHttp->set_url_encode(false);  // the codec has encoded the path already
    FHttp->set_keep_alive(true);
    if (!FConnection.ProxyHost.empty()) {
      FHttp->set_proxy(FConnection.ProxyHost, FConnection.ProxyPort);
      if (!FConnection.ProxyUsername.empty())
        FHttp->set_proxy_basic_auth(FConnection.ProxyUsername, FConnection.ProxyPassword);
    }
    FHttpHost = FConnection.Host;
    FHttpPort = FConnection.Port;
    FHttpProxy = FConnection.ProxyHost;
    FHttpProxyPort = FConnection.ProxyPort;
    FHttpProxyUsername = FConnection.ProxyUsername;
    FHttpProxyPassword = FConnection.ProxyPassword;
  }
  FHttp->set_connection_timeout(FConnection.ConnectTimeout, 0);
  // One second more than the call may take: the deadline below ends a silent server first, with its own words.
  FHttp->set_read_timeout(FConnection.CallTimeout + 1, 0);
  FHttp->set_write_timeout(FConnection.CallTimeout + 1, 0);
  // Headers and body of a POST go out in two writes: with Nagle's algorithm the second waits for the server's
  // delayed acknowledgement of the first.
  FHttp->set_tcp_nodelay(true);
  if (FConnection.SocketOpened)
    FHttp->set_socket_options([hook = FConnection.SocketOpened](int Socket) { hook(Socket); });
  else
    FHttp->set_socket_options(nullptr);

  httplib::Headers headers{{"Accept", "application/JSON"}};
  if (!FConnection.Key.empty()) headers.emplace("Authorization", "Bearer " + FConnection.Key);
  if (!FConnection.Station.empty()) headers.emplace("Tessalune-Station", FConnection.Station);
  httplib::Client& http = *FHttp;
  std::optional<httplib::Result> result;
  if (!FCallThread) FCallThread = std::make_unique<TCallThread>();
  FCallThread->Start([&] {
    result.emplace(request.Verb == rvGet ? http.Get(request.Path, headers)
                                         : http.Post(request.Path, headers, request.Body, "text/plain;charset=UTF-8"));
  });
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(FConnection.CallTimeout);
  bool late = false, waited = false;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      late = true;
      http.stop();
      FCallThread->Wait();
      break;
    }
    if (FCallThread->WaitUntil(std::min(deadline, now + std::chrono::milliseconds(50)))) break;
    if (FConnection.Waiting.Wait) {
      waited = true;
      try {
        FConnection.Waiting.Wait(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
      } catch (...) {
        // The call is given up; it ends before the failure goes on.
        http.stop();
        FCallThread->Wait();
        FHttp.reset();
        if (FConnection.Waiting.End) FConnection.Waiting.End();
        throw;
      }
    }
  }
  if (waited && FConnection.Waiting.End) FConnection.Waiting.End();
  if (late || !*result) {
    // A broken keep-alive connection is not kept for the next call.
    FHttp.reset();
    throw ConnectionFault(Translated("ServerNoAnswer", {FConnection.Host, std::to_string(FConnection.Port)}),
                          std::string(method.Name) + ": no answer from the server at " + where + " (" +
                              (late ? "nothing within " + std::to_string(FConnection.CallTimeout) + " s"
                                    : httplib::to_string(result->error())) +
                              ")");
  }
  return {(*result)->status, std::move((*result)->body)};
}

json TServerMethodsVuskClient::Object(std::string_view MethodName, const std::vector<json>& Arguments) {
  // The codec has checked the kind of the result against the table.
  return *Call(MethodName, Arguments);
}

std::string TServerMethodsVuskClient::Version() { return Object("Version", {}).get<std::string>(); }
std::int32_t TServerMethodsVuskClient::AdvisorType() { return Object("AdvisorType", {}).get<std::int32_t>(); }
json TServerMethodsVuskClient::GetRecord(std::int32_t RecordID) { return Object("GetRecord", {RecordID}); }
json TServerMethodsVuskClient::InsertOrUpdateRecord(const json& Wearer_record) {
  return Object("InsertOrUpdateRecord", {Wearer_record});
}
json TServerMethodsVuskClient::InsertOrUpdateUser(const json& User) { return Object("InsertOrUpdateUser", {User}); }
void TServerMethodsVuskClient::DeleteUser(std::int32_t UserID) { Call("DeleteUser", {UserID}); }
json TServerMethodsVuskClient::GetUserData(std::int32_t UserID) { return Object("GetUserData", {UserID}); }
json TServerMethodsVuskClient::GetUsersList() { return Object("GetUsersList", {}); }
json TServerMethodsVuskClient::ExistWearer(const json& Infos) { return Object("ExistWearer", {Infos}); }
json TServerMethodsVuskClient::InsertOrUpdateWearer(const json& Wearer) {
  return Object("InsertOrUpdateWearer", {Wearer});
}
void TServerMethodsVuskClient::DeleteWearer(std::int32_t WearerID) { Call("DeleteWearer", {WearerID}); }
json TServerMethodsVuskClient::GetWearerData(std::int32_t WearerID) { return Object("GetWearerData", {WearerID}); }
json TServerMethodsVuskClient::GetWearersList(std::int32_t UserId) { return Object("GetWearersList", {UserId}); }
std::string TServerMethodsVuskClient::GetWearersListAnswer(std::int32_t UserId) {
  return CallText("GetWearersList", {UserId});
}
json TServerMethodsVuskClient::GetWearerRecords(std::int32_t WearerId) {
  return Object("GetWearerRecords", {WearerId});
}
json TServerMethodsVuskClient::GetWearerRecord(std::int32_t RecordId, std::int32_t Track) {
  return Object("GetWearerRecord", {RecordId, Track});
}
json TServerMethodsVuskClient::SetWearerRecord(const json& Rec) { return Object("SetWearerRecord", {Rec}); }
json TServerMethodsVuskClient::DeleteRecord(std::int32_t RecordId) { return Object("DeleteRecord", {RecordId}); }
json TServerMethodsVuskClient::DeleteFollowUp(std::int32_t RecordId, std::int32_t Position) {
  return Object("DeleteFollowUp", {RecordId, Position});
}
json TServerMethodsVuskClient::InsertOrUpdateTopography(const json& Topography) {
  return Object("InsertOrUpdateTopography", {Topography});
}
json TServerMethodsVuskClient::LoadTopography(std::int32_t EyeId, std::int32_t Position) {
  return Object("LoadTopography", {EyeId, Position});
}
json TServerMethodsVuskClient::DeleteTopography(std::int32_t EyeId, std::int32_t Position) {
  return Object("DeleteTopography", {EyeId, Position});
}
json TServerMethodsVuskClient::GetRecordNotes(std::int32_t RecordId) { return Object("GetRecordNotes", {RecordId}); }
void TServerMethodsVuskClient::UpdateRecordNotes(std::int32_t RecordId, const json& RecordNotes) {
  Call("UpdateRecordNotes", {RecordId, RecordNotes});
}
json TServerMethodsVuskClient::GetOptionalVisibilities() { return Object("GetOptionalVisibilities", {}); }
json TServerMethodsVuskClient::IsLockedRecord(std::int32_t RecordId) { return Object("IsLockedRecord", {RecordId}); }
void TServerMethodsVuskClient::LockRecord(std::int32_t RecordId, std::int32_t UserId) {
  Call("LockRecord", {RecordId, UserId});
}
void TServerMethodsVuskClient::UnLockRecord(std::int32_t RecordId) { Call("UnLockRecord", {RecordId}); }
bool TServerMethodsVuskClient::IsLockedRecordsByUser(std::int32_t WearerID) {
  return Object("IsLockedRecordsByUser", {WearerID}).get<bool>();
}
bool TServerMethodsVuskClient::AdvisorExist(std::int32_t Id) { return Object("AdvisorExist", {Id}).get<bool>(); }
bool TServerMethodsVuskClient::WearerExist(std::int32_t Id) { return Object("WearerExist", {Id}).get<bool>(); }
bool TServerMethodsVuskClient::RecordExist(std::int32_t Id) { return Object("RecordExist", {Id}).get<bool>(); }
json TServerMethodsVuskClient::FullRecordForExport(std::int32_t RecordId, const json& Comment,
                                                   bool IncludeTopographies) {
  return Object("FullRecordForExport", {RecordId, Comment, IncludeTopographies});
}
json TServerMethodsVuskClient::AddFullImport(const json& WearerRecord) {
  return Object("AddFullImport", {WearerRecord});
}
json TServerMethodsVuskClient::WearersLike(const json& Infos) { return Object("WearersLike", {Infos}); }
json TServerMethodsVuskClient::UsersLike(const json& Infos) { return Object("UsersLike", {Infos}); }
json TServerMethodsVuskClient::ExportOrPrintInfos(std::int32_t RecordId) {
  return Object("ExportOrPrintInfos", {RecordId});
}
void TServerMethodsVuskClient::UpdateRecordDates(std::int32_t RecordId, const json& Infos) {
  Call("UpdateRecordDates", {RecordId, Infos});
}
json TServerMethodsVuskClient::TableStructure(const std::string& Tablename) {
  return Object("TableStructure", {Tablename});
}
json TServerMethodsVuskClient::UsersFromAccountNumber(const json& AccountNumber) {
  return Object("UsersFromAccountNumber", {AccountNumber});
}
json TServerMethodsVuskClient::WearersLikeList(const json& Infos) { return Object("WearersLikeList", {Infos}); }
