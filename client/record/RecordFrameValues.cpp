/*
 * Copies an eye's values between the stored data, TEyeData, and the frames behind TEyeRecord. Both
 * directions branch on the lens family: 0 and 1 share their results and differ in the follow-up
 * observations, 2 has its own set. The name tables are shared by both directions, so a name
 * changed there changes reading and writing together. EyeToFrames() also selects the family, track
 * and model, which FramesToEye() depends on to know what to read.
 */
#include "RecordFrameValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "LensFrameCapabilities.h"
#include "UnitEyeData.h"
#include "UnitRecord.h"

namespace {

// Default for measured values, so that a missing one is not mistaken for a real 0.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

constexpr std::array<const char*, 6> AcuityNames{"VL", "VP", "VA_VL", "VA_VP", "BI_VA_VL", "BI_VA_VP"};
constexpr std::array<const char*, 4> AdditionalRefractionNames{"Sph", "Cyl", "Axe", "Add"};
constexpr std::array<const char*, 8> RigidSoftResults{"r0",     "rp0",      "axeint", "diameter",
                                                      "sphere", "cylinder", "axeext", "add"};
// Eye key, frame name.
struct TPair {
  // Both names are kept because they do not follow one rule: "BioValuesRotationList" is "Rotation"
  // in the frame, but "BioValuesDiameter" is "BioDiameter".
  const char* Key;
  const char* Name;
};
constexpr std::array<TPair, 6> BioCommon{{{"BioValuesRotationList", "Rotation"},
                                          {"BioValuesVerticalCentering", "VerticalCentering"},
                                          {"BioValuesHorizontalCentering", "HorizontalCentering"},
                                          {"BioValuesMobility", "Mobility"},
                                          {"BioValuesWettability", "Wettability"},
                                          {"BioValuesComfort", "Comfort"}}};
constexpr std::array<TPair, 5> BioSoft{{{"BioValuesStaining", "Staining"},
                                        {"BioValuesDiameter", "BioDiameter"},
                                        {"BioValuesPushUp", "PushUp"},
                                        {"BioValuesHighView", "HighView"},
                                        {"BioValuesHyperemia", "Hyperemia"}}};
// Used by index, not in a loop: the first entry is copied before the optimization values and the
// second after them.
constexpr std::array<TPair, 2> BioRigid{{{"BioValuesLensGetsBackDown", "LensGetsBackDown"}, {"BioValues3h9h", "3h9h"}}};
constexpr std::array<const char*, 7> OptimizationNames{
    "CenteringLC", "AlignedPointsPosition", "Mobility", "MotionRange", "Wettability", "Fluorescein", "Translation"};
constexpr std::array<const char*, 6> OrthokResults{"CZ", "CZs", "M", "A", "PZ", "PZs"};
constexpr std::array<TPair, 5> Meniscus{
    {{"TLTCtrMes", "Center"}, {"TLTR1Mes", "R1"}, {"TLTR1sMes", "R1s"}, {"TLTR3Mes", "R3"}, {"TLTR3sMes", "R3s"}}};

// The eye's key for a fluorescein value: "X" becomes "FA_X".
std::string FA(std::string_view Name) { return "FA_" + std::string(Name); }

// Frame events off and DisableOnChange set for a scope, put back on every path.
class TFrameFillScope {
 public:
  explicit TFrameFillScope(TEyeRecord& C) : FC(C) {
    FC.EnableOnChange(false);
    FC.SetDisableOnChange(true);
  }
  // Runs on an early return and on an exception too. DisableOnChange is cleared before the events
  // come back on.
  ~TFrameFillScope() {
    FC.SetDisableOnChange(false);
    FC.EnableOnChange(true);
  }
  // A copy would switch the events on again at its own end, while the first scope still needs them
  // off.
  TFrameFillScope(const TFrameFillScope&) = delete;
  TFrameFillScope& operator=(const TFrameFillScope&) = delete;

 private:
  TEyeRecord& FC;
};

}  // namespace

