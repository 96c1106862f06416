#include "UnitFormOtherInformations.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormOtherInformations* FormOtherInformations = nullptr;

bool CornealStainingVisible(int CornealSegmentTag) { return CornealSegmentTag == 0; }

namespace {
TEditNumeric* NewCount(QWidget* parent, const char* name, float high) {
  auto* e = new TEditNumeric(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->SetDecimals(0);
  e->SetLowMaxBound(0);
  e->SetLowMinBound(0);
  e->SetHighMaxBound(high);
  e->SetHighMinBound(high);
  e->SetValueStep(1);
  e->setMaximumWidth(80);
  return e;
}
QComboBox* NewCombo(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setMinimumWidth(160);
  return c;
}
}  // namespace

TFormOtherInformations::TFormOtherInformations(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormOtherInformations"));
  SetCaption(this, "FormOtherInformations");
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  EditNumericNbNights = NewCount(this, "EditNumericNbNights", 10000);
  EditNumericNbSleepingHours = NewCount(this, "EditNumericNbSleepingHours", 24);
  CheckBoxHalosComplain = new QCheckBox(this);
  SetCaption(CheckBoxHalosComplain, "CheckBoxHalosComplain");
  CheckBoxHalosComplain->setObjectName(QStringLiteral("CheckBoxHalosComplain"));
  ComboBoxBioMobility = NewCombo(this, "ComboBoxBioMobility");
  ComboBoxCornealSegment = NewCombo(this, "ComboBoxCornealSegment");
  ComboBoxBioCornealStaining = NewCombo(this, "ComboBoxBioCornealStaining");
  LabelBioCornealStaining = new QLabel(this);
  SetCaption(LabelBioCornealStaining, "LabelBioCornealStaining");
  LabelBioCornealStaining->setObjectName(QStringLiteral("LabelBioCornealStaining"));
  auto label = [this](const char* Name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(Name));
    SetCaption(l, Name);
    return l;
  };
  form->addRow(label("LabelNbNights"), EditNumericNbNights);
  form->addRow(label("LabelNbSleepingHours"), EditNumericNbSleepingHours);
  form->addRow(CheckBoxHalosComplain);
  form->addRow(label("LabelBioMobility"), ComboBoxBioMobility);
  form->addRow(label("LabelCornealSegment"), ComboBoxCornealSegment);
  form->addRow(LabelBioCornealStaining, ComboBoxBioCornealStaining);
  v->addLayout(form);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ButtonClose = new QPushButton(this);
  SetCaption(ButtonClose, "FittingSave");
  ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  buttons->addWidget(ButtonClose);
  v->addLayout(buttons);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(ComboBoxCornealSegment, &QComboBox::currentIndexChanged, this, [this] { ComboBoxCornealSegmentChange(); });
}

void TFormOtherInformations::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TFormOtherInformations::FormShow() { ComboBoxCornealSegmentChange(); }

void TFormOtherInformations::ComboBoxCornealSegmentChange() {
  const int index = ComboBoxCornealSegment->currentIndex();
  const bool visible = index >= 0 && CornealStainingVisible(ComboTagOfIndex(ComboBoxCornealSegment, index));
  ComboBoxBioCornealStaining->setVisible(visible);
  LabelBioCornealStaining->setVisible(visible);
  if (!visible) ComboBoxBioCornealStaining->setCurrentIndex(-1);
}
