/*
 * Loads the station's settings into a dialog, lets the user change them and applies them on
 * confirmation. The constructor turns the settings into a TSettingsChoices and fills the controls
 * from it; Choices makes the same structure back from the controls, and Confirm hands it to
 * ApplySettings. Language is the exception: picking one changes the interface at once, and Confirm
 * passes on the current translation language. ExecuteSettingsDialog runs the whole sequence, and a
 * cancelled dialog never reaches Confirm.
 */
#include "UnitFormSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTreeWidget>

#include <filesystem>

#include "QtText.h"
#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitDialogs.h"
#include "UnitSettings.h"
#include "UnitTranslations.h"
#include "ui_UnitFormSettings.h"

namespace {

// Each topographer row carries an integer tag and a string tag under these roles. The constructor
// writes them and Choices reads them back, so both must use the same roles.
constexpr int TagRole = Qt::UserRole;
constexpr int TagStringRole = Qt::UserRole + 2;

std::string S(const QString& Text) { return Text.toStdString(); }

}  // namespace

// The order matters: the control pointers have no value until they are copied from FUi, the
// settings are then loaded, and the signals are connected last so that loading doesn't set off the
// handlers.
TFormSettings::TFormSettings(TSettingsLinux& Settings, ITopographLookups& Lookups, bool ServerAnswers, QWidget* Parent)
    : QDialog(Parent), FUi(std::make_unique<Ui::FormSettings>()), FSettings(Settings) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  LocalIP = GetLocalIPAddress();
  const TSettingsChoices choices = ChoicesFromSettings(Settings, ServerAnswers, Lookups);
  FTopographsOffered = choices.TopographsOffered;
  TabControl1 = FUi->TabControl1;
  TabMainSettings = FUi->TabMainSettings;
  TabMulti = FUi->TabMulti;
  TabItemAutoBackup = FUi->TabItemAutoBackup;
  ComboBoxMeasuresUnit = FUi->ComboBoxMeasuresUnit;
  ComboBoxLanguages = FUi->ComboBoxLanguages;
  CheckBoxStartFullscreen = FUi->CheckBoxStartFullscreen;
  LabelTopographsList = FUi->LabelTopographsList;
  TreeViewTopographs = FUi->TreeViewTopographs;
  RadioButtonMaster = FUi->RadioButtonMaster;
  RadioButtonSlave = FUi->RadioButtonSlave;
  LabelMasterNote = FUi->LabelMasterNote;
  LabelReportIP = FUi->LabelReportIP;
  LabelMainStationIP = FUi->LabelMainStationIP;
  LabelMasterIP = FUi->LabelMasterIP;
  LabelServerKey = FUi->LabelServerKey;
  EditMasterIP = FUi->EditMasterIP;
  EditServerKey = FUi->EditServerKey;
  GroupBoxProxy = FUi->GroupBoxProxy;
  CheckBoxUseProxy = FUi->CheckBoxUseProxy;
  LabelProxyHost = FUi->LabelProxyHost;
  LabelProxyUserName = FUi->LabelProxyUserName;
  LabelProxyPassword = FUi->LabelProxyPassword;
  LabelProxyPort = FUi->LabelProxyPort;
  EditProxyHost = FUi->EditProxyHost;
  EditProxyUserName = FUi->EditProxyUserName;
  EditProxyPassword = FUi->EditProxyPassword;
  EditProxyPort = FUi->EditProxyPort;
  CheckBoxAutoBackup = FUi->CheckBoxAutoBackup;
  LabelAutoBackupFolder = FUi->LabelAutoBackupFolder;
  EditAutoBackupFolder = FUi->EditAutoBackupFolder;
  SpeedButtonAutoBackupFolder = FUi->SpeedButtonAutoBackupFolder;
  LabelMeasuresUnit = FUi->LabelMeasuresUnit;
  LabelLanguages = FUi->LabelLanguages;
  ButtonConfirm = FUi->ButtonConfirm;
  ButtonCancel = FUi->ButtonCancel;
  // The range must precede setValue below, because a spin box clamps to its range. With Qt's
  // default of 0 to 99, a port of 8080 would become 99.
  EditProxyPort->setRange(MinProxyPort, MaxProxyPort);
  // Hides the page without removing it, so its controls still exist and can be connected below.
  TabControl1->setTabVisible(TabControl1->indexOf(TabItemAutoBackup), false);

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
    // The language code travels as item data; ComboBoxLanguagesChange reads it from there, so the
    // order of the list is free.
    ComboBoxLanguages->addItem(Q(language.Name), static_cast<uint>(language.Code));
    languageKeys.push_back(language.Key);
  }
  SetItemCaptions(ComboBoxLanguages, languageKeys);
  {
    const QSignalBlocker blocker(ComboBoxLanguages);
    // Adding items to an empty combo box selects the first one. Clearing that leaves nothing
    // selected when the stored language isn't offered, instead of showing a wrong one.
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
  // Called by hand because toggled isn't connected yet, and SetTexts makes this call only for the
  // master role. Without it a secondary station would open with its fields not set for its role.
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

// Defined here because the header only forward-declares Ui::FormSettings, and unique_ptr needs the
// complete type to delete it.
TFormSettings::~TFormSettings() = default;

// The lambda runs once now and is registered to run again at each language change, as these texts
// aren't handled as captions.
void TFormSettings::SetTexts() {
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
  // The last call decides, so the dialog ends up in the stored language after passing through
  // French; swapping the two would leave it in French.
  SetInterfaceLanguage(FSettings.Language());
}

// Adds two blank entries for SetItemCaptions to label by key. Clearing loses the selection, so
// callers pass the index to restore; anything other than 0 or 1 selects nothing.
void TFormSettings::FillMeasureUnits(int Index) {
  ComboBoxMeasuresUnit->clear();
  ComboBoxMeasuresUnit->addItem(QString());
  ComboBoxMeasuresUnit->addItem(QString());
  SetItemCaptions(ComboBoxMeasuresUnit, {"MeasureUnitMM", "MeasureUnitDI"});
  ComboBoxMeasuresUnit->setCurrentIndex(Index >= 0 && Index < 2 ? Index : -1);
}

void TFormSettings::ComboBoxLanguagesChange() {
  // Read first because FillMeasureUnits empties the list. If no unit was selected, the stored one
  // is used less one, since the list counts from 0: a stored value of 2 gives index 1.
  const int unit = ComboBoxMeasuresUnit->currentIndex();
  // With no language selected, currentData would convert to 0 and be passed on as a language code.
  if (ComboBoxLanguages->currentIndex() < 0) return;
  SetInterfaceLanguage(ComboBoxLanguages->currentData().toUInt());
  FillMeasureUnits(unit >= 0 ? unit : static_cast<int>(FSettings.MeasureUnit()) - 1);
}

// Handles both directions of the toggle: RoleView supplies the address line and a single flag that
// enables or disables all the fields of a secondary station together. Disabling the group box also
// disables the proxy controls inside it.
void TFormSettings::RadioButtonMasterChange() {
  const TRoleView view = RoleView(RadioButtonMaster->isChecked(), LocalIP);
  LabelMainStationIP->setText(Q(view.MainStationIP));
  LabelMasterIP->setEnabled(view.SecondaryFieldsEnabled);
  EditMasterIP->setEnabled(view.SecondaryFieldsEnabled);
  LabelServerKey->setEnabled(view.SecondaryFieldsEnabled);
  EditServerKey->setEnabled(view.SecondaryFieldsEnabled);
  GroupBoxProxy->setEnabled(view.SecondaryFieldsEnabled);
}

// Only informs: the text stays as typed, and an empty folder is accepted silently.
void TFormSettings::EditAutoBackupFolderValidate() {
  const QString folder = EditAutoBackupFolder->text();
  if (!folder.isEmpty() && !QDir(folder).exists()) ShowInformation(TranslateConstant("SettingsFolderMissing"));
}

// Disabled controls are read too, so a master station keeps the secondary address, key and proxy
// values it was showing. MeasureUnitIndex is -1 when no unit is selected.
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
  // The leading :: reaches the free function of the same name; without it, lookup would stop at
  // this member.
  return ::DossierLinksMedmont(OutsideProgramsFile(), AppMedmont);
}

