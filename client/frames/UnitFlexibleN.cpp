/*
 * Runs the follow-up frame of a soft lens. The constructor fills the lists and routes the editors
 * and combos to OnValueChange, which stores the rotation in the eye, hands the change to the base
 * frame and then realigns the addition list. The addition lives in two controls, EditAdd holding
 * the value and ComboBoxAdd offering it as a profile, and FEnableComboboxAdd keeps an update of
 * the list from being taken for a choice. SetParametersSettings decides for each model which of
 * the two shows.
 */
#include "UnitFlexibleN.h"

#include "EditNumerique.h"
#include "FrameForm.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitLens.h"
#include "UnitRigidN.h"
#include "UnitWarningOrder.h"
#include "UnitWidgetSinks.h"
#include "ui_UnitFlexibleN.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
}

TFrameFlexibleN::TFrameFlexibleN(QWidget* AOwner) : TFrameLens(AOwner), FUi(std::make_unique<Ui::FrameFlexibleN>()) {
  // Must come first: the widget pointers copied below are read from FUi once the form is set up.
  SetupFrameForm(*this, *FUi);
  LabelRotation = FUi->LabelRotation;
  LabelRotationDegree = FUi->LabelRotationDegree;
  EditRotation = FUi->EditRotation;
  ComboBoxRotation = FUi->ComboBoxRotation;
  ComboBoxVerticalCentering = FUi->ComboBoxVerticalCentering;
  ComboBoxHorizontalCentering = FUi->ComboBoxHorizontalCentering;
  ComboBoxBioDiameter = FUi->ComboBoxBioDiameter;
  ComboBoxMobility = FUi->ComboBoxMobility;
  ComboBoxPushup = FUi->ComboBoxPushup;
  ComboBoxHighView = FUi->ComboBoxHighView;
  ComboBoxWettability = FUi->ComboBoxWettability;
  ComboBoxComfort = FUi->ComboBoxComfort;
  ComboBoxHyperemia = FUi->ComboBoxHyperemia;
  ComboBoxStaining = FUi->ComboBoxStaining;
  P = TLensParameters::Build(this, true);
  P.Place(FUi->ParametersColumn);

  // The lists are filled before the connections below are made, so filling them does not reach
  // OnValueChange.
  FillTaggedCombo(ComboBoxRotation, RotationItems, true);
  FillTaggedCombo(ComboBoxVerticalCentering, VerticalCenteringItems, true);
  FillTaggedCombo(ComboBoxHorizontalCentering, HorizontalCenteringItems, true);
  FillTaggedCombo(ComboBoxBioDiameter, BioDiameterItems, true);
  FillTaggedCombo(ComboBoxMobility, MobilityItems, true);
  FillTaggedCombo(ComboBoxPushup, PushUpItems, true);
  FillTaggedCombo(ComboBoxHighView, HighViewItems, true);
  FillTaggedCombo(ComboBoxWettability, WettabilityItems, true);
  FillTaggedCombo(ComboBoxComfort, ComfortItems, true);
  FillTaggedCombo(ComboBoxHyperemia, HyperemiaItems, true);
  FillTaggedCombo(ComboBoxStaining, StainingItems, true);
  FEnableComboboxAdd = true;

  for (QComboBox* c :
       {ComboBoxRotation, ComboBoxVerticalCentering, ComboBoxHorizontalCentering, ComboBoxBioDiameter, ComboBoxMobility,
        ComboBoxPushup, ComboBoxHighView, ComboBoxWettability, ComboBoxComfort, ComboBoxHyperemia, ComboBoxStaining})
    connect(c, &QComboBox::currentIndexChanged, this, [this, c] { OnValueChange(c); });
  for (TEditNumeric* e : P.Editors()) connect(e, &TEditNumeric::Change, this, [this, e] { OnValueChange(e); });
  connect(EditRotation, &TEditNumeric::Change, this, [this] { OnValueChange(EditRotation); });
  // The rotation is the frame's own value, not read back at a save: what is typed reaches the eye at once, so a
  // track changed before the editor is left keeps it.
  connect(EditRotation, &QLineEdit::textEdited, this, [this] {
    if (TEyeData* eye = FrameEye()) eye->SetDataFloat("BioValuesRotation", EditRotation->Value());
  });
  connect(P.ComboBoxAdd, &QComboBox::currentIndexChanged, this, [this] { ComboBoxAddChange(); });
  connect(P.ButtonOptionalParameters, &QPushButton::clicked, this, [this] { ButtonOptionalParametersClick(); });
  connect(P.ButtonReinit, &QPushButton::clicked, this, [this] { ButtonReinitClick(); });
  FinishConstruction();
}

// Defined here, where the Ui class is complete; the header only declares it, which is not enough
// for unique_ptr to delete it.
TFrameFlexibleN::~TFrameFlexibleN() = default;

// The rotation is already in the eye when the base frame handles the change. The addition list is
// realigned after every change, not just one of EditAdd, so it also follows an addition altered
// during the base call.
void TFrameFlexibleN::OnValueChange(QObject* Sender) {
  const TScrollKept kept(*this);
  if (Sender == EditRotation) {
    if (TEyeData* eye = FrameEye()) eye->SetDataFloat("BioValuesRotation", EditRotation->Value());
    if (RotationTooHigh(EditRotation->Value())) SendWarningOrder(this, 1, RotationTooHighText);
  }
  TFrameLens::OnValueChange(Sender);
  SyncComboAdd();
}

