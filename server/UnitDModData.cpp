/*
 * Opens the main SQLite database, brings its schema up to date with numbered scripts, rebuilds the
 * catalogue database beside it, and converts between JSON members and SQL values.
 * InitializeDatasource comes first: it checks the file, runs the scripts still due, then writes
 * and opens the catalogue, and only then sets FReady, which allows the sweep in the destructor.
 * OpenMain is the one place where the main connection is opened, so its settings and row hook are
 * restored after each reconnection. The JSON readers at the end throw errors that name the faulty
 * member, so bad input is refused rather than converted.
 */
#include "UnitDModData.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "TextHelpers.h"
#include "UnitMath.h"

namespace tessalune::embedded {
extern const std::string_view Script00, Script01, Script02, Script03, Script04, Script05, Script06, Script07, Script08,
    Script09, Script10, Script11, Script12, Script13, Script14, Script15, Script16, Script17, Script18, Script19,
    Script20, ReferentielSchema;
}

using nlohmann::ordered_json;
namespace fs = std::filesystem;
namespace emb = tessalune::embedded;

namespace {

// RunSchemaScripts uses a script's number as its index here, so entry n must carry Number n. A new
// script goes at the end, together with a larger array size and a larger LastSchemaScript.
const std::array<TSchemaScript, 21>& ScriptTable() {
  static const std::array<TSchemaScript, 21> scripts{{
      {0, "initial", emb::Script00},
      {1, "CreateUpdates", emb::Script01},
      {2, "AddOldLensName", emb::Script02},
      {3, "AddRecordNotes", emb::Script03},
      {4, "VOKH", emb::Script04},
      {5, "ChangeEyesTypes", emb::Script05},
      {6, "AddLensValueType", emb::Script06},
      {7, "AddVisibility", emb::Script07},
      {8, "UpdateVisibilities", emb::Script08},
      {9, "AddOptionalVisibilities", emb::Script09},
      {10, "AddAdvisorsRecords", emb::Script10},
      {11, "CorrectMaterialsName", emb::Script11},
      {12, "AddDVO", emb::Script12},
      {13, "Add DHIV", emb::Script13},
      {14, "Add EylidTone", emb::Script14},
      {15, "Addrecord_dates", emb::Script15},
      {16, "AddTopographyPosition", emb::Script16},
      {17, "AddAdvisorPreferences", emb::Script17},
      {18, "AddColToEye", emb::Script18},
      {19, "RemoveTopographsFromDb", emb::Script19},
      {20, "MigrateMaterials", emb::Script20},
  }};
  return scripts;
}

// Several old names may lead to the same codes: both spellings of "Definitive 74% SIHI" give
// matDefi74. The search runs from the top and the first match wins.
constexpr std::array<TMaterialCode, 35> MaterialCodeTable{{
    {"Definitive 74% SIHI", "matDefi74", ""},
    {"Définitive 74% SIHI", "matDefi74", ""},
    {"EO Bleu", "matEO", "colB"},
    {"EO Bleu foncé", "matEO", "colBF"},
    {"EO Gris", "matEO", "colG"},
    {"EO Vert", "matEO", "colV"},
    {"EO Vert clair", "matEO", "colVC"},
    {"ES Bleu", "matES", "colB"},
    {"ES Bleu foncé", "matES", "colBF"},
    {"ES Gris", "matES", "colG"},
    {"ES Incolore", "matES", "colIN"},
    {"ES Vert", "matES", "colV"},
    {"Filcon A IV 1 55% UV", "matFilcon55", ""},
    {"Hioxifilcon B 49% UV", "matHioxi49", ""},
    {"Méthafilcon A 55% UV", "matMetha55", ""},
    {"OPT 65 Bleu", "matOPT65", "colB"},
    {"OPT 65 Bleu clair", "matOPT65", "colBC"},
    {"OPT 65 Gris", "matOPT65", "colG"},
    {"OPT 65 Vert", "matOPT65", "colV"},
    {"Opt Extra 100 Bleu clair", "matOPT100", "colBC"},
    {"Opt Extra 100 Incolore", "matOPT100", "colIN"},
    {"Opt Extrême 125 Bleu clair", "matOPT125", "colBC"},
    {"Opti Extra 100 Bleu", "matOPT100", "colB"},
    {"Opti Extra 100 Violet", "matOPT100", "colVI"},
    {"Opti Extrême 125 Bleu", "matOPT125", "colB"},
    {"Opti Extrême 125 Violet", "matOPT125", "colVI"},
    {"Poly-Hema 38%", "matPoly38", ""},
    {"Silicone hydrogel 58% UV", "matSili58", ""},
    {"Silikofilcon A 48%", "matSili48", ""},
    {"XO Bleu", "matXO", "colB"},
    {"XO Bleu clair", "matXO", "colBC"},
    {"XO Violet", "matXO", "colVI"},
    {"XO2 Bleu", "matXO2", "colB"},
    {"XO2 Bleu clair", "matXO2", "colBC"},
    {"XO2 Violet", "matXO2", "colVI"},
}};

// Lower case for ASCII and the Latin-1 letters (UTF-8 C3 80..C3 9E but for the multiplication sign).
std::string LowerLatin(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // In UTF-8 the capital and small forms differ by 0x20 in the second byte: É is C3 89 and
      // becomes C3 A9. The byte 0x97 after C3 is the multiplication sign, which has no small form.
      // The extra step of i passes over the second byte.
      auto d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Prepares a statement for an error message: newlines become spaces, and anything beyond 100 bytes
// is replaced by "...".
std::string Excerpt(std::string_view sql) {
  std::string s = Trim(sql);
  std::replace(s.begin(), s.end(), '\n', ' ');
  if (s.size() > 100) s = s.substr(0, 100) + "...";
  return s;
}

// The length of the first complete statement of text (up to and with its ";"), or the whole text.
size_t StatementLength(std::string_view text) {
  std::string prefix;
  // A semicolon may also stand inside a string, a comment or a trigger body, so each one is only a
  // candidate and sqlite3_complete decides. For a CREATE TRIGGER the semicolons before END; are
  // passed over. The prefix is copied because that function needs a terminated string.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ';') continue;
    prefix.assign(text.substr(0, i + 1));
    if (sqlite3_complete(prefix.c_str())) return i + 1;
  }
  return text.size();
}

// These cases share SQLite's general error code with many other failures, so only the message text
// tells them apart.
bool MeansAlreadyThere(std::string_view message) {
  return message.starts_with("duplicate column name") || message.find("already exists") != std::string_view::npos;
}

bool BooleanFromText(std::string text) {
  // 'True' and ' yes ' give true, and an empty text gives false. Other texts are read as numbers,
  // so "2" is true and "0" is false; a text that is no number counts as false.
  text = LowerLatin(Trim(text));
  if (text == "true" || text == "t" || text == "yes" || text == "y") return true;
  if (text.empty() || text == "false" || text == "f" || text == "no" || text == "n") return false;
  double v = 0;
  return TryStrToFloat(text, v) && v != 0;
}

// The member of that name; our own message (never the JSON library's) when it is missing.
const ordered_json& Member(const ordered_json& object, std::string_view name) {
  if (!object.is_object())
    throw std::runtime_error("an object holding the member " + std::string(name) + " is expected");
  const auto it = object.find(std::string(name));
  if (it == object.end()) throw std::runtime_error("the member " + std::string(name) + " is missing");
  return *it;
}

std::runtime_error WrongKind(std::string_view name, std::string_view kind) {
  return std::runtime_error("the member " + std::string(name) + " must be " + std::string(kind));
}

// A Single field: a number within the single-precision range, never stored as infinity.
double SingleValue(const ordered_json& v, std::string_view name) {
  const double d = JSONStrictReal(v, name);
  // The range is tested before the conversion, since a double beyond the float range has no valid
  // float value. The result is a double rounded to float precision: 0.1 comes back as about
  // 0.100000001.
  if (std::fabs(d) > std::numeric_limits<float>::max())
    throw std::runtime_error("the member " + std::string(name) + " is beyond the range of a single-precision number");
  return static_cast<double>(static_cast<float>(d));
}

}  // namespace

