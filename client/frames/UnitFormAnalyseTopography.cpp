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
#include "WindowOnScreen.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

TFormAnalyseTopography* FormAnalyseTopography = nullptr;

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

// Key: the translation key of the caption; none for a radio without one.
QRadioButton* NewRadio(QWidget* parent, const QString& name, std::string_view key, QButtonGroup* group, int id) {
  auto* r = new QRadioButton(parent);
  r->setObjectName(name);
  if (!key.empty()) SetCaption(r, key);
  group->addButton(r, id);
  return r;
}

// Key: the translation key of the caption; none for a label filled at run time.
QLabel* NewLabel(QWidget* parent, const char* name, std::string_view key = {}) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  if (!key.empty()) SetCaption(l, key);
  l->setWordWrap(true);
  return l;
}

// Unchecks every button of an exclusive group (which refuses it one button at a time).
void UncheckGroup(QButtonGroup* g) {
  if (!g->checkedButton()) return;
  g->setExclusive(false);
  for (QAbstractButton* b : g->buttons()) b->setChecked(false);
  g->setExclusive(true);
}

int GroupAnswer(const QButtonGroup* g) { return g->checkedButton() ? g->checkedId() : -1; }

void SetGroupAnswer(QButtonGroup* g, int Value) {
  if (QAbstractButton* b = g->button(Value); b && Value >= 0)
    b->setChecked(true);
  else
    UncheckGroup(g);
}

int ComboAnswer(const QComboBox* c) { return c->currentIndex() < 0 ? -1 : ComboTagOfIndex(c, c->currentIndex()); }

// Translation keys of the quality answers; the two answers not offered have no caption.
const char* const QualityCaptions[7] = {
    "QualityRedCentralIsland",    "QualityCentralUnderCorrection", "", "QualityCorrectCentralZone", "",
    "QualityNarrowTreatmentZone", "QualityBlueCentralIsland"};
const char* const QualityPictures[7] = {"QualityRedCentralIsland",      "QualityCentralUnderCorrection",
                                        "QualitySlightUnderCorrection", "QualityCorrectCentralZone",
                                        "QualitySlightlyNarrowZone",    "QualityNarrowTreatmentZone",
                                        "QualityBlueCentralIsland"};
// Image name, picture, hint key (none: no hint) of each red-ring code, in RedRingCodes order.
struct TRedRingPicture {
  const char* Image;
  const char* Picture;
  const char* Hint;
};
const TRedRingPicture RedRingPictures[14] = {
    {"ImageComplete", "RedRingComplete", "Complete"},
    {"ImageAlmostComplete1", "RedRingAlmostComplete1", "AlmostComplete"},
    {"ImageAlmostComplete2", "RedRingAlmostComplete2", "AlmostComplete"},
    {"ImageIncomplete1", "RedRingIncomplete1", "Incomplete"},
    {"ImageIncomplete2", "RedRingIncomplete2", "Incomplete"},
    {"ImageIncomplete22", "RedRingIncomplete22", "Incomplete"},
    {"ImageIncomplete23", "RedRingIncomplete23", nullptr},
    {"ImageBracketed", "RedRingBracketed", "Bracketed"},
    {"ImageBracketed2", "RedRingBracketed2", "Bracketed"},
    {"ImageBracketed3", "RedRingBracketed3", nullptr},
    {"ImageDouble1", "RedRingDouble1", "Double"},
    {"ImageDouble2", "RedRingDouble2", "Double"},
    {"ImageDoubleAndIncomplete2", "RedRingDoubleAndIncomplete1", "DoubleAndIncomplete"},
    {"ImageDoubleAndIncomplete3", "RedRingDoubleAndIncomplete2", nullptr},
};

}  // namespace

QButtonGroup* TFormAnalyseTopography::NewGroup(const char* Name) {
  auto* g = new QButtonGroup(this);
  g->setObjectName(QString::fromLatin1(Name));
  return g;
}

