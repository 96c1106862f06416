/*
 * Computes the values the orthokeratology frames display and stores the ones that belong to the
 * eye. ApplyFluoCalculusMode and StoreControlHour write to the eye's keyed data, while
 * OpticZoneAdjustments and OrthokFollowUpView only read it. The mobility functions work on their
 * arguments alone.
 */
#include "OrthokFollowUpRules.h"

#include "UnitEyeData.h"
#include "UnitMath.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Default for absent floats. It carries through subtractions, so a difference with a missing side
// is NaN as well, and PeripheralTrackValue shows it as 0.
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// Writes all six values together, so no mode leaves a value from an earlier one behind.
void StorePattern(TEyeData& Eye, float Flat, float Steep, float KMes, float KsMes, float MMes, float CMes) {
  Eye.SetDataFloat("FA_PeripheralFlat", Flat);
  Eye.SetDataFloat("FA_PeripheralSteep", Steep);
  Eye.SetDataFloat("KMes", KMes);
  Eye.SetDataFloat("KsMes", KsMes);
  Eye.SetDataFloat("MMes", MMes);
  Eye.SetDataFloat("CMes", CMes);
}

}  // namespace

float PeripheralTrackValue(float Value) {
  if (std::isnan(Value)) return 0;
  // 0.153 becomes 15 and then 0.15; -0.52 becomes -52, is held at -40 and gives -0.4. NaN has to
  // be dealt with before, as lround has no defined result for it.
  const long hundredths = std::clamp(std::lround(Value * 100.0f), -40L, 40L);
  return float(hundredths) / 100.0f;
}

std::optional<TFluoCalculus> ApplyFluoCalculusMode(TEyeData& Eye, int Mode) {
  TFluoCalculus c;
  switch (Mode) {
    case 3: {
      // Toric mode: a fixed pattern, flatter on the flat meridian and steeper on the steep one.
      c.PeripheralFlat = PeripheralTrackValue(-0.05f);
      c.PeripheralSteep = PeripheralTrackValue(0.15f);
      // With the tracks at -0.05 and 0.15 these are 0.05 and -0.15, so "CMes" becomes (-0.15 -
      // 0.05) * 10 / 2 = -1.
      const float kMes = -c.PeripheralFlat, ksMes = -c.PeripheralSteep;
      StorePattern(Eye, c.PeripheralFlat, c.PeripheralSteep, kMes, ksMes, 0, (ksMes - kMes) * 10.0f / 2.0f);
      c.Geometry = 0;
      return c;
    }
    case 2: {
      // The previous lens computed again: the pattern is how far the worn lens lies from it.
      Eye.ComputeFluoOrResults(cmPreviousResults, false);
      // Read after the computation above, so the differences rest on its results.
      const auto value = [&Eye](const char* Key) { return Eye.GetDataFloat(Key, NaNf); };
      c.PeripheralFlat = PeripheralTrackValue(value("old_PZ") - value("PZ4"));
      c.PeripheralSteep = PeripheralTrackValue(value("old_PZs") - value("PZs4"));
      // The two central differences are taken the other way round from the rest, new minus old.
      // None of these four is rounded or clamped as the tracks are.
      StorePattern(Eye, c.PeripheralFlat, c.PeripheralSteep, value("CZ4") - value("old_CZ"),
                   value("CZs4") - value("old_CZs"), value("old_M") - value("M4"), value("old_A") - value("A4"));
      c.Geometry = 0;
      return c;
    }
    case 1:
      StorePattern(Eye, 0, 0, 0, 0, 0, 0);
      // The pattern is zero, but the geometry follows the previous lens, or is -1 when none is
      // stored.
      c.Geometry = Eye.GetDataInteger("old_Geometry", -1);
      return c;
    default: return std::nullopt;
  }
}

float MobilityOffset(int MobilityTag) {
  if (MobilityTag == 1) return 0.1f;
  if (MobilityTag == 2) return 0.0f;
  return -0.1f;
}

