// Server methods of the full record export and import: one record with its wearer, practitioner, eyes, lens
// values of every follow-up and, on request, its topographies, as one JSON object.
#include <array>

#include "ServerMethodsCommon.h"
#include "UnitCompress.h"

using nlohmann::ordered_json;

namespace {

// The practitioner columns an import takes from "user" (the preferences get their default).
constexpr std::array<std::string_view, 18> ImportedUserColumns{
    "advisor_firstname",    "advisor_lastname",      "advisor_postal_code",
    "advisor_city",         "advisor_country",       "advisor_phone",
    "advisor_phone2",       "advisor_mail",          "advisor_account_number",
    "advisor_notes",        "advisor_qualification", "advisor_text_rigid",
    "advisor_text_pliable", "advisor_text_orthok",   "advisor_text_scleral",
    "advisor_scleral",      "advisor_VOK",           "advisor_quorel_progressive"};

// Selects how ImportedEyeValue reads a member and what it makes of an empty or null one.
enum TImportKind { ikText, ikOptionalText, ikDominant, ikFloat, ikTone };

// Name is both the member read from the exported eye and the column written; it is pasted into the
// SQL text, so it must stay a constant of this code.
struct TImportedEyeColumn {
  std::string_view Name;
  TImportKind Kind;
};

// AddFullImport walks this table once for the column list and once per eye for the values, so its
// order keeps the two aligned. record_id is not listed because the import puts the new record's id
// in front.
constexpr std::array<TImportedEyeColumn, 34> ImportedEyeColumns{{
    {"eye_eye", ikText},
    {"eye_distant_dominant", ikDominant},
    {"eye_sphere", ikFloat},
    {"eye_cylinder", ikFloat},
    {"eye_cylinder_axe", ikFloat},
    {"eye_addition", ikFloat},
    {"eye_glass_eye_distance", ikFloat},
    {"eye_k_flat", ikFloat},
    {"eye_k_flat_axe", ikFloat},
    {"eye_k_flat_excentricity", ikFloat},
    {"eye_k_steep", ikFloat},
    {"eye_k_steep_axe", ikFloat},
    {"eye_k_steep_excentricity", ikFloat},
    {"eye_keratometry_note", ikText},
    {"eye_eyelid_aperture", ikFloat},
    {"eye_pupil_diameter", ikFloat},
    {"eye_cornea_diameter", ikFloat},
    {"eye_lower_pupil_height", ikFloat},
    {"eye_upper_eyelid_overlap", ikFloat},
    {"eye_lower_eyelid_overlap", ikFloat},
    {"eye_previous_lens_name", ikText},
    {"eye_previous_lens_brand", ikText},
    {"eye_previous_lens_bend_radius_flat", ikFloat},
    {"eye_previous_lens_bend_radius_steep", ikFloat},
    {"eye_previous_lens_diameter", ikFloat},
    {"eye_previous_lens_sphere", ikFloat},
    {"eye_previous_lens_cylinder", ikFloat},
    {"eye_previous_lens_cylinder_axe", ikFloat},
    {"eye_previous_lens_addition", ikFloat},
    {"eye_previous_lens_note", ikText},
    {"eye_dvo", ikFloat},
    {"eye_dhiv", ikFloat},
    {"eye_eyelid_tone", ikTone},
    {"eye_other_data", ikOptionalText},
}};

// An exported NULL of the side-dominance flag or of the eyelid tone is "not given" (-1), not a failure; a
// missing member still fails the import.
TSQLValue NotGivenWhenNull(const ordered_json& eye, std::string_view name, bool boolean) {
  // Anything but an object yields end(), so it is reported as a missing member just like an object
  // without the name.
  const auto it = eye.is_object() ? eye.find(std::string(name)) : eye.end();
  if (it == eye.end()) throw std::runtime_error("the member " + std::string(name) + " is missing");
  if (it->is_null()) return int64_t{-1};
  // Stored as an integer, so the column holds 1, 0 or, for "not given", -1.
  if (boolean) return int64_t{JSONRequiredBoolean(eye, name)};
  return JSONRequiredInteger(eye, name);
}

// Turns one member of an exported eye into the value bound for its column; the readers' exceptions
// pass through and end the import.
TSQLValue ImportedEyeValue(const ordered_json& eye, const TImportedEyeColumn& c) {
  switch (c.Kind) {
    case ikText: return JSONRequiredText(eye, c.Name);
    case ikOptionalText: {
      // An eye without other data has an empty object of them: the record stays readable.
      std::string text = JSONOptionalText(eye, c.Name);
      // An empty text, or one of blanks and line breaks only such as " \n", becomes "{}"; any
      // other text is stored unchanged, surrounding blanks included.
      if (text.find_first_not_of(" \t\r\n") == std::string::npos) text = "{}";
      return text;
    }
    case ikDominant: return NotGivenWhenNull(eye, c.Name, true);
    case ikFloat: return JSONFloatToVariant(eye, c.Name);
    case ikTone: return NotGivenWhenNull(eye, c.Name, false);
  }
  return std::monostate{};
}

// The arguments come in the order of the method's row in the REST table: record id, an object
// whose "comment" member holds the text, and the topography flag.
std::optional<ordered_json> FullRecordForExport(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.FullRecordForExport(IntegerArgument(a, 0), JSONRequiredText(a.at(1), "comment"),
                                        a.at(2).get<bool>());
}
std::optional<ordered_json> AddFullImport(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.AddFullImport(a.at(0));
}

constexpr std::array<TServerMethodEntry, 2> Entries{{
    {"FullRecordForExport", &FullRecordForExport},
    {"AddFullImport", &AddFullImport},
}};

// Gives 0 for a column that is missing, null or not an integer. The export relies on this to go on
// from the all-null row of an absent record, wearer or eye without a special case.
int64_t IdOf(const ordered_json& row, const char* column) {
  auto it = row.find(column);
  return it != row.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

}  // namespace

std::span<const TServerMethodEntry> ServerMethodsImportEntries() { return Entries; }

// Follows the ids from record to wearer to user and from each eye to its lens values and
// topographies, so every query needs the rows read before it. An absent row is exported with all
// its columns null, and the answer has the same members either way. Failures are not caught here,
// unlike in AddFullImport.
ordered_json TDModData::FullRecordForExport(int64_t RecordId, const std::string& Comment, bool IncludeTopographies) {
  ordered_json answer = ordered_json::object();
  answer["commentaire"] = Comment;
  // Runs a query expected to give at most one row, binding the values in the order of its question
  // marks.
  auto row = [&](const std::string& sql, const std::vector<TSQLValue>& values) {
    auto q = GetQuery(sql);
    q.BindAll(values);
    ordered_json object;
    (void)WriteFirstRowOrNulls(q, object);
    return object;
  };
  auto rows = [&](const std::string& sql, int64_t id) {
    auto q = GetQuery(sql);
    q.Bind(1, id);
    return AllRows(q);
  };
  answer["record"] = row("SELECT * FROM records WHERE record_id = ?", {RecordId});
  answer["wearer"] = row("SELECT * FROM wearers WHERE wearer_id = ?", {IdOf(answer["record"], "wearer_id")});
  answer["user"] = row("SELECT * FROM advisors WHERE advisor_id = ?", {IdOf(answer["wearer"], "advisor_id")});
  // Should a record have several eyes for one side, the one with the lowest eye_id is exported.
  const std::string eyeSql = "SELECT * FROM eyes WHERE record_id = ? AND eye_eye = ? ORDER BY eye_id LIMIT 1";
  answer["eyel"] = row(eyeSql, {RecordId, std::string("og")});
  answer["eyer"] = row(eyeSql, {RecordId, std::string("od")});
  const int64_t left = IdOf(answer["eyel"], "eye_id");
  const int64_t right = IdOf(answer["eyer"], "eye_id");
  const std::string topoSql = "SELECT * FROM topographies WHERE eye_id = ? ORDER BY topography_id";
  // Without topographies the query is skipped but the member is still written as an empty array,
  // because AddFullImport asks for both arrays.
  answer["topos_right"] = IncludeTopographies ? rows(topoSql, right) : ordered_json::array();
  answer["topos_left"] = IncludeTopographies ? rows(topoSql, left) : ordered_json::array();
  const std::string lensSql = "SELECT * FROM eyes_lens WHERE eye_id = ? ORDER BY rowid";
  answer["eye_lens_right"] = rows(lensSql, right);
  answer["eye_lens_left"] = rows(lensSql, left);
  return answer;
}

// Writes the export back as new rows, parents first, since each insert needs the id of the one
// before: advisor, wearer, record, eyes, then lens values and topographies. A failure is returned
// as "error" beside the ids already put into the answer. A caller must therefore look for "error"
// first: those ids may belong to rows that were never committed.
ordered_json TDModData::AddFullImport(const ordered_json& WearerRecord) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    const ordered_json& in = WearerRecord;
    TSQLiteTransaction transaction(FDConnection1());
    auto& db = FDConnection1();

