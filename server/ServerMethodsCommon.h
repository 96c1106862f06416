#pragma once
// What the server methods of every area share: their entries in the method table, the "error" convention of
// the methods that catch failures, and small SQL helpers.
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ServerMethodsUnitVusk.h"
#include "UnitDModData.h"

// The entries of each area, gathered into the one table by ServerMethodTable().
[[nodiscard]] std::span<const TServerMethodEntry> ServerMethodsUsersEntries();
[[nodiscard]] std::span<const TServerMethodEntry> ServerMethodsRecordsEntries();
[[nodiscard]] std::span<const TServerMethodEntry> ServerMethodsTopographiesEntries();
[[nodiscard]] std::span<const TServerMethodEntry> ServerMethodsImportEntries();

// Runs Body, which writes its members into Answer; a failure adds "error" (Prefix + the message) after the
// members already written, and is not passed on.
template <typename F>
void CatchIntoError(nlohmann::ordered_json& Answer, std::string_view Prefix, F&& Body) {
  try {
    Body();
  } catch (const std::exception& e) {
    if (!Answer.is_object()) Answer = nlohmann::ordered_json::object();
    Answer["error"] = std::string(Prefix) + FailureText(e);
  }
}

// Argument i of a call, as the envelope decoded it (its kind is checked there).
[[nodiscard]] inline int64_t IntegerArgument(const std::vector<nlohmann::ordered_json>& Args, size_t i) {
  return Args.at(i).get<int64_t>();
}

// A text of a column, NULL as "".
[[nodiscard]] inline std::string TextOrEmpty(const TSQLiteStatement& Query, int Column) {
  return Query.IsNull(Column) ? std::string() : Query.Text(Column);
}

// Every column of the statement, all null: the row of an id that does not exist.
inline void WriteNullRow(const TSQLiteStatement& Query, nlohmann::ordered_json& Object) {
  for (int i = 0; i < Query.ColumnCount(); ++i) Object[Query.ColumnName(i)] = nullptr;
}

// The first row of a prepared query into Object (all null when there is none); true when there was a row.
inline bool WriteFirstRowOrNulls(TSQLiteStatement& Query, nlohmann::ordered_json& Object) {
  Object = nlohmann::ordered_json::object();
  if (Query.Step()) {
    WriteDatasetRow(Query, Object);
    return true;
  }
  WriteNullRow(Query, Object);
  return false;
}

// Every row of a prepared query, one object each, into an array.
[[nodiscard]] inline nlohmann::ordered_json AllRows(TSQLiteStatement& Query) {
  auto rows = nlohmann::ordered_json::array();
  while (Query.Step()) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    WriteDatasetRow(Query, row);
    rows.push_back(std::move(row));
  }
  return rows;
}

// ASCII lower case: the comparisons SQLite's lower() makes, for names compared on this side.
[[nodiscard]] inline std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Today's date on this station as "dd/mm/yyyy", the form of a record's creation date.
[[nodiscard]] std::string TodayAsRecordDate();
