#pragma once
// The one table of the server's REST methods. Server routing and client proxy both read it, so the paths,
// verbs and argument lists of the two ends cannot drift apart.
#include <span>
#include <string_view>

inline constexpr std::string_view RestPathPrefix = "/datasnap/rest/TServerMethodsVusk/";
inline constexpr int RestDefaultPort = 45987;

enum TRestVerb { rvGet, rvPost };

// Kind of an argument or a result. rkValue is any JSON value; rkNone only stands for "no result".
enum TRestKind { rkNone, rkInteger, rkText, rkBoolean, rkObject, rkValue };

struct TRestArgument {
  std::string_view Name;
  TRestKind Kind;
};

struct TRestMethod {
  int Number;  // 1 to 40, the order of the interface
  std::string_view Name;
  TRestVerb Verb;
  std::span<const TRestArgument> Arguments;
  TRestKind Result;
  bool Open;  // reachable without the installation key

  // Index of the first JSON argument (object or value), or the argument count when there is none.
  [[nodiscard]] size_t FirstJsonArgument() const;
  [[nodiscard]] bool HasResult() const { return Result != rkNone; }
};

[[nodiscard]] std::span<const TRestMethod> RestMethods();

// The method of that name (ASCII case ignored, as the original dispatcher did), or nullptr.
[[nodiscard]] const TRestMethod* FindRestMethod(std::string_view name);

// The method of that name; throws std::out_of_range for a name outside the table (a programming error).
[[nodiscard]] const TRestMethod& RestMethod(std::string_view name);

[[nodiscard]] std::string_view RestKindName(TRestKind kind);
