#include "UnitFormAnalyseFluo.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "UnitMath.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

TFormAnalyseFluo* FormAnalyseFluo = nullptr;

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

TFormAnalyseFluo::TFormAnalyseFluo(QWidget* parent) : TFormAdjustBase(parent, true) {
  setObjectName(QStringLiteral("FormAnalyseFluo"));
  SetCaption(this, "FormAnalyseFluo");
  // The follow-up frame keeps its geometry suggestion here; the block itself is not shown.
  LayoutGeometry = new QGroupBox(this);
  SetCaption(LayoutGeometry, "LayoutGeometry");
  LayoutGeometry->setObjectName(QStringLiteral("LayoutGeometry"));
  auto* gg = new QGridLayout(LayoutGeometry);
  RadioButtonGeometrySpheric = new QRadioButton(LayoutGeometry);
  SetCaption(RadioButtonGeometrySpheric, "Spheric");
  RadioButtonGeometrySpheric->setObjectName(QStringLiteral("RadioButtonGeometrySpheric"));
  RadioButtonGeometryToric = new QRadioButton(LayoutGeometry);
  SetCaption(RadioButtonGeometryToric, "Toric");
  RadioButtonGeometryToric->setObjectName(QStringLiteral("RadioButtonGeometryToric"));
  auto* group = new QButtonGroup(LayoutGeometry);
  group->setObjectName(QStringLiteral("Geometry"));
  group->addButton(RadioButtonGeometrySpheric);
  group->addButton(RadioButtonGeometryToric);
  EditSuggestionGeometry = new QLineEdit(LayoutGeometry);
  EditSuggestionGeometry->setObjectName(QStringLiteral("EditSuggestionGeometry"));
  EditSuggestionGeometry->setReadOnly(true);
  EditNumericSuggestionFleche = new TEditNumeric(LayoutGeometry);
  EditNumericSuggestionFleche->setObjectName(QStringLiteral("EditNumericSuggestionFleche"));
  EditNumericSuggestionFleche->SetDecimals(2);
  EditNumericSuggestionFleche->SetLowMaxBound(-100);
  EditNumericSuggestionFleche->SetHighMaxBound(100);
  EditNumericSuggestionFleche->setReadOnly(true);
  EditNumericSuggestionFleche->SetUnit(QString::fromUtf8("µm"));
  gg->addWidget(RadioButtonGeometrySpheric, 0, 0);
  gg->addWidget(RadioButtonGeometryToric, 0, 1);
  gg->addWidget(EditSuggestionGeometry, 1, 0);
  auto* labelFleche = new QLabel(LayoutGeometry);
  labelFleche->setObjectName(QStringLiteral("LabelSuggestionFleche"));
  SetCaption(labelFleche, "LabelSuggestionFleche");
  gg->addWidget(labelFleche, 1, 1);
  gg->addWidget(EditNumericSuggestionFleche, 1, 2);
  LayoutGeometry->setVisible(false);
  Column->addWidget(LayoutGeometry);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  Button1 = new QPushButton(this);
  SetCaption(Button1, "FittingSave");
  Button1->setObjectName(QStringLiteral("Button1"));
  buttons->addWidget(Button1);
  Column->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(CheckBoxMyopia, &QCheckBox::toggled, this, [this] { CheckBoxMyopiaChange(); });
  connect(EditNumericDiameterZOF, &QLineEdit::textChanged, this, [this] { RefreshLabelDiameterZOF(); });
  connect(EditNumericDiameterZOS, &QLineEdit::textChanged, this, [this] { RefreshLabelDiameterZOS(); });
  // FormCreate.
  LabelDiameterZOF->clear();
  LabelDiameterZOS->clear();
}

void TFormAnalyseFluo::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TFormAnalyseFluo::FormShow() {
  FEye = SourceActiveEye();
  RefreshLabelDiameterZOF();
  RefreshLabelDiameterZOS();
  LayoutMeniscus->setVisible(MeniscusVisible(DialogMakerMode()));
  LoadKeratometry();
  // The follow-up adjusts the tear meniscus only; the group moves up in place of the keratometry.
  LayoutKeraAdjustment->setVisible(false);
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
  RefreshLabelDiameterZOF();
  RefreshLabelDiameterZOS();
}

void TFormAnalyseFluo::done(int Result) {
  StoreKeratometry();
  QDialog::done(Result);
}
