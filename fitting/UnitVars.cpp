#include "UnitVars.h"

#include <cmath>

void SetTabOrders(std::span<ITabOrderSink* const> Controls) {
  int order = 0;
  for (ITabOrderSink* control : Controls) control->SetTabOrder(order++);
}

float NaNToZero(float Value) { return std::isnan(Value) ? 0.0f : Value; }

float RoundToStep(bool Enabled, float Value, float Step) {
  if (!Enabled || std::isnan(Value) || std::isnan(Step) || !(Step > 0.0f)) return Value;
  // nearbyint rounds halves to even under the default rounding mode, as the original's Round did.
  const long double quotient = static_cast<long double>(Value) / static_cast<long double>(Step);
  return static_cast<float>(static_cast<long double>(Step) * std::nearbyint(quotient));
}
