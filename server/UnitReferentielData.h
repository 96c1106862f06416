#pragma once
// The rows of the lens-catalogue database, taken from the catalogue data compiled into the program.
#include "UnitDModData.h"

[[nodiscard]] TReferentielData ServerReferentielData();
