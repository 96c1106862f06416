#pragma once
// The parameter refresh of an eye (TEyeData::RefreshParameters): its unit state, the per-run values that the
// orthokeratology rules and the rigid and soft rules share, and the seam through which the refresh reaches the
// computation runs of the eye (replaced by a stand-in in tests).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UnitCommonTypes.h"
#include "UnitLens.h"

class TEyeData;
struct TChangeSender;

// The band message LensCallSAPBlock (contact technical support; it forbids the order) is to be shown at the
// end of the refresh. Cleared at the start of every refresh; raised by the rules and by a computation run.
extern bool LensCallSAPBlockPending;
// The same for LensCallSAPAdvice; nothing raises it, so every refresh hides that message.
extern bool LensCallSAPAdvicePending;

// What one refresh works with.
struct TRefreshRun {
  const TChangeSender* Sender = nullptr;
  std::string SenderName;
  bool ResetValue = false;
  bool IsAcuityCombo = false;
  // The parameters this run computed, or whose own editor sent the change.
  std::vector<std::string> ChangedParameters;
  // Adjusted keratometry: flat and steep radius and eccentricity.
  float Kf = 0, Ks = 0, Ef = 0, Es = 0;
  TLens Lens;

  bool Changed(std::string_view Parameter) const;
  void AddChanged(std::string_view Parameter);
  bool SenderIs(std::string_view Name) const { return SenderName == Name; }
};

// The ResetValue a refresh works with: the caller's, widened to True for a change that came from a control
// which is neither the model combo, nor a lens-parameter editor, nor a button.
bool WidenResetValue(const TChangeSender& Sender, bool ResetValue);

// The rules of rigid (family 0) and soft (family 1) lenses, between the common start and the final checks.
void RefreshRigidAndSoftParameters(TEyeData& Eye, TRefreshRun& Run);

// The computation runs the refresh starts. The eye's own operations unless a scope replaces them.
class IRefreshComputations {
 public:
  virtual ~IRefreshComputations() = default;
  virtual bool ComputeFluoOrResults(TEyeData& Eye, TComputeMode ComputeMode, bool UseTopoData) = 0;
  virtual void EmptyOrthokResults(TEyeData& Eye, TComputeMode ComputeMode) = 0;
  virtual bool IsResultsSelectable(const TEyeData& Eye, TComputeMode ComputeMode) = 0;
  virtual void SelectResults(TEyeData& Eye, std::int32_t SelectedResults) = 0;
};

IRefreshComputations& RefreshComputations();

class TRefreshComputationsScope {
 public:
  explicit TRefreshComputationsScope(IRefreshComputations& Computations);
  ~TRefreshComputationsScope();
  TRefreshComputationsScope(const TRefreshComputationsScope&) = delete;
  TRefreshComputationsScope& operator=(const TRefreshComputationsScope&) = delete;

 private:
  IRefreshComputations* FPrevious;
};
