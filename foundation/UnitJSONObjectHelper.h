#pragma once
// Readers of JSON members that may be null or missing.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// "\"Name\":null", the compact form of a null member.
std::string NullPairText(std::string_view Name);

// The member Name of the object as a Single; NaN when it is null. A missing member throws
// nlohmann::json::out_of_range, a value that is no number nlohmann::json::type_error. Only the
// object's own members count, never those of nested objects.
float GetSingleOrNaN(const nlohmann::ordered_json& Json, const std::string& Name);

// True and the value in Value when the object has the member Name with a value; False (Value
// untouched) when it has no such member, the member is null or Json is no object. A value of another
// type throws nlohmann::json::type_error (an integer out of the 32-bit range out_of_range).
bool TryGetString(const nlohmann::ordered_json& Json, const std::string& Name, std::string& Value);
bool TryGetInteger(const nlohmann::ordered_json& Json, const std::string& Name, int32_t& Value);

// The deepest nesting of objects and arrays accepted in JSON from outside (request bodies, records, store files):
// far beyond any document of ours, and shallow enough that copying a value read never runs out of stack (the
// library copies by recursion, and an object growing past its room copies the members it already holds).
inline constexpr int JsonNestingLimit = 512;
std::string JsonNestingLimitText();  // "the JSON nests objects and arrays deeper than 512 levels"

// For a parse callback: whether the event opens an object or an array beyond JsonNestingLimit.
bool JsonOpensTooDeep(int Depth, nlohmann::ordered_json::parse_event_t Event);
