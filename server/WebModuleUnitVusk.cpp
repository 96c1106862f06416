#include "WebModuleUnitVusk.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "RestEnvelope.h"
#include "ServerMethodsUnitVusk.h"
#include "UnitDModData.h"

using nlohmann::ordered_json;

namespace {

constexpr const char* JsonType = "application/json; charset=utf-8";

// The REST method a target names, or nullptr; used to let Version through without the key.
const TRestMethod* MethodOfTarget(const std::string& target) {
  std::string_view path(target);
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

void Answer(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, JsonType);
}

}  // namespace

bool AuthorizationMatches(const std::string& HeaderValue, const std::string& Key) {
  static constexpr std::string_view Scheme = "Bearer ";
  if (Key.empty() || HeaderValue.size() != Scheme.size() + Key.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < Scheme.size(); ++i) diff |= static_cast<unsigned char>(HeaderValue[i] ^ Scheme[i]);
  for (size_t i = 0; i < Key.size(); ++i) diff |= static_cast<unsigned char>(HeaderValue[Scheme.size() + i] ^ Key[i]);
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

TWebModule1::TWebModule1(TDModData& Data, std::string Key)
    : FData(Data), FKey(std::move(Key)), FServer(std::make_unique<httplib::Server>()) {}

TWebModule1::~TWebModule1() { Stop(); }

bool TWebModule1::Start(const std::string& Host, int Port, std::string& Error) {
  auto& server = *FServer;
  server.set_payload_max_length(RestBodyLimit);
  // Headers and body go out as separate writes: without TCP_NODELAY every keep-alive answer waits for the
  // client's delayed acknowledgement (about 40 ms).
  server.set_tcp_nodelay(true);
  // No SO_REUSEPORT: a second server on the same port must fail to start, not share the clients with this one.
  server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  auto handle = [this](TRestVerb verb) {
    return [this, verb](const httplib::Request& req, httplib::Response& res) {
      if (!std::string_view(req.target).starts_with("/datasnap")) {
        Answer(res, 404, EncodeRestError("no such page: " + req.path));
        return;
      }
      const TRestMethod* named = MethodOfTarget(req.target);
      if (!(named && named->Open) && !AuthorizationMatches(req.get_header_value("Authorization"), FKey)) {
        Answer(res, 401, EncodeRestError("the installation key is missing or wrong"));
        return;
      }
      TRestCall call;
      try {
        call = DecodeRestRequest(verb, req.target, req.body);
      } catch (const ERestError& e) {
        Answer(res, e.Status, EncodeRestError(e.what()));
        return;
      }
      if (!call.DuplicateKeys.empty() && OnLog) {
        std::string names;
        for (const auto& k : call.DuplicateKeys) names += (names.empty() ? "" : ", ") + k;
        OnLog(std::string(call.Method->Name) + ": duplicate members kept at their first value: " + names);
      }
      const TServerMethodEntry* entry = FindServerMethod(call.Method->Name);
      if (!entry) {
        Answer(res, 501, EncodeRestError(std::string(call.Method->Name) + " is not available on this server"));
        return;
      }
      try {
        TServerMethodsVusk methods(FData);
        std::optional<ordered_json> result;
        {
          // One request at a time works on the database.
          std::lock_guard lock(FData.Lock());
          result = entry->Handler(methods, call.Arguments);
        }
        Answer(res, 200, EncodeRestResult(*call.Method, result));
      } catch (const std::exception& e) {
        if (OnLog) OnLog(std::string(call.Method->Name) + " failed: " + e.what());
        Answer(res, 500, EncodeRestError(e.what()));
      }
    };
  };
  server.Get(".*", handle(rvGet));
  server.Post(".*", handle(rvPost));
  // Errors the HTTP layer answers itself (an over-long body, a malformed request) carry a JSON body as well.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      const std::string reason = res.status == 413 ? "the request body is over the limit of 32 MiB"
                                                   : "HTTP error " + std::to_string(res.status);
      res.set_content(EncodeRestError(reason), JsonType);
    }
    return httplib::Server::HandlerResponse::Handled;
  }));
  if (!server.bind_to_port(Host, Port)) {
    Error = "cannot listen on port " + std::to_string(Port) + " (is another program holding it?)";
    return false;
  }
  FThread = std::thread([&server] { server.listen_after_bind(); });
  // stop() only reaches a server that is running: wait for the loop, so that an early shut-down cannot miss it.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void TWebModule1::Stop() {
  if (!FThread.joinable()) return;
  FServer->stop();
  // listen_after_bind returns once its worker threads have answered the requests they hold.
  FThread.join();
}
