// The picture viewer: the axis cross by pixel probe, saving as PNG and JPEG read back, Escape, and the
// fluorescein picture opened from a frame without an axis.
#include "FrameTestHelpers.h"

#include "UnitFormViewTopography.h"
#include "UnitImage.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Checks the picture viewer through what it really renders, stores or copies, comparing pixels
// instead of asking the viewer what it drew. Plain white or two-coloured pictures go in through
// SetPicture. Shown then makes the window visible and grabs the picture area, and DarkNear and
// DarkPixels look for the cross in that grab, which on a white picture is the only dark thing. The
// saving and clipboard tests skip the grab and read the picture back from the file or the
// clipboard. The last test reaches the viewer through a frame's signal while the viewer runs
// modally.
QImage White(int Size = 496) {
  QImage img(Size, Size, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// Whether a dark pixel lies within one pixel of (X, Y).
bool DarkNear(const QImage& Img, double X, double Y) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      // The point must lie at least one pixel inside the image, as QImage::pixel gives no usable
      // colour outside it. The limit of 60 per channel still accepts a line pixel softened by
      // antialiasing.
      const QRgb p = Img.pixel(int(std::lround(X)) + dx, int(std::lround(Y)) + dy);
      if (qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60) return true;
    }
  return false;
}

int DarkPixels(const QImage& Img) {
  int n = 0;
  for (int y = 0; y < Img.height(); ++y)
    for (int x = 0; x < Img.width(); ++x) {
      const QRgb p = Img.pixel(x, y);
      if (qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60) ++n;
    }
  return n;
}

