#pragma once
// The eye of the worked example, the computation input that the computation tests, the frame tests, the benches
// and the screens program start from.
#include "UnitCommonTypes.h"

// A first lens on a toric cornea (flat 7.8 mm e 0.5, steep 7.6 mm e 0.45, sphere -3, cylinder -0.75, diameter
// 10.8), every adjustment 0, no geometry chosen.
TValuesIN ExampleEye(TModel Model);
