// The record-JSON reader from an already parsed document: a record of the server's answer, parsed as the client
// parses answers.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "RestEnvelope.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitLens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool loaded = (LensCatalog.Load(), true);
  (void)loaded;
  const auto text = fuzz::AsText(Data, Size);
  nlohmann::ordered_json record;
  try {
    record = RestParseJson(text);
  } catch (const ERestError&) {
    return 0;
  }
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
