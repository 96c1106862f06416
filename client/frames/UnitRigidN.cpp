#include "UnitRigidN.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitLens.h"
#include "UnitMath.h"
#include "UnitSearcher.h"
#include "UnitWarningOrder.h"
#include "UnitWidgetSinks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

}  // namespace

QComboBox* BioCombo(const QWidget* Frame, const std::string& Name, const char* Missing) {
  if (std::find(BioValueNames.begin(), BioValueNames.end(), Name) == BioValueNames.end()) throw EBadDataNameException();
  auto* combo = TSearcher<QComboBox>::GetFrom(Frame, QStringLiteral("ComboBox") + QString::fromStdString(Name));
  if (!combo) throw EUnavailableResourceException(Missing);
  return combo;
}

bool RotationTooHigh(float Rotation) { return GreaterThanEps(Rotation, 20.0f); }

TFrameRigidN::TFrameRigidN(QWidget* AOwner) : TFrameLens(AOwner) {
  setObjectName(QStringLiteral("FrameRigidN"));
  auto combo = [this](QWidget* Parent, const char* Name) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setMinimumWidth(150);
    return c;
  };
  // Key: the translation key of the caption.
  auto label = [](QWidget* Parent, const char* Name, std::string_view Key) {
    auto* l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    SetCaption(l, Key);
    return l;
  };

  auto* bio = new QWidget(this);
  bio->setObjectName(QStringLiteral("LayoutBio"));
  auto* grid = new QGridLayout(bio);
  grid->setContentsMargins(0, 0, 0, 0);
  EditRotation = new TEditNumeric(bio);
  EditRotation->setObjectName(QStringLiteral("EditRotation"));
  EditRotation->SetDecimals(0);
  EditRotation->SetLowMaxBound(0);
  EditRotation->SetLowMinBound(0);
  EditRotation->SetHighMinBound(180);
  EditRotation->SetHighMaxBound(180);
  EditRotation->SetValueStep(1);
  EditRotation->setMaximumWidth(60);
  ComboBoxRotation = combo(bio, "ComboBoxRotation");
  grid->addWidget(label(bio, "LabelRotation", "LabelRotation"), 0, 0);
  auto* rotation = new QHBoxLayout();
  rotation->addWidget(EditRotation);
  auto* degree = new QLabel(QString::fromUtf8("°"), bio);
  degree->setObjectName(QStringLiteral("Label5"));
  rotation->addWidget(degree);
  rotation->addWidget(ComboBoxRotation);
  rotation->addStretch(1);
  grid->addLayout(rotation, 0, 1);

  LayoutLRUOnly = new QWidget(bio);
  LayoutLRUOnly->setObjectName(QStringLiteral("LayoutLRUOnly"));
  auto* lru = new QGridLayout(LayoutLRUOnly);
  lru->setContentsMargins(0, 0, 0, 0);
  ComboBoxVerticalCentering = combo(LayoutLRUOnly, "ComboBoxVerticalCentering");
  ComboBoxLensGetsBackDown = combo(LayoutLRUOnly, "ComboBoxLensGetsBackDown");
  LabelLensGetsBackDown = label(LayoutLRUOnly, "LabelLensGetsBackDown", "LabelLensGetsBackDown");
  LabelLensGetsBackDown->setWordWrap(true);
  ComboBoxHorizontalCentering = combo(LayoutLRUOnly, "ComboBoxHorizontalCentering");
  ComboBoxMobility = combo(LayoutLRUOnly, "ComboBoxMobility");
  ComboBoxWettability = combo(LayoutLRUOnly, "ComboBoxWettability");
  ComboBoxComfort = combo(LayoutLRUOnly, "ComboBoxComfort");
  ComboBox3h9h = combo(LayoutLRUOnly, "ComboBox3h9h");
  int line = 0;
  auto add = [&](const char* Name, QComboBox* Combo) {
    lru->addWidget(label(LayoutLRUOnly, Name, Name), line, 0);
    lru->addWidget(Combo, line, 1);
    ++line;
  };
  add("LabelVerticalCentering", ComboBoxVerticalCentering);
  lru->addWidget(LabelLensGetsBackDown, line, 0);
  lru->addWidget(ComboBoxLensGetsBackDown, line, 1);
  ++line;
  add("LabelHorizontalCentering", ComboBoxHorizontalCentering);
  add("LabelMobility", ComboBoxMobility);
  add("LabelWettability", ComboBoxWettability);
  add("LabelComfort", ComboBoxComfort);
  add("Label3h9h", ComboBox3h9h);
  lru->setColumnStretch(2, 1);
  grid->addWidget(LayoutLRUOnly, 1, 0, 1, 2);

  ButtonWearerImpressions = new QPushButton(bio);
  SetCaption(ButtonWearerImpressions, "ButtonWearerImpressions");
  ButtonWearerImpressions->setObjectName(QStringLiteral("ButtonWearerImpressions"));
  ButtonOptimizationCard = new QPushButton(bio);
  MarkShowsValues(ButtonOptimizationCard);
  SetCaption(ButtonOptimizationCard, "ButtonOptimizationCard");
  ButtonOptimizationCard->setObjectName(QStringLiteral("ButtonOptimizationCard"));
  auto* cards = new QHBoxLayout();
  cards->addWidget(ButtonWearerImpressions);
  cards->addWidget(ButtonOptimizationCard);
  cards->addStretch(1);
  grid->addLayout(cards, 2, 0, 1, 2);

  FTracks = TFluoTracks::Build(bio, 60, QStringLiteral("-"));
  TrackBarFluoAnalysisCentral = FTracks.Central;
  TrackBarFluoAnalysisPeripheralFlat = FTracks.PeripheralFlat;
  TrackBarFluoAnalysisPeripheralSteep = FTracks.PeripheralSteep;
  LabelFluoAnalysisRegion = FTracks.LabelRegion;
  LabelFluoAnalysisValue = FTracks.LabelValue;
  grid->addWidget(LabelFluoAnalysisRegion, 3, 0);
  grid->addWidget(LabelFluoAnalysisValue, 3, 1);
  grid->addWidget(TrackBarFluoAnalysisCentral, 4, 0, 1, 2);
  grid->addWidget(TrackBarFluoAnalysisPeripheralSteep, 5, 0, 1, 2);
  grid->addWidget(TrackBarFluoAnalysisPeripheralFlat, 6, 0, 1, 2);
  MainLayout()->addWidget(bio);

  const TFluoArea fluo = BuildFluoArea(this, QStringLiteral("ChartN"));
  LayoutFluo = fluo.Area;
  MainLayout()->addWidget(LayoutFluo);

  P = TLensParameters::Build(this, false);
  MainLayout()->addWidget(P.FlowLayoutParameters);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(P.ButtonReinit);
  buttons->addWidget(P.ButtonOptionalParameters);
  buttons->addStretch(1);
  MainLayout()->addLayout(buttons);
  MainLayout()->addWidget(P.LayoutExpectedRefra);
  MainLayout()->addStretch(1);

  FillTaggedCombo(ComboBoxRotation, RotationItems, true);
  FillTaggedCombo(ComboBoxVerticalCentering, VerticalCenteringItems, true);
  FillTaggedCombo(ComboBoxHorizontalCentering, HorizontalCenteringItems, true);
  FillTaggedCombo(ComboBoxLensGetsBackDown, LensGetsBackDownItems, true);
  FillTaggedCombo(ComboBoxMobility, MobilityItems, true);
  FillTaggedCombo(ComboBoxWettability, WettabilityItems, true);
  FillTaggedCombo(ComboBoxComfort, ComfortItems, true);
  FillTaggedCombo(ComboBox3h9h, A3h9hItems, true);
  ShowLensGetsBackDown();

  for (QComboBox* c :
       {ComboBoxRotation, ComboBoxVerticalCentering, ComboBoxLensGetsBackDown, ComboBoxHorizontalCentering,
        ComboBoxMobility, ComboBoxWettability, ComboBoxComfort, ComboBox3h9h})
    connect(c, &QComboBox::currentIndexChanged, this, [this, c] { OnValueChange(c); });
  for (TEditNumeric* e : P.Editors()) connect(e, &TEditNumeric::Change, this, [this, e] { OnValueChange(e); });
  connect(EditRotation, &TEditNumeric::Change, this, [this] { OnValueChange(EditRotation); });
  // The rotation is the frame's own value, not read back at a save: what is typed reaches the eye at once, so a
  // track changed before the editor is left keeps it.
  connect(EditRotation, &QLineEdit::textEdited, this, [this] {
    if (TEyeData* eye = FrameEye()) eye->SetDataFloat("BioValuesRotation", EditRotation->Value());
  });
  for (TFloatTrackBar* t :
       {TrackBarFluoAnalysisCentral, TrackBarFluoAnalysisPeripheralSteep, TrackBarFluoAnalysisPeripheralFlat}) {
    connect(t, &QSlider::sliderMoved, this, [this, t] { OnTrackBarTracking(t); });
    connect(t, &QSlider::valueChanged, this, [this, t] { OnTrackBarChange(t); });
  }
  connect(ButtonOptimizationCard, &QPushButton::clicked, this, [this] { ButtonOptimizationCardClick(); });
  connect(ButtonWearerImpressions, &QPushButton::clicked, this, [this] { ButtonWearerImpressionsClick(); });
  connect(P.ButtonOptionalParameters, &QPushButton::clicked, this, [this] { ButtonOptionalParametersClick(); });
  connect(P.ButtonReinit, &QPushButton::clicked, this, [this] { ButtonReinitClick(); });
  FinishConstruction();
}

