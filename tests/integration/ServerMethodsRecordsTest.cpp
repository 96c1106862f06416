// The record, eye, topography and lock methods of the real server, through HTTP and the client codec.
#include <ctime>

#include "ServerMethodsFixture.h"

using nlohmann::ordered_json;

namespace {

// Each test gets a wearer of its own, so the tests that list or count a wearer's records start
// from none. The practitioner is shared by all tests of the class, because nothing here depends on
// it being new.
class RecordsMethodsTest : public ServerMethodsTest {
 protected:
  // The base set-up comes first, then the two rows these tests rest on. A wearer needs an advisor
  // id, so the practitioner has to exist before NewWearer.
  void SetUp() override {
    ServerMethodsTest::SetUp();
    // Zero means not created yet, so only the first test to run adds the practitioner. The lock
    // tests expect "Practitioner Records": the second name given here comes first in the server's
    // text.
    if (!User) User = NewUser("Records", "Practitioner", "5555");
    // Raising the serial before use gives Wearer1, Wearer2 and so on. The number depends on which
    // tests ran before, so a test that needs the last name must read it back rather than write it
    // out.
    Wearer = NewWearer(User, "Rec", "Wearer" + std::to_string(++Serial));
  }
  // GoogleTest builds a new fixture object for each test. These two are static to outlive it; as
  // plain members they would return to 0 and every test would add another practitioner.
  static inline int64_t User = 0;
  static inline int Serial = 0;
  int64_t Wearer = 0;
};

// An ordered_json object iterates in insertion order, so comparing this list checks the order of
// the members in the answer as well as their names.
std::vector<std::string> Keys(const ordered_json& o) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : o.items()) keys.push_back(k);
  return keys;
}

// The date is in local time and in the day/month/year form of record_creation_date. Ten characters
// and the closing zero fit in the 16 bytes.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &local);
  return text;
}

// A topography_id of 0 asks for a new row; a test that rewrites a stored one overwrites that
// member. The position is the follow-up number the topography belongs to, as the deletion of a
// follow-up shows.
ordered_json Topography(int64_t eye, int64_t position, const std::string& text, const std::string& side = "OD") {
  return {{"topography_id", 0}, {"eye_id", eye}, {"position", position},
          {"topography", text}, {"eye", side},   {"topograph_id", 3}};
}

}  // namespace

TEST_F(RecordsMethodsTest, NewRecordGetsIdsInOrderAndTodaysDate) {
  // Read before the save and again at the check, since midnight may pass between the two: either
  // day is then accepted.
  const std::string before = Today();
  const auto saved = NewRecord(Wearer, "Premier");
  EXPECT_EQ(Keys(saved), (std::vector<std::string>{"eye_id_L", "eye_id_R", "record_id"}));
  // The left eye is stored before the right one, so its id is the lower. The failed saves further
  // down rely on the same order to tell how far a save went.
  EXPECT_LT(saved["eye_id_L"].get<int64_t>(), saved["eye_id_R"].get<int64_t>());
  const auto record = Call("GetWearerRecord", {saved["record_id"], 0});
  // The two eyes stand last on purpose: the check of an unknown record drops the last two names
  // and expects the rest.
  const std::vector<std::string> head{"record_id",
                                      "wearer_id",
                                      "record_name",
                                      "record_creation_date",
                                      "record_notes",
                                      "record_print_date",
                                      "record_export_date",
                                      "advisor_id",
                                      "og",
                                      "od"};
  EXPECT_EQ(Keys(record), head);
  EXPECT_TRUE(record["record_creation_date"] == before || record["record_creation_date"] == Today());
  EXPECT_EQ(record["record_name"], "Premier");
  EXPECT_EQ(record["advisor_id"], User);
  // A record that was never printed has an empty text here, not null. Null in the record members
  // is what an unknown record id gives.
  EXPECT_EQ(record["record_print_date"], "");
  EXPECT_EQ(record["og"]["eye_id"], saved["eye_id_L"]);
  EXPECT_EQ(record["od"]["eye_id"], saved["eye_id_R"]);
  EXPECT_EQ(record["od"].size(), 36u + 2u) << "every eye column, the follow-up number and the lens values";
  EXPECT_EQ(record["od"]["eyes_lens_number"], 0);
  EXPECT_EQ(record["od"]["eye_dvo"], 12.0);
  EXPECT_EQ(record["od"]["eye_k_steep_axe"], nullptr);
  // Equality of ordered_json objects takes member order into account, so this also fixes the order
  // in which the lens values come back.
  EXPECT_EQ(record["od"]["lens"], (ordered_json{{"model_id", {{"V", 0}, {"T", "I"}}},
                                                {"material", {{"V", ""}, {"T", "T"}}},
                                                {"material_color", {{"V", ""}, {"T", "T"}}}}));
  EXPECT_TRUE(Call("RecordExist", {saved["record_id"]}).get<bool>());
  // A record id that does not exist: the record members as null and no eye.
  const auto none = Call("GetWearerRecord", {98765432, 0});
  EXPECT_EQ(Keys(none), (std::vector<std::string>(head.begin(), head.end() - 2)));
  for (const auto& [k, v] : none.items()) EXPECT_TRUE(v.is_null()) << k;
}