TFormAnalyseTopography::TFormAnalyseTopography(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAnalyseTopography"));
  SetCaption(this, "ButtonAnalyseTopography");
  auto* column = new QVBoxLayout(this);
  TabControlSteps = new QTabWidget(this);
  TabControlSteps->setObjectName(QStringLiteral("TabControlSteps"));
  TabControlSteps->tabBar()->hide();
  TabControlSteps->setDocumentMode(true);
  column->addWidget(TabControlSteps, 1);
  TabControlSteps->addTab(BuildHome(), QString());
  TabControlSteps->addTab(BuildCentering(), QString());
  TabControlSteps->addTab(BuildQuality(), QString());
  TabControlSteps->addTab(BuildRedRing(), QString());
  TabControlSteps->addTab(BuildResult(), QString());
  const char* const tabs[] = {"TabItemHome", "TabItem2Centering", "TabItem3Quality", "TabItem4RedRing",
                              "TabItemResult"};
  for (int i = 0; i < 5; ++i) SetTabCaption(TabControlSteps, i, tabs[i]);

  auto* buttons = new QHBoxLayout();
  ButtonPrevious = new QPushButton(this);
  SetCaption(ButtonPrevious, "WizardPrevious");
  ButtonPrevious->setObjectName(QStringLiteral("ButtonPrevious"));
  ButtonNext = new QPushButton(this);
  SetCaption(ButtonNext, "WizardNext");
  ButtonNext->setObjectName(QStringLiteral("ButtonNext"));
  ButtonSave = new QPushButton(this);
  SetCaption(ButtonSave, "FittingSave");
  ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
  ButtonSave->setDefault(true);
  ButtonNext->setAutoDefault(false);
  ButtonPrevious->setAutoDefault(false);
  buttons->addWidget(ButtonPrevious);
  buttons->addStretch(1);
  buttons->addWidget(ButtonNext);
  buttons->addWidget(ButtonSave);
  column->addLayout(buttons);
  connect(ButtonPrevious, &QPushButton::clicked, this, [this] { ButtonPreviousClick(); });
  connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);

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
  resize(960, 640);
  FitToAvailableScreen(*this);
}

QWidget* TFormAnalyseTopography::BuildHome() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabItemHome"));
  auto* v = new QVBoxLayout(page);
  auto* g = NewGroup("Geometry");
  FGroups.emplace("Geometry", g);
  LabelGeometry = NewLabel(page, "LabelGeometry", "LabelGeometry");
  RadioButtonSpheric = NewRadio(page, QStringLiteral("RadioButtonSpheric"), "Spheric", g, 0);
  RadioButtonToric = NewRadio(page, QStringLiteral("RadioButtonToric"), "Toric", g, 1);
  RadioButtonSpheric->setEnabled(false);
  RadioButtonToric->setEnabled(false);
  auto* h = new QHBoxLayout();
  h->addWidget(LabelGeometry);
  h->addWidget(RadioButtonSpheric);
  h->addWidget(RadioButtonToric);
  h->addStretch(1);
  v->addLayout(h);
  FrameOrthokNDiameter = new TFrameOrthokNDiameter(page);
  v->addWidget(FrameOrthokNDiameter);
  v->addStretch(1);
  connect(FrameOrthokNDiameter, &TFrameOrthokNDiameter::Changed, this,
          [this] { UpdateVisibility(FrameOrthokNDiameter); });
  return page;
}