QImage Shown(TFormViewTopography& Viewer) {
  Viewer.show();
  // Pending show and layout events are handled before the grab, and the fixed RGB32 format lets
  // pixels be compared directly with qRgb values.
  QApplication::processEvents();
  return Viewer.ImageTopography()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(ViewTopography, AxisCrossDrawnAtTheAxis) {
  TFormViewTopography viewer;
  viewer.SetPicture(White());
  viewer.SetAxis(12);
  const QImage img = Shown(viewer);
  const double cx = img.width() / 2.0, cy = img.height() / 2.0;
  const double r = std::min(img.width(), img.height()) / 2.0;
  // Image y grows downwards, so the sine is subtracted to turn counterclockwise. With a 496-pixel
  // grab r is 248, and 0.6 of the r / 7 arm is about 21 pixels, which puts the first probe near
  // (269, 244).
  const double a = 12 * std::numbers::pi / 180, b = 102 * std::numbers::pi / 180;
  // Along the axis (half-length r / 7) and across it (r / 10); nothing beyond either.
  EXPECT_TRUE(DarkNear(img, cx + 0.6 * r / 7 * std::cos(a), cy - 0.6 * r / 7 * std::sin(a)));
  EXPECT_TRUE(DarkNear(img, cx - 0.6 * r / 7 * std::cos(a), cy + 0.6 * r / 7 * std::sin(a)));
  EXPECT_TRUE(DarkNear(img, cx + 0.6 * r / 10 * std::cos(b), cy - 0.6 * r / 10 * std::sin(b)));
  // The mirrored angle, near (269, 252), would be dark if the cross turned the wrong way.
  EXPECT_FALSE(DarkNear(img, cx + 0.6 * r / 7 * std::cos(-a), cy - 0.6 * r / 7 * std::sin(-a)));
  EXPECT_FALSE(DarkNear(img, cx + 1.5 * r / 7 * std::cos(a), cy - 1.5 * r / 7 * std::sin(a)));
}

TEST(ViewTopography, NoCrossWithoutAnAxis) {
  for (float axis : {-1.0f, -5.0f, NaNf}) {
    TFormViewTopography viewer;
    viewer.SetPicture(White());
    viewer.SetAxis(axis);
    // A negative axis is read back as NaN, the same as one that was never a number.
    EXPECT_TRUE(std::isnan(viewer.Axis()));
    EXPECT_EQ(DarkPixels(Shown(viewer)), 0) << axis;
  }
  // Axis 0 is an axis.
  TFormViewTopography viewer;
  viewer.SetPicture(White());
  viewer.SetAxis(0);
  EXPECT_GT(DarkPixels(Shown(viewer)), 10);
}

TEST(ViewTopography, SavesPngAndJpegThatReadBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage picture(120, 80, QImage::Format_RGB32);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) picture.setPixel(x, y, qRgb(x * 2, y * 3, 100));
  // The colour ramps end at 238 and 237, so no channel overflows.
  TFormViewTopography viewer;
  viewer.SetPicture(picture);
  QString error;
  ASSERT_TRUE(viewer.SaveToFile(dir.filePath("a.png"), &error)) << error.toStdString();
  QImage png(dir.filePath("a.png"));
  ASSERT_EQ(png.size(), picture.size());
  EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), picture);

  ASSERT_TRUE(viewer.SaveToFile(dir.filePath("b.JPG"), &error)) << error.toStdString();
  QImage jpg(dir.filePath("b.JPG"), "JPEG");
  ASSERT_EQ(jpg.size(), picture.size());
  // JPEG is lossy, so the pixel is compared within 12 levels: 60 * 2 and 40 * 3 both give 120. The
  // PNG must match exactly.
  EXPECT_NEAR(qRed(jpg.pixel(60, 40)), 120, 12);
  EXPECT_NEAR(qGreen(jpg.pixel(60, 40)), 120, 12);

  // No extension: a JPEG under the name with ".jpg".
  ASSERT_TRUE(viewer.SaveToFile(dir.filePath("topography"), &error));
  EXPECT_FALSE(QImage(dir.filePath("topography.jpg"), "JPEG").isNull());
  // Another extension is refused with a message, and nothing is written.
  EXPECT_FALSE(viewer.SaveToFile(dir.filePath("c.bmp"), &error));
  EXPECT_TRUE(error.contains("bmp"));
  EXPECT_FALSE(QFile::exists(dir.filePath("c.bmp")));
  // A folder that does not exist.
  EXPECT_FALSE(viewer.SaveToFile(dir.filePath("none/d.png"), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(ViewTopography, ShowsThePictureEnlargedInItsProportions) {
  QImage small(248, 124, QImage::Format_RGB32);
  for (int y = 0; y < small.height(); ++y)
    for (int x = 0; x < small.width(); ++x) small.setPixel(x, y, x < 124 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
  TFormViewTopography viewer;
  viewer.SetPicture(small);
  const QImage img = Shown(viewer);
  EXPECT_EQ(img.size(), QSize(496, 248));
  // The picture is doubled, so (100, 100) comes from (50, 50) in the red half and (400, 200) from
  // (200, 100) in the blue one, both far from the seam.
  EXPECT_EQ(img.pixel(100, 100), qRgb(200, 0, 0));
  EXPECT_EQ(img.pixel(400, 200), qRgb(0, 0, 200));
}

TEST(ViewTopography, CopiesThePictureToTheClipboard) {
  TFormViewTopography viewer;
  QImage picture = White(40);
  picture.setPixel(3, 4, qRgb(1, 2, 3));
  viewer.SetPicture(picture);
  ASSERT_TRUE(viewer.ButtonClipboard()->isEnabled());
  viewer.ButtonClipboard()->click();
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  // The copy keeps the picture's own 40 by 40 pixels, not the size it is displayed at.
  EXPECT_EQ(copied.size(), QSize(40, 40));
  EXPECT_EQ(copied.pixel(3, 4), qRgb(1, 2, 3));
}

TEST(ViewTopography, EscapeCloses) {
  TFormViewTopography viewer;
  viewer.SetPicture(White(50));
  viewer.show();
  ASSERT_TRUE(viewer.isVisible());
  QTest::keyClick(&viewer, Qt::Key_Escape);
  EXPECT_FALSE(viewer.isVisible());
  EXPECT_EQ(viewer.windowTitle(), "Topographie");
}

TEST(ViewTopography, TheFluoresceinPictureOpensWithoutAxis) {
  TestServices services;
  TClientServicesScope scope(services);
  TestFirstFrame frame;
  frame.SetImageFluo(std::make_shared<const TRgbaImage>(496, 496, 0xFF00AA00), "", leNormal);
  QString title;
  float axis = 0;
  QSize size;
  QRgb centre = 0;
  // The timer must be set before the signal: the emit returns only once the modal viewer closes,
  // so the lambda runs inside the viewer's event loop, reads its state and closes it.
  QTimer::singleShot(0, [&] {
    if (auto* v = qobject_cast<TFormViewTopography*>(QApplication::activeModalWidget())) {
      title = v->windowTitle();
      axis = v->Axis();
      size = v->Picture().size();
      centre = v->Picture().pixel(248, 248);
      v->close();
    }
  });
  emit frame.ImageFluo()->DoubleClicked();
  EXPECT_EQ(title, "Image fluo");
  // Axis started at 0, so NaN here also proves that the lambda found the viewer.
  EXPECT_TRUE(std::isnan(axis));
  EXPECT_EQ(size, QSize(496, 496));
  EXPECT_EQ(centre, qRgb(0, 0xAA, 0));
}

}  // namespace