// The eye measurements exist once per record, while lens values are kept per follow-up number. The
// test saves follow-up 1, then follow-up 0 again, and checks that the second save leaves the lens
// values of follow-up 1 alone.
TEST_F(RecordsMethodsTest, ResaveReplacesOnlyItsFollowUpAndKeepsTheName) {
  const auto saved = NewRecord(Wearer, "Nom");
  auto first = SavedRecordJson(Wearer, saved, 1);
  // The whole default lens set is replaced by one value, so follow-up 1 can be told from follow-up
  // 0 by its content.
  first["od"]["lens"] = {{"diameter", {{"V", 10.5}, {"T", "F"}}}};
  first["og"]["lens"] = {{"diameter", {{"V", 10.6}, {"T", "F"}}}};
  // Saving with existing ids answers the same three ids: the rows are updated, not added.
  EXPECT_EQ(Call("SetWearerRecord", {first}), saved);
  auto again = SavedRecordJson(Wearer, saved, 0);
  // A different name is sent to show that SetWearerRecord ignores it for an existing record.
  // InsertOrUpdateRecord, tested below, does rename.
  again["record_name"] = "Autre nom";
  again["od"]["eye_sphere"] = -2.5;
  again["od"]["lens"] = {{"model_id", {{"V", 7}, {"T", "I"}}}};
  EXPECT_EQ(Call("SetWearerRecord", {again}), saved);
  const auto zero = Call("GetWearerRecord", {saved["record_id"], 0});
  EXPECT_EQ(zero["record_name"], "Nom");
  EXPECT_EQ(zero["od"]["eye_sphere"], -2.5);
  EXPECT_EQ(zero["od"]["lens"], (ordered_json{{"model_id", {{"V", 7}, {"T", "I"}}}}));
  // Only the right eye's lens was overridden in the second save, so the left one still holds three
  // values at follow-up 0 while the right one holds a single value.
  EXPECT_EQ(zero["og"]["lens"].size(), 3u);
  const auto one = Call("GetWearerRecord", {saved["record_id"], 1});
  EXPECT_EQ(one["od"]["eyes_lens_number"], 1);
  // Numbers pass through a 32-bit float. 10.5 has an exact one and would pass without the cast;
  // 10.6 becomes about 10.6000004, so the expected value must be narrowed the same way.
  EXPECT_EQ(one["od"]["lens"]["diameter"]["V"], static_cast<double>(10.5f));
  EXPECT_EQ(one["og"]["lens"]["diameter"]["V"], static_cast<double>(10.6f));
  // Follow-ups add lens rows, never eye rows: after three saves the record still has its two eyes.
  EXPECT_EQ(Shared->Count("SELECT count(*) FROM eyes WHERE record_id = ?", {saved["record_id"].get<int64_t>()}), 2);
}

