// The fitting catalog's two data packets ("LENSES", then "VISIBILITIES", cut by the part separator).
#include <cstdint>
#include <stdexcept>

#include "FuzzSupport.h"
#include "UnitLens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const auto parts = fuzz::SplitParts(fuzz::AsText(Data, Size), 2);
  TALens catalog;
  try {
    catalog.LoadFromPackets(parts[0], parts[1]);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const TLens& lens : catalog.Items()) {
    (void)catalog.GetName(static_cast<TModel>(lens.lens_id));
    (void)lens.GetRangeByField("diameter");
  }
  return 0;
}