void TFrameRigidN::ShowLensGetsBackDown() {
  const bool tooHigh = ComboTagOfIndex(ComboBoxVerticalCentering, ComboBoxVerticalCentering->currentIndex()) == 1;
  ComboBoxLensGetsBackDown->setVisible(tooHigh);
  LabelLensGetsBackDown->setVisible(tooHigh);
}

void TFrameRigidN::OnValueChange(QObject* Sender) {
  const TScrollKept kept(*this);
  // Only the rotation editor's own change writes the rotation: the other answers change while the frame is
  // being filled, before the editor shows the eye's value (or while it still shows another track's).
  if (Sender == EditRotation) {
    if (TEyeData* eye = FrameEye()) eye->SetDataFloat("BioValuesRotation", EditRotation->Value());
    if (RotationTooHigh(EditRotation->Value())) SendWarningOrder(this, 1, RotationTooHighText);
  } else if (Sender == ComboBoxVerticalCentering) {
    ShowLensGetsBackDown();
  }
  TFrameLens::OnValueChange(Sender);
}

void TFrameRigidN::FillFrame() {
  TFrameLens::FillFrame();
  if (TEyeData* eye = FrameEye()) EditRotation->SetValue(eye->GetDataFloat("BioValuesRotation", NaNf));
}

void TFrameRigidN::ImageFluoClick(QObject* Sender) {
  auto* picture = qobject_cast<QWidget*>(Sender);
  TFrameLens::ImageFluoClick(Sender);
  if (!picture) return;
  const TFluoRegion region = FluoRegionOfClick(PtPolar().y(), picture->width(), false, FluoChartAxe());
  FTracks.ShowRegion(region);
}

