#include "UnitFormSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitDialogs.h"
#include "UnitSettings.h"
#include "UnitTranslations.h"

namespace {

constexpr int TagRole = Qt::UserRole;
constexpr int TagStringRole = Qt::UserRole + 2;

QString Q(const std::string& Text) { return QString::fromStdString(Text); }
std::string S(const QString& Text) { return Text.toStdString(); }

}  // namespace

TFormSettings::TFormSettings(TSettingsLinux& Settings, ITopographLookups& Lookups, bool ServerAnswers, QWidget* Parent)
    : QDialog(Parent), FSettings(Settings) {
  setObjectName("FormSettings");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(538, 537);
  LocalIP = GetLocalIPAddress();
  const TSettingsChoices choices = ChoicesFromSettings(Settings, ServerAnswers, Lookups);
  FTopographsOffered = choices.TopographsOffered;

  auto* root = new QVBoxLayout(this);
  TabControl1 = new QTabWidget(this);
  root->addWidget(TabControl1, 1);

  TabMainSettings = new QWidget;
  TabMainSettings->setObjectName("TabMainSettings");
  auto* main = new QVBoxLayout(TabMainSettings);
  auto* form = new QFormLayout;
  LabelMeasuresUnit = new QLabel;
  ComboBoxMeasuresUnit = new QComboBox;
  ComboBoxMeasuresUnit->setObjectName("ComboBoxMeasuresUnit");
  LabelLanguages = new QLabel;
  ComboBoxLanguages = new QComboBox;
  ComboBoxLanguages->setObjectName("ComboBoxLanguages");
  form->addRow(LabelMeasuresUnit, ComboBoxMeasuresUnit);
  form->addRow(LabelLanguages, ComboBoxLanguages);
  main->addLayout(form);
  CheckBoxStartFullscreen = new QCheckBox;
  CheckBoxStartFullscreen->setObjectName("CheckBoxStartFullscreen");
  main->addWidget(CheckBoxStartFullscreen);
  LabelTopographsList = new QLabel;
  LabelTopographsList->setObjectName("LabelTopographsList");
  main->addWidget(LabelTopographsList);
  TreeViewTopographs = new QTreeWidget;
  TreeViewTopographs->setObjectName("TreeViewTopographs");
  TreeViewTopographs->setHeaderHidden(true);
  TreeViewTopographs->setRootIsDecorated(false);
  main->addWidget(TreeViewTopographs, 1);
  TabControl1->addTab(TabMainSettings, QString());

  TabMulti = new QWidget;
  TabMulti->setObjectName("TabMulti");
  auto* multi = new QVBoxLayout(TabMulti);
  RadioButtonMaster = new QRadioButton;
  RadioButtonMaster->setObjectName("RadioButtonMaster");
  LabelMasterNote = new QLabel;
  LabelMasterNote->setStyleSheet("color: grey");
  LabelMasterNote->setContentsMargins(24, 0, 0, 0);
  RadioButtonSlave = new QRadioButton;
  RadioButtonSlave->setObjectName("RadioButtonSlave");
  LabelReportIP = new QLabel;
  LabelMainStationIP = new QLabel;
  LabelMainStationIP->setObjectName("LabelMainStationIP");
  LabelMainStationIP->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelMainStationIP->setStyleSheet("font-weight: bold");
  multi->addWidget(RadioButtonMaster);
  multi->addWidget(LabelMasterNote);
  multi->addWidget(LabelReportIP);
  multi->addWidget(LabelMainStationIP);
  multi->addSpacing(8);
  multi->addWidget(RadioButtonSlave);
  auto* secondary = new QFormLayout;
  LabelMasterIP = new QLabel;
  EditMasterIP = new QLineEdit;
  EditMasterIP->setObjectName("EditMasterIP");
  LabelServerKey = new QLabel;
  EditServerKey = new QLineEdit;
  EditServerKey->setObjectName("EditServerKey");
  EditServerKey->setEchoMode(QLineEdit::Password);
  secondary->addRow(LabelMasterIP, EditMasterIP);
  secondary->addRow(LabelServerKey, EditServerKey);
  multi->addLayout(secondary);
  GroupBoxProxy = new QGroupBox;
  GroupBoxProxy->setObjectName("GroupBoxProxy");
  auto* proxy = new QFormLayout(GroupBoxProxy);
  CheckBoxUseProxy = new QCheckBox;
  CheckBoxUseProxy->setObjectName("CheckBoxUseProxy");
  LabelProxyHost = new QLabel;
  EditProxyHost = new QLineEdit;
  EditProxyHost->setObjectName("EditProxyHost");
  LabelProxyUserName = new QLabel;
  EditProxyUserName = new QLineEdit;
  EditProxyUserName->setObjectName("EditProxyUserName");
  LabelProxyPassword = new QLabel;
  EditProxyPassword = new QLineEdit;
  EditProxyPassword->setObjectName("EditProxyPassword");
  EditProxyPassword->setEchoMode(QLineEdit::Password);
  LabelProxyPort = new QLabel;
  EditProxyPort = new QSpinBox;
  EditProxyPort->setObjectName("EditProxyPort");
  EditProxyPort->setRange(MinProxyPort, MaxProxyPort);
  EditProxyPort->setSingleStep(1);
  proxy->addRow(CheckBoxUseProxy);
  proxy->addRow(LabelProxyHost, EditProxyHost);
  proxy->addRow(LabelProxyUserName, EditProxyUserName);
  proxy->addRow(LabelProxyPassword, EditProxyPassword);
  proxy->addRow(LabelProxyPort, EditProxyPort);
  multi->addWidget(GroupBoxProxy);
  multi->addStretch(1);
  TabControl1->addTab(TabMulti, QString());

  TabItemAutoBackup = new QWidget;
  TabItemAutoBackup->setObjectName("TabItemAutoBackup");
  auto* backup = new QVBoxLayout(TabItemAutoBackup);
  CheckBoxAutoBackup = new QCheckBox;
  LabelAutoBackupFolder = new QLabel;
  EditAutoBackupFolder = new QLineEdit;
  SpeedButtonAutoBackupFolder = new QPushButton;
  auto* folder = new QHBoxLayout;
  folder->addWidget(EditAutoBackupFolder, 1);
  folder->addWidget(SpeedButtonAutoBackupFolder);
  backup->addWidget(CheckBoxAutoBackup);
  backup->addWidget(LabelAutoBackupFolder);
  backup->addLayout(folder);
  backup->addStretch(1);
  TabControl1->addTab(TabItemAutoBackup, QString());
  TabControl1->setTabVisible(TabControl1->indexOf(TabItemAutoBackup), false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtonConfirm = new QPushButton;
  ButtonConfirm->setObjectName("ButtonConfirm");
  ButtonConfirm->setDefault(true);
  ButtonCancel = new QPushButton;
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addWidget(ButtonConfirm);
  buttons->addWidget(ButtonCancel);
  root->addLayout(buttons);

  // FormCreate: the settings into the controls.
  CheckBoxStartFullscreen->setChecked(choices.StartFullScreen);
  CheckBoxUseProxy->setChecked(choices.UseProxy);
  EditProxyHost->setText(Q(choices.ProxyHost));
  EditProxyUserName->setText(Q(choices.ProxyUsername));
  EditProxyPassword->setText(Q(choices.ProxyPassword));
  EditProxyPort->setValue(choices.ProxyPort);
  EditMasterIP->setText(Q(choices.MasterIP));
  EditServerKey->setText(Q(choices.ServerKey));
  (choices.Master ? RadioButtonMaster : RadioButtonSlave)->setChecked(true);
  std::vector<std::string> languageKeys;
  for (const TLanguageChoice& language : OfferedLanguages()) {
    ComboBoxLanguages->addItem(Q(language.Name), static_cast<uint>(language.Code));
    languageKeys.push_back(language.Key);
  }
  SetItemCaptions(ComboBoxLanguages, languageKeys);
  {
    const QSignalBlocker blocker(ComboBoxLanguages);
    ComboBoxLanguages->setCurrentIndex(-1);
    for (int i = 0; i < ComboBoxLanguages->count(); ++i)
      if (ComboBoxLanguages->itemData(i).toUInt() == Settings.Language()) ComboBoxLanguages->setCurrentIndex(i);
  }
  for (const TTopographItem& item : choices.Items) {
    auto* node = new QTreeWidgetItem(TreeViewTopographs, QStringList{Q(item.Text)});
    node->setData(0, TagRole, item.Tag);
    node->setData(0, TagStringRole, Q(item.TagString));
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, item.Ticked ? Qt::Checked : Qt::Unchecked);
  }
  SetTexts();
  FillMeasureUnits(choices.MeasureUnitIndex);
  RadioButtonMasterChange();
  TabControl1->setCurrentWidget(TabMainSettings);

  connect(ComboBoxLanguages, &QComboBox::currentIndexChanged, this, &TFormSettings::ComboBoxLanguagesChange);
  connect(RadioButtonMaster, &QRadioButton::toggled, this, &TFormSettings::RadioButtonMasterChange);
  connect(EditAutoBackupFolder, &QLineEdit::editingFinished, this, &TFormSettings::EditAutoBackupFolderValidate);
  connect(SpeedButtonAutoBackupFolder, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, TrKey("SettingsBackupFolderTitle"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!chosen.isEmpty()) LabelAutoBackupFolder->setText(chosen);
  });
  connect(ButtonConfirm, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormSettings::SetTexts() {
  SetCaption(this, "SettingsCaption");
  SetTabCaption(TabControl1, TabControl1->indexOf(TabMainSettings), "SettingsTabMain");
  SetTabCaption(TabControl1, TabControl1->indexOf(TabMulti), "SettingsTabMulti");
  SetTabCaption(TabControl1, TabControl1->indexOf(TabItemAutoBackup), "SettingsTabBackup");
  const std::pair<QWidget*, const char*> captions[] = {
      {LabelMeasuresUnit, "SettingsMeasureUnit"},
      {LabelLanguages, "SettingsLanguage"},
      {CheckBoxStartFullscreen, "SettingsFullscreen"},
      {RadioButtonMaster, "SettingsMaster"},
      {LabelMasterNote, "SettingsMasterNote"},
      {RadioButtonSlave, "SettingsSlave"},
      {LabelReportIP, "SettingsReportIP"},
      {LabelMasterIP, "SettingsMasterIP"},
      {LabelServerKey, "SettingsServerKey"},
      {GroupBoxProxy, "SettingsProxy"},
      {CheckBoxUseProxy, "SettingsUseProxy"},
      {LabelProxyHost, "SettingsProxyHost"},
      {LabelProxyUserName, "SettingsProxyUser"},
      {LabelProxyPassword, "SettingsProxyPassword"},
      {LabelProxyPort, "SettingsProxyPort"},
      {CheckBoxAutoBackup, "SettingsAutoBackup"},
      {LabelAutoBackupFolder, "SettingsAutoBackupFolder"},
      {SpeedButtonAutoBackupFolder, "SettingsSelect"},
      {ButtonConfirm, "SettingsConfirm"},
      {ButtonCancel, "SettingsCancel"},
  };
  for (const auto& [widget, key] : captions) SetCaption(widget, key);
  SetCaption(LabelTopographsList, FTopographsOffered ? "SettingsTopographs" : "SettingsNoConnection");
  // Texts that are not captions: the placeholders and the master station's address line.
  const auto texts = [this] {
    EditProxyHost->setPlaceholderText(TrKey("SettingsProxyHostHint"));
    EditProxyUserName->setPlaceholderText(TrKey("SettingsProxyUserHint"));
    EditProxyPassword->setPlaceholderText(TrKey("SettingsProxyPasswordHint"));
    if (RadioButtonMaster->isChecked()) RadioButtonMasterChange();
  };
  texts();
  OnLanguageChange(this, texts);
}

void TFormSettings::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  SetInterfaceLanguage(LanguageFrench);
  SetInterfaceLanguage(FSettings.Language());
}

