#pragma once
// The wearer dialog: names, birth date and notes of one wearer; a layer lists the wearers with the same names
// before a new one is created.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "UnitFormWearerFlow.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TDateFieldEdit;
namespace Ui {
class FormWearer;
}

class TFormWearer : public QDialog {
  Q_OBJECT
 public:
  TFormWearer(TClientModuleVusk& Module, std::int32_t WearerID, std::int32_t UserId, QWidget* Parent = nullptr);
  ~TFormWearer() override;

  // Creates the dialog and shows it modally; "Enregistrer" sends the wearer and closes the dialog once the server
  // stored it (a failed save keeps it open with what was typed). True when stored; WearerID then holds the
  // wearer's id (the server's new id for a new wearer).
  static bool Execute(std::int32_t& WearerID, std::int32_t UserId);

  // Loads an existing wearer from the server (a new one starts empty).
  void Prepare();
  TWearerFields Fields() const;
  void SetFields(const TWearerFields& Fields);
  // "Enregistrer" (also Enter in a name or the birth date): the dialog accepts, shows the namesakes or stays.
  void ButtonSaveClick();
  void ButtonConfirmNewClick();
  void ButtonCancelNewClick();
  // The stored wearer's id once the dialog accepted.
  std::int32_t StoredId() const { return FStoredId; }
  TWearerFlow& Flow() { return FFlow; }
  // Shows the layout of the flow's step.
  void ShowStep();

  QWidget* LayoutWearerEdit;
  QWidget* LayoutWearers;
  QLineEdit *edtWearerLastname, *edtWearerFirstname;
  TDateFieldEdit* DateEditWearerBirthdate;
  QPlainTextEdit* MemoWearerNotes;
  QPushButton *ButtonSave, *ButtonCancel, *ButtonConfirmNew, *ButtonCancelNew;
  QListWidget* ListBoxWearers;
  QLabel* Label1;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Sends the accepted wearer; closes the dialog when the server stored it, else back to editing.
  void SendAndClose();

  TWearerFlow FFlow;
  std::unique_ptr<Ui::FormWearer> FUi;
  std::int32_t FStoredId = 0;
  QStackedWidget* FStack;
  // A stored birth date this station cannot show stays as it was unless the field is changed.
  std::string FStoredBirthdate;
  bool FBirthdateChanged = false;
};
