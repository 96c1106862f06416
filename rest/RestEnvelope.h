#pragma once
// The DataSnap-style envelope of the REST interface, both ways:
//   GET  <prefix><Name>/<arg>/<arg>...            every argument a URL-encoded path segment
//   POST <prefix>%22<Name>%22/<leading scalars>   body: the JSON argument, or {"_parameters":[...]} when more follow
//   answer {"result":[v]}, {"result":[]} for a method without result; an uncaught failure {"error":"..."}.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "RestMethods.h"

// A request or an answer that breaks the envelope; Status is the HTTP status the server answers with.
class ERestError : public std::runtime_error {
 public:
  ERestError(int status, const std::string& message) : std::runtime_error(message), Status(status) {}
  int Status;
};

struct TRestRequest {
  TRestVerb Verb = rvGet;
  std::string Path;  // URL-encoded, starting with RestPathPrefix
  std::string Body;  // empty for GET
};

struct TRestCall {
  const TRestMethod* Method = nullptr;
  std::vector<nlohmann::ordered_json> Arguments;  // one per argument of the method, in its order
  std::vector<std::string> DuplicateKeys;         // members met twice in the body (the first one was kept)
};

// Percent-encoding of one path segment: everything but the unreserved characters of RFC 3986.
[[nodiscard]] std::string RestEncodeSegment(std::string_view text);
// Throws ERestError(400) on a broken escape.
[[nodiscard]] std::string RestDecodeSegment(std::string_view segment);

// The most values (members' names, values, objects and arrays) a request body may hold. A body within the size
// limit can hold millions of tiny ones, each costing far more in memory than its few bytes of text; a request of
// this interface holds a few thousand.
inline constexpr std::size_t RestRequestValueLimit = 1u << 19;

// Parses a JSON text keeping member order; a duplicate member keeps its first value and is listed.
// Throws ERestError(400) naming the fault when the text is not JSON, ERestError(413) when it holds more than
// valueLimit values (0: no limit), before the values past it are built.
[[nodiscard]] nlohmann::ordered_json RestParseJson(std::string_view text,
                                                   std::vector<std::string>* duplicateKeys = nullptr,
                                                   std::size_t valueLimit = 0);

// Client side: the request for a call. Throws std::invalid_argument when the arguments do not fit the method.
[[nodiscard]] TRestRequest EncodeRestRequest(const TRestMethod& method,
                                             const std::vector<nlohmann::ordered_json>& arguments);

// Server side: method and arguments of a request. target is the raw request target (path and query, still
// URL-encoded). Throws ERestError: 404 unknown method, 405 wrong verb, 400 wrong arguments or body, 413 a body
// of more than RestRequestValueLimit values.
[[nodiscard]] TRestCall DecodeRestRequest(TRestVerb verb, std::string_view target, std::string_view body);

// Server side: the answer text of a method's return value (nullopt for a method without result).
[[nodiscard]] std::string EncodeRestResult(const TRestMethod& method,
                                           const std::optional<nlohmann::ordered_json>& value);
// Server side: the answer text of a method whose value is already JSON text (one value, as EncodeRestResult
// would write it): the envelope only frames it.
[[nodiscard]] std::string EncodeRestResultText(std::string_view valueJson);
// The same in place, without a copy of a long value.
[[nodiscard]] std::string EncodeRestResultText(std::string&& valueJson);
// Appends text as a JSON string exactly as the answers write one (UTF-8 kept, invalid bytes replaced by U+FFFD),
// for methods that write their answer's text themselves.
void RestAppendJsonString(std::string& out, std::string_view text);
// True when RestAppendJsonString writes text as it is between two quotes: well-formed UTF-8 with nothing to escape.
[[nodiscard]] bool RestJsonStringIsVerbatim(std::string_view text);
// The answer text of an uncaught failure (sent with an error status).
[[nodiscard]] std::string EncodeRestError(std::string_view message);

// Client side: the return value of an answer (nullopt for a method without result). An error status throws
// ERestError with the server's message; an answer that breaks the envelope throws ERestError(status 0).
[[nodiscard]] std::optional<nlohmann::ordered_json> DecodeRestAnswer(const TRestMethod& method, int status,
                                                                     std::string_view body);
