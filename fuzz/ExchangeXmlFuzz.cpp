// The exchange-XML reader: a topography document from the channel, a file or the server.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "UnitEyeValues.h"
#include "UnitXmlUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string text(fuzz::AsText(Data, Size));
  TEyeValues values;
  values.LdXMLFromText(DecodeXmlFileBytes(text), false);
  return 0;
}
