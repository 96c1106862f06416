#pragma once
// Inputs shared by the computation tests.

#include <cmath>
#include <limits>

#include "UnitCommonTypes.h"
#include "UnitLens.h"

inline constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// The catalog answers the family and sub-type of a model; the computation reads them at creation.
inline void LoadCatalogOnce() {
  if (LensCatalog.Count() == 0) LensCatalog.Load();
}

// The eye of the worked example: a first lens on a toric cornea, every adjustment 0, no geometry chosen.
inline TValuesIN ExampleEye(TModel Model) {
  TValuesIN v{};
  v.Initialize(0);
  v.Model = Model;
  v.CR = 7.8f;
  v.CE = 0.5f;
  v.CRs = 7.6f;
  v.CEs = 0.45f;
  v.Sph = -3;
  v.Cyl = -0.75f;
  v.diameter = 10.8f;
  v.OrthoK.aDiaT = 10.8f;
  v.GeomDef = 255;
  return v;
}
