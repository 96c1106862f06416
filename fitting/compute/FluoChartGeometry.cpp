#include "FluoChartGeometry.h"

#include "UnitComputeTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

int RoundHalfEven(double Value) { return int(std::nearbyint(Value)); }

TChartElements ChartElements(int MA, int Count) {
  // The list holds the semi-meridians counter-clockwise from the keratometry axis, 128 per half turn; the
  // one opposite element k is k + 128 (a topography profile is not symmetric, so the mirror meridian
  // 127 - k is not the other half of this one).
  const int k = RoundHalfEven(double(MA) * 128.0 / 180.0);
  TChartElements e;
  e.Right = Count > 0 ? ((k % Count) + Count) % Count : 0;
  e.Left = Count > 0 ? ((k + Count / 2) % Count + Count) % Count : 0;
  return e;
}

TChartData ComputeChartData(const std::vector<TFluoData>& FluoDatas, int NbPoints, int MA) {
  TChartData d;
  if (NbPoints <= 0 || FluoDatas.empty()) return d;
  const int N = std::min<int>(NbPoints, int(ProfilePointCount));
  const TChartElements e = ChartElements(MA, int(FluoDatas.size()));
  const TFluo& left = FluoDatas[std::size_t(e.Left)].Fluo;
  const TFluo& right = FluoDatas[std::size_t(e.Right)].Fluo;
  d.X.assign(std::size_t(2 * N - 1), 0.0);
  d.Y.assign(std::size_t(2 * N - 1), 0.0);
  double last = std::numeric_limits<double>::quiet_NaN();
  auto take = [&last](float v) {
    if (!std::isnan(v)) last = v;
    return last;
  };
  // Left half from the centre outwards: index N - 2 holds point 1, index 0 point N - 1.
  for (int i = N - 2; i >= 0; --i) {
    const TFluoPoint& p = left[std::size_t(N - 1 - i)];
    d.X[std::size_t(i)] = -double(p.X);
    d.Y[std::size_t(i)] = take(p.Y);
  }
  for (int j = N - 1; j <= 2 * N - 2; ++j) {
    const TFluoPoint& p = right[std::size_t(j - N + 1)];
    d.X[std::size_t(j)] = double(p.X);
    d.Y[std::size_t(j)] = take(p.Y);
  }
  return d;
}

TPointerGeometry PointerGeometry(double X, double Y, double Width, double Height, int FluoKeraAxe) {
  TPointerGeometry g;
  g.X = X - Width / 2;
  g.Y = Height / 2 - Y;
  g.Radius = std::hypot(g.X, g.Y);
  g.Angle = std::atan2(g.Y, g.X);
  if (g.Angle < 0) g.Angle += 2 * std::numbers::pi;
  const int degrees = RoundHalfEven(g.Angle * 180.0 / std::numbers::pi);
  g.PictureAngle = degrees % 180;
  g.MA = ((g.PictureAngle - FluoKeraAxe) % 180 + 180) % 180;
  // The shown semi-meridian of MA points at MA + axis (0..179 from the axis); the pointer is on it when its
  // own direction from the axis is within that half turn.
  const int fromAxis = ((degrees - FluoKeraAxe) % 360 + 360) % 360;
  g.OnShownHalf = fromAxis < 180;
  return g;
}

std::optional<TPointerReading> ReadPointer(const TChartData& Chart, const TPointerGeometry& Pointer,
                                           double PictureWidth) {
  if (Chart.X.empty() || PictureWidth <= 0) return std::nullopt;
  const double edge = Chart.X.back();
  double p = 2 * edge * Pointer.Radius / PictureWidth;
  if (!Pointer.OnShownHalf) p = -p;
  if (!(std::fabs(p) <= edge)) return std::nullopt;
  std::size_t best = 0;
  double bestDiff = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < Chart.X.size(); ++i) {
    const double diff = std::fabs(Chart.X[i] - p);
    if (diff < bestDiff) {
      bestDiff = diff;
      best = i;
    }
  }
  TPointerReading r;
  r.Index = int(best);
  r.Distance = std::fabs(p);
  r.Thickness = Chart.Y[best];
  return r;
}

std::optional<std::uint32_t> FluoMessageColor(int Level) {
  switch (Level) {
    case 0: return 0xFFD3D3D3u;
    case 1: return 0xFF87CEEBu;
    case 2: return 0xFFFFD700u;
    case 3:
    case 4: return 0xFFDC143Cu;
    default: return std::nullopt;
  }
}

TFluoRegion FluoRegionOfClick(double Radius, double Width, bool SphericMode, int ChartMeridian) {
  if (Radius < Width / 4) return TFluoRegion::Central;
  if (SphericMode) return TFluoRegion::EdgeClearance;
  if (ChartMeridian < 45 || ChartMeridian > 134) return TFluoRegion::EdgeClearanceFlat;
  return TFluoRegion::EdgeClearanceSteep;
}
