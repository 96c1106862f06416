/*
 * Runs a wizard whose answers live in its radio groups, combos and embedded diameter frame, and
 * are reached by question name through GetAnswer and SetAnswer. A change in a radio, a combo or
 * the frame leads to UpdateVisibility, which shows or hides dependent questions, resets answers
 * that no longer apply and then has UpdateResults rewrite the conclusions. FormShow switches these
 * rules off while it restores answers and picks the opening tab, then runs them once. The code
 * here only reads the eye; it writes no answer to it.
 */
#include "UnitFormAnalyseTopography.h"

#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "UnitCommonTypes.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "UnitOrthokN.h"
#include "UnitOrthokNDiameter.h"
#include "UnitSchematicPicture.h"
#include "UnitTabControlHelper.h"
#include "UnitWidgetTags.h"
#include "WindowOnScreen.h"
#include "ui_UnitFormAnalyseTopography.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <cmath>
#include <map>
#include <utility>

// Several answers share a conclusion, for example 5, 6 and 7 all give the small zone. An
// unanswered question (-1) falls to the default and gives an empty key, which UpdateResults shows
// as an empty label.
std::string QualityConclusionKey(int Quality) {
  switch (Quality) {
    case 1:
    case 2:
    case 3: return "TreatmentZoneQualityCentral";
    case 4: return "TreatmentZoneQualityBullsEyes";
    case 5:
    case 6:
    case 7: return "TreatmentZoneQualitySmall";
    default: return {};
  }
}

// Two-digit codes are separate answers and must be listed with their conclusion: 42 and 43 count
// as incomplete like 4, while 52 and 53 count as bracketed like 5. A code left out here would show
// no conclusion.
std::string RedRingConclusionKey(int RedRingCase) {
  switch (RedRingCase) {
    case 0: return "Complete";
    case 1:
    case 2: return "AlmostComplete";
    case 3:
    case 4:
    case 42:
    case 43: return "Incomplete";
    case 5:
    case 52:
    case 53: return "Bracketed";
    case 6:
    case 7: return "Double";
    case 8:
    case 9: return "DoubleAndIncomplete";
    default: return {};
  }
}

namespace {

// Unchecks every button of an exclusive group (which refuses it one button at a time).
void UncheckGroup(QButtonGroup* g) {
  if (!g->checkedButton()) return;
  // Exclusiveness is lifted only for the loop; it has to come back, or several answers could be
  // checked at once.
  g->setExclusive(false);
  for (QAbstractButton* b : g->buttons()) b->setChecked(false);
  g->setExclusive(true);
}

// The id of a button is the control tag given to it in the constructor, so the checked id is the
// answer itself; -1 means unanswered.
int GroupAnswer(const QButtonGroup* g) { return g->checkedButton() ? g->checkedId() : -1; }

// A value for which the group has no button, such as -1, clears the group instead of leaving the
// earlier answer standing.
void SetGroupAnswer(QButtonGroup* g, int Value) {
  if (QAbstractButton* b = g->button(Value); b && Value >= 0)
    b->setChecked(true);
  else
    UncheckGroup(g);
}

int ComboAnswer(const QComboBox* c) { return c->currentIndex() < 0 ? -1 : ComboTagOfIndex(c, c->currentIndex()); }

}  // namespace

// The dialog is the parent and so owns the group; FGroups holds plain pointers to it.
QButtonGroup* TFormAnalyseTopography::NewGroup(const char* Name) {
  auto* g = new QButtonGroup(this);
  g->setObjectName(QString::fromLatin1(Name));
  return g;
}

