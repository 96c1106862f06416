#include "UnitOrthokN.h"

#include "EditNumerique.h"
#include "FrameEditors.h"
#include "UnitCaptions.h"
#include "UnitClientServices.h"
#include "UnitComboboxHelper.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataCompute.h"
#include "UnitFormAdjustDiameter.h"
#include "UnitFormViewTopography.h"
#include "UnitLens.h"
#include "UnitMath.h"
#include "UnitOrthokNDiameter.h"
#include "UnitWidgetSinks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

QRadioButton* MakeRadio(QWidget* Parent, const char* Name, std::string_view Key, QButtonGroup* Group, int Tag) {
  auto* r = new QRadioButton(Parent);
  r->setObjectName(QString::fromLatin1(Name));
  if (!Key.empty()) SetCaption(r, Key);
  Group->addButton(r, Tag);
  return r;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, std::string_view Key) {
  auto* b = new QPushButton(Parent);
  b->setObjectName(QString::fromLatin1(Name));
  if (!Key.empty()) SetCaption(b, Key);
  return b;
}

// Checks the radio of the group carrying Tag (none for any other tag), without signals.
void CheckGroupTag(QButtonGroup* Group, int Tag) {
  Group->setExclusive(false);
  for (QAbstractButton* b : Group->buttons()) {
    QSignalBlocker block(b);
    b->setChecked(Group->id(b) == Tag);
  }
  Group->setExclusive(true);
}

int CheckedTag(const QButtonGroup* Group) { return Group->checkedButton() ? Group->checkedId() : -1; }

bool AskMakerMode() { return HasClientServices() && ClientServices().AdvisorType() == TAdvisorType::atOstrevane; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------

void FillTaggedCombo(QComboBox* Combo, const TTaggedItem* Items, std::size_t Count, bool Translated) {
  if (!Combo) return;
  QSignalBlocker block(Combo);
  Combo->clear();
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < Count; ++i) {
    AddComboItem(Combo, QString::fromUtf8(Items[i].Text), Items[i].Tag);
    keys.emplace_back(Items[i].Text);
  }
  // The items' texts follow a language change.
  if (Translated) SetItemCaptions(Combo, keys);
  Combo->setCurrentIndex(-1);
}

void TFrameOrthokN::FillDialogCombos(QComboBox* BlueRingDecentered, QComboBox* KPSControl, QComboBox* BioMobility,
                                     QComboBox* CornealSegment, QComboBox* CornealStaining) {
  FillTaggedCombo(BlueRingDecentered, BlueRingDecenteredItems, true);
  FillTaggedCombo(KPSControl, KPSControlItems, true);
  FillTaggedCombo(BioMobility, BioMobilityItems, true);
  FillTaggedCombo(CornealSegment, CornealSegmentItems, true);
  FillTaggedCombo(CornealStaining, CornealStainingItems, true);
}

// ---------------------------------------------------------------------------------------------------------

