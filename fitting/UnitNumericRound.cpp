/*
 * Snaps a value to a step grid, counting steps in double precision.
 */
#include "UnitNumericRound.h"

#include <cmath>

float NumericRound(float Value, float Min, float Max, float Step) {
  if (Step == 0.0f || std::isnan(Step) || std::isnan(Value)) return Value;
  if (std::isnan(Min) || (Min < 0.0f && Max > 0.0f)) Min = 0.0f;
  const double b = (static_cast<double>(Value) - Min) / Step;
  // nearbyint rounds halves to even under the default rounding mode.
  const double nearest = std::nearbyint(b);
  // At b = 3.5 nearest is 4, 0.5 away, so floor gives 3.
  const double n = std::fabs(b - nearest) < 0.4999 ? nearest : std::floor(b);
  return static_cast<float>(Min + static_cast<double>(Step) * n);
}
