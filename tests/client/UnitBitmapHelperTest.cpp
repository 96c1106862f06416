/*
 * Checks the polar conversions and the axis drawings by reading back single pixels. The drawing
 * tests paint in red on a small QImage, then probe columns and rows just inside and just outside
 * the expected end of each line. The coordinates assume a 280 by 200 picture, whose centre is at
 * (140, 100).
 */
#include "UnitBitmapHelper.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

bool IsRed(const QImage& img, int x, int y) { return img.pixelColor(x, y) == QColor(Qt::red); }

bool RedInColumn(const QImage& img, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y)
    if (IsRed(img, x, y)) return true;
  return false;
}

bool RedInRow(const QImage& img, int y, int x0, int x1) {
  for (int x = x0; x <= x1; ++x)
    if (IsRed(img, x, y)) return true;
  return false;
}

// The fill is opaque blue, so a pixel with alpha 0 later proves that the drawing cleared the
// picture.
QImage Transparent(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::blue);
  return img;
}

}  // namespace

TEST(BitmapHelper, PolarAndCartesian) {
  const TPolar p = CartesianToPolar(0.0, 2.0);
  EXPECT_NEAR(p.Angle, std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(p.Radius, 2.0, 1e-12);
  const TPolar q = TBitmapHelper::CartesianToPolar(-3.0, -4.0);
  EXPECT_NEAR(q.Radius, 5.0, 1e-12);
  EXPECT_NEAR(q.Angle, std::atan2(-4.0, -3.0), 1e-12);
  // The angle goes in as degrees here, while CartesianToPolar gives radians.
  const QPointF c = PolarToCartesian(2.0, 90.0);
  EXPECT_NEAR(c.x(), 0.0, 1e-12);
  EXPECT_NEAR(c.y(), 2.0, 1e-12);
  const QPointF d = PolarToCartesian(1.0, 60.0);
  EXPECT_NEAR(d.x(), 0.5, 1e-12);
}

TEST(BitmapHelper, AxisCrossOn280By200) {
  // r = 100: along the axis 100/7 (about 14.3) on each side, across it 10.
  QImage img = Transparent(280, 200);
  DrawAxisCrossOnBitmap(img, 0.0, Qt::red, 1.0, true);
  EXPECT_EQ(img.pixelColor(5, 5).alpha(), 0);  // cleared to transparent black first
  // Column 153 lies within the 14.3 reach of the axis and column 156 beyond it; the few rows
  // around 100 leave room for where the pen falls.
  EXPECT_TRUE(RedInColumn(img, 140 + 13, 98, 101));
  EXPECT_TRUE(RedInColumn(img, 140 - 13, 98, 101));
  EXPECT_FALSE(RedInColumn(img, 140 + 16, 95, 105));
  EXPECT_FALSE(RedInColumn(img, 140 - 16, 95, 105));
  EXPECT_TRUE(RedInRow(img, 100 + 8, 138, 141));
  EXPECT_TRUE(RedInRow(img, 100 - 8, 138, 141));
  EXPECT_FALSE(RedInRow(img, 100 + 12, 135, 145));
  EXPECT_FALSE(RedInRow(img, 100 - 12, 135, 145));
}

TEST(BitmapHelper, AxisOf30DegreesRisesToTheRight) {
  QImage img = Transparent(280, 200);
  DrawAxisCrossOnBitmap(img, 30.0, Qt::red, 1.0, true);
  // 12 units along the axis: right and up on the screen.
  const double x = 140 + 12 * std::cos(std::numbers::pi / 6), y = 100 - 12 * std::sin(std::numbers::pi / 6);
  // x is about 150.4 and y is 94, so column 150 is probed on rows 93 to 95; the next check takes
  // the mirror image, rows 105 to 107, and must find nothing.
  EXPECT_TRUE(RedInColumn(img, static_cast<int>(x), static_cast<int>(y) - 1, static_cast<int>(y) + 1));
  EXPECT_FALSE(RedInColumn(img, static_cast<int>(x), static_cast<int>(200 - y) - 1, static_cast<int>(200 - y) + 1));
}

TEST(BitmapHelper, AxisLineAndClearing) {
  QImage img = Transparent(280, 200);
  DrawAxisOnBitmap(img, 90.0, Qt::red, false);
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::blue));  // not cleared
  // Vertical, half the smaller side (100) on each side of the centre.
  EXPECT_TRUE(RedInRow(img, 3, 138, 141));
  EXPECT_TRUE(RedInRow(img, 196, 138, 141));
  EXPECT_FALSE(RedInRow(img, 100, 0, 130));
  ClearBitmap(img, Qt::green);
  EXPECT_EQ(img.pixelColor(140, 100), QColor(Qt::green));
}

TEST(BitmapHelper, AxisCrossOnAPaintBox) {
  QImage img = Transparent(281, 201);
  img.fill(Qt::transparent);
  {
    // The painter must end before the pixels are read, hence the inner block.
    QPainter p(&img);
    DrawAxisCrossOnPaintBox(p, QSizeF(279.6, 199.6), 0.0, Qt::red, 1.0);  // rounded to 280 by 200
  }
  EXPECT_TRUE(RedInColumn(img, 140 + 13, 98, 101));
  EXPECT_FALSE(RedInColumn(img, 140 + 16, 95, 105));
}