    // 0 asks for a new advisor built from "user"; any other number is taken as the advisor's id
    // and "user" is not read.
    int64_t advisorId = JSONRequiredInteger(in, "target_user");
    if (advisorId == 0) {
      const ordered_json& user = JSONRequiredObject(in, "user");
      std::string columns, marks;
      std::vector<TSQLValue> values;
      // Names, marks and values grow together, so the nth mark always belongs to the nth column;
      // two columns would give "advisor_firstname, advisor_lastname" and "?, ?".
      for (auto c : ImportedUserColumns) {
        columns += (columns.empty() ? "" : ", ") + std::string(c);
        marks += marks.empty() ? "?" : ", ?";
        values.emplace_back(JSONRequiredText(user, c));
      }
      db.Execute("INSERT INTO advisors (" + columns + ") VALUES (" + marks + ")", values);
      advisorId = LastInsertId("advisors");
    }
    answer["advisor_id"] = advisorId;

    int64_t wearerId = JSONRequiredInteger(in, "target_wearer");
    // The advisor id is used only for a new wearer; an existing one, given by a non-zero
    // target_wearer, keeps the advisor it has.
    if (wearerId == 0) {
      const ordered_json& wearer = JSONRequiredObject(in, "wearer");
      db.Execute(
          "INSERT INTO wearers (advisor_id, wearer_firstname, wearer_lastname, wearer_birthdate, wearer_notes) "
          "VALUES (?, ?, ?, ?, ?)",
          {advisorId, JSONRequiredText(wearer, "wearer_firstname"), JSONRequiredText(wearer, "wearer_lastname"),
           JSONRequiredText(wearer, "wearer_birthdate"), JSONRequiredText(wearer, "wearer_notes")});
      wearerId = LastInsertId("wearers");
    }
    answer["wearer_id"] = wearerId;

