#include "WebModuleUnitVusk.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "RestEnvelope.h"
#include "ServerMethodsUnitVusk.h"
#include "UnitDModData.h"

using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* JsonType = "application/json; charset=utf-8";

// The REST method a target names, or nullptr; used to let Version through without the key.
const TRestMethod* MethodOfTarget(std::string_view path) {
  path = path.substr(0, path.find('?'));
  if (!path.starts_with(RestPathPrefix)) return nullptr;
  path.remove_prefix(RestPathPrefix.size());
  try {
    std::string name = RestDecodeSegment(path.substr(0, path.find('/')));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    return FindRestMethod(name);
  } catch (const ERestError&) {
    return nullptr;
  }
}

struct TAnswer {
  unsigned Status = 200;
  std::string Body;
  unsigned RetryAfter = 0;  // seconds, for a refusal that a later try may pass
};

TAnswer ErrorAnswer(unsigned Status, std::string_view Message) { return {Status, EncodeRestError(Message)}; }

// Bodies past this size are decoded and run one at a time, and the memory they took is handed back to the
// system once they are answered: a few large requests at once must not pile up their parsed values.
constexpr std::size_t LargeBody = 1u << 20;

// The caller's IPv4 address as text, empty when it cannot be read.
std::string PeerAddress(MHD_Connection* Connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(info->client_addr);
  return ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) ? std::string(text) : std::string();
}

TAnswer BodyOverLimit() { return ErrorAnswer(413, "the request body is over the limit of 32 MiB"); }

TAnswer BusyWithLargeBodies() {
  TAnswer answer = ErrorAnswer(503, "the server is taking other large requests; try again in " +
                                        std::to_string(RestBusyRetryAfter.count()) + " s");
  answer.RetryAfter = static_cast<unsigned>(RestBusyRetryAfter.count());
  return answer;
}

// The IPv4 address of a connection as a number (the endpoint listens on IPv4 only); 0 when unknown.
std::uint32_t PeerIPv4(MHD_Connection* Connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return 0;
  return reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr.s_addr;
}

// One TCP connection. Deadline, InFlight and Cut are shared with the watchdog (under the endpoint's mutex);
// the rest belongs to the thread that serves the connection.
struct TConnectionState {
  int Fd = -1;
  const void* Worker = nullptr;  // the thread of the pool that serves it
  std::uint32_t Address = 0;
  Clock::time_point Deadline;
  Clock::time_point Quiet;  // since when the connection has had no request under way
  bool InFlight = false;    // headers in, not yet answered: the drain at shut-down waits for it
  bool Begun = false;       // request line in, not yet answered
  bool Cut = false;
  bool Large = false;  // holds one of the places of the large bodies

  Clock::time_point RequestStart;
  bool HeadersSeen = false;
  bool Refused = false;  // body over the limit: counted and dropped, answered 413 at its end
  bool Busy = false;     // a large body beyond the ones taken at once: dropped, answered 503 at its end
  std::size_t Received = 0;
  std::optional<TRestVerb> Verb;
  std::optional<TAnswer> Refusal;  // given once the (small) body is in, so that the connection stays usable
  std::string Target;
  std::string Body;
  std::string Station;  // the caller's station (record locks)
};

}  // namespace

struct TWebModule1::TEndpoint {
  explicit TEndpoint(TWebModule1& Owner) : Module(Owner) {}

  TWebModule1& Module;
  MHD_Daemon* Daemon = nullptr;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::unordered_set<TConnectionState*> Connections;
  // The connections not cut, in all and from each address.
  unsigned Live = 0;
  std::unordered_map<std::uint32_t, unsigned> PerAddress;
  int InFlight = 0;
  unsigned LargeInFlight = 0;
  std::mutex LargeBodies;
  // The threads of the pool running a request (waiting for its turn, or running it), since when: their other
  // connections are not read meanwhile, and that time is not counted against them.
  std::unordered_map<const void*, Clock::time_point> Held;
  bool WatchdogEnds = false;
  std::thread Watchdog;

  // Ends a connection; MHD sees the end of the stream and closes it. Under Mutex.
  void Cut(TConnectionState& c) {
    if (c.Cut) return;
    ::shutdown(c.Fd, SHUT_RDWR);
    c.Cut = true;
    --Live;
    if (auto at = PerAddress.find(c.Address); at != PerAddress.end() && --at->second == 0) PerAddress.erase(at);
  }

