// A whole Keratron examination: the six files (".Pat", ".PUP", ".ZLB", ".XLB", ".ALB", ".TLB", cut by the part
// separator), read as a set and made into the topography of the exchange XML.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "UnitKeratron.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const auto parts = fuzz::SplitParts(fuzz::AsText(Data, Size), 6);
  std::vector<std::filesystem::path> files;
  for (std::size_t k = 0; k < 6; ++k)
    files.push_back(fuzz::WriteScratchFile(std::string("EXAM0001.") + KeratronFileNodes[k], parts[k]));
  try {
    const TKeratronExport e = ReadKeratronFiles(files);
    (void)KeratronEyeValues(e);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
