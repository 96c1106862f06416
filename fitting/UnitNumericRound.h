#pragma once

// Rounding of a value to the step grid of a numeric editor. The eye data model rounds stored lens
// parameters with it and the client's numeric editor rounds what the practitioner types, so both
// land on the same grid.

// Puts Value on the grid Min + n * Step. The grid passes through 0 when the range runs from below 0
// to above 0, and also when Min is not set (NaN), as the catalog leaves some bounds empty. A value
// within 0.0001 of a half step goes to the lower grid point. Value comes back unchanged when Step is
// 0 or not set, or when Value is NaN. No clamping to [Min, Max].
float NumericRound(float Value, float Min, float Max, float Step);