void TFrameRigidN::OnTrackBarTracking(QObject*) {
  if (TrackBarFluoAnalysisCentral->isVisibleTo(this))
    LabelFluoAnalysisValue->setText(FTracks.ValueText(TrackBarFluoAnalysisCentral));
  else if (TrackBarFluoAnalysisPeripheralSteep->isVisibleTo(this))
    LabelFluoAnalysisValue->setText(FTracks.ValueText(TrackBarFluoAnalysisPeripheralSteep));
  else
    LabelFluoAnalysisValue->setText(FTracks.ValueText(TrackBarFluoAnalysisPeripheralFlat));
}

void TFrameRigidN::OnTrackBarChange(QObject* Sender) {
  OnTrackBarTracking(Sender);
  OnValueChange(Sender);
}

float TFrameRigidN::GetFluoAnalysis(const std::string& Name) { return FTracks.ByName(Name)->Value(); }
void TFrameRigidN::SetFluoAnalysis(const std::string& Name, float Value) {
  TFloatTrackBar* t = FTracks.ByName(Name);
  {
    QSignalBlocker block(t);
    t->SetValue(Value);
  }
  // The blocked set says nothing to the label: it shows the value now held.
  OnTrackBarTracking(t);
}

int TFrameRigidN::GetBioValues(const std::string& Name) {
  QComboBox* c = BioCombo(this, Name, "TComboBox");
  return ComboTagOfIndex(c, c->currentIndex());
}

