#include "UnitMultImport.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "UnitAdvisorPreferences.h"
#include "UnitCaptions.h"
#include "UnitDialogs.h"
#include "UnitTranslations.h"
#include "UnitSettings.h"
#include "UnitWidgetTags.h"

namespace {

// A button's caption: a single "&" of the language file marks its mnemonic, as Qt reads it ("&&" is an
// ampersand); written again at each language change.
QPushButton* MnemonicButton(QPushButton* Button, const char* Key) {
  const auto write = [Button, Key] {
    const auto text = FindTranslation(Key);
    Button->setText(QString::fromStdString(text ? *text : std::string(Key)));
  };
  write();
  OnLanguageChange(Button, write);
  return Button;
}

// "Name|*.ext" as the file dialog takes it: "Name (*.ext)".
QString QtFilter(const std::string& Filter) {
  const auto bar = Filter.find('|');
  if (bar == std::string::npos) return QString::fromStdString(Filter);
  return QString::fromStdString(Filter.substr(0, bar) + " (" + Filter.substr(bar + 1) + ")");
}

}  // namespace

TFormMultiImport::TFormMultiImport(const std::vector<std::string>& TopographList, std::int32_t PreferredTopograph,
                                   TImportPlatform Platform, QWidget* Parent)
    : QDialog(Parent), Flow(TopographList, PreferredTopograph, std::move(Platform)) {
  setObjectName("FormMultiImport");
  SetCaption(this, "FormMultiImport");
  auto* root = new QVBoxLayout(this);

  auto* toolBar = new QHBoxLayout;
  ButtonCancel = MnemonicButton(new QPushButton, "ImportCancel");
  ButtonCancel->setObjectName("ButtonCancel");
  ButtonImport = MnemonicButton(new QPushButton, "ImportButton");
  ButtonImport->setObjectName("ButtonImport");
  ButtonImport->setDefault(true);
  toolBar->addWidget(ButtonCancel);
  toolBar->addStretch(1);
  toolBar->addWidget(ButtonImport);
  root->addLayout(toolBar);

  auto* flowLayout = new QVBoxLayout;
  flowLayout->setObjectName("FlowLayout1");
  auto* group = new QButtonGroup(this);
  for (std::size_t i = 0; i < ImportLayouts.size(); ++i) {
    auto* layout = new QFrame;
    layout->setObjectName(ImportLayouts[i].Name);
    layout->setFrameShape(QFrame::StyledPanel);
    layout->setMinimumWidth(280);
    auto* column = new QVBoxLayout(layout);
    auto* label = new QLabel;
    SetCaption(label, ImportLayouts[i].LabelKey);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    column->addWidget(label);
    FLayouts[i] = layout;
    flowLayout->addWidget(layout);
  }
  for (const auto& info : ImportChoices) {
    auto* radio = new QRadioButton;
    SetCaption(radio, info.TextKey);
    radio->setObjectName(info.Name);
    SetControlTag(radio, info.Tag);
    group->addButton(radio);
    FLayouts[static_cast<std::size_t>(info.Layout)]->layout()->addWidget(radio);
    radio->setVisible(Flow.ChoiceShown(info.Choice));
    FRadios[static_cast<std::size_t>(info.Choice)] = radio;
    connect(radio, &QRadioButton::toggled, this, [this, choice = info.Choice](bool Checked) {
      if (!Checked) return;
      Flow.Tick(choice);
      ButtonImport->setEnabled(Flow.ImportEnabled());
    });
  }
  for (std::size_t i = 0; i < ImportLayouts.size(); ++i) FLayouts[i]->setVisible(Flow.LayoutShown(static_cast<int>(i)));
  root->addLayout(flowLayout);

  if (Flow.Ticked) RadioButton(*Flow.Ticked)->setChecked(true);
  ButtonImport->setEnabled(Flow.ImportEnabled());

  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonImport, &QPushButton::clicked, this, &TFormMultiImport::ButtonImportClick);
  root->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormMultiImport::ButtonImportClick() {
  if (Flow.Import()) accept();
}

TSourceImport TFormMultiImport::SourceImport(const TImportPlatform& Platform, QWidget* Parent) {
  try {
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
  run.SourceImport = [&run, Parent] { return TFormMultiImport::SourceImport(run.Platform, Parent); };
  run.ChooseFile = [Parent](const std::string& Filter, const std::string& LastPath) -> std::optional<std::string> {
    const QString start = LastPath.empty() ? QString() : QFileInfo(QString::fromStdString(LastPath)).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(Parent, QString(), start, QtFilter(Filter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  };
  return run.InteractiveImport(UserId);
}
