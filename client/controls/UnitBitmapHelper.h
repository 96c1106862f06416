#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QImage;
class QPainter;

// Axis marks on pictures. Angles of axes are in degrees counted counter-clockwise on the screen;
// centres lie at half the width and half the height. The screen's y axis points down, so an
// axis of 30 degrees rises to the right.

struct TPolar {
  double Angle;  // radians
  double Radius;
};

TPolar CartesianToPolar(double X, double Y);
// (R cos A, R sin A) for an angle A in degrees.
QPointF PolarToCartesian(double R, double A);

void ClearBitmap(QImage& Bitmap, const QColor& Color);
// A line of width 1 through the centre at the axis angle, half as long as the smaller side on each
// side of the centre; the picture is cleared to transparent black first when asked.
void DrawAxisOnBitmap(QImage& Bitmap, double Axis, const QColor& Color, bool ClearFirst);
// With r half the smaller side: a segment along the axis of half-length r / 7 and one across it
// of half-length r / 10, both through the centre.
void DrawAxisCrossOnBitmap(QImage& Bitmap, double Axis, const QColor& Color, double Thickness, bool ClearFirst);
// The same cross on a widget's painter; the size is rounded to whole pixels first.
void DrawAxisCrossOnPaintBox(QPainter& Painter, const QSizeF& Size, double Axis, const QColor& Color, double Thickness);

struct TBitmapHelper {
  static TPolar CartesianToPolar(double X, double Y) { return ::CartesianToPolar(X, Y); }
};
