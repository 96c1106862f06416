// Our keratometry library, loaded and called the way the programs do it, on synthetic corneas.

#include "UnitCallEcc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TCornea {
  double RFlat, RSteep;  // apical radii, mm
  double EFlat, ESteep;
  double FlatAxis;  // degrees
};

// Sagittal height of a biconic whose principal meridians are conics of the given radii and eccentricities.
double Sag(const TCornea& C, double R, double AngleDeg) {
  // Turns the polar point into coordinates along the flat meridian (x) and the steep one (y).
  double phi = (AngleDeg - C.FlatAxis) * std::numbers::pi / 180;
  double x = R * std::cos(phi), y = R * std::sin(phi);
  double cx = 1 / C.RFlat, cy = 1 / C.RSteep;
  double px = 1 - C.EFlat * C.EFlat, py = 1 - C.ESteep * C.ESteep;
  double num = cx * x * x + cy * y * y;
  // For a sphere of 7.8 mm at 3 mm from the axis this gives 1.1538 / (1 + 0.9231) = 0.6 mm. Beyond
  // the surface's edge the root is of a negative number and the result is NaN, which WriteCornea
  // handles.
  return num / (1 + std::sqrt(1 - px * cx * cx * x * x - py * cy * cy * y * y));
}

class KeratometryStandIn : public ::testing::Test {
 protected:
  fs::path Dir;
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's files.
    Dir = fs::temp_directory_path() / ("tessalune-ecc-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // The grid file layout the client writes: values scaled by 100,000, rounded, written with 4 decimals.
  std::string WriteGrid(const std::string& Name, const std::vector<int>& Cells) {
    std::string text;
    char buf[32];
    // One line for each of 256 semi-meridians, with 34 comma-separated rings; Cells holds them
    // line after line.
    for (int k = 0; k < 256; ++k) {
      for (int n = 0; n < 34; ++n) {
        double v = Cells[34 * k + n] / 100000.0;
        // The extra blank stands where a minus sign would be, so columns line up: 785000 is
        // written as three blanks and 7.8500, -10 as two blanks and -0.0001.
        std::snprintf(buf, sizeof buf, "%s  %.4f", v >= 0 ? " " : "", v);
        text += buf;
        if (n < 33) text += ',';
      }
      text += "\r\n";
    }
    fs::path p = Dir / Name;
    // The unnamed stream closes at the end of the statement, so the file is complete before its
    // path is returned. Binary mode keeps the line ends as built.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  // Writes a matching pair of grids and returns their paths through the two string parameters.
  // Neighbouring semi-meridians are 1.40625 degrees apart, and with the default spacing ring 33
  // lies at 4.95 mm.
  void WriteCornea(const TCornea& C, std::string& RadiusPath, std::string& HeightsPath, double RingSpacing = 0.15) {
    std::vector<int> radius(8704), heights(8704);
    for (int k = 0; k < 256; ++k)
      for (int n = 0; n < 34; ++n) {
        double r = n * RingSpacing;
        double z = Sag(C, r, k * 360.0 / 256);
        radius[34 * k + n] = int(std::lround(r * 100000));
        // lround has no meaningful result for NaN, so points off the surface are written as 0.
        heights[34 * k + n] = std::isfinite(z) ? int(std::lround(z * 100000)) : 0;
      }
    RadiusPath = WriteGrid("radius.dat", radius);
    HeightsPath = WriteGrid("heights.dat", heights);
  }
};

// Axes repeat every 180 degrees: 179 and 1 differ by 178, which becomes a distance of 2.
double AxisDistance(double A, double B) {
  double d = std::fmod(std::fabs(A - B), 180.0);
  return std::min(d, 180 - d);
}

}  // namespace

TEST_F(KeratometryStandIn, RecoversRadiusToricityAxisAndEccentricity) {
  const TCornea corneas[] = {
      {7.80, 7.80, 0.50, 0.50, 0},    {7.90, 7.60, 0.55, 0.45, 20},  {7.70, 7.20, 0.30, 0.60, 170},
      {8.10, 7.95, 0.65, 0.40, 93.5}, {7.45, 7.30, 0.45, 0.45, 135},
  };
  for (int topo : {KeratometryTopoTms4, KeratometryTopoKeratron}) {
    for (const auto& c : corneas) {
      std::string radiusPath, heightsPath;
      WriteCornea(c, radiusPath, heightsPath);
      float theta, kf, ks, ef, es;
      CallComputeKeratometry(topo, radiusPath, heightsPath, "", "", theta, kf, ks, ef, es, TESSALUNE_DIST_DIR);
      SCOPED_TRACE(testing::Message() << "topo " << topo << " R " << c.RFlat << "/" << c.RSteep << " axis "
                                      << c.FlatAxis);
      // 337.5 divided by a power in dioptres gives the radius in mm, so 7.80 mm corresponds to
      // about 43.27 dioptres.
      EXPECT_NEAR(337.5 / kf, c.RFlat, 0.01);
      EXPECT_NEAR(337.5 / ks, c.RSteep, 0.01);
      // With equal radii no axis is defined, so the first cornea skips this check; the others
      // differ by at least 0.15 mm.
      if (c.RFlat - c.RSteep > 0.05) {
        EXPECT_LT(AxisDistance(theta, c.FlatAxis), 1.0) << theta;
      }
      EXPECT_NEAR(ef, c.EFlat, 0.02);
      EXPECT_NEAR(es, c.ESteep, 0.02);
    }
  }
}

TEST_F(KeratometryStandIn, FailuresAreReportedNotPassedAsResults) {
  std::string radiusPath, heightsPath;
  // A good pair of files, of which the cases below replace one at a time, so each failure has a
  // single cause.
  WriteCornea({7.8, 7.7, 0.5, 0.5, 10}, radiusPath, heightsPath);
  std::string truncated = (Dir / "short.dat").string();
  std::ofstream(truncated) << "   7.8500,  -0.0001\r\n";
  std::string notNumbers = (Dir / "text.dat").string();
  {
    // The number of lines is right here; only their content is unusable.
    std::ofstream out(notNumbers);
    for (int k = 0; k < 256; ++k) out << "abc\r\n";
  }
  struct Case {
    int Topo;
    std::string P1, P2;
  };
  const Case cases[] = {
      {1, (Dir / "missing.dat").string(), heightsPath},
      {1, radiusPath, truncated},
      {2, notNumbers, heightsPath},
      {1, radiusPath, ""},
      {7, radiusPath, heightsPath},
  };
  for (const auto& c : cases) {
    // Starting from 9 shows that the call sets the results to 0 even when it throws, so a caller
    // cannot mistake old values for new ones.
    float theta = 9, kf = 9, ks = 9, ef = 9, es = 9;
    EXPECT_THROW(CallComputeKeratometry(c.Topo, c.P1, c.P2, "", "", theta, kf, ks, ef, es, TESSALUNE_DIST_DIR),
                 std::runtime_error)
        << c.Topo << " " << c.P1 << " " << c.P2;
    EXPECT_EQ(kf, 0);
    EXPECT_EQ(ef, 0);
  }
  // A cornea without any usable central data cannot be fitted.
  std::vector<int> zeros(8704, 0);
  // The layout is that of a valid grid, so the refusal has to come from the values.
  std::string zeroPath = WriteGrid("zeros.dat", zeros);
  float theta, kf, ks, ef, es;
  EXPECT_THROW(CallComputeKeratometry(1, zeroPath, zeroPath, "", "", theta, kf, ks, ef, es, TESSALUNE_DIST_DIR),
               std::runtime_error);
}

namespace {

// A Medmont export of the keratometry and the zone keratometry of a cornea whose principal meridians are conics:
// the zone powers are the axial powers at the zones' edges (1.5, 2.5, 3.5 mm from the axis).
struct TMedmontCornea {
  double FlatK, SteepK, FlatAngle;  // dioptres, radians
  double FlatR0, FlatE, SteepR0, SteepE;
  std::vector<double> ZoneDiameters = {3, 5, 7};
  bool SteepZones = true;

