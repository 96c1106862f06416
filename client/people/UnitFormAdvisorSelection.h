#pragma once
// The list of practitioners: choose one, add one, edit or delete a row.
#include <QDialog>

#include <cstdint>
#include <memory>

#include "UnitFormAdvisorSelectionFlow.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
namespace Ui {
class FormAdvisorSelection;
}

class TFormAdvisorSelection : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAdvisorSelection(TClientModuleVusk* Module, QWidget* Parent = nullptr);
  ~TFormAdvisorSelection() override;

  // Runs the list. On "Sélectionner" with a selected row, ActiveUserID := that row's user and Reload := True;
  // otherwise both stay as they are. Failures while the list runs are shown, not passed on.
  static bool Execute(std::int32_t& ActiveUserID, bool& Reload);

  // Shows the flow's rows (after a fill from the server, or rows given by a caller).
  void ShowRows();
  // Refills from the server, selecting SelectId.
  void FillUsers(std::int32_t SelectId = 0);
  void ButtonAddUserClick();
  void EditRow(std::int32_t UserId);
  void DeleteRow(std::int32_t UserId);
  // "Sélectionner" (also a double-click or Enter in the list): True when the dialog accepted.
  bool ButtonSelectUserClick();
  // The row of that practitioner leaves the list now (what the 200 ms timer does after a deletion).
  void RemoveDeletedRow(std::int32_t UserId);

  TAdvisorSelectionFlow Flow;
  QLineEdit* SearchBox;
  QListWidget* LvUsers;
  QPushButton *ButtonAddUser, *ButtonSelectUser;

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SyncSelection();
  // Hides the rows whose name does not contain the search text (without regard to case).
  void ApplySearch();
  std::unique_ptr<Ui::FormAdvisorSelection> FUi;
  TClientModuleVusk* FModule;
};
