// The geometry of the fluorescein picture and its chart, without a window: which profiles make the chart of a
// meridian, where the pointer lies, the tear height under it and the region a click chooses.

#include "FluoChartGeometry.h"
#include "../FluoProfileFixtures.h"
#include "ComputeTestHelpers.h"
#include "UnitComputeOrthok.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitVuskCompute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Chart data

struct ChartCase {
  int MA;
  int NbPoints;
};

class ChartDataTable : public ::testing::TestWithParam<ChartCase> {};

TEST_P(ChartDataTable, HalvesComeFromTheShownAndTheOppositeSemiMeridian) {
  const auto [ma, n] = GetParam();
  const auto profiles = EncodedProfiles();
  const TChartData d = ComputeChartData(profiles, n, ma);
  if (n == 0) {
    EXPECT_TRUE(d.X.empty());
    EXPECT_TRUE(d.Y.empty());
    return;
  }
  ASSERT_EQ(d.X.size(), std::size_t(2 * n - 1));
  ASSERT_EQ(d.Y.size(), std::size_t(2 * n - 1));
  const int k = RoundHalfEven(ma * 128.0 / 180.0);
  const int opposite = (k + 128) % 256;
  for (int i = 0; i <= n - 2; ++i) {
    const int point = n - 1 - i;
    EXPECT_FLOAT_EQ(float(d.X[std::size_t(i)]), -float(point) * 0.2f) << i;
    EXPECT_EQ(d.Y[std::size_t(i)], opposite * 100 + point) << i;
  }
  for (int j = n - 1; j <= 2 * n - 2; ++j) {
    const int point = j - n + 1;
    EXPECT_FLOAT_EQ(float(d.X[std::size_t(j)]), float(point) * 0.2f) << j;
    EXPECT_EQ(d.Y[std::size_t(j)], k * 100 + point) << j;
  }
}

INSTANTIATE_TEST_SUITE_P(MAxNbPoints, ChartDataTable,
                         ::testing::Values(ChartCase{0, 0}, ChartCase{45, 0}, ChartCase{0, 26}, ChartCase{45, 26},
                                           ChartCase{90, 31}, ChartCase{179, 31}, ChartCase{0, 36}, ChartCase{179, 36},
                                           ChartCase{90, 36}, ChartCase{45, 31}));

TEST(ChartData, ElementsOfTheTwoHalves) {
  // k = Round(MA * 128 / 180), ties to even: 45 -> 32, 90 -> 64, 179 -> 127 (127.29), 1 -> 1 (0.71).
  EXPECT_EQ(ChartElements(0, 256).Right, 0);
  EXPECT_EQ(ChartElements(0, 256).Left, 128);
  EXPECT_EQ(ChartElements(45, 256).Left, 160);
  EXPECT_EQ(ChartElements(90, 256).Right, 64);
  EXPECT_EQ(ChartElements(179, 256).Right, 127);
  EXPECT_EQ(ChartElements(179, 256).Left, 255);
  EXPECT_EQ(ChartElements(1, 256).Right, 1);
}

TEST(ChartData, ANaNThicknessTakesTheLastValueWrittenWalkingOutwards) {
  auto profiles = EncodedProfiles();
  // MA 0: right half from element 0, left half from element 128.
  profiles[128].Fluo[1].Y = NaNf;  // the first value written: nothing before it
  profiles[128].Fluo[2].Y = 7;
  profiles[128].Fluo[3].Y = NaNf;
  profiles[128].Fluo[4].Y = NaNf;
  profiles[0].Fluo[0].Y = NaNf;  // the centre carries on from the outer end of the left half
  profiles[0].Fluo[6].Y = NaNf;
  const int n = 26;
  const TChartData d = ComputeChartData(profiles, n, 0);
  auto left = [&](int point) { return d.Y[std::size_t(n - 1 - point)]; };
  auto right = [&](int point) { return d.Y[std::size_t(n - 1 + point)]; };
  EXPECT_TRUE(std::isnan(left(1)));
  EXPECT_EQ(left(2), 7);
  EXPECT_EQ(left(3), 7);
  EXPECT_EQ(left(4), 7);
  EXPECT_EQ(left(5), 12805);
  EXPECT_EQ(right(0), 128 * 100 + 25);
  EXPECT_EQ(right(5), 5);
  EXPECT_EQ(right(6), 5);
  EXPECT_EQ(right(7), 7);
}

