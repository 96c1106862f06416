// The record-JSON reader from an already parsed document (the server's answers reach it this way).
#include <cstdint>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitLens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool loaded = (LensCatalog.Load(), true);
  (void)loaded;
  const auto text = fuzz::AsText(Data, Size);
  const nlohmann::ordered_json record = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (record.is_discarded()) return 0;
  TEyeData left(true), right(true);
  right.EyeSide = esRight;
  try {
    JsonToRecord(record, left, right);
  } catch (const ERecordJsonError&) {
    return 0;
  }
  (void)right.RecordToJson(left);
  return 0;
}
