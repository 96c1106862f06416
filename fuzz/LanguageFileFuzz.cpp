// The ".lng" translation file.
#include <cstdint>

#include "FuzzSupport.h"
#include "UnitTranslations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const TLanguageTable table = ParseLanguageText(fuzz::AsText(Data, Size));
  // at throws for a key that Keys lists but Constants lacks, and nothing here catches it.
  for (const auto& key : table.Keys) (void)table.Constants.at(key);
  return 0;
}
