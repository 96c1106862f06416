/*
 * Runs the follow-up panel of a rigid lens: observation combos, a rotation editor, three
 * fluorescein tracks and the shared parameter block all report through OnValueChange, which ends
 * in TFrameLens. The rotation is read from and written to the eye data here, while combos and
 * tracks are read and set by name through the interface methods. A click on the fluorescein
 * picture chooses the region whose track is shown, and the value label follows the visible track.
 * The model decides which blocks appear and how the catalog bounds the parameters.
 */
#include "UnitRigidN.h"

#include "EditNumerique.h"
#include "FrameForm.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitLens.h"
#include "UnitMath.h"
#include "UnitSearcher.h"
#include "UnitWarningOrder.h"
#include "UnitWidgetSinks.h"
#include "ui_UnitRigidN.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Means "not entered": the rotation shown when the eye holds none, and what the reset button puts
// in the diameter.
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

}  // namespace

QComboBox* BioCombo(const QWidget* Frame, const std::string& Name, const char* Missing) {
  // The list is compared with exact case, although the widget search below ignores it: "mobility"
  // is refused here and "Mobility" goes on. The two exceptions thus tell a wrong name from a combo
  // this frame does not have.
  if (std::find(BioValueNames.begin(), BioValueNames.end(), Name) == BioValueNames.end()) throw EBadDataNameException();
  auto* combo = TSearcher<QComboBox>::GetFrom(Frame, QStringLiteral("ComboBox") + QString::fromStdString(Name));
  if (!combo) throw EUnavailableResourceException(Missing);
  return combo;
}

// With the tolerance, 20.0005 still passes as 20 while 20.01 is too high.
bool RotationTooHigh(float Rotation) { return GreaterThanEps(Rotation, 20.0f); }

