// One Keratron export file: the first byte picks the reader (".Pat", ".PUP", ".ZLB", ".XLB", ".ALB", ".TLB"), the
// rest is the file.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "UnitKeratron.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const int kind = Data[0] % 6;
  const auto file =
      fuzz::WriteScratchFile(std::string("EXAM.") + KeratronFileNodes[kind], fuzz::AsText(Data + 1, Size - 1));
  TKeratronExport e;
  try {
    switch (kind) {
      case 0: e.Pat = ReadPatFile(file); break;
      case 1: e.Pup = ReadPupFile(file); break;
      default: e.Rings[kind - 2] = ReadRingFile(file, kind == 3); break;
    }
  } catch (const std::runtime_error&) {
    return 0;
  }
  (void)KeratronEyeValues(e);
  return 0;
}
