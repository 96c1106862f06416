#pragma once
// Whole numbers read from a topographer's export, where a garbled file may hold any float.
#include <cmath>
#include <cstdint>

// The integer part, as the exchange XML reader keeps it; 0 for a value no 32-bit integer holds.
inline std::int32_t IntegerPart(float V) {
  if (!std::isfinite(V) || std::fabs(V) >= 2147483647.0f) return 0;
  return std::int32_t(std::trunc(V));
}

// The nearest whole number (halves to even); 0 for a value no 32-bit integer holds.
inline std::int32_t NearestOrZero(double V) {
  if (!std::isfinite(V) || std::fabs(V) >= 2147483647.0) return 0;
  return std::int32_t(std::nearbyint(V));
}

// An axis in whole degrees: the nearest one, since the Single of 90 degrees may lie just below 90.
inline std::int32_t AxisDegrees(float V) { return NearestOrZero(V); }
