#pragma once
// The record's dialogs as the lens frames see them, scripted: each opening is kept with the frame that asked.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LensFrameDialogs.h"

class ScriptedLensFrameDialogs : public ILensFrameDialogs {
 public:
  struct Opening {
    std::string Dialog;
    const TFrameLens* Opener;
  };
  std::vector<Opening> Openings;
  // Runs while a dialog is "shown", as a modal dialog's script does.
  std::function<void()> WhileShown;
  // What the frame told of the adjustment's prism box (none: nothing yet).
  std::optional<bool> PrismVisible;
  IOptimizationCard* Card = nullptr;

  void ShowAdjustCalc(const TFrameLens& Opener) override { Show("AdjustCalc", Opener); }
  void SetAdjustCalcPrismVisible(bool Visible) override { PrismVisible = Visible; }
  void ShowOptimizationCard(const TFrameLens& Opener) override { Show("OptimizationCard", Opener); }
  void ShowWearerImpressions(const TFrameLens& Opener) override { Show("WearerImpressions", Opener); }
  void ShowOptionalParameters(const TFrameLens& Opener) override { Show("OptionalParameters", Opener); }
  IOptimizationCard* OptimizationCard() override { return Card; }

 private:
  void Show(const char* Dialog, const TFrameLens& Opener) {
    Openings.push_back({Dialog, &Opener});
    if (WhileShown) WhileShown();
  }
};