TFrameOrthokN::TFrameOrthokN(QWidget* AOwner) : TFrameLens(AOwner) {
  setObjectName(QStringLiteral("FrameOrthokN"));

  // Control hour and other information, below the acuity area.
  auto* hour = new QWidget(this);
  hour->setObjectName(QStringLiteral("LayoutControlHour"));
  auto* hourRow = new QHBoxLayout(hour);
  hourRow->setContentsMargins(0, 0, 0, 0);
  FControlHour = new QButtonGroup(this);
  FControlHour->setObjectName(QStringLiteral("ControlHour"));
  RadioButtonControlMorning =
      MakeRadio(hour, "RadioButtonControlMorning", "RadioButtonControlMorning", FControlHour, 0);
  RadioButtonControlAfternoon =
      MakeRadio(hour, "RadioButtonControlAfternoon", "RadioButtonControlAfternoon", FControlHour, 1);
  ButtonOtherInformations = MakeButton(hour, "ButtonOtherInformations", "FormOtherInformations");
  hourRow->addWidget(RadioButtonControlMorning);
  hourRow->addWidget(RadioButtonControlAfternoon);
  hourRow->addStretch(1);
  hourRow->addWidget(ButtonOtherInformations);
  MainLayout()->addWidget(hour);

  // Differential topography.
  LayoutAnalyseTopo = new QWidget(this);
  LayoutAnalyseTopo->setObjectName(QStringLiteral("LayoutAnalyseTopo"));
  auto* topo = new QHBoxLayout(LayoutAnalyseTopo);
  topo->setContentsMargins(0, 0, 0, 0);
  ImageTopoDiff = new TFluoPicture(LayoutAnalyseTopo);
  ImageTopoDiff->setObjectName(QStringLiteral("ImageTopoDiff"));
  ImageTopoDiff->setFixedSize(120, 120);
  ImageTopoDiff->SetEmptyText(TrKey("NoTopography"));
  OnLanguageChange(ImageTopoDiff, [this] { ImageTopoDiff->SetEmptyText(TrKey("NoTopography")); });
  auto* topoButtons = new QVBoxLayout();
  ButtonImportTopography = MakeButton(LayoutAnalyseTopo, "ButtonImportTopography", "ButtonImportTopography");
  ButtonDeleteTopography = MakeButton(LayoutAnalyseTopo, "ButtonDeleteTopography", "ButtonDeleteTopography");
  ButtonAnalyseTopography = MakeButton(LayoutAnalyseTopo, "ButtonAnalyseTopography", "ButtonAnalyseTopography");
  for (QPushButton* b : {ButtonImportTopography, ButtonDeleteTopography, ButtonAnalyseTopography})
    topoButtons->addWidget(b);
  topoButtons->addStretch(1);
  topo->addWidget(ImageTopoDiff);
  topo->addLayout(topoButtons);
  topo->addStretch(1);
  MainLayout()->addWidget(LayoutAnalyseTopo);

  // The three result rows and the choice between them.
  auto* results = new QWidget(this);
  results->setObjectName(QStringLiteral("LayoutResults"));
  auto* grid = new QGridLayout(results);
  grid->setContentsMargins(0, 0, 0, 0);
  // Each row's caption on its own line above its editors: beside them the rows are wider than the lens area of
  // the smallest main window.
  const char* captions[6] = {"K", "", "C", "P", "Ks", "Ps"};
  for (int c = 0; c < 6; ++c)
    if (c != 1) {
      auto* caption = new QLabel(QString::fromLatin1(captions[c]), results);
      grid->addWidget(caption, 0, c);
      if (c == 4) FLabelCZsHead = caption;
      if (c == 5) FLabelPZsHead = caption;
    }
  FResultChoice = new QButtonGroup(this);
  RadioButtonResultTopo = MakeRadio(results, "RadioButtonResultTopo", "RadioButtonResultTopo", FResultChoice, 1);
  RadioButtonResultFluo = MakeRadio(results, "RadioButtonResultFluo", "RadioButtonResultFluo", FResultChoice, 2);
  RadioButtonResultFusion = MakeRadio(results, "RadioButtonResultFusion", "RadioButtonResultFusion", FResultChoice, 3);
  const auto row = [&](const QString& Suffix, const char* LabelName, int Line, QWidget* Caption) {
    const TOrthokResultRow r = TOrthokResultRow::Build(results, Suffix, LabelName);
    grid->addWidget(Caption, Line - 1, 0, 1, 6);
    const std::array<TEditNumeric*, 6> editors = r.Editors();
    for (std::size_t c = 0; c < editors.size(); ++c) grid->addWidget(editors[c], Line, int(c));
    return r;
  };
  Results1 = row(QStringLiteral("1"), "LabelM1", 2, RadioButtonResultTopo);
  Results2 = row(QStringLiteral("2"), "LabelM2", 4, RadioButtonResultFluo);
  grid->addWidget(RadioButtonResultFusion, 5, 0, 1, 6);
  Results = row(QString(), "LabelM", 7, MakeFrameCaption(results, "LabelChosenLens", "LabelChosenLens"));
  // The topography row's caption of M heads the column; the others' are kept for the model switch.
  grid->addWidget(Results1.LabelM, 0, 1);
  Results2.LabelM->hide();
  Results.LabelM->hide();
  LayoutResultChoice = results;
  LabelResultAdvice = MakeFrameLabel(results, "LabelResultAdvice", QString());
  LabelResultAdvice->setWordWrap(true);
  grid->addWidget(LabelResultAdvice, 8, 0, 1, 7);
  CheckBoxRoundResults = new QCheckBox(results);
  SetCaption(CheckBoxRoundResults, "CheckBoxRoundResults");
  CheckBoxRoundResults->setObjectName(QStringLiteral("CheckBoxRoundResults"));
  // Over three columns: its caption does not widen the first column of editors.
  grid->addWidget(CheckBoxRoundResults, 9, 0, 1, 3);
  ButtonEditDiameter = MakeButton(results, "ButtonEditDiameter", {});
  ButtonEditDiameter->setText(QStringLiteral("?"));
  grid->addWidget(MakeFrameLabel(results, "LabelEditDiameter", QStringLiteral("Ø")), 9, 3, Qt::AlignRight);
  grid->addWidget(ButtonEditDiameter, 9, 4, 1, 2);
  grid->setColumnStretch(6, 1);
  MainLayout()->addWidget(results);

  // Optic zone.
  DiaZO = TDiaZOControls::Build(this, MainLayout());

  // Observed fluorescein pattern, geometry of the next lens and calculation mode.
  LayoutAnalysisFluo = new QWidget(this);
  LayoutAnalysisFluo->setObjectName(QStringLiteral("LayoutAnalysisFluo"));
  auto* fa = new QGridLayout(LayoutAnalysisFluo);
  fa->setContentsMargins(0, 0, 0, 0);
  FluoTracks = TFluoTracks::Build(LayoutAnalysisFluo, 32, QStringLiteral("0 µm"));
  fa->addWidget(FluoTracks.LabelRegion, 0, 0, 1, 2);
  fa->addWidget(FluoTracks.LabelValue, 0, 2, Qt::AlignRight);
  fa->addWidget(MakeFrameCaption(LayoutAnalysisFluo, "LabelTight", "LabelTight"), 1, 0);
  fa->addWidget(MakeFrameCaption(LayoutAnalysisFluo, "LabelAligned", "LabelAligned"), 1, 1, Qt::AlignHCenter);
  fa->addWidget(MakeFrameCaption(LayoutAnalysisFluo, "LabelFlat", "LabelFlat"), 1, 2, Qt::AlignRight);
  fa->addWidget(FluoTracks.Central, 2, 0, 1, 3);
  fa->addWidget(FluoTracks.PeripheralFlat, 3, 0, 1, 3);
  fa->addWidget(FluoTracks.PeripheralSteep, 4, 0, 1, 3);
  FGeometry = new QButtonGroup(this);
  FGeometry->setObjectName(QStringLiteral("geometry"));
  RadioButtonGeometrySpheric = MakeRadio(LayoutAnalysisFluo, "RadioButtonGeometrySpheric", "Spheric", FGeometry, 1);
  RadioButtonGeometryToric = MakeRadio(LayoutAnalysisFluo, "RadioButtonGeometryToric", "Toric", FGeometry, 0);
  fa->addWidget(RadioButtonGeometrySpheric, 5, 0);
  fa->addWidget(RadioButtonGeometryToric, 5, 1);
  LayoutCtrlSpheric = new QWidget(LayoutAnalysisFluo);
  LayoutCtrlSpheric->setObjectName(QStringLiteral("LayoutCtrlSpheric"));
  auto* modes = new QHBoxLayout(LayoutCtrlSpheric);
  modes->setContentsMargins(0, 0, 0, 0);
  FCtrlSpheric = new QButtonGroup(this);
  RadioButtonCtrlSpheric1 = MakeRadio(LayoutCtrlSpheric, "RadioButtonCtrlSpheric1", "Spheric", FCtrlSpheric, 1);
  RadioButtonCtrlSpheric2 = MakeRadio(LayoutCtrlSpheric, "RadioButtonCtrlSpheric2", {}, FCtrlSpheric, 2);
  RadioButtonCtrlSpheric2->setText(QStringLiteral("2"));
  RadioButtonCtrlSpheric3 = MakeRadio(LayoutCtrlSpheric, "RadioButtonCtrlSpheric3", "Toric", FCtrlSpheric, 3);
  for (QRadioButton* r : {RadioButtonCtrlSpheric1, RadioButtonCtrlSpheric2, RadioButtonCtrlSpheric3})
    modes->addWidget(r);
  fa->addWidget(LayoutCtrlSpheric, 6, 0, 1, 3);
  ButtonAnalyseFluo = MakeButton(LayoutAnalysisFluo, "ButtonAnalyseFluo", "FormAnalyseFluo");
  MarkShowsValues(ButtonAnalyseFluo);
  fa->addWidget(ButtonAnalyseFluo, 7, 0, 1, 2);
  fa->setColumnStretch(3, 1);

  LayoutFluoImage = new QWidget(this);
  LayoutFluoImage->setObjectName(QStringLiteral("LayoutFluoImage"));
  auto* fluoBox = new QVBoxLayout(LayoutFluoImage);
  fluoBox->setContentsMargins(0, 0, 0, 0);
  LabelFluoImage = MakeFrameCaption(LayoutFluoImage, "LabelFluoImage", "LabelFluoImage");
  fluoBox->addWidget(LabelFluoImage);
  const TFluoArea fluo = BuildFluoArea(LayoutFluoImage, QStringLiteral("ChartN"));
  fluoBox->addWidget(fluo.Area);
  auto* fluoRow = new QHBoxLayout();
  fluoRow->addWidget(LayoutAnalysisFluo, 1);
  MainLayout()->addLayout(fluoRow);
  MainLayout()->addWidget(LayoutFluoImage);
  MainLayout()->addStretch(1);

  // Handlers.
  for (QRadioButton* r :
       {RadioButtonControlMorning, RadioButtonControlAfternoon, RadioButtonGeometrySpheric, RadioButtonGeometryToric})
    connect(r, &QRadioButton::toggled, this, [this, r] { FrameValueChange(r); });
  for (QCheckBox* c : {CheckBoxRoundResults, DiaZO.CheckBoxMyopia})
    connect(c, &QCheckBox::toggled, this, [this, c] { FrameValueChange(c); });
  for (TEditNumeric* e : {DiaZO.EditNumericDiameterZOF, DiaZO.EditNumericDiameterZOS})
    connect(e, &TEditNumeric::Change, this, [this, e] { FrameValueChange(e); });
  for (QRadioButton* r : {RadioButtonCtrlSpheric1, RadioButtonCtrlSpheric2, RadioButtonCtrlSpheric3})
    connect(r, &QRadioButton::toggled, this, [this, r](bool On) {
      if (On) OnCtrlSphericChange(r);
    });
  for (QRadioButton* r : {RadioButtonResultTopo, RadioButtonResultFluo, RadioButtonResultFusion})
    connect(r, &QRadioButton::toggled, this, [this, r](bool On) {
      if (On) RadioButtonResultChange(r);
    });
  for (TFloatTrackBar* t : FluoTracks.All()) {
    connect(t, &QSlider::sliderMoved, this, [this, t] { OnTrackBarTracking(t); });
    connect(t, &QSlider::valueChanged, this, [this, t] { OnTrackBarChange(t); });
  }
  connect(ButtonAnalyseTopography, &QPushButton::clicked, this, [this] { ButtonAnalyseTopographyClick(); });
  connect(ButtonAnalyseFluo, &QPushButton::clicked, this, [this] { ButtonAnalyseFluoClick(); });
  connect(ButtonEditDiameter, &QPushButton::clicked, this, [this] { ButtonEditDiameterClick(); });
  connect(ButtonImportTopography, &QPushButton::clicked, this, [this] { ButtonImportTopographyClick(); });
  connect(ButtonDeleteTopography, &QPushButton::clicked, this, [this] { ButtonDeleteTopographyClick(); });
  connect(ButtonOtherInformations, &QPushButton::clicked, this, [this] { ButtonOtherInformationsClick(); });

  SetImageTopography(QImage());
  FinishConstruction();
}

