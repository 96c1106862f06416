/*
 * Both computation steps return at once, ignoring Trace and changing no state.
 */
#include "UnitComputeFlexible.h"

void TComputeLensFlexible::ComputeData(bool) {}

void TComputeLensFlexible::ComputeGraphData(bool) {}
