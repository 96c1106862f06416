/*
 * Extends the shared adjustment dialog with a myopia mode for the two optic-zone editors and with
 * labels showing the resulting zone diameters. Toggling the myopia box computes both editor
 * values, writes them to the editors and hands them to the active eye. Each label is the measured
 * diameter of FEye plus its editor's value, so it is rebuilt when the editor's text, the eye or
 * the box changes.
 */
#include "UnitFormAnalyseFluo.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "UnitMath.h"
#include "ui_UnitFormAnalyseFluo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// With measured diameters 6.2 and 5.5 the checked box gives -1.2 and -0.5, which DiameterZOLabel
// adds back to 5.00 mm each. One usable diameter is not enough: if either fails the test, both
// results are NaN. Unchecking gives NaN for both as well, so the values computed for myopia do not
// remain in the editors.
TZOAdjust MyopiaZOAdjust(bool Myopia, float DiaZOH, float DiaZOV) {
  TZOAdjust r;
  r.EditorsEnabled = !Myopia;
  if (Myopia && GreaterThanEps(DiaZOH, 0.0f) && GreaterThanEps(DiaZOV, 0.0f)) {
    r.ZOF = 5.0f - DiaZOH;
    r.ZOS = 5.0f - DiaZOV;
  } else {
    r.ZOF = TEyeData::NaN;
    r.ZOS = TEyeData::NaN;
  }
  return r;
}

QString DiameterZOLabel(float DiaZO, float Editor) {
  if (std::isnan(DiaZO)) return QString();
  return MmValueToString(DiaZO + (std::isnan(Editor) ? 0.0f : Editor));
}

TFormAnalyseFluo::TFormAnalyseFluo(QWidget* parent)
    : TFormAdjustBase(parent, true), FUiFluo(std::make_unique<Ui::FormAnalyseFluo>()) {
  setObjectName(QStringLiteral("FormAnalyseFluo"));
  SetCaption(this, "FormAnalyseFluo");
  // The follow-up frame keeps its geometry suggestion here, above the Save row; the block itself is not shown.
  LayoutGeometry = new QGroupBox(this);
  // The group box takes the place of the form's top-level widget, so its controls exist and can be
  // read and set although the block stays hidden.
  FUiFluo->setupUi(LayoutGeometry);
  ApplyCaptionKeys(LayoutGeometry);
  RadioButtonGeometrySpheric = FUiFluo->RadioButtonGeometrySpheric;
  RadioButtonGeometryToric = FUiFluo->RadioButtonGeometryToric;
  EditSuggestionGeometry = FUiFluo->EditSuggestionGeometry;
  EditNumericSuggestionFleche = FUiFluo->EditNumericSuggestionFleche;
  EditNumericSuggestionFleche->SetUnit(QString::fromUtf8("µm"));
  LayoutGeometry->setVisible(false);
  Column->insertWidget(Column->count() - 1, LayoutGeometry);  // the Save row ends the column
  Button1 = SaveButton;
  Button1->setObjectName(QStringLiteral("Button1"));
  connect(CheckBoxMyopia, &QCheckBox::toggled, this, [this] { CheckBoxMyopiaChange(); });
  connect(EditNumericDiameterZOF, &QLineEdit::textChanged, this, [this] { RefreshLabelDiameterZOF(); });
  connect(EditNumericDiameterZOS, &QLineEdit::textChanged, this, [this] { RefreshLabelDiameterZOS(); });
  // FormCreate.
  LabelDiameterZOF->clear();
  LabelDiameterZOS->clear();
}

TFormAnalyseFluo::~TFormAnalyseFluo() = default;

void TFormAnalyseFluo::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

// The eye is taken first because both label refreshes read FEye.
void TFormAnalyseFluo::FormShow() {
  FEye = SourceActiveEye();
  RefreshLabelDiameterZOF();
  RefreshLabelDiameterZOS();
  LayoutMeniscus->setVisible(MeniscusVisible(DialogMakerMode()));
  LoadKeratometry();
  // The follow-up adjusts the tear meniscus only; the group moves up in place of the keratometry.
  LayoutKeraAdjustment->setVisible(false);
  // Sections have just been shown or hidden, so the dialog is fitted again to what remains
  // visible.
  adjustSize();
}

void TFormAnalyseFluo::RefreshLabelDiameterZOF() {
  const float dia = FEye ? FEye->GetDataFloat(EyeKey::DiaZOH, TEyeData::NaN) : TEyeData::NaN;
  LabelDiameterZOF->setText(DiameterZOLabel(dia, EditNumericDiameterZOF->Value()));
}

void TFormAnalyseFluo::RefreshLabelDiameterZOS() {
  const float dia = FEye ? FEye->GetDataFloat(EyeKey::DiaZOV, TEyeData::NaN) : TEyeData::NaN;
  LabelDiameterZOS->setText(DiameterZOLabel(dia, EditNumericDiameterZOS->Value()));
}

// Takes the active eye afresh, so the box also works when toggled before the dialog has been
// shown. Without an eye both diameters are NaN, the editors are emptied and nothing is stored.
void TFormAnalyseFluo::CheckBoxMyopiaChange() {
  FEye = SourceActiveEye();
  const bool myopia = CheckBoxMyopia->isChecked();
  const float nan = TEyeData::NaN;
  const TZOAdjust z = MyopiaZOAdjust(myopia, FEye ? FEye->GetDataFloat(EyeKey::DiaZOH, nan) : nan,
                                     FEye ? FEye->GetDataFloat(EyeKey::DiaZOV, nan) : nan);
  EditNumericDiameterZOF->setEnabled(z.EditorsEnabled);
  EditNumericDiameterZOS->setEnabled(z.EditorsEnabled);
  EditNumericDiameterZOF->SetValue(z.ZOF);
  EditNumericDiameterZOS->SetValue(z.ZOS);
  if (FEye) FEye->SetAdjustDiameter(myopia, z.ZOF, z.ZOS);
  // An editor emits textChanged only when its text differs, so the labels are refreshed here too
  // in case only the eye has changed.
  RefreshLabelDiameterZOF();
  RefreshLabelDiameterZOS();
}

// StoreKeratometry runs for every Result, before the base closes the dialog.
void TFormAnalyseFluo::done(int Result) {
  StoreKeratometry();
  QDialog::done(Result);
}