// The rules are still inactive while the constructor runs, so the signals raised by filling the
// combos return from UpdateVisibility without effect. The first real pass is made by FormShow.
TFormAnalyseTopography::TFormAnalyseTopography(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::FormAnalyseTopography>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  ShowSchematicPictures(this);
  TabControlSteps = FUi->TabControlSteps;
  // The steps are gone through with the buttons, not the tabs.
  TabControlSteps->tabBar()->hide();
  ButtonPrevious = FUi->ButtonPrevious;
  ButtonNext = FUi->ButtonNext;
  ButtonSave = FUi->ButtonSave;
  LabelGeometry = FUi->LabelGeometry;
  RadioButtonSpheric = FUi->RadioButtonSpheric;
  RadioButtonToric = FUi->RadioButtonToric;
  FrameOrthokNDiameter = FUi->FrameOrthokNDiameter;
  RadioButtonCenteredYes = FUi->RadioButtonCenteredYes;
  RadioButtonCenteredNo = FUi->RadioButtonCenteredNo;
  LabelATBlueRingDecetenred = FUi->LabelATBlueRingDecetenred;
  ComboBoxATBlueRingDecentered = FUi->ComboBoxATBlueRingDecentered;
  LayoutDegrees = FUi->LayoutDegrees;
  FlowLayoutDecenteringDegree = FUi->FlowLayoutDecenteringDegree;
  LabelCentralKPS = FUi->LabelCentralKPS;
  RadioButtonKPSYes = FUi->RadioButtonKPSYes;
  RadioButtonKPSNo = FUi->RadioButtonKPSNo;
  LabelKPSWarning = FUi->LabelKPSWarning;
  LabelKPSControl = FUi->LabelKPSControl;
  ComboBoxKPSControl = FUi->ComboBoxKPSControl;
  LabelSAPBlock = FUi->LabelSAPBlock;
  LayoutRRSingleOrDouble = FUi->LayoutRRSingleOrDouble;
  ImageDoubleAndIncomplete1 = FUi->ImageDoubleAndIncomplete1;
  RadioButtonRRSingle = FUi->RadioButtonRRSingle;
  RadioButtonRRDouble = FUi->RadioButtonRRDouble;
  LayoutRRMorePronounced = FUi->LayoutRRMorePronounced;
  RadioButtonRRObliqueKf = FUi->RadioButtonRRObliqueKf;
  RadioButtonRRObliqueKs = FUi->RadioButtonRRObliqueKs;
  LabelResultGeometry = FUi->LabelResultGeometry;
  LabelResultDiameter = FUi->LabelResultDiameter;
  LabelResultCentering = FUi->LabelResultCentering;
  LabelResultQuality = FUi->LabelResultQuality;
  LabelResultRedRing = FUi->LabelResultRedRing;
  LabelResultAdvice = FUi->LabelResultAdvice;
  // Widget names count from 1 and the array from 0, so RadioButtonDecenteringDegree3 is found at
  // index 2. The names must match those in the form, since the pointers are used later without a
  // null test.
  for (std::size_t i = 0; i < RadioButtonDecenteringDegree.size(); ++i)
    RadioButtonDecenteringDegree[i] =
        findChild<QRadioButton*>(QStringLiteral("RadioButtonDecenteringDegree") + QString::number(i + 1));
  for (std::size_t i = 0; i < RadioButtonQuality.size(); ++i) {
    const QString n = QString::number(i + 1);
    RadioButtonQuality[i] = findChild<QRadioButton*>(QStringLiteral("RadioButton2_") + n);
    LayoutQuality[i] = findChild<TPictureLayout*>(QStringLiteral("Layout2_") + n);
  }
  // Here the name carries the code, not the position: index 5 holds code 42 and so looks for
  // RadioButtonRedRing42 and LayoutRedRing42.
  for (std::size_t i = 0; i < RedRingCodes.size(); ++i) {
    const QString n = QString::number(RedRingCodes[i]);
    RadioButtonRedRing[i] = findChild<QRadioButton*>(QStringLiteral("RadioButtonRedRing") + n);
    LayoutRedRing[i] = findChild<TPictureLayout*>(QStringLiteral("LayoutRedRing") + n);
  }
  // Each degree radio in a column as wide as its picture, right under it.
  for (int i = 0; i < 3; ++i)
    FUi->GridDegrees->setColumnMinimumWidth(
        i, findChild<TPictureLayout*>(QStringLiteral("LayoutDecenteringDegree") + QString::number(i + 1))
               ->sizeHint()
               .width());

  // The questions answered by radio buttons: the form names each button's group, its tag is the answer.
  const std::pair<const char*, const char*> groups[] = {{"Geometry", "Geometry"},
                                                        {"BRCentered", "BlueRingCentered"},
                                                        {"BRDegree", "DecenteringDegree"},
                                                        {"Quality", "1"},
                                                        {"KPS", "KPS"},
                                                        {"RRCase", "RedRing"},
                                                        {"RROblique", "RROblique"},
                                                        {"RRSingleOrDouble", "RRSingleOrDouble"}};
  // Links the group name a radio carries in the form to its group, while FGroups links the
  // question to the same group. The two can differ: the question "Quality" uses the form's group
  // "1".
  std::map<QString, QButtonGroup*> byName;
  for (const auto& [question, name] : groups) {
    QButtonGroup* g = NewGroup(name);
    FGroups.emplace(question, g);
    byName.emplace(QString::fromLatin1(name), g);
  }
  // Radios whose group name matches none of these are left alone. The tag becomes the button id,
  // which GroupAnswer returns as the answer.
  for (QRadioButton* r : findChildren<QRadioButton*>())
    if (const auto it = byName.find(r->property(WidgetTags::GroupName).toString()); it != byName.end())
      it->second->addButton(r, ControlTag(r));

  connect(ButtonPrevious, &QPushButton::clicked, this, [this] { ButtonPreviousClick(); });
  connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);
  connect(FrameOrthokNDiameter, &TFrameOrthokNDiameter::Changed, this,
          [this] { UpdateVisibility(FrameOrthokNDiameter); });

  // Every radio button and combo runs the visibility rules; every picture layout checks its radio.
  for (QRadioButton* r : findChildren<QRadioButton*>())
    connect(r, &QRadioButton::toggled, this, [this, r] { UpdateVisibility(r); });
  for (QComboBox* c : findChildren<QComboBox*>())
    connect(c, &QComboBox::currentIndexChanged, this, [this, c] { UpdateVisibility(c); });
  for (TPictureLayout* l : findChildren<TPictureLayout*>())
    connect(l, &TPictureLayout::Clicked, this, [this](TPictureLayout* s) { LayoutClickToRadioButton(s); });

  FillDecenteringCombo();
  FillTaggedCombo(ComboBoxKPSControl, KPSControlItems, true);
  FrameOrthokNDiameter->FillStepCombos();
  // The conclusions are made of translated texts and of the answers' captions.
  OnLanguageChange(this, [this] { UpdateResults(); });
  FitToAvailableScreen(*this);
}

