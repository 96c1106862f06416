// Data-module methods whose failure paths only a failing statement reaches: a trigger makes one fail.
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "UnitDModData.h"

using nlohmann::ordered_json;

namespace {

// Each test starts with one user, one wearer, a record with a left and a right eye, a lens value
// for each eye, and a topography at position 1 of the right eye. Saved keeps the answer of the
// first save, which is where the tests take their record and eye ids from.
class ServerMethodsDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Data.InitializeDatasource().Status, isOpened);
    // An id of 0 asks for a new row, and the answer carries the key it received. The wearer on the
    // next line needs that key as its advisor.
    User = Data.InsertOrUpdateUser({{"id", 0}, {"lastname", "L"}, {"firstname", "F"}}).at("user_id");
    Wearer = Data.InsertOrUpdateWearer({{"id", 0}, {"advisor_id", User}}).at("wearer_id");
    ordered_json eye{{"eye_id", 0},
                     {"eye_keratometry_note", ""},
                     {"eye_previous_lens_brand", ""},
                     {"eye_previous_lens_note", ""},
                     {"eye_previous_lens_name", ""},
                     {"eye_other_data", ""},
                     {"eye_distant_dominant", false},
                     {"eye_eyelid_tone", -1},
                     {"eye_glass_eye_distance", 0},
                     {"eyes_lens_number", 1},
                     {"lens", {{"model_id", {{"V", 1}, {"T", "I"}}}}}};
    // These members are present with null rather than left out, since the JSON readers tell a
    // missing member from a null one.
    for (const char* f : {"eye_sphere",
                          "eye_cylinder",
                          "eye_cylinder_axe",
                          "eye_addition",
                          "eye_k_flat",
                          "eye_k_flat_axe",
                          "eye_k_flat_excentricity",
                          "eye_k_steep",
                          "eye_k_steep_excentricity",
                          "eye_eyelid_aperture",
                          "eye_pupil_diameter",
                          "eye_cornea_diameter",
                          "eye_dhiv",
                          "eye_lower_pupil_height",
                          "eye_upper_eyelid_overlap",
                          "eye_lower_eyelid_overlap",
                          "eye_previous_lens_bend_radius_flat",
                          "eye_previous_lens_bend_radius_steep",
                          "eye_previous_lens_diameter",
                          "eye_previous_lens_sphere",
                          "eye_previous_lens_cylinder",
                          "eye_previous_lens_addition",
                          "eye_previous_lens_cylinder_axe",
                          "eye_dvo"})
      eye[f] = nullptr;
    ordered_json record{{"record_id", 0}, {"wearer_id", Wearer}, {"record_name", "R"}};
    // Both sides begin as copies of the same eye and differ only in eye_eye. With one lens value
    // each, lens number 1 has two rows in eyes_lens, the 2 that later counts expect.
    record["og"] = eye;
    record["og"]["eye_eye"] = "og";
    record["od"] = eye;
    record["od"]["eye_eye"] = "od";
    Saved = Data.SetWearerRecord(record);
    // The data methods report a failure as an error member in the answer, so it has to be looked
    // for; a fatal failure here stops the test before its body.
    ASSERT_FALSE(Saved.contains("error")) << Saved.dump();
    const auto t = Data.InsertOrUpdateTopography({{"topography_id", 0},
                                                  {"eye_id", Saved["eye_id_R"]},
                                                  {"position", 1},
                                                  {"topography", "old"},
                                                  {"eye", "OD"},
                                                  {"topograph_id", 3}});
    ASSERT_TRUE(t.contains("topography_id")) << t.dump();
  }
  int64_t Count(const std::string& sql) { return Data.FDConnection1().QueryInt(sql); }

  TTempFolder Folder;
  // Declared after Folder because it needs the path when it is built and must close its files
  // before the folder is removed.
  TDModData Data{Folder.Path.string(), {}};
  int64_t User = 0, Wearer = 0;
  ordered_json Saved;
};

}  // namespace