void TFormSettings::FillMeasureUnits(int Index) {
  ComboBoxMeasuresUnit->clear();
  ComboBoxMeasuresUnit->addItem(QString());
  ComboBoxMeasuresUnit->addItem(QString());
  SetItemCaptions(ComboBoxMeasuresUnit, {"MeasureUnitMM", "MeasureUnitDI"});
  ComboBoxMeasuresUnit->setCurrentIndex(Index >= 0 && Index < 2 ? Index : -1);
}

void TFormSettings::ComboBoxLanguagesChange() {
  const int unit = ComboBoxMeasuresUnit->currentIndex();
  if (ComboBoxLanguages->currentIndex() < 0) return;
  SetInterfaceLanguage(ComboBoxLanguages->currentData().toUInt());
  FillMeasureUnits(unit >= 0 ? unit : static_cast<int>(FSettings.MeasureUnit()) - 1);
}

void TFormSettings::RadioButtonMasterChange() {
  const TRoleView view = RoleView(RadioButtonMaster->isChecked(), LocalIP);
  LabelMainStationIP->setText(Q(view.MainStationIP));
  LabelMasterIP->setEnabled(view.SecondaryFieldsEnabled);
  EditMasterIP->setEnabled(view.SecondaryFieldsEnabled);
  LabelServerKey->setEnabled(view.SecondaryFieldsEnabled);
  EditServerKey->setEnabled(view.SecondaryFieldsEnabled);
  GroupBoxProxy->setEnabled(view.SecondaryFieldsEnabled);
}

