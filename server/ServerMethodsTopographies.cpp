// Server methods of stored topographies and of the advisory record locks.
#include <algorithm>
#include <array>

#include "ServerMethodsCommon.h"

using nlohmann::ordered_json;

namespace {

std::optional<ordered_json> InsertOrUpdateTopography(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.InsertOrUpdateTopography(a.at(0));
}
std::optional<ordered_json> LoadTopography(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.LoadTopography(IntegerArgument(a, 0), IntegerArgument(a, 1));
}
std::optional<ordered_json> DeleteTopography(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.DeleteTopography(IntegerArgument(a, 0), IntegerArgument(a, 1));
}
std::optional<ordered_json> IsLockedRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.IsLockedRecord(IntegerArgument(a, 0));
}
std::optional<ordered_json> LockRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  m.DModData.LockRecord(IntegerArgument(a, 0), IntegerArgument(a, 1), m.Station);
  return std::nullopt;
}
std::optional<ordered_json> UnLockRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  m.DModData.UnLockRecord(IntegerArgument(a, 0), m.Station);
  return std::nullopt;
}
std::optional<ordered_json> IsLockedRecordsByUser(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return ordered_json(m.DModData.IsLockedRecordsByUser(IntegerArgument(a, 0)));
}

constexpr std::array<TServerMethodEntry, 7> Entries{{
    {"InsertOrUpdateTopography", &InsertOrUpdateTopography},
    {"LoadTopography", &LoadTopography},
    {"DeleteTopography", &DeleteTopography},
    {"IsLockedRecord", &IsLockedRecord},
    {"LockRecord", &LockRecord},
    {"UnLockRecord", &UnLockRecord},
    {"IsLockedRecordsByUser", &IsLockedRecordsByUser},
}};

}  // namespace

std::span<const TServerMethodEntry> ServerMethodsTopographiesEntries() { return Entries; }

ordered_json TDModData::InsertOrUpdateTopography(const ordered_json& Topography) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    const int64_t id = JSONRequiredInteger(Topography, "topography_id");
    const int64_t eyeId = JSONRequiredInteger(Topography, "eye_id");
    const int64_t position = JSONRequiredInteger(Topography, "position");
    const int64_t topograph = JSONRequiredInteger(Topography, "topograph_id");
    const std::string eye = JSONRequiredText(Topography, "eye");
    const std::string text = JSONRequiredText(Topography, "topography");
    // One transaction: a failed insert keeps the topography it was to replace.
    TSQLiteTransaction transaction(FDConnection1());
    if (id == 0) {
      FDConnection1().Execute("DELETE FROM topographies WHERE eye_id = ? AND position = ?", {eyeId, position});
      FDConnection1().Execute(
          "INSERT INTO topographies (eye_id, topography, eye, topograph_id, position) VALUES (?, ?, ?, ?, ?)",
          {eyeId, text, eye, topograph, position});
      transaction.Commit();
      answer["topography_id"] = LastInsertId("topographies");
    } else {
      // A stored row rewritten in place; it stays the only one of its eye and position.
      if (FDConnection1().Execute(
              "UPDATE topographies SET eye_id = ?, topography = ?, eye = ?, topograph_id = ?, position = ? "
              "WHERE topography_id = ?",
              {eyeId, text, eye, topograph, position, id}) != 1)
        throw std::runtime_error("no topography " + std::to_string(id));
      FDConnection1().Execute("DELETE FROM topographies WHERE eye_id = ? AND position = ? AND topography_id <> ?",
                              {eyeId, position, id});
      transaction.Commit();
      answer["topography_id"] = id;
    }
  });
  return answer;
}