QWidget* TFormAnalyseTopography::BuildCentering() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabItem2Centering"));
  auto* v = new QVBoxLayout(page);
  v->addWidget(NewLabel(page, "LabelCentering", "LabelCentering"));
  auto* g = NewGroup("BlueRingCentered");
  FGroups.emplace("BRCentered", g);
  RadioButtonCenteredYes = NewRadio(page, QStringLiteral("RadioButtonCenteredYes"), "Yes", g, 0);
  RadioButtonCenteredNo = NewRadio(page, QStringLiteral("RadioButtonCenteredNo"), "No", g, 1);
  auto* h = new QHBoxLayout();
  h->addWidget(RadioButtonCenteredYes);
  h->addWidget(RadioButtonCenteredNo);
  h->addStretch(1);
  v->addLayout(h);
  auto* d = new QHBoxLayout();
  LabelATBlueRingDecetenred = NewLabel(page, "LabelATBlueRingDecetenred", "Decentering");
  LabelATBlueRingDecetenred->setWordWrap(false);
  ComboBoxATBlueRingDecentered = new QComboBox(page);
  ComboBoxATBlueRingDecentered->setObjectName(QStringLiteral("ComboBoxATBlueRingDecentered"));
  ComboBoxATBlueRingDecentered->setMinimumWidth(180);
  d->addWidget(LabelATBlueRingDecetenred);
  d->addWidget(ComboBoxATBlueRingDecentered);
  d->addStretch(1);
  v->addLayout(d);
  LayoutDegrees = new QWidget(page);
  LayoutDegrees->setObjectName(QStringLiteral("LayoutDegrees"));
  // Each degree radio in a column as wide as its picture, right under it.
  auto* dg = new QGridLayout(LayoutDegrees);
  dg->setContentsMargins(0, 0, 0, 0);
  auto* degrees = NewGroup("DecenteringDegree");
  FGroups.emplace("BRDegree", degrees);
  FlowLayoutDecenteringDegree = new QWidget(page);
  FlowLayoutDecenteringDegree->setObjectName(QStringLiteral("FlowLayoutDecenteringDegree"));
  auto* fl = new QHBoxLayout(FlowLayoutDecenteringDegree);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->setSpacing(6);
  dg->setHorizontalSpacing(6);
  for (int i = 0; i < 3; ++i) {
    const QString n = QString::number(i + 1);
    const std::string degreeKey = "RadioButtonDecenteringDegree" + std::to_string(i + 1);
    RadioButtonDecenteringDegree[std::size_t(i)] =
        NewRadio(LayoutDegrees, QString::fromStdString(degreeKey), degreeKey, degrees, i + 1);
    auto* pl =
        new TPictureLayout(QStringLiteral("LayoutDecenteringDegree") + n, QStringLiteral("ImageDecenteringDegree") + n,
                           QStringLiteral("DecenteringDegree") + n, 120, 120, FlowLayoutDecenteringDegree);
    SetToolTipCaption(pl->Image(), degreeKey);
    fl->addWidget(pl);
    dg->setColumnMinimumWidth(i, pl->sizeHint().width());
    dg->addWidget(RadioButtonDecenteringDegree[std::size_t(i)], 0, i, Qt::AlignHCenter);
  }
  dg->setColumnStretch(3, 1);
  fl->addStretch(1);
  v->addWidget(FlowLayoutDecenteringDegree);
  v->addWidget(LayoutDegrees);
  v->addStretch(1);
  return page;
}

QWidget* TFormAnalyseTopography::BuildQuality() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabItem3Quality"));
  auto* v = new QVBoxLayout(page);
  v->addWidget(NewLabel(page, "LabelQuality", "LabelQuality"));
  auto* strip = new QWidget(page);
  strip->setObjectName(QStringLiteral("FlowLayoutQuality"));
  auto* sh = new QHBoxLayout(strip);
  sh->setContentsMargins(0, 0, 0, 0);
  auto* g = NewGroup("1");
  FGroups.emplace("Quality", g);
  for (int i = 0; i < 7; ++i) {
    const QString n = QString::number(i + 1);
    auto* pl = new TPictureLayout(QStringLiteral("Layout2_") + n, QStringLiteral("Image2_") + n,
                                  QString::fromLatin1(QualityPictures[i]), 140, 140, strip);
    RadioButtonQuality[std::size_t(i)] =
        NewRadio(pl, QStringLiteral("RadioButton2_") + n, QualityCaptions[i], g, i + 1);
    pl->Column()->addWidget(RadioButtonQuality[std::size_t(i)], 0, Qt::AlignHCenter);
    LayoutQuality[std::size_t(i)] = pl;
    sh->addWidget(pl);
  }
  // Two of the seven pictures are not offered; the strip closes up around the others.
  LayoutQuality[4]->setVisible(false);
  LayoutQuality[2]->setVisible(false);
  v->addWidget(strip, 0, Qt::AlignHCenter);
  auto* kps = new QHBoxLayout();
  LabelCentralKPS = NewLabel(page, "LabelCentralKPS", "LabelCentralKPS");
  LabelCentralKPS->setWordWrap(false);
  auto* k = NewGroup("KPS");
  FGroups.emplace("KPS", k);
  RadioButtonKPSYes = NewRadio(page, QStringLiteral("RadioButtonKPSYes"), "Yes", k, 0);
  RadioButtonKPSNo = NewRadio(page, QStringLiteral("RadioButtonKPSNo"), "No", k, 1);
  kps->addWidget(LabelCentralKPS);
  kps->addWidget(RadioButtonKPSYes);
  kps->addWidget(RadioButtonKPSNo);
  kps->addStretch(1);
  v->addLayout(kps);
  LabelKPSWarning = NewLabel(page, "LabelKPSWarning", "LabelKPSWarning");
  v->addWidget(LabelKPSWarning);
  auto* ctl = new QHBoxLayout();
  LabelKPSControl = NewLabel(page, "LabelKPSControl", "LabelKPSControl");
  LabelKPSControl->setWordWrap(false);
  ComboBoxKPSControl = new QComboBox(page);
  ComboBoxKPSControl->setObjectName(QStringLiteral("ComboBoxKPSControl"));
  ComboBoxKPSControl->setMinimumWidth(240);
  ctl->addWidget(LabelKPSControl);
  ctl->addWidget(ComboBoxKPSControl);
  ctl->addStretch(1);
  v->addLayout(ctl);
  LabelSAPBlock = NewLabel(page, "LabelSAPBlock", "LensCallSAPBlock");
  LabelSAPBlock->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  v->addWidget(LabelSAPBlock);
  v->addStretch(1);
  return page;
}