    const ordered_json& record = JSONRequiredObject(in, "record");
    // The export's comment is appended to the notes: "dry eye" with the comment "copy" is stored
    // as "dry eye | copy". The separator is written even when either part is empty.
    db.Execute(
        "INSERT INTO records (wearer_id, record_name, record_creation_date, record_notes, record_print_date, "
        "record_export_date) VALUES (?, ?, ?, ?, ?, ?)",
        {wearerId, JSONRequiredText(record, "record_name"), JSONRequiredText(record, "record_creation_date"),
         JSONRequiredText(record, "record_notes") + " | " + JSONRequiredText(in, "commentaire"),
         JSONRequiredText(record, "record_print_date"), JSONRequiredText(record, "record_export_date")});
    const int64_t recordId = LastInsertId("records");
    answer["record_id"] = recordId;

    // Starting with record_id lets the loop put a comma before every name; the 34 table columns
    // make 35 names and 35 marks.
    std::string columns = "record_id", marks = "?";
    for (const auto& c : ImportedEyeColumns) {
      columns += ", " + std::string(c.Name);
      marks += ", ?";
    }
    const std::string eyeInsert = "INSERT INTO eyes (" + columns + ") VALUES (" + marks + ")";
    // Index 0 is left and 1 is right in every loop below; lens values and topographies find their
    // eye through it.
    int64_t eyeIds[2] = {0, 0};  // left, right
    for (int side = 0; side < 2; ++side) {
      const ordered_json& eye = JSONRequiredObject(in, side == 0 ? "eyel" : "eyer");
      // "eyel" is the left eye and "eyer" the right one: an eye that says otherwise is refused.
      const std::string own = JSONRequiredText(eye, "eye_eye"), expected = side == 0 ? "og" : "od";
      // An empty eye_eye is accepted, because the member's name already tells the side.
      if (!own.empty() && own != expected)
        throw std::runtime_error(std::string("the member ") + (side == 0 ? "eyel" : "eyer") +
                                 " holds an eye whose eye_eye is \"" + own + "\", not \"" + expected + "\"");
      // The record id goes first to match the first column of eyeInsert.
      std::vector<TSQLValue> values{recordId};
      for (const auto& c : ImportedEyeColumns) values.push_back(ImportedEyeValue(eye, c));
      db.Execute(eyeInsert, values);
      eyeIds[side] = LastInsertId("eyes");
    }