void TFrameOrthokN::RefreshDiaZOControls(bool ForceReset) { ::RefreshDiaZOControls(DiaZO, FrameEye(), ForceReset); }

void TFrameOrthokN::ShowToricCaptions() {
  const bool any = Results1.ToricShown() || Results2.ToricShown() || Results.ToricShown();
  FLabelCZsHead->setVisible(any);
  FLabelPZsHead->setVisible(any);
}

void TFrameOrthokN::OnWarningOrder(const std::string& Text) {
  // The order carries the advice's translation key (a text without one is shown as it is), so the advice
  // follows a language change. Advice, not an error: the label's own text colour.
  SetCaption(LabelResultAdvice, Text);
  SetStyleSheetIfChanged(LabelResultAdvice, QString());
}

void TFrameOrthokN::SetAdviceResultText(const QString& Text, std::uint32_t Color) {
  SetCaption(LabelResultAdvice, Text.toStdString());
  SetStyleSheetIfChanged(LabelResultAdvice, QStringLiteral("color: %1;").arg(QColor::fromRgba(Color).name()));
}

// --- slots

void TFrameOrthokN::SetModel(TModel Value) {
  TFrameLens::SetModel(Value);
  for (const TOrthokResultRow* r : {&Results, &Results1, &Results2}) r->ShowModel(Value);
  DiaZO.ShowModel(Value);
}

