/*
 * Brings the server up, serves its tray menu and takes everything down again. DataModuleCreate
 * builds the tray, CreateDataModule opens the database into FDModData, and StartServer obtains the
 * installation key and puts FServer on top of that data; a step that fails returns false and the
 * later ones are not run. DataModuleDestroy undoes this in reverse for the server and the data,
 * and also serves a start-up that stopped half-way. Menu clicks and the popup timer arrive as Qt
 * signals.
 */
#include "UnitDataModuleStart.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QSystemTrayIcon>

#include <sys/random.h>

#include <filesystem>
#include <iostream>
#include <mutex>

#include "InstallationKey.h"
#include "RegistryStore.h"
#include "UnitBackupCommand.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitCommonTypes.h"
#include "UnitDialogs.h"
#include "UnitFileInfos.h"
#include "UnitFileLauncher.h"
#include "UnitLog.h"
#include "UnitReferentielData.h"
#include "UnitTranslate.h"
#include "UnitTranslations.h"

namespace {

// A random 256-bit key as 64 hexadecimal digits.
std::string NewInstallationKey() {
  unsigned char bytes[32];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so each turn requests the remainder at the
  // offset reached.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) throw std::runtime_error("no random source for the installation key");
    got += static_cast<size_t>(n);
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string key;
  // High half first: the byte 0xA7 gives "a" (10) and then "7", so 32 bytes always make 64 digits,
  // leading zeros included.
  for (unsigned char b : bytes) {
    key += Hex[b >> 4];
    key += Hex[b & 15];
  }
  return key;
}

}  // namespace

std::string BackupProgramPath() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "TessaluneBackup").string();
}

TDataModuleStart::TDataModuleStart(TSettings& Settings, QObject* Parent) : QObject(Parent), FSettings(Settings) {
  // The timer repeats, but TimerPopupTimer stops it at its first tick, so each opening of the menu
  // gets one timeout of 5 seconds.
  TimerPopup.setInterval(5000);
  TimerPopup.setSingleShot(false);
  connect(&TimerPopup, &QTimer::timeout, this, &TDataModuleStart::TimerPopupTimer);
}

// Harmless after an explicit DataModuleDestroy, which leaves every pointer it has handled null.
TDataModuleStart::~TDataModuleStart() { DataModuleDestroy(); }

// Only reports and records the exit code; the caller must still return false itself. FExitCode is
// set after the dialog call. Where Detail and Value are the same text, as for ErrorDatabase,
// nothing is written to standard error here.
void TDataModuleStart::Fail(const std::string& Key, const std::string& Value, const std::string& Detail, int Code) {
  Logger().LogError(Detail);
  // The technician's line on standard error too, in the same words whatever the station's language.
  if (Detail != Value) std::cerr << Detail << std::endl;
  ShowError(FormatText(Translate(Key, FSettings.Language()), {Value}));
  FExitCode = Code;
}

bool TDataModuleStart::DataModuleCreate() {
  const std::uint32_t language = FSettings.Language();
  FTitle = QString::fromStdString(FormatText(Translate("ServerName", language), {GetShortProgramVersion()}));
  QApplication::setApplicationName(FTitle);

  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    // The menu has no parent and setContextMenu does not take ownership, so DataModuleDestroy has
    // to delete it. Its actions belong to the menu and go with it.
    PopupTray = new QMenu();
    MenuItBackup = PopupTray->addAction(QString::fromStdString(Translate("Backup", language)));
    MenuItSepar = PopupTray->addSeparator();
    MenuItClose = PopupTray->addAction(QString::fromStdString(Translate("Exit", language)));
    connect(MenuItBackup, &QAction::triggered, this, &TDataModuleStart::MenuBackupClick);
    connect(MenuItClose, &QAction::triggered, this, &TDataModuleStart::MenuExitClick);
    connect(PopupTray, &QMenu::aboutToShow, this, &TDataModuleStart::PopupTrayPopup);
    TrayIcon = new QSystemTrayIcon(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon), this);
    TrayIcon->setContextMenu(PopupTray);
    TrayIcon->setToolTip(FTitle);
    TrayIcon->show();
  } else {
    Logger().LogInfo(FTitle.toStdString() + ": no system tray on this display; the server runs without its icon");
  }

  // The order matters: StartServer dereferences FDModData, which exists only once CreateDataModule
  // has succeeded.
  if (!CreateDataModule()) return false;
  return StartServer();
}

bool TDataModuleStart::CreateDataModule() {
  std::string folder;
  try {
    folder = GetDataFolder();
  } catch (const std::exception& e) {
    Fail("ErrorDataFolder", e.what(), std::string("The data folder cannot be created: ") + e.what());
    return false;
  }
  TReferentielData referentiel;
  try {
    referentiel = ServerReferentielData();
  } catch (const std::exception& e) {
    Fail("ErrorCatalogue", e.what(), std::string("The lens catalogue cannot be read: ") + e.what());
    return false;
  }
  FDModData = std::make_unique<TDModData>(folder, std::move(referentiel));
  const TInitializeResult result = FDModData->InitializeDatasource();
  for (const auto& skipped : result.Skipped) Logger().LogWarn("Schema update: skipped, already there: " + skipped);
  // The test also protects front() and back(), which are undefined on an empty list. Scripts 4, 5
  // and 6 are logged as version 6, scripts 4 to 6.
  if (!result.ScriptsRun.empty())
    Logger().LogInfo("Schema updated to version " + std::to_string(result.ScriptsRun.back()) + " (scripts " +
                     std::to_string(result.ScriptsRun.front()) + " to " + std::to_string(result.ScriptsRun.back()) +
                     ")");
  switch (result.Status) {
    case isOpened:
      // Warnings are logged and shown one by one, but the database is open and the start-up goes
      // on.
      for (const auto& warning : result.Warnings) {
        Logger().LogError(warning);
        ShowError(warning);
      }
      return true;
    // Reported as a warning and without Fail, so the exit code has to be set here.
    case isNewerVersion: {
      const std::string text = Translate("ErrorVersionServerData", FSettings.Language());
      Logger().LogError(text);
      ShowWarning(text);
      FExitCode = 1;
      FDModData.reset();
      return false;
    }
    case isFailed:
      Fail("ErrorDatabase", result.Message, result.Message);
      FDModData.reset();
      return false;
  }
  return false;
}

