#include "UnitFormRecordOptimization.h"

#include "UnitCaptions.h"
#include "UnitCommonTypes.h"
#include "UnitSchematicPicture.h"
#include "UnitWidgetTags.h"
#include "WindowOnScreen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TFormRecordOptimization* FormRecordOptimization = nullptr;

namespace {

struct TAnswer {
  const char* Name;
  int Tag;
  const char* Caption;  // translation key
  const char* Picture;  // radio answers only
};

const TAnswer CenteringAnswers[] = {
    {"RadioButton1_1", 1, "OptimizationCenteringLCDecenteredUp", "CenteringLCDecenteredUp"},
    {"RadioButton1_2", 2, "OptimizationCenteringLCOnLowerLidOrLimbus", "CenteringLCOnLowerLidOrLimbus"},
    {"RadioButton1_3", 3, "OptimizationCenteringLCUnderLowerLid", "CenteringLCUnderLowerLid"},
    {"RadioButton1_4", 4, "OptimizationCenteringLCOnLowerLidBelowLimbus", "CenteringLCOnLowerLidBelowLimbus"}};
const TAnswer AlignedAnswers[] = {
    {"RadioButton2_1", 1, "OptimizationAlignedPointsUpperTwoThirds", "AlignedPointsUpperTwoThirds"},
    {"RadioButton2_2", 2, "OptimizationAlignedPointsLowerThird", "AlignedPointsLowerThird"},
    {"RadioButton2_3", 3, "OptimizationAlignedPointsTooLow", "AlignedPointsTooLow"}};

struct TCheckQuestion {
  int Index;
  const char* Layout;
  const char* Caption;
  std::vector<TAnswer> Answers;
};

}  // namespace

