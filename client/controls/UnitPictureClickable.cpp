#include "UnitPictureClickable.h"

#include "UnitCommonTypes.h"

#include <QMouseEvent>

namespace {
const char* const HandlerObjectName = "PictureClickHandler";
}

TClickablePicture::TClickablePicture(QWidget* parent) : QLabel(parent) {}

void TClickablePicture::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

void TClickablePicture::mouseDoubleClickEvent(QMouseEvent* e) {
  QLabel::mouseDoubleClickEvent(e);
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
