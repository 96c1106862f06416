#include <gtest/gtest.h>

#include <clocale>

#include "TextHelpers.h"

TEST(TextHelpers, TrimRemovesBlanksAndControlsAtBothEndsOnly) {
  const struct {
    std::string_view In, Out;
  } rows[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  Dupont ", "Dupont"},
      {"\x01Jean\x1f", "Jean"},
      {"a  b", "a  b"},
      // UTF-8 bytes are above the space (a signed char would call them blanks), and a no-break space stays.
      {" Hélène ", "Hélène"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Trim(r.In), r.Out) << r.In;
    EXPECT_EQ(TrimView(r.In), r.Out) << r.In;
  }
}

TEST(TextHelpers, SameTextIgnoresTheCaseOfAsciiLettersOnly) {
  // Under the station's locale as well: the comparison takes nothing from the C library.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "fr_FR.UTF-8");
  EXPECT_TRUE(SameText("ReadOnly", "READONLY"));
  EXPECT_TRUE(SameText("", ""));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_FALSE(SameText("É", "é"));
  EXPECT_FALSE(SameText("[", "{"));  // 0x5B and 0x7B differ by the case bit but are no letters
  EXPECT_TRUE(SameText("Hélène", "HéLèNE"));
  std::setlocale(LC_ALL, saved.c_str());
}
