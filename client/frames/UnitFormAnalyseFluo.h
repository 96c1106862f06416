#pragma once
// "Analyse fluo avancée": the keratometry and tear-meniscus adjustments of an orthokeratology follow-up, the
// optic-zone diameter with myopia control, and the store of the follow-up frame's geometry suggestion.

#include "UnitFormAdjustCalc.h"

class QLineEdit;
class QRadioButton;
namespace Ui {
class FormAnalyseFluo;
}

// What the myopia box makes of the optic-zone editors: enabled exactly when it is unchecked; when checked and
// both measured zone diameters are above 0 the zones are 5.0 mm less each (so the treated zone is 5.00 mm);
// otherwise both are emptied (NaN).
struct TZOAdjust {
  bool EditorsEnabled = true;
  float ZOF = 0;
  float ZOS = 0;
};
TZOAdjust MyopiaZOAdjust(bool Myopia, float DiaZOH, float DiaZOV);
// The label beside an optic-zone editor: the measured diameter plus the editor's value (0 when empty), with 2
// decimals and " mm"; empty when the measured diameter is missing.
QString DiameterZOLabel(float DiaZO, float Editor);

class TFormAnalyseFluo : public TFormAdjustBase {
  Q_OBJECT
 public:
  explicit TFormAnalyseFluo(QWidget* parent = nullptr);
  ~TFormAnalyseFluo() override;
  void FormShow();
  void done(int Result) override;
  void CheckBoxMyopiaChange();
  void RefreshLabelDiameterZOF();
  void RefreshLabelDiameterZOS();

  QGroupBox* LayoutGeometry = nullptr;
  QRadioButton* RadioButtonGeometrySpheric = nullptr;
  QRadioButton* RadioButtonGeometryToric = nullptr;
  QLineEdit* EditSuggestionGeometry = nullptr;
  TEditNumeric* EditNumericSuggestionFleche = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<Ui::FormAnalyseFluo> FUiFluo;
};