// One save mixes the kinds of value an eye can hold, and one read checks what each became: null
// stays null, a decimal is rounded to single precision, a boolean stays a boolean and a text stays
// a text.
TEST_F(RecordsMethodsTest, NullsAndSinglesRoundTrip) {
  auto json = FreshRecordJson(Wearer, "Valeurs");
  json["od"]["eye_sphere"] = nullptr;
  json["od"]["eye_k_flat"] = 7.8;
  json["od"]["eye_k_steep_axe"] = 90;  // not taken from the JSON
  json["od"]["eye_glass_eye_distance"] = 12;
  json["od"]["eye_eyelid_tone"] = nullptr;
  json["od"]["eye_distant_dominant"] = true;
  // The value looks like JSON but is sent as a string, and must come back as that same string, not
  // as a parsed object.
  json["od"]["eye_other_data"] = "{\"x\":1}";
  const auto saved = Call("SetWearerRecord", {json});
  const auto eye = Call("GetWearerRecord", {saved["record_id"], 0})["od"];
  EXPECT_TRUE(eye["eye_sphere"].is_null());
  EXPECT_EQ(eye["eye_k_flat"].get<double>(), static_cast<double>(7.8f));
  EXPECT_NE(eye["eye_k_flat"].get<double>(), 7.8) << "stored as the 32-bit float nearest to 7.8";
  EXPECT_TRUE(eye["eye_k_steep_axe"].is_null());
  // The JSON library compares integers and decimals by value, so this holds whether the server
  // writes 12 or 12.0.
  EXPECT_EQ(eye["eye_glass_eye_distance"], 12.0);
  EXPECT_TRUE(eye["eye_eyelid_tone"].is_null());
  EXPECT_EQ(eye["eye_distant_dominant"], true);
  EXPECT_EQ(eye["eye_other_data"], "{\"x\":1}");
}

// Eight lens values are sent and five are stored. Lower-case letters count as their capitals, so
// "f" reads back as "F". A letter that is not known drops the value, and so does the name eye_id
// in either case.
TEST_F(RecordsMethodsTest, LensValuesAreStoredByTheirTypeLetter) {
  auto json = FreshRecordJson(Wearer, "Types");
  // Null depends on the type: under "F" it stays null, under "T" it becomes an empty text. Under
  // "I" it makes the whole save fail, which is why that case is in FailedSaveChangesNothing
  // instead.
  json["od"]["lens"] = ordered_json{{"model_id", {{"V", 12}, {"T", "I"}}},  {"diameter", {{"V", nullptr}, {"T", "F"}}},
                                    {"r0", {{"V", 7.8}, {"T", "f"}}},       {"material", {{"V", "matXO2"}, {"T", "T"}}},
                                    {"note", {{"V", nullptr}, {"T", "t"}}}, {"unknown", {{"V", 3}, {"T", "X"}}},
                                    {"eye_id", {{"V", 99}, {"T", "I"}}},    {"EYE_ID", {{"V", 98}, {"T", "I"}}}};
  const auto saved = Call("SetWearerRecord", {json});
  const auto lens = Call("GetWearerRecord", {saved["record_id"], 0})["od"]["lens"];
  EXPECT_EQ(lens, (ordered_json{{"model_id", {{"V", 12}, {"T", "I"}}},
                                {"diameter", {{"V", nullptr}, {"T", "F"}}},
                                {"r0", {{"V", static_cast<double>(7.8f)}, {"T", "F"}}},
                                {"material", {{"V", "matXO2"}, {"T", "T"}}},
                                {"note", {{"V", ""}, {"T", "T"}}}}));
  // Rows of before the type letters read as {"V": null}.
  EXPECT_EQ(Shared->Count("SELECT count(*) FROM eyes_lens WHERE eye_id = ?", {saved["eye_id_R"].get<int64_t>()}), 5);
}

