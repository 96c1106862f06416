#pragma once
// The geometry of the fluorescein picture and its tear-film chart: which profiles make the chart of a meridian,
// where the pointer lies over the picture, the tear height under it and the region a click chooses. Plain
// numbers only: the lens frames draw and label what these answer.

#include <cstdint>
#include <optional>
#include <vector>

struct TFluoData;

// Round half to even, as every rounding of the lens frames.
int RoundHalfEven(double Value);

// The chart of one meridian from the profiles: MA the meridian relative to the keratometry axis (0..179),
// NbPoints the points per semi-meridian in use. Empty arrays when NbPoints is 0 or there are no profiles.
// Otherwise 2 NbPoints - 1 values each: the left half (negative distances, outer point first) from the
// semi-meridian opposite the shown one, the right half from the shown one (k = Round(MA * 128 / 180)).
// A thickness that is not a number takes the last value written, walking outwards from the centre.
struct TChartData {
  std::vector<double> X;
  std::vector<double> Y;
};
TChartData ComputeChartData(const std::vector<TFluoData>& FluoDatas, int NbPoints, int MA);
// The list elements the two halves of the chart of MA are read from (right: the shown semi-meridian;
// left: the opposite one), for a list of Count semi-meridians.
struct TChartElements {
  int Right = 0;
  int Left = 0;
};
TChartElements ChartElements(int MA, int Count);

// Where the pointer lies over the picture: X, Y relative to the picture centre (x to the right, y upwards),
// polar angle (0..2 pi) and radius in pixels, the picture angle in whole degrees (0..179) and the chart
// meridian relative to the keratometry axis.
struct TPointerGeometry {
  double X = 0;
  double Y = 0;
  double Angle = 0;
  double Radius = 0;
  int PictureAngle = 0;
  int MA = 0;
  // The pointer lies on the shown semi-meridian of MA (right half of the chart), not on its opposite.
  bool OnShownHalf = true;
};
TPointerGeometry PointerGeometry(double X, double Y, double Width, double Height, int FluoKeraAxe);
// The tear height under the pointer: nullopt when the chart is empty or the pointer lies beyond the outermost
// point; else the chart index and the distance in mm.
struct TPointerReading {
  int Index = 0;
  double Distance = 0;  // mm from the centre, not signed
  double Thickness = 0;
};
std::optional<TPointerReading> ReadPointer(const TChartData& Chart, const TPointerGeometry& Pointer,
                                           double PictureWidth);

// Colour of the fluorescein message for its level (0 .. 4); nullopt above critical (the label keeps its colour).
std::optional<std::uint32_t> FluoMessageColor(int Level);

// The fluorescein analysis region a click on the picture chooses.
enum class TFluoRegion { Central, EdgeClearance, EdgeClearanceFlat, EdgeClearanceSteep };
// The region of a click at Radius pixels from the centre of a picture Width wide: central within a quarter of
// the width; else the edge clearance of the spherical mode, or the meridian's (flat below 45 or above 134).
TFluoRegion FluoRegionOfClick(double Radius, double Width, bool SphericMode, int ChartMeridian);