std::span<const TSchemaScript> SchemaScripts() { return ScriptTable(); }

std::span<const TMaterialCode> MaterialCodes() { return MaterialCodeTable; }

// Both sides are put in lower case, so "EO BLEU FONCÉ" finds matEO with colBF. The pointer leads
// into the constant table and stays valid for the whole run; an unknown name gives nullptr.
const TMaterialCode* FindMaterialCode(std::string_view oldName) {
  const std::string wanted = LowerLatin(oldName);
  for (const auto& code : MaterialCodeTable)
    if (LowerLatin(code.OldName) == wanted) return &code;
  return nullptr;
}

void RunSchemaScript(TSQLiteDatabase& db, const TSchemaScript& script, std::vector<std::string>* skipped) {
  std::string_view rest = script.Text;
  // Builds the exception without throwing it, so that the throw stays visible where the failure is
  // found.
  auto fail = [&](std::string_view statement, std::string_view message) {
    return ESchemaScriptError("schema script " + std::to_string(script.Number) + " (" + std::string(script.Name) +
                              ") failed at \"" + Excerpt(statement) + "\": " + std::string(message));
  };
  while (!Trim(rest).empty()) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Compiles the first statement of rest only; tail then points just behind it. Statements are
    // compiled one at a time because a later one may need a table that an earlier one creates.
    const int rc = sqlite3_prepare_v2(db.Handle(), rest.data(), static_cast<int>(rest.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
      // The message is copied at once, because SQLite's buffer may be overwritten by the next call
      // on the connection. StatementLength then finds where the failed statement ends, so that the
      // loop can go on behind it.
      const std::string message = sqlite3_errmsg(db.Handle());
      const size_t length = StatementLength(rest);
      const std::string_view statement = rest.substr(0, length);
      if (!MeansAlreadyThere(message)) throw fail(statement, message);
      if (skipped) skipped->push_back("script " + std::to_string(script.Number) + ": " + message);
      rest.remove_prefix(length);
      continue;
    }
    const std::string_view statement = rest.substr(0, static_cast<size_t>(tail - rest.data()));
    // The text moves on before the statement runs, so a statement skipped while stepping is not
    // tried again.
    rest.remove_prefix(statement.size());
    if (!stmt) continue;  // only comments or blanks
    TSQLiteStatement owned(db.Handle(), stmt);
    int step = SQLITE_ROW;
    // Rows are thrown away, but stepping must go on until SQLITE_DONE, since a statement that
    // returns rows is not finished at the first one.
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE) {
      const std::string message = sqlite3_errmsg(db.Handle());
      if (!MeansAlreadyThere(message)) throw fail(statement, message);
      if (skipped) skipped->push_back("script " + std::to_string(script.Number) + ": " + message);
    }
  }
}