// Each case fails at a different point of the save, some after one or both eyes were already
// written. Whatever was written must be undone, and the answer still lists the ids given out
// before the failure.
TEST_F(RecordsMethodsTest, FailedSaveChangesNothing) {
  const auto other = NewRecord(Wearer, "Autre");
  const auto mine = NewRecord(Wearer, "Mien");
  // Row counts catch rows added or lost but not changed values. The last two checks of the test
  // cover those by reading the records back.
  const auto counts = [] {
    auto db = Shared->Database();
    return std::vector<int64_t>{db->QueryInt("SELECT count(*) FROM records"), db->QueryInt("SELECT count(*) FROM eyes"),
                                db->QueryInt("SELECT count(*) FROM eyes_lens")};
  };
  auto missingOd = FreshRecordJson(Wearer, "Sans od");
  missingOd.erase("od");
  auto foreignEye = SavedRecordJson(Wearer, mine, 0);
  foreignEye["od"]["eye_id"] = other["eye_id_R"];
  // The left eye is valid and is written before the right one is refused. If that write stayed,
  // the sphere read at the end would be 4.0 instead of null.
  foreignEye["og"]["eye_sphere"] = 4.0;
  auto eyeOnNewRecord = FreshRecordJson(Wearer, "Neuf");
  eyeOnNewRecord["od"]["eye_id"] = other["eye_id_R"];
  auto badLens = FreshRecordJson(Wearer, "Lentille");
  // The eyes themselves are fine, so both ids are in the answer; the failure comes only when the
  // lens values are stored.
  badLens["od"]["lens"]["model_id"] = {{"V", nullptr}, {"T", "I"}};
  auto noWearer = FreshRecordJson(99999999, "Personne");
  auto twoRight = FreshRecordJson(Wearer, "Deux droits");
  // The left eye is handled first, so a wrong side there stops the save before any eye id exists
  // and "error" stands alone. With the fault in "od", as in twoLeft, eye_id_L comes before the
  // error.
  twoRight["og"]["eye_eye"] = "od";
  auto twoLeft = SavedRecordJson(Wearer, mine, 0);
  twoLeft["od"]["eye_eye"] = "og";
  twoLeft["og"]["eye_sphere"] = 4.0;
  struct Case {
    std::string Name;
    ordered_json Json;
    // The members tell how far the save got: none but "error" means before the first eye, eye_id_L
    // means the left eye passed, both ids mean the lens values failed.
    std::vector<std::string> Members;  // of the answer, "error" last
  };
  const std::vector<Case> cases{
      {"missing od", missingOd, {"eye_id_L", "error"}},
      {"eye of another record", foreignEye, {"eye_id_L", "error"}},
      {"eye id on a new record", eyeOnNewRecord, {"eye_id_L", "error"}},
      {"integer lens value null", badLens, {"eye_id_L", "eye_id_R", "error"}},
      {"no such wearer", noWearer, {"error"}},
      {"og holding a right eye", twoRight, {"error"}},
      {"od holding a left eye", twoLeft, {"eye_id_L", "error"}},
  };
  // The counts are taken anew for each case, so a row left behind is reported under the case that
  // left it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto before = counts();
    const auto answer = Call("SetWearerRecord", {c.Json});
    EXPECT_EQ(Keys(answer), c.Members) << answer.dump();
    // A failed save is an ordinary answer with an "error" member, so Call does not throw here,
    // unlike the calls wrapped in EXPECT_THROW in other tests.
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with("SetWearerRecord: ")) << answer["error"];
    EXPECT_EQ(counts(), before);
  }
  // Two of the cases sent 4.0 for this very eye before failing.
  EXPECT_EQ(Call("GetWearerRecord", {mine["record_id"], 0})["og"]["eye_sphere"], nullptr);
  // Two of the cases tried to take this eye for another record; it must still belong to its own.
  EXPECT_EQ(Call("GetWearerRecord", {other["record_id"], 0})["od"]["eye_id"], other["eye_id_R"]);
}

