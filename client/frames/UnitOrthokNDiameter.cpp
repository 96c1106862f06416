/*
 * Turns a three-way answer about the lens diameter, plus an optional step, into a corrected
 * diameter. Toggling a radio first updates which step combo is shown and then emits Changed, after
 * which an owner can read Answer and GetResultingDiameter. The constructor does not load the step
 * table; FillStepCombos does that and leaves no step chosen.
 */
#include "UnitOrthokNDiameter.h"

#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "UnitMath.h"
#include "ui_UnitOrthokNDiameter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>

#include <cmath>

// The cases have to match the tags in DiameterSteps: a tag present there but absent here would
// give 0 and leave the diameter as it was.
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

TFrameOrthokNDiameter::TFrameOrthokNDiameter(QWidget* parent)
    : QWidget(parent), FUi(std::make_unique<Ui::FrameOrthokNDiameter>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  RadioButtonDiaTooLarge = FUi->RadioButtonDiaTooLarge;
  RadioButtonDiaOk = FUi->RadioButtonDiaOk;
  RadioButtonDiaTooSmall = FUi->RadioButtonDiaTooSmall;
  ComboBoxATDiaTooLarge = FUi->ComboBoxATDiaTooLarge;
  ComboBoxATDiaMore = FUi->ComboBoxATDiaMore;
  // The answer codes are the group's ids; a group in which no radio is checked is a valid state (no answer yet).
  FGroup = FUi->DiameterSize;
  FGroup->setId(RadioButtonDiaTooLarge, daTooLarge);
  FGroup->setId(RadioButtonDiaOk, daOk);
  FGroup->setId(RadioButtonDiaTooSmall, daTooSmall);
  for (QRadioButton* r : {RadioButtonDiaTooLarge, RadioButtonDiaOk, RadioButtonDiaTooSmall})
    connect(r, &QRadioButton::toggled, this, [this] { RadioButtonsDiameterChange(); });
  RefreshDisplay();
}

TFrameOrthokNDiameter::~TFrameOrthokNDiameter() = default;

void TFrameOrthokNDiameter::FillStepCombos() {
  for (QComboBox* c : {ComboBoxATDiaTooLarge, ComboBoxATDiaMore}) {
    c->clear();
    for (const TDiameterStep& s : DiameterSteps) AddComboItem(c, QString::fromUtf8(s.Text), s.Tag);
    // QComboBox selects the first item added to an empty list, so without this reset 0.2 mm would
    // count as a chosen step.
    c->setCurrentIndex(-1);
  }
}

// Moving the check from one radio to another toggles both, so a single click runs this twice and
// emits Changed twice.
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

// Radios changed here fire toggled as a click does, so setting a different answer from code also
// emits Changed.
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
  // The radio decides which combo counts, so a step left in the hidden combo has no effect. With
  // "too large" and tag 5, 10.4 becomes 9.6 and is raised to 10.0; with "may be larger" and tag 3,
  // 11.0 becomes 11.4 and stays.
  if (RadioButtonDiaTooLarge->isChecked() && ComboBoxATDiaTooLarge->currentIndex() >= 0)
    d = d - DiameterStepOfTag(tooLarge);
  else if (RadioButtonDiaTooSmall->isChecked() && ComboBoxATDiaMore->currentIndex() >= 0)
    d = d + DiameterStepOfTag(more);
  if (LessThanEps(d, 10.0f)) d = 10.0f;
  if (GreaterThanEps(d, 11.6f)) d = 11.6f;
  return d;
}
