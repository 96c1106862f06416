#include "UnitReferentielData.h"

// The catalogue rows (lenses, materials, visibility flags) come from the catalogue packets; until they are wired
// in, the catalogue database holds its tables without rows.
TReferentielData ServerReferentielData() { return {}; }
