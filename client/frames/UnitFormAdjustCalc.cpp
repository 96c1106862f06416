/*
 * Moves the keratometry and eccentricity values between the adjustment dialog and the eye it works
 * on. Each showing passes through FormShow, which takes the active eye, chooses the visible groups
 * and loads the four editors; done writes them back before the dialog closes. The tear-meniscus
 * targets and the prism box take no part in that exchange: they stay in their widgets, reached
 * through the getters and setters of the base class.
 */
#include "UnitFormAdjustCalc.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitClientServices.h"
#include "UnitCommonTypes.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "ui_UnitFormAdjustCalc.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

// The registration is tested first, so ClientServices is not called when there are none.
bool DialogMakerMode() { return HasClientServices() && ClientServices().IsOstrevane(); }

TFormAdjustBase::TFormAdjustBase(QWidget* parent, bool MeniscusStepped)
    : QDialog(parent), FUi(std::make_unique<Ui::FormAdjustCalc>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  Column = FUi->Column;
  SaveButton = FUi->ButtonClose;
  connect(SaveButton, &QPushButton::clicked, this, &QDialog::accept);
  LayoutKeraAdjustment = FUi->LayoutKeraAdjustment;
  EditNumericKeratometryMerFlat = FUi->EditNumericKeratometryMerFlat;
  EditNumericKeratometryMerSteep = FUi->EditNumericKeratometryMerSteep;
  EditNumericEccentricityMerFlat = FUi->EditNumericEccentricityMerFlat;
  EditNumericEccentricityMerSteep = FUi->EditNumericEccentricityMerSteep;
  LayoutMeniscus = FUi->LayoutMeniscus;
  EditNumericTearsMeniscusCenter = FUi->EditNumericTearsMeniscusCenter;
  EditNumericTearsMeniscusR1 = FUi->EditNumericTearsMeniscusR1;
  EditNumericTearsMeniscusR1s = FUi->EditNumericTearsMeniscusR1s;
  EditNumericTearsMeniscusR3 = FUi->EditNumericTearsMeniscusR3;
  EditNumericTearsMeniscusR3s = FUi->EditNumericTearsMeniscusR3s;
  CheckBoxPrismStabilization = FUi->CheckBoxPrismStabilization;
  LayoutOpticalDiameter = FUi->LayoutOpticalDiameter;
  CheckBoxMyopia = FUi->CheckBoxMyopia;
  EditNumericDiameterZOF = FUi->EditNumericDiameterZOF;
  EditNumericDiameterZOS = FUi->EditNumericDiameterZOS;
  LabelDiameterZOF = FUi->LabelDiameterZOF;
  LabelDiameterZOS = FUi->LabelDiameterZOS;
  // The form's targets take any whole number of microns; with a step they are bounded to -32..32 in steps of 8.
  if (MeniscusStepped)
    for (TEditNumeric* e : {EditNumericTearsMeniscusCenter, EditNumericTearsMeniscusR1, EditNumericTearsMeniscusR1s,
                            EditNumericTearsMeniscusR3, EditNumericTearsMeniscusR3s}) {
      e->SetLowMaxBound(-32);
      e->SetLowMinBound(-32);
      e->SetHighMaxBound(32);
      e->SetHighMinBound(32);
      e->SetValueStep(8);
    }
}

TFormAdjustBase::~TFormAdjustBase() = default;

// QDialog would let Enter press the default button. Both the main and the keypad key are caught,
// but only while a numeric editor has the focus; elsewhere, on a button for instance, Enter keeps
// its usual effect.
void TFormAdjustBase::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && qobject_cast<TEditNumeric*>(focusWidget())) {
    focusNextChild();
    return;
  }
  QDialog::keyPressEvent(e);
}