// EditAdd is the reference and the list follows it. setCurrentIndex signals at once, and without
// the lowered flag ComboBoxAddChange would write the addition back and call OnValueChange, which
// leads here again. isVisibleTo asks whether the list would show with the frame, so this also
// works before the frame is on screen.
void TFrameFlexibleN::SyncComboAdd() {
  if (!P.ComboBoxAdd->isVisibleTo(this)) return;
  FEnableComboboxAdd = false;
  const int tag = FollowUpAdditionTag(P.EditAdd->Value(), P.ComboBoxAdd->count());
  P.ComboBoxAdd->setCurrentIndex(ComboIndexOfTag(P.ComboBoxAdd, tag));
  FEnableComboboxAdd = true;
}

// The user's choice goes from list row to tag to addition, then on as a change of EditAdd, the
// control that holds the value. An index of -1 means no row is selected and leaves the addition
// alone.
void TFrameFlexibleN::ComboBoxAddChange() {
  if (!FEnableComboboxAdd || !P.ComboBoxAdd->isVisibleTo(this)) return;
  const int index = P.ComboBoxAdd->currentIndex();
  if (index < 0) return;
  P.EditAdd->SetValue(AdditionOfProfileTag(ComboTagOfIndex(P.ComboBoxAdd, index)));
  OnValueChange(P.EditAdd);
}

// The rotation is this frame's own value, so it is read here after the base fill, with NaN as the
// fallback. Without an eye the editor keeps what it showed.
void TFrameFlexibleN::FillFrame() {
  TFrameLens::FillFrame();
  if (TEyeData* eye = FrameEye()) EditRotation->SetValue(eye->GetDataFloat("BioValuesRotation", NaNf));
}

// The value is the tag of the selected item, not its row, so it does not depend on the order of
// the list.
int TFrameFlexibleN::GetBioValues(const std::string& Name) {
  QComboBox* c = BioCombo(this, Name, "TCombobox");
  return ComboTagOfIndex(c, c->currentIndex());
}

// Turns the tag back into a row. The combos stay connected, so a call that moves the selection
// also runs OnValueChange.
void TFrameFlexibleN::SetBioValues(const std::string& Name, int Value) {
  QComboBox* c = BioCombo(this, Name, "TCombobox");
  c->setCurrentIndex(ComboIndexOfTag(c, Value));
}

void TFrameFlexibleN::SetParametersSettings(TModel Model) {
  TFrameLens::SetParametersSettings(Model);
  P.ApplyCatalog(Model, FrameMakerMode());
  // Hidden after ApplyCatalog so that this frame has the last word on the block.
  P.LayoutExpectedRefra->hide();
  const TLensSubType sub = LensCatalog.GetSubType(Model);
  // The two spherical subtypes have no axis that a rotation could turn away, so the rotation
  // controls are hidden for them.
  const bool rotation = sub != lstLshSpheric && sub != lstLshMultiSpheric;
  for (QWidget* w : std::initializer_list<QWidget*>{LabelRotation, LabelRotationDegree, EditRotation, ComboBoxRotation})
    w->setVisible(rotation);
  const bool soft = LensCatalog.GetType(Model) == 1;
  // Exactly one of the two addition controls shows. This must precede SyncComboAdd, which does
  // nothing while the list is hidden.
  P.ComboBoxAdd->setVisible(soft);
  P.EditAdd->setVisible(!soft);
  if (soft) {
    {
      // FEnableComboboxAdd is still true here, so a selection moved by the filling would be
      // written into EditAdd as a choice. The inner block ends the silence before SyncComboAdd
      // selects the row matching the addition.
      QSignalBlocker block(P.ComboBoxAdd);
      TComboSink sink(P.ComboBoxAdd);
      TEyeData::FillComboboxAdd(Model, sink);
    }
    SyncComboAdd();
  }
  SetWidgetTabOrders({LayoutAV(), EditRotation, ComboBoxRotation, ComboBoxVerticalCentering,
                      ComboBoxHorizontalCentering, ComboBoxBioDiameter, ComboBoxMobility, ComboBoxPushup,
                      ComboBoxHighView, ComboBoxWettability, ComboBoxComfort, ComboBoxHyperemia, ComboBoxStaining,
                      P.ButtonReinit, P.FlowLayoutParameters, P.ButtonOptionalParameters, P.LayoutExpectedRefra});
  SetWidgetTabOrders(P.ParameterTabOrder());
  SetWidgetTabOrders({P.EditExpectedRefraSph, P.EditExpectedRefraCyl, P.EditExpectedRefraAxe});
}

// Without dialogs nothing opens, but the change is still reported.
void TFrameFlexibleN::ButtonOptionalParametersClick() {
  if (ILensFrameDialogs* d = LensDialogs()) d->ShowOptionalParameters(*this);
  OnValueChange(P.ButtonOptionalParameters);
}

// Empties the diameter, then reports it as if the user had cleared the editor; the other
// parameters are not touched here.
void TFrameFlexibleN::ButtonReinitClick() {
  P.EditDiameter->SetValue(NaNf);
  OnValueChange(P.EditDiameter);
}