TFormRecordOptimization::TFormRecordOptimization(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormRecordOptimization"));
  SetCaption(this, "FormRecordOptimization");
  // The questions scroll on a screen too low for the whole card; the save button stays in view.
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ScrollBoxQuestions"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* questions = new QWidget;
  questions->setObjectName(QStringLiteral("LayoutQuestions"));
  auto* column = new QVBoxLayout(questions);
  column->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll, 1);

  // The two picture questions.
  const struct {
    int Index;
    const char* Layout;
    const char* Caption;
    const TAnswer* Answers;
    int Count;
    const char* Group;
    const char* Prefix;
  } pictureQuestions[] = {{0, "Layout1", "OptimizationCenteringLC", CenteringAnswers, 4, "1", "Layout1_"},
                          {1, "Layout2", "OptimizationAlignedPoints", AlignedAnswers, 3, "2", "Layout2_"}};
  for (const auto& q : pictureQuestions) {
    auto* box = new QGroupBox(this);
    box->setObjectName(QString::fromLatin1(q.Layout));
    SetCaption(box, q.Caption);
    auto* h = new QHBoxLayout(box);
    auto* group = new QButtonGroup(this);
    group->setObjectName(QString::fromLatin1(q.Group));
    FRadioGroups[std::size_t(q.Index)] = group;
    for (int i = 0; i < q.Count; ++i) {
      const TAnswer& a = q.Answers[i];
      auto* pl = new TPictureLayout(QString::fromLatin1(q.Prefix) + QString::number(i + 1),
                                    QStringLiteral("Image") + QString::fromLatin1(a.Name).mid(11),
                                    QString::fromLatin1(a.Picture), 120, 120, box);
      auto* r = new QRadioButton(pl);
      r->setObjectName(QString::fromLatin1(a.Name));
      SetControlTag(r, a.Tag);
      group->addButton(r, a.Tag);
      // Long answers wrap under their picture.
      auto* caption = new QLabel(pl);
      SetCaption(caption, a.Caption);
      caption->setWordWrap(true);
      caption->setAlignment(Qt::AlignHCenter);
      caption->setMaximumWidth(150);
      auto* row = new QHBoxLayout();
      row->addWidget(r, 0, Qt::AlignTop);
      row->addWidget(caption, 1);
      pl->Column()->addLayout(row);
      pl->setMaximumWidth(170);
      connect(pl, &TPictureLayout::Clicked, this, [r] { r->setChecked(true); });
      h->addWidget(pl, 0, Qt::AlignTop);
      FControls[std::size_t(q.Index)].push_back(r);
    }
    h->addStretch(1);
    column->addWidget(box);
  }

  // The five check-box questions, each exclusive within itself.
  const TCheckQuestion checkQuestions[] = {
      {2,
       "Layout3",
       "OptimizationMobility",
       {{"CheckBox3_1", 1, "OptimizationMobilityFast", nullptr},
        {"CheckBox3_2", 2, "OptimizationMobilitySlow", nullptr}}},
      {3,
       "Layout4",
       "OptimizationMotionRange",
       {{"CheckBox10", 1, "OptimizationMotionSmall", nullptr},
        {"CheckBox11", 2, "OptimizationMotionNormal", nullptr},
        {"CheckBox12", 3, "OptimizationMotionLarge", nullptr}}},
      {4,
       "Layout5",
       "OptimizationWettability",
       {{"CheckBox13", 1, "WettabilityGood", nullptr}, {"CheckBox14", 2, "WettabilityBad", nullptr}}},
      {5,
       "Layout6",
       "OptimizationFluorescein",
       {{"CheckBox15", 1, "OptimizationFluoTight", nullptr},
        {"CheckBox18", 2, "OptimizationFluoTight5", nullptr},
        {"CheckBox16", 3, "OptimizationFluoAligned", nullptr},
        {"CheckBox17", 4, "OptimizationFluoFlat", nullptr}}},
      {6,
       "Layout7",
       "OptimizationTranslation",
       {{"CheckBox0_1", 1, "OptimizationTranslationGood", nullptr},
        {"CheckBox0_2", 2, "OptimizationTranslationBad", nullptr}}}};
  auto* grid = new QGridLayout();
  int cell = 0;
  for (const TCheckQuestion& q : checkQuestions) {
    auto* box = new QGroupBox(this);
    box->setObjectName(QString::fromLatin1(q.Layout));
    SetCaption(box, q.Caption);
    auto* v = new QVBoxLayout(box);
    if (q.Index == 6) {
      auto* hint = new QLabel(box);
      SetCaption(hint, "OptimizationTranslationHint");
      hint->setWordWrap(true);
      hint->setStyleSheet(QStringLiteral("font-style: italic;"));
      v->addWidget(hint);
    }
    auto* h = new QHBoxLayout();
    for (const TAnswer& a : q.Answers) {
      auto* c = new QCheckBox(box);
      c->setObjectName(QString::fromLatin1(a.Name));
      SetCaption(c, a.Caption);
      SetControlTag(c, a.Tag);
      // The box after its text.
      c->setLayoutDirection(Qt::RightToLeft);
      h->addWidget(c);
      FControls[std::size_t(q.Index)].push_back(c);
      connect(c, &QCheckBox::toggled, this, [this, c] { CheckBoxGroupChange(c); });
    }
    h->addStretch(1);
    v->addLayout(h);
    grid->addWidget(box, cell / 2, cell % 2, 1, q.Index == 6 ? 2 : 1);
    ++cell;
  }
  column->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* close = new QPushButton(this);
  SetCaption(close, "FittingSave");
  close->setObjectName(QStringLiteral("ButtonClose"));
  buttons->addWidget(close);
  outer->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // The questions are never squeezed: smaller, the last ones were drawn over each other. The card opens whole
  // where the screen holds it.
  ensurePolished();
  questions->setMinimumSize(questions->sizeHint());
  scroll->setWidget(questions);
  scroll->setMinimumWidth(questions->minimumWidth() + scroll->verticalScrollBar()->sizeHint().width());
  const QMargins margins = outer->contentsMargins();
  resize(
      scroll->minimumWidth() + margins.left() + margins.right(),
      questions->minimumHeight() + outer->spacing() + buttons->sizeHint().height() + margins.top() + margins.bottom());
  FitToAvailableScreen(*this);
}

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
