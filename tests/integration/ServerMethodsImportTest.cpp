// Full record export and import between two real servers, and hostile texts, through HTTP and the client codec.
#include "ServerMethodsFixture.h"
#include "UnitCompress.h"

using nlohmann::ordered_json;

namespace {

// Exports records with FullRecordForExport, imports them with AddFullImport and checks what was
// stored, through the REST methods or straight from the database. MakeRecordToExport builds the
// source record by ordinary calls, and ImportOf adds the targets to an exported object, which the
// tests first alter to provoke a given case. The first test imports into a second, empty server;
// the others import or write into the suite's shared one. Rows pile up on that shared server from
// test to test, so checks there go by the new ids or by counts taken before and after.
class ImportMethodsTest : public ServerMethodsTest {};

// Gives the names in document order, which ordered_json preserves, so comparing the result checks
// the order of the members as well as their presence.
std::vector<std::string> Keys(const ordered_json& o) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : o.items()) keys.push_back(k);
  return keys;
}

// The record object without the identifiers the importing server gives anew.
ordered_json WithoutIds(ordered_json record) {
  // The parameter is a copy, so the caller's object keeps its identifiers; erasing an absent name
  // does nothing.
  for (const char* k : {"record_id", "wearer_id", "advisor_id"}) record.erase(k);
  // Without the contains check, record[side] would add a null member for a missing side, and
  // erasing from null throws.
  for (const char* side : {"og", "od"})
    if (record.contains(side))
      for (const char* k : {"eye_id", "record_id"}) record[side].erase(k);
  return record;
}

// A record with two follow-ups, lens values of every type and topographies at positions 0 and 1.
struct TExported {
  int64_t User = 0, Wearer = 0;
  // The answer of the first save, with record_id, eye_id_L and eye_id_R; later saves and
  // topographies refer to these ids.
  ordered_json Saved;
};

// Creates the practitioner, then the wearer, then the record, because each call needs the id the
// previous one returned. The preferences given here are not expected in the copy, whereas the
// account number and the wearer's notes are.
TExported MakeRecordToExport(TRestTestClient& c) {
  TExported e;
  e.User = c.Call("InsertOrUpdateUser", {{{"id", 0},
                                          {"firstname", "Anne"},
                                          {"lastname", "Export"},
                                          {"city", "Lyon"},
                                          {"phone", "0102"},
                                          {"account_number", "A-1"},
                                          {"preferences", "{\"p\":1}"}}})
               .at("user_id");
  e.Wearer = c.Call("InsertOrUpdateWearer", {{{"id", 0},
                                              {"advisor_id", e.User},
                                              {"wearer_firstname", "Léa"},
                                              {"wearer_lastname", "Exportée"},
                                              {"wearer_birthdate", "2001-02-03"},
                                              {"wearer_notes", "allergies"}}})
                 .at("wearer_id");
  e.Saved = c.Call("SetWearerRecord", {FreshRecordJson(e.Wearer, "À exporter")});
  // Saves the same record twice more under its existing ids, once for follow-up 0 and once for
  // follow-up 1. The right eye gets a topography at the same position in each round.
  for (int n : {0, 1}) {
    auto json = FreshRecordJson(e.Wearer, "À exporter");
    json["record_id"] = e.Saved["record_id"];
    json["og"]["eye_id"] = e.Saved["eye_id_L"];
    json["od"]["eye_id"] = e.Saved["eye_id_R"];
    for (const char* side : {"og", "od"}) {
      json[side]["eyes_lens_number"] = n;
      json[side]["eye_k_flat"] = 7.8;
      // True for the right eye and false for the left, so swapped sides would show in the
      // comparison.
      json[side]["eye_distant_dominant"] = std::string(side) == "od";
      // Four values per eye and follow-up, one of them null. Over two follow-ups that makes the 8
      // lens rows per eye the export is expected to hold; model_id is 12 at follow-up 0 and 13 at
      // follow-up 1, so the two can be told apart.
      json[side]["lens"] = {{"model_id", {{"V", 12 + n}, {"T", "I"}}},
                            {"diameter", {{"V", 10.6}, {"T", "F"}}},
                            {"empty", {{"V", nullptr}, {"T", "F"}}},
                            {"material", {{"V", "matXO2"}, {"T", "T"}}}};
    }
    c.Call("SetWearerRecord", {json});
    c.Call("InsertOrUpdateTopography", {{{"topography_id", 0},
                                         {"eye_id", e.Saved["eye_id_R"]},
                                         {"position", n},
                                         {"topography", CompressString("xml-od-" + std::to_string(n))},
                                         {"eye", "OD"},
                                         {"topograph_id", 3}}});
  }
  // The left eye gets a topography at position 1 and none at 0. An import that renumbered from 0
  // instead of keeping the exported position would be caught.
  c.Call("InsertOrUpdateTopography", {{{"topography_id", 0},
                                       {"eye_id", e.Saved["eye_id_L"]},
                                       {"position", 1},
                                       {"topography", CompressString("xml-os-1")},
                                       {"eye", "OS"},
                                       {"topograph_id", 1}}});
  c.Call("UpdateRecordNotes", {e.Saved["record_id"], {{"notes", "notes d'origine"}}});
  return e;
}