TFormAnalyseTopography::~TFormAnalyseTopography() = default;

// The refill passes through an empty selection, so the chosen tag is read before clearing and the
// combo's signals are blocked until it is selected again. Otherwise this passing state would be
// reported as a change of the answer.
void TFormAnalyseTopography::FillDecenteringCombo() {
  const int keep = ComboAnswer(ComboBoxATBlueRingDecentered);
  const QSignalBlocker blocker(ComboBoxATBlueRingDecentered);
  ComboBoxATBlueRingDecentered->clear();
  FillTaggedCombo(ComboBoxATBlueRingDecentered, BlueRingDecenteredItems, true);
  ComboBoxATBlueRingDecentered->setCurrentIndex(ComboIndexOfTag(ComboBoxATBlueRingDecentered, keep));
}

QRadioButton* TFormAnalyseTopography::RedRingRadio(int Code) const {
  for (std::size_t i = 0; i < RedRingCodes.size(); ++i)
    if (RedRingCodes[i] == Code) return RadioButtonRedRing[i];
  return nullptr;
}

// Returns null for a question that is not answered by radio buttons; GetAnswer and SetAnswer then
// go on to the combos and the diameter frame.
QButtonGroup* TFormAnalyseTopography::Group(const std::string& Question) const {
  const auto it = FGroups.find(Question);
  return it == FGroups.end() ? nullptr : it->second;
}