ordered_json TDModData::LoadTopography(int64_t EyeId, int64_t Position) {
  auto q = GetQuery(
      "SELECT topography_id, position, topograph_id, eye, topography FROM topographies "
      "WHERE eye_id = ? AND position = ? ORDER BY topography_id DESC LIMIT 1");
  q.BindAll({EyeId, Position});
  if (!q.Step()) return ordered_json{{"error", "aucune topographie"}};
  return ordered_json{{"topography_id", q.Int(0)}, {"eye_id", EyeId},
                      {"position", q.Int(1)},      {"topograph_id", q.IsNull(2) ? int64_t{0} : q.Int(2)},
                      {"eye", TextOrEmpty(q, 3)},  {"topography", TextOrEmpty(q, 4)}};
}

ordered_json TDModData::DeleteTopography(int64_t EyeId, int64_t Position) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    FDConnection1().Execute("DELETE FROM topographies WHERE eye_id = ? AND position = ?", {EyeId, Position});
    answer["success"] = true;
  });
  return answer;
}

std::string CallerStation(const char* HeaderValue, const std::string& PeerAddress) {
  if (!HeaderValue) return PeerAddress;
  const std::string_view value(HeaderValue);
  const bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (value.empty() || value.size() > StationHeaderLimit || !printable) return PeerAddress;
  return std::string(value);
}

void AddLockStations(TSQLiteDatabase& db) {
  auto columns = db.Prepare("PRAGMA table_info(advisors_records)");
  while (columns.Step())
    if (columns.Text(1) == "station") return;
  db.Execute("ALTER TABLE advisors_records ADD COLUMN station TEXT");
}

ordered_json TDModData::IsLockedRecord(int64_t RecordId) {
  auto first = GetQuery(
      "SELECT advisor_id, station FROM advisors_records WHERE record_id = ? ORDER BY id_advisor_record LIMIT 1");
  first.Bind(1, RecordId);
  if (!first.Step()) return ordered_json{{"locked", false}};
  auto q = GetQuery("SELECT advisor_firstname, advisor_lastname FROM advisors WHERE advisor_id = ?");
  q.Bind(1, first.Int(0));
  const std::string name = q.Step() ? TextOrEmpty(q, 0) + " " + TextOrEmpty(q, 1) : std::string();
  ordered_json answer{{"locked", true}, {"advisor", name}};
  // Where the record is open, when the row knows it; a client that does not look for it reads the rest alone.
  if (!first.IsNull(1)) answer["station"] = first.Text(1);
  return answer;
}

void TDModData::LockRecord(int64_t RecordId, int64_t UserId, const std::string& Station) {
  // Under the data-module lock the test and the insert are one step. A station that holds a row already changes
  // nothing (whoever asks); another station adds its own, so that the record stays marked while any station has
  // it open, and the first holder is still the one named.
  if (FDConnection1().QueryInt("SELECT count(*) FROM advisors_records WHERE record_id = ? AND "
                               "(station = ? OR (station IS NULL AND ? = ''))",
                               {RecordId, Station, Station}) > 0)
    return;
  // The practitioner must exist, as the row's reference says (an unknown one fails the insert).
  if (Station.empty())
    FDConnection1().Execute("INSERT INTO advisors_records (advisor_id, record_id) VALUES (?, ?)", {UserId, RecordId});
  else
    FDConnection1().Execute("INSERT INTO advisors_records (advisor_id, record_id, station) VALUES (?, ?, ?)",
                            {UserId, RecordId, Station});
}

void TDModData::UnLockRecord(int64_t RecordId, const std::string& Station) {
  // Another station's row stays: that station still has the record open. Rows that name no station were written
  // before stations were kept (or by a caller that names none); any unlock removes them, as it always did.
  FDConnection1().Execute("DELETE FROM advisors_records WHERE record_id = ? AND (station IS NULL OR station = ?)",
                          {RecordId, Station});
}

bool TDModData::IsLockedRecordsByUser(int64_t WearerID) {
  return FDConnection1().QueryInt(
             "SELECT count(*) FROM advisors_records ar JOIN records r ON r.record_id = ar.record_id "
             "WHERE r.wearer_id = ?",
             {WearerID}) > 0;
}
