/*
 * Keeps the two eyes of a record's answer and compares them with a later answer. Read() must come
 * first, since without it ChangedSince() reports no change. Stored columns are always compared,
 * lens values according to the follow-up.
 */
#include "RecordAsRead.h"

namespace {

using json = nlohmann::ordered_json;

// A missing member gives a shared null, so lookups can be chained. Otherwise the result points
// into Object, which must outlive it.
const json& Member(const json& Object, const char* Name) {
  static const json none;
  if (!Object.is_object()) return none;
  const auto it = Object.find(Name);
  return it == Object.end() ? none : *it;
}

// The eye's stored columns without its follow-up and lens values.
json Columns(const json& Eye) {
  if (!Eye.is_object()) return Eye;
  json columns = Eye;
  columns.erase("lens");
  columns.erase("eyes_lens_number");
  return columns;
}

bool NoLensValues(const json& Lens) { return Lens.is_null() || (Lens.is_object() && Lens.empty()); }

}  // namespace

void TRecordAsRead::Read(const json& Answer) {
  FEyes = json::object();
  for (const char* side : {"og", "od"}) FEyes[side] = Member(Answer, side);
  // The follow-up is taken from the "od" eye alone; a missing or non-integer number counts as 0.
  const json& number = Member(Member(Answer, "od"), "eyes_lens_number");
  FPosition = number.is_number_integer() ? number.get<std::int32_t>() : 0;
}

bool TRecordAsRead::ChangedSince(const json& Stored, std::int32_t Position) const {
  if (!Known()) return false;
  for (const char* side : {"og", "od"}) {
    const json& before = Member(FEyes, side);
    const json& now = Member(Stored, side);
    if (Columns(before) != Columns(now)) return true;
    const json& lens = Member(now, "lens");
    // Read at follow-up 2 and saved at 2, the lens values must be equal. Saved at 3, any lens
    // value already stored is a change.
    if (Position == FPosition ? Member(before, "lens") != lens : !NoLensValues(lens)) return true;
  }
  return false;
}