// The opposite half of the chart is the semi-meridian the picture draws on the other side of the centre. A
// topography makes the two halves of a meridian differ: the lower half of this cornea is steeper.
TEST(ChartData, TheLeftHalfIsWhatThePictureShowsOppositeTheShownSemiMeridian) {
  LoadCatalogOnce();
  TValuesIN v = ExampleEye(lmVOKM);
  v.UseTopoData = true;
  v.KeraAxe = 0;
  for (std::size_t e = 0; e < 256; ++e) {
    const double R = e < 128 ? 7.8 : 7.3;
    for (std::size_t j = 0; j < 34; ++j) {
      const double r = double(j) * 0.2;
      const double z = r < R ? R - std::sqrt(R * R - r * r) : R;
      v.TopoRadius[e][j] = float(r * 100000);
      v.TopoHeights[e][j] = float(z * 1000 * 100);
    }
  }
  TComputeLensOrthok lens(v);
  TRgbaImage picture;
  lens.ComputeFluo(128, picture);
  ASSERT_EQ(lens.DatasFluo.size(), 256u);
  const int n = FluoPointCount(lmVOKM);
  // MA 90: the shown semi-meridian points up (element 64), its opposite down (element 192); the mirror element
  // 127 - 64 = 63 lies on the upper side.
  const TChartData d = ComputeChartData(lens.DatasFluo, n, 90);
  const double edge = d.X.back();
  const int half = picture.Width() / 2;
  int compared = 0;
  for (int i = 1; i < n - 2; i += 3) {
    const double distance = -d.X[std::size_t(n - 1 - i)];  // left-half point i
    const int px = int(std::lround(distance * picture.Width() / (2 * edge)));
    const double rho = px * 2 * edge / picture.Width();
    const TAlphaColor below = picture.Pixel(half, half + px);
    EXPECT_EQ(below, FluoColor(ProfileValueAt(lens.DatasFluo[192], float(rho)))) << i;
    ++compared;
  }
  EXPECT_GT(compared, 5);
  // The two halves differ here, so reading the mirror element would have drawn the wrong side.
  double largest = 0;
  for (int i = 1; i < n; ++i)
    largest =
        std::max(largest, std::fabs(double(lens.DatasFluo[63].Fluo[std::size_t(i)].Y) - d.Y[std::size_t(n - 1 - i)]));
  EXPECT_GT(largest, 5.0);
  for (int i = 1; i < n; ++i)
    EXPECT_FLOAT_EQ(float(d.Y[std::size_t(n - 1 - i)]), lens.DatasFluo[192].Fluo[std::size_t(i)].Y);
}

// ---------------------------------------------------------------------------------------------------------
// Pointer geometry

struct PointerCase {
  double X, Y;
  int KeraAxe;
  int PictureAngle;
  int MA;
  bool OnShownHalf;
  double Radius;
};