  static std::string Power(double R0, double E, double D) {
    const double r = D / 2;
    char buf[32];
    // The square of the axial radius is R0² + e²r², and a negative E subtracts the second term.
    // For R0 7.94, E 0.5 and a 3 mm zone, r is 1.5 and the radius 7.975 mm, giving about 42.32
    // dioptres.
    std::snprintf(buf, sizeof buf, "%.9g", 337.5 / std::sqrt(R0 * R0 + E * E * (E < 0 ? -1 : 1) * r * r));
    return buf;
  }
  std::string Text() const {
    char k[128];
    std::snprintf(k, sizeof k, "<FlatK>%.9g</FlatK><FlatAngle>%.9g</FlatAngle><SteepK>%.9g</SteepK>", FlatK, FlatAngle,
                  SteepK);
    std::string t =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><MedmontStudioExport><Patient><LastName>A</LastName>"
        "</Patient><E300PatientTest><EyeType>Left</EyeType><Data>" +
        std::string(k) + "<SteepAngle>0</SteepAngle>";
    for (double d : ZoneDiameters) {
      // The diameter is cut to a whole number for the tag, so 3 gives ZoneKeratometrics3mm.
      const std::string zone = "ZoneKeratometrics" + std::to_string(int(d)) + "mm";
      t += "<" + zone + ">";
      // Without steep zones the flat powers are still written, which leaves one meridian with
      // nothing to fit.
      if (SteepZones)
        t += "<Steep1Power>" + Power(SteepR0, SteepE, d) + "</Steep1Power><Steep2Power>" + Power(SteepR0, SteepE, d) +
             "</Steep2Power>";
      t += "<Flat1Power>" + Power(FlatR0, FlatE, d) + "</Flat1Power><Flat2Power>" + Power(FlatR0, FlatE, d) +
           "</Flat2Power></" + zone + ">";
    }
    return t + "</Data></E300PatientTest></MedmontStudioExport>";
  }
};

}  // namespace

TEST_F(KeratometryStandIn, MedmontEccentricityIsFittedToTheZoneKeratometry) {
  // A negative eccentricity stands for an oblate meridian (e^2 < 0).
  const TMedmontCornea corneas[] = {
      {42.5, 44, 1.5707963, 7.94, 0.5, 7.67, 0.4},
      {43, 43.5, 0.3, 7.85, 0.65, 7.76, 0.2},
      {41, 45, 0, 8.2, 0.3, 7.5, -0.3},
      {44, 44, 2, 7.7, 0, 7.7, 0.8},
  };
  fs::path mxf = Dir / "exam.mxf";
  fs::path tangential = Dir / "TangentialCurvature.txt", axial = Dir / "AxialCurvature";
  for (const auto& c : corneas) {
    SCOPED_TRACE(testing::Message() << "e " << c.FlatE << " / " << c.SteepE);
    std::ofstream(mxf, std::ios::trunc) << c.Text();
    float theta, kf, ks, ef, es;
    CallComputeKeratometry(KeratometryTopoMedmont, mxf.string(), "", tangential.string(), axial.string(), theta, kf, ks,
                           ef, es, TESSALUNE_DIST_DIR);
    EXPECT_NEAR(ef, c.FlatE, 1e-4);
    EXPECT_NEAR(es, c.SteepE, 1e-4);
    // The powers must be those stated in the file, not ones derived from the fit: the first cornea
    // states 42.5, while its R0 of 7.94 would give 42.506.
    EXPECT_FLOAT_EQ(kf, float(c.FlatK));
    EXPECT_FLOAT_EQ(ks, float(c.SteepK));
  }

  // Two zones are enough; one zone, or no zone of one meridian, is a fit that fails.
  TMedmontCornea two = corneas[0];
  // The fit has two unknowns for a meridian, R0 and e², so two zones determine it.
  two.ZoneDiameters = {3, 7};
  std::ofstream(mxf, std::ios::trunc) << two.Text();
  float theta, kf, ks, ef, es;
  CallComputeKeratometry(3, mxf.string(), "", tangential.string(), axial.string(), theta, kf, ks, ef, es,
                         TESSALUNE_DIST_DIR);
  EXPECT_NEAR(ef, 0.5, 1e-4);
  TMedmontCornea one = corneas[0], noSteep = corneas[0], none = corneas[0];
  one.ZoneDiameters = {5};
  noSteep.SteepZones = false;
  none.ZoneDiameters = {};
  for (const TMedmontCornea& c : {one, noSteep, none}) {
    std::ofstream(mxf, std::ios::trunc) << c.Text();
    // Reset for each case, so that the zeros checked below come from this call.
    ef = es = 9;
    try {
      CallComputeKeratometry(3, mxf.string(), "", tangential.string(), axial.string(), theta, kf, ks, ef, es,
                             TESSALUNE_DIST_DIR);
      ADD_FAILURE() << "a fit from fewer than two zones succeeded";
    } catch (const std::runtime_error& e) {
      // The code in the message tells a failed fit from other errors of the same exception type,
      // which EXPECT_THROW alone would accept.
      EXPECT_NE(std::string(e.what()).find("code 4"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ef, 0);
    EXPECT_EQ(es, 0);
  }
}

TEST_F(KeratometryStandIn, MedmontExaminationGivesCurvatureMaps) {
  fs::path mxf = Dir / "exam.mxf";
  std::ofstream(mxf) << TMedmontCornea{42.5, 44, 1.5707963, 7.94, 0.5, 7.67, 0.4}.Text();
  fs::path tangential = Dir / "TangentialCurvature.txt", axial = Dir / "AxialCurvature";
  float theta, kf, ks, ef, es;
  CallComputeKeratometry(KeratometryTopoMedmont, mxf.string(), "", tangential.string(), axial.string(), theta, kf, ks,
                         ef, es, TESSALUNE_DIST_DIR);
  // The file gives the angle in radians, 1.5707963, and the result is in degrees.
  EXPECT_NEAR(theta, 90, 0.01);
  EXPECT_FLOAT_EQ(kf, 42.5f);
  EXPECT_FLOAT_EQ(ks, 44.0f);
  EXPECT_NEAR(ef, 0.5f, 1e-4);
  EXPECT_NEAR(es, 0.4f, 1e-4);
  for (const fs::path& map : {tangential, axial}) {
    std::ifstream in(map);
    std::string line;
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::vector<double> row;
      double v;
      while (fields >> v) row.push_back(v);
      // Extraction skips any run of blanks, so a doubled separator has to be looked for in the raw
      // line.
      EXPECT_EQ(line.find("  "), std::string::npos);
      rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 256u) << map;
    for (const auto& row : rows) ASSERT_EQ(row.size(), 29u);
    // The centre is the apical radius of each meridian: flat at 90 degrees (semi-meridian 64), steep at 0.
    EXPECT_NEAR(rows[64][0], 337.5 / 42.5, 1e-3);
    // Row 0 is the steep meridian, 337.5 / 44 = 7.670 mm; row 64 is 64 * 360 / 256 = 90 degrees,
    // the flat one, at 7.941 mm.
    EXPECT_NEAR(rows[0][0], 337.5 / 44, 1e-3);
    // Flattening towards the periphery, the tangential radius faster than the axial one.
    EXPECT_GT(rows[0][28], rows[0][0]);
  }
  // Only the first line of each map is read again, to compare the two radii on the same meridian.
  std::ifstream t(tangential), a(axial);
  std::string tl, al;
  std::getline(t, tl);
  std::getline(a, al);
  std::istringstream tf(tl), af(al);
  std::vector<double> tv, av;
  for (double v; tf >> v;) tv.push_back(v);
  for (double v; af >> v;) av.push_back(v);
  // On a conic the tangential radius is the cube of the axial one divided by R0². With R0 7.67 and
  // e 0.4, at 4 mm from the axis, that is about 8.18 mm against 7.83 mm.
  EXPECT_GT(tv[28], av[28]);

  // An examination without keratometry is refused.
  std::ofstream(mxf) << "<Root><E300PatientTest><Data/></E300PatientTest></Root>";
  // The file is well-formed and has the examination element, but its Data is empty, so there are
  // no powers to read.
  EXPECT_THROW(CallComputeKeratometry(3, mxf.string(), "", tangential.string(), axial.string(), theta, kf, ks, ef, es,
                                      TESSALUNE_DIST_DIR),
               std::runtime_error);
}
