// The number readers of foundation: decimal texts with '.' or ',' from the station, the catalog and exports.
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "UnitFormatSettings.h"
#include "UnitMath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const auto text = fuzz::AsText(Data, Size);
  double value = 0;
  (void)TryStrToFloat(text, value);
  (void)StrToFloatDef(text, 0);
  try {
    (void)StrToFloat(text);
  } catch (const EConvertError&) {
  }
  (void)ToLocalDecimal(text);
  (void)VariantToSingle(std::optional<std::string>(text));
  return 0;
}