// Writes only what the current family and track have; the eye's other keys keep their values. The
// expected refraction and the "old_" values are not written back, as the frames only display them.
void TRecordFrameValues::FramesToEye(TEyeRecord& C, TEyeData& Eye) {
  // Without a model, a track or a lens type there is nothing valid to read, and the eye is left
  // untouched instead of being overwritten.
  if (Eye.Model() == lmUnknown || C.ActiveTrack() < 0 || C.LensType() < 0) return;
  // Track 0 is the first lens; anything above is a follow-up, which adds acuities, refraction and
  // observations.
  const bool followUp = C.ActiveTrack() > 0;
  const int family = C.LensType();
  Eye.SetDataText("trigram", C.Trigram);
  if (followUp) {
    Eye.SetDataInteger("WearerSatisfaction", C.WearerSatisfaction());
    Eye.SetDataInteger("SCALE_VL", C.ScaleVisualAcuity("VL"));
    Eye.SetDataInteger("SCALE_VP", C.ScaleVisualAcuity("VP"));
    for (const char* n : AcuityNames) Eye.SetDataFloat(n, C.VisualAcuity(n));
    for (const char* n : AdditionalRefractionNames) Eye.SetDataFloat(std::string("AR_") + n, C.AdditionalRefraction(n));
  }
  if (family == 0 || family == 1) {
    for (const char* n : RigidSoftResults) Eye.SetDataFloat(n, C.Results(n));
    if (followUp) {
      for (const auto& p : BioCommon) Eye.SetDataInteger(p.Key, C.BioValues(p.Name));
      if (family == 1)
        for (const auto& p : BioSoft) Eye.SetDataInteger(p.Key, C.BioValues(p.Name));
      if (family == 0) {
        Eye.SetDataInteger(BioRigid[0].Key, C.BioValues(BioRigid[0].Name));
        for (const char* n : OptimizationNames) Eye.SetDataInteger(std::string("Optimization") + n, C.Optimization(n));
        Eye.SetDataInteger(BioRigid[1].Key, C.BioValues(BioRigid[1].Name));
        for (std::string_view n : FluoAnalysisNames) Eye.SetDataFloat(FA(n), C.FluoAnalysis(std::string(n)));
      }
    }
  } else if (family == 2) {
    // For "CZ" a follow-up stores "CZ", "CZ1" and "CZ2"; the first lens stores "CZ" alone.
    for (const char* n : OrthokResults) {
      Eye.SetDataFloat(n, C.Results(n));
      if (followUp) {
        Eye.SetDataFloat(std::string(n) + "1", C.Results(std::string(n) + "1"));
        Eye.SetDataFloat(std::string(n) + "2", C.Results(std::string(n) + "2"));
      }
    }
    Eye.SetDataInteger("PrismStabilization", C.PrismStabilization());
    for (const auto& p : Meniscus) Eye.SetDataFloat(p.Key, C.TearsMeniscus(p.Name));
    Eye.SetDataInteger("RoundResults", C.RoundResults());
    if (followUp) {
      for (std::string_view n : FluoAnalysisNames) Eye.SetDataFloat(FA(n), C.FluoAnalysis(std::string(n)));
      Eye.SetDataFloat("NbNights", C.NbNights());
      Eye.SetDataFloat("NbSleepingHours", C.NbSleepingHours());
      Eye.SetDataInteger("HalosComplain", C.HalosComplain());
    }
  }
}

