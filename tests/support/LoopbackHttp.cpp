/*
 * Wraps the HTTP library behind plain header, request and answer types for both ends of a
 * connection. The client turns each library result into an optional answer plus a kept error text;
 * the scripted server runs a caller's reply function on the library's threads and records requests
 * under a mutex shared with the test. Both server classes bind to a port the kernel picks and read
 * it back, so their port is known when the constructor returns. Bare socket code makes up the
 * rest: a listener that never answers, the search for a free port and the read of a socket option.
 */
#include "LoopbackHttp.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <utility>

namespace {

// The library keeps headers in a multimap, so a name received twice gives two entries here, and
// HeaderValue then returns the first of them.
THttpHeaders FromLibrary(const httplib::Headers& Headers) {
  THttpHeaders out;
  for (const auto& [name, value] : Headers) out.push_back({name, value});
  return out;
}

httplib::Headers ToLibrary(const THttpHeaders& Headers) {
  httplib::Headers out;
  for (const THttpHeader& h : Headers) out.emplace(h.Name, h.Value);
  return out;
}

// A result tests false only when no response came; an HTTP error status such as 404 is still an
// answer, and clears the error text of an earlier request.
std::optional<THttpAnswer> Answer(const httplib::Result& Result, std::string& Error) {
  if (!Result) {
    Error = httplib::to_string(Result.error());
    return std::nullopt;
  }
  Error.clear();
  return THttpAnswer{Result->status, Result->body, FromLibrary(Result->headers)};
}

}  // namespace

std::string HeaderValue(const THttpHeaders& Headers, std::string_view Name) {
  for (const THttpHeader& h : Headers)
    if (h.Name.size() == Name.size() && ::strncasecmp(h.Name.data(), Name.data(), Name.size()) == 0) return h.Value;
  return {};
}

// Replaces the value of the first header with that name, compared without case, and keeps its
// spelling; adds one only when there is none.
void THttpAnswer::SetHeader(const std::string& Name, const std::string& Value) {
  for (THttpHeader& h : Headers)
    if (h.Name.size() == Name.size() && ::strncasecmp(h.Name.data(), Name.data(), Name.size()) == 0) {
      h.Value = Value;
      return;
    }
  Headers.push_back({Name, Value});
}

struct TLoopbackClient::TImpl {
  TImpl(const std::string& Host, int Port) : Client(Host, Port) {}
  httplib::Client Client;
  std::string Error;
};

TLoopbackClient::TLoopbackClient(int Port, const std::string& Host) : FImpl(std::make_unique<TImpl>(Host, Port)) {
  FImpl->Client.set_url_encode(false);
  FImpl->Client.set_read_timeout(20, 0);
}
// Defined here because unique_ptr needs the complete TImpl to delete it, and the header only
// declares it.
TLoopbackClient::~TLoopbackClient() = default;
TLoopbackClient::TLoopbackClient(TLoopbackClient&&) noexcept = default;
TLoopbackClient& TLoopbackClient::operator=(TLoopbackClient&&) noexcept = default;

void TLoopbackClient::SetReadTimeout(std::chrono::milliseconds Timeout) { FImpl->Client.set_read_timeout(Timeout); }
void TLoopbackClient::SetConnectionTimeout(std::chrono::milliseconds Timeout) {
  FImpl->Client.set_connection_timeout(Timeout);
}
void TLoopbackClient::SetKeepAlive(bool KeepAlive) { FImpl->Client.set_keep_alive(KeepAlive); }
void TLoopbackClient::SetInterface(const std::string& Address) { FImpl->Client.set_interface(Address); }

std::optional<THttpAnswer> TLoopbackClient::Get(const std::string& Target, const THttpHeaders& Headers) {
  return Answer(FImpl->Client.Get(Target, ToLibrary(Headers)), FImpl->Error);
}

std::optional<THttpAnswer> TLoopbackClient::Post(const std::string& Target, const THttpHeaders& Headers,
                                                 const std::string& Body, const std::string& ContentType) {
  return Answer(FImpl->Client.Post(Target, ToLibrary(Headers), Body, ContentType), FImpl->Error);
}

std::string TLoopbackClient::LastError() const { return FImpl->Error; }

// Mutex guards Requests alone. Reply is set before the server thread starts and can then run on
// several library threads at once, so state it shares with the test needs protection of its own.
struct TScriptedServer::TImpl {
  TReply Reply;
  httplib::Server Server;
  std::thread Thread;
  std::mutex Mutex;
  std::vector<TScriptedServer::Received> Requests;
};

