#pragma once
// The record's stored values as this station last read or wrote them (GetWearerRecord's answer), so that a save
// can tell whether another station stored the record since: then the practitioner is asked before anything is
// overwritten.
#include <cstdint>

#include <nlohmann/json.hpp>

class TRecordAsRead {
 public:
  using json = nlohmann::ordered_json;

  // The answer of GetWearerRecord, as read (its eyes: every stored column, the follow-up and its lens values).
  void Read(const json& Answer);
  void Forget() { FEyes = json(); }
  bool Known() const { return FEyes.is_object(); }
  // Whether Stored, GetWearerRecord's answer now for follow-up Position, holds other values than were read: an eye's
  // columns differ, or the lens values of that follow-up (when Position is the one read; for a follow-up not read,
  // being created here, any lens value stored is another station's). Unknown (nothing read): false.
  bool ChangedSince(const json& Stored, std::int32_t Position) const;

 private:
  json FEyes;  // {"og": ..., "od": ...} as read
  std::int32_t FPosition = 0;
};
