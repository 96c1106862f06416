#include "UnitFormPrint.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "QtText.h"
#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitDMReport.h"
#include "UnitDialogs.h"
#include "UnitFtp.h"
#include "ui_UnitFormPrint.h"

TFormPrint::TFormPrint(std::unique_ptr<TOrderFlow> Flow, IRecordExportDialog& Export, QWidget* Parent)
    : QDialog(Parent), FUi(std::make_unique<Ui::FormPrint>()), FFlow(std::move(Flow)), FRecordId(FFlow->RecordId()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  ComboBoxOD = FUi->ComboBoxOD;
  ComboBoxOG = FUi->ComboBoxOG;
  RadioButtonCommand = FUi->RadioButtonCommand;
  RadioButtonPrint = FUi->RadioButtonPrint;
  ButtonConfirm = FUi->ButtonConfirm;
  ButtonCancel = FUi->ButtonCancel;
  ButtonCopyToClipboard = FUi->ButtonCopyToClipboard;
  ButtonExport = FUi->ButtonExport;
  LabelLastCommand = FUi->LabelLastCommand;
  LabelLastPrint = FUi->LabelLastPrint;
  LabelRecordValue = FUi->LabelRecordValue;
  LabelWearerValue = FUi->LabelWearerValue;
  LabelRecordValue->setText(Q(FFlow->RecordText()));
  LabelWearerValue->setText(Q(FFlow->WearerText()));
  for (const std::string& name : FFlow->TrackNames()) {
    ComboBoxOD->addItem(Q(name));
    ComboBoxOG->addItem(Q(name));
  }
  ComboBoxOD->setCurrentIndex(ComboBoxOD->count() - 1);
  ComboBoxOG->setCurrentIndex(ComboBoxOG->count() - 1);
  LabelLastCommand->setText(Q(FFlow->LastCommandText()));
  LabelLastPrint->setText(Q(FFlow->LastPrintText()));
  RadioButtonCommand->setEnabled(FFlow->CommandAllowed());
  // The texts made of a caption and a date or a track number, again in the new language.
  OnLanguageChange(this, [this] {
    LabelLastCommand->setText(Q(FFlow->LastCommandText()));
    LabelLastPrint->setText(Q(FFlow->LastPrintText()));
    const std::vector<std::string> names = FFlow->TrackNames();
    for (QComboBox* combo : {ComboBoxOD, ComboBoxOG})
      for (int i = 0; i < combo->count() && i < static_cast<int>(names.size()); ++i) combo->setItemText(i, Q(names[i]));
  });

  for (QRadioButton* radio : {RadioButtonCommand, RadioButtonPrint})
    connect(radio, &QRadioButton::clicked, ButtonConfirm, [this] { ButtonConfirm->setEnabled(true); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Both ask the server (the account's maker mode): a failure is told for what it is and the dialog stays, so the
  // order can be confirmed once the server answers again.
  const auto told = [this](void (TFormPrint::*Click)()) {
    return [this, Click] {
      try {
        (this->*Click)();
      } catch (const std::exception& e) {
        ShowError("", &e);
      }
    };
  };
  connect(ButtonConfirm, &QPushButton::clicked, this, told(&TFormPrint::ConfirmClick));
  connect(ButtonCopyToClipboard, &QPushButton::clicked, this, told(&TFormPrint::CopyToClipboardClick));
  connect(ButtonExport, &QPushButton::clicked, this,
          [this, &Export] { Export.ExportRecord(LabelWearerValue->text().toStdString(), FRecordId, this); });
}

TFormPrint::~TFormPrint() = default;

void TFormPrint::ConfirmClick() {
  const int right = ComboBoxOD->currentIndex(), left = ComboBoxOG->currentIndex();
  if (right < 0 || left < 0) return;
  const TOrderValidation check = FFlow->Validate(right, left);
  if (!check.Message.empty()) ShowInformation(check.Message);
  if (!check.Ok) return;
  std::string error;
  const bool print = RadioButtonPrint->isChecked();
  if (!FFlow->Confirm(right, left, print, error)) {
    // The dialog stays open with the dates as they were; a preview closed without printing says nothing.
    if (!error.empty()) ShowError(error);
    return;
  }
  // Printed or sent, but the server kept no date: the practitioner is told so, and the dialog closes all the same
  // so that the order is not made a second time.
  if (!error.empty())
    ShowWarning(error);
  else if (!print)
    ShowInformation(TranslateConstant("SuccessfulSend"));
  accept();
}

void TFormPrint::CopyToClipboardClick() {
  const int right = ComboBoxOD->currentIndex(), left = ComboBoxOG->currentIndex();
  if (right < 0 || left < 0) return;
  const TOrderValidation check = FFlow->Validate(right, left);
  if (!check.Message.empty()) ShowInformation(check.Message);
  if (!check.Ok) return;
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard == nullptr) {
    ShowInformation(TranslateConstant("UnavailableCLipboard"));
    return;
  }
  clipboard->setText(Q(FFlow->ClipboardText(right, left)));
}

bool TFormPrint::Execute(std::int32_t RecordId, std::int32_t Positions, TOrderDates& Dates, IOrderSheetPreview& Preview,
                         IRecordExportDialog& Export, QWidget* Parent) {
  auto flow = std::make_unique<TOrderFlow>(*ClientModuleVusk, RecordId, Positions);
  flow->PartnerName = OrderPartnerName();
  flow->Version = OrderProgramVersion();
  TOrderFlow* raw = flow.get();
  raw->SendOrder = [](const std::string& File, const std::string& Remote, std::string& Error) {
    SendOrderFile(File, Remote, Error);
  };
  TFormPrint form(std::move(flow), Export, Parent);
  raw->PrintSheet = [&form, &Preview](const TReportRow& Row) { return Preview.Preview(Row, &form); };
  const bool ok = form.exec() == QDialog::Accepted;
  Dates = raw->Dates();
  return ok;
}