  // Cuts every connection past its deadline.
  void Watch() {
    std::unique_lock lock(Mutex);
    while (!WatchdogEnds) {
      Changed.wait_for(lock, std::chrono::milliseconds(200));
      const auto now = Clock::now();
      for (auto* c : Connections)
        if (!c->Cut && c->Deadline < now && !Held.contains(c->Worker)) Cut(*c);
    }
  }

  // While a thread of the pool runs a request, the deadlines of its other connections stand still.
  struct THold {
    TEndpoint& Endpoint;
    const void* Worker;
    THold(TEndpoint& E, const void* W) : Endpoint(E), Worker(W) {
      std::lock_guard lock(Endpoint.Mutex);
      Endpoint.Held.emplace(Worker, Clock::now());
    }
    ~THold() {
      std::lock_guard lock(Endpoint.Mutex);
      const auto since = Endpoint.Held.find(Worker);
      if (since == Endpoint.Held.end()) return;
      const auto held = Clock::now() - since->second;
      Endpoint.Held.erase(since);
      for (auto* c : Endpoint.Connections)
        if (c->Worker == Worker && c->Deadline != Clock::time_point::max()) c->Deadline += held;
    }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;
  };

  // All the places are taken and New came: the connection with no request under way (else the one still in its
  // request line or headers) that has been quiet longest goes, from the address that holds the most. A station
  // that holds a few connections keeps them; one that holds many idle ones makes room. Under Mutex.
  void MakeRoom(TConnectionState& New) {
    TConnectionState* victim = nullptr;
    auto rank = [&](const TConnectionState& c) { return std::tuple(PerAddress[c.Address], !c.Begun); };
    for (auto* c : Connections) {
      if (c == &New || c->Cut || c->InFlight) continue;
      if (!victim || rank(*c) > rank(*victim) || (rank(*c) == rank(*victim) && c->Quiet < victim->Quiet)) victim = c;
    }
    Cut(victim ? *victim : New);
  }

  // A place for a large body, if one is free. Under Mutex.
  bool TakeLargePlace(TConnectionState& c) {
    if (c.Large) return true;
    if (LargeInFlight >= RestLargeBodiesAtOnce) return false;
    ++LargeInFlight;
    c.Large = true;
    return true;
  }
  void GiveLargePlace(TConnectionState& c) {
    if (!c.Large) return;
    c.Large = false;
    --LargeInFlight;
  }

  void EndRequest(TConnectionState& c, Clock::time_point Deadline) {
    std::lock_guard lock(Mutex);
    if (c.InFlight) {
      c.InFlight = false;
      --InFlight;
      Changed.notify_all();
    }
    GiveLargePlace(c);
    c.Begun = false;
    c.Quiet = Clock::now();
    c.Deadline = Deadline;
  }

