/*
 * Gives the tests scratch folders that vanish with their object, databases at an older schema
 * version with sample rows, and a text form of a schema that can be compared as a string.
 * MakeOldDatabase opens the file, lets RunSchemaScripts build the tables, then sends its inserts
 * through ExecuteAll, with the version deciding which tables and columns are filled. SchemaDump
 * only reads, so it can be run on a connection before and after an update.
 */
#pragma once
// Temporary data folders and old-version database fixtures made by running the old schema scripts.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "UnitDModData.h"

class TTempFolder {
 public:
  TTempFolder() : TTempFolder(std::filesystem::temp_directory_path()) {}
  // mkdtemp replaces the six X in place, so it needs a writable buffer: the pattern is a local
  // string, not a literal.
  explicit TTempFolder(const std::filesystem::path& Base) {
    std::string pattern = (Base / "tessalune-test-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  // Memory-backed when the system has it (/dev/shm): for tests whose many durable commits would otherwise wait on
  // the disk, when what they check is not durability.
  static std::filesystem::path InMemoryBase() {
    // With an error_code a missing /dev/shm reads as "not a directory" instead of throwing, and
    // the choice falls back to the usual temporary folder.
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    return std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0
               ? shm
               : std::filesystem::temp_directory_path();
  }
  // A destructor must not throw, so a failed removal is ignored and may leave files behind.
  // Declare the folder before objects that keep files open in it, since members are destroyed in
  // reverse order.
  ~TTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::filesystem::path Path;
};

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Prepare compiles one statement and leaves the rest in tail. The loop goes on from there until
// nothing but blanks remains and the statement comes back invalid.
inline void ExecuteAll(TSQLiteDatabase& db, std::string_view sql) {
  while (true) {
    std::string_view tail;
    auto stmt = db.Prepare(sql, &tail);
    if (!stmt.Valid()) break;
    // A statement does its work only when stepped; rows it returns are dropped.
    while (stmt.Step()) {
    }
    sql = tail;
  }
}

// A database brought to version `version` by the old scripts (-1: script 0 only, no updates table),
// holding rows in every table of that version.
inline void MakeOldDatabase(const std::filesystem::path& file, int version) {
  TSQLiteDatabase db;
  db.Open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Versions -1 and 0 make the same call here, ending at script 0.
  RunSchemaScripts(db, 0, version < 0 ? 0 : version);
  // Parents come before children, and ids are written out so that later rows can name them. The
  // values differ in form on purpose: ISO and day-first dates, 1, 0 and 'True' for a flag, NULL
  // beside empty text.
  ExecuteAll(db, R"(
    INSERT INTO advisors (advisor_id, advisor_firstname, advisor_lastname, advisor_city, advisor_phone)
      VALUES (1, 'Anne', 'Martin', 'Lyon', '0102'), (2, 'Paul', 'Durand', 'Nice', '0304');
    INSERT INTO wearers (wearer_id, advisor_id, wearer_firstname, wearer_lastname, wearer_birthdate, wearer_notes)
      VALUES (1, 1, 'Léa', 'Petit', '2001-02-03', 'note'), (2, 2, 'Marc', 'Roux', '04/05/1990', NULL);
    INSERT INTO records (record_id, wearer_id, record_name, record_creation_date)
      VALUES (1, 1, 'Dossier 1', '01/02/2020'), (2, 2, 'Dossier 2', '03/04/2021');
    INSERT INTO eyes (eye_id, record_id, eye_eye, eye_distant_dominant, eye_sphere, eye_k_flat, eye_k_flat_axe,
                      eye_k_steep_axe, eye_keratometry_note, eye_previous_lens_brand, eye_previous_lens_note)
      VALUES (1, 1, 'og', 1, -2.25, 7.8, 90, 180, 'k', 'brand', 'pnote'),
             (2, 1, 'od', 0, -1.5, 7.7, 10, 100, NULL, NULL, NULL),
             (3, 2, 'og', 'True', 0.5, 8.1, 0, 90, '', '', '');
    INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, eyes_lens_value_int, eyes_lens_value_float,
                           eyes_lens_value_text)
      VALUES (1, 0, 'diameter', NULL, 10.6, NULL), (1, 0, 'material', NULL, NULL, 'ES Incolore'),
             (2, 0, 'material', NULL, NULL, 'XO bleu'), (2, 1, 'material', NULL, NULL, 'Définitive 74% SIHI'),
             (3, 0, 'model', 12, NULL, NULL);
  )");
  // Goes before the topographies, whose second row refers to topograph 3.
  if (version < 19) ExecuteAll(db, "INSERT INTO topographs (topograph_id, topograph_name) VALUES (3, 'Keratron');");
  // Both branches insert the same two rows; position is named only from version 16 on.
  if (version >= 16) {
    ExecuteAll(db,
               "INSERT INTO topographies (topography_id, eye_id, topography, eye, topograph_id, position) VALUES "
               "(1, 1, 'xml-1', 'OS', 1, 0), (2, 2, 'xml-2', 'OD', 3, 1);");
  } else {
    ExecuteAll(db,
               "INSERT INTO topographies (topography_id, eye_id, topography, eye, topograph_id) VALUES "
               "(1, 1, 'xml-1', 'OS', 1), (2, 2, 'xml-2', 'OD', 3);");
  }
  if (version < 19) ExecuteAll(db, "INSERT INTO advisors_topographs (advisor_id, topograph_id) VALUES (1, 1);");
  if (version >= 9) ExecuteAll(db, "INSERT INTO visibilities (lens_id) VALUES (5);");
  if (version >= 10) ExecuteAll(db, "INSERT INTO advisors_records (advisor_id, record_id) VALUES (2, 1);");
}

// "table|cid|name|type|notnull|default|pk" for every column of every table, tables by name.
inline std::string SchemaDump(TSQLiteDatabase& db) {
  std::ostringstream out;
  auto tables = db.Prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "ORDER BY name");
  while (tables.Step()) {
    const std::string table = tables.Text(0);
    auto info = db.Prepare("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    info.Bind(1, table);
    while (info.Step())
      out << table << '|' << info.Int(0) << '|' << info.Text(1) << '|' << info.Text(2) << '|' << info.Int(3) << '|'
          << (info.IsNull(4) ? "NULL" : info.Text(4)) << '|' << info.Int(5) << '\n';
    // Sorted by column, so the order in which foreign keys were declared does not change the dump.
    auto fks = db.Prepare(
        "SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?) "
        "ORDER BY \"from\"");
    fks.Bind(1, table);
    while (fks.Step())
      out << table << "|fk|" << fks.Text(1) << "->" << fks.Text(0) << '.' << fks.Text(2) << '|' << fks.Text(3) << '\n';
  }
  return out.str();
}
