// Server methods of records, their eyes and the lens values of each follow-up.
#include <array>
#include <map>

#include "ServerMethodsCommon.h"
#include "TextHelpers.h"

using nlohmann::ordered_json;

namespace {

// Loads, saves and deletes records with their eyes and the lens values of each follow-up,
// answering in JSON. The functions of the unnamed namespace unpack the call's arguments and hand
// them to TDModData, which runs the SQL; Entries ties them to method names. SavedEyeColumns gives
// both the text of the eye statements and the order of the bound values, so the two stay in step.
// Two JSON layouts share the same tables: one holds the eyes under "og" and "od" with a lens
// object each, the older one a list of eyes with shorter member names. Lens values are rows of
// eyes_lens, found by eye and follow-up number.
enum TEyeValueKind { evText, evBoolean, evFloat, evInteger, evNull };

// The name is a view and owns no text: it points at a literal in the tables here, or at the JSON
// key of the current item in InsertOrUpdateRecord, so a column built there must not outlive that
// item.
struct TEyeColumn {
  std::string_view Name;  // the column, and the member of the eye JSON
  TEyeValueKind Kind;
};

// The columns SetWearerRecord writes, in the schema's order after record_id, and how each is read from the eye
// JSON. eye_k_steep_axe is not taken from the JSON: it is written NULL.
constexpr std::array<TEyeColumn, 34> SavedEyeColumns{{
    {"eye_eye", evText},
    {"eye_distant_dominant", evBoolean},
    {"eye_sphere", evFloat},
    {"eye_cylinder", evFloat},
    {"eye_cylinder_axe", evFloat},
    {"eye_addition", evFloat},
    {"eye_glass_eye_distance", evInteger},
    {"eye_k_flat", evFloat},
    {"eye_k_flat_axe", evFloat},
    {"eye_k_flat_excentricity", evFloat},
    {"eye_k_steep", evFloat},
    {"eye_k_steep_axe", evNull},
    {"eye_k_steep_excentricity", evFloat},
    {"eye_keratometry_note", evText},
    {"eye_eyelid_aperture", evFloat},
    {"eye_pupil_diameter", evFloat},
    {"eye_cornea_diameter", evFloat},
    {"eye_lower_pupil_height", evFloat},
    {"eye_upper_eyelid_overlap", evFloat},
    {"eye_lower_eyelid_overlap", evFloat},
    {"eye_previous_lens_name", evText},
    {"eye_previous_lens_brand", evText},
    {"eye_previous_lens_bend_radius_flat", evFloat},
    {"eye_previous_lens_bend_radius_steep", evFloat},
    {"eye_previous_lens_diameter", evFloat},
    {"eye_previous_lens_sphere", evFloat},
    {"eye_previous_lens_cylinder", evFloat},
    {"eye_previous_lens_cylinder_axe", evFloat},
    {"eye_previous_lens_addition", evFloat},
    {"eye_previous_lens_note", evText},
    {"eye_dvo", evFloat},
    {"eye_dhiv", evFloat},
    {"eye_eyelid_tone", evInteger},
    {"eye_other_data", evText},
}};

// Turns one eye member into a value to bind. A boolean is stored as the integer 0 or 1, and evNull
// gives the empty variant without looking at the JSON, so the member may be absent.
TSQLValue EyeValue(const ordered_json& eye, const TEyeColumn& column) {
  switch (column.Kind) {
    case evText: return JSONRequiredText(eye, column.Name);
    case evBoolean: return int64_t{JSONRequiredBoolean(eye, column.Name)};
    case evFloat: return JSONFloatToVariant(eye, column.Name);
    case evInteger: return JSONIntegralToVariant(eye, column.Name);
    case evNull: break;
  }
  return std::monostate{};
}

// Built once, at the first call, from the column table. The 34 columns and the leading record_id
// make 35 marks, so the caller must bind the record id first and then the values in table order.
const std::string& EyeInsertSql() {
  static const std::string sql = [] {
    std::string columns = "record_id", marks = "?";
    for (const auto& c : SavedEyeColumns) {
      columns += ", " + std::string(c.Name);
      marks += ", ?";
    }
    return "INSERT INTO eyes (" + columns + ") VALUES (" + marks + ")";
  }();
  return sql;
}

// An update only of an eye of this record: an eye id of another record changes nothing.
const std::string& EyeUpdateSql() {
  // The 34 column values are bound first, then eye_id, then record_id: 36 in all, the last two in
  // that order.
  static const std::string sql = [] {
    std::string set;
    for (const auto& c : SavedEyeColumns) set += (set.empty() ? "" : ", ") + std::string(c.Name) + " = ?";
    return "UPDATE eyes SET " + set + " WHERE eye_id = ? AND record_id = ?";
  }();
  return sql;
}

// The highest follow-up number among the lens values of the record's eyes (of one side when given); 0 when there
// are none, so that a record saved without lens values still opens.
int64_t LastFollowUp(TSQLiteDatabase& db, int64_t recordId, std::string_view side = {}) {
  // With a side, only the lowest eye_id of that side counts, the same eye GetWearerRecordProc
  // keeps when a side occurs twice. Without one, all eyes of the record count: follow-ups up to 2
  // on one eye and up to 3 on the other give 3.
  const TSQLValue v = side.empty()
                          ? db.QueryValue(
                                "SELECT max(l.eyes_lens_number) FROM eyes_lens l JOIN eyes e ON e.eye_id = l.eye_id "
                                "WHERE e.record_id = ?",
                                {recordId})
                          : db.QueryValue(
                                "SELECT max(l.eyes_lens_number) FROM eyes_lens l WHERE l.eye_id = "
                                "(SELECT eye_id FROM eyes WHERE record_id = ? AND eye_eye = ? ORDER BY eye_id LIMIT 1)",
                                {recordId, std::string(side)});
  // max() over no rows yields one NULL row, which holds no int64_t and so falls through to 0.
  if (const auto* n = std::get_if<int64_t>(&v)) return *n;
  return 0;
}

// The older record layout: eye members without their "eye_" prefix, the side as "eye_side".
std::string OldEyeMember(const std::string& column) {
  // This test must come before the prefix rule, which would make "eye" of "eye_eye". By the prefix
  // rule "eye_sphere" becomes "sphere" and "eye_id" becomes "id", while "record_id" stays as it
  // is.
  if (column == "eye_eye") return "eye_side";
  if (column.starts_with("eye_")) return column.substr(4);
  return column;
}

std::optional<ordered_json> GetRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.GetRecord(IntegerArgument(a, 0));
}
std::optional<ordered_json> InsertOrUpdateRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.InsertOrUpdateRecord(a.at(0));
}
std::optional<ordered_json> GetWearerRecords(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.GetWearerRecords(IntegerArgument(a, 0));
}
std::optional<ordered_json> GetWearerRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.GetWearerRecord(IntegerArgument(a, 0), IntegerArgument(a, 1));
}
std::optional<ordered_json> SetWearerRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.SetWearerRecord(a.at(0));
}
std::optional<ordered_json> DeleteRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.DeleteRecord(IntegerArgument(a, 0));
}
std::optional<ordered_json> DeleteFollowUp(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.DeleteFollowUp(IntegerArgument(a, 0), IntegerArgument(a, 1));
}
std::optional<ordered_json> GetRecordNotes(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.GetRecordNotes(IntegerArgument(a, 0));
}
// A method without a result returns nullopt. There is no error member to answer with, so a failure
// leaves as an exception.
std::optional<ordered_json> UpdateRecordNotes(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  m.DModData.UpdateRecordNotes(IntegerArgument(a, 0), a.at(1));
  return std::nullopt;
}
std::optional<ordered_json> ExportOrPrintInfos(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.ExportOrPrintInfos(IntegerArgument(a, 0));
}
std::optional<ordered_json> UpdateRecordDates(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  m.DModData.UpdateRecordDates(IntegerArgument(a, 0), a.at(1));
  return std::nullopt;
}
std::optional<ordered_json> RecordExist(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return ordered_json(m.DModData.CountById(IntegerArgument(a, 0), 2));
}

