#pragma once
// Tear-layer profiles whose values tell where they were read, for the chart and picture tests.

#include "UnitComputeTypes.h"

#include <vector>

// Profiles whose thickness tells where it was read: element * 100 + point; distances point * 0.2 mm.
inline std::vector<TFluoData> EncodedProfiles(int Count = 256) {
  std::vector<TFluoData> d(static_cast<std::size_t>(Count));
  for (int e = 0; e < Count; ++e)
    for (std::size_t p = 0; p < ProfilePointCount; ++p)
      d[std::size_t(e)].Fluo[p] = {float(p) * 0.2f, float(e * 100 + int(p))};
  return d;
}
