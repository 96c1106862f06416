// GetWearersList writes its answer's text straight from the rows: the text must be byte for byte the one the
// JSON tree of the earlier code gave, on names with accents, quotes, control characters, broken UTF-8, empty and
// NULL members, and birth dates of every form.
#include <gtest/gtest.h>

#include "RestEnvelope.h"
#include "RestMethods.h"
#include "ServerMethodsCommon.h"
#include "ServerTestSupport.h"
#include "UnitDModData.h"
#include "WearersListOracle.h"

using nlohmann::ordered_json;

namespace {

class WearersListText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Data.InitializeDatasource().Status, isOpened); }
  int64_t Advisor(const std::string& last, const std::string& first, const TSQLValue& phone) {
    Data.FDConnection1().Execute(
        "INSERT INTO advisors (advisor_lastname, advisor_firstname, advisor_city, advisor_phone) VALUES (?, ?, '', ?)",
        {last, first, phone});
    return Data.FDConnection1().LastInsertRowid();
  }
  void Wearer(int64_t advisor, const TSQLValue& first, const TSQLValue& last, const TSQLValue& birth) {
    Data.FDConnection1().Execute(
        "INSERT INTO wearers (advisor_id, wearer_firstname, wearer_lastname, wearer_birthdate) VALUES (?, ?, ?, ?)",
        {advisor, first, last, birth});
  }
  std::string Expected(int64_t userId) {
    return EncodeRestResult(RestMethod("GetWearersList"), TreeBuiltWearersList(Data.FDConnection1(), userId));
  }

  TTempFolder Folder;
  TDModData Data{Folder.Path.string(), {}};
};

}  // namespace

TEST_F(WearersListText, ByteIdenticalToTheTreeBuiltAnswer) {
  const int64_t martin = Advisor("Martin", "Anne", std::string("0472000000"));
  const int64_t quoted = Advisor("O\"Brien \\ Ça", "Zoë\t", std::string(""));
  const int64_t twin = Advisor("Martin", "Anne", std::string("0472000000"));  // the same display name
  const int64_t broken = Advisor("Br\xC3oken\xFF", "\x01\x7F", std::string("06 \xF0\x9F\x98\x80"));
  const int64_t nobody = Advisor("Zed", "Nobody", std::string("1"));
  const int64_t spaced = Advisor("Martin ", "Anne", std::string("0"));  // "Martin  Anne": a prefix, then a space
  (void)nobody;
  const std::vector<std::tuple<int64_t, std::string, std::string, std::string>> rows{
      {martin, "Léa", "Petit", "2001-02-03"},
      {martin, "Zoé", "petit", "2001-02-03T10:00:00"},
      {martin, "Ève", "Émile", "03/02/2001"},
      {martin, "\"Jo\"", "D'Arc\\", "2001-13-45"},
      {martin, "Line\nFeed", "Tab\tName", "2001-02-30"},
      {martin, "", "", ""},
      {martin, "Bell\x07", "Ctrl\x1F", "1900-01-01"},
      {quoted, "Broken\xC3", "Half\xE2\x82", "20010203"},
      {quoted, "Surrogate\xED\xA0\x80", "Overlong\xC0\xAF", "2001-02-03 junk"},
      {twin, "Aaron", "Petit", "1999-12-31"},
      {twin, "Adèle", "Abel", "0000-00-00"},
      {broken, "😀", "Émoji", "2024-02-29"},
      {spaced, "A", "B", "2023-02-29"},
      {martin, "Zz", "Petit", "    "},
      {quoted, "Y0", "Zero", "0000-01-01"},
      {quoted, "Y9", "Nine", "9999-12-31"},
      {quoted, "Y19", "Century", "1900-02-29"},
      {quoted, "Y20", "Leap", "2000-02-29"},
      {quoted, "Day", "Zero", "2001-02-00"},
      // Last names that share their first eight bytes or differ only beyond them or in case.
      {martin, "Jean", "Petitjean", "2001-02-03"},
      {martin, "Anne", "PETITJEAN", "2001-02-03"},
      {martin, "anne", "Petitjeanne", "2001-02-03"},
      {martin, "X", "Abcdefghi", "2001-02-03"},
      {martin, "X", "Abcdefgh", "2001-02-03"},
      {martin, "x", "ABCDEFGH", "2001-02-03"},
      {martin, "Éloïse-Marie-Christine", "Abcdefgh", "2001-02-03"},
      {martin, "Éloïse-Marie-Christina", "Abcdefgh", "2001-02-03"},
      {martin, "X", "Abcdefg\xC3\x89", "2001-02-03"},
  };
  for (const auto& [advisor, first, last, birth] : rows) Wearer(advisor, first, last, birth);
  // Columns that a rebuilt or older table may leave NULL: given as "".
  try {
    Wearer(twin, std::monostate{}, std::monostate{}, std::monostate{});
  } catch (const ESQLiteError&) {
    // NOT NULL in this schema.
  }
  for (int64_t user : {int64_t{0}, martin, twin, quoted, nobody, int64_t{987654}}) {
    SCOPED_TRACE(user);
    const std::string text = EncodeRestResultText(Data.GetWearersList(user));
    EXPECT_EQ(text, Expected(user));
  }
  // A list of many wearers, sorted the same way.
  for (int i = 0; i < 500; ++i)
    Wearer(i % 2 ? martin : broken, "F" + std::to_string(i * 37 % 500), "L" + std::to_string(i % 17), "2001-01-01");
  EXPECT_EQ(EncodeRestResultText(Data.GetWearersList(0)), Expected(0));
}

TEST(RestJsonText, StringsAreWrittenAsTheJsonLibraryWritesThem) {
  for (const std::string& text : std::vector<std::string>{
           "", "plain", "é ü ß 中 😀", "\"\\/", "\b\f\n\r\t\x01\x1f\x7f", "\xC3", "\xC3(", "a\xE2\x82", "\xED\xA0\x80",
           "\xC0\xAF", "\xF4\x90\x80\x80", "\xF0\x9F\x98", std::string("nul\0in", 6), "\xFF\xFE"}) {
    std::string out;
    RestAppendJsonString(out, text);
    EXPECT_EQ(out, ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace)) << text;
  }
}
