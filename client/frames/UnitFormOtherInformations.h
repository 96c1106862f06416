#pragma once
// "Informations complémentaires": further observations of an orthokeratology follow-up (nights worn, hours
// of sleep, halos, mobility, the corneal segment and staining). The follow-up frame fills the combos and
// takes the values over after the dialog closes.

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TEditNumeric;
namespace Ui {
class FormOtherInformations;
}

// The staining question shows only for a corneal-segment answer tagged 0, which none of the offered answers
// (1 yes, 2 no) carries: kept as written, so the staining answer is never asked and always cleared.
bool CornealStainingVisible(int CornealSegmentTag);

class TFormOtherInformations : public QDialog {
  Q_OBJECT
 public:
  explicit TFormOtherInformations(QWidget* parent = nullptr);
  ~TFormOtherInformations() override;
  void FormShow();
  void ComboBoxCornealSegmentChange();

  TEditNumeric* EditNumericNbNights = nullptr;
  TEditNumeric* EditNumericNbSleepingHours = nullptr;
  QCheckBox* CheckBoxHalosComplain = nullptr;
  QComboBox* ComboBoxBioMobility = nullptr;
  QComboBox* ComboBoxCornealSegment = nullptr;
  QComboBox* ComboBoxBioCornealStaining = nullptr;
  QLabel* LabelBioCornealStaining = nullptr;
  QPushButton* ButtonClose = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<Ui::FormOtherInformations> FUi;
};
