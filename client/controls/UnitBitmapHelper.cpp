/*
 * Draws axis marks on images and widgets, as one full line or as a small cross, from segments that
 * run through the centre. The drawing functions open a painter or borrow the caller's, DrawCross
 * sets the pen and the scale, and AxisSegment gets its end points from PolarToCartesian.
 * Antialiasing is off and the caps are flat, so a mark has hard edges.
 */
#include "UnitBitmapHelper.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The segment through the centre along an axis of the screen, half-length h on each side.
QLineF AxisSegment(QPointF centre, double axis, double h) {
  // The sign flips because y grows downwards: axis 30 with h = 10 gives d of about (8.7, -5), so
  // centre + d is the upper right end.
  const QPointF d = PolarToCartesian(h, -axis);
  return QLineF(centre - d, centre + d);
}

void DrawCross(QPainter& p, double width, double height, double axis, const QColor& color, double thickness) {
  const QPointF centre(width / 2.0, height / 2.0);
  const double r = std::min(width, height) / 2.0;
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(color, thickness);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  // In a 140 by 200 picture r is 70, so this arm reaches 10 pixels each side and the next one 7.
  p.drawLine(AxisSegment(centre, axis, r / 7.0));
  p.drawLine(AxisSegment(centre, axis + 90.0, r / 10.0));
}

}  // namespace

// The angle comes back in radians, while PolarToCartesian takes degrees: convert before feeding
// one to the other.
TPolar CartesianToPolar(double X, double Y) { return {std::atan2(Y, X), std::sqrt(X * X + Y * Y)}; }

QPointF PolarToCartesian(double R, double A) {
  const double rad = A * std::numbers::pi / 180.0;
  return {R * std::cos(rad), R * std::sin(rad)};
}

void ClearBitmap(QImage& Bitmap, const QColor& Color) { Bitmap.fill(Color); }

void DrawAxisOnBitmap(QImage& Bitmap, double Axis, const QColor& Color, bool ClearFirst) {
  if (ClearFirst) ClearBitmap(Bitmap, QColor(0, 0, 0, 0));
  QPainter p(&Bitmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(Color, 1.0);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  const QPointF centre(Bitmap.width() / 2.0, Bitmap.height() / 2.0);
  p.drawLine(AxisSegment(centre, Axis, std::min(Bitmap.width(), Bitmap.height()) / 2.0));
}

void DrawAxisCrossOnBitmap(QImage& Bitmap, double Axis, const QColor& Color, double Thickness, bool ClearFirst) {
  if (ClearFirst) ClearBitmap(Bitmap, QColor(0, 0, 0, 0));
  QPainter p(&Bitmap);
  DrawCross(p, Bitmap.width(), Bitmap.height(), Axis, Color, Thickness);
}

void DrawAxisCrossOnPaintBox(QPainter& Painter, const QSizeF& Size, double Axis, const QColor& Color,
                             double Thickness) {
  // DrawCross changes the pen and the antialiasing hint, which the caller's painter must get back.
  Painter.save();
  DrawCross(Painter, std::round(Size.width()), std::round(Size.height()), Axis, Color, Thickness);
  Painter.restore();
}
