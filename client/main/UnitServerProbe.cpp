/*
 * Looks for a server by asking candidate hosts in turn, then compares its version with the
 * client's to decide whether the window can work. Tick runs that sequence through the hooks and
 * returns the delay before its next call. The functions above it supply the pieces: version
 * parsing, ports, candidate hosts and the HTTP request.
 */
#include "UnitServerProbe.h"

#include <httplib.h>

#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "RestMethods.h"
#include "UnitCommonTypes.Linux.h"

// "3.12.0" gives 3, 12, 0. An empty text, "3." and "3..1" throw, because each has an empty part.
std::vector<long long> VersionParts(const std::string& Version) {
  std::vector<long long> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = Version.find('.', start);
    const std::string part = Version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // At most nine digits keeps stoll within range.
    if (part.empty() || part.size() > 9) throw EVersionFormatError();
    // Checked by hand because stoll alone would take a sign, leading spaces or trailing letters:
    // "3b" would pass as 3.
    for (char c : part)
      if (!std::isdigit(static_cast<unsigned char>(c))) throw EVersionFormatError();
    parts.push_back(std::stoll(part));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

int CompareVersion(const std::string& A, const std::string& B) {
  const auto a = VersionParts(A);
  const auto b = VersionParts(B);
  if (a.size() != b.size()) throw EVersionFormatError();
  // The first differing part decides, compared as a number: "2.10" is newer than "2.9", which a
  // text comparison would reverse.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  return 0;
}

bool VersionsAgree(const std::string& ServerVersion, const std::string& ClientVersion) {
  const auto s = VersionParts(ServerVersion);
  const auto c = VersionParts(ClientVersion);
  // Unlike CompareVersion, the part counts may differ: 3.2 and 3.2.7 agree.
  if (s.size() < 2 || c.size() < 2) throw EVersionFormatError();
  return s[0] == c[0] && s[1] == c[1];
}

bool IsClientOlder(const std::string& ServerVersion, const std::string& ClientVersion) {
  const auto s = VersionParts(ServerVersion);
  const auto c = VersionParts(ClientVersion);
  if (s.size() < 2 || c.size() < 2) throw EVersionFormatError();
  // Server 4.0 with client 3.9 is true, since the minor part counts only when the major parts are
  // equal.
  return s[0] > c[0] || (s[0] == c[0] && s[1] > c[1]);
}

bool IsValidHost(const std::string& Host) {
  if (Host.empty() || Host.size() > 253) return false;
  for (char c : Host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':') return false;
  return Host.front() != '-' && Host.front() != '.';
}

namespace {
std::optional<int> PortFromEnvironment(const char* Name) {
  const char* text = std::getenv(Name);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The whole text must be a number: "80x" stops at the x and is ignored. An overflowing value
  // comes back as the largest long and fails the range test.
  if (*end != '\0' || v <= 0 || v > 65535) return std::nullopt;
  return static_cast<int>(v);
}
}  // namespace

int RestPort(const TSettings& Settings) { return PortFromEnvironment("TESSALUNE_REST_PORT").value_or(Settings.Port()); }

int TopographyPort() { return PortFromEnvironment("TESSALUNE_TOPO_PORT").value_or(40020); }

std::string ServerHost(const TSettings& Settings, const std::function<std::string()>& LocalAddress) {
  if (Settings.AppType() == TAppType::atMaster) return LocalAddress ? LocalAddress() : GetLocalIPAddress();
  return Settings.MasterIP();
}

std::vector<std::string> ProbeCandidates(const TSettings& Settings, const std::function<std::string()>& LocalAddress) {
  std::vector<std::string> hosts;
  if (Settings.AppType() == TAppType::atMaster) hosts = {"localhost", "127.0.0.1"};
  hosts.push_back(ServerHost(Settings, LocalAddress));
  return hosts;
}

TVersionGetter HttpVersionGetter(TSocketOpened SocketOpened) {
  return [SocketOpened](const std::string& Host, int Port) -> std::optional<std::string> {
    // Checked before a client is built from the text; a refused host looks to the caller like one
    // that did not answer.
    if (!IsValidHost(Host)) return std::nullopt;
    httplib::Client client(Host, Port);
    client.set_connection_timeout(1, 0);
    client.set_read_timeout(5, 0);
    // A small request is not held back waiting for the acknowledgement of the previous segment.
    client.set_tcp_nodelay(true);
    if (SocketOpened) client.set_socket_options([&](int Socket) { SocketOpened(Socket); });
    auto answer = client.Get(std::string(RestPathPrefix) + "Version");
    if (!answer || answer->status != 200) return std::nullopt;
    return answer->body;
  };
}

bool ServerAnswersVersion(int Port, const TVersionGetter& Get) {
  const std::optional<std::string> body = Get("127.0.0.1", Port);
  if (!body) return false;
  // With exceptions off, bad JSON gives a discarded value, which is not an object.
  const auto answer = nlohmann::ordered_json::parse(*body, nullptr, false);
  if (!answer.is_object()) return false;
  const auto result = answer.find("result");
  // The order matters: front() may only be called once the array is known to hold an element.
  return result != answer.end() && result->is_array() && !result->empty() && result->front().is_string();
}

int TServerProbe::Tick() {
  try {
    const std::vector<std::string> hosts = FHooks.Candidates();
    const int port = FHooks.Port();
    std::optional<std::string> body;
    std::string host;
    for (const std::string& candidate : hosts) {
      body = FHooks.Get(candidate, port);
      if (body) {
        host = candidate;
        break;
      }
    }
    // Joins the path of unreadable answers and failing hooks, so the catch below handles them all.
    if (!body) throw std::runtime_error("no server");
    FAnsweredHost = host;
    // The connection moves to the answering host before the versions are compared, so it has
    // changed even when they disagree.
    if (FHooks.CurrentHost() != host) FHooks.SetHost(host);
    const auto answer = nlohmann::ordered_json::parse(*body);
    const std::string server = answer.at("result").at(0).get<std::string>();
    const std::string client = FHooks.ClientVersion();
    if (!VersionsAgree(server, client)) {
      // After the settings, the next probe follows in 1 ms, so a changed host or port is tried at
      // once. Neither the enabled nor the disabled hook runs on this path.
      if (FHooks.ConfirmVersion(server, client)) {
        FHooks.OpenSettings();
        return AtOnce;
      }
      FHooks.CloseProgram();
      return -1;
    }
    // Called only on the change from waiting to working, whereas OnDisabledServer runs after every
    // failed probe and must bear being repeated.
    if (!FHooks.IsWorking()) FHooks.OnEnabledServer();
  } catch (...) {
    FAnsweredHost.clear();
    FHooks.OnDisabledServer();
  }
  return Interval;
}