// The match is exact, so "r1" is refused where "R1" is found. An unknown name throws instead of
// giving null, which lets the getter and setter use the result directly.
TEditNumeric* TFormAdjustBase::MeniscusEditor(const std::string& Name) const {
  if (Name == "Center") return EditNumericTearsMeniscusCenter;
  if (Name == "R1") return EditNumericTearsMeniscusR1;
  if (Name == "R1s") return EditNumericTearsMeniscusR1s;
  if (Name == "R3") return EditNumericTearsMeniscusR3;
  if (Name == "R3s") return EditNumericTearsMeniscusR3s;
  throw EBadDataNameException();
}

float TFormAdjustBase::GetTearsMeniscus(const std::string& Name) const { return MeniscusEditor(Name)->Value(); }
void TFormAdjustBase::SetTearsMeniscus(const std::string& Name, float Value) { MeniscusEditor(Name)->SetValue(Value); }
int TFormAdjustBase::GetPrismStabilization() const { return CheckBoxPrismStabilization->isChecked() ? 1 : 0; }
// Zero and negative values untick the box, and any positive one reads back as 1: writing 2 gives
// 1, writing -1 gives 0.
void TFormAdjustBase::SetPrismStabilization(int Value) { CheckBoxPrismStabilization->setChecked(Value > 0); }

// With no eye, only the maker's mode shows the group.
bool TFormAdjustBase::MeniscusVisible(bool Maker) const { return Maker || (FEye && !FEye->IsFirstLens()); }

// Without an eye the editors keep their former content. A value the eye lacks falls back to NaN,
// which shows as an empty editor.
void TFormAdjustBase::LoadKeratometry() {
  if (!FEye) return;
  const float nan = TEyeData::NaN;
  EditNumericKeratometryMerFlat->SetValue(FEye->GetDataFloat(EyeKey::KeratometryMerFlat, nan));
  EditNumericKeratometryMerSteep->SetValue(FEye->GetDataFloat(EyeKey::KeratometryMerSteep, nan));
  EditNumericEccentricityMerFlat->SetValue(FEye->GetDataFloat(EyeKey::EccentricityMerFlat, nan));
  EditNumericEccentricityMerSteep->SetValue(FEye->GetDataFloat(EyeKey::EccentricityMerSteep, nan));
}

// All four values are written, changed or not, so an emptied editor puts NaN in the eye.
void TFormAdjustBase::StoreKeratometry() {
  if (!FEye) return;
  FEye->SetDataFloat(EyeKey::EccentricityMerFlat, EditNumericEccentricityMerFlat->Value());
  FEye->SetDataFloat(EyeKey::EccentricityMerSteep, EditNumericEccentricityMerSteep->Value());
  FEye->SetDataFloat(EyeKey::KeratometryMerFlat, EditNumericKeratometryMerFlat->Value());
  FEye->SetDataFloat(EyeKey::KeratometryMerSteep, EditNumericKeratometryMerSteep->Value());
}

TFormAdjustCalc::TFormAdjustCalc(QWidget* parent) : TFormAdjustBase(parent, false) {
  // The same button as SaveButton, under this dialog's own name.
  ButtonClose = SaveButton;
  // FormCreate.
  LabelDiameterZOF->clear();
  LabelDiameterZOS->clear();
  // Its optic-zone block belongs to the follow-up's dialog.
  LayoutOpticalDiameter->setVisible(false);
}

// FormShow runs before the base handler, so QDialog places a dialog that already has its final
// size.
void TFormAdjustCalc::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TFormAdjustCalc::FormShow() {
  LayoutOpticalDiameter->setVisible(false);
  // Taken before the lines below, since MeniscusVisible and LoadKeratometry both read FEye.
  FEye = SourceActiveEye();
  const bool maker = DialogMakerMode();
  LayoutMeniscus->setVisible(MeniscusVisible(maker));
  CheckBoxPrismStabilization->setVisible(maker);
  LoadKeratometry();
  // Comes last, once the visible groups are settled, so the dialog shrinks or grows to fit them.
  adjustSize();
}

// Accepting and rejecting both pass through here. The values are stored first because
// QDialog::done hides the dialog and emits its signals, and whoever reacts to them then finds the
// eye up to date.
void TFormAdjustCalc::done(int Result) {
  StoreKeratometry();
  QDialog::done(Result);
}
