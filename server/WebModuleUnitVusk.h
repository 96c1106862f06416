#pragma once
// The HTTP endpoint of the REST interface: decodes the envelope, checks the installation key, runs the method
// under the data-module lock and writes the answer. Every request is bounded before it costs anything: header
// count and size, body size (counted as it arrives), time to read a request, time a kept-alive connection may
// idle. Connections wait in an event loop, so slow clients hold no thread that serves others.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class TDModData;

inline constexpr std::size_t RestBodyLimit = 32u * 1024u * 1024u;
// Headers: at most this many, all of them (with the request line) within the connection's memory.
inline constexpr std::size_t RestHeaderCountLimit = 100;
inline constexpr std::size_t RestConnectionMemory = 64u * 1024u;
// A request's headers must arrive within this time; its body gets one more second per MiB.
inline constexpr std::chrono::seconds RestRequestDeadline{10};
// A kept-alive connection that sends nothing for this long is closed.
inline constexpr std::chrono::seconds RestIdleDeadline{10};
// Connections at once, in all and from one address. A station keeps a few; the share of one address is a
// small part of the whole (a fifth), so that a couple of stations holding all they may leave room for the others.
// A connection that comes when all are taken is served all the same: an idle connection of the address that holds
// the most makes room for it. RestConnectionRoom more are accepted meanwhile.
inline constexpr unsigned RestConnectionLimit = 512;
inline constexpr unsigned RestConnectionsPerAddress = 96;
inline constexpr unsigned RestConnectionRoom = 64;
// Request bodies over 1 MiB taken at once (decoded and run one after the other); the ones beyond are refused
// with 503 and a Retry-After of this long.
inline constexpr unsigned RestLargeBodiesAtOnce = 4;
inline constexpr std::chrono::seconds RestBusyRetryAfter{2};
// At shut-down, requests in flight get this long to finish; then every connection is closed.
inline constexpr std::chrono::seconds RestDrainDeadline{5};

class TWebModule1 {
 public:
  // Key: the installation key every method but Version requires ("Authorization: Bearer <key>").
  TWebModule1(TDModData& Data, std::string Key);
  TWebModule1(const TWebModule1&) = delete;
  TWebModule1& operator=(const TWebModule1&) = delete;
  ~TWebModule1();

  // Binds host:port and serves on threads of its own. False (with the reason in Error) when the port cannot be
  // opened.
  bool Start(const std::string& Host, int Port, std::string& Error);
  // Stops listening, waits (at most RestDrainDeadline) for the requests in flight to be answered, then closes
  // every connection.
  void Stop();
  [[nodiscard]] bool Running() const;

  // Lines for the event log (duplicate members of a body, failures of methods); called on request threads.
  std::function<void(const std::string&)> OnLog;

  struct TEndpoint;

 private:
  friend struct TEndpoint;
  TDModData& FData;
  std::string FKey;
  std::unique_ptr<TEndpoint> FEndpoint;
};

// Whether an Authorization header value carries the key, compared in constant time.
[[nodiscard]] bool AuthorizationMatches(const std::string& HeaderValue, const std::string& Key);

// The port of the REST interface: TESSALUNE_REST_PORT when set to a valid port, else 45987.
[[nodiscard]] int RestPort();