TEST_F(RecordsMethodsTest, FollowUpsTrackAndDeletion) {
  const auto saved = NewRecord(Wearer);
  // The new record already has follow-up 0, so after the loop there are three: 0, 1 and 2. Each
  // carries its own number as the lens value "step", and 1 and 2 have a topography for both eyes.
  for (int n : {1, 2}) {
    auto json = SavedRecordJson(Wearer, saved, n);
    json["od"]["lens"] = {{"step", {{"V", n}, {"T", "I"}}}};
    json["og"]["lens"] = {{"step", {{"V", n}, {"T", "I"}}}};
    Call("SetWearerRecord", {json});
    for (const char* side : {"eye_id_L", "eye_id_R"})
      ASSERT_TRUE(Call("InsertOrUpdateTopography", {Topography(saved[side], n, "topo" + std::to_string(n))})
                      .contains("topography_id"));
  }
  // Follow-up -1 asks for the last one.
  const auto last = Call("GetWearerRecord", {saved["record_id"], -1});
  EXPECT_EQ(last["od"]["eyes_lens_number"], 2);
  EXPECT_EQ(last["og"]["lens"]["step"]["V"], 2);
  EXPECT_EQ(Call("DeleteFollowUp", {saved["record_id"], 1}), (ordered_json{{"success", true}}));
  // Follow-ups are not renumbered after a deletion. Number 1 now reads as an eye with no lens
  // values, without an error, and number 2 keeps its number and its values.
  EXPECT_TRUE(Call("GetWearerRecord", {saved["record_id"], 1})["od"]["lens"].empty());
  EXPECT_EQ(Call("GetWearerRecord", {saved["record_id"], 2})["od"]["lens"]["step"]["V"], 2);
  // The topographies at the position of the deleted follow-up go with it; those at position 2
  // stay.
  EXPECT_EQ(Call("LoadTopography", {saved["eye_id_R"], 1}), (ordered_json{{"error", "aucune topographie"}}));
  EXPECT_EQ(Call("LoadTopography", {saved["eye_id_R"], 2})["topography"], "topo2");
  EXPECT_EQ(Call("GetWearerRecord", {saved["record_id"], -1})["od"]["eyes_lens_number"], 2);

  // The list shows each record at its right eye's last follow-up, also a record without lens values or right eye.
  auto empty = FreshRecordJson(Wearer, "Vide");
  // No lens value at all means no lens row to take a follow-up number from. Such a record must
  // still be listed, with number 0.
  empty["od"]["lens"] = ordered_json::object();
  empty["og"]["lens"] = ordered_json::object();
  const auto bare = Call("SetWearerRecord", {empty});
  // The older method accepts a list of eyes, which makes it possible to store a record that has a
  // left eye only.
  const auto oneEye = Call("InsertOrUpdateRecord", {{{"wearer_id", Wearer},
                                                     {"record_id", 0},
                                                     {"record_name", "Ancien"},
                                                     {"Eyes", {{{"id", 0}, {"eye_side", "og"}, {"sphere", 1.5}}}}}});
  ASSERT_TRUE(oneEye.contains("record_id")) << oneEye.dump();
  const auto list = Call("GetWearerRecords", {Wearer});
  EXPECT_EQ(list["wearer_id"], Wearer);
  ASSERT_EQ(list["records"].size(), 3u);
  const auto& r0 = list["records"][0];
  EXPECT_EQ(Keys(r0), (std::vector<std::string>{"record_id", "creation_date", "print_date", "export_date", "eyes"}));
  EXPECT_EQ(r0["eyes"]["od"]["eyes_lens_number"], 2);
  // Records are listed in the order they were created: the one with follow-ups, the bare one, then
  // the one-eyed one.
  EXPECT_EQ(list["records"][1]["record_id"], bare["record_id"]);
  EXPECT_EQ(list["records"][1]["eyes"]["od"]["eyes_lens_number"], 0);
  EXPECT_EQ(list["records"][2]["eyes"]["og"]["eye_sphere"], 1.5);
  // A missing eye is left out of the list entry, not given as null.
  EXPECT_FALSE(list["records"][2]["eyes"].contains("od"));
  EXPECT_EQ(Call("GetWearerRecord", {bare["record_id"], -1})["od"]["lens"], ordered_json::object());
}

TEST_F(RecordsMethodsTest, NotesDatesAndDeletion) {
  const auto saved = NewRecord(Wearer);
  const ordered_json id = saved["record_id"];
  EXPECT_EQ(Call("GetRecordNotes", {id}), (ordered_json{{"notes", ""}}));
  // A successful update answers JSON null, which is what an empty ordered_json() is.
  EXPECT_EQ(Call("UpdateRecordNotes", {id, {{"notes", "Première visite\nà revoir"}}}), ordered_json());
  EXPECT_EQ(Call("GetRecordNotes", {id}), (ordered_json{{"notes", "Première visite\nà revoir"}}));
  // An unknown record reads as one without notes, so a caller cannot tell the two apart by this
  // answer.
  EXPECT_EQ(Call("GetRecordNotes", {12345678}), (ordered_json{{"notes", ""}}));
  // The text must be under "notes"; under another name the call fails with an HTTP error, which
  // the client turns into ERestError.
  EXPECT_THROW(Call("UpdateRecordNotes", {id, {{"note", "x"}}}), ERestError);

  // The two dates differ so that a swap of the export and print columns would show.
  EXPECT_EQ(Call("UpdateRecordDates", {id, {{"LastExport", "01/02/2026"}, {"LastPrint", "03/04/2026"}}}),
            ordered_json());
  const auto infos = Call("ExportOrPrintInfos", {id});
  // The last name carries the fixture's serial, so it is read from the server rather than written
  // out.
  EXPECT_EQ(infos, (ordered_json{{"record_print_date", "03/04/2026"},
                                 {"record_export_date", "01/02/2026"},
                                 {"wearer_lastname", Call("GetWearerData", {Wearer})["wearer_lastname"]},
                                 {"wearer_firstname", "Rec"},
                                 {"wearer_birthdate", "2001-02-03"}}));
  EXPECT_EQ(Call("ExportOrPrintInfos", {12345678}), (ordered_json{{"record_print_date", ""},
                                                                  {"record_export_date", ""},
                                                                  {"wearer_lastname", ""},
                                                                  {"wearer_firstname", ""},
                                                                  {"wearer_birthdate", ""}}));
  // Both dates are required: one alone is refused.
  EXPECT_THROW(Call("UpdateRecordDates", {id, {{"LastExport", "x"}}}), ERestError);

  // The topography and the lock give the record dependent rows, so the checks after the deletion
  // have something to find if it left them behind.
  Call("InsertOrUpdateTopography", {Topography(saved["eye_id_R"], 0, "t")});
  Call("LockRecord", {id, User});
  EXPECT_EQ(Call("DeleteRecord", {id}), (ordered_json{{"success", true}}));
  EXPECT_FALSE(Call("RecordExist", {id}).get<bool>());
  // A table name cannot be a bound SQL parameter, so it is joined into the text; the names come
  // from this list only.
  for (const char* table : {"eyes", "advisors_records"})
    EXPECT_EQ(Shared->Count(std::string("SELECT count(*) FROM ") + table + " WHERE record_id = ?", {id.get<int64_t>()}),
              0);
  // Topographies are tied to the eye, not to the record, so they are counted by the eye id kept
  // from the save.
  EXPECT_EQ(Shared->Count("SELECT count(*) FROM topographies WHERE eye_id = ?", {saved["eye_id_R"].get<int64_t>()}), 0);
  // Deleting a record that is already gone also answers success, so a caller may repeat the call.
  EXPECT_EQ(Call("DeleteRecord", {id}), (ordered_json{{"success", true}}));
}

