#pragma once
// Visual-acuity scales: every label of every scale is tied to one common acuity index, so that an acuity noted
// in one scale can be shown in another and turned into a decimal acuity.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "UnitWidgetSeams.h"

// Scoped: several of the scale names ("M", "Unknown", "Decimal") would clash as global enumerators.
enum class TVisualAcuityScale : std::uint8_t {
  Decimal,
  Monoyer,
  Snellen6m,
  LogMAR,
  Snellen20ft,
  N24N4,
  Parinaud,
  M,
  PointType,
  Unknown
};
constexpr int VisualAcuityScaleCount = 10;

// Far vision (VL) or near vision (VP).
enum TVisualAcuityScaleType : std::uint8_t { vasVL, vasVP };

struct TVisualAcuityScaleReference {
  int Idx = 0;       // the common acuity index
  std::string Name;  // the label, as the table writes it (a decimal comma)
  void Fill(int I, const std::string& N) {
    Idx = I;
    Name = N;
  }
};
using TVisualAcuityScaleReferences = std::vector<TVisualAcuityScaleReference>;

class TVisualAcuityScaleManager {
 public:
  TVisualAcuityScaleManager() = delete;

  // Builds the label lists of the ten scales (the list of Unknown stays empty). Runs once on first use; running
  // it again rebuilds the same lists.
  static void Initialize();
  // The labels of a scale in list order; empty for Unknown or a value outside the enumeration.
  static const TVisualAcuityScaleReferences& References(TVisualAcuityScale VisualAcuityScale);
  // The scale's display name (not translated).
  static std::string DisplayName(TVisualAcuityScale VisualAcuityScale);

  // Clears the combo and adds the scales of that vision kind in ordinal order, each item tagged with its ordinal.
  static void FillComboScaleTypes(IComboSink& Combo, TVisualAcuityScaleType VisualAcuityScaleType);
  // Clears the combo and adds the scale's labels with the station's decimal separator; tag = acuity index, float
  // tag = decimal acuity (NaN for the empty closing entries).
  static void FillComboScaleValues(IComboSink& Combo, TVisualAcuityScale VisualAcuityScale);
  // The decimal acuity of a common index, NaN when the index is not in the table. Depends on Idx alone.
  static float Value(TVisualAcuityScale VisualAcuityScale, int Idx);
};
