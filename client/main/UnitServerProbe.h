#pragma once
// The server probe of the main window: which hosts are asked for the server's version, in which order, how the
// two versions must agree, and the state machine that switches the window between waiting and working. Free
// of widgets: the window runs Tick from its timer and answers the hooks.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "UnitServerMethodsVuskClient.h"
#include "UnitSettings.h"

// A version text that is not dotted numbers, or two versions with different numbers of parts.
class EVersionFormatError : public std::runtime_error {
 public:
  EVersionFormatError() : std::runtime_error(TranslateConstant("VersionFormatError")) {}
};

// The dotted numeric parts of a version text; EVersionFormatError when one part is not a number.
std::vector<long long> VersionParts(const std::string& Version);
// 1 when A is newer, -1 when older, 0 when equal; EVersionFormatError when their part counts differ.
int CompareVersion(const std::string& A, const std::string& B);
// Whether a server and a client of these versions work together: their first two parts are equal as numbers.
bool VersionsAgree(const std::string& ServerVersion, const std::string& ClientVersion);
// Whether the client is the older of the two (the server's major, then minor part, is greater).
bool IsClientOlder(const std::string& ServerVersion, const std::string& ClientVersion);

// Whether a text can stand as the host of a URL: a host name, an IPv4 address or a bracket-less IPv6 address.
bool IsValidHost(const std::string& Host);

// The REST port: TESSALUNE_REST_PORT when it holds a port number, else the settings' port.
int RestPort(const TSettings& Settings);
// The topography port: TESSALUNE_TOPO_PORT when it holds a port number, else 40020.
int TopographyPort();

// The third candidate: the machine's first IPv4 address on the master station, else the master address.
std::string ServerHost(const TSettings& Settings, const std::function<std::string()>& LocalAddress = {});
// The hosts to ask, in order: "localhost", "127.0.0.1" and ServerHost on the master station, only ServerHost
// elsewhere.
std::vector<std::string> ProbeCandidates(const TSettings& Settings,
                                         const std::function<std::string()>& LocalAddress = {});

// One GET of ".../Version" on a host: the answer's body, or nothing when no server answered.
using TVersionGetter = std::function<std::optional<std::string>(const std::string& Host, int Port)>;
// The getter over HTTP, with a connection time-out of one second; SocketOpened sees each connection's socket.
TVersionGetter HttpVersionGetter(TSocketOpened SocketOpened = {});
// Whether a TessaluneServer answers Version on 127.0.0.1 at that port: a {"result":["<version>"]} answer. Only
// this station's port counts: a server of another user or on another port is no server of ours.
bool ServerAnswersVersion(int Port, const TVersionGetter& Get = HttpVersionGetter());

class TServerProbe {
 public:
  struct THooks {
    std::function<std::vector<std::string>()> Candidates;
    std::function<int()> Port;
    TVersionGetter Get;
    std::function<std::string()> ClientVersion;
    // The REST connection's current host, and its change to the host that answered.
    std::function<std::string()> CurrentHost;
    std::function<void(const std::string& Host)> SetHost;
    std::function<bool()> IsWorking;
    std::function<void()> OnEnabledServer;
    std::function<void()> OnDisabledServer;
    // The version dialog: True to open the settings, False to quit.
    std::function<bool(const std::string& ServerVersion, const std::string& ClientVersion)> ConfirmVersion;
    std::function<void()> OpenSettings;
    std::function<void()> CloseProgram;
  };

  static constexpr int FirstInterval = 3000;
  static constexpr int Interval = 10000;
  static constexpr int AtOnce = 1;

  explicit TServerProbe(THooks Hooks) : FHooks(std::move(Hooks)) {}

  // One probe. The result is the interval before the next one in milliseconds, or -1 when the program is
  // closing (the practitioner refused an incompatible server).
  int Tick();
  // The host that answered the last probe (empty when none).
  const std::string& AnsweredHost() const { return FAnsweredHost; }

 private:
  THooks FHooks;
  std::string FAnsweredHost;
};
