/*
 * Shows the import-source dialog and connects the widget-free import run to Qt's dialogs. The
 * constructor asks Flow which layouts and radio buttons to show; each tick goes back into Flow,
 * which decides whether the import button is usable and whether a click on it closes the dialog.
 * SourceImport turns one showing of the dialog into an answer, and InteractiveImport hands that
 * and a file dialog to TMultiImport as callbacks.
 */
#include "UnitMultImport.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

#include "UnitAdvisorPreferences.h"
#include "UnitCaptions.h"
#include "UnitDialogs.h"
#include "UnitSettings.h"
#include "UnitWidgetTags.h"
#include "ui_UnitMultImport.h"

namespace {

// "Name|*.ext" as the file dialog takes it: "Name (*.ext)".
QString QtFilter(const std::string& Filter) {
  // "Exam|*.mxf" becomes "Exam (*.mxf)"; a filter without a bar passes unchanged.
  const auto bar = Filter.find('|');
  if (bar == std::string::npos) return QString::fromStdString(Filter);
  return QString::fromStdString(Filter.substr(0, bar) + " (" + Filter.substr(bar + 1) + ")");
}

}  // namespace

TFormMultiImport::TFormMultiImport(const std::vector<std::string>& TopographList, std::int32_t PreferredTopograph,
                                   TImportPlatform Platform, QWidget* Parent)
    : QDialog(Parent),
      Flow(TopographList, PreferredTopograph, std::move(Platform)),
      FUi(std::make_unique<Ui::FormMultiImport>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  ButtonCancel = FUi->ButtonCancel;
  ButtonImport = FUi->ButtonImport;
  for (std::size_t i = 0; i < ImportLayouts.size(); ++i) {
    FLayouts[i] = findChild<QWidget*>(QString::fromLatin1(ImportLayouts[i].Name));
    FLayouts[i]->setVisible(Flow.LayoutShown(static_cast<int>(i)));
  }
  // The buttons stand in a frame each: one group keeps a single one ticked.
  auto* group = new QButtonGroup(this);
  for (const auto& info : ImportChoices) {
    auto* radio = findChild<QRadioButton*>(QString::fromLatin1(info.Name));
    SetControlTag(radio, info.Tag);
    group->addButton(radio);
    radio->setVisible(Flow.ChoiceShown(info.Choice));
    FRadios[static_cast<std::size_t>(info.Choice)] = radio;
    connect(radio, &QRadioButton::toggled, this, [this, choice = info.Choice](bool Checked) {
      // Ticking one button unticks another, which also emits toggled; only the new tick may reach
      // Flow.
      if (!Checked) return;
      Flow.Tick(choice);
      ButtonImport->setEnabled(Flow.ImportEnabled());
    });
  }

  if (Flow.Ticked) RadioButton(*Flow.Ticked)->setChecked(true);
  // When nothing is preticked no toggled signal has come, so the button's first state is set here.
  ButtonImport->setEnabled(Flow.ImportEnabled());

  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonImport, &QPushButton::clicked, this, &TFormMultiImport::ButtonImportClick);
}

// Defined here because the unique_ptr needs the complete Ui::FormMultiImport to delete it.
TFormMultiImport::~TFormMultiImport() = default;

void TFormMultiImport::ButtonImportClick() {
  if (Flow.Import()) accept();
}

TSourceImport TFormMultiImport::SourceImport(const TImportPlatform& Platform, QWidget* Parent) {
  try {
    // Built inside the try: a topographer entry that is no integer throws from the constructor.
    TFormMultiImport form(Settings().Topographs, AdvisorPreferences.Topograph, Platform, Parent);
    return form.exec() == QDialog::Accepted ? form.SrceImport() : siUnknown;
  } catch (const std::exception& e) {
    ShowError(std::string(), &e);
    return siUnknown;
  }
}

std::optional<TImportResult> TFormMultiImport::InteractiveImport(std::int32_t UserId, IRecordImport& ImportRecord,
                                                                 QWidget* Parent) {
  TMultiImport run;
  run.ImportRecord = &ImportRecord;
  // Holding run by reference is enough, as the callback is used only while run.InteractiveImport
  // is executing below.
  run.SourceImport = [&run, Parent] { return TFormMultiImport::SourceImport(run.Platform, Parent); };
  run.ChooseFile = [Parent](const std::string& Filter, const std::string& LastPath) -> std::optional<std::string> {
    // The dialog opens in the folder of the last file: "/data/a.tzr" gives "/data".
    const QString start = LastPath.empty() ? QString() : QFileInfo(QString::fromStdString(LastPath)).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(Parent, QString(), start, QtFilter(Filter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  };
  return run.InteractiveImport(UserId);
}