TScriptedServer::TScriptedServer(TReply Reply) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Reply = std::move(Reply);
  // The handler holds a bare pointer to TImpl; the destructor joins the server thread before TImpl
  // is freed.
  auto handler = [impl = FImpl.get()](const httplib::Request& req, httplib::Response& res) {
    THttpRequest request{req.method, req.target, req.body, FromLibrary(req.headers)};
    {
      // Recorded before the reply runs, so a client that has its answer finds its request in
      // Requests. The lock ends before Reply, which may take long.
      std::lock_guard lock(impl->Mutex);
      impl->Requests.push_back({request.Method, request.Target, request.Body, request.Header("Content-Type"),
                                request.Header("Accept"), request.Header("Authorization"), request.Headers});
    }
    THttpAnswer reply;
    impl->Reply(request, reply);
    res.status = reply.Status;
    // Content-Type is kept out of set_header because set_content sets it along with the body; of
    // several, the last wins.
    std::optional<std::string> contentType;
    for (const THttpHeader& h : reply.Headers)
      if (::strcasecmp(h.Name.c_str(), "Content-Type") == 0)
        contentType = h.Value;
      else
        res.set_header(h.Name, h.Value);
    if (contentType || !reply.Body.empty()) res.set_content(reply.Body, contentType.value_or("text/plain"));
  };
  FImpl->Server.Get(".*", handler);
  FImpl->Server.Post(".*", handler);
  // Binding in this thread gives the port at once. The wait below lasts until the server really
  // runs, so that the destructor's stop has a running loop to end.
  Port = FImpl->Server.bind_to_any_port("127.0.0.1");
  FImpl->Thread = std::thread([impl = FImpl.get()] { impl->Server.listen_after_bind(); });
  while (!FImpl->Server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TScriptedServer::~TScriptedServer() {
  // stop makes listen_after_bind return; without it the join would wait forever.
  FImpl->Server.stop();
  FImpl->Thread.join();
}

std::vector<TScriptedServer::Received> TScriptedServer::Requests() {
  // The copy is made under the lock, so the caller can read it while further requests arrive.
  std::lock_guard lock(FImpl->Mutex);
  return FImpl->Requests;
}

void TScriptedServer::Forget() {
  std::lock_guard lock(FImpl->Mutex);
  FImpl->Requests.clear();
}

TSilentServer::TSilentServer(bool Accepting) : FListener(::socket(AF_INET, SOCK_STREAM, 0)) {
  // sin_port stays 0, so the kernel picks the port; getsockname writes it back into the same
  // structure, which the filler connections then use as their target.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len);
  Port = ntohs(a.sin_port);
  ::listen(FListener, 0);
  if (Accepting) {
    FThread = std::thread([this] {
      while (!FEnds) {
        const int peer = ::accept(FListener, nullptr, nullptr);
        // accept fails once the destructor shuts the listener down, which is how a waiting thread
        // ends.
        if (peer < 0) return;
        char buffer[4096];
        while (!FEnds && ::recv(peer, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(peer);
      }
    });
  } else {
    // The one place of the queue taken: further connections are never completed.
    for (int& s : FFillers) {
      // Non-blocking, so that connect returns at once even for a connection the full queue leaves
      // pending.
      s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      (void)::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
  }
}

TSilentServer::~TSilentServer() {
  // Set before the shutdown, so that the thread it wakes from accept sees the flag; closing the
  // socket alone would not wake it on Linux.
  FEnds = true;
  ::shutdown(FListener, SHUT_RDWR);
  ::close(FListener);
  for (int s : FFillers)
    if (s >= 0) ::close(s);
  if (FThread.joinable()) FThread.join();
}

namespace {

// Whether nothing holds Port on any address, checked by binding it.
bool PortFree(int Port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<std::uint16_t>(Port));
  const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return free;
}

// The kernel's range for the local ports of outgoing connections and of binds to port 0.
std::pair<int, int> EphemeralPorts() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  // These values stand when the file cannot be opened, as extraction from a failed stream leaves
  // its variables alone.
  int low = 32768, high = 60999;
  range >> low >> high;
  return {low, high};
}

}  // namespace

int FreeLoopbackPort() {
  // Below the kernel's range for outgoing connections: a port from that range can be taken by any connection of
  // any program between this choice and the bind of the server the port is meant for. Chosen at random, so that
  // the test programs running side by side seldom choose the same one.
  static std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  const int low = EphemeralPorts().first;
  // The draw takes the 11000 ports just below the range: 21768 to 32767 when it starts at 32768.
  // The test for 12000 keeps the lowest candidate above 1000.
  if (low > 12000)
    for (int attempt = 0; attempt < 200; ++attempt) {
      const int port = std::uniform_int_distribution<int>(low - 11000, low - 1)(pick);
      if (PortFree(port)) return port;
    }
  // Fallback when the range starts too low or 200 draws found nothing free: the kernel chooses,
  // from its own range.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

int NoDelayOf(int Socket) {
  int value = -1;
  socklen_t size = sizeof value;
  if (::getsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &value, &size) != 0) return -1;
  return value != 0 ? 1 : 0;
}