QWidget* TFormAnalyseTopography::BuildRedRing() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabItem4RedRing"));
  auto* v = new QVBoxLayout(page);
  auto* grid = new QGridLayout();
  auto* g = NewGroup("RedRing");
  FGroups.emplace("RRCase", g);
  int shown = 0;
  for (std::size_t i = 0; i < RedRingCodes.size(); ++i) {
    const int code = RedRingCodes[i];
    const QString n = QString::number(code);
    const TRedRingPicture& p = RedRingPictures[i];
    auto* pl = new TPictureLayout(QStringLiteral("LayoutRedRing") + n, QString::fromLatin1(p.Image),
                                  QString::fromLatin1(p.Picture), 110, 110, page);
    if (p.Hint) SetToolTipCaption(pl->Image(), p.Hint);
    RadioButtonRedRing[i] = NewRadio(pl, QStringLiteral("RadioButtonRedRing") + n, RedRingConclusionKey(code), g, code);
    pl->Column()->addWidget(RadioButtonRedRing[i], 0, Qt::AlignHCenter);
    LayoutRedRing[i] = pl;
    const bool offered = !(code == 1 || code == 2 || code == 3 || code == 6 || code == 8 || code == 9);
    pl->setVisible(offered);
    if (offered) {
      grid->addWidget(pl, shown / 4, shown % 4);
      ++shown;
    } else {
      grid->addWidget(pl, 3, 0);
    }
  }
  v->addLayout(grid);
  LayoutRRSingleOrDouble = new QWidget(page);
  LayoutRRSingleOrDouble->setObjectName(QStringLiteral("LayoutRRSingleOrDouble"));
  auto* sd = new QHBoxLayout(LayoutRRSingleOrDouble);
  auto* sg = NewGroup("RRSingleOrDouble");
  FGroups.emplace("RRSingleOrDouble", sg);
  RadioButtonRRSingle =
      NewRadio(LayoutRRSingleOrDouble, QStringLiteral("RadioButtonRRSingle"), "RadioButtonRRSingle", sg, 0);
  RadioButtonRRDouble =
      NewRadio(LayoutRRSingleOrDouble, QStringLiteral("RadioButtonRRDouble"), "RadioButtonRRDouble", sg, 1);
  ImageDoubleAndIncomplete1 = new QLabel(LayoutRRSingleOrDouble);
  ImageDoubleAndIncomplete1->setObjectName(QStringLiteral("ImageDoubleAndIncomplete1"));
  ImageDoubleAndIncomplete1->setPixmap(SchematicPicture(QStringLiteral("RedRingDoubleAndIncomplete1"), 80, 80));
  SetToolTipCaption(ImageDoubleAndIncomplete1, "DoubleAndIncomplete");
  sd->addWidget(RadioButtonRRSingle);
  sd->addWidget(RadioButtonRRDouble);
  sd->addWidget(ImageDoubleAndIncomplete1);
  sd->addStretch(1);
  v->addWidget(LayoutRRSingleOrDouble);
  LayoutRRMorePronounced = new QWidget(page);
  LayoutRRMorePronounced->setObjectName(QStringLiteral("LayoutRRMorePronounced"));
  auto* mp = new QHBoxLayout(LayoutRRMorePronounced);
  auto* og = NewGroup("RROblique");
  FGroups.emplace("RROblique", og);
  mp->addWidget(NewLabel(LayoutRRMorePronounced, "LabelRRMorePronounced", "LabelRRMorePronounced"));
  RadioButtonRRObliqueKf =
      NewRadio(LayoutRRMorePronounced, QStringLiteral("RadioButtonRRObliqueKf"), "RadioButtonRRObliqueKf", og, 0);
  RadioButtonRRObliqueKs = NewRadio(LayoutRRMorePronounced, QStringLiteral("RadioButtonRRObliqueKs"), {}, og, 1);
  RadioButtonRRObliqueKs->setText(QStringLiteral("Ks"));
  mp->addWidget(RadioButtonRRObliqueKf);
  mp->addWidget(RadioButtonRRObliqueKs);
  mp->addStretch(1);
  v->addWidget(LayoutRRMorePronounced);
  v->addStretch(1);
  return page;
}

