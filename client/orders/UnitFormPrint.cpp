#include "UnitFormPrint.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitDMReport.h"
#include "UnitDialogs.h"
#include "UnitFtp.h"

namespace {
QString Q(const std::string& S) { return QString::fromStdString(S); }

// A widget whose caption follows the interface language.
template <class W>
W* Captioned(W* Widget, std::string_view Key) {
  SetCaption(Widget, Key);
  return Widget;
}
}  // namespace

std::function<void(const std::string&, std::int32_t, QWidget*)>& TFormPrint::ExportRecord() {
  static std::function<void(const std::string&, std::int32_t, QWidget*)> hook;
  return hook;
}

TFormPrint::TFormPrint(std::unique_ptr<TOrderFlow> Flow, QWidget* Parent) : QDialog(Parent), FFlow(std::move(Flow)) {
  SetCaption(this, "FormPrint");
  auto* layout = new QVBoxLayout(this);
  auto* head = new QGridLayout;
  head->addWidget(Captioned(new QLabel, "ImportRecordTitle"), 0, 0);
  head->addWidget(LabelRecordValue = new QLabel(Q(FFlow->RecordText())), 0, 1);
  head->addWidget(Captioned(new QLabel, "ImportWearerTitle"), 1, 0);
  head->addWidget(LabelWearerValue = new QLabel(Q(FFlow->WearerText())), 1, 1);
  head->setColumnStretch(1, 1);
  layout->addLayout(head);

  auto* lenses = Captioned(new QGroupBox, "LabelLensesTitle");
  auto* grid = new QGridLayout(lenses);
  grid->addWidget(Captioned(new QLabel, "OrderRightShort"), 0, 0);
  grid->addWidget(ComboBoxOD = new QComboBox, 0, 1);
  grid->addWidget(Captioned(new QLabel, "OrderLeftShort"), 1, 0);
  grid->addWidget(ComboBoxOG = new QComboBox, 1, 1);
  grid->setColumnStretch(1, 1);
  for (const std::string& name : FFlow->TrackNames()) {
    ComboBoxOD->addItem(Q(name));
    ComboBoxOG->addItem(Q(name));
  }
  ComboBoxOD->setCurrentIndex(ComboBoxOD->count() - 1);
  ComboBoxOG->setCurrentIndex(ComboBoxOG->count() - 1);
  layout->addWidget(lenses);

  auto* how = new QGroupBox;
  auto* howLayout = new QGridLayout(how);
  howLayout->addWidget(RadioButtonCommand = Captioned(new QRadioButton, "RadioButtonCommand"), 0, 0);
  howLayout->addWidget(LabelLastCommand = new QLabel(Q(FFlow->LastCommandText())), 0, 1);
  howLayout->addWidget(RadioButtonPrint = Captioned(new QRadioButton, "RadioButtonPrint"), 1, 0);
  howLayout->addWidget(LabelLastPrint = new QLabel(Q(FFlow->LastPrintText())), 1, 1);
  RadioButtonCommand->setEnabled(FFlow->CommandAllowed());
  layout->addWidget(how);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonCopyToClipboard = Captioned(new QPushButton, "ButtonCopyToClipboard"));
  buttons->addWidget(ButtonExport = Captioned(new QPushButton, "ButtonExportRecord"));
  buttons->addStretch();
  buttons->addWidget(ButtonCancel = Captioned(new QPushButton, "PeopleCancel"));
  buttons->addWidget(ButtonConfirm = Captioned(new QPushButton, "ButtonConfirmOrder"));
  ButtonConfirm->setEnabled(false);
  // The texts made of a caption and a date or a track number, again in the new language.
  OnLanguageChange(this, [this] {
    LabelLastCommand->setText(Q(FFlow->LastCommandText()));
    LabelLastPrint->setText(Q(FFlow->LastPrintText()));
    const std::vector<std::string> names = FFlow->TrackNames();
    for (QComboBox* combo : {ComboBoxOD, ComboBoxOG})
      for (int i = 0; i < combo->count() && i < static_cast<int>(names.size()); ++i) combo->setItemText(i, Q(names[i]));
  });
  ButtonConfirm->setDefault(true);
  layout->addLayout(buttons);

  for (QRadioButton* radio : {RadioButtonCommand, RadioButtonPrint})
    connect(radio, &QRadioButton::clicked, ButtonConfirm, [this] { ButtonConfirm->setEnabled(true); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonConfirm, &QPushButton::clicked, this, &TFormPrint::ConfirmClick);
  connect(ButtonCopyToClipboard, &QPushButton::clicked, this, &TFormPrint::CopyToClipboardClick);
  connect(ButtonExport, &QPushButton::clicked, this, [this] {
    if (ExportRecord()) ExportRecord()(LabelWearerValue->text().toStdString(), FRecordId, this);
  });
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

bool TFormPrint::Execute(std::int32_t RecordId, std::int32_t Positions, TOrderDates& Dates, QWidget* Parent) {
  auto flow = std::make_unique<TOrderFlow>(*ClientModuleVusk, RecordId, Positions);
  flow->PartnerName = OrderPartnerName();
  flow->Version = OrderProgramVersion();
  TOrderFlow* raw = flow.get();
  raw->SendOrder = [](const std::string& File, const std::string& Remote, std::string& Error) {
    SendOrderFile(File, Remote, Error);
  };
  TFormPrint form(std::move(flow), Parent);
  form.FRecordId = RecordId;
  raw->PrintSheet = [&form](const TReportRow& Row) { return TDMReport::Preview(Row, &form); };
  const bool ok = form.exec() == QDialog::Accepted;
  Dates = raw->Dates();
  return ok;
}
