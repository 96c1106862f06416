/*
 * Turns REST calls into wire text and back, for the caller and the server alike. EncodeRestRequest
 * and DecodeRestAnswer serve the calling side, DecodeRestRequest and the result and error encoders
 * the answering one. The TRestMethod description steers both: arguments before FirstJsonArgument
 * travel as path segments, the others as a JSON body. Request and answer bodies are read by
 * RestParseJson, which builds its tree through TJsonTreeBuilder. Wrong wire data is raised as
 * ERestError with a status, wrong arguments of the calling program as std::invalid_argument.
 */
#include "RestEnvelope.h"

#include <charconv>
#include <set>

#include "UnitJSONObjectHelper.h"
#include "UnitWindows1252.h"

using nlohmann::ordered_json;

namespace {

// Explicit ranges keep the answer independent of the locale. The slash is not among them, so a
// slash inside an argument is escaped and cannot split the path.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Returns -1 for anything but a hexadecimal digit; the decoder tests the sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An integer must be written as one: 3 matches rkInteger, while 3.0 is parsed as a floating number
// and does not. rkNone matches nothing, not even null.
bool KindMatches(TRestKind kind, const ordered_json& v) {
  switch (kind) {
    case rkInteger: return v.is_number_integer();
    case rkText: return v.is_string();
    case rkBoolean: return v.is_boolean();
    case rkObject: return v.is_object();
    case rkValue: return true;
    case rkNone: return false;
  }
  return false;
}

// Expects a value that KindMatches has accepted for this argument. Only text needs escaping, since
// numbers and the two boolean words consist of unreserved characters. Kinds that need JSON end in
// the exception.
std::string ScalarSegment(const TRestArgument& arg, const ordered_json& v) {
  switch (arg.Kind) {
    case rkInteger: return std::to_string(v.get<long long>());
    case rkBoolean: return v.get<bool>() ? "true" : "false";
    case rkText: return RestEncodeSegment(v.get<std::string>());
    default: break;
  }
  throw std::invalid_argument("argument " + std::string(arg.Name) + " cannot travel in the path");
}

// The inverse of ScalarSegment: the escapes are resolved first, then the text is read according to
// the argument's kind.
ordered_json ScalarFromSegment(const TRestMethod& method, const TRestArgument& arg, std::string_view raw) {
  const std::string text = RestDecodeSegment(raw);
  // Only builds the exception; each use has to throw it.
  auto fail = [&](std::string_view what) {
    return ERestError(400, std::string(method.Name) + ": argument " + std::string(arg.Name) + " must be " +
                               std::string(what) + ", not \"" + text + "\"");
  };
  switch (arg.Kind) {
    case rkInteger: {
      long long n = 0;
      const char* end = text.data() + text.size();
      auto [p, ec] = std::from_chars(text.data(), end, n);
      // The whole text must be the number: "12x" stops before the end, "99999999999999999999" sets
      // an out-of-range error, and a leading plus or blank is not accepted.
      if (text.empty() || ec != std::errc() || p != end) throw fail(RestKindName(rkInteger));
      return n;
    }
    case rkBoolean:
      if (text == "true" || text == "True") return true;
      if (text == "false" || text == "False") return false;
      throw fail(RestKindName(rkBoolean));
    case rkText:
      // A JSON text holds UTF-8 only: any other bytes would make the argument fail wherever it is written out.
      if (!IsUtf8(text)) throw fail("UTF-8 text");
      return text;
    default: break;
  }
  throw fail("in the body");
}

// Gives at least one part, an empty one for an empty path, so the caller may use front().
// Neighbouring slashes give an empty part between them. The parts are views into path and must not
// outlive its text.
std::vector<std::string_view> SplitSegments(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(path.substr(start));
      break;
    }
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::string RestEncodeSegment(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Works byte by byte, so the two UTF-8 bytes of "é" become "%C3%A9". The unsigned type matters:
  // a negative char shifted right would index before the table.
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

// One pass only: "%2541" becomes "%41" and is not decoded again. A plus sign stays a plus sign.
// The result may hold any bytes, which is why ScalarFromSegment checks text for UTF-8.
std::string RestDecodeSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      out += segment[i];
      continue;
    }
    // A missing digit counts like a wrong one, so "%4" at the end of the segment is refused
    // without reading past it.
    const int hi = i + 1 < segment.size() ? HexValue(segment[i + 1]) : -1;
    const int lo = i + 2 < segment.size() ? HexValue(segment[i + 2]) : -1;
    if (hi < 0 || lo < 0) throw ERestError(400, "broken escape in the path: \"" + std::string(segment) + "\"");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

namespace {

// Builds the tree of a JSON text as the parser reads it, in time linear in the text (the library's filtering
// parser rescans an array at the end of each object in it): a duplicate member keeps its first value, nesting
// and the number of values are bounded before anything past the bound is built.
class TJsonTreeBuilder : public nlohmann::json_sax<ordered_json> {
 public:
  // Without a list, duplicate keys are dropped unreported; a limit of 0 means no limit. The list
  // is not owned and must outlive the parse.
  TJsonTreeBuilder(std::vector<std::string>* DuplicateKeys, std::size_t ValueLimit)
      : FDuplicateKeys(DuplicateKeys), FValueLimit(ValueLimit) {}