QWidget* TFormAnalyseTopography::BuildResult() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabItemResult"));
  auto* grid = new QGridLayout(page);
  const struct {
    const char* Caption;
    QLabel** Label;
    const char* Name;
  } rows[] = {{"ResultGeometry", &LabelResultGeometry, "LabelResultGeometry"},
              {"ResultDiameter", &LabelResultDiameter, "LabelResultDiameter"},
              {"ResultCentering", &LabelResultCentering, "LabelResultCentering"},
              {"ResultQuality", &LabelResultQuality, "LabelResultQuality"},
              {"ResultRedRing", &LabelResultRedRing, "LabelResultRedRing"},
              {"ResultAdvice", &LabelResultAdvice, "LabelResultAdvice"}};
  int r = 0;
  for (const auto& row : rows) {
    auto* caption = new QLabel(page);
    SetCaption(caption, row.Caption);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(caption, r, 0, Qt::AlignTop);
    *row.Label = NewLabel(page, row.Name);
    grid->addWidget(*row.Label, r, 1);
    ++r;
  }
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(r, 1);
  return page;
}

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

QButtonGroup* TFormAnalyseTopography::Group(const std::string& Question) const {
  const auto it = FGroups.find(Question);
  return it == FGroups.end() ? nullptr : it->second;
}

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

void TFormAnalyseTopography::FormShow() {
  FUpdateVisibilityActive = false;
  TabControlSteps->tabBar()->hide();
  if (TEyeData* eye = CurrentActiveEye()) {
    // The eye codes the geometry 1 spherical, 0 toric; the wizard's answer is the other way round.
    const int old = eye->GetDataInteger(EyeKey::old_Geometry, -1);
    SetAnswer("Geometry", old == 1 ? 0 : old == 0 ? 1 : -1);
    FillDecenteringCombo();
    SetAnswer("BRDecentered", eye->GetDataInteger(EyeKey::TopographyAnalysisBRDecentered, -1));
  }
  LabelATBlueRingDecetenred->setVisible(false);
  ComboBoxATBlueRingDecentered->setVisible(false);
  FlowLayoutDecenteringDegree->setVisible(false);
  int start = 0;
  for (int i = 1; i < TabControlSteps->count(); ++i) {
    if (!TTabControlHelper::TabFilled(TabControlSteps, i)) break;
    start = i;
  }
  SwitchToTab(start);
  FUpdateVisibilityActive = true;
  UpdateVisibility(nullptr);
}

void TFormAnalyseTopography::SwitchToTab(int TabIndex) {
  if (TabIndex < 0 || TabIndex >= TabControlSteps->count()) return;
  TabControlSteps->setCurrentIndex(TabIndex);
  const bool last = TabIndex == TabControlSteps->count() - 1;
  ButtonSave->setEnabled(last);
  ButtonPrevious->setEnabled(TabIndex > 0);
  ButtonNext->setEnabled(TTabControlHelper::NextTabAllowed(TabControlSteps));
  UpdateResults();
}

void TFormAnalyseTopography::ButtonNextClick() {
  if (TTabControlHelper::NextTabAllowed(TabControlSteps))
    SwitchToTab(TabControlSteps->currentIndex() + 1);
  else if (TabControlSteps->currentIndex() < TabControlSteps->count() - 1)
    ShowInformation(TranslateConstant("WizardFillAllFirst"));
}

void TFormAnalyseTopography::ButtonPreviousClick() { SwitchToTab(TabControlSteps->currentIndex() - 1); }

