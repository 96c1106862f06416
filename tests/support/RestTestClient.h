#pragma once
// Calls of the REST methods through the client-side codec of rest/, over HTTP to a real server.
#include <string>
#include <string_view>
#include <vector>

#include "LoopbackHttp.h"
#include "RestEnvelope.h"
#include "RestMethods.h"

struct TRawAnswer {
  int Status = 0;
  std::string Body;
};

class TRestTestClient {
 public:
  // Station: the "Tessalune-Station" header sent with every call (none when empty).
  TRestTestClient(int Port, std::string Key, std::string Station = {});

  // The request the client codec builds, sent as is; status 0 and the reason when no answer came.
  TRawAnswer Send(const TRestRequest& Request);
  TRawAnswer Raw(std::string_view Method, const std::vector<nlohmann::ordered_json>& Args);
  TRawAnswer RawPath(TRestVerb Verb, const std::string& Path, const std::string& Body = {});

  // The method's return value (null for a method without result); ERestError for an error answer.
  nlohmann::ordered_json Call(std::string_view Method, const std::vector<nlohmann::ordered_json>& Args = {});

 private:
  TLoopbackClient FClient;
  std::string FKey;
  std::string FStation;
};
