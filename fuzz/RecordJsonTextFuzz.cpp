// The record-JSON reader from the text (where duplicate keys are seen).
#include <cstdint>

#include "FuzzSupport.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitLens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool loaded = (LensCatalog.Load(), true);
  (void)loaded;
  TEyeData left(true), right(true);
  right.EyeSide = esRight;
  try {
    JsonTextToRecord(fuzz::AsText(Data, Size), left, right);
  } catch (const ERecordJsonError&) {
    return 0;
  }
  // An eye that was read is written again as the client would send it.
  (void)left.RecordToJsonText(right);
  return 0;
}
