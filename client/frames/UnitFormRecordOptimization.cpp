#include "UnitFormRecordOptimization.h"

#include "UnitCaptions.h"
#include "UnitCommonTypes.h"
#include "UnitSchematicPicture.h"
#include "UnitWidgetTags.h"
#include "WindowOnScreen.h"
#include "ui_UnitFormRecordOptimization.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>

TFormRecordOptimization::TFormRecordOptimization(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::FormRecordOptimization>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  ShowSchematicPictures(this);
  // Each question's answers in the form's order; the tag of each is its answer.
  QGroupBox* const questions[] = {FUi->Layout1, FUi->Layout2, FUi->Layout3, FUi->Layout4,
                                  FUi->Layout5, FUi->Layout6, FUi->Layout7};
  for (std::size_t i = 0; i < FControls.size(); ++i) {
    for (QAbstractButton* b : questions[i]->findChildren<QAbstractButton*>()) FControls[i].push_back(b);
  }
  // The picture answers are radio buttons in frames of their own: a group keeps each question exclusive, and a
  // click on a picture checks its answer.
  const char* groupNames[] = {"1", "2"};
  for (std::size_t i = 0; i < FRadioGroups.size(); ++i) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(QString::fromLatin1(groupNames[i]));
    FRadioGroups[i] = group;
    for (QAbstractButton* r : FControls[i]) group->addButton(r, ControlTag(r));
  }
  for (TPictureLayout* pl : findChildren<TPictureLayout*>()) {
    QRadioButton* r = pl->findChild<QRadioButton*>();
    connect(pl, &TPictureLayout::Clicked, this, [r] { r->setChecked(true); });
  }
  // The check-box questions are each exclusive within itself.
  for (std::size_t i = FRadioGroups.size(); i < FControls.size(); ++i)
    for (QAbstractButton* b : FControls[i]) {
      auto* c = static_cast<QCheckBox*>(b);
      connect(c, &QCheckBox::toggled, this, [this, c] { CheckBoxGroupChange(c); });
    }
  connect(FUi->ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  // The questions scroll on a screen too low for the whole card; the save button stays in view. They are never
  // squeezed: smaller, the last ones were drawn over each other. The card opens whole where the screen holds it.
  ensurePolished();
  QScrollArea* scroll = FUi->ScrollBoxQuestions;
  QWidget* page = FUi->LayoutQuestions;
  page->setMinimumSize(page->sizeHint());
  scroll->setMinimumWidth(page->minimumWidth() + scroll->verticalScrollBar()->sizeHint().width());
  QLayout* outer = layout();
  const QMargins margins = outer->contentsMargins();
  resize(scroll->minimumWidth() + margins.left() + margins.right(), page->minimumHeight() + outer->spacing() +
                                                                        FUi->RowButtons->sizeHint().height() +
                                                                        margins.top() + margins.bottom());
  FitToAvailableScreen(*this);
}

TFormRecordOptimization::~TFormRecordOptimization() = default;

const std::vector<QAbstractButton*>& TFormRecordOptimization::Controls(const std::string& Name) const {
  for (std::size_t i = 0; i < OptimizationNames.size(); ++i)
    if (OptimizationNames[i] == Name) return FControls[i];
  throw EBadDataNameException();
}

QAbstractButton* TFormRecordOptimization::Control(const QString& ObjectName) const {
  return findChild<QAbstractButton*>(ObjectName);
}

int TFormRecordOptimization::GetOptimization(const std::string& Name) {
  for (QAbstractButton* b : Controls(Name))
    if (b->isChecked()) return ControlTag(b);
  return 0;
}

void TFormRecordOptimization::SetOptimization(const std::string& Name, int Value) {
  const std::vector<QAbstractButton*>& controls = Controls(Name);
  QButtonGroup* group = controls.front()->group();
  std::vector<std::unique_ptr<QSignalBlocker>> held;
  for (QAbstractButton* b : controls) held.push_back(std::make_unique<QSignalBlocker>(b));
  // The card is kept across tracks and eyes: an earlier answer must not survive a refill.
  if (group) group->setExclusive(false);
  for (QAbstractButton* b : controls) b->setChecked(false);
  if (group) group->setExclusive(true);
  if (Value == 0) return;
  for (QAbstractButton* b : controls)
    if (ControlTag(b) == Value) {
      b->setChecked(true);
      return;
    }
}

void TFormRecordOptimization::CheckBoxGroupChange(QCheckBox* Sender) {
  if (!Sender->isChecked()) return;
  for (const std::vector<QAbstractButton*>& controls : FControls) {
    if (std::find(controls.begin(), controls.end(), Sender) == controls.end()) continue;
    for (QAbstractButton* b : controls) {
      if (b == Sender) continue;
      const QSignalBlocker blocker(b);
      b->setChecked(false);
    }
    return;
  }
}