TEST_F(ServerMethodsDataTest, FailedTopographyInsertKeepsTheOldOne) {
  // A temporary trigger belongs to this connection alone and is not stored in the database file.
  // It refuses only the text boom, so the topography saved in SetUp is not affected.
  Data.FDConnection1().Execute(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON topographies WHEN NEW.topography = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto answer = Data.InsertOrUpdateTopography({{"topography_id", 0},
                                                     {"eye_id", Saved["eye_id_R"]},
                                                     {"position", 1},
                                                     {"topography", "boom"},
                                                     {"eye", "OD"},
                                                     {"topograph_id", 3}});
  // The text given to RAISE arrives unchanged as the error.
  EXPECT_EQ(answer, (ordered_json{{"error", "refused"}}));
  // The refused insert was for the same eye and position as the saved topography, so anything the
  // method did to that row beforehand has been undone.
  EXPECT_EQ(Data.LoadTopography(Saved["eye_id_R"], 1)["topography"], "old");
  // A transaction left open would keep the write lock and draw later statements into it, so the
  // method has to end it on failure as well.
  EXPECT_FALSE(Data.FDConnection1().InTransaction());
}

// Removing a follow-up touches both the lens values and the topographies. The trigger lets only
// the second part fail, so the counts show whether the first was rolled back with it.
TEST_F(ServerMethodsDataTest, DeleteFollowUpIsAllOrNothing) {
  Data.FDConnection1().Execute(
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON topographies BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto answer = Data.DeleteFollowUp(Saved["record_id"], 1);
  EXPECT_EQ(answer, (ordered_json{{"error", "refused"}}));
  EXPECT_EQ(Count("SELECT count(*) FROM eyes_lens WHERE eyes_lens_number = 1"), 2) << "the lens values stay";
  EXPECT_EQ(Count("SELECT count(*) FROM topographies"), 1);
  Data.FDConnection1().Execute("DROP TRIGGER refuse");
  // The same call works once the trigger is gone, which shows that the failed attempt left nothing
  // behind that blocks a retry.
  EXPECT_EQ(Data.DeleteFollowUp(Saved["record_id"], 1), (ordered_json{{"success", true}}));
  EXPECT_EQ(Count("SELECT count(*) FROM eyes_lens WHERE eyes_lens_number = 1"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM topographies"), 0);
}

TEST_F(ServerMethodsDataTest, CaughtFailuresLeaveNoTransactionOpen) {
  Data.FDConnection1().Execute(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON eyes_lens BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The record is read back instead of built anew, so it carries its real ids and the save changes
  // existing rows.
  ordered_json record = Data.GetWearerRecord(Saved["record_id"], 1);
  record["og"]["lens"] = {{"x", {{"V", 1}, {"T", "I"}}}};
  const auto answer = Data.SetWearerRecord(record);
  // Here the method's name is put in front of SQLite's text, unlike in the topography answer
  // above.
  EXPECT_EQ(answer["error"], "SetWearerRecord: refused");
  // The eye ids are returned beside the error, so a caller can still tell which eyes it sent.
  EXPECT_EQ(answer["eye_id_L"], Saved["eye_id_L"]);
  EXPECT_FALSE(Data.FDConnection1().InTransaction());
  // Two rows as before: neither the new value x nor a partial removal of the old ones has
  // remained.
  EXPECT_EQ(Count("SELECT count(*) FROM eyes_lens WHERE eyes_lens_number = 1"), 2) << "the old values stay";
}

// Each method's statements are prepared on its first call only; later calls, a schema change in between and a
// failed statement reuse them.
TEST_F(ServerMethodsDataTest, MethodsReuseTheirPreparedStatements) {
  // The first load, save and list below fill the cache. The count is taken only after them, so any
  // increase in the loop means that a statement was prepared again.
  auto& db = Data.FDConnection1();
  const ordered_json first = Data.GetWearerRecord(Saved["record_id"], -1);
  ordered_json resave = first;
  resave["od"]["eye_sphere"] = -1.25;
  ASSERT_FALSE(Data.SetWearerRecord(resave).contains("error"));
  (void)Data.GetWearersList(0);
  const int64_t prepared = db.CachePrepares();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Data.GetWearerRecord(Saved["record_id"], -1)["od"]["eye_id"], first["od"]["eye_id"]);
    // A different value each time, -1.5, -2.5 and then -3.5, proves that a reused statement is
    // bound anew. The last one is what the load after the loop must return.
    resave["od"]["eye_sphere"] = -1.5 - i;
    ASSERT_FALSE(Data.SetWearerRecord(resave).contains("error"));
    (void)Data.GetWearersList(0);
  }
  EXPECT_EQ(db.CachePrepares(), prepared);
  EXPECT_EQ(Data.GetWearerRecord(Saved["record_id"], -1)["od"]["eye_sphere"], -3.5);

  // Creating a trigger changes the schema under the cached statements, and the insert they then
  // run fails.
  db.Execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON eyes_lens BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(Data.SetWearerRecord(resave)["error"], "SetWearerRecord: refused");
  db.Execute("DROP TRIGGER refuse");
  // The statement that has just failed is used again here, so it must have been reset; otherwise
  // this save would fail or store an old value.
  resave["od"]["eye_sphere"] = 2.0;
  EXPECT_FALSE(Data.SetWearerRecord(resave).contains("error"));
  EXPECT_EQ(Data.GetWearerRecord(Saved["record_id"], -1)["od"]["eye_sphere"], 2.0);
  EXPECT_FALSE(db.InTransaction());
}

// The same text used twice at once gets two statements; a statement kept past the connection's end is simply
// finalized, and the reopened connection prepares afresh.
TEST(SQLiteStatementCache, NestedUseAndReopening) {
  TTempFolder folder;
  TSQLiteDatabase db;
  const std::string path = (folder.Path / "cache.db").string();
  db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  db.Execute("CREATE TABLE t (n INTEGER)");
  for (int64_t n : {1, 2, 3}) db.Execute("INSERT INTO t VALUES (?)", {n});
  const std::string sql = "SELECT n FROM t WHERE n >= ? ORDER BY n";
  std::vector<std::pair<int64_t, int64_t>> pairs;
  {
    auto outer = db.Cached(sql);
    // Starting from 2, the outer query gives 2 and 3. The inner one gives 2 and 3 for the first
    // and only 3 for the second, which makes the three pairs expected below.
    outer.Bind(1, int64_t{2});
    while (outer.Step()) {
      // The outer statement is still being stepped. If the cache handed out that same statement,
      // binding and stepping it here would disturb the outer loop.
      auto inner = db.Cached(sql);
      inner.Bind(1, outer.Int(0));
      while (inner.Step()) pairs.emplace_back(outer.Int(0), inner.Int(0));
    }
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<int64_t, int64_t>>{{2, 2}, {2, 3}, {3, 3}}));
  const int64_t prepared = db.CachePrepares();
  {
    // The statements went back to the cache at the end of the scope above. This use deliberately
    // binds nothing, to show that the earlier value was cleared.
    auto again = db.Cached(sql);
    EXPECT_FALSE(again.Step()) << "a binding left over: unbound, n >= NULL matches no row";
  }
  EXPECT_EQ(db.CachePrepares(), prepared);

  // Stays in scope until the end of the test, so its destructor runs after the connection it came
  // from has been closed and replaced.
  auto kept = db.Cached("SELECT count(*) FROM t");
  db.Close();
  db.Open(path, SQLITE_OPEN_READWRITE);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM t"), 3);
  // The count starts over with the new connection. The query text is the one that kept still
  // holds, yet it is prepared again and not taken from the closed connection.
  EXPECT_EQ(db.CachePrepares(), 1);
}

TEST_F(ServerMethodsDataTest, LockRowsFromBeforeStationsAreRemovedByAnyUnlock) {
  const int64_t record = Saved["record_id"].get<int64_t>();
  // A lock row an older server wrote names no station: whoever closes the record removes it, as before.
  Data.FDConnection1().Execute("INSERT INTO advisors_records (advisor_id, record_id) VALUES (?, ?)", {User, record});
  // The advisor is shown as first name, space, last name, and the answer has no station member
  // when the row names none.
  EXPECT_EQ(Data.IsLockedRecord(record), (ordered_json{{"locked", true}, {"advisor", "F L"}}));
  Data.LockRecord(record, User, "0123456789abcdef0123456789abcdef poste");
  // The new lock gets its own row beside the old one instead of replacing it.
  EXPECT_EQ(Count("SELECT count(*) FROM advisors_records"), 2);
  // The unlock comes from a different station: it removes the row without a station but leaves the
  // one that belongs to another.
  Data.UnLockRecord(record, "192.168.1.9");
  // value() falls back to empty text if the member is missing, so a wrongly removed lock fails the
  // comparison instead of throwing.
  EXPECT_EQ(Data.IsLockedRecord(record).value("station", ""), "0123456789abcdef0123456789abcdef poste");
  EXPECT_EQ(Count("SELECT count(*) FROM advisors_records"), 1);
  // The column is added once; opening again finds it.
  AddLockStations(Data.FDConnection1());
  EXPECT_EQ(Count("SELECT count(*) FROM pragma_table_info('advisors_records') WHERE name = 'station'"), 1);
}