class PointerTable : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerTable, PixelToMeridianAndRadius) {
  const PointerCase c = GetParam();
  const TPointerGeometry g = PointerGeometry(c.X, c.Y, 248, 248, c.KeraAxe);
  EXPECT_EQ(g.PictureAngle, c.PictureAngle);
  EXPECT_EQ(g.MA, c.MA);
  EXPECT_EQ(g.OnShownHalf, c.OnShownHalf);
  EXPECT_NEAR(g.Radius, c.Radius, 1e-9);
  EXPECT_NEAR(g.X, c.X - 124, 1e-9);
  EXPECT_NEAR(g.Y, 124 - c.Y, 1e-9);
  EXPECT_GE(g.Angle, 0);
  EXPECT_LT(g.Angle, 2 * std::numbers::pi);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, PointerTable,
    ::testing::Values(PointerCase{224, 124, 0, 0, 0, true, 100},     // right of the centre
                      PointerCase{124, 24, 0, 90, 90, true, 100},    // above
                      PointerCase{24, 124, 0, 0, 0, false, 100},     // left: 180 degrees, the opposite half
                      PointerCase{124, 224, 0, 90, 90, false, 100},  // below: 270 degrees
                      PointerCase{174, 74, 0, 45, 45, true, std::hypot(50, 50)},
                      PointerCase{174, 74, 30, 45, 15, true, std::hypot(50, 50)},
                      PointerCase{174, 74, 60, 45, 165, false, std::hypot(50, 50)},  // 45 is before the axis
                      PointerCase{74, 174, 170, 45, 55, true, std::hypot(50, 50)},   // 225 degrees, axis 170
                      PointerCase{224, 124.5, 0, 0, 0, true, std::hypot(100, 0.5)},  // 359.7 rounds to 360: 0
                      PointerCase{124, 124, 0, 0, 0, true, 0}));

TEST(PointerGeometry, RoundingIsHalfToEven) {
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(179.5), 180);
}

TEST(PointerReading, TheNearestPointOfTheHalfUnderThePointer) {
  const TChartData d = ComputeChartData(EncodedProfiles(), 26, 0);  // edge 5.0 mm
  // 50 px right of the centre of a 248 px picture: 2 * 5 * 50 / 248 = 2.016 mm, nearest point 10 (2.0 mm).
  const auto right = ReadPointer(d, PointerGeometry(174, 124, 248, 248, 0), 248);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->Thickness, 10);
  EXPECT_NEAR(right->Distance, 2.0161, 1e-3);
  // The same distance left of the centre reads the opposite semi-meridian.
  const auto left = ReadPointer(d, PointerGeometry(74, 124, 248, 248, 0), 248);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->Thickness, 12810);
  // At the edge and beyond it; no chart, no picture.
  EXPECT_TRUE(ReadPointer(d, PointerGeometry(248, 124, 248, 248, 0), 248));
  EXPECT_FALSE(ReadPointer(d, PointerGeometry(124 + 125, 124, 248, 248, 0), 248));
  EXPECT_FALSE(ReadPointer(TChartData{}, PointerGeometry(174, 124, 248, 248, 0), 248));
  EXPECT_FALSE(ReadPointer(d, PointerGeometry(174, 124, 248, 248, 0), 0));
}

TEST(FluoMessage, ColourOfEachLevel) {
  EXPECT_EQ(FluoMessageColor(0), 0xFFD3D3D3u);
  EXPECT_EQ(FluoMessageColor(1), 0xFF87CEEBu);
  EXPECT_EQ(FluoMessageColor(2), 0xFFFFD700u);
  EXPECT_EQ(FluoMessageColor(3), 0xFFDC143Cu);
  EXPECT_EQ(FluoMessageColor(4), 0xFFDC143Cu);
  EXPECT_EQ(FluoMessageColor(5), std::nullopt);
}

// Central within a quarter of the width whatever the meridian; outside, the spherical mode's edge clearance,
// else the flat meridian below 45 or above 134 degrees and the steep one between.
TEST(FluoRegion, AClickChoosesTheRegionOfTheAnalysis) {
  struct Case {
    double Radius;
    bool Spheric;
    int Meridian;
    TFluoRegion Region;
  };
  const Case cases[] = {
      {61.9, false, 90, TFluoRegion::Central},
      {61.9, true, 0, TFluoRegion::Central},
      {62.0, true, 90, TFluoRegion::EdgeClearance},
      {62.0, false, 44, TFluoRegion::EdgeClearanceFlat},
      {62.0, false, 45, TFluoRegion::EdgeClearanceSteep},
      {100, false, 134, TFluoRegion::EdgeClearanceSteep},
      {100, false, 135, TFluoRegion::EdgeClearanceFlat},
      {100, false, 0, TFluoRegion::EdgeClearanceFlat},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FluoRegionOfClick(c.Radius, 248, c.Spheric, c.Meridian), c.Region)
        << c.Radius << " " << c.Spheric << " " << c.Meridian;
}

}  // namespace