// The first string is the name a method is looked up by, so it is independent of the C++ function
// name. The size must follow the list: a size larger than the list would leave entries with a null
// function.
constexpr std::array<TServerMethodEntry, 12> Entries{{
    {"GetRecord", &GetRecord},
    {"InsertOrUpdateRecord", &InsertOrUpdateRecord},
    {"GetWearerRecords", &GetWearerRecords},
    {"GetWearerRecord", &GetWearerRecord},
    {"SetWearerRecord", &SetWearerRecord},
    {"DeleteRecord", &DeleteRecord},
    {"DeleteFollowUp", &DeleteFollowUp},
    {"GetRecordNotes", &GetRecordNotes},
    {"UpdateRecordNotes", &UpdateRecordNotes},
    {"RecordExist", &RecordExist},
    {"ExportOrPrintInfos", &ExportOrPrintInfos},
    {"UpdateRecordDates", &UpdateRecordDates},
}};

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const TServerMethodEntry> ServerMethodsRecordsEntries() { return Entries; }

// Can be run again on a database that has the indexes, but the tables must exist. IF NOT EXISTS
// looks at the name alone: an index whose columns change here under the same name keeps its old
// definition in existing databases. The lower() expressions of idx_wearers_list serve only queries
// that write the same expressions.
void CreateMethodIndexes(TSQLiteDatabase& db) {
  for (const char* sql : {
           "CREATE INDEX IF NOT EXISTS idx_records_wearer ON records (wearer_id)",
           "CREATE INDEX IF NOT EXISTS idx_wearers_advisor ON wearers (advisor_id)",
           // The wearers list reads each practitioner's wearers in its order from here alone.
           "CREATE INDEX IF NOT EXISTS idx_wearers_list ON wearers (advisor_id, lower(wearer_lastname), "
           "lower(wearer_firstname), wearer_id, wearer_firstname, wearer_lastname, wearer_birthdate)",
           "CREATE INDEX IF NOT EXISTS idx_eyes_record ON eyes (record_id)",
           "CREATE INDEX IF NOT EXISTS idx_eyes_lens_eye ON eyes_lens (eye_id, eyes_lens_number)",
           "CREATE INDEX IF NOT EXISTS idx_topographies_eye ON topographies (eye_id, position)",
           "CREATE INDEX IF NOT EXISTS idx_advisors_records_record ON advisors_records (record_id)",
       })
    db.Execute(sql);
}