std::optional<float> MobilityTrackValue(float Track, int MobilityTag) {
  // No answer must stop here, because MobilityOffset would give -0.1 for a negative tag.
  if (MobilityTag < 0) return std::nullopt;
  if (!(GreaterOrEqualEps(Track, -0.1f) && LessOrEqualEps(Track, 0.1f))) return std::nullopt;
  // The offset replaces the track and is not added: 0.05 with tag 1 becomes 0.1. Each offset lies
  // within the accepted range, so a changed answer can still move the track.
  return MobilityOffset(MobilityTag);
}

void StoreControlHour(TEyeData& Eye, TEyeData* OtherEye, bool Afternoon) {
  Eye.SetDataInteger("ControlInAfternoon", Afternoon ? 1 : 0);
  // OtherEye may be null or the same eye; neither leads to a second write.
  if (OtherEye && OtherEye != &Eye) OtherEye->SetDataInteger("ControlInAfternoon", Afternoon ? 1 : 0);
}

TOpticZoneAdjustments OpticZoneAdjustments(const TEyeData* Eye, bool MyopiaControl, bool ForceReset) {
  const float diaZOH = Eye ? Eye->GetDataFloat("DiaZOH", NaNf) : NaNf;
  const float diaZOV = Eye ? Eye->GetDataFloat("DiaZOV", NaNf) : NaNf;
  // Tested before ForceReset, so myopia control wins over a reset. Zones of 5.6 and 5.2 give -0.6
  // and -0.2.
  if (MyopiaControl && GreaterThanEps(diaZOH, 0.0f) && GreaterThanEps(diaZOV, 0.0f))
    return {5.0f - diaZOH, 5.0f - diaZOV};
  if (ForceReset || !Eye) return {NaNf, NaNf};
  return {Eye->GetDataFloat("ZOF", NaNf), Eye->GetDataFloat("ZOS", NaNf)};
}

TOrthokFollowUpView OrthokFollowUpView(const TEyeData& Eye, bool MakerMode) {
  TOrthokFollowUpView v;
  v.CtrlSpheric2Visible = MakerMode;
  for (std::size_t i = 0; i < TopographyAnalysisQuestions.size(); ++i)
    v.WizardAnswers[i] = Eye.GetDataInteger("TopographyAnalysis" + std::string(TopographyAnalysisQuestions[i]), -1);
  if (Eye.FollowUpOrthoKDiameterSet()) v.Diameter = Eye.GetDataFloat("diameter", NaNf);
  const int mode = Eye.GetDataInteger("FluoCalculusMode", -1);
  // A stored mode outside 1 to 3 counts as none, which also sets ApplySphericMode. The eye is
  // const here, so applying that mode is left to the caller.
  v.FluoCalculusMode = mode >= 1 && mode <= 3 ? mode : -1;
  v.ApplySphericMode = v.FluoCalculusMode < 0;
  v.MyopiaControl = Eye.GetDataInteger("MyopiaControl", 0) != 0;
  v.SelectedResults = Eye.GetDataInteger("SelectedResults", -1);
  v.ToricResults1 = Eye.GetDataInteger("Geometry1", -1) == 0;
  const int geometry2 = Eye.GetDataInteger("Geometry2", -1);
  v.Geometry2 = geometry2 == 0 || geometry2 == 1 ? geometry2 : -1;
  v.ToricResults2 = v.Geometry2 == 0;
  v.ToricResults = Eye.GetDataInteger("Geometry", -1) == 0;
  v.TopoResultsSelectable = Eye.IsResultsSelectable(cmTopoResults);
  v.FluoResultsSelectable = Eye.IsResultsSelectable(cmFluoResults);
  v.MergedResultsSelectable = Eye.IsResultsSelectable(cmMergedResults);
  v.TopoAnalysisVisible = Eye.IsTopoAnalysisEnabled();
  v.FluoAnalysisVisible = Eye.IsFLuoAnalysisEnabled();
  v.ImportTopographyVisible = Eye.KeraTopograph == 1;
  // The default -1 keeps "not stored" apart from morning (0), so neither time is checked until
  // StoreControlHour has run.
  const int afternoon = Eye.GetDataInteger("ControlInAfternoon", -1);
  v.ControlMorning = afternoon == 0;
  v.ControlAfternoon = afternoon == 1;
  return v;
}
