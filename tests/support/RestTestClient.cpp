/*
 * Sends REST calls to a real server with the bearer key and, if set, the station header. Every
 * call ends in Send, which reports a missing answer as status 0 with the reason as body; the raw
 * calls hand that on, while Call throws it and leaves other statuses to the codec's decoder.
 */
#include "RestTestClient.h"

TRestTestClient::TRestTestClient(int Port, std::string Key, std::string Station)
    : FClient(Port), FKey(std::move(Key)), FStation(std::move(Station)) {
  FClient.SetReadTimeout(std::chrono::seconds(60));
  FClient.SetKeepAlive(true);
}

TRawAnswer TRestTestClient::Send(const TRestRequest& Request) {
  THttpHeaders headers{{"Authorization", "Bearer " + FKey}};
  if (!FStation.empty()) headers.push_back({"Tessalune-Station", FStation});
  auto r = Request.Verb == rvGet ? FClient.Get(Request.Path, headers)
                                 : FClient.Post(Request.Path, headers, Request.Body, "text/plain;charset=UTF-8");
  if (!r) return {0, "no answer: " + FClient.LastError()};
  return {r->Status, r->Body};
}

TRawAnswer TRestTestClient::Raw(std::string_view Method, const std::vector<nlohmann::ordered_json>& Args) {
  return Send(EncodeRestRequest(RestMethod(Method), Args));
}

TRawAnswer TRestTestClient::RawPath(TRestVerb Verb, const std::string& Path, const std::string& Body) {
  return Send(TRestRequest{Verb, Path, Body});
}

nlohmann::ordered_json TRestTestClient::Call(std::string_view Method, const std::vector<nlohmann::ordered_json>& Args) {
  const TRestMethod& method = RestMethod(Method);
  const TRawAnswer answer = Send(EncodeRestRequest(method, Args));
  // 0 is no HTTP status, so it is turned into an exception before the decoder can see it.
  if (answer.Status == 0) throw ERestError(0, answer.Body);
  auto value = DecodeRestAnswer(method, answer.Status, answer.Body);
  return value ? *value : nlohmann::ordered_json();
}