// Builds the record as one flat object: the columns of its row, then one member per side, named by
// the eye's own eye_eye value. Track picks the follow-up for both sides; an eye without values at
// that number gets an empty lens object.
ordered_json TDModData::GetWearerRecordProc(int64_t RecordId, int64_t Track) {
  ordered_json record = ordered_json::object();
  // The left join keeps a record whose wearer row is missing, with a NULL advisor_id.
  auto r = GetQuery(
      "SELECT r.*, w.advisor_id FROM records r LEFT JOIN wearers w ON w.wearer_id = r.wearer_id "
      "WHERE r.record_id = ?");
  r.Bind(1, RecordId);
  (void)WriteFirstRowOrNulls(r, record);

  auto eyes = GetQuery("SELECT * FROM eyes WHERE record_id = ? ORDER BY eye_id");
  eyes.Bind(1, RecordId);
  // One statement serves all the eyes in turn. The rowid order makes the choice among duplicate
  // field names below a stable one.
  auto lens = GetQuery(
      "SELECT eyes_lens_field_name, eyes_lens_type, eyes_lens_value_int, eyes_lens_value_float, "
      "eyes_lens_value_text FROM eyes_lens WHERE eye_id = ? AND eyes_lens_number = ? ORDER BY rowid");
  while (eyes.Step()) {
    ordered_json eye = ordered_json::object();
    WriteDatasetRow(eyes, eye);
    const std::string side = eye.value("eye_eye", std::string());
    if (record.contains(side)) continue;  // a second eye of the same side (older data): the first one is kept
    // SetWearerRecord reads this number back to know which follow-up the lens values belong to.
    eye["eyes_lens_number"] = Track;
    ordered_json values = ordered_json::object();
    lens.Bind(1, eye.at("eye_id").get<int64_t>()).Bind(2, Track);
    while (lens.Step()) {
      const std::string name = lens.Text(0);
      if (values.contains(name)) continue;  // no uniqueness in the table: the first row stands
      const std::string type = lens.Text(1);
      // The type letter says which of the three value columns counts. A NULL there is answered by
      // type: 0 for "I", null for "F", empty text for "T". A row of type "I" with 5 becomes {"V":
      // 5, "T": "I"}.
      if (type == "I") {
        values[name] = ordered_json{{"V", lens.IsNull(2) ? int64_t{0} : lens.Int(2)}, {"T", "I"}};
      } else if (type == "F") {
        values[name] = ordered_json{{"V", lens.IsNull(3) ? ordered_json() : ordered_json(lens.Double(3))}, {"T", "F"}};
      } else if (type == "T") {
        values[name] = ordered_json{{"V", TextOrEmpty(lens, 4)}, {"T", "T"}};
      } else {
        // An unknown type keeps its field name visible, with a null value and no "T".
        values[name] = ordered_json{{"V", nullptr}};
      }
    }
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so this must
    // come before the next eye.
    lens.Reset();
    eye["lens"] = std::move(values);
    record[side] = std::move(eye);
  }
  return record;
}

