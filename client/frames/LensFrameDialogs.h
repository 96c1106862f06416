#pragma once
// The record's fitting dialogs the lens frames' buttons open, as a frame sees them.

#include <string>

class TFrameLens;

// The optimisation card of the record (its named answers).
class IOptimizationCard {
 public:
  virtual ~IOptimizationCard() = default;
  virtual int GetOptimization(const std::string& Name) = 0;
  virtual void SetOptimization(const std::string& Name, int Value) = 0;
};

// The dialogs a record's lens frames open; the eye-record controller's fitting dialogs own them and hand
// themselves to every frame of the record. Each Show opens its dialog modally for the frame that opens it: on a
// track shown only, the dialog shows its values, none editable.
class ILensFrameDialogs {
 public:
  virtual ~ILensFrameDialogs() = default;
  // The computation adjustment of the first orthokeratology lens.
  virtual void ShowAdjustCalc(const TFrameLens& Opener) = 0;
  // Whether the adjustment shows its prism stabilisation box (the maker's staff only).
  virtual void SetAdjustCalcPrismVisible(bool Visible) = 0;
  // The optimisation card and the wearer impressions of the rigid follow-up (on the opener's eyes).
  virtual void ShowOptimizationCard(const TFrameLens& Opener) = 0;
  virtual void ShowWearerImpressions(const TFrameLens& Opener) = 0;
  // The optional parameters of the rigid and soft lenses.
  virtual void ShowOptionalParameters(const TFrameLens& Opener) = 0;
  // The record's optimisation card, nullptr when it has none.
  virtual IOptimizationCard* OptimizationCard() = 0;
};
