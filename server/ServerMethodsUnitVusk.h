#pragma once
// The server methods: one entry per method of the REST table that this server implements. The endpoint calls an
// entry under the data-module lock with the arguments the envelope decoded.
#include <exception>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class TDModData;

class TServerMethodsVusk {
 public:
  explicit TServerMethodsVusk(TDModData& Data, std::string CallerStation = {})
      : DModData(Data), Station(std::move(CallerStation)) {}
  TDModData& DModData;
  // The station the request came from: what it says of itself in the "Tessalune-Station" header, else its
  // network address. The record locks are kept per station with it.
  std::string Station;
};

// The header a client names its station with, and the longest value taken from it.
inline constexpr const char* StationHeader = "Tessalune-Station";
inline constexpr std::size_t StationHeaderLimit = 200;
// The station of a request: the header's value when it is one (printable ASCII, not empty, within the limit),
// else the peer's address.
[[nodiscard]] std::string CallerStation(const char* HeaderValue, const std::string& PeerAddress);

// The method's return value (nullopt for a method without result). An exception is an uncaught failure:
// the endpoint answers it with an HTTP error and {"error": message}.
using TServerMethodHandler = std::optional<nlohmann::ordered_json> (*)(TServerMethodsVusk& Methods,
                                                                       const std::vector<nlohmann::ordered_json>& Args);

// A method that writes its value's JSON text itself (a long list, written straight from the rows); the envelope
// only frames it. Its text is exactly what Handler's value would dump to.
using TServerMethodTextHandler = std::string (*)(TServerMethodsVusk& Methods,
                                                 const std::vector<nlohmann::ordered_json>& Args);

struct TServerMethodEntry {
  std::string_view Name;  // as in the REST table
  TServerMethodHandler Handler;
  TServerMethodTextHandler TextHandler = nullptr;  // when set, used instead of Handler
};

[[nodiscard]] std::span<const TServerMethodEntry> ServerMethodTable();
// The entry of that REST method, or nullptr when this server does not implement it.
[[nodiscard]] const TServerMethodEntry* FindServerMethod(std::string_view Name);

// The text a failure is answered with: its own message, except for the JSON library's exceptions, whose texts are
// the library's and name nothing the caller sent.
[[nodiscard]] std::string FailureText(const std::exception& Failure);