TFrameRigidN::TFrameRigidN(QWidget* AOwner) : TFrameLens(AOwner), FUi(std::make_unique<Ui::FrameRigidN>()) {
  // Creates the form's widgets, so it has to run before the members below copy their pointers from
  // FUi.
  SetupFrameForm(*this, *FUi);
  EditRotation = FUi->EditRotation;
  ComboBoxRotation = FUi->ComboBoxRotation;
  LayoutLRUOnly = FUi->LayoutLRUOnly;
  ComboBoxVerticalCentering = FUi->ComboBoxVerticalCentering;
  ComboBoxLensGetsBackDown = FUi->ComboBoxLensGetsBackDown;
  LabelLensGetsBackDown = FUi->LabelLensGetsBackDown;
  ComboBoxHorizontalCentering = FUi->ComboBoxHorizontalCentering;
  ComboBoxMobility = FUi->ComboBoxMobility;
  ComboBoxWettability = FUi->ComboBoxWettability;
  ComboBoxComfort = FUi->ComboBoxComfort;
  ComboBox3h9h = FUi->ComboBox3h9h;
  ButtonWearerImpressions = FUi->ButtonWearerImpressions;
  ButtonOptimizationCard = FUi->ButtonOptimizationCard;
  MarkShowsValues(ButtonOptimizationCard);

  // The tracks share the observations' columns, under the buttons.
  FTracks = TFluoTracks::Build(FUi->LayoutBio, 60, QStringLiteral("-"));
  TrackBarFluoAnalysisCentral = FTracks.Central;
  TrackBarFluoAnalysisPeripheralFlat = FTracks.PeripheralFlat;
  TrackBarFluoAnalysisPeripheralSteep = FTracks.PeripheralSteep;
  LabelFluoAnalysisRegion = FTracks.LabelRegion;
  LabelFluoAnalysisValue = FTracks.LabelValue;
  QGridLayout* grid = FUi->GridBio;
  grid->addWidget(LabelFluoAnalysisRegion, 3, 0);
  grid->addWidget(LabelFluoAnalysisValue, 3, 1);
  grid->addWidget(TrackBarFluoAnalysisCentral, 4, 0, 1, 2);
  grid->addWidget(TrackBarFluoAnalysisPeripheralSteep, 5, 0, 1, 2);
  grid->addWidget(TrackBarFluoAnalysisPeripheralFlat, 6, 0, 1, 2);

  LayoutFluo = BuildFluoArea(this, QStringLiteral("ChartN")).Area;
  FUi->FluoArea->addWidget(LayoutFluo);
  // Built without an addition combo, so P.ComboBoxAdd is not to be used in this frame.
  P = TLensParameters::Build(this, false);
  P.Place(FUi->ParametersColumn);

  // The items go in before any signal is connected; filling a connected combo would change its
  // index and report answers nobody gave.
  FillTaggedCombo(ComboBoxRotation, RotationItems, true);
  FillTaggedCombo(ComboBoxVerticalCentering, VerticalCenteringItems, true);
  FillTaggedCombo(ComboBoxHorizontalCentering, HorizontalCenteringItems, true);
  FillTaggedCombo(ComboBoxLensGetsBackDown, LensGetsBackDownItems, true);
  FillTaggedCombo(ComboBoxMobility, MobilityItems, true);
  FillTaggedCombo(ComboBoxWettability, WettabilityItems, true);
  FillTaggedCombo(ComboBoxComfort, ComfortItems, true);
  FillTaggedCombo(ComboBox3h9h, A3h9hItems, true);
  // Reads the tag of the centering combo, so it needs that combo's items to be in place.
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
    // textEdited comes only from typing, not from SetValue, so filling the frame does not pass
    // through here. Unlike OnValueChange, this path sends no warning, which would otherwise appear
    // in the middle of a number.
    if (TEyeData* eye = FrameEye()) eye->SetDataFloat("BioValuesRotation", EditRotation->Value());
  });
  for (TFloatTrackBar* t :
       {TrackBarFluoAnalysisCentral, TrackBarFluoAnalysisPeripheralSteep, TrackBarFluoAnalysisPeripheralFlat}) {
    // Dragging refreshes the label alone; valueChanged also reports the change to the frame, and
    // covers moves made by keyboard or wheel.
    connect(t, &QSlider::sliderMoved, this, [this, t] { OnTrackBarTracking(t); });
    connect(t, &QSlider::valueChanged, this, [this, t] { OnTrackBarChange(t); });
  }
  connect(ButtonOptimizationCard, &QPushButton::clicked, this, [this] { ButtonOptimizationCardClick(); });
  connect(ButtonWearerImpressions, &QPushButton::clicked, this, [this] { ButtonWearerImpressionsClick(); });
  connect(P.ButtonOptionalParameters, &QPushButton::clicked, this, [this] { ButtonOptionalParametersClick(); });
  connect(P.ButtonReinit, &QPushButton::clicked, this, [this] { ButtonReinitClick(); });
  // Comes last, when the widgets, their items and their connections all exist.
  FinishConstruction();
}

// Defined here because the unique_ptr needs the complete Ui::FrameRigidN to delete it, and the
// header only declares that class.
TFrameRigidN::~TFrameRigidN() = default;

void TFrameRigidN::ShowLensGetsBackDown() {
  // Tag 1 is the "too high" answer, the only one that raises the follow-on question. Hiding that
  // question leaves its combo's index alone, so GetBioValues still returns an earlier answer.
  const bool tooHigh = ComboTagOfIndex(ComboBoxVerticalCentering, ComboBoxVerticalCentering->currentIndex()) == 1;
  ComboBoxLensGetsBackDown->setVisible(tooHigh);
  LabelLensGetsBackDown->setVisible(tooHigh);
}

void TFrameRigidN::OnValueChange(QObject* Sender) {
  // Lives until the return, so it spans both the showing or hiding of the extra question and the
  // base class's handling.
  const TScrollKept kept(*this);
  // Only the rotation editor's own change writes the rotation: the other answers change while the frame is
  // being filled, before the editor shows the eye's value (or while it still shows another track's).
  if (Sender == EditRotation) {
    // Stored before the base class hears of the change, so its handling finds the new rotation in
    // the eye. A rotation of 25 is stored and passed on like any other; the warning does not hold
    // it back.
    if (TEyeData* eye = FrameEye()) eye->SetDataFloat("BioValuesRotation", EditRotation->Value());
    if (RotationTooHigh(EditRotation->Value())) SendWarningOrder(this, 1, RotationTooHighText);
  } else if (Sender == ComboBoxVerticalCentering) {
    ShowLensGetsBackDown();
  }
  TFrameLens::OnValueChange(Sender);
}