  ordered_json Root;

  bool null() override { return Put(nullptr); }
  bool boolean(bool v) override { return Put(v); }
  bool number_integer(number_integer_t v) override { return Put(v); }
  bool number_unsigned(number_unsigned_t v) override { return Put(v); }
  bool number_float(number_float_t v, const string_t&) override { return Put(v); }
  bool string(string_t& v) override { return Put(std::move(v)); }
  bool binary(binary_t& v) override { return Put(ordered_json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(ordered_json::object()); }
  bool start_array(std::size_t) override { return Open(ordered_json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    // Keys count as well as values: {"a":1,"b":2} counts 5, the object, two keys and two numbers.
    // Members inside a dropped value are counted too.
    Count();
    // Inside a dropped container FOpen.back() is still the container around it, so the key must
    // not be entered there.
    if (FSkipped) return true;
    TOpen& open = FOpen.back();
    if (!open.Keys.insert(k).second) {
      if (FDuplicateKeys) FDuplicateKeys->push_back(k);
      FSkipNext = true;  // the first occurrence stays
      return true;
    }
    // The set above took its own copy, so the key can be moved from here.
    open.Key = std::move(k);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    // Our own words: the library's text names its exception classes.
    if (dynamic_cast<const nlohmann::detail::parse_error*>(&e))
      throw ERestError(400, "malformed JSON at byte " + std::to_string(position));
    // A number beyond a double (1e400), or a text the reader cannot hold.
    throw ERestError(400, "malformed JSON: a number beyond the range of a double, or a value that cannot be read");
  }

 private:
  // One container being filled. Value points into the tree under Root and owns nothing.
  struct TOpen {
    ordered_json* Value;
    std::set<std::string> Keys;  // of an object
    std::string Key;             // the member whose value comes next
  };

  void Count() {
    // Throws on the first value past the limit: a limit of 5 lets five through.
    if (FValueLimit && ++FValues > FValueLimit)
      throw ERestError(413, "the JSON holds more than " + std::to_string(FValueLimit) + " values");
  }
  // Where the next value goes; nullptr when it is dropped (the value of a duplicate member, or inside one).
  ordered_json* Place(ordered_json&& v) {
    // The order matters: inside a dropped container nothing is placed, and FSkipNext is used up by
    // the one value that follows the repeated key.
    if (FSkipped) return nullptr;
    if (FSkipNext) {
      FSkipNext = false;
      return nullptr;
    }
    // With no container open this is the top-level value, which may also be a plain scalar.
    if (FOpen.empty()) {
      Root = std::move(v);
      return &Root;
    }
    ordered_json& parent = *FOpen.back().Value;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // Appended as it stands: the key is new (duplicates are dropped above), and the map's own insertion would
    // look for it among all the members first.
    auto& members = static_cast<ordered_json::object_t::Container&>(*parent.get_ptr<ordered_json::object_t*>());
    members.emplace_back(std::move(FOpen.back().Key), std::move(v));
    return &members.back().second;
  }
  bool Put(ordered_json&& v) {
    Count();
    (void)Place(std::move(v));
    return true;
  }
  bool Open(ordered_json&& v) {
    // Dropped containers are still counted and checked for depth, so hiding them behind a repeated
    // key does not get past the bounds.
    Count();
    if (JsonOpensTooDeep(static_cast<int>(FOpen.size() + FSkipped), ordered_json::parse_event_t::object_start))
      throw ERestError(400, JsonNestingLimitText());
    if (FSkipped) {
      ++FSkipped;
      return true;
    }
    // Remembered before Place clears the flag; afterwards a dropped container could not be told
    // from a kept one.
    const bool skip = FSkipNext;
    ordered_json* placed = Place(std::move(v));
    if (skip) {
      // Starts the depth count of the dropped part. In {"a":1,"a":{"b":[2]}} the second "a" sets
      // FSkipNext, its brace sets FSkipped to 1 and the bracket to 2; the two closings bring it
      // back to 0, and the last brace closes the outer object. Only "a" is reported as a
      // duplicate.
      FSkipped = 1;
      return true;
    }
    // Pushed only after Place, which had to append to the container that was innermost until now.
    FOpen.push_back({placed, {}, {}});
    return true;
  }
  // The mirror of Open: a closing belongs to the dropped part as long as FSkipped is above zero,
  // otherwise to the innermost entry of FOpen.
  bool Close() {
    if (FSkipped)
      --FSkipped;
    else
      FOpen.pop_back();
    return true;
  }

  std::vector<std::string>* FDuplicateKeys;
  std::size_t FValueLimit;
  std::size_t FValues = 0;
  // The containers open in the tree. Pointers stay valid: a container's own elements move only when a value is
  // added to it, and values are added to the innermost open container only.
  std::vector<TOpen> FOpen;
  bool FSkipNext = false;
  std::size_t FSkipped = 0;  // depth inside a dropped container
};

}  // namespace

// The whole text must be one JSON value; anything but white space after it is a parse error.
// ERestError thrown by the builder passes through the library to the caller.
ordered_json RestParseJson(std::string_view text, std::vector<std::string>* duplicateKeys, std::size_t valueLimit) {
  TJsonTreeBuilder builder(duplicateKeys, valueLimit);
  if (!ordered_json::sax_parse(text.begin(), text.end(), &builder))
    throw ERestError(400, "malformed JSON");  // parse_error throws first; kept for a parser that would not call it
  return std::move(builder.Root);
}

// Count and kinds are checked for all arguments before anything is built, so a wrong call gives no
// half-made request.
TRestRequest EncodeRestRequest(const TRestMethod& method, const std::vector<ordered_json>& arguments) {
  if (arguments.size() != method.Arguments.size())
    throw std::invalid_argument(std::string(method.Name) + " takes " + std::to_string(method.Arguments.size()) +
                                " arguments, not " + std::to_string(arguments.size()));
  for (size_t i = 0; i < arguments.size(); ++i)
    if (!KindMatches(method.Arguments[i].Kind, arguments[i]))
      throw std::invalid_argument(std::string(method.Name) + ": argument " + std::string(method.Arguments[i].Name) +
                                  " must be " + std::string(RestKindName(method.Arguments[i].Kind)));
  TRestRequest request;
  request.Verb = method.Verb;
  request.Path = std::string(RestPathPrefix);
  const size_t firstJson = method.FirstJsonArgument();
  if (method.Verb == rvGet) {
    request.Path += method.Name;
  } else {
    // For POST the name travels between escaped quotes, which DecodeRestRequest strips again. A
    // method M with a path argument 7 gives the prefix followed by %22M%22/7.
    request.Path += "%22" + std::string(method.Name) + "%22";
  }
  for (size_t i = 0; i < firstJson; ++i) request.Path += "/" + ScalarSegment(method.Arguments[i], arguments[i]);
  if (method.Verb == rvPost) {
    const size_t rest = arguments.size() - firstJson;
    // A single JSON argument is the body itself, two or more are wrapped in order as
    // {"_parameters":[a,b]}, and with none the body stays empty. DecodeRestRequest relies on the
    // same distinction.
    if (rest == 1) {
      request.Body = arguments[firstJson].dump();
    } else if (rest > 1) {
      ordered_json params = ordered_json::array();
      for (size_t i = firstJson; i < arguments.size(); ++i) params.push_back(arguments[i]);
      request.Body = ordered_json{{"_parameters", params}}.dump();
    }
  }
  return request;
}

// The checks run from cheap to costly: path and name (404), verb (405), number and form of path
// arguments (400), and only then the body is parsed.
TRestCall DecodeRestRequest(TRestVerb verb, std::string_view target, std::string_view body) {
  // The query is ignored. Without a question mark find gives npos and the whole target is the
  // path.
  std::string_view path = target.substr(0, target.find('?'));
  if (!path.starts_with(RestPathPrefix)) throw ERestError(404, "no such path: " + std::string(path));
  path.remove_prefix(RestPathPrefix.size());
  if (path.ends_with('/')) path.remove_suffix(1);  // a trailing slash adds no argument
  const auto segments = SplitSegments(path);
  std::string name = RestDecodeSegment(segments.front());
  // The quotes are optional and accepted with either verb. The length test keeps a lone quote from
  // counting as both ends.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  const TRestMethod* method = FindRestMethod(name);
  if (!method) throw ERestError(404, "no such method: " + name);
  if (method->Verb != verb)
    throw ERestError(405, std::string(method->Name) + " is called with " + (method->Verb == rvGet ? "GET" : "POST"));

  TRestCall call;
  call.Method = method;
  const size_t firstJson = method->FirstJsonArgument();
  // The first segment is the method's name, hence the minus one. Once this holds, segments[i + 1]
  // below stays in range.
  if (segments.size() - 1 != firstJson)
    throw ERestError(400, std::string(method->Name) + " takes " + std::to_string(firstJson) +
                              " arguments in the path, not " + std::to_string(segments.size() - 1));
  for (size_t i = 0; i < firstJson; ++i)
    call.Arguments.push_back(ScalarFromSegment(*method, method->Arguments[i], segments[i + 1]));

  const size_t rest = method->Arguments.size() - firstJson;
  // A method without JSON arguments returns here, and a body sent with it is not looked at.
  if (rest == 0) return call;
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos)
    throw ERestError(400, std::string(method->Name) + ": the request has no body");
  ordered_json parsed = RestParseJson(body, &call.DuplicateKeys, RestRequestValueLimit);
  std::vector<ordered_json> values;
  // With one JSON argument the whole body is its value, even an object that has a "_parameters"
  // member.
  if (rest == 1) {
    values.push_back(std::move(parsed));
  } else {
    // The array must hold exactly the expected number of values: for two JSON arguments
    // {"_parameters":[1]} is refused. Other members beside it are ignored.
    if (!parsed.is_object() || !parsed.contains("_parameters") || !parsed["_parameters"].is_array() ||
        parsed["_parameters"].size() != rest)
      throw ERestError(400, std::string(method->Name) + ": the body must be {\"_parameters\": [...]} with " +
                                std::to_string(rest) + " values");
    for (auto& v : parsed["_parameters"]) values.push_back(std::move(v));
  }
  for (size_t i = 0; i < rest; ++i) {
    const auto& arg = method->Arguments[firstJson + i];
    if (!KindMatches(arg.Kind, values[i]))
      throw ERestError(400, std::string(method->Name) + ": argument " + std::string(arg.Name) + " must be " +
                                std::string(RestKindName(arg.Kind)));
    // Path arguments were added first, so call.Arguments ends with one entry for each of the
    // method's arguments, in their declared order.
    call.Arguments.push_back(std::move(values[i]));
  }
  return call;
}

std::string EncodeRestResult(const TRestMethod& method, const std::optional<ordered_json>& value) {
  // The text of {"result":[value]} written around the value's own, without copying the value into a new tree.
  if (!method.HasResult()) return R"({"result":[]})";
  if (!value) return R"({"result":[null]})";
  // With the replace handler, bytes that are not UTF-8 become the replacement character; the
  // default would throw.
  return EncodeRestResultText(value->dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

namespace {
constexpr std::string_view ResultOpen = R"({"result":[)", ResultClose = "]}";
}

// valueJson must already be JSON text: it is set between the brackets unchecked.
std::string EncodeRestResultText(std::string_view valueJson) {
  std::string out;
  out.reserve(ResultOpen.size() + valueJson.size() + ResultClose.size());
  out.append(ResultOpen).append(valueJson).append(ResultClose);
  return out;
}

// Reuses the caller's buffer, so a large answer needs no second string unless the added bytes
// exceed its capacity.
std::string EncodeRestResultText(std::string&& valueJson) {
  valueJson.insert(0, ResultOpen);
  valueJson.append(ResultClose);
  return std::move(valueJson);
}

namespace {

// Bytes [i, i + n) of text are one well-formed UTF-8 sequence (no overlong form, surrogate or code point beyond
// U+10FFFF), n its length; 0 when they are not.
size_t WellFormedSequence(std::string_view text, size_t i) {
  // Past the end it yields 0, which lies in none of the ranges below, so a sequence cut off by the
  // end of the text is refused.
  auto byte = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  const unsigned b0 = byte(0), b1 = byte(1);
  // C0 and C1 are left out because they could only start overlong forms.
  if (in(b0, 0xC2, 0xDF)) return in(b1, 0x80, 0xBF) ? 2 : 0;
  if (in(b0, 0xE0, 0xEF)) {
    // After E0 the second byte starts at A0, which shuts out overlong forms; after ED it ends at
    // 9F, which shuts out surrogates such as ED A0 80 (U+D800).
    const bool second = b0 == 0xE0 ? in(b1, 0xA0, 0xBF) : b0 == 0xED ? in(b1, 0x80, 0x9F) : in(b1, 0x80, 0xBF);
    return second && in(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(b0, 0xF0, 0xF4)) {
    // The same for four bytes: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 would lie
    // beyond it.
    const bool second = b0 == 0xF0 ? in(b1, 0x90, 0xBF) : b0 == 0xF4 ? in(b1, 0x80, 0x8F) : in(b1, 0x80, 0xBF);
    return second && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

// True when the text can stand between quotes byte for byte. ASCII is settled here, because
// WellFormedSequence returns 0 for it. An empty text is true.
bool RestJsonStringIsVerbatim(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++i;
      continue;
    }
    const size_t n = WellFormedSequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void RestAppendJsonString(std::string& out, std::string_view text) {
  // Most texts need no escape and are well-formed UTF-8: copied as they are. Any other goes through the JSON
  // library, so that escapes and replaced bytes are exactly those of the answers it writes.
  if (!RestJsonStringIsVerbatim(text)) {
    out += ordered_json(std::string(text)).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return;
  }
  // Two more bytes for the quotes, so an empty text still adds "". The pointer is taken after the
  // resize, which may move the buffer; for the same reason text must not point into out.
  const size_t at = out.size();
  out.resize(at + text.size() + 2);
  char* to = out.data() + at;
  *to = '"';
  std::copy(text.begin(), text.end(), to + 1);
  to[text.size() + 1] = '"';
}

std::string EncodeRestError(std::string_view message) {
  return ordered_json{{"error", std::string(message)}}.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<ordered_json> DecodeRestAnswer(const TRestMethod& method, int status, std::string_view body) {
  ordered_json answer;
  try {
    answer = RestParseJson(body);
  } catch (const ERestError&) {
    // A failed request may come with a body that is not JSON, such as an HTML page sent with a
    // 502; its status is then the useful part. Status 0 marks a 200 answer that does not keep to
    // the format.
    if (status != 200) throw ERestError(status, std::string(method.Name) + ": HTTP status " + std::to_string(status));
    throw ERestError(0, std::string(method.Name) + ": the answer is not JSON");
  }
  if (status != 200) {
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
      throw ERestError(status, answer["error"].get<std::string>());
    throw ERestError(status, std::string(method.Name) + ": HTTP status " + std::to_string(status));
  }
  if (!answer.is_object() || !answer.contains("result") || !answer["result"].is_array())
    throw ERestError(0, std::string(method.Name) + ": the answer has no \"result\" array");
  auto& result = answer["result"];
  // Such a method still needs the "result" array to be there, but its contents are ignored.
  if (!method.HasResult()) return std::nullopt;
  if (result.size() != 1) throw ERestError(0, std::string(method.Name) + ": the answer holds no value");
  // A null in the array passes only for rkValue and comes back as a JSON null, not as an empty
  // optional.
  if (!KindMatches(method.Result, result[0]))
    throw ERestError(0, std::string(method.Name) + ": the answer must be " + std::string(RestKindName(method.Result)));
  return std::move(result[0]);
}