// These methods drop the "eye_" prefix from most eye members (sphere for eye_sphere) and hold the
// eyes in a list: "Eyes" when sent, "eyes" when read.
TEST_F(RecordsMethodsTest, OlderRecordMethodsUseTheFlatEyeLayout) {
  const auto answer =
      Call("InsertOrUpdateRecord", {{{"wearer_id", Wearer},
                                     {"record_id", 0},
                                     {"record_name", "Ancien"},
                                     {"Eyes",
                                      {{{"id", 0}, {"eye_side", "og"}, {"sphere", -1.25}, {"keratometry_note", "k"}},
                                       {{"id", 0}, {"eye_side", "od"}, {"k_flat", 7.8}}}}}});
  ASSERT_EQ(Keys(answer), std::vector<std::string>{"record_id"});
  const auto record = Call("GetRecord", {answer["record_id"]});
  EXPECT_EQ(Keys(record),
            (std::vector<std::string>{"wearer_id", "record_id", "record_name", "record_creation_date", "eyes"}));
  ASSERT_EQ(record["eyes"].size(), 2u);
  EXPECT_EQ(record["eyes"][0]["eye_side"], "og");
  EXPECT_EQ(record["eyes"][0]["sphere"], -1.25);
  EXPECT_EQ(record["eyes"][0]["keratometry_note"], "k");
  EXPECT_EQ(record["eyes"][1]["k_flat"], static_cast<double>(7.8f));
  // The answer to the insert holds the record id alone, so the eye id needed for the update has to
  // be read back.
  const int64_t eyeId = record["eyes"][1]["id"];
  // Only the right eye is sent. The left one must stay, and the checks below still find the right
  // eye second in the list.
  const auto update =
      Call("InsertOrUpdateRecord", {{{"wearer_id", Wearer},
                                     {"record_id", answer["record_id"]},
                                     {"record_name", "Renommé"},
                                     {"Eyes", {{{"id", eyeId}, {"eye_side", "od"}, {"k_flat", 8.0}}}}}});
  EXPECT_EQ(update, answer);
  // 8.0 is exact as a 32-bit float, so no cast is needed here as it was for 7.8.
  EXPECT_EQ(Call("GetRecord", {answer["record_id"]})["eyes"][1]["k_flat"], 8.0);
  EXPECT_EQ(Call("GetRecord", {answer["record_id"]})["record_name"], "Renommé");
  // An eye of another record is refused, and nothing changes.
  const auto other = NewRecord(Wearer);
  const auto refused =
      Call("InsertOrUpdateRecord", {{{"wearer_id", Wearer},
                                     {"record_id", answer["record_id"]},
                                     {"record_name", "X"},
                                     {"Eyes", {{{"id", other["eye_id_R"]}, {"eye_side", "od"}, {"k_flat", 9.0}}}}}});
  EXPECT_TRUE(refused.contains("error"));
  // The new name was sent along with the foreign eye. Still reading "Renommé" shows that the
  // refusal covers the record row too.
  EXPECT_EQ(Call("GetRecord", {answer["record_id"]})["record_name"], "Renommé");
}