void RunSchemaScripts(TSQLiteDatabase& db, int first, int last, std::vector<std::string>* skipped) {
  // Foreign keys must be off while scripts rebuild tables (a DROP would cascade); the pragma only works outside a
  // transaction, so it frames the one transaction of the whole run.
  db.Execute("PRAGMA foreign_keys = OFF");
  try {
    TSQLiteTransaction transaction(db, "BEGIN IMMEDIATE");
    // The at() call throws for a number outside the table. When first is greater than last,
    // nothing runs.
    for (int n = first; n <= last; ++n) RunSchemaScript(db, ScriptTable().at(static_cast<size_t>(n)), skipped);
    transaction.Commit();
  } catch (const ESQLiteError& e) {
    db.Execute("PRAGMA foreign_keys = ON");
    throw ESchemaScriptError(std::string("schema update failed: ") + e.what());
  } catch (...) {
    db.Execute("PRAGMA foreign_keys = ON");
    throw;
  }
  db.Execute("PRAGMA foreign_keys = ON");
}

void WriteReferentielDatabase(const std::string& path, const TReferentielData& data) {
  const std::string temporary = path + ".new";
  std::error_code ec;
  // Clears what an interrupted write may have left, so that the schema meets an empty file. With
  // ec given, a missing file raises no exception.
  fs::remove(temporary, ec);
  fs::remove(temporary + "-journal", ec);
  {
    TSQLiteDatabase db;
    db.Open(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The page size can only be chosen freely before the first table is written, so this precedes
    // the schema.
    db.Execute("PRAGMA page_size = 4096");
    TSQLiteTransaction transaction(db);
    std::string_view rest = emb::ReferentielSchema;
    while (!Trim(rest).empty()) {
      std::string_view tail;
      auto stmt = db.Prepare(rest, &tail);
      rest = tail;
      // Text that holds only comments or blanks gives no valid statement and is passed over.
      if (stmt.Valid())
        while (stmt.Step()) {
        }
    }
    auto lens = db.Prepare("INSERT INTO lens (lens_id, lens_name, lens_type_id, lens_ordinal) VALUES (?, ?, ?, ?)");
    for (const auto& l : data.Lenses) {
      // The statement is prepared once and reset after each row, so that it can be bound again.
      // The braces turn each int into the int64_t that TSQLValue holds.
      lens.BindAll({int64_t{l.LensId}, l.Name, int64_t{l.LensTypeId}, int64_t{l.Ordinal}});
      lens.Step();
      lens.Reset();
    }
    auto material = db.Prepare("INSERT INTO materials (material_id, material_name, material_type) VALUES (?, ?, ?)");
    for (const auto& m : data.Materials) {
      material.BindAll({int64_t{m.MaterialId}, m.Name, m.Type});
      material.Step();
      material.Reset();
    }
    auto materialLens = db.Prepare(
        "INSERT INTO materials_lens (material_id, lens_id, ostrevane, left_eye, right_eye, ordinal, designation) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& m : data.MaterialsLens) {
      // The three booleans are stored as 0 or 1.
      materialLens.BindAll({int64_t{m.MaterialId}, int64_t{m.LensId}, int64_t{m.Ostrevane}, int64_t{m.LeftEye},
                            int64_t{m.RightEye}, int64_t{m.Ordinal}, m.Designation});
      materialLens.Step();
      materialLens.Reset();
    }
    std::string columns = "id, lens_id";
    std::string marks = "?, ?";
    // Column names and marks grow together: 17 flags after id and lens_id make 19 of each. The
    // flags are bound below in array order, so Flags must follow VisibilityFlagNames or values
    // land in the wrong columns.
    for (auto name : VisibilityFlagNames) {
      columns += ", " + std::string(name);
      marks += ", ?";
    }
    auto visibility = db.Prepare("INSERT INTO visibilities (" + columns + ") VALUES (" + marks + ")");
    for (const auto& v : data.Visibilities) {
      // The lens id fills both id and lens_id.
      std::vector<TSQLValue> values{int64_t{v.LensId}, int64_t{v.LensId}};
      for (bool f : v.Flags) values.emplace_back(int64_t{f});
      visibility.BindAll(values);
      visibility.Step();
      visibility.Reset();
    }
    transaction.Commit();
  }
  // The block above has ended, so the statements and the connection are gone before the rename;
  // Windows does not normally rename a file that is open. Until this point the previous catalogue
  // file is untouched, and a failure removes only the temporary one.
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw std::runtime_error("cannot write \"" + path + "\"");
  }
}

