#include "UnitTopographs.h"

std::string TopographTextKey(std::int32_t Id) {
  // "Autre" and "Pas de topographe" are words of the interface language; the others are product names, which
  // the table lacks and so show as they are.
  if (Id == toOther) return "TopographOther";
  if (Id == toNone) return "TopographNone";
  for (const auto& row : TopographTable)
    if (row.Id == Id) return row.DisplayName;
  return {};
}

void FillComboTopographList(std::vector<TItemCombo>& Combo, bool WithNone) {
  Combo.clear();
  for (const auto& row : TopographTable)
    if (row.Kind != toNone || WithNone)
      Combo.push_back(TItemCombo{TranslateConstant(TopographTextKey(row.Id)), row.Id});
}
