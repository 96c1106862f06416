#include "UnitSchematicPicture.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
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

QPixmap DecenteringDegreePicture(int Degree, int Direction, int Width, int Height) {
  // Drawn on a 140 x 140 grid: the cornea of radius 64 around the centre, the ring's outer edge at 40 from its
  // own centre, so an offset up to 22 keeps it on the cornea.
  constexpr double Offsets[3] = {22, 13, 6};
  const double offset = Offsets[std::clamp(Degree, 1, 3) - 1];
  double dx = 1, dy = 0;
  if (Direction == 2) dx = 0, dy = 1;
  if (Direction == 3) dx = 0, dy = -1;
  if (Direction == 4) dx = dy = 1 / std::sqrt(2.0);
  const double cx = 70 + dx * offset, cy = 70 + dy * offset;
  const QString svg =
      QStringLiteral(
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"140\" height=\"140\" viewBox=\"0 0 140 140\">"
          "<circle cx=\"70\" cy=\"70\" r=\"64\" fill=\"#eef1f4\" stroke=\"#9aa3ad\" stroke-width=\"1.5\"/>"
          "<circle cx=\"%1\" cy=\"%2\" r=\"36\" fill=\"none\" stroke=\"#d7261e\" stroke-width=\"8\"/>"
          "<circle cx=\"%1\" cy=\"%2\" r=\"31\" fill=\"#3b6fd8\"/>"
          "<circle cx=\"70\" cy=\"70\" r=\"22\" fill=\"none\" stroke=\"#444\" stroke-width=\"1\" "
          "stroke-dasharray=\"3 3\"/>"
          "<line x1=\"70\" y1=\"62\" x2=\"70\" y2=\"78\" stroke=\"#222\" stroke-width=\"1.2\"/>"
          "<line x1=\"62\" y1=\"70\" x2=\"78\" y2=\"70\" stroke=\"#222\" stroke-width=\"1.2\"/></svg>")
          .arg(cx, 0, 'f', 1)
          .arg(cy, 0, 'f', 1);
  QPixmap pixmap(Width, Height);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QSvgRenderer renderer(svg.toUtf8());
  QSizeF size(140, 140);
  size.scale(Width, Height, Qt::KeepAspectRatio);
  renderer.render(&painter,
                  QRectF((Width - size.width()) / 2, (Height - size.height()) / 2, size.width(), size.height()));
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
