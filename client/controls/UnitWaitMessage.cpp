#include "UnitWaitMessage.h"

#include <QApplication>
#include <QLabel>

#include "UnitCommonTypes.h"

namespace {

// The window the practitioner works in: the active one, else the first one on screen. A dialog closed just before
// the call may still be the active one until the window system says otherwise: it is not on screen any more.
QWidget* WorkingWindow() {
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->isMinimized() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
      return w;
  return nullptr;
}

}  // namespace

TWaitMessage::TWaitMessage() = default;

TWaitMessage::~TWaitMessage() { Ended(); }

void TWaitMessage::Waited(std::chrono::milliseconds Waited) {
  if (Waited < Delay) return;
  if (!FCursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FCursor = true;
    // What a dialog closed just before the call covered is drawn again now: the window system's requests to
    // repaint it wait for the event loop, which does not run until the call ends.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !w->isMinimized()) w->repaint();
    if (QWidget* window = WorkingWindow()) {
      FLabel = new QLabel(QString::fromStdString(TranslateConstant("ServerState")), window);
      FLabel->setObjectName("LabelWaitMessage");
      FLabel->setAlignment(Qt::AlignCenter);
      FLabel->setMargin(24);
      FLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
      FLabel->setAutoFillBackground(true);
      FLabel->adjustSize();
      FLabel->move(window->rect().center() - FLabel->rect().center());
      FLabel->show();
      FLabel->raise();
    }
  }
  // Only painting: the frame, and whatever the windows had asked to repaint.
  if (FLabel) FLabel->repaint();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void TWaitMessage::Ended() {
  if (FLabel) {
    FLabel->hide();
    delete FLabel.data();
  }
  if (FCursor) {
    QApplication::restoreOverrideCursor();
    FCursor = false;
  }
}

QWidget* TWaitMessage::Shown() const { return FLabel.data(); }
