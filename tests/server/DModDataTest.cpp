/*
 * Checks how TDModData treats what it finds in its folder: nothing, an old schema, a newer one, a
 * half-upgraded one or damage. A test first puts a state on disk, usually with MakeOldDatabase and
 * a short-lived connection, then calls InitializeDatasource and compares status, scripts run,
 * schema dump, rows or raw bytes. The later tests cover the queries of an opened module, the
 * conversion of rows to JSON by declared column type, and the JSON readers for request members.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "ServerTestSupport.h"

using nlohmann::ordered_json;

namespace {

// The flag positions count from 0 while the columns count from 1: Flags[2] of lens 12 is read back
// as r3 and Flags[5] as rp3 in the catalogue test. Lens 1 has only its first flag set, so a mix-up
// of the two rows would show.
TReferentielData SampleReferentiel() {
  TReferentielData data;
  data.Lenses = {{1, "Lens one", 1, 1}, {12, "Lens twelve", 8, 2}};
  data.Materials = {{1, "XO2 Violet", "r"}};
  data.MaterialsLens = {{1, 1, true, true, false, 3, "XO2"}};
  TReferentielVisibility v1{1, {}};
  v1.Flags[0] = true;
  TReferentielVisibility v12{12, {}};
  v12.Flags[2] = v12.Flags[5] = true;
  data.Visibilities = {v1, v12};
  return data;
}

// The expected schema is one file shared by the fresh and the upgraded databases, which is what
// forces both ways to end in the same schema.
std::string GoldenSchema() {
  return ReadFileBytes(std::filesystem::path(TESSALUNE_SERVER_TESTS_DIR) / "golden-schema.txt");
}

// Counts the rows of each table, leaving out SQLite's own sqlite_ tables. A table that does not
// exist has no entry, so at() throws for it and count() gives 0. The name is quoted into the
// statement because a table name cannot be bound as a parameter.
std::map<std::string, int64_t> RowCounts(TSQLiteDatabase& db) {
  std::map<std::string, int64_t> counts;
  auto tables = db.Prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
  while (tables.Step()) {
    const std::string t = tables.Text(0);
    counts[t] = db.QueryInt("SELECT count(*) FROM \"" + t + "\"");
  }
  return counts;
}

// Each test gets its own fixture object and with it an empty folder. DbFile is the path the data
// module opens, so a test that needs an earlier state writes it there before calling
// InitializeDatasource.
class DModDataTest : public ::testing::Test {
 protected:
  TTempFolder Folder;
  std::filesystem::path DbFile() const { return Folder.Path / "Tessalune.db"; }
};

}  // namespace

TEST_F(DModDataTest, FreshFolderGetsTheFinalSchemaAtVersion20) {
  TDModData data(Folder.Path.string(), SampleReferentiel());
  const auto result = data.InitializeDatasource();
  ASSERT_EQ(result.Status, isOpened) << result.Message;
  // Scripts are numbered from 0, so reaching version 20 from nothing takes 21 of them.
  EXPECT_EQ(result.ScriptsRun.size(), 21u);
  EXPECT_TRUE(result.Skipped.empty());
  auto& db = data.FDConnection1();
  EXPECT_EQ(data.LastUpdateNumber(), 20);
  const std::string dump = SchemaDump(db);
  // With this variable set the golden file is rewritten from the current dump. The stream is a
  // temporary that closes at the end of its statement, so GoldenSchema() below already reads the
  // new text and the comparison holds in that run.
  if (std::getenv("TESSALUNE_WRITE_GOLDEN"))
    std::ofstream(std::filesystem::path(TESSALUNE_SERVER_TESTS_DIR) / "golden-schema.txt") << dump;
  EXPECT_EQ(dump, GoldenSchema());
  const auto counts = RowCounts(db);
  EXPECT_EQ(counts.at("lens"), 32);
  EXPECT_EQ(counts.at("lens_types"), 8);
  EXPECT_EQ(counts.at("materials"), 20);
  EXPECT_EQ(counts.at("materials_lens"), 214);
  // These tables must be absent at the final version; count() is used because at() would throw.
  EXPECT_EQ(counts.count("topographs"), 0u);
  EXPECT_EQ(counts.count("advisors_topographs"), 0u);
  EXPECT_EQ(db.QueryInt("PRAGMA page_size"), 4096);
  // SQLite keeps this setting per connection and not in the file, so it has to be switched on at
  // each opening; the cascades depend on it.
  EXPECT_EQ(db.QueryInt("PRAGMA foreign_keys"), 1);
  // 2 is FULL in SQLite's numbering.
  EXPECT_EQ(db.QueryInt("PRAGMA synchronous"), 2);
  EXPECT_EQ(std::get<std::string>(db.QueryValue("PRAGMA journal_mode")), "wal");
  EXPECT_EQ(std::get<std::string>(db.QueryValue("PRAGMA encoding")), "UTF-8");
  // The accent must come back as the same UTF-8 bytes that stand in this source file.
  EXPECT_EQ(std::get<std::string>(db.QueryValue("SELECT material_name FROM materials WHERE material_id = 17")),
            "Définitive 74% SIHI");
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM lens WHERE lens_id = 32 AND lens_type_id = 8 AND lens_ordinal = 2 "
                        "AND lens_for_sale AND lens_rigid"),
            1);
}

TEST_F(DModDataTest, StartOnAnUpToDateDatabaseRunsNoScript) {
  {
    // The inner scope destroys the first module, closing its connection, before the second one
    // opens the same file.
    TDModData data(Folder.Path.string(), {});
    ASSERT_EQ(data.InitializeDatasource().Status, isOpened);
  }
  TDModData data(Folder.Path.string(), {});
  const auto result = data.InitializeDatasource();
  ASSERT_EQ(result.Status, isOpened) << result.Message;
  EXPECT_TRUE(result.ScriptsRun.empty());
}

// The parameter is the schema version of the old database; a negative one stands for a database
// that has no updates table at all.
class UpgradeTest : public DModDataTest, public ::testing::WithParamInterface<int> {};

TEST_P(UpgradeTest, OldDatabaseReachesVersion20KeepingEveryRow) {
  const int version = GetParam();
  MakeOldDatabase(DbFile(), version);
  TDModData data(Folder.Path.string(), {});
  const auto result = data.InitializeDatasource();
  ASSERT_EQ(result.Status, isOpened) << result.Message;
  // The first script is the one after the recorded version: 4 starts at 5 and 18 at 19. Without an
  // updates table the run starts at 1, not at 0, because the base tables are already there.
  ASSERT_EQ(result.ScriptsRun.front(), version < 0 ? 1 : version + 1);
  auto& db = data.FDConnection1();
  EXPECT_EQ(data.LastUpdateNumber(), 20);
  // An upgraded database must dump to the same text as a fresh one, so a change to the scripts has
  // to keep both ways equal.
  EXPECT_EQ(SchemaDump(db), GoldenSchema());
  const auto counts = RowCounts(db);
  EXPECT_EQ(counts.at("advisors"), 2);
  EXPECT_EQ(counts.at("wearers"), 2);
  EXPECT_EQ(counts.at("records"), 2);
  EXPECT_EQ(counts.at("eyes"), 3);
  EXPECT_EQ(counts.at("eyes_lens"), 5 + 2);  // two material rows gain a colour row
  EXPECT_EQ(counts.at("topographies"), 2);
  // Of the tested versions only 18 is high enough to have held a row in this table and the next;
  // for -1 and 4 the upgrade creates them empty.
  EXPECT_EQ(counts.at("advisors_records"), version >= 10 ? 1 : 0);
  EXPECT_EQ(counts.at("visibilities"), version >= 9 ? 1 : 0);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM pragma_foreign_key_check"), 0) << "no dangling reference";

  // Values survive the rebuilds of eyes and topographies, the keratometry axes now real.
  auto eye = db.Prepare("SELECT * FROM eyes WHERE eye_id = 1");
  ASSERT_TRUE(eye.Step());
  ordered_json row;
  WriteDatasetRow(eye, row);
  EXPECT_EQ(row["record_id"], 1);
  EXPECT_EQ(row["eye_eye"], "og");
  EXPECT_EQ(row["eye_distant_dominant"], true);
  EXPECT_DOUBLE_EQ(row["eye_sphere"].get<double>(), -2.25);
  // The kind is tested apart from the value, since the integer 90 would pass the numeric
  // comparison below just as well.
  EXPECT_TRUE(row["eye_k_flat_axe"].is_number_float());
  EXPECT_DOUBLE_EQ(row["eye_k_flat_axe"].get<double>(), 90);
  EXPECT_EQ(row["eye_keratometry_note"], "k");
  EXPECT_EQ(row["eye_previous_lens_brand"], "brand");
  EXPECT_EQ(row["eye_eyelid_tone"], -1);
  // Empty text and null are kept apart: this column holds empty text, while eye_dvo below is null.
  EXPECT_EQ(row["eye_other_data"], "");
  EXPECT_TRUE(row["eye_dvo"].is_null());
  auto eye3 = db.Prepare("SELECT eye_distant_dominant FROM eyes WHERE eye_id = 3");
  ASSERT_TRUE(eye3.Step());
  ordered_json row3;
  WriteDatasetRow(eye3, row3);
  EXPECT_EQ(row3["eye_distant_dominant"], true) << "'True' of an older version reads as true";
  EXPECT_EQ(std::get<std::string>(db.QueryValue("SELECT record_notes FROM records WHERE record_id = 2")), "");
  EXPECT_EQ(std::get<std::string>(db.QueryValue("SELECT topography FROM topographies WHERE topography_id = 2")),
            "xml-2");
  EXPECT_EQ(db.QueryInt("SELECT topograph_id FROM topographies WHERE topography_id = 2"), 3);
  // Materials to codes: the exact old names are mapped (both spellings of Definitive), another case is not.
  EXPECT_EQ(std::get<std::string>(db.QueryValue(
                "SELECT eyes_lens_value_text FROM eyes_lens WHERE eye_id = 1 AND eyes_lens_field_name = 'material'")),
            "matES");
  // Value and type are joined so that one comparison checks both: the added colour row holds colIN
  // and has type T.
  EXPECT_EQ(std::get<std::string>(db.QueryValue("SELECT eyes_lens_value_text || '/' || eyes_lens_type FROM eyes_lens "
                                                "WHERE eye_id = 1 AND eyes_lens_field_name = 'material_color'")),
            "colIN/T");
  EXPECT_EQ(std::get<std::string>(db.QueryValue(
                "SELECT eyes_lens_value_text FROM eyes_lens WHERE eye_id = 2 AND eyes_lens_number = 0 AND "
                "eyes_lens_field_name = 'material'")),
            "XO bleu");
  EXPECT_EQ(std::get<std::string>(db.QueryValue(
                "SELECT eyes_lens_value_text FROM eyes_lens WHERE eye_id = 2 AND eyes_lens_number = 1 AND "
                "eyes_lens_field_name = 'material'")),
            "matDefi74");
  // A material without a colour still gets its colour row, with empty text and not null. This is
  // the second of the two rows added to the count above.
  EXPECT_EQ(std::get<std::string>(db.QueryValue(
                "SELECT eyes_lens_value_text FROM eyes_lens WHERE eye_id = 2 AND eyes_lens_number = 1 AND "
                "eyes_lens_field_name = 'material_color'")),
            "");
}

// GoogleTest allows only letters, digits and underscores in these names, so -1 cannot appear as a
// number. The results are NoUpdatesTable, Version4 and Version18.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeTest, ::testing::Values(-1, 4, 18), [](const auto& info) {
  return info.param < 0 ? std::string("NoUpdatesTable") : "Version" + std::to_string(info.param);
});

// The name mapping exists twice, as SQL in script 20 and as the MaterialCodes table used by the
// import. This test puts one row per table entry through the script, so an entry changed on one
// side alone fails here.
TEST_F(DModDataTest, Script20MapsEveryOldNameAsTheImportTableDoes) {
  TSQLiteDatabase db;
  db.Open(DbFile().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Stops one short of the script under test, so the old names can be inserted before it converts
  // them.
  RunSchemaScripts(db, 0, 19);
  // Parents come before children: the lens values below belong to eye 1, which belongs to record
  // 1, wearer 1 and advisor 1.
  ExecuteAll(db,
             "INSERT INTO advisors VALUES (1,'a','b',NULL,'c',NULL,'d',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,"
             "NULL,NULL,NULL,NULL,NULL,'');"
             "INSERT INTO wearers VALUES (1,1,'a','b','c',NULL,NULL);"
             "INSERT INTO records (record_id, wearer_id, record_name, record_creation_date) VALUES (1,1,'r','d');"
             "INSERT INTO eyes (eye_id, record_id, eye_eye) VALUES (1,1,'od');");
  int number = 0;
  // The running lens number is the link between a row and its entry: the entry at position 3
  // becomes lens number 3. Both loops must therefore walk the table in the same order.
  for (const auto& code : MaterialCodes())
    db.Execute(
        "INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, eyes_lens_value_text, "
        "eyes_lens_type) VALUES (1, ?, 'material', ?, 'T')",
        {int64_t{number++}, std::string(code.OldName)});
  RunSchemaScripts(db, 20, 20);
  // Starts again from 0 so that the second loop asks for the numbers the first one wrote.
  number = 0;
  for (const auto& code : MaterialCodes()) {
    SCOPED_TRACE(std::string(code.OldName));
    EXPECT_EQ(std::get<std::string>(db.QueryValue("SELECT eyes_lens_value_text FROM eyes_lens WHERE "
                                                  "eyes_lens_number = ? AND eyes_lens_field_name = 'material'",
                                                  {int64_t{number}})),
              code.Material);
    // The colour is looked up as a row of its own under the same lens number, because the script
    // splits one old name into a material and a colour.
    EXPECT_EQ(std::get<std::string>(db.QueryValue("SELECT eyes_lens_value_text FROM eyes_lens WHERE "
                                                  "eyes_lens_number = ? AND eyes_lens_field_name = 'material_color'",
                                                  {int64_t{number}})),
              code.Colour);
    ++number;
  }
  // The import compares without case; the accented capital is folded too.
  ASSERT_NE(FindMaterialCode("xo2 bleu"), nullptr);
  EXPECT_EQ(FindMaterialCode("xo2 bleu")->Material, "matXO2");
  EXPECT_EQ(FindMaterialCode("xo2 bleu")->Colour, "colB");
  ASSERT_NE(FindMaterialCode("OPTI EXTRÊME 125 VIOLET"), nullptr);
  EXPECT_EQ(FindMaterialCode("definitive 74% sihi")->Material, "matDefi74");
  // Only old names are found. A value that is already a code gives a null pointer, so callers must
  // test the result before using it.
  EXPECT_EQ(FindMaterialCode("matXO2"), nullptr);
}

TEST_F(DModDataTest, NewerDatabaseIsLeftUntouched) {
  MakeOldDatabase(DbFile(), 20);
  {
    // The scope closes this connection before the bytes are read. In WAL mode a change may still
    // sit in the separate log file while a connection is open, and the comparison would then start
    // from an incomplete file.
    TSQLiteDatabase db;
    db.Open(DbFile().string(), SQLITE_OPEN_READWRITE);
    // 21 is one above the highest script, the smallest number that counts as newer.
    db.Execute("UPDATE updates SET last_update_number = 21");
    (void)db.QueryValue("PRAGMA journal_mode = WAL");
  }
  const std::string before = ReadFileBytes(DbFile());
  {
    TDModData data(Folder.Path.string(), {});
    EXPECT_EQ(data.InitializeDatasource().Status, isNewerVersion);
  }
  EXPECT_TRUE(ReadFileBytes(DbFile()) == before) << "the file changed";
  // A refused start leaves no catalogue file behind either.
  EXPECT_FALSE(std::filesystem::exists(Folder.Path / "TessaluneReferentiel.db"));
}

// Version 18 makes script 19 the first to run. Its failure must undo everything the attempt wrote,
// so the file still records version 18 and the next start meets the same situation.
TEST_F(DModDataTest, FailingScriptRollsBackAndLeavesTheFileByteIdentical) {
  MakeOldDatabase(DbFile(), 18);
  {
    // Script 19 copies topographies: without that table its statement fails for a reason that is no "already there".
    TSQLiteDatabase db;
    db.Open(DbFile().string(), SQLITE_OPEN_READWRITE);
    db.Execute("DROP TABLE topographies");
  }
  const std::string before = ReadFileBytes(DbFile());
  {
    TDModData data(Folder.Path.string(), {});
    const auto result = data.InitializeDatasource();
    EXPECT_EQ(result.Status, isFailed);
    // The message names the script by number and name and, as checked next, carries SQLite's own
    // reason.
    EXPECT_NE(result.Message.find("schema script 19 (RemoveTopographsFromDb)"), std::string::npos) << result.Message;
    EXPECT_NE(result.Message.find("no such table"), std::string::npos) << result.Message;
  }
  EXPECT_TRUE(ReadFileBytes(DbFile()) == before) << "the file changed";
}

// Version 11 makes script 12 the first to run, and the column it adds is already there. That one
// statement is skipped and listed, while the other statements and scripts still run up to version
// 20.
TEST_F(DModDataTest, AlreadyThereFailuresAreSkippedAndTheScriptRecorded) {
  MakeOldDatabase(DbFile(), 11);
  {
    TSQLiteDatabase db;
    db.Open(DbFile().string(), SQLITE_OPEN_READWRITE);
    db.Execute("ALTER TABLE eyes ADD COLUMN eye_dvo real DEFAULT null");  // as if script 12 had half run
  }
  TDModData data(Folder.Path.string(), {});
  const auto result = data.InitializeDatasource();
  ASSERT_EQ(result.Status, isOpened) << result.Message;
  // Exactly one skip is expected: a second would mean that some other failure had been passed
  // over.
  ASSERT_EQ(result.Skipped.size(), 1u);
  EXPECT_NE(result.Skipped[0].find("duplicate column name: eye_dvo"), std::string::npos);
  EXPECT_EQ(data.LastUpdateNumber(), 20);
}

TEST_F(DModDataTest, NoDatabaseOrDamagedDatabaseIsReportedAndNeverOverwritten) {
  {
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before it is read back.
    std::ofstream(DbFile(), std::ios::binary) << "these are the practice's notes, not a database\n";
    const std::string before = ReadFileBytes(DbFile());
    TDModData data(Folder.Path.string(), {});
    const auto result = data.InitializeDatasource();
    EXPECT_EQ(result.Status, isFailed);
    EXPECT_NE(result.Message.find("cannot be read as a database"), std::string::npos) << result.Message;
    EXPECT_TRUE(ReadFileBytes(DbFile()) == before) << "the file changed";
  }
  std::filesystem::remove(DbFile());
  MakeOldDatabase(DbFile(), 20);
  int64_t root = 0;
  {
    TSQLiteDatabase db;
    db.Open(DbFile().string(), SQLITE_OPEN_READWRITE);
    // The root page is the number of the page where the table's b-tree begins. It is asked for
    // because it depends on the order in which the tables were created.
    root = db.QueryInt("SELECT rootpage FROM sqlite_master WHERE name = 'eyes'");
  }
  {
    // Scribble over the b-tree page of a table that holds rows.
    std::fstream f(DbFile(), std::ios::binary | std::ios::in | std::ios::out);
    // Pages are numbered from 1, so the offset uses root - 1: root page 5 begins at byte 16384.
    // The 4096 has to equal the page size of the file.
    f.seekp((root - 1) * 4096);
    // 300 bytes from the start of the page overwrite the b-tree header and what follows it. The
    // file header on page 1 stays intact, so the file still looks like a database when it is
    // opened.
    f << std::string(300, '\x7f');
  }
  const std::string before = ReadFileBytes(DbFile());
  TDModData data(Folder.Path.string(), {});
  const auto result = data.InitializeDatasource();
  EXPECT_EQ(result.Status, isFailed);
  // Only the presence of a message is required; its wording for this kind of damage is left open.
  EXPECT_FALSE(result.Message.empty());
  EXPECT_TRUE(ReadFileBytes(DbFile()) == before) << "the file changed";
}

TEST_F(DModDataTest, CatalogueDatabaseIsWrittenAtEveryStart) {
  const auto path = Folder.Path / "TessaluneReferentiel.db";
  // The first pass starts with no catalogue. The second finds the file overwritten with plain text
  // and must still give the same rows, so nothing in an existing file is relied on.
  for (int start = 0; start < 2; ++start) {
    {
      TDModData data(Folder.Path.string(), SampleReferentiel());
      ASSERT_EQ(data.InitializeDatasource().Status, isOpened);
      auto& ref = data.FDConnReferentiel();
      auto q = ref.Prepare("select * from visibilities");
      std::vector<ordered_json> rows;
      while (q.Step()) WriteDatasetRow(q, rows.emplace_back(ordered_json::object()));
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[1]["id"], 12);
      EXPECT_EQ(rows[1]["r3"], true);
      EXPECT_EQ(rows[1]["rp3"], true);
      EXPECT_EQ(rows[1]["r1"], false);
      // The id and eighteen other columns.
      EXPECT_EQ(rows[1].size(), 19u);
      EXPECT_THROW(ref.Execute("DELETE FROM visibilities"), ESQLiteError) << "opened read-only";
    }
    // Stands outside the inner scope so that the module has closed the file before it is
    // overwritten, and runs after the first pass only.
    if (start == 0) std::ofstream(path, std::ios::binary | std::ios::trunc) << "edited";
  }
  std::filesystem::remove(path);
  TDModData data(Folder.Path.string(), SampleReferentiel());
  ASSERT_EQ(data.InitializeDatasource().Status, isOpened);
  EXPECT_TRUE(std::filesystem::exists(path));
}

// Deleting a record or a wearer takes the dependent rows along, but an advisor with wearers cannot
// be deleted. The order of the deletes matters: each check relies on what the previous ones
// removed.
TEST_F(DModDataTest, CascadesAndThePractitionerWhoStillHasWearers) {
  MakeOldDatabase(DbFile(), 20);
  TDModData data(Folder.Path.string(), {});
  ASSERT_EQ(data.InitializeDatasource().Status, isOpened);
  auto& db = data.FDConnection1();
  db.Execute("DELETE FROM records WHERE record_id = 1");
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM eyes WHERE record_id = 1"), 0);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM eyes_lens WHERE eye_id IN (1, 2)"), 0);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM topographies"), 0);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM advisors_records"), 0);
  // The foreign key from wearers refuses this delete instead of cascading, and the row stays.
  EXPECT_THROW(db.Execute("DELETE FROM advisors WHERE advisor_id = 1"), ESQLiteError);
  EXPECT_TRUE(data.CountById(1, 0));
  // Gives advisor 2 a lock on the one remaining record, so the deletes below also have to cope
  // with a lock row.
  db.Execute("INSERT INTO advisors_records (advisor_id, record_id) VALUES (2, 2)");
  db.Execute("DELETE FROM wearers WHERE wearer_id = 2");
  // Record 1 went at the start and record 2 has now gone with its wearer.
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM records"), 0);
  db.Execute("DELETE FROM advisors WHERE advisor_id = 2");
  EXPECT_FALSE(data.CountById(2, 0));
  EXPECT_FALSE(data.CountById(2, 1));
  EXPECT_TRUE(data.CountById(1, 1));
  EXPECT_FALSE(data.CountById(1, 2));
  // The second argument selects what is looked up; 0, 1 and 2 are accepted here, and 3 throws
  // instead of answering false.
  EXPECT_THROW((void)data.CountById(1, 3), std::invalid_argument);
}

// The wearers are inserted after the advisor, so the last row id of the connection is 2. The
// answer for advisors must still be 1, which means that the id is looked up per table.
TEST_F(DModDataTest, LastInsertIdIsTheKeyOfThatTable) {
  TDModData data(Folder.Path.string(), {});
  ASSERT_EQ(data.InitializeDatasource().Status, isOpened);
  auto& db = data.FDConnection1();
  db.Execute(
      "INSERT INTO advisors (advisor_firstname, advisor_lastname, advisor_city, advisor_phone) "
      "VALUES ('a', 'b', 'c', 'd')");
  db.Execute(
      "INSERT INTO wearers (advisor_id, wearer_firstname, wearer_lastname, wearer_birthdate) "
      "VALUES (1, 'a', 'b', 'c'), (1, 'e', 'f', 'g')");
  EXPECT_EQ(data.LastInsertId("advisors"), 1);
  EXPECT_EQ(data.LastInsertId("wearers"), 2);
  // A table that has had no insert has no last key, and that is an error rather than 0.
  EXPECT_THROW((void)data.LastInsertId("records"), ESQLiteError);
}

TEST(WriteDatasetRow, TypedByDeclaredColumnType) {
  TSQLiteDatabase db;
  db.Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
  ExecuteAll(db,
             "CREATE TABLE t (k INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, c char(2), x TEXT, i INTEGER, "
             "b boolean, r real, n real, u);");
  // Values fills the columns c to u; Json is the whole expected row and so also contains k, which
  // SQLite numbers from 1 in insertion order.
  struct Case {
    std::string Values;
    std::string Json;
  };
  // The declared type decides the JSON kind: 1 becomes true in the boolean column, 2 becomes 2.0
  // in a real one, and 3 stays 3 in the column without a type. Text that does not fit, such as 'x'
  // in the integer column, is kept as text.
  const std::vector<Case> cases = {
      {"'od', 'a', 5, 1, 7.25, NULL, 3", R"({"k":1,"c":"od","x":"a","i":5,"b":true,"r":7.25,"n":null,"u":3})"},
      {"'og', '', -1, 0, -0.5, 2, 'w'", R"({"k":2,"c":"og","x":"","i":-1,"b":false,"r":-0.5,"n":2.0,"u":"w"})"},
      {"12, 7, 2.0, 'True', 3, NULL, 1.5", R"({"k":3,"c":"12","x":"7","i":2,"b":true,"r":3.0,"n":null,"u":1.5})"},
      {"NULL, NULL, NULL, 'False', NULL, NULL, NULL",
       R"({"k":4,"c":null,"x":null,"i":null,"b":false,"r":null,"n":null,"u":null})"},
      {"'a', 'b', 'x', 'true', 1, 1, NULL", R"({"k":5,"c":"a","x":"b","i":"x","b":true,"r":1.0,"n":1.0,"u":null})"},
      // A number written with a comma is a number on every station, "0" on none.
      {"'a', 'b', 1, '0,5', 1, 1, NULL", R"({"k":6,"c":"a","x":"b","i":1,"b":true,"r":1.0,"n":1.0,"u":null})"},
  };
  for (const auto& c : cases) db.Execute("INSERT INTO t (c, x, i, b, r, n, u) VALUES (" + c.Values + ")");
  auto q = db.Prepare("SELECT * FROM t ORDER BY k");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Values);
    ASSERT_TRUE(q.Step());
    ordered_json row = ordered_json::object();
    WriteDatasetRow(q, row);
    // Comparing the dumped text also checks the order of the members and the difference between 2
    // and 2.0, which a comparison of JSON values would let pass.
    EXPECT_EQ(row.dump(), c.Json);
  }
  // A 32-bit float stored as a double reads back as that same float.
  db.Execute("UPDATE t SET r = ? WHERE k = 1", {static_cast<double>(7.8f)});
  EXPECT_EQ(static_cast<float>(std::get<double>(db.QueryValue("SELECT r FROM t WHERE k = 1"))), 7.8f);
}

// The readers differ in how they treat a missing or null member. Required numbers, booleans and
// objects throw, the ToVariant readers accept null but not a missing member, and JSONOptionalText
// accepts both.
TEST(JSONReaders, RequiredOptionalAndNullMembers) {
  const auto o = ordered_json::parse(R"({"i":3,"f":7.8,"b":true,"t":"x","tn":null,"n":null,"o":{},"a":[]})");
  EXPECT_EQ(JSONRequiredInteger(o, "i"), 3);
  EXPECT_EQ(JSONRequiredFloat(o, "f"), 7.8f);
  EXPECT_TRUE(JSONRequiredBoolean(o, "b"));
  EXPECT_EQ(JSONRequiredText(o, "t"), "x");
  // Text is the exception among the required readers: null reads as empty text.
  EXPECT_EQ(JSONRequiredText(o, "tn"), "");
  EXPECT_TRUE(JSONRequiredObject(o, "o").is_object());
  EXPECT_TRUE(JSONRequiredArray(o, "a").is_array());
  EXPECT_THROW((void)JSONRequiredInteger(o, "missing"), std::runtime_error);
  EXPECT_THROW((void)JSONRequiredInteger(o, "n"), std::runtime_error);
  EXPECT_THROW((void)JSONRequiredBoolean(o, "n"), std::runtime_error);
  // A member of the wrong kind throws too, here an array where an object is required.
  EXPECT_THROW((void)JSONRequiredObject(o, "a"), std::runtime_error);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(JSONFloatToVariant(o, "n")));
  // The number passes through a 32-bit float before it is widened, so the result is about
  // 7.80000019 and not the double 7.8.
  EXPECT_EQ(std::get<double>(JSONFloatToVariant(o, "f")), static_cast<double>(7.8f));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(JSONIntegerToVariant(o, "n")));
  EXPECT_EQ(std::get<int64_t>(JSONIntegerToVariant(o, "i")), 3);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(JSONStringToVariant(o, "n")));
  EXPECT_EQ(std::get<std::string>(JSONStringToVariant(o, "t")), "x");
  EXPECT_THROW((void)JSONFloatToVariant(o, "missing"), std::runtime_error);
  EXPECT_EQ(JSONOptionalText(o, "missing"), "");
  EXPECT_EQ(JSONOptionalText(o, "n"), "");
  EXPECT_EQ(JSONOptionalText(o, "t"), "x");
}
