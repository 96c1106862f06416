/*
 * Wraps the SQLite C interface in owning objects and turns its error codes into ESQLiteError.
 * TSQLiteDatabase holds the connection; Execute, QueryValue and QueryInt get a statement from
 * Cached, bind, step, and let its destructor return it to the cache for the next call with the
 * same text. The cache is shared between the connection and its statements, so a statement may
 * outlive Close. TSQLiteTransaction rolls back unless Commit succeeded. Nothing here takes a lock,
 * so callers must serialise their use of a connection.
 */
#include "UnitSQLite.h"

#include <sqlite3.h>

#include <unordered_map>
#include <utility>

namespace {

// The mask keeps the primary code: 2067 (a unique constraint) becomes 19 (SQLITE_CONSTRAINT). The
// connection's message describes its latest failed call, so call this before using the connection
// again.
[[noreturn]] void Fail(sqlite3* db, int code, std::string_view what) {
  std::string message(what);
  if (!message.empty()) message += ": ";
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw ESQLiteError(code & 0xff, message);
}

// With std::equal_to<> in the map, is_transparent lets find() take a string_view without building
// a std::string. This relies on both types hashing alike, which the standard guarantees.
struct TTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// The idle prepared statements of one connection, by their text. Statements in use are not in it; they come
// back when their TSQLiteStatement ends. Once the connection closes, the cache is shut and what comes back is
// finalized.
class TSQLiteStatementCache {
 public:
  // Distinct texts kept: the methods use a few dozen; statements built from a request's members stay uncached
  // beyond this.
  static constexpr size_t Capacity = 256;

  // Removes the statement it returns, so it has one user at a time. A text in use twice at once
  // gets two statements, hence a list per text; an emptied list keeps its place in the map.
  sqlite3_stmt* Take(std::string_view sql) {
    auto it = FIdle.find(sql);
    if (it == FIdle.end() || it->second.empty()) return nullptr;
    sqlite3_stmt* stmt = it->second.back();
    it->second.pop_back();
    return stmt;
  }
  // Resetting ends the execution, so an idle statement holds no read transaction open, and
  // clearing the bindings keeps old values out of the next use.
  void Give(sqlite3_stmt* stmt) noexcept {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (FShut) {
      sqlite3_finalize(stmt);
      return;
    }
    try {
      auto it = FIdle.find(std::string_view(sqlite3_sql(stmt)));
      if (it == FIdle.end()) {
        // The limit counts texts, not statements, and nothing is evicted: with 256 texts known, a
        // 257th is finalized, while another statement of a known text is still kept.
        if (FIdle.size() >= Capacity) {
          sqlite3_finalize(stmt);
          return;
        }
        it = FIdle.emplace(sqlite3_sql(stmt), std::vector<sqlite3_stmt*>()).first;
      }
      it->second.push_back(stmt);
    } catch (...) {
      // Out of memory costs only the reuse; the exception must not leave a noexcept method.
      sqlite3_finalize(stmt);
    }
  }
  // Before the connection closes.
  void Shut() noexcept {
    FShut = true;
    for (auto& [sql, list] : FIdle)
      for (sqlite3_stmt* stmt : list) sqlite3_finalize(stmt);
    FIdle.clear();
  }
  // Counts the compilations made by Cached, so reuse does not raise it.
  int64_t Prepares = 0;

