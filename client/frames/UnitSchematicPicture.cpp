#include "UnitSchematicPicture.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

namespace {

// A picture drawn once per process and size: the fitting dialogs are made anew at every opening of a record, and
// rendering their drawings again was a good part of the opening.
template <typename F>
QPixmap Kept(const QString& Key, F&& Draw) {
  QPixmap pixmap;
  if (QPixmapCache::find(Key, &pixmap)) return pixmap;
  pixmap = Draw();
  QPixmapCache::insert(Key, pixmap);
  return pixmap;
}

QPixmap DrawSchematicPicture(const QString& Name, int Width, int Height) {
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

}  // namespace

QPixmap SchematicPicture(const QString& Name, int Width, int Height) {
  return Kept(QStringLiteral("schematic/%1/%2x%3").arg(Name).arg(Width).arg(Height),
              [&] { return DrawSchematicPicture(Name, Width, Height); });
}

QPixmap DecenteringDegreePicture(int Degree, int Direction, int Width, int Height) {
  return Kept(QStringLiteral("decentering/%1/%2/%3x%4").arg(Degree).arg(Direction).arg(Width).arg(Height), [&] {
    // Drawn on a 140 x 140 grid: the cornea of radius 64 around the centre, the ring's outer edge at 40 from its
    // own centre, so an offset up to 22 keeps it on the cornea.
    constexpr double Offsets[3] = {22, 13, 6};
    const double offset = Offsets[std::clamp(Degree, 1, 3) - 1];
    double dx = 1, dy = 0;
    if (Direction == 2) dx = 0, dy = 1;
    if (Direction == 3) dx = 0, dy = -1;
    if (Direction == 4) dx = dy = 1 / std::sqrt(2.0);
    const double cx = 70 + dx * offset, cy = 70 + dy * offset;
    QPixmap pixmap(Width, Height);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF size(140, 140);
    size.scale(Width, Height, Qt::KeepAspectRatio);
    painter.translate((Width - size.width()) / 2, (Height - size.height()) / 2);
    painter.scale(size.width() / 140, size.height() / 140);
    // The cornea, the red ring and the blue treatment zone around the ring's centre, the pupil dashed and the
    // cornea's centre crossed.
    painter.setPen(QPen(QColor(0x9a, 0xa3, 0xad), 1.5));
    painter.setBrush(QColor(0xee, 0xf1, 0xf4));
    painter.drawEllipse(QPointF(70, 70), 64, 64);
    painter.setPen(QPen(QColor(0xd7, 0x26, 0x1e), 8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(cx, cy), 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3b, 0x6f, 0xd8));
    painter.drawEllipse(QPointF(cx, cy), 31, 31);
    QPen dashed(QColor(0x44, 0x44, 0x44), 1);
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(70, 70), 22, 22);
    painter.setPen(QPen(QColor(0x22, 0x22, 0x22), 1.2));
    painter.drawLine(QPointF(70, 62), QPointF(70, 78));
    painter.drawLine(QPointF(62, 70), QPointF(78, 70));
    painter.end();
    return pixmap;
  });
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

TPictureLayout::TPictureLayout(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

void TPictureLayout::mousePressEvent(QMouseEvent* e) {
  QFrame::mousePressEvent(e);
  emit Clicked(this);
}

void ShowSchematicPictures(QWidget* Root) {
  for (QLabel* label : Root->findChildren<QLabel*>()) {
    const QVariant name = label->property("tessalunePicture");
    if (!name.isValid()) continue;
    const QSize size = label->minimumSize();
    label->setPixmap(SchematicPicture(name.toString(), size.width(), size.height()));
  }
}