  // The checks made once the headers are in, before any of the body is read. An answer refuses the request.
  std::optional<TAnswer> Admit(MHD_Connection* Connection, TConnectionState& c, const char* Url, const char* Method) {
    c.Target = Url;
    if (!std::string_view(c.Target).starts_with("/datasnap")) return ErrorAnswer(404, "no such page: " + c.Target);
    if (static_cast<std::size_t>(MHD_get_connection_values(Connection, MHD_HEADER_KIND, nullptr, nullptr)) >
        RestHeaderCountLimit)
      return ErrorAnswer(431, "the request has more than " + std::to_string(RestHeaderCountLimit) + " headers");
    if (const char* encoding = MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, "Content-Encoding");
        encoding && strcasecmp(encoding, "identity") != 0)
      return ErrorAnswer(415, "request bodies are accepted uncompressed only (Content-Encoding: identity)");
    const TRestMethod* named = MethodOfTarget(c.Target);
    const char* authorization = MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, "Authorization");
    if (!(named && named->Open) && !AuthorizationMatches(authorization ? authorization : "", Module.FKey))
      return ErrorAnswer(401, "the installation key is missing or wrong");
    c.Station =
        CallerStation(MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, StationHeader), PeerAddress(Connection));
    if (!strcmp(Method, MHD_HTTP_METHOD_GET) || !strcmp(Method, MHD_HTTP_METHOD_HEAD))
      c.Verb = rvGet;
    else if (!strcmp(Method, MHD_HTTP_METHOD_POST))
      c.Verb = rvPost;
    else if (named)
      return ErrorAnswer(405, std::string(named->Name) + " is called with " + (named->Verb == rvGet ? "GET" : "POST"));
    else
      return ErrorAnswer(404, "no such method: " + c.Target);
    // A body announced over the limit is counted and dropped as it arrives, so that a caller that writes it all
    // before reading reads the 413. A caller that waits for "100 Continue" gets the 413 at once and sends nothing.
    const char* expect = MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, "Expect");
    const bool continues = expect && strcasecmp(expect, "100-continue") == 0;
    if (const char* length = MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, "Content-Length")) {
      const unsigned long long announced = std::strtoull(length, nullptr, 10);
      if (announced > RestBodyLimit) {
        if (continues) return BodyOverLimit();
        c.Refused = true;
      } else if (announced > LargeBody) {
        // Large bodies are taken a few at a time, the others refused before anything of them is held (read and
        // dropped, as above): bodies waiting for their turn would pile up, and the connections waiting behind
        // them on the same thread would not be read.
        bool taken = false;
        {
          std::lock_guard lock(Mutex);
          taken = TakeLargePlace(c);
        }
        if (!taken) {
          if (continues) return BusyWithLargeBodies();
          c.Busy = true;
        } else {
          c.Body.reserve(static_cast<std::size_t>(announced));
        }
      }
    }
    return std::nullopt;
  }

  // Whether the body the headers announce is small enough to be read and dropped before a refusal: answering
  // before the body is in makes MHD close the connection, and a client still sending then loses the answer.
  static bool SmallBody(MHD_Connection* Connection) {
    if (MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, "Transfer-Encoding")) return false;
    const char* length = MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, "Content-Length");
    return !length || std::strtoull(length, nullptr, 10) <= RestConnectionMemory;
  }

  void TakeBody(TConnectionState& c, const char* Data, std::size_t Size) {
    c.Received += Size;
    if (c.Refusal) return;
    if (!c.Refused && c.Body.size() + Size > RestBodyLimit) {
      c.Refused = true;
      std::string().swap(c.Body);
    }
    // A body of no announced length that grows large needs a place as well.
    if (!c.Refused && !c.Busy && !c.Large && c.Body.size() + Size > LargeBody) {
      std::lock_guard lock(Mutex);
      c.Busy = !TakeLargePlace(c);
    }
    if (c.Busy) std::string().swap(c.Body);
    if (!c.Refused && !c.Busy) c.Body.append(Data, Size);
    // The body may take one more second per MiB, up to the limit.
    const auto extra = std::chrono::seconds(std::min(c.Received, RestBodyLimit) >> 20);
    std::lock_guard lock(Mutex);
    c.Deadline = c.RequestStart + RestRequestDeadline + extra;
  }

  TAnswer Run(TConnectionState& c) {
    if (c.Refused) return BodyOverLimit();
    if (c.Busy) return BusyWithLargeBodies();
    const THold hold(*this, c.Worker);
    // Held until the call's values are gone (declared before them).
    std::unique_lock<std::mutex> large;
    if (c.Body.size() > LargeBody) large = std::unique_lock(LargeBodies);
    TRestCall call;
    try {
      call = DecodeRestRequest(*c.Verb, c.Target, c.Body);
    } catch (const ERestError& e) {
      return ErrorAnswer(static_cast<unsigned>(e.Status), e.what());
    }
    std::string().swap(c.Body);
    const auto& log = Module.OnLog;
    if (!call.DuplicateKeys.empty() && log) {
      std::string names;
      for (const auto& k : call.DuplicateKeys) names += (names.empty() ? "" : ", ") + k;
      log(std::string(call.Method->Name) + ": duplicate members kept at their first value: " + names);
    }
    const TServerMethodEntry* entry = FindServerMethod(call.Method->Name);
    if (!entry) return ErrorAnswer(501, std::string(call.Method->Name) + " is not available on this server");
    try {
      TServerMethodsVusk methods(Module.FData, c.Station);
      if (entry->TextHandler) {
        std::string text;
        {
          std::lock_guard lock(Module.FData.Lock());
          text = entry->TextHandler(methods, call.Arguments);
        }
        return {200, EncodeRestResultText(std::move(text))};
      }
      std::optional<ordered_json> result;
      {
        // One request at a time works on the database.
        std::lock_guard lock(Module.FData.Lock());
        result = entry->Handler(methods, call.Arguments);
      }
      return {200, EncodeRestResult(*call.Method, result)};
    } catch (const std::exception& e) {
      if (log) log(std::string(call.Method->Name) + " failed: " + e.what());
      return ErrorAnswer(500, FailureText(e));
    }
  }

  static MHD_Result Queue(MHD_Connection* Connection, TAnswer Answer) {
    auto* text = new std::string(std::move(Answer.Body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        text->size(), text->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, text);
    if (!response) {
      delete text;
      return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, JsonType);
    if (Answer.RetryAfter != 0)
      MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(Answer.RetryAfter).c_str());
    const MHD_Result queued = MHD_queue_response(Connection, Answer.Status, response);
    MHD_destroy_response(response);
    return queued;
  }

  // MHD callbacks; cls is the endpoint.
  static void OnConnection(void* cls, MHD_Connection* Connection, void** SocketContext,
                           MHD_ConnectionNotificationCode Code) {
    auto& self = *static_cast<TEndpoint*>(cls);
    if (Code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* c = new TConnectionState;
      c->Fd = MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
      c->Address = PeerIPv4(Connection);
      if (const MHD_ConnectionInfo* worker = MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_DAEMON))
        c->Worker = worker->daemon;
      c->Quiet = Clock::now();
      c->Deadline = c->Quiet + RestIdleDeadline;
      std::lock_guard lock(self.Mutex);
      self.Connections.insert(c);
      ++self.Live;
      ++self.PerAddress[c->Address];
      *SocketContext = c;
      if (self.Live > RestConnectionLimit) self.MakeRoom(*c);
      return;
    }
    auto* c = static_cast<TConnectionState*>(*SocketContext);
    if (!c) return;
    {
      std::lock_guard lock(self.Mutex);
      self.Connections.erase(c);
      self.Cut(*c);
      self.GiveLargePlace(*c);
      if (c->InFlight) {
        --self.InFlight;
        self.Changed.notify_all();
      }
    }
    delete c;
    *SocketContext = nullptr;
  }

  // Called once the request line is in: the request's own deadline starts.
  static void* OnRequestLine(void* cls, const char*, MHD_Connection* Connection) {
    auto& self = *static_cast<TEndpoint*>(cls);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto* c = info ? static_cast<TConnectionState*>(info->socket_context) : nullptr;
    if (!c) return nullptr;
    c->RequestStart = Clock::now();
    c->HeadersSeen = false;
    c->Refused = false;
    c->Busy = false;
    c->Received = 0;
    c->Verb.reset();
    c->Refusal.reset();
    c->Body.clear();
    std::lock_guard lock(self.Mutex);
    c->Begun = true;
    c->Deadline = c->RequestStart + RestRequestDeadline;
    return c;
  }

  static void OnCompleted(void* cls, MHD_Connection*, void** RequestContext, MHD_RequestTerminationCode) {
    auto* c = static_cast<TConnectionState*>(*RequestContext);
    if (!c) return;
    std::string().swap(c->Body);
    // The freed pages of a large body and its values go back to the system rather than stay with the process.
    if (c->Received > LargeBody) malloc_trim(0);
    static_cast<TEndpoint*>(cls)->EndRequest(*c, Clock::now() + RestIdleDeadline);
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* Connection, const char* Url, const char* Method, const char*,
                              const char* UploadData, std::size_t* UploadSize, void** RequestContext) {
    auto& self = *static_cast<TEndpoint*>(cls);
    auto* c = static_cast<TConnectionState*>(*RequestContext);
    if (!c) return MHD_NO;
    if (!c->HeadersSeen) {
      c->HeadersSeen = true;
      {
        std::lock_guard lock(self.Mutex);
        if (!c->InFlight) {
          c->InFlight = true;
          ++self.InFlight;
        }
      }
      if (auto refusal = self.Admit(Connection, *c, Url, Method)) {
        if (!SmallBody(Connection)) return Queue(Connection, std::move(*refusal));
        c->Refusal = std::move(refusal);
      }
      return MHD_YES;
    }
    if (*UploadSize != 0) {
      self.TakeBody(*c, UploadData, *UploadSize);
      *UploadSize = 0;
      return MHD_YES;
    }
    {
      // The request is in: no deadline while it runs.
      std::lock_guard lock(self.Mutex);
      c->Deadline = Clock::time_point::max();
    }
    TAnswer answer = c->Refusal ? std::move(*c->Refusal) : self.Run(*c);
    {
      // The answer must be read within the request's time, one more second per MiB.
      std::lock_guard lock(self.Mutex);
      c->Deadline = Clock::now() + RestRequestDeadline + std::chrono::seconds(answer.Body.size() >> 20);
    }
    return Queue(Connection, std::move(answer));
  }

  // Targets stay percent-encoded: the envelope decodes each path segment itself.
  static std::size_t KeepEscapes(void*, MHD_Connection*, char* Text) { return std::strlen(Text); }
};