TEST_F(RecordsMethodsTest, TopographiesOnePerEyeAndPosition) {
  const auto saved = NewRecord(Wearer);
  // Kept as JSON because it is passed on to Call; where Topography wants an integer it converts by
  // itself.
  const ordered_json eye = saved["eye_id_R"];
  const auto first = Call("InsertOrUpdateTopography", {Topography(eye, 1, "premier")});
  // An accented letter in UTF-8 and a control character check that the text survives JSON escaping
  // both ways.
  const auto second = Call("InsertOrUpdateTopography", {Topography(eye, 1, "second\xc3\xa9\x01")});
  ASSERT_EQ(Keys(second), std::vector<std::string>{"topography_id"});
  // Saving with id 0 at a position already taken replaces the stored row with a new one: the id
  // grows and the count stays at 1.
  EXPECT_GT(second["topography_id"].get<int64_t>(), first["topography_id"].get<int64_t>());
  EXPECT_EQ(Shared->Count("SELECT count(*) FROM topographies WHERE eye_id = ? AND position = 1", {eye.get<int64_t>()}),
            1);
  EXPECT_EQ(Call("LoadTopography", {eye, 1}), (ordered_json{{"topography_id", second["topography_id"]},
                                                            {"eye_id", eye},
                                                            {"position", 1},
                                                            {"topograph_id", 3},
                                                            {"eye", "OD"},
                                                            {"topography", "second\xc3\xa9\x01"}}));
  EXPECT_EQ(Call("LoadTopography", {eye, 0}), (ordered_json{{"error", "aucune topographie"}}));
  // Rewriting a stored row by its id.
  auto rewrite = Topography(eye, 1, "réécrit");
  // With a row's own id the text is rewritten in place and the same id comes back.
  rewrite["topography_id"] = second["topography_id"];
  EXPECT_EQ(Call("InsertOrUpdateTopography", {rewrite}), second);
  EXPECT_EQ(Call("LoadTopography", {eye, 1})["topography"], "réécrit");
  // An id other than 0 that matches no row is an error; it does not fall back to an insert.
  rewrite["topography_id"] = 99999999;
  EXPECT_TRUE(Call("InsertOrUpdateTopography", {rewrite}).contains("error"));
  // Missing members and an eye that does not exist: "error", the stored one stays.
  auto missing = Topography(eye, 1, "x");
  missing.erase("eye");
  EXPECT_EQ(Keys(Call("InsertOrUpdateTopography", {missing})), std::vector<std::string>{"error"});
  EXPECT_TRUE(Call("InsertOrUpdateTopography", {Topography(99999999, 1, "x")}).contains("error"));
  EXPECT_TRUE(Call("InsertOrUpdateTopography", {ordered_json::array()}).contains("error"));
  EXPECT_EQ(Call("LoadTopography", {eye, 1})["topography"], "réécrit");
  EXPECT_EQ(Call("DeleteTopography", {eye, 1}), (ordered_json{{"success", true}}));
  EXPECT_EQ(Call("DeleteTopography", {eye, 1}), (ordered_json{{"success", true}}));
  EXPECT_EQ(Call("LoadTopography", {eye, 1}), (ordered_json{{"error", "aucune topographie"}}));
}

