#pragma once
// What a lens frame may offer beyond the base: each capability an interface that the frames having it
// implement, so that a caller asks the frame for it (FrameCapability) instead of calling an operation the
// frame does not have.
//
//   rounded results        the first and follow-up orthokeratology frames
//   fluorescein analysis   the rigid and orthokeratology follow-up frames
//   suggested geometry     the first and follow-up orthokeratology frames
//   biomicroscopy values   the rigid and soft follow-up frames

#include <array>
#include <string>
#include <string_view>

// The fluorescein analysis names: the track bar "TrackBarFluoAnalysis" + name, the eye's value "FA_" + name.
inline constexpr std::array<std::string_view, 3> FluoAnalysisNames = {"Central", "PeripheralFlat", "PeripheralSteep"};

constexpr bool IsFluoAnalysisName(std::string_view Name) {
  for (std::string_view n : FluoAnalysisNames)
    if (n == Name) return true;
  return false;
}

// The rounding of the computed results to the catalog's steps.
class IRoundedResults {
 public:
  virtual ~IRoundedResults() = default;
  virtual bool GetRoundResults() = 0;
  virtual void SetRoundResults(bool Value) = 0;
};

// The observed fluorescein pattern, by name (FluoAnalysisNames; EBadDataNameException for another).
class IFluoAnalysis {
 public:
  virtual ~IFluoAnalysis() = default;
  virtual float GetFluoAnalysis(const std::string& Name) = 0;
  virtual void SetFluoAnalysis(const std::string& Name, float Value) = 0;
};

// The geometry the computation suggests, shown red while the other geometry is chosen.
class ISuggestedGeometry {
 public:
  virtual ~ISuggestedGeometry() = default;
  virtual std::string GetSuggestionGeometry() = 0;
  virtual void SetSuggestionGeometry(const std::string& Value) = 0;
  virtual void SetSuggestionGeometryColor() = 0;
};

// The biomicroscopy observations, by name (the tag of the combo's item, -1 when none).
class IBiomicroscopyValues {
 public:
  virtual ~IBiomicroscopyValues() = default;
  virtual int GetBioValues(const std::string& Name) = 0;
  virtual void SetBioValues(const std::string& Name, int Value) = 0;
};

// The capability of a frame, nullptr when the frame does not have it.
template <class Capability, class Frame>
Capability* FrameCapability(Frame* F) {
  return dynamic_cast<Capability*>(F);
}
