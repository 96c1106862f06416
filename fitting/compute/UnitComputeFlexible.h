#pragma once
// Soft lenses have no computation: the profile stays at the 36 zero points the base class sets, the picture black.

#include "UnitVuskCompute.h"

class TComputeLensFlexible : public TComputeLens {
 public:
  using TComputeLens::TComputeLens;

  void ComputeData(bool Trace) override;
  void ComputeGraphData(bool Trace) override;
};