bool TDataModuleStart::StartServer() {
  // A repeated call while the server runs changes nothing; a server that has stopped is replaced
  // below.
  if (FServer && FServer->Running()) return true;
  std::string key;
  try {
    bool made = false;
    // The lambda runs only when a key has to be made, and the flag tells the code below a new key
    // from a stored one.
    key = FSettings.ReadOrCreateStoredText("ServerKey", [&made] {
      made = true;
      return NewInstallationKey();
    });
    // Both conditions are needed: a first installation also makes a key, but no station holds an
    // older one then.
    if (made && FSettings.StoreSetAside()) {
      // The stations hold the old key: until they are given this one, none of them is served.
      const std::string text =
          "The settings store was set aside and a new installation key was made: every secondary station must be "
          "given the new key (docs/server.md, \"The installation key\"), or none of them is served.";
      Logger().LogCritic(text);
      std::cerr << text << std::endl;
    }
  } catch (const std::exception& e) {
    Fail("ErrorInstallationKey", e.what(), std::string("The installation key cannot be read or stored: ") + e.what());
    return false;
  }
  // A key the server would not have made (a short one is guessed at once) is not served; it is not shown either.
  if (!IsInstallationKey(key)) {
    const std::string store = TRegistryStore::CurrentUser().File().string();
    // The dialog uses the station's language while the log gets the English text; both name only
    // the path of the store.
    Fail("ErrorInstallationKeyForm", store,
         FormatText(Translate("ErrorInstallationKeyForm", LanguageEnglish), {store}));
    return false;
  }
  // The server works on the object FDModData owns, so it must be gone before that object is.
  FServer = std::make_unique<TWebModule1>(*FDModData, key);
  FServer->OnLog = [](const std::string& line) { Logger().LogWarn(line); };
  std::string error;
  const int port = RestPort();
  if (!FServer->Start("0.0.0.0", port, error)) {
    FServer.reset();
    Fail("ErrorListen", std::to_string(port), error);
    return false;
  }
  const std::string listening = FTitle.toStdString() + " listening on port " + std::to_string(port);
  Logger().LogInfo(listening);
  // The one line on standard output: scripts and service managers wait for it.
  std::cout << listening << std::endl;
  return true;
}

// The server goes first because its requests use the data module. Each part is tested or deleted
// as a possible null, so a partial start-up and a second call both work.
void TDataModuleStart::DataModuleDestroy() {
  if (FServer) {
    FServer->Stop();
    FServer.reset();
  }
  if (FDModData) {
    {
      // The inner block releases the lock before FDModData is destroyed; held any longer, it would
      // be unlocked through an object that no longer exists.
      std::lock_guard lock(FDModData->Lock());
      FDModData->CloseConnections();
    }
    FDModData.reset();  // sweeps the file
  }
  delete TrayIcon;
  TrayIcon = nullptr;
  delete PopupTray;
  PopupTray = nullptr;
}

void TDataModuleStart::PopupTrayPopup() { TimerPopup.start(); }

// Closes a tray menu left open. Stopping first keeps the repeating timer from firing again until
// PopupTrayPopup restarts it.
void TDataModuleStart::TimerPopupTimer() {
  TimerPopup.stop();
  if (PopupTray && PopupTray->isVisible()) PopupTray->close();
}

void TDataModuleStart::MenuExitClick() { QApplication::quit(); }

// Asks for confirmation, then hands the data module to the backup program's run and acts on two
// separate results: whether it failed and whether the database was reconnected.
void TDataModuleStart::MenuBackupClick() {
  const std::uint32_t language = FSettings.Language();
  QMessageBox box(QMessageBox::Question, FTitle + " - " + QString::fromStdString(Translate("Backup", language)),
                  QString::fromStdString(Translate("TextBackup", language) + " ?"), QMessageBox::Yes | QMessageBox::No);
  // Enter alone must not start a backup.
  box.setDefaultButton(QMessageBox::No);
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  // FDModData is tested after the dialog because exec() runs an event loop, during which other
  // handlers can run.
  if (box.exec() != QMessageBox::Yes || !FDModData) return;

  const TBackupOutcome outcome = RunBackupProgram(*FDModData, BackupProgramPath());
  const std::string& failure = outcome.Failure;
  const bool reconnected = outcome.Reconnected;
  if (!failure.empty()) {
    Logger().LogError(failure);
    ShowError(BackupFailureText(outcome, language));
  }
  // A failed backup with the database reconnected leaves the server running. Without a connection
  // it cannot serve, so the event loop ends with code 1, and ExitCode() agrees.
  if (!reconnected) {
    FExitCode = 1;
    QApplication::exit(1);
  }
}
