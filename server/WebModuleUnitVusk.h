#pragma once
// The HTTP endpoint of the REST interface: decodes the envelope, checks the installation key, runs the method
// under the data-module lock and writes the answer.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class TDModData;
namespace httplib {
class Server;
}

inline constexpr std::size_t RestBodyLimit = 32u * 1024u * 1024u;

class TWebModule1 {
 public:
  // Key: the installation key every method but Version requires ("Authorization: Bearer <key>").
  TWebModule1(TDModData& Data, std::string Key);
  TWebModule1(const TWebModule1&) = delete;
  TWebModule1& operator=(const TWebModule1&) = delete;
  ~TWebModule1();

  // Binds host:port and serves on a thread of its own. False (with the reason in Error) when the port cannot be
  // opened.
  bool Start(const std::string& Host, int Port, std::string& Error);
  // Stops listening and returns once every request in flight has been answered.
  void Stop();
  [[nodiscard]] bool Running() const { return FThread.joinable(); }

  // Lines for the event log (duplicate members of a body, failures of methods); called on request threads.
  std::function<void(const std::string&)> OnLog;

 private:
  TDModData& FData;
  std::string FKey;
  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
};

// Whether an Authorization header value carries the key, compared in constant time.
[[nodiscard]] bool AuthorizationMatches(const std::string& HeaderValue, const std::string& Key);

// The port of the REST interface: TESSALUNE_REST_PORT when set to a valid port, else 45987.
[[nodiscard]] int RestPort();
