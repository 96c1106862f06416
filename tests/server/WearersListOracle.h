/*
 * Joins wearers with their advisors in one query and turns each row into a JSON object whose
 * members keep their insertion order. Filtering, sorting and the rewriting of birth dates happen
 * in SQL, while the display name is assembled again in C++ in the same form as the sort key.
 */
#pragma once
// The wearers list as the earlier code built it, straight from the tables: one SQL ordering on the computed display
// name, one JSON tree. What the server's own list is compared with.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "UnitSQLite.h"

inline nlohmann::ordered_json TreeBuiltWearersList(TSQLiteDatabase& Db, int64_t UserId) {
  // 2001-02-03 comes out as 03/02/2001, while 2001-13-45 has the right shape but no valid date and
  // stays as stored. The GLOB is needed because strftime also accepts other forms, such as a bare
  // number.
  auto q = Db.Prepare(
      "SELECT a.advisor_id, a.advisor_lastname, a.advisor_firstname, a.advisor_phone, w.wearer_id, "
      "w.wearer_firstname, w.wearer_lastname, "
      "CASE WHEN w.wearer_birthdate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' "
      "AND strftime('%d/%m/%Y', w.wearer_birthdate) IS NOT NULL "
      "THEN strftime('%d/%m/%Y', w.wearer_birthdate) ELSE w.wearer_birthdate END "
      "FROM wearers w JOIN advisors a ON a.advisor_id = w.advisor_id "
      "WHERE :u = 0 OR w.advisor_id = :u "
      "ORDER BY coalesce(a.advisor_lastname, '') || ' ' || coalesce(a.advisor_firstname, '') || ' (' || "
      "coalesce(a.advisor_phone, '') || ')', lower(w.wearer_lastname), lower(w.wearer_firstname), w.wearer_id");
  q.Bind(":u", UserId);
  // NULL becomes empty text, as coalesce does in the sort key.
  auto text = [&](int Column) { return q.IsNull(Column) ? std::string() : q.Text(Column); };
  nlohmann::ordered_json wearers = nlohmann::ordered_json::array();
  while (q.Step())
    wearers.push_back(nlohmann::ordered_json{{"user_id", q.Int(0)},
                                             {"user_name", text(1) + " " + text(2) + " (" + text(3) + ")"},
                                             {"wearer_id", q.Int(4)},
                                             {"wearer_firstname", text(5)},
                                             {"wearer_lastname", text(6)},
                                             {"wearer_birthdate", text(7)}});
  return nlohmann::ordered_json{{"wearers", std::move(wearers)}};
}