// Opens nothing; InitializeDatasource does that. FDatabaseFile is built from FDataFolder, so
// FDataFolder must stay declared before it in the class, because members are initialised in
// declaration order.
TDModData::TDModData(std::string dataFolder, TReferentielData referentiel)
    : FDataFolder(std::move(dataFolder)),
      FDatabaseFile((fs::path(FDataFolder) / DatabaseFileName).string()),
      FReferentielData(std::move(referentiel)) {}

TDModData::~TDModData() {
  // FReady is false after a failed start or with a file of a newer version, so such a file is not
  // swept.
  if (!FReady) return;
  try {
    DefragData();
  } catch (...) {
    // A failed sweep loses nothing; the next shut-down tries again.
  }
  FMain.Close();
  FReferentiel.Close();
}

std::string TDModData::ReferentielFile() const { return (fs::path(FDataFolder) / ReferentielFileName).string(); }

void TDModData::OpenMain(bool create) {
  // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not
  // use it at once; callers hold Lock() for this.
  FMain.Open(FDatabaseFile, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX);
  // A file locked by another connection is waited for up to 5 seconds before SQLite reports it as
  // busy.
  sqlite3_busy_timeout(FMain.Handle(), 5000);
  // Changes made while this connection was closed did not reach its row hook, so kept lists cannot
  // be relied on.
  FWearersLists.clear();
  // The hook and the foreign-key setting belong to the connection, not to the file, so both are
  // set at each opening. The hook keeps this pointer, which is one reason the class must not be
  // copied.
  sqlite3_update_hook(FMain.Handle(), &TDModData::RowChanged, this);
  FMain.Execute("PRAGMA page_size = 4096");
  FMain.Execute("PRAGMA foreign_keys = ON");
}

