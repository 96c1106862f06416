/*
 * Builds the myopia-control box and the two optic-zone editors with their labels, and moves their
 * values between the widgets and the eye. Data flows two ways: RefreshDiaZOControls reads the
 * computed zones and adjustments from the eye into the editors and labels, and Store writes the
 * box and editors back. The box is the shared state: while it is checked, the editors stay
 * disabled.
 */
#include "DiaZOControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QWidget>

#include <cmath>
#include <limits>

#include "EditNumerique.h"
#include "FrameEditors.h"
#include "OrthokFollowUpRules.h"
#include "UnitCaptions.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "UnitLens.h"

namespace {
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
}  // namespace

TDiaZOControls TDiaZOControls::Build(QWidget* Parent, QBoxLayout* Column) {
  TDiaZOControls c;
  c.CheckBoxMyopia = new QCheckBox(Parent);
  SetCaption(c.CheckBoxMyopia, "MyopiaControl");
  c.CheckBoxMyopia->setObjectName(QStringLiteral("CheckBoxMyopia"));
  Column->addWidget(c.CheckBoxMyopia);
  c.Layout = new QWidget(Parent);
  c.Layout->setObjectName(QStringLiteral("LayoutOpticalDiameter"));
  auto* zo = new QGridLayout(c.Layout);
  zo->setContentsMargins(0, 0, 0, 0);
  zo->addWidget(MakeFrameCaption(c.Layout, "LabelOpticalDiameter", "LabelOpticalDiameter"), 0, 0, 1, 4);
  c.EditNumericDiameterZOF = MakeFrameEditor(c.Layout, QStringLiteral("EditNumericDiameterZOF"), 2, -2, 2, 0.1f);
  c.EditNumericDiameterZOS = MakeFrameEditor(c.Layout, QStringLiteral("EditNumericDiameterZOS"), 2, -2, 2, 0.1f);
  c.LabelDiameterZOF = MakeFrameLabel(c.Layout, "LabelDiameterZOF", QString());
  c.LabelDiameterZOS = MakeFrameLabel(c.Layout, "LabelDiameterZOS", QString());
  zo->addWidget(MakeFrameLabel(c.Layout, "LabelZOF", QStringLiteral("Kf")), 1, 0);
  zo->addWidget(c.EditNumericDiameterZOF, 1, 1);
  zo->addWidget(c.LabelDiameterZOF, 1, 2);
  zo->addWidget(MakeFrameLabel(c.Layout, "LabelZOS", QStringLiteral("Ks")), 2, 0);
  zo->addWidget(c.EditNumericDiameterZOS, 2, 1);
  zo->addWidget(c.LabelDiameterZOS, 2, 2);
  // The empty fourth column takes the spare width, so captions, editors and results stay together
  // on the left.
  zo->setColumnStretch(3, 1);
  Column->addWidget(c.Layout);
  return c;
}

// Three outcomes: model lmVOKM shows box and block, another model of sub-type lstOrthokM shows
// neither, and a model of any other sub-type shows the block alone.
void TDiaZOControls::ShowModel(TModel Model) const {
  const bool m = LensCatalog.GetSubType(Model) == lstOrthokM;
  CheckBoxMyopia->setVisible(m && Model == lmVOKM);
  Layout->setVisible(!m || Model == lmVOKM);
}

void TDiaZOControls::SetEnabled(bool Value) const {
  const bool zones = Value && !CheckBoxMyopia->isChecked();
  EditNumericDiameterZOF->setEnabled(zones);
  EditNumericDiameterZOS->setEnabled(zones);
}

void TDiaZOControls::ShowMyopiaControl(bool Checked) const {
  if (CheckBoxMyopia->isChecked() == Checked) return;
  // Without the blocker, setting the box from code would signal like a user's click. The editors
  // are not touched here, so their enabled state has to be brought up to date by SetEnabled or
  // RefreshDiaZOControls.
  QSignalBlocker block(CheckBoxMyopia);
  CheckBoxMyopia->setChecked(Checked);
}

void TDiaZOControls::Store(TEyeData& Eye, const QObject* Sender) const {
  // The reset comes before the store because SetAdjustDiameter takes the editors' values: in the
  // other order, the adjustments of the previous box state would be written to the eye.
  if (Sender == CheckBoxMyopia) RefreshDiaZOControls(*this, &Eye, true);
  Eye.SetAdjustDiameter(CheckBoxMyopia->isChecked(), EditNumericDiameterZOF->Value(), EditNumericDiameterZOS->Value());
}

QString DiaZOLabelText(float DiaZO, float Adjustment) {
  if (std::isnan(DiaZO)) return {};
  // An empty adjustment counts as 0, since adding NaN would lose the known zone. For example, 5.20
  // with -0.20 gives 5.00, and 5.20 with an empty editor stays 5.20.
  return MmValueToString(DiaZO + (std::isnan(Adjustment) ? 0.0f : Adjustment));
}

void RefreshDiaZOControls(const TDiaZOControls& c, TEyeData* Eye, bool ForceReset) {
  const bool myopia = c.CheckBoxMyopia->isChecked();
  // The box is disabled with its frame: a frame shown read-only keeps its optic zones shown only.
  const bool zones = !myopia && c.CheckBoxMyopia->isEnabled();
  c.EditNumericDiameterZOF->setEnabled(zones);
  c.EditNumericDiameterZOS->setEnabled(zones);
  // The flat editor is paired with DiaZOH and the steep one with DiaZOV. Without an eye both are
  // NaN, which DiaZOLabelText turns into empty labels.
  const float diaZOH = Eye ? Eye->GetDataFloat("DiaZOH", NaNf) : NaNf;
  const float diaZOV = Eye ? Eye->GetDataFloat("DiaZOV", NaNf) : NaNf;
  {
    // SetValue emits no Change; the blockers keep the text signals quiet as well.
    QSignalBlocker f(c.EditNumericDiameterZOF), s(c.EditNumericDiameterZOS);
    const TOpticZoneAdjustments adjust = OpticZoneAdjustments(Eye, myopia, ForceReset);
    c.EditNumericDiameterZOF->SetValue(adjust.ZOF);
    c.EditNumericDiameterZOS->SetValue(adjust.ZOS);
  }
  // Read back from the editors, so these lines must follow the SetValue calls.
  c.LabelDiameterZOF->setText(DiaZOLabelText(diaZOH, c.EditNumericDiameterZOF->Value()));
  c.LabelDiameterZOS->setText(DiaZOLabelText(diaZOV, c.EditNumericDiameterZOS->Value()));
}