void TFrameOrthokN::SetEnabled(bool Value) {
  TFrameLens::SetEnabled(Value);
  // A topography is deleted only when there is one; with myopia control the optic zones are the computation's.
  ButtonDeleteTopography->setEnabled(Value && ImageTopoDiff->Tag() == 1);
  DiaZO.SetEnabled(Value);
}

void TFrameOrthokN::SetImageTopography(const QImage& Value) {
  if (!Value.isNull()) {
    ImageTopoDiff->SetImage(Value.copy());
    MakePictureClickable(ImageTopoDiff, [this] { ImageTopoDiffClick(); });
    ImageTopoDiff->SetTag(1);
    // A track shown read-only keeps its topography.
    ButtonDeleteTopography->setEnabled(GetEnabled());
  } else {
    ImageTopoDiff->SetImage(QImage());
    ResetPictureClickable(ImageTopoDiff);
    ImageTopoDiff->SetTag(0);
    ButtonDeleteTopography->setEnabled(false);
  }
}

bool TFrameOrthokN::GetRoundResults() { return CheckBoxRoundResults->isChecked(); }
void TFrameOrthokN::SetRoundResults(bool Value) {
  QSignalBlocker block(CheckBoxRoundResults);
  CheckBoxRoundResults->setChecked(Value);
}