TInitializeResult TDModData::InitializeDatasource() {
  TInitializeResult result;
  // Starts as true so that an error before the file has been looked for never leads to the
  // deletion in the handler below.
  bool existed = true;
  try {
    std::error_code ec;
    fs::create_directories(FDataFolder, ec);
    existed = fs::exists(FDatabaseFile);
    if (existed && !fs::is_regular_file(FDatabaseFile))
      throw std::runtime_error("\"" + FDatabaseFile + "\" is not a file");
    OpenMain(!existed);
    bool fresh = !existed;
    if (existed) {
      // A file that is no database, or a damaged one, is reported and left exactly as it is.
      TSQLValue check;
      try {
        check = FMain.QueryValue("PRAGMA quick_check");
      } catch (const ESQLiteError& e) {
        throw std::runtime_error("\"" + FDatabaseFile + "\" cannot be read as a database: " + e.what());
      }
      if (const auto* text = std::get_if<std::string>(&check); !text || *text != "ok")
        throw std::runtime_error("\"" + FDatabaseFile +
                                 "\" is damaged: " + (text ? *text : std::string("no answer to the integrity check")));
      // An empty database (a file of no bytes) holds nothing to keep: it is created like a new one.
      fresh = FMain.QueryInt("SELECT count(*) FROM sqlite_master") == 0;
    } else {
      // The encoding can be set only while the database is still empty, hence before the first
      // script.
      FMain.Execute("PRAGMA encoding = 'UTF-8'");
    }
    // The first script still to run. A fresh file starts at 0, and a file without the updates
    // table at 1. A stored number 17 gives 18, so 18 to 20 run; a stored 20 gives 21 and nothing
    // runs.
    int first = 0;
    if (!fresh) {
      if (FMain.QueryInt("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='updates'") == 0) {
        first = 1;
      } else {
        const TSQLValue n = FMain.QueryValue("select last_update_number from updates");
        if (!std::holds_alternative<int64_t>(n))
          throw std::runtime_error("\"" + FDatabaseFile + "\" holds no schema update number");
        const int64_t number = std::get<int64_t>(n);
        // A file written by a newer program is closed before any script runs. FReady stays false,
        // so the destructor leaves it alone too.
        if (number > LastSchemaScript) {
          FMain.Close();
          result.Status = isNewerVersion;
          return result;
        }
        first = static_cast<int>(number) + 1;
      }
    }
    if (first <= LastSchemaScript) {
      RunSchemaScripts(FMain, first, LastSchemaScript, &result.Skipped);
      // Filled only after the whole run has committed, so a failed run lists no script.
      for (int n = first; n <= LastSchemaScript; ++n) result.ScriptsRun.push_back(n);
    }
    CreateMethodIndexes(FMain);
    AddLockStations(FMain);
    (void)FMain.QueryValue("PRAGMA journal_mode = WAL");
    // WAL mode is remembered in the file, but this setting lasts only as long as the connection,
    // which is why ConnectMain repeats it.
    FMain.Execute("PRAGMA synchronous = FULL");

    WriteReferentielDatabase(ReferentielFile(), FReferentielData);
    // A catalogue that cannot be written ends the start with isFailed, but one that cannot be
    // opened is only a warning. The count makes SQLite really read the file, which opening alone
    // does not ensure.
    try {
      FReferentiel.Open(ReferentielFile(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
      (void)FReferentiel.QueryInt("SELECT count(*) FROM visibilities");
    } catch (const std::exception& e) {
      FReferentiel.Close();
      result.Warnings.push_back(e.what());
    }
    (void)FMain.QueryInt("SELECT count(*) FROM updates");
    // Set after the last step that can fail, so the destructor sweeps only a database that came
    // through the whole start.
    FReady = true;
    result.Status = isOpened;
  } catch (const std::exception& e) {
    // Both connections are closed first, so that the files can be deleted and no connection stays
    // open after a failure.
    FMain.Close();
    FReferentiel.Close();
    if (!existed) {
      // The file was ours and holds nothing: no half-made database stays behind for the next start.
      std::error_code ec;
      for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(FDatabaseFile + suffix, ec);
    }
    result.Status = isFailed;
    result.Message = e.what();
  }
  return result;
}

// VACUUM runs on a short-lived connection of its own, after the main one has closed. The inner
// block closes it before ConnectMain opens the file again. The method takes no lock itself.
void TDModData::DefragData() {
  const bool wasConnected = FMain.IsOpen();
  FMain.Close();
  {
    TSQLiteDatabase sweep;
    sweep.Open(FDatabaseFile, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(sweep.Handle(), 5000);
    sweep.Execute("VACUUM");
  }
  if (wasConnected) ConnectMain();
}

// SQLite calls this in the middle of a running statement, where the connection must not be used,
// so it only clears memory. Every list is dropped, whichever practitioner the row belongs to.
void TDModData::RowChanged(void* Data, int, const char*, const char* Table, long long) {
  if (std::string_view(Table) == "advisors" || std::string_view(Table) == "wearers")
    static_cast<TDModData*>(Data)->FWearersLists.clear();
}

// FReady is left as it is, so the destructor still sweeps after this call; DefragData then finds
// the main connection closed and does not open it again.
void TDModData::CloseConnections() {
  FWearersLists.clear();
  FMain.Close();
  FReferentiel.Close();
}

void TDModData::DisconnectMain() {
  FWearersLists.clear();
  FMain.Close();
}

void TDModData::ConnectMain() {
  // Without the create flag a missing file is an error, not a new empty database.
  OpenMain(false);
  FMain.Execute("PRAGMA synchronous = FULL");
}

TSQLiteStatement TDModData::GetQuery(std::string_view sql, TSQLiteDatabase* connection) {
  // Trimming lets texts that differ only in outer blanks share one prepared statement.
  return (connection ? *connection : FMain).Cached(Trim(sql));
}

int64_t TDModData::LastInsertId(std::string_view table) {
  // SQLite keeps sqlite_sequence for AUTOINCREMENT tables only, with the largest key used so far
  // in each. Asking by table name keeps the answer apart from inserts into other tables. Without a
  // row for the table the call throws.
  const TSQLValue v = FMain.QueryValue("SELECT seq FROM sqlite_sequence WHERE name = ?", {std::string(table)});
  if (const auto* n = std::get_if<int64_t>(&v)) return *n;
  throw ESQLiteError(SQLITE_ERROR, "no key was generated for table " + std::string(table));
}

bool TDModData::CountById(int64_t id, int kind) {
  // Only these fixed names are ever formatted into the SQL text.
  static constexpr std::array<std::string_view, 3> Sql{
      "select count(*) from advisors where advisor_id = :id",
      "select count(*) from wearers where wearer_id = :id",
      "select count(*) from records where record_id = :id",
  };
  // The range is checked before the cast, which would turn a negative kind into a huge index.
  if (kind < 0 || kind >= static_cast<int>(Sql.size()))
    throw std::invalid_argument("CountById: unknown kind " + std::to_string(kind));
  return FMain.QueryInt(Sql[static_cast<size_t>(kind)], {id}) > 0;
}

int TDModData::LastUpdateNumber() { return static_cast<int>(FMain.QueryInt("select last_update_number from updates")); }

void WriteDatasetRow(const TSQLiteStatement& query, ordered_json& object) {
  for (int i = 0; i < query.ColumnCount(); ++i) {
    const std::string name = query.ColumnName(i);
    if (query.IsNull(i)) {
      object[name] = nullptr;
      continue;
    }
    // The declared type is matched by parts of its name, so VARCHAR(20) counts as text and BIGINT
    // as integer. The order of the tests decides when several parts fit. A computed column has no
    // declared type and falls through to the storage class at the end.
    const std::string decl = Upper(query.ColumnDeclType(i));
    const int storage = query.ColumnType(i);
    if (decl.find("CHAR") != std::string::npos || decl.find("TEXT") != std::string::npos ||
        decl.find("CLOB") != std::string::npos) {
      object[name] = query.Text(i);
    } else if (decl.find("BOOL") != std::string::npos) {
      // A stored 'False' gives false through BooleanFromText; a number is true unless it is 0.
      object[name] = storage == SQLITE_TEXT ? BooleanFromText(query.Text(i)) : query.Double(i) != 0;
    } else if (decl.find("INT") != std::string::npos) {
      if (storage == SQLITE_INTEGER) {
        object[name] = query.Int(i);
      } else if (storage == SQLITE_FLOAT) {
        // A real in an integer column loses its fraction toward zero: 3.7 gives 3 and -3.7 gives
        // -3.
        object[name] = static_cast<int64_t>(std::trunc(query.Double(i)));
      } else {
        object[name] = query.Text(i);  // not a number: given as stored rather than lost
      }
    } else if (decl.find("REAL") != std::string::npos || decl.find("FLOA") != std::string::npos ||
               decl.find("DOUB") != std::string::npos || decl.find("NUM") != std::string::npos ||
               decl.find("DEC") != std::string::npos) {
      if (storage == SQLITE_TEXT) {
        object[name] = query.Text(i);
      } else {
        object[name] = query.Double(i);
      }
    } else if (storage == SQLITE_INTEGER) {
      object[name] = query.Int(i);
    } else if (storage == SQLITE_FLOAT) {
      object[name] = query.Double(i);
    } else {
      object[name] = query.Text(i);
    }
  }
}

int64_t JSONStrictInteger(const ordered_json& v, std::string_view name) {
  // 2^63 and above arrive as unsigned; a float, a text or a boolean is no integer even where it converts.
  if (!v.is_number_integer() ||
      (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
    throw WrongKind(name, "an integer between -2^63 and 2^63-1");
  return v.get<int64_t>();
}

double JSONStrictReal(const ordered_json& v, std::string_view name) {
  if (!v.is_number()) throw WrongKind(name, "a number");
  return v.get<double>();
}

int64_t JSONRequiredInteger(const ordered_json& object, std::string_view name) {
  return JSONStrictInteger(Member(object, name), name);
}

float JSONRequiredFloat(const ordered_json& object, std::string_view name) {
  // SingleValue has already checked the range and rounded to float, so this cast changes nothing.
  return static_cast<float>(SingleValue(Member(object, name), name));
}

bool JSONRequiredBoolean(const ordered_json& object, std::string_view name) {
  const auto& v = Member(object, name);
  if (!v.is_boolean()) throw WrongKind(name, "true or false");
  return v.get<bool>();
}

std::string JSONRequiredText(const ordered_json& object, std::string_view name) {
  const auto& v = Member(object, name);
  // Null is taken as an empty text, but a missing member has already thrown in Member.
  if (v.is_null()) return {};
  if (!v.is_string()) throw WrongKind(name, "a text");
  return v.get<std::string>();
}

// The reference points into object, so it must not outlive it; the same holds for
// JSONRequiredArray.
const ordered_json& JSONRequiredObject(const ordered_json& object, std::string_view name) {
  const auto& v = Member(object, name);
  if (!v.is_object()) throw std::runtime_error("member \"" + std::string(name) + "\" is not an object");
  return v;
}

const ordered_json& JSONRequiredArray(const ordered_json& object, std::string_view name) {
  const auto& v = Member(object, name);
  if (!v.is_array()) throw std::runtime_error("member \"" + std::string(name) + "\" is not an array");
  return v;
}

TSQLValue JSONFloatToVariant(const ordered_json& object, std::string_view name) {
  const auto& v = Member(object, name);
  // Only an explicit null becomes SQL NULL. A missing member throws, so a forgotten field cannot
  // silently empty a column.
  if (v.is_null()) return std::monostate{};
  return SingleValue(v, name);
}

TSQLValue JSONIntegerToVariant(const ordered_json& object, std::string_view name) {
  const auto& v = Member(object, name);
  if (v.is_null()) return std::monostate{};
  return JSONStrictInteger(v, name);
}

TSQLValue JSONIntegralToVariant(const ordered_json& object, std::string_view name) {
  const auto& v = Member(object, name);
  if (v.is_null()) return std::monostate{};
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 12.0 is taken as 12 and 12.5 is refused. The limit is 2^53, up to which a double holds every
    // whole number exactly; beyond it the value might already have been rounded.
    if (std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
      throw WrongKind(name, "a whole number (no fraction, within 2^53)");
    return static_cast<int64_t>(d);
  }
  return JSONStrictInteger(v, name);
}

TSQLValue JSONStringToVariant(const ordered_json& object, std::string_view name) {
  const auto& v = Member(object, name);
  if (v.is_null()) return std::monostate{};
  if (!v.is_string()) throw WrongKind(name, "a text");
  return v.get<std::string>();
}

std::string JSONOptionalText(const ordered_json& object, std::string_view name) {
  // Something that is no object counts as having no such member. A member that is present but
  // neither null nor a text still throws.
  if (!object.is_object()) return {};
  auto it = object.find(std::string(name));
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) throw WrongKind(name, "a text");
  return it->get<std::string>();
}