// Works on a copy, so one export can serve several imports. A target of 0 asks for a new
// practitioner or wearer; another value names an existing one.
ordered_json ImportOf(ordered_json exported, int64_t targetUser, int64_t targetWearer) {
  exported["target_user"] = targetUser;
  exported["target_wearer"] = targetWearer;
  return exported;
}

}  // namespace

// Goes from a full copy on an empty server to an import for an existing wearer, then an export
// without topographies, an export of an unknown record, and a comment object with the wrong member
// name. The counts on the second server build on one another, so the order of these steps matters.
TEST_F(ImportMethodsTest, ExportImportedIntoAnEmptyServerGivesTheSameRecord) {
  const TExported e = MakeRecordToExport(C());
  const ordered_json r = e.Saved["record_id"];
  // The last argument says whether the topographies are included.
  const auto exported = Call("FullRecordForExport", {r, {{"comment", "envoyé au labo"}}, true});
  EXPECT_EQ(Keys(exported), (std::vector<std::string>{"commentaire", "record", "wearer", "user", "eyel", "eyer",
                                                      "topos_right", "topos_left", "eye_lens_right", "eye_lens_left"}));
  EXPECT_EQ(exported["commentaire"], "envoyé au labo");
  // These sizes pin the number of members per exported object, so a member added to or dropped
  // from the export has to be reflected here.
  EXPECT_EQ(exported["record"].size(), 7u);
  EXPECT_EQ(exported["user"].size(), 21u);
  EXPECT_EQ(exported["eyer"].size(), 36u);
  EXPECT_EQ(exported["topos_right"].size(), 2u);
  EXPECT_EQ(exported["topos_left"].size(), 1u);
  // Four lens values times two follow-ups; the null value counts as a row too.
  EXPECT_EQ(exported["eye_lens_right"].size(), 8u);
  EXPECT_EQ(exported["eye_lens_right"][0].size(), 7u);

  TRunningServer empty;
  ASSERT_TRUE(empty.Start()) << empty.Failure;
  auto& other = *empty.Client;
  // Establishes the starting point that the later count of one wearer relies on.
  EXPECT_EQ(other.Call("GetWearersList", {0}), (ordered_json{{"wearers", ordered_json::array()}}));
  // The text travels as the client sends it: a duplicate member keeps its first value.
  std::string body = ImportOf(exported, 0, 0).dump();
  const std::string first = R"("eye_other_data":)";
  // The inner find moves to the right eye's object, and the outer one to the first
  // "eye_other_data" after it. The new member goes just before that one, so {"first":1} is the
  // value that must survive.
  body.insert(body.find(first, body.find(R"("eyer":)")), R"("eye_other_data":"{\"first\":1}",)");
  // Sent as raw text, because an ordered_json object cannot hold two members of the same name. The
  // %22 are the quotes around the method name, percent-encoded for the path.
  const auto answer = other.Send(TRestRequest{rvPost, std::string(RestPathPrefix) + "%22AddFullImport%22", body});
  ASSERT_EQ(answer.Status, 200) << answer.Body;
  const auto ids = *DecodeRestAnswer(RestMethod("AddFullImport"), answer.Status, answer.Body);
  ASSERT_EQ(Keys(ids), (std::vector<std::string>{"advisor_id", "wearer_id", "record_id"})) << ids.dump();

  const auto copy = other.Call("GetWearerRecord", {ids["record_id"], 1});
  const auto original = Call("GetWearerRecord", {r, 1});
  // Starts from the original and changes just the two members meant to differ: the notes, which
  // get the export comment after " | ", and the right eye's other data, which take the inserted
  // first value.
  auto expected = WithoutIds(original);
  expected["record_notes"] = "notes d'origine | envoyé au labo";
  expected["od"]["eye_other_data"] = "{\"first\":1}";
  EXPECT_EQ(WithoutIds(copy), expected);
  // Follow-up 0 is compared for the left eye alone, since the record notes and the right eye's
  // other data differ on purpose.
  EXPECT_EQ(WithoutIds(other.Call("GetWearerRecord", {ids["record_id"], 0}))["og"],
            WithoutIds(Call("GetWearerRecord", {r, 0}))["og"]);
  EXPECT_EQ(copy["record_creation_date"], original["record_creation_date"]);
  const auto user = other.Call("GetUserData", {ids["advisor_id"]});
  EXPECT_EQ(user["account_number"], "A-1");
  EXPECT_EQ(user["preferences"], "") << "the copy's preferences are the default";
  EXPECT_EQ(other.Call("GetWearerData", {ids["wearer_id"]})["wearer_notes"], "allergies");
  // The copy's eyes have ids of their own, so the topographies must be looked up under these and
  // not under those of the source.
  const int64_t right = copy["od"]["eye_id"], left = copy["og"]["eye_id"];
  EXPECT_EQ(other.Call("LoadTopography", {right, 0})["topography"], CompressString("xml-od-0"));
  EXPECT_EQ(other.Call("LoadTopography", {right, 1})["topography"], CompressString("xml-od-1"));
  EXPECT_EQ(other.Call("LoadTopography", {left, 1})["topography"], CompressString("xml-os-1"));
  EXPECT_EQ(other.Call("LoadTopography", {left, 1})["eye"], "OS");
  EXPECT_EQ(other.Call("LoadTopography", {left, 1})["topograph_id"], 1);

  // An existing target wearer gets the record; no wearer is added.
  const auto again = other.Call("AddFullImport", {ImportOf(exported, ids["advisor_id"], ids["wearer_id"])});
  EXPECT_EQ(again["advisor_id"], ids["advisor_id"]);
  EXPECT_EQ(again["wearer_id"], ids["wearer_id"]);
  // Still one wearer after two imports, while the wearer now has two records.
  EXPECT_EQ(empty.Count("SELECT count(*) FROM wearers"), 1);
  EXPECT_EQ(other.Call("GetWearerRecords", {ids["wearer_id"]})["records"].size(), 2u);
  // Without topographies: two empty arrays, and the import adds none.
  const auto bare = Call("FullRecordForExport", {r, {{"comment", ""}}, false});
  EXPECT_EQ(bare["topos_right"], ordered_json::array());
  EXPECT_EQ(bare["topos_left"], ordered_json::array());
  // Taken after the two full imports, so the comparison below shows what the import without
  // topographies adds by itself.
  const auto before = empty.Count("SELECT count(*) FROM topographies");
  EXPECT_FALSE(other.Call("AddFullImport", {ImportOf(bare, 0, 0)}).contains("error"));
  EXPECT_EQ(empty.Count("SELECT count(*) FROM topographies"), before);
  // A record that does not exist: objects of nulls and empty arrays.
  const auto none = Call("FullRecordForExport", {987654321, {{"comment", "c"}}, true});
  EXPECT_TRUE(none["record"]["record_id"].is_null());
  EXPECT_TRUE(none["eyel"]["eye_id"].is_null());
  EXPECT_EQ(none["topos_right"], ordered_json::array());
  EXPECT_EQ(none["eye_lens_left"], ordered_json::array());
  // The comment must come under the name "comment"; another member name is refused with an error,
  // not taken as an empty comment.
  EXPECT_THROW(Call("FullRecordForExport", {r, {{"note", "c"}}, true}), ERestError);
}

// Replaces the lens rows and topographies of a real export with hand-made ones, imports them for
// the existing wearer and reads the stored rows from the database. Old material names become a
// code plus a separate material_color row, and topographies without a position are numbered by the
// import.
TEST_F(ImportMethodsTest, ImportMapsOldMaterialsAndPositions) {
  const TExported e = MakeRecordToExport(C());
  auto exported = Call("FullRecordForExport", {e.Saved["record_id"], {{"comment", "c"}}, true});
  // Builds a lens row with the same 7 members as an exported one. The eye_id of 1 is a filler: the
  // rows are later found under the new record's eyes, so the import must replace it.
  auto lensRow = [&](const std::string& name, const ordered_json& value, const std::string& type) {
    return ordered_json{{"eye_id", 1},
                        {"eyes_lens_number", 0},
                        {"eyes_lens_field_name", name},
                        {"eyes_lens_value_int", nullptr},
                        {"eyes_lens_value_float", nullptr},
                        {"eyes_lens_value_text", value},
                        {"eyes_lens_type", type}};
  };
  // "xo2 bleu" becomes matXO2 with colour colB. The code matXO2 stays as it is and gets no colour
  // row, and a field not named material keeps its text.
  exported["eye_lens_right"] = {lensRow("material", "xo2 bleu", "T"), lensRow("material", "matXO2", "T"),
                                lensRow("other", "ES Incolore", "T")};
  // The two spellings differ in case and accent yet both become matDefi74 with an empty colour.
  // The row of type X is stored unchanged.
  exported["eye_lens_left"] = {lensRow("material", "DEFINITIVE 74% SIHI", "T"),
                               lensRow("material", "définitive 74% sihi", "T"),
                               lensRow("material", "EO Bleu foncé", "X")};
  // Leaves out the position and claims the right eye, so the tests below can see what the import
  // fills in and what it overrides.
  auto topo = [](const std::string& text) {
    return ordered_json{
        {"topography_id", 1}, {"eye_id", 1}, {"topography", CompressString(text)}, {"eye", "OD"}, {"topograph_id", 3}};
  };
  // Without positions the three are numbered 0, 1 and 2 in array order.
  exported["topos_right"] = {topo("a"), topo("b"), topo("c")};
  auto withPosition = topo("d");
  withPosition["position"] = 3;
  auto noKind = topo("e");
  noKind["topograph_id"] = nullptr;
  // The first gives position 3, and the second, having none, takes 4, the next one after it. Both
  // say OD but are stored as OS, because the array they come in decides the eye. The null kind
  // stays null.
  exported["topos_left"] = {withPosition, noKind};
  const auto ids = Call("AddFullImport", {ImportOf(exported, e.User, e.Wearer)});
  ASSERT_FALSE(ids.contains("error")) << ids.dump();
  const auto db = Shared->Database();
  const int64_t record = ids["record_id"];
  // Ordered by rowid, the insertion order, so the expected lists also check that a colour row
  // directly follows its material.
  auto rows = [&](const std::string& side) {
    std::vector<std::string> out;
    auto q = db->Prepare(
        "SELECT l.eyes_lens_field_name || '=' || l.eyes_lens_value_text || ':' || l.eyes_lens_type "
        "FROM eyes_lens l JOIN eyes e ON e.eye_id = l.eye_id WHERE e.record_id = ? AND e.eye_eye = ? "
        "ORDER BY l.rowid");
    q.BindAll({record, side});
    while (q.Step()) out.push_back(q.Text(0));
    return out;
  };
  EXPECT_EQ(rows("od"), (std::vector<std::string>{"material=matXO2:T", "material_color=colB:T", "material=matXO2:T",
                                                  "other=ES Incolore:T"}));
  EXPECT_EQ(rows("og"), (std::vector<std::string>{"material=matDefi74:T", "material_color=:T", "material=matDefi74:T",
                                                  "material_color=:T", "material=EO Bleu foncé:X"}));
  auto positions = [&](const std::string& side) {
    std::vector<std::string> out;
    // In SQLite, joining NULL with || makes the whole text NULL, hence the coalesce for a missing
    // topograph_id. The topography is a column of its own because it has to be unpacked before it
    // can be compared.
    auto q = db->Prepare(
        "SELECT t.position || ':' || t.eye || ':' || coalesce(t.topograph_id, 'null'), t.topography "
        "FROM topographies t JOIN eyes e ON e.eye_id = t.eye_id "
        "WHERE e.record_id = ? AND e.eye_eye = ? ORDER BY t.topography_id");
    q.BindAll({record, side});
    while (q.Step()) out.push_back(q.Text(0) + ":" + DecompressString(q.Text(1)));
    return out;
  };
  EXPECT_EQ(positions("od"), (std::vector<std::string>{"0:OD:3:a", "1:OD:3:b", "2:OD:3:c"}));
  EXPECT_EQ(positions("og"), (std::vector<std::string>{"3:OS:3:d", "4:OS:null:e"}));
}

// Spoils one part of a good export per case, expects an answer with an error member and checks
// that the row counts have not moved. A last import shows the other side: nulls in two eye flags
// and missing other data are accepted.
TEST_F(ImportMethodsTest, FailedImportRollsBackAndNullEyeFlagsAreNotGiven) {
  const TExported e = MakeRecordToExport(C());
  const auto exported = Call("FullRecordForExport", {e.Saved["record_id"], {{"comment", "c"}}, true});
  // Opens a new read-only connection at each call, so it sees what the server has committed by
  // then.
  const auto counts = [] {
    auto db = Shared->Database();
    std::vector<int64_t> out;
    for (const char* t : {"advisors", "wearers", "records", "eyes", "eyes_lens", "topographies"})
      out.push_back(db->QueryInt(std::string("SELECT count(*) FROM ") + t));
    return out;
  };
  auto noTone = ImportOf(exported, 0, 0);
  // A missing eyelid tone is an error, while the null given further down is accepted and stored as
  // -1.
  noTone["eyer"].erase("eye_eyelid_tone");
  auto badLens = ImportOf(exported, 0, 0);
  badLens["eye_lens_left"][0].erase("eyes_lens_number");
  auto noUser = ImportOf(exported, 0, 0);
  noUser.erase("user");
  auto foreignUser = ImportOf(exported, 99999999, 0);
  auto twoRight = ImportOf(exported, 0, 0);
  // Both eye objects now claim to be the right eye, which the import must refuse.
  twoRight["eyel"]["eye_eye"] = "od";
  // Topographies that could never be read again once stored.
  auto noStream = ImportOf(exported, 0, 0);
  noStream["topos_left"][0]["topography"] = "<Dossier>pas compressé</Dossier>";
  auto pastTheBound = ImportOf(exported, 0, 0);
  // One byte past the limit once unpacked, though small when packed, as it repeats one character.
  // It is the second right topography, so the one before it is good and must be rolled back too.
  pastTheBound["topos_right"][1]["topography"] = CompressString(std::string(DecompressionLimit + 1, 'x'));
  // Members lists the names expected in the answer, in order. They show how far the import got:
  // ids obtained before the failure are still reported ahead of "error", although their rows are
  // gone.
  struct Case {
    std::string Name;
    ordered_json Import;
    std::vector<std::string> Members;
  };
  for (const auto& c : std::vector<Case>{
           {"eyer without eyelid tone", noTone, {"advisor_id", "wearer_id", "record_id", "error"}},
           {"lens value without number", badLens, {"advisor_id", "wearer_id", "record_id", "error"}},
           {"no user", noUser, {"error"}},
           {"practitioner that does not exist", foreignUser, {"advisor_id", "error"}},
           {"eyel holding a right eye", twoRight, {"advisor_id", "wearer_id", "record_id", "error"}},
           {"a topography that is no zlib stream", noStream, {"advisor_id", "wearer_id", "record_id", "error"}},
           {"a topography past the unpacking bound",
            pastTheBound,
            {"advisor_id", "wearer_id", "record_id", "error"}}}) {
    SCOPED_TRACE(c.Name);
    // Counted anew for each case, so a row left behind by one case is not blamed on the next.
    const auto before = counts();
    const auto answer = Call("AddFullImport", {c.Import});
    EXPECT_EQ(Keys(answer), c.Members) << answer.dump();
    EXPECT_EQ(counts(), before);
  }
  // Uses the existing practitioner and wearer as targets, so this import adds just a record and
  // what belongs to it.
  auto nulls = ImportOf(exported, e.User, e.Wearer);
  nulls["eyer"]["eye_eyelid_tone"] = nullptr;
  nulls["eyer"]["eye_distant_dominant"] = nullptr;
  nulls["eyel"].erase("eye_other_data");
  const auto ids = Call("AddFullImport", {nulls});
  ASSERT_FALSE(ids.contains("error")) << ids.dump();
  const auto db = Shared->Database();
  EXPECT_EQ(db->QueryInt("SELECT eye_eyelid_tone FROM eyes WHERE record_id = ? AND eye_eye = 'od'",
                         {ids["record_id"].get<int64_t>()}),
            -1);
  EXPECT_EQ(db->QueryInt("SELECT eye_distant_dominant FROM eyes WHERE record_id = ? AND eye_eye = 'od'",
                         {ids["record_id"].get<int64_t>()}),
            -1);
  // An eye exported without other data is stored with an empty object of them, so that it reads.
  EXPECT_EQ(Call("GetWearerRecord", {ids["record_id"], 0})["og"]["eye_other_data"], "{}");
}

// Sends each text through the methods for practitioners, wearers, records and notes, and expects
// the same bytes back. Quotes and SQL fragments would change a statement if they were pasted into
// it rather than bound as values.
TEST_F(ImportMethodsTest, HostileTextsAreStoredAndReturnedVerbatim) {
  // The length is given because a string built from the literal alone would stop at the zero byte.
  const std::string nul("a\0b", 3);
  // Besides the SQL fragments there are a zero byte, a text of over a million characters, the LIKE
  // wildcards with a backslash, and UTF-8 characters of two, three and four bytes.
  const std::vector<std::string> texts{"O'Brien \"le grand\"",
                                       "x'; DROP TABLE advisors; --",
                                       "Robert\"); DELETE FROM eyes; --",
                                       nul,
                                       std::string(1 << 20, 'N') + "é",
                                       "%_\\",
                                       "é\xe2\x82\xac\xf0\x9f\x91\x81"};
  for (const auto& t : texts) {
    // Cut to 40 bytes, so the long text does not flood the failure output.
    SCOPED_TRACE(t.substr(0, 40));
    const int64_t u = Call("InsertOrUpdateUser",
                           {{{"id", 0}, {"firstname", t}, {"lastname", t}, {"city", t}, {"phone", t}, {"notes", t}}})
                          .at("user_id");
    const auto data = Call("GetUserData", {u});
    // Compared inside EXPECT_TRUE, so a mismatch names the member without printing both texts,
    // which may exceed a megabyte.
    for (const char* m : {"firstname", "lastname", "city", "phone", "notes"}) EXPECT_TRUE(data[m] == t) << m;
    bool listed = false;
    const auto users = Call("GetUsersList");
    for (const auto& row : users["users"])
      if (row["id"] == u) listed = row["Fullname"] == t + " " + t + " (" + t + ")";
    EXPECT_TRUE(listed);
    // The text also serves as birth date, which must come back as given and not be checked or
    // reformatted as a date.
    const int64_t w = NewWearer(u, t, t, t);
    const auto wearer = Call("GetWearerData", {w});
    EXPECT_TRUE(wearer["wearer_lastname"] == t && wearer["wearer_firstname"] == t && wearer["wearer_birthdate"] == t);
    EXPECT_EQ(Call("ExistWearer", {{{"Lastname", t}, {"Firstname", t}}}), (ordered_json{{"exist", true}}));
    // Each round adds one wearer under a text of its own, so the search by birth date and both
    // names must find exactly one. The list by names is held to a lower bound.
    EXPECT_EQ(Call("WearersLike", {{{"Birthdate", t}, {"Lastname", t}, {"Firstname", t}}})["wearers_list"].size(), 1u);
    EXPECT_GE(Call("WearersLikeList", {{{"Lastname", t}, {"Firstname", t}}})["wearers_list"].size(), 1u);
    auto json = FreshRecordJson(w, t);
    json["od"]["eye_keratometry_note"] = t;
    const auto saved = Call("SetWearerRecord", {json});
    const auto record = Call("GetWearerRecord", {saved["record_id"], 0});
    EXPECT_TRUE(record["record_name"] == t);
    EXPECT_TRUE(record["od"]["eye_keratometry_note"] == t);
    Call("UpdateRecordNotes", {saved["record_id"], {{"notes", t}}});
    EXPECT_TRUE(Call("GetRecordNotes", {saved["record_id"]})["notes"] == t);
  }
  // A final look at the schema: each table must still exist once after the DROP and DELETE texts
  // have gone through.
  for (const char* table : {"advisors", "wearers", "records", "eyes"})
    EXPECT_EQ(Shared->Count("SELECT count(*) FROM sqlite_master WHERE name = ?", {std::string(table)}), 1);
}
