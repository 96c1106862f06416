#pragma once
// Inputs shared by the computation tests.

#include <cmath>
#include <limits>

#include "UnitCommonTypes.h"
#include "UnitLens.h"
#include "ExampleEye.h"

inline constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// The catalog answers the family and sub-type of a model; the computation reads them at creation.
inline void LoadCatalogOnce() {
  if (LensCatalog.Count() == 0) LensCatalog.Load();
}
