/*
 * Copies the active eye's stored answer into the embedded frame when the dialog is shown, and
 * writes it back with the diameter derived from it when the dialog is accepted. FormShow picks the
 * eye and FEye keeps it, so done writes to the eye that was active at showing, even if another has
 * become active since.
 */
#include "UnitFormAdjustDiameter.h"

#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "UnitOrthokNDiameter.h"
#include "ui_UnitFormAdjustDiameter.h"

#include <QComboBox>
#include <QPushButton>

TFormAdjustDiameter::TFormAdjustDiameter(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::FormAdjustDiameter>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  FFrame = FUi->FrameOrthokNDiameter;
  FFrame->FillStepCombos();
  FButtonSave = FUi->ButtonSave;
  connect(FButtonSave, &QPushButton::clicked, this, &QDialog::accept);
}

TFormAdjustDiameter::~TFormAdjustDiameter() = default;

void TFormAdjustDiameter::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// With no active eye the frame keeps what it held, and the null FEye makes done store nothing.
void TFormAdjustDiameter::FormShow() {
  FEye = SourceActiveEye();
  if (!FEye) return;
  FFrame->SetAnswer(FEye->GetDataInteger(EyeKey::TopographyAnalysisDiameter, -1));
  SelectComboTag(FFrame->ComboBoxATDiaTooLarge, FEye->GetDataInteger(EyeKey::TopographyAnalysisDiameterTooLarge, -1));
  SelectComboTag(FFrame->ComboBoxATDiaMore, FEye->GetDataInteger(EyeKey::TopographyAnalysisDiameterMore, -1));
  FFrame->RefreshDisplay();
}

void TFormAdjustDiameter::done(int Result) {
  if (Result == QDialog::Accepted && FEye) {
    FEye->SetDataInteger(EyeKey::TopographyAnalysisDiameter, FFrame->Answer());
    // Index -1, nothing selected, becomes the stored -1 that FormShow reads back as no choice.
    auto tag = [](const QComboBox* c) { return c->currentIndex() < 0 ? -1 : ComboTagOfIndex(c, c->currentIndex()); };
    FEye->SetDataInteger(EyeKey::TopographyAnalysisDiameterTooLarge, tag(FFrame->ComboBoxATDiaTooLarge));
    FEye->SetDataInteger(EyeKey::TopographyAnalysisDiameterMore, tag(FFrame->ComboBoxATDiaMore));
    const float diameter =
        FFrame->GetResultingDiameter(FEye->GetDataFloat(EyeKey::old_diameter, std::numeric_limits<float>::quiet_NaN()));
    FEye->SetDataFloat(EyeKey::diameter, diameter);
    FEye->SetDataFloat(EyeKey::diameter1, diameter);
    FEye->SetDataFloat(EyeKey::diameter2, diameter);
  }
  // The base closes the dialog and emits its signals, so the eye is already up to date when a
  // caller reacts.
  QDialog::done(Result);
}