// The order matters: silence the events, select family, track and model, load the settings, set
// the values, then fill the frame once. KeepSettings skips the loading of the model's parameter
// settings.
void TRecordFrameValues::EyeToFrames(TEyeRecord& C, TEyeData& Eye, bool KeepSettings) {
  const std::uint8_t lensType = Eye.LensType();
  // 255 is the byte that means no lens type; it becomes -1, which the checks here and in
  // FramesToEye() treat as none.
  const int family = lensType == 255 ? -1 : lensType;
  const TModel model = Eye.Model();
  const bool followUp = Eye.Position > 0;
  // The frame that leaves stays silent.
  C.EnableOnChange(false);
  C.SetDisableOnChange(true);
  C.Trigram = Eye.GetDataText("trigram", "");
  C.SetLensType(family);
  // All follow-ups share track 1: position 0 gives track 0, positions 1 and 5 both give 1, and no
  // family gives -1.
  C.SetActiveTrack(family < 0 ? -1 : std::min<std::int32_t>(Eye.Position, 1));
  C.SetModel(model);
  // Created only after the selection above, so it silences the frame that is now current. Its end
  // switches the events back on.
  TFrameFillScope fill(C);
  if (!KeepSettings && model != lmUnknown) C.SetParametersSettings(model);
  if (model == lmUnknown || family < 0) {
    // The frame is filled even without a model or family, but no value of the eye is copied into
    // it.
    C.FillFrame();
    return;
  }
  const auto f = [&](const std::string& Key, float Default) { return Eye.GetDataFloat(Key, Default); };
  const auto i = [&](const std::string& Key, int Default) { return Eye.GetDataInteger(Key, Default); };
  if (followUp) {
    C.SetWearerSatisfaction(i("WearerSatisfaction", 0));
    // A scale or observation defaults to -1, because 0 can be a real choice.
    C.SetScaleVisualAcuity("VL", i("SCALE_VL", -1));
    C.SetScaleVisualAcuity("VP", i("SCALE_VP", -1));
    for (const char* n : AcuityNames) C.SetVisualAcuity(n, f(n, NaN));
    for (const char* n : AdditionalRefractionNames) C.SetAdditionalRefraction(n, f(std::string("AR_") + n, NaN));
  }
  if (family == 0 || family == 1) {
    for (const char* n : RigidSoftResults) C.SetResults(n, f(n, NaN));
    if (followUp) {
      for (const auto& p : BioCommon) C.SetBioValues(p.Name, i(p.Key, -1));
      if (family == 1)
        for (const auto& p : BioSoft) C.SetBioValues(p.Name, i(p.Key, -1));
      if (family == 0) {
        C.SetBioValues(BioRigid[0].Name, i(BioRigid[0].Key, -1));
        for (const char* n : OptimizationNames) C.SetOptimization(n, i(std::string("Optimization") + n, -1));
        C.SetBioValues(BioRigid[1].Name, i(BioRigid[1].Key, -1));
        for (std::string_view n : FluoAnalysisNames) C.SetFluoAnalysis(std::string(n), f(FA(n), 0));
      }
      for (const char* n : RigidSoftResults) C.SetPreviousLens(n, f(std::string("old_") + n, NaN));
    }
    C.SetExpectedRefra("sph", f("ExpectedRefraSph", NaN));
    C.SetExpectedRefra("cyl", f("ExpectedRefraCyl", NaN));
    C.SetExpectedRefra("axe", f("ExpectedRefraAxe", NaN));
  } else if (family == 2) {
    if (followUp) {
      // An eye without a previous diameter takes the current one and keeps it: with "diameter"
      // 10.6 and no "old_diameter", the eye itself gets "old_diameter" 10.6. This is the one place
      // where showing an eye changes it.
      if (std::isnan(f("old_diameter", NaN))) Eye.SetDataFloat("old_diameter", f("diameter", NaN));
      C.SetPreviousLens("diameter", f("old_diameter", NaN));
      for (const char* n : {"CZ", "CZs", "M"}) C.SetPreviousLens(n, f(std::string("old_") + n, NaN));
      // The presence of the key decides, not its value: an "old_A" that holds NaN is still used,
      // and "old_C" is read only when "old_A" is absent.
      const bool hasOldA = Eye.DataFloat.count("old_A") > 0;
      C.SetPreviousLens("A", f(hasOldA ? "old_A" : "old_C", NaN));
      for (const char* n : {"PZ", "PZs"}) C.SetPreviousLens(n, f(std::string("old_") + n, NaN));
    }
    for (const char* n : OrthokResults) {
      C.SetResults(n, f(n, NaN));
      if (followUp) {
        C.SetResults(std::string(n) + "1", f(std::string(n) + "1", NaN));
        C.SetResults(std::string(n) + "2", f(std::string(n) + "2", NaN));
      }
    }
    C.SetPrismStabilization(i("PrismStabilization", 0));
    for (const auto& p : Meniscus) C.SetTearsMeniscus(p.Name, f(p.Key, 0));
    // Rounding is on for an eye that has never stored a choice.
    C.SetRoundResults(i("RoundResults", 1));
    if (followUp) {
      for (std::string_view n : FluoAnalysisNames) C.SetFluoAnalysis(std::string(n), f(FA(n), 0));
      C.SetNbNights(f("NbNights", NaN));
      C.SetNbSleepingHours(f("NbSleepingHours", NaN));
      C.SetHalosComplain(i("HalosComplain", 0));
    }
  }
  // Called last, when all values are set, and still inside the scope, so the filling raises no
  // change events.
  C.FillFrame();
}
