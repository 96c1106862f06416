/*
 * Ties the labels of the acuity scales together through one table whose rows each carry a common
 * index, a decimal acuity and a label per scale. Initialize splits that table by column into one
 * list per scale, held in a shared static array, and References triggers it on first use. The
 * combo fillers pass the index on as the item tag, so a choice made in one scale can be found
 * again in another. Value goes back to the table with that index alone.
 */
#include "UnitVisualAcuityScale.h"

#include <limits>

#include "UnitCommonTypes.h"
#include "UnitMath.h"

namespace {

// Unknown has ordinal 9 and so no column in Names; code that indexes Names must stay below this
// bound.
constexpr int LabelledScales = 9;  // Decimal to PointType

struct TAcuityRow {
  int Idx;
  float DecimalAcuity;
  // Labels in scale order, Decimal to PointType; empty where the scale has no label at this index.
  std::array<const char*, LabelledScales> Names;
};

// The common acuity indices, their decimal acuity and the label of each scale. Idx 122 (0.17) lies above
// Idx 120 (0.16) and "N24" stands at two indices: both are the maker's table as it is.
const TAcuityRow AcuityTable[] = {
    {10, 2.0f, {"2", "20/10", "6/3", "-0,3", "20/10", "", "", "0,2", ""}},
    {20, 1.6f, {"1,6", "16/10", "6/4", "-0,2", "20/12,5", "", "", "0,25", ""}},
    {22, 1.58f, {"", "", "6/3,8", "", "", "", "", "", ""}},
    {24, 1.54f, {"", "", "", "", "20/13", "", "", "", ""}},
    {30, 1.25f, {"1,25", "", "6/4,8", "-0,1", "20/16", "", "", "0,32", ""}},
    {32, 1.2f, {"", "12/10", "", "", "", "", "", "", ""}},
    {34, 1.18f, {"", "", "", "", "20/17", "", "", "", ""}},
    {37, 1.1f, {"", "11/10", "", "0", "", "N4,5", "P1,5", "", "3"}},
    {40, 1.0f, {"1", "10/10", "6/6", "", "20/20", "", "", "0,4", ""}},
    {45, 0.9f, {"", "9/10", "", "", "", "", "", "", ""}},
    {50, 0.8f, {"0,8", "8/10", "6/7,5", "0,1", "20/25", "", "P2", "0,5", "4"}},
    {55, 0.7f, {"", "7/10", "", "", "", "", "", "", "5"}},
    {57, 0.67f, {"", "", "6/9", "", "20/30", "", "", "", ""}},
    {60, 0.63f, {"0,63", "", "6/9,5", "0,2", "20/32", "N5", "P3", "0,64", "6"}},
    {62, 0.6f, {"", "6/10", "", "", "", "", "", "", ""}},
    {70, 0.5f, {"0,5", "5/10", "6/12", "0,3", "20/40", "N6", "", "0,8", "7"}},
    {80, 0.4f, {"0,4", "4/10", "6/15", "0,4", "20/50", "N8", "P4", "1", "8"}},
    {88, 0.33f, {"", "", "", "", "20/60", "", "", "", "9"}},
    {90, 0.32f, {"0,32", "", "6/19", "0,5", "20/63", "N10", "P5", "1,3", "10"}},
    {92, 0.3f, {"", "3/10", "", "", "", "", "", "", ""}},
    {100, 0.25f, {"0,25", "", "6/24", "0,6", "20/80", "N12", "P6", "1,6", "11"}},
    {110, 0.2f, {"0,2", "2/10", "6/30", "0,7", "20/100", "N14", "P8", "2", "12"}},
    {120, 0.16f, {"0,16", "", "6/38", "0,8", "20/125", "N18", "P9", "2,5", "14"}},
    {122, 0.17f, {"", "", "", "", "20/120", "", "", "", ""}},
    {130, 0.125f, {"0,125", "", "6/48", "0,9", "20/160", "N24", "P12", "3,2", "21"}},
    {140, 0.1f, {"0,1", "1/10", "6/60", "1", "20/200", "N24", "P14", "4", "23"}},
    {150, 0.08f, {"0,08", "0,8/10", "6/75", "1,1", "20/250", "N36", "P20", "5", ""}},
    {160, 0.06f, {"0,06", "0,6/10", "6/95", "1,2", "20/320", "N48", "P28", "6,4", ""}},
    {170, 0.05f, {"0,05", "0,5/10", "6/120", "1,3", "20/400", "", "", "8", ""}},
};

// Indexed by the ordinal of TVisualAcuityScale, so a new scale needs its name at the matching
// position here and its label column in AcuityTable.
const char* const DisplayNames[VisualAcuityScaleCount] = {
    "Décimale", "Monoyer", "Snellen 6m", "LogMAR", "Snellen 20ft", "N24/N4", "Parinaud", "M", "Point-Type", "Unknown"};

const TVisualAcuityScale FarScales[] = {TVisualAcuityScale::Decimal, TVisualAcuityScale::Monoyer,
                                        TVisualAcuityScale::Snellen6m, TVisualAcuityScale::LogMAR,
                                        TVisualAcuityScale::Snellen20ft};
const TVisualAcuityScale NearScales[] = {TVisualAcuityScale::Decimal, TVisualAcuityScale::Monoyer,
                                         TVisualAcuityScale::LogMAR,  TVisualAcuityScale::Snellen20ft,
                                         TVisualAcuityScale::N24N4,   TVisualAcuityScale::Parinaud,
                                         TVisualAcuityScale::M,       TVisualAcuityScale::PointType};

// The lists of these three scales close with a blank entry of index 0, which is not in
// AcuityTable, so Value gives NaN for it.
bool EndsWithEmptyEntry(TVisualAcuityScale Scale) {
  return Scale == TVisualAcuityScale::N24N4 || Scale == TVisualAcuityScale::Parinaud ||
         Scale == TVisualAcuityScale::PointType;
}

// A local static is built on first call, so the lists can be used even while other static objects
// are still being constructed.
std::array<TVisualAcuityScaleReferences, VisualAcuityScaleCount>& Lists() {
  static std::array<TVisualAcuityScaleReferences, VisualAcuityScaleCount> lists;
  return lists;
}

bool& Initialized() {
  static bool initialized = false;
  return initialized;
}

void EnsureInitialized() {
  if (!Initialized()) TVisualAcuityScaleManager::Initialize();
}

int Ordinal(TVisualAcuityScale Scale) { return static_cast<int>(Scale); }

}  // namespace