bool AuthorizationMatches(const std::string& HeaderValue, const std::string& Key) {
  static constexpr std::string_view Scheme = "Bearer ";
  if (Key.empty() || HeaderValue.size() != Scheme.size() + Key.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < Scheme.size(); ++i) diff |= static_cast<unsigned char>(HeaderValue[i] ^ Scheme[i]);
  // The key is hexadecimal: a station that was given it in capitals holds the same key.
  const auto lower = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  for (size_t i = 0; i < Key.size(); ++i) diff |= lower(HeaderValue[Scheme.size() + i]) ^ lower(Key[i]);
  return diff == 0;
}

int RestPort() {
  if (const char* text = std::getenv("TESSALUNE_REST_PORT"); text && *text) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (end && *end == '\0' && port > 0 && port < 65536) return static_cast<int>(port);
  }
  return RestDefaultPort;
}

TWebModule1::TWebModule1(TDModData& Data, std::string Key) : FData(Data), FKey(std::move(Key)) {}

TWebModule1::~TWebModule1() { Stop(); }

bool TWebModule1::Running() const { return FEndpoint && FEndpoint->Daemon; }

bool TWebModule1::Start(const std::string& Host, int Port, std::string& Error) {
  if (Running()) return true;
  Error = "cannot listen on port " + std::to_string(Port) + " (is another program holding it?)";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(Port));
  if (Port <= 0 || Port > 65535 || ::inet_pton(AF_INET, Host.c_str(), &address.sin_addr) != 1) return false;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  // No SO_REUSEPORT: a second server on the same port must fail to start, not share the clients with this one.
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0) {
    ::close(listener);
    return false;
  }
  FEndpoint = std::make_unique<TEndpoint>(*this);
  auto* endpoint = FEndpoint.get();
  // Requests run one at a time on the database; the threads encode and decode in parallel and keep a thread
  // waiting on the lock from holding up many connections.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  // Every time bound is the watchdog's (MHD's own idle time-out is off): it stands still for the connections of a
  // thread that is running a request, which MHD's would not.
  FEndpoint->Daemon =
      MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC, 0, nullptr, nullptr,
                       &TEndpoint::OnRequest, endpoint, MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_THREAD_POOL_SIZE,
                       threads, MHD_OPTION_CONNECTION_MEMORY_LIMIT, RestConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
                       0u, MHD_OPTION_CONNECTION_LIMIT, RestConnectionLimit + RestConnectionRoom,
                       MHD_OPTION_PER_IP_CONNECTION_LIMIT, RestConnectionsPerAddress, MHD_OPTION_NOTIFY_CONNECTION,
                       &TEndpoint::OnConnection, endpoint, MHD_OPTION_NOTIFY_COMPLETED, &TEndpoint::OnCompleted,
                       endpoint, MHD_OPTION_URI_LOG_CALLBACK, &TEndpoint::OnRequestLine, endpoint,
                       MHD_OPTION_UNESCAPE_CALLBACK, &TEndpoint::KeepEscapes, nullptr, MHD_OPTION_END);
  if (!FEndpoint->Daemon) {
    ::close(listener);
    FEndpoint.reset();
    Error = "cannot serve on port " + std::to_string(Port) + ": the HTTP endpoint does not start";
    return false;
  }
  FEndpoint->Watchdog = std::thread([endpoint] { endpoint->Watch(); });
  Error.clear();
  return true;
}

void TWebModule1::Stop() {
  if (!Running()) return;
  auto& e = *FEndpoint;
  if (const int listener = MHD_quiesce_daemon(e.Daemon); listener >= 0) ::close(listener);
  {
    std::unique_lock lock(e.Mutex);
    e.Changed.wait_until(lock, Clock::now() + RestDrainDeadline, [&] { return e.InFlight == 0; });
  }
  MHD_stop_daemon(e.Daemon);
  e.Daemon = nullptr;
  {
    std::lock_guard lock(e.Mutex);
    e.WatchdogEnds = true;
    e.Changed.notify_all();
  }
  e.Watchdog.join();
  FEndpoint.reset();
}