float TFrameOrthokN::GetFluoAnalysis(const std::string& Name) { return FluoTracks.ByName(Name)->Value(); }
// A value shown from the eye is no change of the practitioner: the change handler would write the frame's other
// controls, not yet filled, into the eye (the optic-zone adjustments among them).
void TFrameOrthokN::SetFluoAnalysis(const std::string& Name, float Value) {
  TFloatTrackBar* t = FluoTracks.ByName(Name);
  {
    QSignalBlocker block(t);
    t->SetValue(Value);
  }
  OnTrackBarTracking(t);
}

std::string TFrameOrthokN::GetSuggestionGeometry() { return FSuggestionGeometry; }
void TFrameOrthokN::SetSuggestionGeometry(const std::string& Value) {
  FSuggestionGeometry = Value;
  SetSuggestionGeometryColor();
}

void TFrameOrthokN::SetSuggestionGeometryColor() {
  const std::uint32_t color = SuggestionGeometryColor(FSuggestionGeometry, RadioButtonGeometrySpheric->isChecked(),
                                                      RadioButtonGeometryToric->isChecked());
  if (FDialogs) FDialogs->ShowAnalyseFluoSuggestion(FSuggestionGeometry, color);
}

void TFrameOrthokN::SetTrack(TFloatTrackBar* Track, float Value) {
  QSignalBlocker block(Track);
  Track->SetValue(Value);
}

