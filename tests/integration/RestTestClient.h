#pragma once
// Calls of the REST methods through the client-side codec of rest/, over HTTP to a real server.
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "RestEnvelope.h"
#include "RestMethods.h"

struct TRawAnswer {
  int Status = 0;
  std::string Body;
};

class TRestTestClient {
 public:
  // Station: the "Tessalune-Station" header sent with every call (none when empty).
  TRestTestClient(int Port, std::string Key, std::string Station = {})
      : FClient("127.0.0.1", Port), FKey(std::move(Key)), FStation(std::move(Station)) {
    FClient.set_url_encode(false);
    FClient.set_read_timeout(60, 0);
    FClient.set_keep_alive(true);
  }

  // The request the client codec builds, sent as is.
  TRawAnswer Send(const TRestRequest& Request) {
    httplib::Headers headers{{"Authorization", "Bearer " + FKey}};
    if (!FStation.empty()) headers.emplace("Tessalune-Station", FStation);
    auto r = Request.Verb == rvGet ? FClient.Get(Request.Path, headers)
                                   : FClient.Post(Request.Path, headers, Request.Body, "text/plain;charset=UTF-8");
    if (!r) return {0, "no answer: " + httplib::to_string(r.error())};
    return {r->status, r->body};
  }
  TRawAnswer Raw(std::string_view Method, const std::vector<nlohmann::ordered_json>& Args) {
    return Send(EncodeRestRequest(RestMethod(Method), Args));
  }
  TRawAnswer RawPath(TRestVerb Verb, const std::string& Path, const std::string& Body = {}) {
    return Send(TRestRequest{Verb, Path, Body});
  }

  // The method's return value (null for a method without result); ERestError for an error answer.
  nlohmann::ordered_json Call(std::string_view Method, const std::vector<nlohmann::ordered_json>& Args = {}) {
    const TRestMethod& method = RestMethod(Method);
    const TRawAnswer answer = Send(EncodeRestRequest(method, Args));
    if (answer.Status == 0) throw ERestError(0, answer.Body);
    auto value = DecodeRestAnswer(method, answer.Status, answer.Body);
    return value ? *value : nlohmann::ordered_json();
  }

 private:
  httplib::Client FClient;
  std::string FKey;
  std::string FStation;
};