bool TFormSettings::IsKeratronInstalled() { return ::IsKeratronInstalled(Settings().KeratronIniFile()); }

bool TFormSettings::IsMedmontLinked(std::string& AppMedmont) {
  return ::IsMedmontLinked(OutsideProgramsFile(), AppMedmont);
}

bool ExecuteSettingsDialog() {
  TSettingsLinux& settings = Settings();
  // Declared before the form because it serves twice: as the lookups while the form is built and
  // as the links when it is confirmed.
  const auto station = TStationTopographs::ForStation(settings);
  const bool answers = ClientModuleVusk && ClientModuleVusk->Enabled();
  TFormSettings form(settings, *station, answers);
  // Centres the dialog on the active window. A 400x300 form has its centre at (199, 149), so over
  // a window centred at (960, 540) it moves to (761, 391). Without an active window the position
  // is left to the system.
  if (QWidget* main = QApplication::activeWindow()) form.move(main->frameGeometry().center() - form.rect().center());
  if (form.exec() != QDialog::Accepted) return false;
  try {
    std::string reports;
    // Joins the reports with a newline between them and none at the ends, so several links give a
    // single warning.
    for (const std::string& report : form.Confirm(*station)) reports += (reports.empty() ? "" : "\n") + report;
    if (!reports.empty()) ShowWarning(reports);
  } catch (const std::exception& e) {
    ShowError("", &e);
  }
  // Follows Confirm so that the key is read after the settings have been applied. It also runs
  // when Confirm threw: the error has been shown by then, and the result still says that the user
  // confirmed.
  if (ClientModuleVusk) ClientModuleVusk->ReadInstallationKey();
  return true;
}
