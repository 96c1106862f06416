/*
 * Checks what a search returns, when letter case counts, and that a pattern that does not compile
 * throws as soon as the object is built.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Regex.h"

TEST(Regex, SearchGivesTheGroupsOfTheFirstMatch) {
  const TRegex date(R"((\d{4})-(\d{2})(?:-(\d{2}))?)");
  const auto g = date.Search("from 2026-12 to 2027-01-05");
  ASSERT_TRUE(g);
  // The optional day took no part in this match, so its group is missing from the end: three
  // entries here, four for the full date below.
  EXPECT_EQ(*g, (std::vector<std::string>{"2026-12", "2026", "12"}));
  const auto whole = date.Search("2027-01-05");
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, (std::vector<std::string>{"2027-01-05", "2027", "01", "05"}));
  EXPECT_FALSE(date.Search("no date"));
}

TEST(Regex, CaseIsIgnoredOnlyWhenAsked) {
  // The program path of a command line, up to the last ".exe" that a blank follows.
  const TRegex program(R"((^.*\.exe)\s)", true);
  const auto g = program.Search("/opt/a.exe/Studio.EXE \"%1\"");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)[1], "/opt/a.exe/Studio.EXE");
  EXPECT_FALSE(TRegex(R"((^.*\.exe)\s)").Search("/opt/Studio.EXE %1"));
}

TEST(Regex, APatternPcreRefusesIsAFaultOfTheProgram) { EXPECT_THROW(TRegex("(unclosed"), std::logic_error); }
