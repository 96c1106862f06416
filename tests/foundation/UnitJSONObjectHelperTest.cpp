/*
 * Checks the helpers that read one member of a JSON object by name, and the text form of a null
 * member. The readers are held to distinct outcomes: a usable value, a null (NaN or false), and a
 * value of the wrong type, which throws. Each test parses its own literals, so nothing passes from
 * one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "UnitJSONObjectHelper.h"

using nlohmann::ordered_json;

TEST(UnitJSONObjectHelper, NullPairText) {
  EXPECT_EQ(NullPairText("eye_k_flat"), "\"eye_k_flat\":null");
  // dump() without an indent writes no space after the colon, so the helper's text must be found
  // there although the parsed literal has one.
  EXPECT_NE(ordered_json::parse(R"({"a": null})").dump().find(NullPairText("a")), std::string::npos);
}

TEST(UnitJSONObjectHelper, GetSingleOrNaNReadsOwnMembersOnly) {
  EXPECT_TRUE(std::isnan(GetSingleOrNaN(ordered_json::parse(R"({"a":null})"), "a")));
  EXPECT_FLOAT_EQ(GetSingleOrNaN(ordered_json::parse(R"({"a":7.8})"), "a"), 7.8f);
  EXPECT_FLOAT_EQ(GetSingleOrNaN(ordered_json::parse(R"({"a":8})"), "a"), 8.0f);
  // A nested "a":null says nothing about the object's own member.
  EXPECT_FLOAT_EQ(GetSingleOrNaN(ordered_json::parse(R"({"b":{"a":null},"a":1})"), "a"), 1.0f);
  // NaN stands for an explicit null only; a missing member throws.
  EXPECT_THROW(GetSingleOrNaN(ordered_json::parse(R"({"b":{"a":null}})"), "a"), ordered_json::out_of_range);
  EXPECT_THROW(GetSingleOrNaN(ordered_json::parse(R"({"a":"7.8"})"), "a"), ordered_json::type_error);
  EXPECT_THROW(GetSingleOrNaN(ordered_json::parse(R"([1,2])"), "a"), ordered_json::exception);
}

TEST(UnitJSONObjectHelper, TryGetStringAndInteger) {
  const auto json = ordered_json::parse(
      R"({"x":"a","s":"texte","n":null,"i":-42,"f":3.0,"g":2.5,"big":3000000000,"b":true,"o":{"a":"in"}})");
  std::string s = "untouched";
  int32_t i = -1;

  EXPECT_TRUE(TryGetString(json, "s", s));
  EXPECT_EQ(s, "texte");
  // Puts the marker back after the successful read, so the single check below covers all three
  // refused reads.
  s = "untouched";
  // "a" occurs as a value and as a nested member, but the object has no member a.
  EXPECT_FALSE(TryGetString(json, "a", s));
  EXPECT_FALSE(TryGetString(json, "n", s));
  EXPECT_FALSE(TryGetString(ordered_json::parse("3"), "s", s));
  EXPECT_EQ(s, "untouched");
  EXPECT_THROW(TryGetString(json, "i", s), ordered_json::type_error);

  EXPECT_TRUE(TryGetInteger(json, "i", i));
  EXPECT_EQ(i, -42);
  // 3.0 is stored as a floating-point number but has no fraction, so it reads as 3; the 2.5 under
  // g throws.
  EXPECT_TRUE(TryGetInteger(json, "f", i));
  EXPECT_EQ(i, 3);
  i = -1;
  EXPECT_FALSE(TryGetInteger(json, "a", i));
  EXPECT_FALSE(TryGetInteger(json, "n", i));
  EXPECT_FALSE(TryGetInteger(ordered_json::parse("[1]"), "i", i));
  EXPECT_EQ(i, -1);
  EXPECT_THROW(TryGetInteger(json, "g", i), ordered_json::type_error);
  EXPECT_THROW(TryGetInteger(json, "s", i), ordered_json::type_error);
  EXPECT_THROW(TryGetInteger(json, "b", i), ordered_json::type_error);
  // 3000000000 is above the int32_t maximum of 2147483647 and must throw, not wrap to a negative
  // number.
  EXPECT_THROW(TryGetInteger(json, "big", i), ordered_json::out_of_range);
  EXPECT_EQ(i, -1);
}
