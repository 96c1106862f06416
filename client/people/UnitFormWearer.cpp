#include "UnitFormWearer.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "QtText.h"
#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitDateFieldEdit.h"
#include "UnitDialogs.h"
#include "UnitTranslations.h"
#include "UnitWidgetTags.h"

namespace {

// A widget whose caption follows the interface language.
template <class W>
W* Captioned(W* Widget, std::string_view Key) {
  SetCaption(Widget, Key);
  return Widget;
}

QLabel* CaptionLabel(std::string_view Key) { return Captioned(new QLabel, Key); }

// A button's caption: a single "&" of the language file marks its mnemonic, as Qt reads it ("&&" is an
// ampersand); written again at each language change.
QPushButton* MnemonicButton(const char* Key) {
  auto* button = new QPushButton;
  const auto write = [button, Key] {
    const auto text = FindTranslation(Key);
    button->setText(QString::fromStdString(text ? *text : std::string(Key)));
  };
  write();
  OnLanguageChange(button, write);
  return button;
}

std::optional<QDate> ShownDate(const std::string& Stored) {
  if (Stored.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  try {
    const TDateTime date = TextToDate(Stored);
    if (date == MinDateTime) return std::nullopt;
    int y = 0, m = 0, d = 0;
    DecodeDate(std::floor(date), y, m, d);
    return QDate(y, m, d);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

TFormWearer::TFormWearer(TClientModuleVusk& Module, std::int32_t WearerID, std::int32_t UserId, QWidget* Parent)
    : QDialog(Parent), FFlow(Module, WearerID, UserId) {
  setObjectName("FormWearer");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* root = new QVBoxLayout(this);
  FStack = new QStackedWidget(this);
  root->addWidget(FStack);

  LayoutWearerEdit = new QWidget;
  LayoutWearerEdit->setObjectName("LayoutWearerEdit");
  auto* edit = new QVBoxLayout(LayoutWearerEdit);
  auto* form = new QFormLayout;
  edtWearerLastname = new QLineEdit;
  edtWearerLastname->setObjectName("edtWearerLastname");
  edtWearerFirstname = new QLineEdit;
  edtWearerFirstname->setObjectName("edtWearerFirstname");
  DateEditWearerBirthdate = new TDateFieldEdit;
  DateEditWearerBirthdate->setObjectName("DateEditWearerBirthdate");
  MemoWearerNotes = new QPlainTextEdit;
  MemoWearerNotes->setObjectName("MemoWearerNotes");
  // Tab goes on to the next field: a notes field is no place for a tab character.
  MemoWearerNotes->setTabChangesFocus(true);
  form->addRow(CaptionLabel("PeopleLastname"), edtWearerLastname);
  form->addRow(CaptionLabel("PeopleFirstname"), edtWearerFirstname);
  form->addRow(CaptionLabel("PeopleBirthdate"), DateEditWearerBirthdate);
  form->addRow(CaptionLabel("PeopleNotes"), MemoWearerNotes);
  edit->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtonSave = Captioned(new QPushButton, "PeopleSave");
  ButtonSave->setObjectName("ButtonSave");
  ButtonCancel = Captioned(new QPushButton, "PeopleCancel");
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addWidget(ButtonSave);
  buttons->addWidget(ButtonCancel);
  edit->addLayout(buttons);
  FStack->addWidget(LayoutWearerEdit);

  LayoutWearers = new QWidget;
  LayoutWearers->setObjectName("LayoutWearers");
  auto* wearers = new QVBoxLayout(LayoutWearers);
  Label1 = Captioned(new QLabel, "PeopleNamesakesNotice");
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  ListBoxWearers = new QListWidget;
  ListBoxWearers->setObjectName("ListBoxWearers");
  wearers->addWidget(Label1);
  wearers->addWidget(ListBoxWearers, 1);
  auto* layerButtons = new QHBoxLayout;
  layerButtons->addStretch(1);
  ButtonConfirmNew = MnemonicButton("PeopleConfirmNew");
  ButtonConfirmNew->setObjectName("ButtonConfirmNew");
  ButtonCancelNew = MnemonicButton("PeopleCancelNew");
  ButtonCancelNew->setObjectName("ButtonCancelNew");
  layerButtons->addWidget(ButtonConfirmNew);
  layerButtons->addWidget(ButtonCancelNew);
  wearers->addLayout(layerButtons);
  FStack->addWidget(LayoutWearers);

  connect(ButtonSave, &QPushButton::clicked, this, &TFormWearer::ButtonSaveClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonConfirmNew, &QPushButton::clicked, this, &TFormWearer::ButtonConfirmNewClick);
  connect(ButtonCancelNew, &QPushButton::clicked, this, &TFormWearer::ButtonCancelNewClick);
  connect(DateEditWearerBirthdate, &TDateFieldEdit::Changed, this, [this] { FBirthdateChanged = true; });
  for (QWidget* w : {static_cast<QWidget*>(edtWearerLastname), static_cast<QWidget*>(edtWearerFirstname),
                     static_cast<QWidget*>(DateEditWearerBirthdate->Editor())})
    w->installEventFilter(this);
  SetCaption(this, FFlow.NewWearer() ? "NewWearerLbl" : "UpdateWearerLbl");
  ShowStep();
  resize(440, 360);
}

bool TFormWearer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ButtonSaveClick();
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
  FBirthdateChanged = false;
  MemoWearerNotes->setPlainText(Q(f.Notes));
}

void TFormWearer::ShowStep() {
  const bool layer = FFlow.Step() == TWearerFlow::TStep::Duplicates;
  LayoutWearerEdit->setEnabled(!layer);
  FStack->setCurrentWidget(layer ? LayoutWearers : LayoutWearerEdit);
  if (layer) {
    ListBoxWearers->clear();
    for (const auto& d : FFlow.Duplicates()) {
      auto* item = new QListWidgetItem(Q(d.Text), ListBoxWearers);
      item->setData(WidgetTags::TagRole, d.Id);
    }
    if (ListBoxWearers->count() > 0) ListBoxWearers->setCurrentRow(0);
  }
}

void TFormWearer::ButtonSaveClick() {
  if (FFlow.Step() != TWearerFlow::TStep::Editing) return;
  if (!DateEditWearerBirthdate->IsValid()) {
    // An impossible date is refused as typed, for the practitioner to mend; nothing is sent.
    ShowInformation(DateEditWearerBirthdate->InvalidMessage());
    DateEditWearerBirthdate->Editor()->setFocus();
    return;
  }
  try {
    const std::string message = FFlow.Save(Fields());
    if (!message.empty()) {
      ShowInformation(TranslateConstant(message));
      edtWearerLastname->setFocus();
      return;
    }
    ShowStep();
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
    if (FFlow.Send(Fields(), FStoredId)) {
      accept();
      return;
    }
    // A refusal was shown by the module; the wearer stays to be mended or cancelled.
  } catch (const std::exception& e) {
    ShowError(TranslateConstant("WearerNotStored"), &e);
  }
  FFlow.Retry();
  ShowStep();
  edtWearerLastname->setFocus();
}

void TFormWearer::ButtonCancelNewClick() {
  FFlow.CancelNew();
  ShowStep();
  edtWearerLastname->setFocus();
}

bool TFormWearer::Execute(std::int32_t& WearerID, std::int32_t UserId) {
  TFormWearer form(*ClientModuleVusk, WearerID, UserId);
  form.Prepare();
  if (QWidget* main = QApplication::activeWindow()) form.move(main->frameGeometry().center() - form.rect().center());
  if (form.exec() != QDialog::Accepted) return false;
  WearerID = form.StoredId();
  return true;
}
