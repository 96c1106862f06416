/*
 * Shows one wearer's names, birth date and notes, and turns clicks and Enter into steps of the
 * TWearerFlow it owns. Text leaves the widgets through Fields() and enters them through
 * SetFields(). The flow's step decides which layer is visible, so a change of step that leaves the
 * dialog open has to be followed by ShowStep(). Saving leads to Accepted, directly or by way of
 * the namesakes layer, and then to SendAndClose(). The dialog accepts only when the flow reports
 * the wearer as stored, and a failed sending returns to Editing.
 */
#include "UnitFormWearer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <cmath>

#include "QtText.h"
#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitDateFieldEdit.h"
#include "UnitDialogs.h"
#include "UnitTranslations.h"
#include "UnitWidgetTags.h"
#include "ui_UnitFormWearer.h"

namespace {

// Gives nothing for a blank text, a text TextToDate refuses with an exception, or MinDateTime.
// SetFields() relies on that to know when the stored text must be kept aside.
std::optional<QDate> ShownDate(const std::string& Stored) {
  if (Stored.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  try {
    const TDateTime date = TextToDate(Stored);
    if (date == MinDateTime) return std::nullopt;
    int y = 0, m = 0, d = 0;
    // The floor drops a time of day, so only the calendar day is decoded.
    DecodeDate(std::floor(date), y, m, d);
    return QDate(y, m, d);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

TFormWearer::TFormWearer(TClientModuleVusk& Module, std::int32_t WearerID, std::int32_t UserId, QWidget* Parent)
    : QDialog(Parent), FFlow(Module, WearerID, UserId), FUi(std::make_unique<Ui::FormWearer>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // These pointers are borrowed: setupUi gave the widgets to the dialog's widget tree, which
  // deletes them.
  FStack = FUi->StackWearer;
  LayoutWearerEdit = FUi->LayoutWearerEdit;
  LayoutWearers = FUi->LayoutWearers;
  edtWearerLastname = FUi->edtWearerLastname;
  edtWearerFirstname = FUi->edtWearerFirstname;
  DateEditWearerBirthdate = FUi->DateEditWearerBirthdate;
  // Tab goes on to the next field (tabChangesFocus in the form): a notes field is no place for a tab character.
  MemoWearerNotes = FUi->MemoWearerNotes;
  ButtonSave = FUi->ButtonSave;
  ButtonCancel = FUi->ButtonCancel;
  ButtonConfirmNew = FUi->ButtonConfirmNew;
  ButtonCancelNew = FUi->ButtonCancelNew;
  ListBoxWearers = FUi->ListBoxWearers;
  Label1 = FUi->Label1;

  connect(ButtonSave, &QPushButton::clicked, this, &TFormWearer::ButtonSaveClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonConfirmNew, &QPushButton::clicked, this, &TFormWearer::ButtonConfirmNewClick);
  connect(ButtonCancelNew, &QPushButton::clicked, this, &TFormWearer::ButtonCancelNewClick);
  connect(DateEditWearerBirthdate, &TDateFieldEdit::Changed, this, [this] { FBirthdateChanged = true; });
  // The notes field is left out, so Enter there still starts a new line instead of saving.
  for (QWidget* w : {static_cast<QWidget*>(edtWearerLastname), static_cast<QWidget*>(edtWearerFirstname),
                     static_cast<QWidget*>(DateEditWearerBirthdate->Editor())})
    w->installEventFilter(this);
  SetCaption(this, FFlow.NewWearer() ? "NewWearerLbl" : "UpdateWearerLbl");
  ShowStep();
}

// Defined here because the header only declares Ui::FormWearer, and unique_ptr needs the complete
// type to delete it.
TFormWearer::~TFormWearer() = default;

bool TFormWearer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ButtonSaveClick();
      // The key ends here; passed on, it could also reach QDialog's own handling of Enter and
      // press a default button.
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TFormWearer::Prepare() {
  if (!FFlow.NewWearer()) SetFields(FFlow.Load());
}

TWearerFields TFormWearer::Fields() const {
  TWearerFields f;
  f.Lastname = edtWearerLastname->text().toStdString();
  f.Firstname = edtWearerFirstname->text().toStdString();
  f.Birthdate = DateEditWearerBirthdate->Text();
  // An empty field that nobody changed stands for a stored text that could not be shown, so that
  // text is returned. For example, "unknown" is saved again as "unknown", while a date the
  // practitioner cleared is saved as empty.
  if (f.Birthdate.empty() && !FBirthdateChanged) f.Birthdate = FStoredBirthdate;
  f.Notes = MemoWearerNotes->toPlainText().toStdString();
  return f;
}

void TFormWearer::SetFields(const TWearerFields& f) {
  edtWearerLastname->setText(Q(f.Lastname));
  edtWearerFirstname->setText(Q(f.Firstname));
  const auto shown = ShownDate(f.Birthdate);
  DateEditWearerBirthdate->SetDate(shown);
  // Shown: saved again in the one stored form; not shown: kept as it was.
  FStoredBirthdate = shown ? DateEditWearerBirthdate->Text() : f.Birthdate;
  // Cleared after SetDate, so that a Changed signal raised by the filling itself does not count as
  // an edit.
  FBirthdateChanged = false;
  MemoWearerNotes->setPlainText(Q(f.Notes));
}

void TFormWearer::ShowStep() {
  const bool layer = FFlow.Step() == TWearerFlow::TStep::Duplicates;
  // SendAndClose() reads the fields again after the confirmation. With their layer disabled they
  // still hold the names the namesakes were asked for.
  LayoutWearerEdit->setEnabled(!layer);
  FStack->setCurrentWidget(layer ? LayoutWearers : LayoutWearerEdit);
  if (layer) {
    ListBoxWearers->clear();
    for (const auto& d : FFlow.Duplicates()) {
      auto* item = new QListWidgetItem(Q(d.Text), ListBoxWearers);
      // The item keeps the id because two namesakes can show the same text.
      item->setData(WidgetTags::TagRole, d.Id);
    }
    if (ListBoxWearers->count() > 0) ListBoxWearers->setCurrentRow(0);
  }
}

void TFormWearer::ButtonSaveClick() {
  // Enter or a second click can arrive while the namesakes are shown or the wearer is already
  // accepted; it must not start another save.
  if (FFlow.Step() != TWearerFlow::TStep::Editing) return;
  if (!DateEditWearerBirthdate->IsValid()) {
    // An impossible date is refused as typed, for the practitioner to mend; nothing is sent.
    ShowInformation(DateEditWearerBirthdate->InvalidMessage());
    DateEditWearerBirthdate->Editor()->setFocus();
    return;
  }
  try {
    const std::string message = FFlow.Save(Fields());
    // A non-empty result is a translation key, and the step is still Editing.
    if (!message.empty()) {
      ShowInformation(TranslateConstant(message));
      edtWearerLastname->setFocus();
      return;
    }
    ShowStep();
    // An existing wearer, or a new one without namesakes, is sent at once. With namesakes the step
    // is Duplicates, and ButtonConfirmNewClick() does the sending.
    if (FFlow.Step() == TWearerFlow::TStep::Accepted) SendAndClose();
  } catch (const std::exception& e) {
    // The namesakes could not be asked: nothing was stored, the dialog stays open with what was typed.
    ShowError(TranslateConstant("WearerNotStored"), &e);
  }
}

void TFormWearer::ButtonConfirmNewClick() {
  FFlow.ConfirmNew();
  if (FFlow.Step() == TWearerFlow::TStep::Accepted) SendAndClose();
}

void TFormWearer::SendAndClose() {
  // The dialog closes only once the server holds the wearer: what was typed is never lost to a failed save.
  try {
    // FStoredId is written only on success, so StoredId() has a meaning only after accept().
    if (FFlow.Send(Fields(), FStoredId)) {
      accept();
      return;
    }
    // A refusal was shown by the module; the wearer stays to be mended or cancelled.
  } catch (const std::exception& e) {
    ShowError(TranslateConstant("WearerNotStored"), &e);
  }
  // The step is still Accepted here, and ButtonSaveClick() ignores clicks in that step. Without
  // the return to Editing the dialog could not save a second time.
  FFlow.Retry();
  ShowStep();
  edtWearerLastname->setFocus();
}

void TFormWearer::ButtonCancelNewClick() {
  FFlow.CancelNew();
  ShowStep();
  edtWearerLastname->setFocus();
}

// WearerID 0 opens an empty form for a new wearer. After a cancel WearerID keeps the caller's
// value.
bool TFormWearer::Execute(std::int32_t& WearerID, std::int32_t UserId) {
  TFormWearer form(*ClientModuleVusk, WearerID, UserId);
  form.Prepare();
  // The centre of rect() is half the dialog's size. With the window's centre at (960, 540) and a
  // dialog of 400 by 300, the corner goes to (761, 391). Without an active window the placement is
  // left to Qt.
  if (QWidget* main = QApplication::activeWindow()) form.move(main->frameGeometry().center() - form.rect().center());
  if (form.exec() != QDialog::Accepted) return false;
  WearerID = form.StoredId();
  return true;
}