// Reads the list of records to its end first, then loads each one in full. A wearer without
// records gets an empty array, not an error.
ordered_json TDModData::GetWearerRecords(int64_t WearerId) {
  ordered_json records = ordered_json::array();
  auto q = GetQuery(
      "SELECT record_id, record_creation_date, record_print_date, record_export_date FROM records "
      "WHERE wearer_id = ? ORDER BY record_id");
  q.Bind(1, WearerId);
  std::vector<ordered_json> heads;
  while (q.Step())
    heads.push_back(ordered_json{{"record_id", q.Int(0)},
                                 {"creation_date", TextOrEmpty(q, 1)},
                                 {"print_date", TextOrEmpty(q, 2)},
                                 {"export_date", TextOrEmpty(q, 3)}});
  for (auto& head : heads) {
    const int64_t id = head.at("record_id").get<int64_t>();
    // The follow-up shown in the list is the right eye's last one; a record without a right eye or lens values
    // is listed at 0 rather than hiding the wearer's other records.
    head["eyes"] = GetWearerRecordProc(id, LastFollowUp(FDConnection1(), id, "od"));
    records.push_back(std::move(head));
  }
  return ordered_json{{"wearer_id", WearerId}, {"records", std::move(records)}};
}

// A Track of -1 asks for the last follow-up of either eye, unlike the list, which goes by the
// right eye. Any other number is used as given, even if nothing is stored under it.
ordered_json TDModData::GetWearerRecord(int64_t RecordId, int64_t Track) {
  return GetWearerRecordProc(RecordId, Track == -1 ? LastFollowUp(FDConnection1(), RecordId) : Track);
}

