#include "UnitFormAdjustCalc.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitClientServices.h"
#include "UnitCommonTypes.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

TFormAdjustCalc* FormAdjustCalc = nullptr;

bool DialogMakerMode() { return HasClientServices() && ClientServices().IsOstrevane(); }

namespace {

TEditNumeric* NewEditor(QWidget* parent, const char* name, float low, float high, int decimals, float step = 0) {
  auto* e = new TEditNumeric(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->SetDecimals(decimals);
  e->SetLowMaxBound(low);
  e->SetLowMinBound(low);
  e->SetHighMaxBound(high);
  e->SetHighMinBound(high);
  e->SetValueStep(step);
  e->setMinimumWidth(70);
  return e;
}

// A label whose caption comes from its key, the key being also its name.
QLabel* NewCaption(QWidget* parent, const char* key) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(key));
  SetCaption(l, key);
  return l;
}

}  // namespace

TFormAdjustBase::TFormAdjustBase(QWidget* parent, bool MeniscusStepped) : QDialog(parent) {
  Column = new QVBoxLayout(this);

  LayoutKeraAdjustment = new QGroupBox(this);
  SetCaption(LayoutKeraAdjustment, "LayoutKeraAdjustment");
  LayoutKeraAdjustment->setObjectName(QStringLiteral("LayoutKeraAdjustment"));
  auto* kg = new QGridLayout(LayoutKeraAdjustment);
  EditNumericKeratometryMerFlat = NewEditor(LayoutKeraAdjustment, "EditNumericKeratometryMerFlat", 3, 12, 2);
  EditNumericKeratometryMerSteep = NewEditor(LayoutKeraAdjustment, "EditNumericKeratometryMerSteep", 3, 12, 2);
  EditNumericEccentricityMerFlat = NewEditor(LayoutKeraAdjustment, "EditNumericEccentricityMerFlat", -2, 2, 2);
  EditNumericEccentricityMerSteep = NewEditor(LayoutKeraAdjustment, "EditNumericEccentricityMerSteep", -2, 2, 2);
  kg->addWidget(NewCaption(LayoutKeraAdjustment, "LabelMerFlat"), 0, 1);
  kg->addWidget(NewCaption(LayoutKeraAdjustment, "LabelMerSteep"), 0, 2);
  kg->addWidget(new QLabel(QStringLiteral("K (mm)"), LayoutKeraAdjustment), 1, 0);
  kg->addWidget(EditNumericKeratometryMerFlat, 1, 1);
  kg->addWidget(EditNumericKeratometryMerSteep, 1, 2);
  kg->addWidget(NewCaption(LayoutKeraAdjustment, "LabelEccentricity"), 2, 0);
  kg->addWidget(EditNumericEccentricityMerFlat, 2, 1);
  kg->addWidget(EditNumericEccentricityMerSteep, 2, 2);
  Column->addWidget(LayoutKeraAdjustment);

  LayoutMeniscus = new QGroupBox(this);
  SetCaption(LayoutMeniscus, "LayoutMeniscus");
  LayoutMeniscus->setObjectName(QStringLiteral("LayoutMeniscus"));
  auto* mg = new QGridLayout(LayoutMeniscus);
  // The radii are symbols; only the centre is a word.
  const char* captions[] = {"LabelMeniscusCenter", "R1", "R1s", "R3", "R3s"};
  TEditNumeric** editors[] = {&EditNumericTearsMeniscusCenter, &EditNumericTearsMeniscusR1,
                              &EditNumericTearsMeniscusR1s, &EditNumericTearsMeniscusR3, &EditNumericTearsMeniscusR3s};
  for (int i = 0; i < 5; ++i) {
    const QByteArray name = QByteArray("EditNumericTearsMeniscus") + TearsMeniscusNames[i];
    // Without a step the targets take any whole number of microns.
    *editors[i] = MeniscusStepped ? NewEditor(LayoutMeniscus, name.constData(), -32, 32, 0, 8)
                                  : NewEditor(LayoutMeniscus, name.constData(), -1000, 1000, 0);
    mg->addWidget(
        i == 0 ? NewCaption(LayoutMeniscus, captions[i]) : new QLabel(QString::fromLatin1(captions[i]), LayoutMeniscus),
        0, i);
    mg->addWidget(*editors[i], 1, i);
  }
  mg->addWidget(new QLabel(QStringLiteral("µm"), LayoutMeniscus), 1, 5);
  Column->addWidget(LayoutMeniscus);

  CheckBoxPrismStabilization = new QCheckBox(this);
  SetCaption(CheckBoxPrismStabilization, "PrismStabilization");
  CheckBoxPrismStabilization->setObjectName(QStringLiteral("CheckBoxPrismStabilization"));
  Column->addWidget(CheckBoxPrismStabilization);

  LayoutOpticalDiameter = new QGroupBox(this);
  SetCaption(LayoutOpticalDiameter, "LayoutOpticalDiameter");
  LayoutOpticalDiameter->setObjectName(QStringLiteral("LayoutOpticalDiameter"));
  auto* og = new QGridLayout(LayoutOpticalDiameter);
  CheckBoxMyopia = new QCheckBox(LayoutOpticalDiameter);
  SetCaption(CheckBoxMyopia, "MyopiaControl");
  CheckBoxMyopia->setObjectName(QStringLiteral("CheckBoxMyopia"));
  EditNumericDiameterZOF = NewEditor(LayoutOpticalDiameter, "EditNumericDiameterZOF", -2, 2, 2, 0.1f);
  EditNumericDiameterZOS = NewEditor(LayoutOpticalDiameter, "EditNumericDiameterZOS", -2, 2, 2, 0.1f);
  LabelDiameterZOF = new QLabel(LayoutOpticalDiameter);
  LabelDiameterZOF->setObjectName(QStringLiteral("LabelDiameterZOF"));
  LabelDiameterZOS = new QLabel(LayoutOpticalDiameter);
  LabelDiameterZOS->setObjectName(QStringLiteral("LabelDiameterZOS"));
  og->addWidget(CheckBoxMyopia, 0, 0, 1, 3);
  og->addWidget(NewCaption(LayoutOpticalDiameter, "LabelZOFlat"), 1, 0);
  og->addWidget(EditNumericDiameterZOF, 1, 1);
  og->addWidget(LabelDiameterZOF, 1, 2);
  og->addWidget(NewCaption(LayoutOpticalDiameter, "LabelZOSteep"), 2, 0);
  og->addWidget(EditNumericDiameterZOS, 2, 1);
  og->addWidget(LabelDiameterZOS, 2, 2);
  Column->addWidget(LayoutOpticalDiameter);
}

