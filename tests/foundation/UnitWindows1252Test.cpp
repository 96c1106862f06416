#include <gtest/gtest.h>

#include "UnitWindows1252.h"

TEST(UnitWindows1252, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string text = Windows1252ToUtf8(all);
  size_t unmapped = 99;
  EXPECT_EQ(Utf8ToWindows1252(text, &unmapped), all);
  EXPECT_EQ(unmapped, 0u);
}

TEST(UnitWindows1252, CharactersOfTheCodePage) {
  const struct {
    const char* bytes;
    const char* utf8;
  } rows[] = {
      {"\x80", "€"},
      {"\xE9", "é"},
      {"\x9C", "œ"},
      {"\x8C", "Œ"},
      {"\x92", "\u2019"},
      {"\x85", "…"},
      {"\xA0", "\u00A0"},
      {"\xFF", "ÿ"},
      {"\x9F", "Ÿ"},
      // the five bytes the code page leaves undefined keep their own code points
      {"\x81", "\u0081"},
      {"\x8D", "\u008D"},
      {"\x8F", "\u008F"},
      {"\x90", "\u0090"},
      {"\x9D", "\u009D"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Windows1252ToUtf8(r.bytes), r.utf8);
    EXPECT_EQ(Utf8ToWindows1252(r.utf8), r.bytes) << r.utf8;
  }
}

TEST(UnitWindows1252, CharactersOutsideAreCounted) {
  size_t unmapped = 0;
  // U+0080 is a C1 control that 1252 puts elsewhere (byte 0x80 is the euro sign).
  EXPECT_EQ(Utf8ToWindows1252("a\u0080b漢字😀c", &unmapped), "a?b???c");
  EXPECT_EQ(unmapped, 4u);
  // Malformed UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
  EXPECT_EQ(Utf8ToWindows1252("\x80x\xC3", &unmapped), "?x?");
  EXPECT_EQ(unmapped, 2u);
  EXPECT_EQ(Utf8ToWindows1252("\xC0\xAF", &unmapped), "??");
  EXPECT_EQ(Utf8ToWindows1252("\xED\xA0\x80", &unmapped), "???");
  EXPECT_EQ(unmapped, 3u);
}

TEST(UnitWindows1252, Utf8Validity) {
  const std::pair<const char*, bool> rows[] = {
      {"", true},
      {"plain ASCII", true},
      {"é€漢😀", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
      {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
      {"\x80", false},              // a lone continuation byte
      {"a\xC3", false},             // a cut sequence
      {"\xE2\x82", false},          // the same, three bytes long
      {"\xC3(", false},             // a lead byte without its continuation
      {"\xC0\xAF", false},          // an overlong "/"
      {"\xE0\x80\xAF", false},      // the same in three bytes
      {"\xED\xA0\x80", false},      // a surrogate (U+D800)
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFF", false},
  };
  for (const auto& [text, valid] : rows) EXPECT_EQ(IsUtf8(text), valid) << text;
  EXPECT_TRUE(IsUtf8(std::string_view("a\0b", 3)));
}
