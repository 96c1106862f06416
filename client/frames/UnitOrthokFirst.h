#pragma once
// The first orthokeratology lens of an eye: the computed lens, its total diameter and geometry, the
// suggestion of the computation, rounding, myopia control with the optic-zone adjustments, and the simulated
// fluorescein picture with its tear-film chart.
//
// The shared adjustment dialog of the computation is owned by the eye-record controller; the frame reaches it
// through the hooks below, which do nothing until the controller wires them.

#include "OrthokResultRow.h"
#include "UnitFrameLens.h"

#include <cstdint>
#include <string_view>

#include <QString>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QBoxLayout;
class QRadioButton;
class QWidget;
class TEditNumeric;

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

// The optic-zone controls shared by both orthokeratology frames.
struct TDiaZOControls {
  QCheckBox* CheckBoxMyopia = nullptr;
  TEditNumeric* EditNumericDiameterZOF = nullptr;
  TEditNumeric* EditNumericDiameterZOS = nullptr;
  QLabel* LabelDiameterZOF = nullptr;
  QLabel* LabelDiameterZOS = nullptr;
  // The block "LayoutOpticalDiameter" of the editors and labels.
  QWidget* Layout = nullptr;

  // The myopia-control box and, below it, the optic-zone block, made inside Parent and added to Column.
  static TDiaZOControls Build(QWidget* Parent, QBoxLayout* Column);
  // Sub-type M: the box and the block for model 31 only; any other sub-type: the block without the box.
  void ShowModel(TModel Model) const;
  // The editors enabled with their frame, unless myopia control computes the zones.
  void SetEnabled(bool Value) const;
  // The box checked or not without a change.
  void ShowMyopiaControl(bool Checked) const;
  // After a change of Sender: a box just switched resets the editors (RefreshDiaZOControls), then the eye adjusts
  // the diameters to the box and the editors.
  void Store(TEyeData& Eye, const QObject* Sender) const;
};
// A numeric editor of the ortho-k frames: named, one range for both bounds, 80 pixels wide at most.
TEditNumeric* MakeFrameEditor(QWidget* Parent, const QString& Name, int Decimals, float Low, float High,
                              float Step = 0);
// A label found by its name.
QLabel* MakeFrameLabel(QWidget* Parent, const char* Name, const QString& Text);
// A named label whose caption comes from a translation key and follows a language change.
QLabel* MakeFrameCaption(QWidget* Parent, const char* Name, std::string_view Key);
// The editors enabled exactly when myopia control is off; with myopia control and both computed zones above 0
// the adjustments that bring both zones to 5.00 mm; else emptied (ForceReset) or the eye's stored adjustments;
// then the two resulting-zone labels. Emits no change.
void RefreshDiaZOControls(const TDiaZOControls& Controls, TEyeData* Eye, bool ForceReset);
// A resulting optic zone: the computed zone plus the adjustment (0 when empty), "%.2f mm" in the station's
// number format; empty when the computed zone is not known.
QString DiaZOLabelText(float DiaZO, float Adjustment);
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

  QButtonGroup* FGeometry = nullptr;
  bool FPrismVisible = false;
};
