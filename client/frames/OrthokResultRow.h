#pragma once
// A row of the computed parameters of an orthokeratology lens, as both orthokeratology frames show them: the
// results "CZ", "M", "A", "PZ", "CZs", "PZs" in read-only editors named "Edit" + result + the row's suffix, and
// the caption of M, which reads "H" for a lens of the other sub-type.

#include <array>
#include <string_view>

#include "UnitCommonTypes.h"

class QLabel;
class QString;
class QWidget;
class TEditNumeric;
class TEyeData;

struct TOrthokResultRow {
  // The results in the order of the eye's result sets.
  static constexpr std::array<std::string_view, 6> Names = {"CZ", "M", "A", "PZ", "CZs", "PZs"};

  TEditNumeric* CZ = nullptr;
  TEditNumeric* M = nullptr;
  TEditNumeric* A = nullptr;
  TEditNumeric* PZ = nullptr;
  TEditNumeric* CZs = nullptr;
  TEditNumeric* PZs = nullptr;
  QLabel* LabelM = nullptr;

  // Made inside Parent, for the caller to place: 2 decimals, M in dioptres, the zones in millimetres, A without
  // a unit; the caption "M" named LabelName. The editors are made, and so take the focus, in the order of
  // TabOrder (names of Names).
  static TOrthokResultRow Build(QWidget* Parent, const QString& Suffix, const char* LabelName,
                                const std::array<std::string_view, 6>& TabOrder = Names);
  // The editors in the order of Names.
  std::array<TEditNumeric*, 6> Editors() const { return {CZ, M, A, PZ, CZs, PZs}; }
  // The caption of M for the model's sub-type.
  void ShowModel(TModel Model) const;
  // The steep meridian's parameters shown or hidden.
  void ShowToric(bool Toric) const;
  bool ToricShown() const;
  // The eye's values of the results (without suffix: the chosen result set).
  void ShowValues(const TEyeData& Eye) const;
};