void TFrameOrthokN::SetMenisci(std::initializer_list<const char*> Names, float Value) {
  if (!FDialogs) return;
  for (const char* n : Names) FDialogs->SetAnalyseFluoTearsMeniscus(n, Value);
}

void TFrameOrthokN::FillFrame() {
  TFrameLens::FillFrame();
  TEyeData* eye = FrameEye();
  if (!eye) return;
  bool maker = false;
  try {
    maker = AskMakerMode();
  } catch (const std::exception&) {
    maker = false;
  }
  const TOrthokFollowUpView view = OrthokFollowUpView(*eye, maker);
  RadioButtonCtrlSpheric2->setVisible(view.CtrlSpheric2Visible);
  ButtonAnalyseFluo->hide();
  if (FDialogs)
    for (std::size_t i = 0; i < TopographyAnalysisQuestions.size(); ++i)
      FDialogs->SetWizardAnswer(std::string(TopographyAnalysisQuestions[i]), view.WizardAnswers[i]);
  ButtonEditDiameter->setText(view.Diameter
                                  ? QString::fromStdString(FloatToText2(*view.Diameter)) + QStringLiteral(" mm")
                                  : QStringLiteral("?"));
  CheckGroupTag(FCtrlSpheric, view.FluoCalculusMode);
  DiaZO.ShowMyopiaControl(view.MyopiaControl);
  RefreshDiaZOControls(false);
  CheckGroupTag(FResultChoice, view.SelectedResults);
  Results1.ShowToric(view.ToricResults1);
  SetGeometryRadios(RadioButtonGeometrySpheric, RadioButtonGeometryToric, view.Geometry2);
  Results2.ShowToric(view.ToricResults2);
  if (FDialogs) FDialogs->SetAnalyseFluoGeometry(view.Geometry2);
  SetSuggestionGeometryColor();
  LabelFluoImage->hide();
  LayoutCtrlSpheric->hide();
  if (view.ApplySphericMode) {
    CheckGroupTag(FCtrlSpheric, 1);
    OnCtrlSphericChange(RadioButtonCtrlSpheric1);
  }
  RadioButtonResultTopo->setVisible(view.TopoResultsSelectable);
  RadioButtonResultFluo->setVisible(view.FluoResultsSelectable);
  RadioButtonResultFusion->setVisible(view.MergedResultsSelectable);
  Results.ShowToric(view.ToricResults);
  LayoutAnalyseTopo->setVisible(view.TopoAnalysisVisible);
  LayoutAnalysisFluo->setVisible(view.FluoAnalysisVisible);
  ButtonImportTopography->setVisible(view.ImportTopographyVisible);
  {
    QSignalBlocker m(RadioButtonControlMorning), a(RadioButtonControlAfternoon);
    FControlHour->setExclusive(false);
    RadioButtonControlMorning->setChecked(view.ControlMorning);
    RadioButtonControlAfternoon->setChecked(view.ControlAfternoon);
    FControlHour->setExclusive(true);
  }
  ShowToricCaptions();
}

// --- the frame's value change

