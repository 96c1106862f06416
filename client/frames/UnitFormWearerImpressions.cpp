/*
 * Moves a fixed set of yes/no answers and two numbers between a dialog's controls and the active
 * eye, driven by one table. Showing the dialog loads each row from the eye; after that, a change
 * in a control writes the whole table back at once. A flag blocks that write-back during loading,
 * and three extra panels follow their check boxes.
 */
#include "UnitFormWearerImpressions.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "ui_UnitFormWearerImpressions.h"

#include <QCheckBox>
#include <QPushButton>

// Control must equal the object name in the form, and IsFloat must match the control's class,
// because loading and writing cast on it unchecked: true for TEditNumeric, false for QCheckBox.
const std::array<TWearerImpression, 14> WearerImpressions = {{
    {"CheckBoxComplainsVP", "CheckBoxComplainsVP", EyeKey::ComplainsVP, false},
    {"EditAddVP", "LabelAddVP", EyeKey::ComplainsVP_Add, true},
    {"CheckBoxComplainsVI", "CheckBoxComplainsVI", EyeKey::ComplainsVI, false},
    {"EditAddVI", "LabelAddVI", EyeKey::ComplainsVI_Add, true},
    {"CheckBoxComplainsVL", "CheckBoxComplainsVL", EyeKey::ComplainsVL, false},
    {"CheckBoxChinLower", "CheckBoxChinLower", EyeKey::ComplainsVL_ChinLower, false},
    {"CheckBoxChinLift", "CheckBoxChinLift", EyeKey::ComplainsVL_ChinLift, false},
    {"CheckBoxChinNone", "CheckBoxChinNone", EyeKey::ComplainsVL_ChinNone, false},
    {"CheckBoxComplainsInstableVision", "CheckBoxComplainsInstableVision", EyeKey::ComplainsInstableVision, false},
    {"CheckBoxComplainsLoss", "CheckBoxComplainsLoss", EyeKey::ComplainsLoss, false},
    {"CheckBoxComplainsComfort", "CheckBoxComplainsComfort", EyeKey::ComplainsComfort, false},
    {"CheckBoxComplainsHalos", "CheckBoxComplainsHalos", EyeKey::ComplainsHalos, false},
    {"CheckBoxComplainsEdges", "CheckBoxComplainsEdges", EyeKey::ComplainsEdges, false},
    {"CheckBoxComplainsWater", "CheckBoxComplainsWater", EyeKey::ComplainsWater, false},
}};

TFormWearerImpressions::TFormWearerImpressions(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::FormWearerImpressions>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  // Both answers' notes carry one name, which a form cannot give twice.
  FUi->LabelCheckTranslationVP->setObjectName(QStringLiteral("LabelCheckTranslation"));
  FUi->LabelCheckTranslationVI->setObjectName(QStringLiteral("LabelCheckTranslation"));
  EditAddVP = FUi->EditAddVP;
  EditAddVI = FUi->EditAddVI;
  LayoutAdditionalVP = FUi->LayoutAdditionalVP;
  LayoutAdditionalVI = FUi->LayoutAdditionalVI;
  LayoutAdditionalVL = FUi->LayoutAdditionalVL;
  ButtonSave = FUi->ButtonSave;
  const auto& rows = WearerImpressions;
  // The button only closes the dialog: every change has already been written to the eye, so
  // closing it another way undoes nothing.
  connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);
  // These handlers write nothing until the first FormShow, since FChangeEnabled starts false.
  for (QCheckBox* c : findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, [this] { AnyValueChange(); });
  for (TEditNumeric* e : {EditAddVP, EditAddVI})
    connect(e, &QLineEdit::textChanged, this, [this] { AnyValueChange(); });
  // Tab order along the table.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) setTabOrder(ControlOf(rows[i]), ControlOf(rows[i + 1]));
  RefreshAdditionalLayouts();
}

QCheckBox* TFormWearerImpressions::CheckBox(const char* Name) const {
  return findChild<QCheckBox*>(QString::fromLatin1(Name));
}

QWidget* TFormWearerImpressions::ControlOf(const TWearerImpression& Row) const {
  return findChild<QWidget*>(QString::fromLatin1(Row.Control));
}

// Defined here because the unique_ptr needs the complete Ui class, which the header only
// forward-declares.
TFormWearerImpressions::~TFormWearerImpressions() = default;

void TFormWearerImpressions::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TFormWearerImpressions::FormShow() {
  FEye = SourceActiveEye();
  // Setting a control fires its change signal. Unblocked, the first changed row would write the
  // rows not yet loaded, still holding the previous eye's values, into the new eye.
  FChangeEnabled = false;
  for (const TWearerImpression& row : WearerImpressions) {
    if (row.IsFloat)
      static_cast<TEditNumeric*>(ControlOf(row))
          ->SetValue(FEye ? FEye->GetDataFloat(row.Key, TEyeData::NaN) : TEyeData::NaN);
    else
      static_cast<QCheckBox*>(ControlOf(row))->setChecked(FEye && FEye->GetDataBoolean(row.Key, false));
  }
  FChangeEnabled = true;
  // The handlers returned early during the load, so the panels have not followed the new values
  // yet.
  RefreshAdditionalLayouts();
}

void TFormWearerImpressions::AnyValueChange() {
  if (!FChangeEnabled) return;
  // Without an eye nothing is stored, but the panels still follow the check boxes.
  if (FEye) {
    for (const TWearerImpression& row : WearerImpressions) {
      if (row.IsFloat)
        FEye->SetDataFloat(row.Key, static_cast<TEditNumeric*>(ControlOf(row))->Value());
      else
        FEye->SetDataBoolean(row.Key, static_cast<QCheckBox*>(ControlOf(row))->isChecked());
    }
  }
  RefreshAdditionalLayouts();
}

void TFormWearerImpressions::RefreshAdditionalLayouts() {
  // Painting is held so that up to three panels change in one repaint. Hiding a panel clears no
  // value; AnyValueChange writes the additions regardless.
  setUpdatesEnabled(false);
  LayoutAdditionalVP->setVisible(CheckBox("CheckBoxComplainsVP")->isChecked());
  LayoutAdditionalVI->setVisible(CheckBox("CheckBoxComplainsVI")->isChecked());
  LayoutAdditionalVL->setVisible(CheckBox("CheckBoxComplainsVL")->isChecked());
  setUpdatesEnabled(true);
}
