#include "UnitTopographs.h"

void FillComboTopographList(std::vector<TItemCombo>& Combo, bool WithNone) {
  Combo.clear();
  for (const auto& row : TopographTable)
    if (row.Kind != toNone || WithNone) Combo.push_back(TItemCombo{row.DisplayName, row.Id});
}