void TFormSettings::EditAutoBackupFolderValidate() {
  const QString folder = EditAutoBackupFolder->text();
  if (!folder.isEmpty() && !QDir(folder).exists()) ShowInformation(TranslateConstant("SettingsFolderMissing"));
}

TSettingsChoices TFormSettings::Choices() const {
  TSettingsChoices c;
  c.StartFullScreen = CheckBoxStartFullscreen->isChecked();
  c.Master = RadioButtonMaster->isChecked();
  c.MasterIP = S(EditMasterIP->text());
  c.MeasureUnitIndex = ComboBoxMeasuresUnit->currentIndex();
  c.UseProxy = CheckBoxUseProxy->isChecked();
  c.ProxyHost = S(EditProxyHost->text());
  c.ProxyUsername = S(EditProxyUserName->text());
  c.ProxyPassword = S(EditProxyPassword->text());
  c.ProxyPort = EditProxyPort->value();
  c.ServerKey = S(EditServerKey->text());
  c.TopographsOffered = FTopographsOffered;
  for (int i = 0; i < TreeViewTopographs->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* node = TreeViewTopographs->topLevelItem(i);
    c.Items.push_back({S(node->text(0)), node->data(0, TagRole).toInt(), S(node->data(0, TagStringRole).toString()),
                       node->checkState(0) == Qt::Checked});
  }
  return c;
}