// Here all calls come from one station, the test's own address. Another user's lock from there
// succeeds but changes neither the single row nor the name shown, which stays that of the first
// holder.
TEST_F(RecordsMethodsTest, LocksAreAdvisoryAndNameTheFirstHolder) {
  const auto saved = NewRecord(Wearer);
  const ordered_json r = saved["record_id"];
  const int64_t b = NewUser("Second", "Bruno");
  EXPECT_EQ(Call("IsLockedRecord", {r}), (ordered_json{{"locked", false}}));
  EXPECT_FALSE(Call("IsLockedRecordsByUser", {Wearer}).get<bool>());
  EXPECT_EQ(Call("LockRecord", {r, User}), ordered_json());
  EXPECT_EQ(Call("LockRecord", {r, b}), ordered_json());
  EXPECT_EQ(Call("LockRecord", {r, User}), ordered_json());
  // A caller that names no station is known by its address.
  EXPECT_EQ(Call("IsLockedRecord", {r}),
            (ordered_json{{"locked", true}, {"advisor", "Practitioner Records"}, {"station", "127.0.0.1"}}));
  EXPECT_EQ(Shared->Count("SELECT count(*) FROM advisors_records WHERE record_id = ?", {r.get<int64_t>()}), 1);
  EXPECT_TRUE(Call("IsLockedRecordsByUser", {Wearer}).get<bool>());
  EXPECT_TRUE(Call("GetWearerRecord", {r, 0}).contains("od")) << "no method tests the lock";
  EXPECT_EQ(Call("UnLockRecord", {r}), ordered_json());
  EXPECT_EQ(Call("IsLockedRecord", {r}), (ordered_json{{"locked", false}}));
  EXPECT_FALSE(Call("IsLockedRecordsByUser", {NewWearer(User, "Sans", "Dossier")}).get<bool>());
  // A lock already held is no failure, but a user that does not exist is.
  EXPECT_THROW(Call("LockRecord", {r, 99999999}), ERestError);
}

// The lock rows are kept per station: locking twice from one station leaves one row, two stations
// make two, and an unlock removes the caller's row only. The steps build on each other, so their
// order matters.
TEST_F(RecordsMethodsTest, EachStationKeepsItsOwnLockAndAnUnlockRemovesOnlyItsOwn) {
  const int64_t r = NewRecord(Wearer)["record_id"].get<int64_t>();
  const int64_t b = NewUser("Second", "Bruno");
  const std::string master = "0123456789abcdef0123456789abcdef accueil";
  const std::string second = "fedcba9876543210fedcba9876543210 cabinet-2";
  // The third argument is the station name the client sends. The fixture's own Call sends none and
  // so acts as a third station.
  TRestTestClient atMaster(Shared->Server.Port(), Shared->Server.Key(), master);
  TRestTestClient atSecond(Shared->Server.Port(), Shared->Server.Key(), second);
  const auto rows = [&] { return Shared->Count("SELECT count(*) FROM advisors_records WHERE record_id = ?", {r}); };
  const ordered_json heldByMaster{{"locked", true}, {"advisor", "Practitioner Records"}, {"station", master}};

  atMaster.Call("LockRecord", {r, User});
  atSecond.Call("LockRecord", {r, b});
  atSecond.Call("LockRecord", {r, b});
  EXPECT_EQ(rows(), 2) << "one row per station";
  // The question comes from the second station, which holds a lock itself, yet the answer names
  // the master because it locked first.
  EXPECT_EQ(atSecond.Call("IsLockedRecord", {r}), heldByMaster) << "the first holder is named";

  // The secondary closes: the master still has the record open.
  atSecond.Call("UnLockRecord", {r});
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(atSecond.Call("IsLockedRecord", {r}), heldByMaster);
  // A third station (known by its address) closing it removes nothing either.
  Call("UnLockRecord", {r});
  EXPECT_EQ(atSecond.Call("IsLockedRecord", {r}), heldByMaster);

  // The master closes while the secondary has it open: the secondary's row stays, and names it.
  atSecond.Call("LockRecord", {r, b});
  atMaster.Call("UnLockRecord", {r});
  // With the master's row gone, the next holder takes its place in the answer.
  EXPECT_EQ(atMaster.Call("IsLockedRecord", {r}),
            (ordered_json{{"locked", true}, {"advisor", "Bruno Second"}, {"station", second}}));
  atSecond.Call("UnLockRecord", {r});
  EXPECT_EQ(atMaster.Call("IsLockedRecord", {r}), (ordered_json{{"locked", false}}));

  // A header that is no station name (control characters, too long) counts as none: the address stands for it.
  for (const std::string& bad : {std::string("a\tb"), std::string(201, 'x')}) {
    TRestTestClient odd(Shared->Server.Port(), Shared->Server.Key(), bad);
    odd.Call("LockRecord", {r, User});
    // The default "" makes an answer without a station fail the comparison instead of throwing.
    EXPECT_EQ(odd.Call("IsLockedRecord", {r}).value("station", ""), "127.0.0.1") << bad.size();
    // The unlock must resolve to the same address as the lock did. If it did not, the row would
    // stay and the count below would be 1, which would also spoil the next pass.
    odd.Call("UnLockRecord", {r});
    EXPECT_EQ(rows(), 0);
  }
}
