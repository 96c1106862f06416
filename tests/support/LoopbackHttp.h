#pragma once
// HTTP on loopback for the tests, behind types of our own: a client for requests to a real server, a scripted
// server for the answers a sound server never gives, and sockets that never answer. The HTTP library is compiled
// in LoopbackHttp.cpp only, so the many tests that start a server do not each parse it.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct THttpHeader {
  std::string Name, Value;
};
using THttpHeaders = std::vector<THttpHeader>;

// The value of the first header of that name (names compare without case); empty when there is none.
std::string HeaderValue(const THttpHeaders& Headers, std::string_view Name);

struct THttpRequest {
  std::string Method, Target, Body;
  THttpHeaders Headers;
  std::string Header(std::string_view Name) const { return HeaderValue(Headers, Name); }
};

// An answer as a client received it, or as a scripted server's reply fills it (200 and no body by default).
struct THttpAnswer {
  int Status = 200;
  std::string Body;
  THttpHeaders Headers;
  std::string Header(std::string_view Name) const { return HeaderValue(Headers, Name); }
  void SetContent(std::string Content, const std::string& ContentType) {
    Body = std::move(Content);
    SetHeader("Content-Type", ContentType);
  }
  void SetHeader(const std::string& Name, const std::string& Value);
};

// Requests to one port; the target is sent as given (no encoding of its own). A request without answer (refused,
// timed out, reset) gives nullopt, and LastError says why.
class TLoopbackClient {
 public:
  explicit TLoopbackClient(int Port, const std::string& Host = "127.0.0.1");
  ~TLoopbackClient();
  TLoopbackClient(TLoopbackClient&&) noexcept;
  TLoopbackClient& operator=(TLoopbackClient&&) noexcept;

  void SetReadTimeout(std::chrono::milliseconds Timeout);
  void SetConnectionTimeout(std::chrono::milliseconds Timeout);
  void SetKeepAlive(bool KeepAlive);
  // The local address the connection leaves from (another loopback address than 127.0.0.1).
  void SetInterface(const std::string& Address);

  std::optional<THttpAnswer> Get(const std::string& Target, const THttpHeaders& Headers = {});
  std::optional<THttpAnswer> Post(const std::string& Target, const THttpHeaders& Headers, const std::string& Body,
                                  const std::string& ContentType);
  std::string LastError() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A loopback HTTP server that answers every GET and POST through Reply and keeps what it received.
class TScriptedServer {
 public:
  struct Received {
    std::string Method, Target, Body, ContentType, Accept, Authorization;
    THttpHeaders Headers;
  };
  using TReply = std::function<void(const THttpRequest&, THttpAnswer&)>;

  explicit TScriptedServer(TReply Reply);
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  std::vector<Received> Requests();
  void Forget();
  int Port = 0;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A listening socket on loopback that never accepts; Accepting, a thread that accepts, reads and never answers.
class TSilentServer {
 public:
  explicit TSilentServer(bool Accepting);
  ~TSilentServer();
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  int Port = 0;

 private:
  int FListener;
  int FFillers[2] = {-1, -1};
  std::atomic<bool> FEnds{false};
  std::thread FThread;
};

// A loopback port free when asked, outside the range the kernel gives outgoing connections (another test may
// still take it before it is bound).
int FreeLoopbackPort();

// Whether the socket sends each write at once (TCP_NODELAY), as read back from the kernel; -1 when unreadable.
int NoDelayOf(int Socket);
