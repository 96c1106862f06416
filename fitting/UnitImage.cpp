#include "UnitImage.h"

#include <algorithm>
#include <cmath>

void TRgbaImage::SetSize(int AWidth, int AHeight, TAlphaColor Fill) {
  if (AWidth <= 0 || AHeight <= 0) {
    FWidth = FHeight = 0;
    FPixels.clear();
    return;
  }
  FWidth = AWidth;
  FHeight = AHeight;
  FPixels.assign(std::size_t(AWidth) * std::size_t(AHeight), Fill);
}

void TRgbaImage::Clear(TAlphaColor Color) { std::fill(FPixels.begin(), FPixels.end(), Color); }

TAlphaColor TRgbaImage::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  return ScanLine(Y)[X];
}

void TRgbaImage::SetPixel(int X, int Y, TAlphaColor Color) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  ScanLine(Y)[X] = Color;
}

namespace {

double HueToChannel(double P, double Q, double T) {
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T < 1.0 / 6) return P + (Q - P) * 6 * T;
  if (T < 0.5) return Q;
  if (T < 2.0 / 3) return P + (Q - P) * (2.0 / 3 - T) * 6;
  return P;
}

std::uint8_t ToByte(double V) { return std::uint8_t(std::lround(std::clamp(V, 0.0, 1.0) * 255.0)); }

}  // namespace

TAlphaColor HSLtoRGB(float H, float S, float L) {
  double h = std::isnan(H) ? 0.0 : double(H) - std::floor(double(H));
  double s = std::isnan(S) ? 0.0 : std::clamp(double(S), 0.0, 1.0);
  double l = std::isnan(L) ? 0.0 : std::clamp(double(L), 0.0, 1.0);
  if (s == 0) return MakeAlphaColor(ToByte(l), ToByte(l), ToByte(l));
  double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  double p = 2 * l - q;
  return MakeAlphaColor(ToByte(HueToChannel(p, q, h + 1.0 / 3)), ToByte(HueToChannel(p, q, h)),
                        ToByte(HueToChannel(p, q, h - 1.0 / 3)));
}