// Saves a record, both its eyes and one follow-up of each, all or nothing: an exception on the way
// leaves before the commit and is reported in the answer. A record_id or eye_id of 0 means a new
// row. For an existing record the wearer and the name must be present but are not written;
// InsertOrUpdateRecord is the one that renames.
ordered_json TDModData::SetWearerRecord(const ordered_json& Rec) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "SetWearerRecord: ", [&] {
    TSQLiteTransaction transaction(FDConnection1());
    int64_t recordId = JSONRequiredInteger(Rec, "record_id");
    const int64_t wearerId = JSONRequiredInteger(Rec, "wearer_id");
    const std::string name = JSONRequiredText(Rec, "record_name");
    const bool newRecord = recordId == 0;
    if (newRecord) {
      FDConnection1().Execute(
          "INSERT INTO records (wearer_id, record_name, record_creation_date, record_print_date, record_export_date) "
          "VALUES (?, ?, ?, '', '')",
          {wearerId, name, TodayAsRecordDate()});
      // The eyes are stored with this id, so it has to be known before the loop.
      recordId = LastInsertId("records");
    }
    auto floatInsert = GetQuery(
        "INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, eyes_lens_value_float, "
        "eyes_lens_type) VALUES (?, ?, ?, ?, 'F')");
    auto intInsert = GetQuery(
        "INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, eyes_lens_value_int, "
        "eyes_lens_type) VALUES (?, ?, ?, ?, 'I')");
    auto textInsert = GetQuery(
        "INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, eyes_lens_value_text, "
        "eyes_lens_type) VALUES (?, ?, ?, ?, 'T')");
    for (const char* member : {"og", "od"}) {
      const ordered_json& eye = JSONRequiredObject(Rec, member);
      // Each eye says its own side: "og" holds the left eye, "od" the right one. Two eyes of one side would leave
      // the record with one of them unreadable.
      if (const std::string side = JSONRequiredText(eye, "eye_eye"); side != member)
        throw std::runtime_error(std::string("the member ") + member + " holds an eye whose eye_eye is \"" + side +
                                 "\", not \"" + member + "\"");
      int64_t eyeId = JSONRequiredInteger(eye, "eye_id");
      std::vector<TSQLValue> values;
      // Table order is the order of the marks in both eye statements.
      for (const auto& c : SavedEyeColumns) values.push_back(EyeValue(eye, c));
      if (eyeId == 0) {
        // The insert wants the record id in front of the 34 values, the update wants the eye id
        // and the record id behind them.
        values.insert(values.begin(), recordId);
        FDConnection1().Execute(EyeInsertSql(), values);
        eyeId = LastInsertId("eyes");
      } else {
        values.emplace_back(eyeId);
        values.emplace_back(recordId);
        // A count other than 1 means the eye belongs to another record or does not exist, and the
        // whole save is dropped. A new record has no eyes yet, so any nonzero eye_id fails here.
        if (FDConnection1().Execute(EyeUpdateSql(), values) != 1)
          throw std::runtime_error("eye " + std::to_string(eyeId) + " is not an eye of record " +
                                   (newRecord ? std::string("(new)") : std::to_string(recordId)));
      }
      // The string_view makes this a comparison of text; two plain char pointers would be compared
      // by address.
      answer[std::string_view(member) == "og" ? "eye_id_L" : "eye_id_R"] = eyeId;
      const ordered_json& lens = JSONRequiredObject(eye, "lens");
      const int64_t number = JSONRequiredInteger(eye, "eyes_lens_number");
      // The follow-up is replaced, not merged. If fields A and B are stored under number 2 and the
      // JSON brings only A, B is gone afterwards; the rows of number 1 stay.
      FDConnection1().Execute("DELETE FROM eyes_lens WHERE eye_id = ? AND eyes_lens_number = ?", {eyeId, number});
      for (const auto& [field, value] : lens.items()) {
        // This member is not a lens field and is passed over before its "T" would be asked for.
        if (SameText(field, "eye_id")) continue;
        // Either case is accepted here, but the insert statements store the capital letter, which
        // is the only form GetWearerRecordProc recognises.
        const std::string type = LowerAscii(JSONRequiredText(value, "T"));
        // The three statements take their four parameters in the same order, so one bind below
        // serves whichever is chosen.
        TSQLiteStatement* insert = nullptr;
        TSQLValue v;
        if (type == "i") {
          insert = &intInsert;
          v = JSONRequiredInteger(value, "V");
        } else if (type == "f") {
          insert = &floatInsert;
          v = JSONFloatToVariant(value, "V");
        } else if (type == "t") {
          insert = &textInsert;
          v = JSONRequiredText(value, "V");
        } else {
          continue;  // a type this server does not store
        }
        insert->BindAll({eyeId, number, field, v});
        insert->Step();
        // The statement is used again for the next field of its type, and for the other eye.
        insert->Reset();
      }
    }
    transaction.Commit();
    // Set only after the commit, so that a new id is not announced for a record that was rolled
    // back.
    answer["record_id"] = recordId;
  });
  return answer;
}

// Success means that the statement ran: an id that matches no row is answered the same way.
ordered_json TDModData::DeleteRecord(int64_t RecordId) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    FDConnection1().Execute("DELETE FROM records WHERE record_id = ?", {RecordId});
    answer["success"] = true;
  });
  return answer;
}