void TFormAdjustBase::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && qobject_cast<TEditNumeric*>(focusWidget())) {
    focusNextChild();
    return;
  }
  QDialog::keyPressEvent(e);
}

TEditNumeric* TFormAdjustBase::MeniscusEditor(const std::string& Name) const {
  if (Name == "Center") return EditNumericTearsMeniscusCenter;
  if (Name == "R1") return EditNumericTearsMeniscusR1;
  if (Name == "R1s") return EditNumericTearsMeniscusR1s;
  if (Name == "R3") return EditNumericTearsMeniscusR3;
  if (Name == "R3s") return EditNumericTearsMeniscusR3s;
  throw EBadDataNameException();
}

float TFormAdjustBase::GetTearsMeniscus(const std::string& Name) const { return MeniscusEditor(Name)->Value(); }
void TFormAdjustBase::SetTearsMeniscus(const std::string& Name, float Value) { MeniscusEditor(Name)->SetValue(Value); }
int TFormAdjustBase::GetPrismStabilization() const { return CheckBoxPrismStabilization->isChecked() ? 1 : 0; }
void TFormAdjustBase::SetPrismStabilization(int Value) { CheckBoxPrismStabilization->setChecked(Value > 0); }

bool TFormAdjustBase::MeniscusVisible(bool Maker) const { return Maker || (FEye && !FEye->IsFirstLens()); }

void TFormAdjustBase::LoadKeratometry() {
  if (!FEye) return;
  const float nan = TEyeData::NaN;
  EditNumericKeratometryMerFlat->SetValue(FEye->GetDataFloat(EyeKey::KeratometryMerFlat, nan));
  EditNumericKeratometryMerSteep->SetValue(FEye->GetDataFloat(EyeKey::KeratometryMerSteep, nan));
  EditNumericEccentricityMerFlat->SetValue(FEye->GetDataFloat(EyeKey::EccentricityMerFlat, nan));
  EditNumericEccentricityMerSteep->SetValue(FEye->GetDataFloat(EyeKey::EccentricityMerSteep, nan));
}

void TFormAdjustBase::StoreKeratometry() {
  if (!FEye) return;
  FEye->SetDataFloat(EyeKey::EccentricityMerFlat, EditNumericEccentricityMerFlat->Value());
  FEye->SetDataFloat(EyeKey::EccentricityMerSteep, EditNumericEccentricityMerSteep->Value());
  FEye->SetDataFloat(EyeKey::KeratometryMerFlat, EditNumericKeratometryMerFlat->Value());
  FEye->SetDataFloat(EyeKey::KeratometryMerSteep, EditNumericKeratometryMerSteep->Value());
}

TFormAdjustCalc::TFormAdjustCalc(QWidget* parent) : TFormAdjustBase(parent, false) {
  setObjectName(QStringLiteral("FormAdjustCalc"));
  SetCaption(this, "FormAdjustCalc");
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ButtonClose = new QPushButton(this);
  SetCaption(ButtonClose, "FittingSave");
  ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  buttons->addWidget(ButtonClose);
  Column->addLayout(buttons);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  // FormCreate.
  FEye = CurrentActiveEye();
  LabelDiameterZOF->clear();
  LabelDiameterZOS->clear();
  // Its optic-zone block belongs to the follow-up's dialog.
  LayoutOpticalDiameter->setVisible(false);
}

void TFormAdjustCalc::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TFormAdjustCalc::FormShow() {
  LayoutOpticalDiameter->setVisible(false);
  FEye = CurrentActiveEye();
  const bool maker = DialogMakerMode();
  LayoutMeniscus->setVisible(MeniscusVisible(maker));
  CheckBoxPrismStabilization->setVisible(maker);
  LoadKeratometry();
  adjustSize();
}

void TFormAdjustCalc::done(int Result) {
  StoreKeratometry();
  QDialog::done(Result);
}