    // Prepared once and reused for the lens values of both eyes.
    auto lensInsert = GetQuery(
        "INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, eyes_lens_value_int, "
        "eyes_lens_value_float, eyes_lens_value_text, eyes_lens_type) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // Takes exactly seven values in the column order of the statement. Step runs the insert, and
    // Reset must follow because SQLite refuses new bindings on a statement that has been stepped
    // and not reset.
    auto insertLens = [&](const std::vector<TSQLValue>& values) {
      lensInsert.BindAll(values);
      lensInsert.Step();
      lensInsert.Reset();
    };
    for (int side = 0; side < 2; ++side) {
      for (const auto& value : JSONRequiredArray(in, side == 0 ? "eye_lens_left" : "eye_lens_right")) {
        const int64_t number = JSONRequiredInteger(value, "eyes_lens_number");
        const std::string type = JSONRequiredText(value, "eyes_lens_type");
        const std::string field = JSONRequiredText(value, "eyes_lens_field_name");
        const TSQLValue integer = JSONIntegerToVariant(value, "eyes_lens_value_int");
        const TSQLValue real = JSONFloatToVariant(value, "eyes_lens_value_float");
        const TSQLValue text = JSONStringToVariant(value, "eyes_lens_value_text");
        // Null when the exported text is NULL; the material lookup is then skipped and the row is
        // stored as it came.
        const auto* name = std::get_if<std::string>(&text);
        // Older exports name the material; this installation stores a material code and a colour code.
        if (const TMaterialCode* code =
                type == "T" && field == "material" && name ? FindMaterialCode(*name) : nullptr) {
          // One exported value becomes two rows with the same number, integer, float and type,
          // differing in field name and text. A material that FindMaterialCode does not know takes
          // the other branch and keeps its exported name.
          insertLens({eyeIds[side], number, std::string("material"), integer, real, std::string(code->Material), type});
          insertLens(
              {eyeIds[side], number, std::string("material_color"), integer, real, std::string(code->Colour), type});
        } else {
          insertLens({eyeIds[side], number, field, integer, real, text, type});
        }
      }
    }

    // The eye column is written from the side, as "OD" or "OS", not read from the export; the eyes
    // table uses "od" and "og" instead.
    for (int side = 1; side >= 0; --side) {
      const char* member = side == 1 ? "topos_right" : "topos_left";
      // Starts at -1 for each eye, so a first topography without a position gets 0.
      int64_t position = -1;
      std::size_t number = 0;
      for (const auto& topo : JSONRequiredArray(in, member)) {
        // Counts from 1 and serves only the error text below.
        ++number;
        auto p = topo.find("position");
        // A missing or null position continues from the previous one: 4, null, null is stored as
        // 4, 5, 6.
        position = p != topo.end() && !p->is_null() ? JSONStrictInteger(*p, "position") : position + 1;
        const std::string text = JSONRequiredText(topo, "topography");
        // A topography that does not unpack within the bound could never be read again: the whole import is
        // refused instead of storing it.
        try {
          (void)DecompressString(text);
        } catch (const EZDecompressionError& e) {
          // Names the topography by count and member, for instance number 2 of topos_left, as the
          // decompression message alone would not tell which one failed.
          throw std::runtime_error("the topography " + std::to_string(number) + " of " + member +
                                   " is no readable compressed text: " + e.what());
        }
        // A topographer kind exported as NULL stays NULL (it reads back as 0).
        db.Execute("INSERT INTO topographies (eye_id, position, topography, eye, topograph_id) VALUES (?, ?, ?, ?, ?)",
                   {eyeIds[side], position, text, std::string(side == 1 ? "OD" : "OS"),
                    JSONIntegerToVariant(topo, "topograph_id")});
      }
    }
    // Reached only when every insert has succeeded, as any exception leaves the lambda before it;
    // keep it the last step.
    transaction.Commit();
  });
  return answer;
}