 private:
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TTextHash, std::equal_to<>> FIdle;
  bool FShut = false;
};

// The source is left with null members, so its destructor does nothing to the statement.
TSQLiteStatement::TSQLiteStatement(TSQLiteStatement&& other) noexcept
    : FDb(std::exchange(other.FDb, nullptr)),
      FStmt(std::exchange(other.FStmt, nullptr)),
      FCache(std::move(other.FCache)) {}

TSQLiteStatement& TSQLiteStatement::operator=(TSQLiteStatement&& other) noexcept {
  if (this != &other) {
    Release();
    FDb = std::exchange(other.FDb, nullptr);
    FStmt = std::exchange(other.FStmt, nullptr);
    FCache = std::move(other.FCache);
  }
  return *this;
}

TSQLiteStatement::~TSQLiteStatement() { Release(); }

// A statement without a cache is finalized; a null one is accepted by sqlite3_finalize.
void TSQLiteStatement::Release() noexcept {
  if (FStmt && FCache)
    FCache->Give(FStmt);
  else
    sqlite3_finalize(FStmt);
  FStmt = nullptr;
  FCache.reset();
}

// SQLite numbers parameters from 1, so values[0] goes to parameter 1. Surplus values raise an
// error; parameters left unbound read as NULL.
TSQLiteStatement& TSQLiteStatement::BindAll(const std::vector<TSQLValue>& values) {
  for (size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

TSQLiteStatement& TSQLiteStatement::Bind(int index, const TSQLValue& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(value)) {
    rc = sqlite3_bind_null(FStmt, index);
  } else if (const auto* i = std::get_if<int64_t>(&value)) {
    rc = sqlite3_bind_int64(FStmt, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(FStmt, index, *d);
  } else {
    // SQLITE_TRANSIENT makes SQLite copy the text, since the value may be gone before Step. The
    // explicit length keeps embedded zero bytes.
    const auto& s = std::get<std::string>(value);
    rc = sqlite3_bind_text64(FStmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) Fail(FDb, rc, "binding parameter " + std::to_string(index));
  return *this;
}

TSQLiteStatement& TSQLiteStatement::Bind(std::string_view name, const TSQLValue& value) {
  // The name includes its prefix, as in ":id". The copy supplies the terminating zero a
  // string_view may lack.
  const int index = sqlite3_bind_parameter_index(FStmt, std::string(name).c_str());
  if (index == 0) throw ESQLiteError(SQLITE_RANGE, "no parameter " + std::string(name));
  return Bind(index, value);
}

// True means a row is ready for the column methods, whose indexes start at 0, unlike those of
// Bind.
bool TSQLiteStatement::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail(FDb, rc, "");
}

// sqlite3_reset alone would keep the bound values for the next run.
void TSQLiteStatement::Reset() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

int TSQLiteStatement::ColumnCount() const { return sqlite3_column_count(FStmt); }

std::string TSQLiteStatement::ColumnName(int i) const {
  const char* n = sqlite3_column_name(FStmt, i);
  return n ? n : "";
}

std::string TSQLiteStatement::ColumnDeclType(int i) const {
  const char* t = sqlite3_column_decltype(FStmt, i);
  return t ? t : "";
}

int TSQLiteStatement::ColumnType(int i) const { return sqlite3_column_type(FStmt, i); }
bool TSQLiteStatement::IsNull(int i) const { return sqlite3_column_type(FStmt, i) == SQLITE_NULL; }
int64_t TSQLiteStatement::Int(int i) const { return sqlite3_column_int64(FStmt, i); }
double TSQLiteStatement::Double(int i) const { return sqlite3_column_double(FStmt, i); }

// The byte count is read after the text, so it measures the UTF-8 form. NULL gives an empty
// string; IsNull tells the two apart.
std::string TSQLiteStatement::Text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(FStmt, i))) : std::string();
}

TSQLValue TSQLiteStatement::Value(int i) const {
  switch (ColumnType(i)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return Int(i);
    case SQLITE_FLOAT: return Double(i);
    // Text and blobs both come back as std::string.
    default: return Text(i);
  }
}

std::string TSQLiteStatement::Sql() const {
  const char* s = sqlite3_sql(FStmt);
  return s ? s : "";
}

TSQLiteDatabase::~TSQLiteDatabase() { Close(); }

void TSQLiteDatabase::Open(const std::string& path, int flags) {
  Close();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle: its message is copied first, then the handle is
    // closed.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw ESQLiteError(rc & 0xff, "cannot open \"" + path + "\": " + message);
  }
  sqlite3_extended_result_codes(db, 0);
  FDb = db;
  FPath = path;
}

// Idle statements are finalized first. One still in use keeps the old cache alive and is finalized
// on its return; sqlite3_close_v2 defers the real closing until then.
void TSQLiteDatabase::Close() {
  if (FCache) {
    FCache->Shut();
    FCache.reset();
  }
  if (FDb) {
    sqlite3_close_v2(FDb);
    FDb = nullptr;
  }
}

