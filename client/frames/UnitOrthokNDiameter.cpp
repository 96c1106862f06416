#include "UnitOrthokNDiameter.h"

#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "UnitMath.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

float DiameterStepOfTag(int Tag) {
  switch (Tag) {
    case 2: return 0.2f;
    case 3: return 0.4f;
    case 4: return 0.6f;
    case 5: return 0.8f;
    case 6: return 1.0f;
    default: return 0.0f;
  }
}

TFrameOrthokNDiameter::TFrameOrthokNDiameter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrameOrthokNDiameter"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(this);
  SetCaption(box, "GroupBoxDiameter");
  box->setObjectName(QStringLiteral("GroupBoxDiameter"));
  outer->addWidget(box);
  auto* grid = new QGridLayout(box);
  RadioButtonDiaTooLarge = new QRadioButton(box);
  SetCaption(RadioButtonDiaTooLarge, "RadioButtonDiaTooLarge");
  RadioButtonDiaTooLarge->setObjectName(QStringLiteral("RadioButtonDiaTooLarge"));
  RadioButtonDiaOk = new QRadioButton(box);
  SetCaption(RadioButtonDiaOk, "RadioButtonDiaOk");
  RadioButtonDiaOk->setObjectName(QStringLiteral("RadioButtonDiaOk"));
  RadioButtonDiaTooSmall = new QRadioButton(box);
  SetCaption(RadioButtonDiaTooSmall, "RadioButtonDiaTooSmall");
  RadioButtonDiaTooSmall->setObjectName(QStringLiteral("RadioButtonDiaTooSmall"));
  ComboBoxATDiaTooLarge = new QComboBox(box);
  ComboBoxATDiaTooLarge->setObjectName(QStringLiteral("ComboBoxATDiaTooLarge"));
  ComboBoxATDiaMore = new QComboBox(box);
  ComboBoxATDiaMore->setObjectName(QStringLiteral("ComboBoxATDiaMore"));
  // One group, "DiameterSize"; a group in which no radio is checked is a valid state (no answer yet).
  FGroup = new QButtonGroup(this);
  FGroup->setObjectName(QStringLiteral("DiameterSize"));
  FGroup->addButton(RadioButtonDiaTooLarge, daTooLarge);
  FGroup->addButton(RadioButtonDiaOk, daOk);
  FGroup->addButton(RadioButtonDiaTooSmall, daTooSmall);
  grid->addWidget(RadioButtonDiaTooLarge, 0, 0);
  grid->addWidget(ComboBoxATDiaTooLarge, 0, 1);
  grid->addWidget(RadioButtonDiaOk, 1, 0);
  grid->addWidget(RadioButtonDiaTooSmall, 2, 0);
  grid->addWidget(ComboBoxATDiaMore, 2, 1);
  grid->setColumnStretch(2, 1);
  for (QRadioButton* r : {RadioButtonDiaTooLarge, RadioButtonDiaOk, RadioButtonDiaTooSmall})
    connect(r, &QRadioButton::toggled, this, [this] { RadioButtonsDiameterChange(); });
  RefreshDisplay();
}

void TFrameOrthokNDiameter::FillStepCombos() {
  for (QComboBox* c : {ComboBoxATDiaTooLarge, ComboBoxATDiaMore}) {
    c->clear();
    for (const TDiameterStep& s : DiameterSteps) AddComboItem(c, QString::fromUtf8(s.Text), s.Tag);
    c->setCurrentIndex(-1);
  }
}

void TFrameOrthokNDiameter::RadioButtonsDiameterChange() {
  RefreshDisplay();
  emit Changed();
}

void TFrameOrthokNDiameter::RefreshDisplay() {
  ComboBoxATDiaTooLarge->setVisible(RadioButtonDiaTooLarge->isChecked());
  ComboBoxATDiaMore->setVisible(RadioButtonDiaTooSmall->isChecked());
}

int TFrameOrthokNDiameter::Answer() const {
  const int id = FGroup->checkedId();
  return id < 0 ? daNone : id;
}

void TFrameOrthokNDiameter::SetAnswer(int Answer) {
  if (QAbstractButton* b = FGroup->button(Answer)) {
    b->setChecked(true);
  } else {
    // Unchecking the checked radio of an exclusive group is only possible with the group made open for it.
    FGroup->setExclusive(false);
    for (QAbstractButton* r : FGroup->buttons()) r->setChecked(false);
    FGroup->setExclusive(true);
  }
  RefreshDisplay();
}

float TFrameOrthokNDiameter::GetResultingDiameter(float Diameter) const {
  float d = Diameter;
  const int tooLarge = ComboTagOfIndex(ComboBoxATDiaTooLarge, ComboBoxATDiaTooLarge->currentIndex());
  const int more = ComboTagOfIndex(ComboBoxATDiaMore, ComboBoxATDiaMore->currentIndex());
  if (RadioButtonDiaTooLarge->isChecked() && ComboBoxATDiaTooLarge->currentIndex() >= 0)
    d = d - DiameterStepOfTag(tooLarge);
  else if (RadioButtonDiaTooSmall->isChecked() && ComboBoxATDiaMore->currentIndex() >= 0)
    d = d + DiameterStepOfTag(more);
  if (LessThanEps(d, 10.0f)) d = 10.0f;
  if (GreaterThanEps(d, 11.6f)) d = 11.6f;
  return d;
}
