/*
 * Shows a record's note in a window and hands its text back to whoever opened it. The clock and
 * closeEvent both go through DoRequireBackup to the OnRequireBackup callback, while done calls the
 * separate StoreOnClose, which can refuse the closing. TEditorNotes owns one such window for the
 * record editor and ties that callback to its store function. Its explicit saves throw to the
 * caller, whereas a failed autosave is only shown.
 */
#include "UnitFormNotes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include "UnitCaptions.h"
#include "UnitCommonTypes.h"
#include "UnitDialogs.h"
#include "ui_UnitFormNotes.h"

namespace {
constexpr const char* ReportTitleKey = "NotesReportTitle";
}

TQtNotesTimer::TQtNotesTimer(int IntervalMs) {
  FTimer.setInterval(IntervalMs);
  // OnTimer is looked up at each tick, so the owner may set it after construction and clear it
  // before going away.
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    if (OnTimer) OnTimer();
  });
}

void TQtNotesTimer::SetEnabled(bool Enabled) {
  if (Enabled)
    FTimer.start();
  else
    FTimer.stop();
}

TFormNotes::TFormNotes(QWidget* Owner, std::unique_ptr<INotesTimer> Timer)
    : QDialog(Owner),
      FUi(std::make_unique<Ui::FormNotes>()),
      FTimer(Timer ? std::move(Timer) : std::make_unique<TQtNotesTimer>(AutoSaveIntervalMs)) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  CheckBoxAutoSave = FUi->CheckBoxAutoSave;
  ButtonPrint = FUi->ButtonPrint;
  MemoNotes = FUi->MemoNotes;

  FTimer->OnTimer = [this] { Timer1Timer(); };
  connect(CheckBoxAutoSave, &QCheckBox::toggled, this, [this] { CheckBoxAutoSaveChange(); });
  connect(ButtonPrint, &QPushButton::clicked, this, [this] { ButtonPrintClick(); });
  // Ticked after the connection, so that the toggled signal reaches CheckBoxAutoSaveChange and
  // starts the clock; Qt sends toggled only when the state changes.
  CheckBoxAutoSave->setChecked(true);
}

// The callback captures this window, and the clock is destroyed with the members, after this body;
// once cleared, no tick can reach a window being destroyed.
TFormNotes::~TFormNotes() { FTimer->OnTimer = nullptr; }

std::string TFormNotes::TextNotes() const { return MemoNotes->toPlainText().toStdString(); }

void TFormNotes::SetTextNotes(const std::string& Value) { MemoNotes->setPlainText(QString::fromStdString(Value)); }

void TFormNotes::DoRequireBackup() {
  if (!OnRequireBackup) return;
  try {
    OnRequireBackup(this, TextNotes());
    // A store that succeeds arms the error dialog again for the next failure.
    FFailureShown = false;
  } catch (const std::exception& e) {
    if (!FFailureShown) {
      FFailureShown = true;
      ShowError("", &e);
    }
  }
}

void TFormNotes::CheckBoxAutoSaveChange() { FTimer->SetEnabled(CheckBoxAutoSave->isChecked()); }

void TFormNotes::Timer1Timer() { DoRequireBackup(); }

void TFormNotes::closeEvent(QCloseEvent* Event) {
  DoRequireBackup();
  // QDialog's handler calls reject and so done below. When done returns early because StoreOnClose
  // failed, the window is still visible and the close is ignored.
  QDialog::closeEvent(Event);
}

void TFormNotes::showEvent(QShowEvent* Event) {
  MemoNotes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QDialog::showEvent(Event);
  // The practitioner types the notes at once: the focus is in the text, not on the autosave box.
  MemoNotes->setFocus();
}

void TFormNotes::done(int Result) {
  if (StoreOnClose) {
    try {
      StoreOnClose(TextNotes());
    } catch (const std::exception& e) {
      ShowError(TranslateConstant("NotesNotStored"), &e);
      return;
    }
  }
  QDialog::done(Result);
}

std::unique_ptr<QTextDocument> TFormNotes::ReportDocument() const {
  auto doc = std::make_unique<QTextDocument>();
  QTextCursor cursor(doc.get());
  QTextCharFormat title;
  title.setFontWeight(QFont::Bold);
  title.setFontPointSize(14);
  cursor.insertText(TrKey(ReportTitleKey) + " : ", title);
  cursor.insertBlock();
  QTextCharFormat body;
  body.setFontPointSize(11);
  // "Memo2" of the printout: the notes, stretching over as many lines as they need.
  cursor.insertText(MemoNotes->toPlainText(), body);
  return doc;
}

void TFormNotes::PrintTo(QPagedPaintDevice& Device) const {
  // The layout is set before printing, since the document is paginated to the page of the device.
  Device.setPageLayout(
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
  const auto doc = ReportDocument();
  doc->print(&Device);
}

void TFormNotes::ButtonPrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  // The print dialog must come in front of a stay-on-top window.
  const bool wasVisible = isVisible();
  // Changing a window flag hides the window in Qt, hence the show after each of the two changes if
  // it was visible before.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  if (wasVisible) show();
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (wasVisible) show();
}

TEditorNotes::TEditorNotes(QWidget* Owner, TLoad Load, TStore Store, std::function<std::int32_t()> ActiveRecordId,
                           TTimerFactory TimerFactory)
    : FOwner(Owner),
      FLoad(std::move(Load)),
      FStore(std::move(Store)),
      FActiveRecordId(std::move(ActiveRecordId)),
      FTimerFactory(std::move(TimerFactory)) {}

TEditorNotes::~TEditorNotes() {
  // The editor goes away: nothing more is stored through it.
  if (FWindow) FWindow->OnRequireBackup = nullptr;
}

void TEditorNotes::Click() {
  if (!FWindow) {
    FWindow = std::make_unique<TFormNotes>(FOwner, FTimerFactory ? FTimerFactory() : nullptr);
    // The record id is asked for at each store instead of being captured once, so the text goes to
    // the record active at that moment.
    FWindow->OnRequireBackup = [this](QObject*, const std::string& Text) { FStore(FActiveRecordId(), Text); };
  } else {
    try {
      FStore(FActiveRecordId(), FWindow->TextNotes());
    } catch (const std::exception& e) {
      ShowError("", &e);
      FWindow->show();
      FWindow->raise();
      return;
    }
  }
  FWindow->SetTextNotes(FLoad(FActiveRecordId()));
  FWindow->show();
  FWindow->raise();
}

void TEditorNotes::SaveIfOpen() {
  if (FWindow) FStore(FActiveRecordId(), FWindow->TextNotes());
}

void TEditorNotes::CloseAndFree() {
  if (!FWindow) return;
  // Closing runs closeEvent, where a failed store is shown and not thrown, and the window is freed
  // all the same. A caller that must keep the text on a failure calls SaveIfOpen first, which
  // throws.
  FWindow->close();
  FWindow.reset();
}
