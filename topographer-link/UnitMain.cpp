/*
 * Runs one link session behind a log window. The first show event queues the activation, the
 * session reports its progress through the callback given to its constructor, and the close event
 * passes the closing on to the session. The result of the activation is kept for main, which turns
 * it into the exit code. The dialog class answers the program's messages and questions with modal
 * message boxes.
 */
#include "UnitMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TFormMain::TFormMain(std::vector<std::string> Arguments, std::string ProgramFolder, QWidget* Parent) : QWidget(Parent) {
  setWindowTitle("Export data to Tessalune");
  setFixedSize(430, 163);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  layout->addWidget(Memo1);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  // The callback writes to Memo1, so the memo must exist before the session does.
  FSession = std::make_unique<TLinkSession>(std::move(Arguments), std::move(ProgramFolder),
                                            [this](const std::string& Line) { AddLogLine(Line); });
}

TFormMain::~TFormMain() = default;

void TFormMain::AddLogLine(const std::string& Line) {
  Memo1->appendPlainText(QString::fromStdString(Line));
  // The run blocks the event loop, so pending events are handled after each line; otherwise the
  // window would not repaint until the run ended.
  QCoreApplication::processEvents();
}

void TFormMain::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // A window can receive several show events, for instance when hidden and shown again; the flag
  // lets only the first start a run.
  if (!FActivated) {
    FActivated = true;
    // Once the window is on screen, so its log shows while the run blocks.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

void TFormMain::FormActivate() {
  // The result is stored before close(), because main reads it once the event loop has ended.
  FSent = FSession->Activate();
  if (!FSession->ManualMode()) close();
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  FSession->Close();
  QWidget::closeEvent(Event);
}

void TQtDialogs::ShowMessage(const std::string& Text, TMsgDlgType DialogType) {
  const QString text = QString::fromStdString(Text);
  switch (DialogType) {
    case TMsgDlgType::mtWarning: QMessageBox::warning(nullptr, "Relayster", text); break;
    case TMsgDlgType::mtError: QMessageBox::critical(nullptr, "Relayster", text); break;
    default: QMessageBox::information(nullptr, "Relayster", text); break;
  }
}

bool TQtDialogs::AskYesNo(const std::string& Text) {
  // No is the default button, so pressing Enter at once declines.
  return QMessageBox::question(nullptr, "Relayster", QString::fromStdString(Text), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}