// Unanswered questions give -1. "BRPosition" and "RRTouching" have no control here and so give -1
// every time, while "Complete" is worked out from the tabs as 1 or 0.
int TFormAnalyseTopography::GetAnswer(const std::string& Question) const {
  if (QButtonGroup* g = Group(Question)) return GroupAnswer(g);
  if (Question == "Diameter") return FrameOrthokNDiameter->Answer();
  if (Question == "DiameterTooLarge") return ComboAnswer(FrameOrthokNDiameter->ComboBoxATDiaTooLarge);
  if (Question == "DiameterMore") return ComboAnswer(FrameOrthokNDiameter->ComboBoxATDiaMore);
  if (Question == "BRDecentered") return ComboAnswer(ComboBoxATBlueRingDecentered);
  if (Question == "KPSControl") return ComboAnswer(ComboBoxKPSControl);
  if (Question == "BRPosition" || Question == "RRTouching") return -1;
  if (Question == "Complete") return TTabControlHelper::AllTabsFilled(TabControlSteps) ? 1 : 0;
  throw EBadDataNameException();
}

// Takes the same names as GetAnswer. The two questions without a control and the computed
// "Complete" are accepted and ignored, so a loop over TopographyQuestions can write all answers
// without an exception. While the rules are active, a changed control also triggers
// UpdateVisibility.
void TFormAnalyseTopography::SetAnswer(const std::string& Question, int Value) {
  if (QButtonGroup* g = Group(Question)) return SetGroupAnswer(g, Value);
  if (Question == "Diameter") return FrameOrthokNDiameter->SetAnswer(Value);
  if (Question == "DiameterTooLarge") return SelectComboTag(FrameOrthokNDiameter->ComboBoxATDiaTooLarge, Value);
  if (Question == "DiameterMore") return SelectComboTag(FrameOrthokNDiameter->ComboBoxATDiaMore, Value);
  if (Question == "BRDecentered") return SelectComboTag(ComboBoxATBlueRingDecentered, Value);
  if (Question == "KPSControl") return SelectComboTag(ComboBoxKPSControl, Value);
  if (Question == "BRPosition" || Question == "RRTouching" || Question == "Complete") return;
  throw EBadDataNameException();
}

void TFormAnalyseTopography::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

// Only the geometry and the decentring direction are taken from the eye here; the other answers
// stay as they were set before. Without an active eye these two stay as well.
void TFormAnalyseTopography::FormShow() {
  // Holds back the rules while the answers are restored, so they do not act on a half-restored
  // state, such as clearing a direction just selected.
  FUpdateVisibilityActive = false;
  TabControlSteps->tabBar()->hide();
  if (TEyeData* eye = SourceActiveEye()) {
    // The eye codes the geometry 1 spherical, 0 toric; the wizard's answer is the other way round.
    const int old = eye->GetDataInteger(EyeKey::old_Geometry, -1);
    SetAnswer("Geometry", old == 1 ? 0 : old == 0 ? 1 : -1);
    FillDecenteringCombo();
    // The direction survives the closing UpdateVisibility only if the "not centred" radio is
    // checked; otherwise that pass clears it.
    SetAnswer("BRDecentered", eye->GetDataInteger(EyeKey::TopographyAnalysisBRDecentered, -1));
  }
  LabelATBlueRingDecetenred->setVisible(false);
  ComboBoxATBlueRingDecentered->setVisible(false);
  FlowLayoutDecenteringDegree->setVisible(false);
  // Opens on the last tab of the unbroken run of filled tabs that begins at tab 1. With tabs 1 and
  // 2 filled and tab 3 not, the wizard opens on tab 2; with tab 1 unfilled it opens on tab 0. Tab
  // 0 itself is not tested.
  int start = 0;
  for (int i = 1; i < TabControlSteps->count(); ++i) {
    if (!TTabControlHelper::TabFilled(TabControlSteps, i)) break;
    start = i;
  }
  SwitchToTab(start);
  FUpdateVisibilityActive = true;
  // A null sender applies the rules without the resets tied to a particular control, so a restored
  // degree is not unchecked as if the direction had just changed.
  UpdateVisibility(nullptr);
}

// An index outside the tabs is ignored, which lets the Previous and Next handlers pass the
// neighbouring index without testing it.
void TFormAnalyseTopography::SwitchToTab(int TabIndex) {
  if (TabIndex < 0 || TabIndex >= TabControlSteps->count()) return;
  // The tab has to change first, because NextTabAllowed below is given only the tab control and
  // not the index.
  TabControlSteps->setCurrentIndex(TabIndex);
  const bool last = TabIndex == TabControlSteps->count() - 1;
  // Saving is possible only from the last tab, where the conclusions are shown.
  ButtonSave->setEnabled(last);
  ButtonPrevious->setEnabled(TabIndex > 0);
  ButtonNext->setEnabled(TTabControlHelper::NextTabAllowed(TabControlSteps));
  UpdateResults();
}

