// Server methods of stored topographies and of the advisory record locks.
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
  m.DModData.LockRecord(IntegerArgument(a, 0), IntegerArgument(a, 1));
  return std::nullopt;
}
std::optional<ordered_json> UnLockRecord(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  m.DModData.UnLockRecord(IntegerArgument(a, 0));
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

ordered_json TDModData::IsLockedRecord(int64_t RecordId) {
  const TSQLValue holder = FDConnection1().QueryValue(
      "select advisor_id from advisors_records where record_id = ? ORDER BY id_advisor_record LIMIT 1", {RecordId});
  if (std::holds_alternative<std::monostate>(holder)) return ordered_json{{"locked", false}};
  auto q = GetQuery("SELECT advisor_firstname, advisor_lastname FROM advisors WHERE advisor_id = ?");
  q.Bind(1, holder);
  const std::string name = q.Step() ? TextOrEmpty(q, 0) + " " + TextOrEmpty(q, 1) : std::string();
  return ordered_json{{"locked", true}, {"advisor", name}};
}

void TDModData::LockRecord(int64_t RecordId, int64_t UserId) {
  // Under the data-module lock the test and the insert are one step: the first caller holds the lock.
  if (IsLockedRecord(RecordId).at("locked").get<bool>()) return;
  FDConnection1().Execute("INSERT INTO advisors_records (advisor_id, record_id) VALUES (?, ?)", {UserId, RecordId});
}

void TDModData::UnLockRecord(int64_t RecordId) {
  FDConnection1().Execute("DELETE FROM advisors_records WHERE record_id = ?", {RecordId});
}

bool TDModData::IsLockedRecordsByUser(int64_t WearerID) {
  return FDConnection1().QueryInt(
             "SELECT count(*) FROM advisors_records ar JOIN records r ON r.record_id = ar.record_id "
             "WHERE r.wearer_id = ?",
             {WearerID}) > 0;
}
