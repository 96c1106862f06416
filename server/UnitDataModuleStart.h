#pragma once
// The server's start-up module: settings, tray icon and menu, the data module and the HTTP listener, and the
// backup command. Owns all of them from start-up to shut-down.
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include "UnitDModData.h"
#include "UnitSettings.h"
#include "WebModuleUnitVusk.h"

class QMenu;
class QAction;
class QSystemTrayIcon;

class TDataModuleStart : public QObject {
  Q_OBJECT
 public:
  explicit TDataModuleStart(TSettings& Settings, QObject* Parent = nullptr);
  ~TDataModuleStart() override;

  // Start-up in order: tray, data module, listener. False when the program must end; ExitCode() then says how.
  bool DataModuleCreate();
  // Shut-down: the listener stops once the requests in flight are answered, then the database is closed and swept.
  void DataModuleDestroy();
  [[nodiscard]] int ExitCode() const { return FExitCode; }
  [[nodiscard]] const QString& Title() const { return FTitle; }

 private slots:
  void PopupTrayPopup();
  void TimerPopupTimer();
  void MenuExitClick();
  void MenuBackupClick();

 private:
  bool CreateDataModule();
  bool StartServer();
  // Ends the start-up: the server's text of Key, its "%s" filled with Value, in a dialog; Detail in the event log.
  void Fail(const std::string& Key, const std::string& Value, const std::string& Detail, int Code = 1);

  TSettings& FSettings;
  QString FTitle;
  QSystemTrayIcon* TrayIcon = nullptr;
  QMenu* PopupTray = nullptr;
  QAction* MenuItBackup = nullptr;
  QAction* MenuItSepar = nullptr;
  QAction* MenuItClose = nullptr;
  QTimer TimerPopup;
  std::unique_ptr<TDModData> FDModData;
  std::unique_ptr<TWebModule1> FServer;
  int FExitCode = 0;
};

// The absolute path of the backup program, beside the server's own executable.
[[nodiscard]] std::string BackupProgramPath();
