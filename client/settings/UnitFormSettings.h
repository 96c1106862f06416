#pragma once
// The settings dialog: unit, language, full screen, the station's topographers, its role, the master station's
// address, the proxy and the installation key of a secondary station.
#include <QDialog>

#include <memory>
#include <string>

#include "UnitFormSettingsFlow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
namespace Ui {
class FormSettings;
}

class TFormSettings : public QDialog {
  Q_OBJECT
 public:
  // Reads the settings; the topographer tree is filled only when ServerAnswers.
  TFormSettings(TSettingsLinux& Settings, ITopographLookups& Lookups, bool ServerAnswers, QWidget* Parent = nullptr);
  ~TFormSettings() override;

  // Lookups of the running station (docs/linux-lookups.md).
  static std::string DossierLinksMedmont(std::string& AppMedmont);
  static bool IsKeratronInstalled();
  static bool IsMedmontLinked(std::string& AppMedmont);

  // The choices as the controls show them.
  TSettingsChoices Choices() const;
  // The confirmation (ExecuteSettingsDialog's steps 2 to 4); returns the link reports.
  std::vector<std::string> Confirm(ITopographLinks& Links);

  void ComboBoxLanguagesChange();
  void RadioButtonMasterChange();
  void EditAutoBackupFolderValidate();
  // This station's address as the master role shows it (overridable for tests and screens).
  std::string LocalIP;

  QTabWidget* TabControl1;
  QWidget *TabMainSettings, *TabMulti, *TabItemAutoBackup;
  QComboBox *ComboBoxMeasuresUnit, *ComboBoxLanguages;
  QCheckBox* CheckBoxStartFullscreen;
  QLabel* LabelTopographsList;
  QTreeWidget* TreeViewTopographs;
  QRadioButton *RadioButtonMaster, *RadioButtonSlave;
  QLabel *LabelMasterNote, *LabelReportIP, *LabelMainStationIP, *LabelMasterIP, *LabelServerKey;
  QLineEdit *EditMasterIP, *EditServerKey;
  QGroupBox* GroupBoxProxy;
  QCheckBox* CheckBoxUseProxy;
  QLabel *LabelProxyHost, *LabelProxyUserName, *LabelProxyPassword, *LabelProxyPort;
  QLineEdit *EditProxyHost, *EditProxyUserName, *EditProxyPassword;
  QSpinBox* EditProxyPort;
  QCheckBox* CheckBoxAutoBackup;
  QLabel* LabelAutoBackupFolder;
  QLineEdit* EditAutoBackupFolder;
  QPushButton* SpeedButtonAutoBackupFolder;
  QLabel *LabelMeasuresUnit, *LabelLanguages;
  QPushButton *ButtonConfirm, *ButtonCancel;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void SetTexts();
  void FillMeasureUnits(int Index);

  std::unique_ptr<Ui::FormSettings> FUi;
  TSettingsLinux& FSettings;
  bool FTopographsOffered;
};

// Runs the dialog on the program's settings and stores them when it is confirmed. True when confirmed.
bool ExecuteSettingsDialog();