void TFrameOrthokN::FrameValueChange(QObject* Sender) {
  if (auto* radio = qobject_cast<QRadioButton*>(Sender); radio && !radio->isChecked()) return;
  const TScrollKept kept(*this);
  TEyeData* eye = FrameEye();
  if (eye) {
    if (Sender == FluoTracks.PeripheralFlat || Sender == FluoTracks.PeripheralSteep)
      SetMenisci({"R1", "R1s", "R3", "R3s"}, NaNf);
    // The calculation mode whose radio is the sender; the check-up time and every other change keep the
    // geometry the practitioner chose.
    int mode = -1;
    if (Sender == RadioButtonControlMorning || Sender == RadioButtonControlAfternoon)
      StoreControlHour(*eye, OtherEye(), !RadioButtonControlMorning->isChecked());
    else if (Sender == RadioButtonCtrlSpheric3 || Sender == RadioButtonCtrlSpheric2 ||
             Sender == RadioButtonCtrlSpheric1)
      mode = FCtrlSpheric->id(static_cast<QRadioButton*>(Sender));
    int g = -1;
    if (const std::optional<TFluoCalculus> pattern = ApplyFluoCalculusMode(*eye, mode)) {
      TFrameChangesHeld held(*this);
      SetTrack(FluoTracks.PeripheralFlat, pattern->PeripheralFlat);
      SetTrack(FluoTracks.PeripheralSteep, pattern->PeripheralSteep);
      g = pattern->Geometry;
    } else {
      g = GeometryOfRadios(RadioButtonGeometrySpheric, RadioButtonGeometryToric);
    }
    eye->SetDataInteger("Geometry2", g);
    if (Sender == ButtonAnalyseTopography) {
      if (FDialogs) {
        for (std::string_view q : TopographyAnalysisQuestions)
          eye->SetDataInteger("TopographyAnalysis" + std::string(q), FDialogs->WizardAnswer(std::string(q)));
        const float d = FDialogs->WizardResultingDiameter(eye->GetDataFloat("old_diameter", NaNf));
        for (const char* key : {"diameter", "diameter1", "diameter2"}) eye->SetDataFloat(key, d);
      }
    }
    DiaZO.Store(*eye, Sender);
    Results2.ShowToric(RadioButtonGeometryToric->isChecked());
    ShowToricCaptions();
  }
  DoLensValueChange(Sender);
}

// --- track bars

void TFrameOrthokN::OnTrackBarTracking(QObject*) {
  if (FluoTracks.Central->isVisible() ||
      !(FluoTracks.PeripheralSteep->isVisibleTo(this) || FluoTracks.PeripheralFlat->isVisibleTo(this)))
    FluoTracks.LabelValue->setText(FluoTracks.ValueText(FluoTracks.Central));
  else if (FluoTracks.PeripheralSteep->isVisibleTo(this))
    FluoTracks.LabelValue->setText(FluoTracks.ValueText(FluoTracks.PeripheralSteep));
  else
    FluoTracks.LabelValue->setText(FluoTracks.ValueText(FluoTracks.PeripheralFlat));
}

void TFrameOrthokN::OnTrackBarChange(QObject* Sender) {
  OnTrackBarTracking(Sender);
  if (Sender == FluoTracks.Central) {
    TFrameChangesHeld held(*this);
    if (FDialogs) FDialogs->SetAnalyseFluoTearsMeniscus("Center", FluoTracks.Central->Value());
  }
  FrameValueChange(Sender);
}

void TFrameOrthokN::OnCtrlSphericChange(QObject* Sender) {
  if (TEyeData* eye = FrameEye()) eye->SetDataInteger("FluoCalculusMode", CheckedTag(FCtrlSpheric));
  FrameValueChange(Sender);
}