std::vector<std::string> TFormSettings::Confirm(ITopographLinks& Links) {
  return ApplySettings(Choices(), FSettings, Links, TranslationLanguage());
}

std::string TFormSettings::DossierLinksMedmont(std::string& AppMedmont) {
  return ::DossierLinksMedmont(OutsideProgramsFile(), AppMedmont);
}

bool TFormSettings::IsKeratronInstalled() { return ::IsKeratronInstalled(Settings().KeratronIniFile()); }

bool TFormSettings::IsMedmontLinked(std::string& AppMedmont) {
  return ::IsMedmontLinked(OutsideProgramsFile(), AppMedmont);
}

bool ExecuteSettingsDialog() {
  TSettingsLinux& settings = Settings();
  const auto station = TStationTopographs::ForStation(settings);
  const bool answers = ClientModuleVusk && ClientModuleVusk->Enabled();
  TFormSettings form(settings, *station, answers);
  if (QWidget* main = QApplication::activeWindow()) form.move(main->frameGeometry().center() - form.rect().center());
  if (form.exec() != QDialog::Accepted) return false;
  try {
    std::string reports;
    for (const std::string& report : form.Confirm(*station)) reports += (reports.empty() ? "" : "\n") + report;
    if (!reports.empty()) ShowWarning(reports);
  } catch (const std::exception& e) {
    ShowError("", &e);
  }
  if (ClientModuleVusk) ClientModuleVusk->ReadInstallationKey();
  return true;
}
