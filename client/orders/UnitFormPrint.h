#pragma once
// "Commandes": the order dialog of a record. The practitioner picks a track for each eye, then prints an order
// sheet or sends the order to the maker; TOrderFlow holds the rules.

#include <QDialog>

#include <memory>

#include "UnitDMReport.h"
#include "UnitOrder.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Ui {
class FormPrint;
}

// The record export dialog behind the order dialog's "Exporter" (the export feature's).
class IRecordExportDialog {
 public:
  virtual ~IRecordExportDialog() = default;
  virtual void ExportRecord(const std::string& WearerText, std::int32_t RecordId, QWidget* Parent) = 0;
};

class TFormPrint : public QDialog {
  Q_OBJECT
 public:
  TFormPrint(std::unique_ptr<TOrderFlow> Flow, IRecordExportDialog& Export, QWidget* Parent = nullptr);
  ~TFormPrint() override;

  // True when the practitioner confirmed and the order was printed or sent; Dates get the record's last print
  // and order dates in every case. Positions is the number of tracks of the record; the sheet is shown in Preview
  // before it is printed; "Exporter" opens Export.
  static bool Execute(std::int32_t RecordId, std::int32_t Positions, TOrderDates& Dates, IOrderSheetPreview& Preview,
                      IRecordExportDialog& Export, QWidget* Parent = nullptr);

  TOrderFlow& Flow() { return *FFlow; }
  QComboBox* ComboBoxOD = nullptr;
  QComboBox* ComboBoxOG = nullptr;
  QRadioButton* RadioButtonCommand = nullptr;
  QRadioButton* RadioButtonPrint = nullptr;
  QPushButton* ButtonConfirm = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonCopyToClipboard = nullptr;
  QPushButton* ButtonExport = nullptr;
  QLabel* LabelLastCommand = nullptr;
  QLabel* LabelLastPrint = nullptr;
  QLabel* LabelRecordValue = nullptr;
  QLabel* LabelWearerValue = nullptr;

 public slots:
  // Validates, then prints or sends; the dialog closes only when that worked (an order sent whose date the
  // server could not store closes it too, with a warning).
  void ConfirmClick();
  void CopyToClipboardClick();

 private:
  std::unique_ptr<Ui::FormPrint> FUi;
  std::unique_ptr<TOrderFlow> FFlow;
  std::int32_t FRecordId = 0;
};
