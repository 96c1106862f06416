#pragma once
// The optic-zone controls shared by both orthokeratology frames: the myopia-control box and the adjustments of
// the flat and steep optic zones with the zones they give.

#include "UnitCommonTypes.h"

class QBoxLayout;
class QCheckBox;
class QLabel;
class QObject;
class QString;
class QWidget;
class TEditNumeric;
class TEyeData;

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
// The editors enabled exactly when myopia control is off; with myopia control and both computed zones above 0
// the adjustments that bring both zones to 5.00 mm; else emptied (ForceReset) or the eye's stored adjustments;
// then the two resulting-zone labels. Emits no change.
void RefreshDiaZOControls(const TDiaZOControls& Controls, TEyeData* Eye, bool ForceReset);
// A resulting optic zone: the computed zone plus the adjustment (0 when empty), "%.2f mm" in the station's
// number format; empty when the computed zone is not known.
QString DiaZOLabelText(float DiaZO, float Adjustment);