// Position is matched against both the lens number and the topography position, on all eyes of the
// record. The eye rows stay, and later follow-ups keep their numbers: deleting 1 of 0, 1, 2 leaves
// 0 and 2.
ordered_json TDModData::DeleteFollowUp(int64_t RecordId, int64_t Position) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    // Both deletes or neither: a follow-up never keeps its topographies without its lens values.
    TSQLiteTransaction transaction(FDConnection1());
    FDConnection1().Execute(
        "DELETE FROM eyes_lens WHERE eyes_lens_number = ? AND eye_id IN (SELECT eye_id FROM eyes WHERE record_id = ?)",
        {Position, RecordId});
    FDConnection1().Execute(
        "DELETE FROM topographies WHERE position = ? AND eye_id IN (SELECT eye_id FROM eyes WHERE record_id = ?)",
        {Position, RecordId});
    transaction.Commit();
    answer["success"] = true;
  });
  return answer;
}

// An unknown record and a record with NULL notes both give empty text.
ordered_json TDModData::GetRecordNotes(int64_t RecordId) {
  const TSQLValue v = FDConnection1().QueryValue("SELECT record_notes FROM records WHERE record_id = ?", {RecordId});
  const auto* text = std::get_if<std::string>(&v);
  return ordered_json{{"notes", text ? *text : std::string()}};
}

// The text replaces the former notes entirely. Errors pass to the caller as exceptions, and an
// unknown record changes nothing without raising one.
void TDModData::UpdateRecordNotes(int64_t RecordId, const ordered_json& RecordNotes) {
  const std::string notes = JSONRequiredText(RecordNotes, "notes");
  FDConnection1().Execute("UPDATE records SET record_notes = ? WHERE record_id = ?", {notes, RecordId});
}

// The answer's members are the column names of the query, so a column renamed or given an alias
// there changes what clients read.
ordered_json TDModData::ExportOrPrintInfos(int64_t RecordId) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    auto q = GetQuery(
        "SELECT r.record_print_date, r.record_export_date, w.wearer_lastname, w.wearer_firstname, "
        "w.wearer_birthdate FROM records r LEFT JOIN wearers w ON w.wearer_id = r.wearer_id WHERE r.record_id = ?");
    q.Bind(1, RecordId);
    const bool found = q.Step();
    // The column names are known even without a row, so an unknown record answers with the same
    // five members, all empty.
    for (int i = 0; i < q.ColumnCount(); ++i) answer[q.ColumnName(i)] = found ? TextOrEmpty(q, i) : std::string();
  });
  return answer;
}

// Both dates are written each time, so a caller changing one must send the other's current value
// along; empty text clears a date.
void TDModData::UpdateRecordDates(int64_t RecordId, const ordered_json& Infos) {
  const std::string exported = JSONRequiredText(Infos, "LastExport");
  const std::string printed = JSONRequiredText(Infos, "LastPrint");
  // SQLite numbers named parameters by first appearance, so :e, :p and :i take the three values in
  // this order.
  FDConnection1().Execute("update records set record_export_date = :e, record_print_date = :p where record_id = :i",
                          {exported, printed, RecordId});
}

// Answers in the older layout: the eyes as a list in eye_id order, without lens values. Two eyes
// of the same side both appear, unlike in GetWearerRecordProc.
ordered_json TDModData::GetRecord(int64_t RecordID) {
  ordered_json answer = ordered_json::object();
  auto r = GetQuery("SELECT wearer_id, record_id, record_name, record_creation_date FROM records WHERE record_id = ?");
  r.Bind(1, RecordID);
  (void)WriteFirstRowOrNulls(r, answer);
  auto eyes = GetQuery("SELECT * FROM eyes WHERE record_id = ? ORDER BY eye_id");
  eyes.Bind(1, RecordID);
  ordered_json list = ordered_json::array();
  while (eyes.Step()) {
    ordered_json row = ordered_json::object(), eye = ordered_json::object();
    WriteDatasetRow(eyes, row);
    // The eye's key becomes "id", the member InsertOrUpdateRecord looks for to tell a stored eye
    // from a new one.
    for (auto& [column, value] : row.items()) eye[OldEyeMember(column)] = value;
    list.push_back(std::move(eye));
  }
  answer["eyes"] = std::move(list);
  return answer;
}