// Tests the current tab again rather than relying on the button's enabled state. On the last tab
// there is nowhere to go, so no message is shown.
void TFormAnalyseTopography::ButtonNextClick() {
  if (TTabControlHelper::NextTabAllowed(TabControlSteps))
    SwitchToTab(TabControlSteps->currentIndex() + 1);
  else if (TabControlSteps->currentIndex() < TabControlSteps->count() - 1)
    ShowInformation(TranslateConstant("WizardFillAllFirst"));
}

void TFormAnalyseTopography::ButtonPreviousClick() { SwitchToTab(TabControlSteps->currentIndex() - 1); }

// Handles two kinds of picture: one whose layout contains its own radio, and the degree pictures,
// whose radios lie outside them and are found by number.
void TFormAnalyseTopography::LayoutClickToRadioButton(QObject* Sender) {
  auto* layout = qobject_cast<QWidget*>(Sender);
  if (!layout) return;
  if (auto* r = layout->findChild<QRadioButton*>()) {
    r->setChecked(true);
    // Checking a radio that is already checked emits no toggled signal, so the rules are run
    // explicitly.
    UpdateVisibility(r);
  } else if (layout->parentWidget() == FlowLayoutDecenteringDegree) {
    // A degree picture stands for the degree radio of the same number.
    const int n = layout->objectName().right(1).toInt();
    // The last character of the name gives the number, so a layout ending in 2 checks the radio at
    // index 1. A name without a final digit converts to 0 and is rejected by the range test.
    if (n >= 1 && n <= 3) RadioButtonDecenteringDegree[std::size_t(n - 1)]->setChecked(true);
  }
}

void TFormAnalyseTopography::ShowDecenteringDegrees(bool Visible) {
  for (QRadioButton* r : RadioButtonDecenteringDegree) r->setVisible(Visible);
  // The degree pictures go with the radios they illustrate, drawn towards the chosen decentring.
  FlowLayoutDecenteringDegree->setVisible(Visible);
  if (Visible) {
    // The pictures are drawn anew at each showing because they depend on the direction selected at
    // that moment.
    const int direction = ComboAnswer(ComboBoxATBlueRingDecentered);
    for (int n = 1; n <= 3; ++n)
      if (auto* image = FlowLayoutDecenteringDegree->findChild<QLabel*>(QStringLiteral("ImageDecenteringDegree") +
                                                                        QString::number(n)))
        image->setPixmap(DecenteringDegreePicture(n, direction, 120, 120));
  }
}