void TFrameRigidN::FillFrame() {
  TFrameLens::FillFrame();
  // Without an eye the editor keeps what it shows; with an eye that has no rotation it gets NaN.
  if (TEyeData* eye = FrameEye()) EditRotation->SetValue(eye->GetDataFloat("BioValuesRotation", NaNf));
}

void TFrameRigidN::ImageFluoClick(QObject* Sender) {
  auto* picture = qobject_cast<QWidget*>(Sender);
  // The base class handles the click before PtPolar is read, so the region is judged from the
  // state it leaves. It is called even when Sender is not a widget; only the choice of track is
  // then skipped.
  TFrameLens::ImageFluoClick(Sender);
  if (!picture) return;
  const TFluoRegion region = FluoRegionOfClick(PtPolar().y(), picture->width(), false, FluoChartAxe());
  FTracks.ShowRegion(region);
}

void TFrameRigidN::OnTrackBarTracking(QObject*) {
  // The label belongs to the visible track, whichever one called. isVisibleTo asks about
  // visibility within the frame, so the choice also works while the frame itself is not on screen.
  // The flat track is the fallback and is not tested.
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
    // Keeps a value set by the program from coming back through valueChanged as a user's change.
    QSignalBlocker block(t);
    t->SetValue(Value);
  }
  // The blocked set says nothing to the label: it shows the value now held.
  OnTrackBarTracking(t);
}

int TFrameRigidN::GetBioValues(const std::string& Name) {
  QComboBox* c = BioCombo(this, Name, "TComboBox");
  // Answers are exchanged as tags, not as positions in the list: "Mobility" with the low item
  // chosen gives 3.
  return ComboTagOfIndex(c, c->currentIndex());
}

void TFrameRigidN::SetBioValues(const std::string& Name, int Value) {
  QComboBox* c = BioCombo(this, Name, "TComboBox");
  c->setCurrentIndex(ComboIndexOfTag(c, Value));
  // A changed index already gets here through OnValueChange, but an unchanged one sends no signal,
  // nor does a combo whose signals are blocked. This call keeps the extra question right in those
  // cases too.
  if (c == ComboBoxVerticalCentering) ShowLensGetsBackDown();
}

void TFrameRigidN::SetParametersSettings(TModel Model) {
  const bool maker = FrameMakerMode();
  // The Quorel subtype swaps the ordinary observation block for the two buttons; the two are never
  // shown together.
  const bool quorel = LensCatalog.GetSubType(Model) == lstQuorel;
  ButtonOptimizationCard->setVisible(quorel);
  ButtonWearerImpressions->setVisible(quorel);
  LayoutLRUOnly->setVisible(!quorel);
  P.LayoutExpectedRefra->setVisible(Model != lmJovBitorique && Model != lmQuorelBitorique);
  // Visibility is set above this return, so it is renewed on every call, while the catalog bounds
  // and tab orders are skipped when nothing changed. The mode is passed along with the model
  // because ApplyCatalog depends on both.
  if (SameSettings(Model, maker)) return;
  TFrameLens::SetParametersSettings(Model);
  P.ApplyCatalog(Model, maker);
  // Four separate chains: the blocks of the frame first, then the observation combos, the
  // parameter editors and the expected-refraction editors.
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
  // With no dialog service the card is not opened, but the change is still reported below. The
  // dialog's outcome is not read, so closing it counts as a change too. The other two dialog
  // buttons work the same way.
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
  // Only the diameter is emptied here; whatever follows from that is left to the OnValueChange
  // call, which names the diameter editor as the source.
  P.EditDiameter->SetValue(NaNf);
  OnValueChange(P.EditDiameter);
}
