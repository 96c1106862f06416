// TextToDate and the short-date reader: dates from exports, records and the server.
#include <cstdint>

#include "FuzzSupport.h"
#include "UnitDateUtils.h"
#include "UnitFormatSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const auto text = fuzz::AsText(Data, Size);
  try {
    const TDateTime date = TextToDate(text);
    (void)DateToIsoText(date);
  } catch (const EConvertError&) {
  }
  TDateTime date = 0;
  if (TryStrToDate(text, date)) (void)FormatDateTime("dd/mm/yyyy hh:nn:ss", date);
  return 0;
}
