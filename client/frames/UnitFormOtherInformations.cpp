/*
 * Shows a small form whose inputs are public pointers for the code that opens it, and keeps the
 * staining question in step with the corneal-segment answer. Showing the form and changing that
 * answer run the same update, so the combo and its label agree from the start.
 */
#include "UnitFormOtherInformations.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "ui_UnitFormOtherInformations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

bool CornealStainingVisible(int CornealSegmentTag) { return CornealSegmentTag == 0; }

TFormOtherInformations::TFormOtherInformations(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::FormOtherInformations>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  EditNumericNbNights = FUi->EditNumericNbNights;
  EditNumericNbSleepingHours = FUi->EditNumericNbSleepingHours;
  CheckBoxHalosComplain = FUi->CheckBoxHalosComplain;
  ComboBoxBioMobility = FUi->ComboBoxBioMobility;
  ComboBoxCornealSegment = FUi->ComboBoxCornealSegment;
  ComboBoxBioCornealStaining = FUi->ComboBoxBioCornealStaining;
  LabelBioCornealStaining = FUi->LabelBioCornealStaining;
  ButtonClose = FUi->ButtonClose;
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(ComboBoxCornealSegment, &QComboBox::currentIndexChanged, this, [this] { ComboBoxCornealSegmentChange(); });
}

TFormOtherInformations::~TFormOtherInformations() = default;

void TFormOtherInformations::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TFormOtherInformations::FormShow() { ComboBoxCornealSegmentChange(); }

void TFormOtherInformations::ComboBoxCornealSegmentChange() {
  // An index of -1 means no answer and hides the question; it is tested first, so no tag is looked
  // up for it.
  const int index = ComboBoxCornealSegment->currentIndex();
  const bool visible = index >= 0 && CornealStainingVisible(ComboTagOfIndex(ComboBoxCornealSegment, index));
  ComboBoxBioCornealStaining->setVisible(visible);
  LabelBioCornealStaining->setVisible(visible);
  // A hidden question must not keep an answer, since the combo can still be read after closing.
  if (!visible) ComboBoxBioCornealStaining->setCurrentIndex(-1);
}
