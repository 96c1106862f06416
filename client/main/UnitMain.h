#pragma once
// TFormMain: the practitioner's main window. The flows live in TMainController; the widgets are laid out in its
// form (UnitMain.ui); this class forwards the practitioner's actions to it and shows what it holds. It also runs the
// server probe on its timer and the topography receiver.
#include <QMainWindow>
#include <QSortFilterProxyModel>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UnitMainController.h"
#include "UnitServerProbe.h"
#include "UnitTopographyReceiver.h"
#include "WearersListModel.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
namespace Ui {
class FormMain;
}

// The filter of the wearers list: wearer rows whose text holds the search text (without regard to case), and
// the header of every practitioner that keeps one of them. Headers are never selectable.
class TWearersFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetRows(TWearersListModel* Rows);
  void SetSearch(const QString& Text);

 protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;

 private:
  TWearersListModel* FRows = nullptr;
  std::vector<char> FAccepted;
};

// The generic message of a failure nobody handled; the details go to the event log only.
void HandleUnhandledException(const std::exception* E);

// What the program sets besides the controller's parts.
struct TFormMainOptions {
  // The program's arguments without its name (the maker's access code may be the first).
  std::vector<std::string> Arguments;
  // The update check, run once after the window is first shown; empty: none.
  std::function<void()> UpdateCheck;
  // Version getter of the probe (default: HTTP).
  TVersionGetter VersionGetter;
  // Starts the probe timer when the window is first shown (the screens program leaves it off).
  bool StartProbe = true;
  // Starts the topography receiver.
  bool StartReceiver = true;
};

class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  // The parts outlive the window.
  TFormMain(IMainRest& Rest, TClientModuleVusk& Module, TSettings& Settings, TMainParts Parts,
            TFormMainOptions Options = {}, QWidget* Parent = nullptr);
  ~TFormMain() override;

  TMainController& Controller() { return *FController; }
  TServerProbe& Probe() { return *FProbe; }
  TTopographyReceiver& Receiver() { return *FReceiver; }
  // One probe now (the timer's handler).
  void TimerCheckServerTimer();
  // The record editor's close button.
  void ButtonQuitClick();
  // Closes the program as the window's close does, whatever dialog is up (a quit signal, the session's end): the
  // dialogs are ended first, then the open record is stored and unlocked, the settings saved, the window closed.
  void CloseProgram();
  // The settings action (the drawer's item and the version dialog's choice).
  void ButtonSettingsClick();
  // Types in the wearers search box.
  void SetWearerSearch(const QString& Text);
  int VisibleWearerRows() const;
  // Opens or closes the drawer menu.
  void ToggleDrawer(bool Open);

  // Widgets the tests and the screens look at.
  QLabel* LabelUsername = nullptr;
  QLabel* LabelServerState = nullptr;
  QWidget* GridPanelLayoutGeneral = nullptr;
  QComboBox* ComboBoxUsers = nullptr;
  QListView* LvWearers = nullptr;
  QLineEdit* EditSearch = nullptr;
  QListWidget* ListViewRecords = nullptr;
  QLabel* LabelWearerDetails = nullptr;
  QPushButton* ButtonUsersManagement = nullptr;
  QPushButton* ButtonUpdateWearer = nullptr;
  QPushButton* ButtonDeleteWearer = nullptr;
  QPushButton* ButtonAddWearer = nullptr;
  QPushButton* ButtonCreateRecord = nullptr;
  QPushButton* ButtonMenu = nullptr;
  QFrame* MultiView1 = nullptr;
  QListWidget* ListBoxMainMenu = nullptr;
  QLabel* DropTarget1 = nullptr;
  QTimer* TimerCheckServer = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildWidgets();
  void FormShow();
  void ShowUsers();
  void ShowWearers();
  void ShowRecords();
  void ShowState();
  void ShowContent(bool RecordShown);
  void MenuItemClicked(int Row);
  // The highlight of the wearers list moved: that wearer (none for no row) is the one selected.
  void WearerHighlighted(const QModelIndex& Current, const QModelIndex& Previous);
  // The chosen wearer's last record row takes the focus, else "Nouveau dossier".
  void FocusRecords();
  void PopupActions(const QPoint& At);
  void Guarded(const std::function<void()>& Action);
  void CloseProgramStep(int Attempt);

  // The window's form (UnitMain.ui).
  std::unique_ptr<Ui::FormMain> FUi;
  TClientModuleVusk& FModule;
  TSettings& FSettings;
  TFormMainOptions FOptions;
  std::unique_ptr<TMainController> FController;
  std::unique_ptr<TServerProbe> FProbe;
  std::unique_ptr<TTopographyReceiver> FReceiver;
  QStackedWidget* FContent = nullptr;
  QWidget* FListsPage = nullptr;
  QVBoxLayout* FRecordLayout = nullptr;
  QWidget* FRecordPage = nullptr;
  TWearersListModel* FWearersModel = nullptr;
  TWearersFilter* FWearersFilter = nullptr;
  QWidget* FMakerHeader = nullptr;
  QLabel* FMakerHeaderLabel = nullptr;
  bool FShown = false;
  bool FUpdatingLists = false;
};