TSQLiteStatement TSQLiteDatabase::Prepare(std::string_view sql, std::string_view* tail) {
  if (!FDb) throw ESQLiteError(SQLITE_MISUSE, "the database connection is closed");
  sqlite3_stmt* stmt = nullptr;
  const char* end = nullptr;
  const int rc = sqlite3_prepare_v2(FDb, sql.data(), static_cast<int>(sql.size()), &stmt, &end);
  if (rc != SQLITE_OK) Fail(FDb, rc, "");
  // The tail starts after the first statement: "BEGIN;COMMIT" leaves "COMMIT", which lets a caller
  // walk through a script.
  if (tail) *tail = sql.substr(static_cast<size_t>(end - sql.data()));
  return TSQLiteStatement(FDb, stmt);
}

TSQLiteStatement TSQLiteDatabase::Cached(std::string_view sql) {
  if (!FDb) throw ESQLiteError(SQLITE_MISUSE, "the database connection is closed");
  if (!FCache) FCache = std::make_shared<TSQLiteStatementCache>();
  if (sqlite3_stmt* idle = FCache->Take(sql)) return TSQLiteStatement(FDb, idle, FCache);
  sqlite3_stmt* stmt = nullptr;
  const char* end = nullptr;
  const int rc =
      sqlite3_prepare_v3(FDb, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &end);
  if (rc != SQLITE_OK) Fail(FDb, rc, "");
  ++FCache->Prepares;
  // Only the text of one whole statement is kept: the cache finds it again by that text.
  const std::string_view rest(end, static_cast<size_t>(sql.data() + sql.size() - end));
  // "SELECT 1" is kept. "SELECT 1; " is not, because SQLite records it without the last space and
  // a lookup by the caller's text would miss it. Such statements still run, but are finalized
  // after use.
  if (!stmt || rest.find_first_not_of(" \t\r\n;") != std::string_view::npos ||
      std::string_view(sqlite3_sql(stmt)) != sql)
    return TSQLiteStatement(FDb, stmt);
  return TSQLiteStatement(FDb, stmt, FCache);
}

int64_t TSQLiteDatabase::CachePrepares() const { return FCache ? FCache->Prepares : 0; }

// Blank text yields no statement and returns 0. Rows are stepped through and dropped. The result
// is meaningful after INSERT, UPDATE or DELETE, as other statements leave SQLite's count
// unchanged.
int TSQLiteDatabase::Execute(std::string_view sql, const std::vector<TSQLValue>& values) {
  auto stmt = Cached(sql);
  if (!stmt.Valid()) return 0;
  stmt.BindAll(values);
  while (stmt.Step()) {
  }
  return sqlite3_changes(FDb);
}

// No row and a NULL in the first column give the same result. The value is copied out before the
// statement returns to the cache.
TSQLValue TSQLiteDatabase::QueryValue(std::string_view sql, const std::vector<TSQLValue>& values) {
  auto stmt = Cached(sql);
  stmt.BindAll(values);
  if (!stmt.Step()) return std::monostate{};
  return stmt.Value(0);
}

// Unlike QueryValue, a missing row is an error; a NULL reads as 0.
int64_t TSQLiteDatabase::QueryInt(std::string_view sql, const std::vector<TSQLValue>& values) {
  auto stmt = Cached(sql);
  stmt.BindAll(values);
  if (!stmt.Step()) throw ESQLiteError(SQLITE_ERROR, "no row for: " + std::string(sql));
  return stmt.Int(0);
}

// SQLite turns autocommit off for the length of an explicit transaction.
bool TSQLiteDatabase::InTransaction() const { return FDb && sqlite3_get_autocommit(FDb) == 0; }
int64_t TSQLiteDatabase::LastInsertRowid() const { return sqlite3_last_insert_rowid(FDb); }
std::string TSQLiteDatabase::LastError() const { return FDb ? sqlite3_errmsg(FDb) : ""; }

TSQLiteTransaction::TSQLiteTransaction(TSQLiteDatabase& db, std::string_view begin) : FDb(db) { FDb.Execute(begin); }

// A destructor must not throw, so a failing ROLLBACK is swallowed.
TSQLiteTransaction::~TSQLiteTransaction() {
  if (!FDone && FDb.InTransaction()) {
    try {
      FDb.Execute("ROLLBACK");
    } catch (...) {
      // SQLite may already have rolled back on its own (disk full, I/O error).
    }
  }
}

void TSQLiteTransaction::Commit() {
  FDb.Execute("COMMIT");
  // Set only once COMMIT has succeeded; if it throws, the destructor still rolls back.
  FDone = true;
}
