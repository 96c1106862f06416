#pragma once
// The first orthokeratology lens of an eye: the computed lens, its total diameter and geometry, the
// suggestion of the computation, rounding, myopia control with the optic-zone adjustments, and the simulated
// fluorescein picture with its tear-film chart.
//
// The shared adjustment dialog of the computation is the record's; the frame reaches it through the lens
// dialogs handed to it, and opens nothing while none are.

#include "DiaZOControls.h"
#include "OrthokResultRow.h"
#include "UnitFrameLens.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include <QString>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TEditNumeric;
namespace Ui {
class FrameOrthokFirst;
}

// Clears a frame's OnChangeEnabled for a scope and gives back the state it found (the controller may itself
// have cleared it while it fills the frame).
class TFrameChangesHeld {
 public:
  explicit TFrameChangesHeld(TFrameLens& Frame) : FFrame(Frame), FWas(Frame.OnChangeEnabled()) {
    Frame.SetOnChangeEnabled(false);
  }
  ~TFrameChangesHeld() { FFrame.SetOnChangeEnabled(FWas); }
  TFrameChangesHeld(const TFrameChangesHeld&) = delete;
  TFrameChangesHeld& operator=(const TFrameChangesHeld&) = delete;

 private:
  TFrameLens& FFrame;
  bool FWas;
};

// Red when the suggested geometry is the one not chosen, else black.
std::uint32_t SuggestionGeometryColor(const std::string& Suggestion, bool SphericChecked, bool ToricChecked);
// The geometry code of a pair of radios: 1 spherical, 0 toric, -1 none.
int GeometryOfRadios(const QRadioButton* Spheric, const QRadioButton* Toric);
// Checks the radio of the code (1 spherical, 0 toric) without signals; any other code checks none.
void SetGeometryRadios(QRadioButton* Spheric, QRadioButton* Toric, int Geometry);

class TFrameOrthokFirst : public TFrameLens, public IRoundedResults, public ISuggestedGeometry {
  Q_OBJECT
 public:
  explicit TFrameOrthokFirst(QWidget* AOwner = nullptr);
  ~TFrameOrthokFirst() override;

  // The adjustment dialog's prism box is shown in the maker's staff mode only: the dialogs handed are told at
  // once the answer the frame's construction found.
  void SetLensDialogs(ILensFrameDialogs* Dialogs) override;
  bool PrismStabilizationVisible() const { return FPrismVisible; }

  void OnValueChange(QObject* Sender) override;
  void SetModel(TModel Value) override;
  void SetEnabled(bool Value) override;
  bool GetRoundResults() override;
  void SetRoundResults(bool Value) override;
  float GetSuggestionFleche() override;
  void SetSuggestionFleche(float Value) override;
  float GetDiameter() override;
  void SetDiameter(float Value) override;
  // The suggested geometry is the text of EditSuggestionGeometry; setting it colours it.
  std::string GetSuggestionGeometry() override;
  void SetSuggestionGeometry(const std::string& Value) override;
  void SetSuggestionGeometryColor() override;
  void FillFrame() override;

  void RefreshDiaZOControls(bool ForceReset);
  void ButtonAdjustCalcClick();

  // The computed lens; the caption of M is "LabelM_A".
  TOrthokResultRow Results;
  TEditNumeric* EditNumericDiameterA = nullptr;
  QRadioButton* RadioButtonGeometrySpheric = nullptr;
  QRadioButton* RadioButtonGeometryToric = nullptr;
  QLineEdit* EditSuggestionGeometry = nullptr;
  TEditNumeric* EditNumericSuggestionFleche = nullptr;
  QCheckBox* CheckBoxRoundResults = nullptr;
  TDiaZOControls DiaZO;
  QPushButton* ButtonAdjustCalc = nullptr;
  // The fluorescein picture area "LayoutFluo" and its chart.
  TFluoArea Fluo;

 private:
  void ShowToricFields();
  // What the suggestion's colour was last worked out from: the text, the two radios and the language.
  struct TSuggestionColored {
    QString Text;
    bool Spheric = false, Toric = false;
    std::uint32_t Language = 0;
    bool operator==(const TSuggestionColored&) const = default;
  };
  TSuggestionColored FSuggestionColored;

  std::unique_ptr<Ui::FrameOrthokFirst> FUi;
  QButtonGroup* FGeometry = nullptr;
  bool FPrismVisible = false;
};