// Saves a record in the older layout, in one transaction and without touching lens values. An
// existing record is renamed, while its wearer stays as stored. Only the eye members present in
// the JSON are written, so columns left out keep their values on an update and get the table's
// defaults on an insert.
ordered_json TDModData::InsertOrUpdateRecord(const ordered_json& Rec) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    TSQLiteTransaction transaction(FDConnection1());
    const int64_t wearerId = JSONRequiredInteger(Rec, "wearer_id");
    int64_t recordId = JSONRequiredInteger(Rec, "record_id");
    const std::string name = JSONRequiredText(Rec, "record_name");
    if (recordId == 0) {
      FDConnection1().Execute(
          "INSERT INTO records (wearer_id, record_name, record_creation_date, record_print_date, record_export_date) "
          "VALUES (?, ?, ?, '', '')",
          {wearerId, name, TodayAsRecordDate()});
      recordId = LastInsertId("records");
    } else if (FDConnection1().Execute("UPDATE records SET record_name = ? WHERE record_id = ?", {name, recordId}) !=
               1) {
      throw std::runtime_error("no record " + std::to_string(recordId));
    }
    // The member of each eye column in the older layout, and how its value is read.
    std::map<std::string, TEyeColumn> columns;
    // The NULL column has to be left out here: emplace does not replace an existing key, so the
    // float entry added next would be ignored and k_steep_axe would never be read.
    for (const auto& c : SavedEyeColumns)
      if (c.Kind != evNull) columns.emplace(OldEyeMember(std::string(c.Name)), c);
    columns.emplace("k_steep_axe", TEyeColumn{"eye_k_steep_axe", evFloat});
    for (const auto& eye : JSONRequiredArray(Rec, "Eyes")) {
      // An eye without an "id" counts as new, the same as one with 0.
      const int64_t eyeId = eye.contains("id") ? JSONRequiredInteger(eye, "id") : 0;
      // Both forms of the statement grow side by side, since one list of values serves either. An
      // eye with id 7, side "og" and sphere -2.5 gives the set "eye_eye = ?, eye_sphere = ?" and
      // the values record id, "og", -2.5.
      std::string names = "record_id", marks = "?", set;
      std::vector<TSQLValue> values{recordId};
      for (const auto& [member, value] : eye.items()) {
        auto c = columns.find(member);
        if (c == columns.end()) continue;  // the key, the record id, and members of no column
        // The name in the SQL comes from the column table, not from the JSON key; the value itself
        // is bound.
        names += ", " + std::string(c->second.Name);
        marks += ", ?";
        set += (set.empty() ? "" : ", ") + std::string(c->second.Name) + " = ?";
        TEyeColumn read = c->second;
        // The value is read under its older member name but by the kind of its column: "sphere" is
        // looked up in the JSON and read as the float of eye_sphere.
        values.push_back(EyeValue(eye, TEyeColumn{member, read.Kind}));
      }
      if (eyeId == 0) {
        FDConnection1().Execute("INSERT INTO eyes (" + names + ") VALUES (" + marks + ")", values);
      } else {
        // With no known member there is nothing to write, and an UPDATE with an empty SET would be
        // a syntax error.
        if (set.empty()) continue;
        // The record id in front was meant for the insert. The update needs it last, after the eye
        // id, so the example's values become "og", -2.5, 7, record id.
        values.erase(values.begin());
        values.emplace_back(eyeId);
        values.emplace_back(recordId);
        // As in SetWearerRecord, an eye of another record matches no row, and the exception undoes
        // the rename and the eyes already written.
        if (FDConnection1().Execute("UPDATE eyes SET " + set + " WHERE eye_id = ? AND record_id = ?", values) != 1)
          throw std::runtime_error("eye " + std::to_string(eyeId) + " is not an eye of record " +
                                   std::to_string(recordId));
      }
    }
    transaction.Commit();
    answer["record_id"] = recordId;
  });
  return answer;
}