// Applies every dependency between the questions in one pass. Sender matters only for the resets
// at the top; the rest is derived from the current state of the controls, so the pass may be
// repeated with any sender.
void TFormAnalyseTopography::UpdateVisibility(QObject* Sender) {
  // The pass itself checks radios and changes a combo, whose signals lead back here. FInUpdate
  // turns those nested calls away, and it must be released at the end or no later change would
  // have any effect.
  if (!FUpdateVisibilityActive || FInUpdate) return;
  FInUpdate = true;
  if (Sender == RadioButtonSpheric || Sender == RadioButtonToric) FillDecenteringCombo();
  // A degree belongs to the direction it was chosen for, so a new direction or centring answer
  // drops it. For a centred treatment the third degree is set again further down.
  if (Sender == ComboBoxATBlueRingDecentered || Sender == RadioButtonCenteredYes || Sender == RadioButtonCenteredNo)
    UncheckGroup(Group("BRDegree"));
  // The geometry question is hidden on each pass; FormShow supplies its answer from the eye.
  LabelGeometry->setVisible(false);
  RadioButtonSpheric->setVisible(false);
  RadioButtonToric->setVisible(false);
  FrameOrthokNDiameter->RefreshDisplay();

  const bool notCentred = RadioButtonCenteredNo->isChecked();
  LabelATBlueRingDecetenred->setVisible(notCentred);
  ComboBoxATBlueRingDecentered->setVisible(notCentred);
  // Also applies when neither centring radio is checked, so a direction can remain only with the
  // "not centred" answer. The test for a selected direction below relies on this.
  if (!notCentred) ComboBoxATBlueRingDecentered->setCurrentIndex(-1);
  if (!RadioButtonCenteredYes->isChecked()) {
    ShowDecenteringDegrees(false);
    if (ComboBoxATBlueRingDecentered->currentIndex() >= 0) ShowDecenteringDegrees(true);
  } else {
    ShowDecenteringDegrees(false);
    // A centred treatment is of the third degree, with nothing to choose.
    RadioButtonDecenteringDegree[2]->setChecked(true);
  }

  // Index 0 is RadioButton2_1, the only quality answer with follow-up questions. These questions
  // form a chain: the warning and the control combo also need the "no" answer to KPS. They are
  // only hidden here, and their answers are kept.
  const bool island = RadioButtonQuality[0]->isChecked();
  const bool kpsNo = island && RadioButtonKPSNo->isChecked();
  LabelCentralKPS->setVisible(island);
  RadioButtonKPSYes->setVisible(island);
  RadioButtonKPSNo->setVisible(island);
  LabelKPSWarning->setVisible(kpsNo);
  LabelKPSControl->setVisible(kpsNo);
  ComboBoxKPSControl->setVisible(kpsNo);

  // With no ring chosen the value is -1 and both extra questions stay hidden. Code 43 shows both,
  // 53 only the "more pronounced" one, and 4 and 42 only the single-or-double one.
  const int ring = GroupAnswer(Group("RRCase"));
  LayoutRRMorePronounced->setVisible(ring == 43 || ring == 53);
  const bool singleOrDouble = ring == 4 || ring == 42 || ring == 43;
  LayoutRRSingleOrDouble->setVisible(singleOrDouble);
  ImageDoubleAndIncomplete1->setVisible(singleOrDouble && RadioButtonRRDouble->isChecked());

  // Needs the whole chain: the first quality answer, "no" to KPS, and the control entry with tag
  // 1.
  LabelSAPBlock->setVisible(kpsNo && ComboAnswer(ComboBoxKPSControl) == 1);

  // Comes after the resets above, so the Next button and the conclusions reflect the settled
  // answers.
  ButtonNext->setEnabled(TTabControlHelper::NextTabAllowed(TabControlSteps));
  UpdateResults();
  FInUpdate = false;
}

// Rebuilds every conclusion from the current controls and keeps no state of its own, so it can be
// called at any time, including on a change of language.
void TFormAnalyseTopography::UpdateResults() {
  LabelResultGeometry->setText(RadioButtonToric->isChecked() ? RadioButtonToric->text() : RadioButtonSpheric->text());
  TEyeData* eye = SourceActiveEye();
  // The eye is asked for on each call. Without an eye or an old diameter NaN is passed on, and a
  // NaN result empties the label instead of being printed.
  const float d = FrameOrthokNDiameter->GetResultingDiameter(
      eye ? eye->GetDataFloat(EyeKey::old_diameter, TEyeData::NaN) : TEyeData::NaN);
  LabelResultDiameter->setText(std::isnan(d) ? QString() : MmValueToString(d));
  const bool notCentred = RadioButtonCenteredNo->isChecked();
  if (notCentred && ComboBoxATBlueRingDecentered->currentIndex() >= 0)
    LabelResultCentering->setText(TrKey("Decentering") + QLatin1Char(' ') +
                                  ComboBoxATBlueRingDecentered->currentText());
  else
    LabelResultCentering->setText(TrKey("DecenteringNone"));
  const std::string quality = QualityConclusionKey(GroupAnswer(Group("Quality")));
  LabelResultQuality->setText(quality.empty() ? QString() : TrKey(quality));
  // With no red ring chosen the label is emptied, so no conclusion of an earlier opening remains.
  const std::string ring = RedRingConclusionKey(GroupAnswer(Group("RRCase")));
  LabelResultRedRing->setText(ring.empty() ? QString() : TrKey(ring));
  // The advice depends on the centring answer alone, so it appears before a direction is chosen.
  LabelResultAdvice->setText(notCentred ? TrKey("TopographyAnalysisAdviceDiameter") : QString());
}
