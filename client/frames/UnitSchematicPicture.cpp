#include "UnitSchematicPicture.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

// The pictures are compiled into this static library; its resource has to be registered by hand.
static void InitPictures() { Q_INIT_RESOURCE(pictures); }

namespace {
QString ResourcePath(const QString& Name) {
  static const bool registered = (InitPictures(), true);
  (void)registered;
  return QStringLiteral(":/pictures/") + Name + QStringLiteral(".svg");
}
}  // namespace

bool HasSchematicPicture(const QString& Name) { return QFile::exists(ResourcePath(Name)); }

QPixmap SchematicPicture(const QString& Name, int Width, int Height) {
  QPixmap pixmap(Width, Height);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QSvgRenderer renderer(ResourcePath(Name));
  if (renderer.isValid()) {
    // Keep the drawing's proportions, centred.
    QSizeF s = renderer.defaultSize();
    s.scale(Width, Height, Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF((Width - s.width()) / 2, (Height - s.height()) / 2, s.width(), s.height()));
  } else {
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, Width - 1, Height - 1);
    painter.drawText(QRect(0, 0, Width, Height), Qt::AlignCenter | Qt::TextWordWrap, Name);
  }
  return pixmap;
}

TPictureLayout::TPictureLayout(const QString& LayoutName, const QString& ImageName, const QString& PictureName,
                               int Width, int Height, QWidget* parent)
    : QFrame(parent) {
  setObjectName(LayoutName);
  setCursor(Qt::PointingHandCursor);
  FColumn = new QVBoxLayout(this);
  FColumn->setContentsMargins(4, 4, 4, 4);
  FColumn->setSpacing(2);
  FImage = new QLabel(this);
  FImage->setObjectName(ImageName);
  FImage->setPixmap(SchematicPicture(PictureName, Width, Height));
  FImage->setAlignment(Qt::AlignCenter);
  FColumn->addWidget(FImage, 0, Qt::AlignHCenter);
}

void TPictureLayout::mousePressEvent(QMouseEvent* e) {
  QFrame::mousePressEvent(e);
  emit Clicked(this);
}