void TFrameRigidN::SetBioValues(const std::string& Name, int Value) {
  QComboBox* c = BioCombo(this, Name, "TComboBox");
  c->setCurrentIndex(ComboIndexOfTag(c, Value));
  if (c == ComboBoxVerticalCentering) ShowLensGetsBackDown();
}

void TFrameRigidN::SetParametersSettings(TModel Model) {
  const bool maker = FrameMakerMode();
  const bool quorel = LensCatalog.GetSubType(Model) == lstQuorel;
  ButtonOptimizationCard->setVisible(quorel);
  ButtonWearerImpressions->setVisible(quorel);
  LayoutLRUOnly->setVisible(!quorel);
  P.LayoutExpectedRefra->setVisible(Model != lmJovBitorique && Model != lmQuorelBitorique);
  if (SameSettings(Model, maker)) return;
  TFrameLens::SetParametersSettings(Model);
  P.ApplyCatalog(Model, maker);
  SetWidgetTabOrders({LayoutAV(), EditRotation, ComboBoxRotation, LayoutLRUOnly, ButtonWearerImpressions,
                      ButtonOptimizationCard, TrackBarFluoAnalysisCentral, TrackBarFluoAnalysisPeripheralSteep,
                      TrackBarFluoAnalysisPeripheralFlat, P.ButtonReinit, P.FlowLayoutParameters,
                      P.ButtonOptionalParameters, P.LayoutExpectedRefra});
  SetWidgetTabOrders({ComboBoxVerticalCentering, ComboBoxLensGetsBackDown, ComboBoxHorizontalCentering,
                      ComboBoxMobility, ComboBoxWettability, ComboBoxComfort, ComboBox3h9h});
  SetWidgetTabOrders(P.ParameterTabOrder());
  SetWidgetTabOrders({P.EditExpectedRefraSph, P.EditExpectedRefraCyl, P.EditExpectedRefraAxe});
}

void TFrameRigidN::ButtonOptimizationCardClick() {
  if (ILensFrameDialogs* d = LensDialogs()) d->ShowOptimizationCard(*this);
  OnValueChange(ButtonOptimizationCard);
}

void TFrameRigidN::ButtonWearerImpressionsClick() {
  if (ILensFrameDialogs* d = LensDialogs()) d->ShowWearerImpressions(*this);
  OnValueChange(ButtonWearerImpressions);
}

void TFrameRigidN::ButtonOptionalParametersClick() {
  if (ILensFrameDialogs* d = LensDialogs()) d->ShowOptionalParameters(*this);
  OnValueChange(P.ButtonOptionalParameters);
}

void TFrameRigidN::ButtonReinitClick() {
  P.EditDiameter->SetValue(NaNf);
  OnValueChange(P.EditDiameter);
}
