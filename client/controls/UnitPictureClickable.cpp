/*
 * Turns mouse events on a label into click signals, and attaches or removes the single handler
 * that answers them. It also dresses a label as the empty frame shown when there is no topography.
 */
#include "UnitPictureClickable.h"

#include "UnitCommonTypes.h"

#include <QColor>
#include <QMouseEvent>

namespace {
const char* const HandlerObjectName = "PictureClickHandler";
}

TClickablePicture::TClickablePicture(QWidget* parent) : QLabel(parent) {}

void TClickablePicture::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // A label that took the press also gets the release when the pointer has left it, so the
  // position is checked: dragging off the picture cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

void TClickablePicture::mouseDoubleClickEvent(QMouseEvent* e) {
  QLabel::mouseDoubleClickEvent(e);
  // Qt delivers the two releases of a double click as well, so Clicked can be emitted both before
  // and after this signal.
  if (e->button() == Qt::LeftButton) emit DoubleClicked();
}

void MakePictureClickable(TClickablePicture* Picture, std::function<void()> Handler) {
  const bool fluo = Picture->objectName().toLower().contains(QLatin1String("fluo"));
  Picture->setToolTip(
      QString::fromStdString(TranslateConstant(fluo ? "ClickPictureSelectText" : "ClickPictureEnlarge")));
  Picture->setCursor(Qt::PointingHandCursor);
  // One click handler at a time, as the original's click event: its connection lives in a child
  // object that the next call replaces.
  delete Picture->findChild<QObject*>(QLatin1String(HandlerObjectName), Qt::FindDirectChildrenOnly);
  // An empty Handler still gets the hint and the cursor, but no connection: calling an empty
  // std::function would throw.
  if (!Handler) return;
  auto* holder = new QObject(Picture);
  holder->setObjectName(QLatin1String(HandlerObjectName));
  QObject::connect(Picture, &TClickablePicture::Clicked, holder, [Handler] { Handler(); });
}

void ResetPictureClickable(TClickablePicture* Picture) {
  Picture->setToolTip(QString());
  Picture->unsetCursor();
  delete Picture->findChild<QObject*>(QLatin1String(HandlerObjectName), Qt::FindDirectChildrenOnly);
}

// The colours enter the sheet without their alpha byte, as QColor::name() gives #rrggbb:
// 0xFFF4F6F8 becomes #f4f6f8.
void ShowNoTopography(QLabel* Picture) {
  Picture->clear();
  Picture->setAlignment(Qt::AlignCenter);
  Picture->setWordWrap(true);
  Picture->setText(QString::fromStdString(TranslateConstant("NoTopography")));
  // The border and background fall behind a picture once one is shown.
  Picture->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; }")
                             .arg(QColor::fromRgba(EmptyPictureBackground).name(),
                                  QColor::fromRgba(EmptyPictureBorder).name(),
                                  QColor::fromRgba(EmptyPictureText).name()));
}