void TFormAnalyseTopography::LayoutClickToRadioButton(QObject* Sender) {
  auto* layout = qobject_cast<QWidget*>(Sender);
  if (!layout) return;
  if (auto* r = layout->findChild<QRadioButton*>()) {
    r->setChecked(true);
    UpdateVisibility(r);
  } else if (layout->parentWidget() == FlowLayoutDecenteringDegree) {
    // A degree picture stands for the degree radio of the same number.
    const int n = layout->objectName().right(1).toInt();
    if (n >= 1 && n <= 3) RadioButtonDecenteringDegree[std::size_t(n - 1)]->setChecked(true);
  }
}

void TFormAnalyseTopography::ShowDecenteringDegrees(bool Visible) {
  for (QRadioButton* r : RadioButtonDecenteringDegree) r->setVisible(Visible);
  // The degree pictures go with the radios they illustrate, drawn towards the chosen decentring.
  FlowLayoutDecenteringDegree->setVisible(Visible);
  if (Visible) {
    const int direction = ComboAnswer(ComboBoxATBlueRingDecentered);
    for (int n = 1; n <= 3; ++n)
      if (auto* image = FlowLayoutDecenteringDegree->findChild<QLabel*>(QStringLiteral("ImageDecenteringDegree") +
                                                                        QString::number(n)))
        image->setPixmap(DecenteringDegreePicture(n, direction, 120, 120));
  }
}

void TFormAnalyseTopography::UpdateVisibility(QObject* Sender) {
  if (!FUpdateVisibilityActive || FInUpdate) return;
  FInUpdate = true;
  if (Sender == RadioButtonSpheric || Sender == RadioButtonToric) FillDecenteringCombo();
  if (Sender == ComboBoxATBlueRingDecentered || Sender == RadioButtonCenteredYes || Sender == RadioButtonCenteredNo)
    UncheckGroup(Group("BRDegree"));
  LabelGeometry->setVisible(false);
  RadioButtonSpheric->setVisible(false);
  RadioButtonToric->setVisible(false);
  FrameOrthokNDiameter->RefreshDisplay();

  const bool notCentred = RadioButtonCenteredNo->isChecked();
  LabelATBlueRingDecetenred->setVisible(notCentred);
  ComboBoxATBlueRingDecentered->setVisible(notCentred);
  if (!notCentred) ComboBoxATBlueRingDecentered->setCurrentIndex(-1);
  if (!RadioButtonCenteredYes->isChecked()) {
    ShowDecenteringDegrees(false);
    if (ComboBoxATBlueRingDecentered->currentIndex() >= 0) ShowDecenteringDegrees(true);
  } else {
    ShowDecenteringDegrees(false);
    // A centred treatment is of the third degree, with nothing to choose.
    RadioButtonDecenteringDegree[2]->setChecked(true);
  }

  const bool island = RadioButtonQuality[0]->isChecked();
  const bool kpsNo = island && RadioButtonKPSNo->isChecked();
  LabelCentralKPS->setVisible(island);
  RadioButtonKPSYes->setVisible(island);
  RadioButtonKPSNo->setVisible(island);
  LabelKPSWarning->setVisible(kpsNo);
  LabelKPSControl->setVisible(kpsNo);
  ComboBoxKPSControl->setVisible(kpsNo);

  const int ring = GroupAnswer(Group("RRCase"));
  LayoutRRMorePronounced->setVisible(ring == 43 || ring == 53);
  const bool singleOrDouble = ring == 4 || ring == 42 || ring == 43;
  LayoutRRSingleOrDouble->setVisible(singleOrDouble);
  ImageDoubleAndIncomplete1->setVisible(singleOrDouble && RadioButtonRRDouble->isChecked());

  LabelSAPBlock->setVisible(kpsNo && ComboAnswer(ComboBoxKPSControl) == 1);

  ButtonNext->setEnabled(TTabControlHelper::NextTabAllowed(TabControlSteps));
  UpdateResults();
  FInUpdate = false;
}

void TFormAnalyseTopography::UpdateResults() {
  LabelResultGeometry->setText(RadioButtonToric->isChecked() ? RadioButtonToric->text() : RadioButtonSpheric->text());
  TEyeData* eye = CurrentActiveEye();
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
  LabelResultAdvice->setText(notCentred ? TrKey("TopographyAnalysisAdviceDiameter") : QString());
}