void TVisualAcuityScaleManager::Initialize() {
  auto& lists = Lists();
  for (int scale = 0; scale < VisualAcuityScaleCount; ++scale) {
    TVisualAcuityScaleReferences& list = lists[scale];
    // Without this a second Initialize would append the labels again instead of rebuilding the
    // list.
    list.clear();
    if (scale >= LabelledScales) continue;
    for (const TAcuityRow& row : AcuityTable) {
      // A blank cell means the scale has no label at that index. Monoyer, for instance, starts
      // with indices 10, 20 and 32 and skips 22, 24 and 30.
      if (row.Names[scale][0] == '\0') continue;
      list.emplace_back().Fill(row.Idx, row.Names[scale]);
    }
    if (EndsWithEmptyEntry(static_cast<TVisualAcuityScale>(scale))) list.emplace_back().Fill(0, "");
  }
  Initialized() = true;
}

// The result refers to the shared list itself. A later Initialize clears and refills that list, so
// references to its elements must not be kept across such a call.
const TVisualAcuityScaleReferences& TVisualAcuityScaleManager::References(TVisualAcuityScale VisualAcuityScale) {
  static const TVisualAcuityScaleReferences none;
  EnsureInitialized();
  const int scale = Ordinal(VisualAcuityScale);
  // The enumeration is stored in a byte, so a cast value from 10 to 255 can arrive here and would
  // index past the array.
  if (scale < 0 || scale >= VisualAcuityScaleCount) return none;
  return Lists()[scale];
}

std::string TVisualAcuityScaleManager::DisplayName(TVisualAcuityScale VisualAcuityScale) {
  const int scale = Ordinal(VisualAcuityScale);
  if (scale < 0 || scale >= VisualAcuityScaleCount) return {};
  // Two names are words of the interface language; the others are the scales' own notations.
  if (VisualAcuityScale == TVisualAcuityScale::Decimal) return TranslateConstant("ScaleDecimal");
  if (VisualAcuityScale == TVisualAcuityScale::PointType) return TranslateConstant("ScalePointType");
  return DisplayNames[scale];
}

void TVisualAcuityScaleManager::FillComboScaleTypes(IComboSink& Combo, TVisualAcuityScaleType VisualAcuityScaleType) {
  Combo.Clear();
  // Generic because the two arrays have different lengths, 5 far scales and 8 near ones.
  auto add = [&Combo](const auto& scales) {
    for (TVisualAcuityScale scale : scales)
      Combo.AddItem(DisplayName(scale), Ordinal(scale), std::numeric_limits<float>::quiet_NaN(), "");
  };
  // A kind that is neither of the two leaves the combo empty, since it has already been cleared.
  if (VisualAcuityScaleType == vasVL)
    add(FarScales);
  else if (VisualAcuityScaleType == vasVP)
    add(NearScales);
}

void TVisualAcuityScaleManager::FillComboScaleValues(IComboSink& Combo, TVisualAcuityScale VisualAcuityScale) {
  Combo.Clear();
  // Only the shown text takes the station's separator: the record keeps the decimal acuity of the tag.
  for (const TVisualAcuityScaleReference& reference : References(VisualAcuityScale))
    Combo.AddItem(ToLocalDecimal(reference.Name), reference.Idx, Value(VisualAcuityScale, reference.Idx), "");
}

// Labels at the same index share one acuity: "6/12" in Snellen6m and "0,3" in LogMAR both have
// index 70 and give 0.5. The index is needed rather than the label because "N24" stands at 130
// (0.125) and at 140 (0.1).
float TVisualAcuityScaleManager::Value(TVisualAcuityScale /*VisualAcuityScale*/, int Idx) {
  // The rows are not in strict order of acuity, but each index occurs once, so the first hit is
  // the only one.
  for (const TAcuityRow& row : AcuityTable)
    if (row.Idx == Idx) return row.DecimalAcuity;
  return std::numeric_limits<float>::quiet_NaN();
}
