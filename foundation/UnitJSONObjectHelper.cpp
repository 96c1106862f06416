/*
 * Reads members of JSON objects that may be null or absent, and bounds how deep parsed JSON may
 * nest. The TryGet functions look a member up through Member and assign Value only after its type
 * and range have passed, so a throw leaves the caller's variable as it was.
 */
#include "UnitJSONObjectHelper.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// The member's value, or nullptr when Json is no object or has no such member.
const ordered_json* Member(const ordered_json& json, const std::string& name) {
  if (!json.is_object()) return nullptr;
  const auto it = json.find(name);
  return it == json.end() ? nullptr : &*it;
}

}  // namespace

std::string NullPairText(std::string_view Name) { return "\"" + std::string(Name) + "\":null"; }

float GetSingleOrNaN(const ordered_json& Json, const std::string& Name) {
  // at() throws for a missing member, which keeps that case apart from null.
  const auto& value = Json.at(Name);
  if (value.is_null()) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(value.get<double>());
}

bool TryGetString(const ordered_json& Json, const std::string& Name, std::string& Value) {
  const ordered_json* member = Member(Json, Name);
  if (!member || member->is_null()) return false;
  Value = member->get<std::string>();
  return true;
}

bool TryGetInteger(const ordered_json& Json, const std::string& Name, int32_t& Value) {
  const ordered_json* member = Member(Json, Name);
  if (!member || member->is_null()) return false;
  if (member->is_number_float()) {
    const double d = member->get<double>();
    // 3.0 is accepted as 3, while 3.5 throws; NaN also fails here, as it is unequal to itself.
    if (d != std::trunc(d))
      throw ordered_json::type_error::create(302, "member \"" + Name + "\" is not an integer", member);
    // Must come before the cast, which is undefined for a double outside the target's range;
    // infinity is caught here.
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
      throw ordered_json::out_of_range::create(406, "member \"" + Name + "\" is out of range", member);
    Value = static_cast<int32_t>(d);
    return true;
  }
  if (!member->is_number())
    throw ordered_json::type_error::create(
        302, "member \"" + Name + "\" must be a number, but is " + member->type_name(), member);
  // Unsigned values are capped before the cast: 18446744073709551615 would otherwise wrap to -1
  // and pass the range test below.
  const int64_t wide = member->is_number_unsigned()
                           ? static_cast<int64_t>(std::min<uint64_t>(member->get<uint64_t>(), uint64_t(INT64_MAX)))
                           : member->get<int64_t>();
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
    throw ordered_json::out_of_range::create(406, "member \"" + Name + "\" is out of range", member);
  Value = static_cast<int32_t>(wide);
  return true;
}

std::string JsonNestingLimitText() {
  return "the JSON nests objects and arrays deeper than " + std::to_string(JsonNestingLimit) + " levels";
}

bool JsonOpensTooDeep(int Depth, nlohmann::ordered_json::parse_event_t Event) {
  using Ev = nlohmann::ordered_json::parse_event_t;
  // The outermost container opens at depth 0, so depths 0 to 511 make the 512 allowed levels and
  // an opening at 512 is too deep.
  return (Event == Ev::object_start || Event == Ev::array_start) && Depth >= JsonNestingLimit;
}
