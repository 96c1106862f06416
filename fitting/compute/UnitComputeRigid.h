#pragma once
// Rigid gas-permeable lens: the back surface laid out zone by zone by the design rule of its catalog model, and
// the tear layer under it at 26 points of a meridian.

#include <array>
#include <cstddef>

#include "UnitVuskCompute.h"

// Eccentricity of the lens's zones for the aspheric models, by base radius: 6.40 mm to 9.80 mm in steps of
// 0.05 mm.
constexpr std::size_t LensEccLadderSize = 69;
extern const std::array<float, LensEccLadderSize> LensEccLadder;
// The ladder's value for a base radius within 0.001 mm of one of its radii; 0 for any other radius.
float LensEccOf(float R0);

// Layout of the back surface along a meridian: optic-zone diameter and the radial widths of the zones R1 to R3
// (mm), and the eccentricity added to the zones.
struct TRigidLayout {
  float DZ, W1, W2, W3, LensEcc;
  // False for a model or diameter the design rules do not cover: no simulation exists for that lens.
  bool HasRule() const;
};
TRigidLayout RigidLayout(TModel Model, float Diameter, float R0);

// The flat value when the steep one is missing; otherwise the value along Angle (degrees) between the flat
// (0 degrees) and steep (90 degrees) values.
float MeridianValue(float Flat, float Steep, float Angle);

class TComputeLensRigid : public TComputeLens {
 public:
  using TComputeLens::TComputeLens;

  void ComputeData(bool Trace) override;
  void ComputeGraphData(bool Trace) override;

 private:
  bool FDebug = false;
};