void TFrameOrthokN::RadioButtonResultChange(QObject*) {
  TEyeData* eye = FrameEye();
  if (!eye) return;
  eye->SelectResults(CheckedTag(FResultChoice));
  Results.ShowValues(*eye);
  {
    QSignalBlocker f(DiaZO.EditNumericDiameterZOF), s(DiaZO.EditNumericDiameterZOS);
    DiaZO.EditNumericDiameterZOF->SetValue(eye->GetDataFloat("ZOF", NaNf));
    DiaZO.EditNumericDiameterZOS->SetValue(eye->GetDataFloat("ZOS", NaNf));
  }
  Results.ShowToric(eye->GetDataInteger("Geometry", -1) == 0);
  ShowToricCaptions();
  RefreshDiaZOControls(false);
}

// --- picture

void TFrameOrthokN::ImageFluoClick(QObject* Sender) {
  auto* picture = qobject_cast<QWidget*>(Sender);
  if (!picture) return;
  TFrameLens::ImageFluoClick(Sender);
  const bool spheric = RadioButtonGeometrySpheric->isChecked() && RadioButtonCtrlSpheric1->isChecked();
  FluoTracks.ShowRegion(FluoRegionOfClick(PtPolar().y(), picture->width(), spheric, FluoChartAxe()));
}

void TFrameOrthokN::ImageTopoDiffClick() {
  if (ImageTopoDiff->Image().isNull()) return;
  TEyeData* eye = FrameEye();
  TFormViewTopography::Execute(ImageTopoDiff->Image(), TrKey("TopographyName"), eye ? eye->KeraAxe : -1);
}

// --- buttons

void TFrameOrthokN::ButtonAnalyseTopographyClick() {
  if (FDialogs) FDialogs->ShowTopographyWizard();
  FrameValueChange(ButtonAnalyseTopography);
}

void TFrameOrthokN::ButtonAnalyseFluoClick() {
  if (FDialogs) FDialogs->ShowAnalyseFluo();
  {
    TFrameChangesHeld held(*this);
    const float center = FDialogs ? FDialogs->AnalyseFluoTearsMeniscus("Center") : NaNf;
    if (!std::isnan(center)) FluoTracks.Central->SetValue(center);
  }
  FrameValueChange(ButtonAnalyseFluo);
}

void TFrameOrthokN::ButtonEditDiameterClick() {
  {
    TFormAdjustDiameter dialog(this);
    dialog.SetEyeSource(EyeSource());
    dialog.FrameOrthokNDiameter()->FillStepCombos();
    if (FDialogs)
      FDialogs->ExecAdjustDiameter(dialog);
    else
      dialog.exec();
  }
  FrameValueChange(ButtonEditDiameter);
}

void TFrameOrthokN::ButtonImportTopographyClick() { DoImportTopography(ButtonImportTopography); }

void TFrameOrthokN::ButtonDeleteTopographyClick() {
  try {
    DoDeleteTopography(ButtonDeleteTopography);
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& e) {
    ShowError(e.what(), &e);
    return;
  }
  SetImageTopography(QImage());
  FrameValueChange(ButtonDeleteTopography);
}

void TFrameOrthokN::ButtonOtherInformationsClick() {
  TEyeData* eye = FrameEye();
  if (!eye) return;
  TOtherInformationsAnswers answers{eye->GetDataInteger("BioMobility", -1),
                                    eye->GetDataInteger("BioCornealSegment", -1),
                                    eye->GetDataInteger("BioCornealStaining", -1)};
  if (!FDialogs || !FDialogs->ShowOtherInformations(answers)) return;
  eye->SetDataInteger("BioMobility", answers.Mobility);
  eye->SetDataInteger("BioCornealSegment", answers.CornealSegment);
  eye->SetDataInteger("BioCornealStaining", answers.CornealStaining);
  const TScrollKept kept(*this);
  {
    TFrameChangesHeld held(*this);
    for (TFloatTrackBar* t : {FluoTracks.PeripheralFlat, FluoTracks.PeripheralSteep})
      if (const std::optional<float> o = MobilityTrackValue(t->Value(), answers.Mobility)) {
        SetTrack(t, *o);
        OnTrackBarChange(t);
      }
  }
  FrameValueChange(ButtonOtherInformations);
}
