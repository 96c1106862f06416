#pragma once
// A small RAII layer over the SQLite C API: one connection, prepared statements with bound values only.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A value bound to a statement parameter: NULL, integer, real or text.
using TSQLValue = std::variant<std::monostate, int64_t, double, std::string>;

class ESQLiteError : public std::runtime_error {
 public:
  ESQLiteError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
  int Code;  // the primary SQLite result code
};

class TSQLiteStatementCache;

class TSQLiteStatement {
 public:
  TSQLiteStatement() = default;
  TSQLiteStatement(sqlite3* db, sqlite3_stmt* stmt) : FDb(db), FStmt(stmt) {}
  // A statement of the connection's cache: given back to it (reset, bindings cleared) instead of finalized.
  TSQLiteStatement(sqlite3* db, sqlite3_stmt* stmt, std::shared_ptr<TSQLiteStatementCache> cache)
      : FDb(db), FStmt(stmt), FCache(std::move(cache)) {}
  TSQLiteStatement(TSQLiteStatement&& other) noexcept;
  TSQLiteStatement& operator=(TSQLiteStatement&& other) noexcept;
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;
  ~TSQLiteStatement();

  [[nodiscard]] bool Valid() const { return FStmt != nullptr; }

  // Binds parameters 1..n in order.
  TSQLiteStatement& BindAll(const std::vector<TSQLValue>& values);
  TSQLiteStatement& Bind(int index, const TSQLValue& value);
  TSQLiteStatement& Bind(std::string_view name, const TSQLValue& value);  // ":name"

  // Next row: true while there is one. Throws ESQLiteError on failure.
  bool Step();
  void Reset();

  [[nodiscard]] int ColumnCount() const;
  [[nodiscard]] std::string ColumnName(int i) const;
  [[nodiscard]] std::string ColumnDeclType(int i) const;  // "" for an expression column
  [[nodiscard]] int ColumnType(int i) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  [[nodiscard]] bool IsNull(int i) const;
  [[nodiscard]] int64_t Int(int i) const;
  [[nodiscard]] double Double(int i) const;
  [[nodiscard]] std::string Text(int i) const;
  [[nodiscard]] TSQLValue Value(int i) const;
  [[nodiscard]] std::string Sql() const;

 private:
  void Release() noexcept;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FStmt = nullptr;
  std::shared_ptr<TSQLiteStatementCache> FCache;
};

class TSQLiteDatabase {
 public:
  TSQLiteDatabase() = default;
  TSQLiteDatabase(const TSQLiteDatabase&) = delete;
  TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;
  ~TSQLiteDatabase();

  // flags: SQLITE_OPEN_* values. Throws ESQLiteError.
  void Open(const std::string& path, int flags);
  void Close();
  [[nodiscard]] bool IsOpen() const { return FDb != nullptr; }
  [[nodiscard]] sqlite3* Handle() const { return FDb; }
  [[nodiscard]] const std::string& Path() const { return FPath; }

  // The first statement of sql; tail (when given) receives what follows it.
  [[nodiscard]] TSQLiteStatement Prepare(std::string_view sql, std::string_view* tail = nullptr);
  // The one statement of sql, prepared once per connection and reused: the statement comes back to the cache
  // when it goes out of scope. A statement of the same text still in use gets a fresh one, so nesting is safe.
  [[nodiscard]] TSQLiteStatement Cached(std::string_view sql);
  // How many statements the cache prepared since the connection opened (what reuse saves is measured by it).
  [[nodiscard]] int64_t CachePrepares() const;

  // One statement with bound values; returns the number of rows it changed.
  int Execute(std::string_view sql, const std::vector<TSQLValue>& values = {});
  // The first column of the first row, or NULL when there is no row.
  [[nodiscard]] TSQLValue QueryValue(std::string_view sql, const std::vector<TSQLValue>& values = {});
  [[nodiscard]] int64_t QueryInt(std::string_view sql, const std::vector<TSQLValue>& values = {});

  [[nodiscard]] bool InTransaction() const;
  [[nodiscard]] int64_t LastInsertRowid() const;
  [[nodiscard]] std::string LastError() const;

 private:
  sqlite3* FDb = nullptr;
  std::string FPath;
  std::shared_ptr<TSQLiteStatementCache> FCache;
};

// A transaction rolled back unless committed.
class TSQLiteTransaction {
 public:
  explicit TSQLiteTransaction(TSQLiteDatabase& db, std::string_view begin = "BEGIN");
  TSQLiteTransaction(const TSQLiteTransaction&) = delete;
  TSQLiteTransaction& operator=(const TSQLiteTransaction&) = delete;
  ~TSQLiteTransaction();
  void Commit();

 private:
  TSQLiteDatabase& FDb;
  bool FDone = false;
};
