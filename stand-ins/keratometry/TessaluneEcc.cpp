// Keratometry library of Tessalune: axis, simulated keratometry and eccentricities of a topography, and the
// curvature maps of a Medmont examination. See README.md for the files it reads and writes and the method.

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int SemiMeridians = 256;
constexpr int Rings = 34;
constexpr double KeratometricIndexFactor = 337.5;  // (1.3375 - 1) * 1000: dioptres <-> millimetres
constexpr double CentralZoneRadius = 1.5;          // mm, the 3 mm zone of the simulated keratometry
constexpr double ConicFitRadius = 4.0;             // mm, out to the 8 mm chord
constexpr int MedmontMapRings = 29;
constexpr double MedmontRingSpacing = 0.2;  // mm between two rings of the written maps

enum Status : std::int32_t {
  StatusOk = 0,
  StatusBadArguments = 1,
  StatusUnreadableInput = 2,
  StatusMalformedInput = 3,
  StatusFitFailed = 4,
  StatusUnwritableOutput = 5,
};

using TGrid = std::vector<double>;  // 256 x 34, cell 34 * k + n, in millimetres

// Reads a grid file: 256 lines of 34 comma-separated numbers ("   7.8500,  -0.0001,...").
std::optional<TGrid> ReadGridFile(const char* Path, Status& Error) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    Error = StatusUnreadableInput;
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  TGrid grid;
  grid.reserve(SemiMeridians * Rings);
  const char* p = text.data();
  const char* end = p + text.size();
  int row = 0;
  while (p < end && row < SemiMeridians) {
    const char* lineEnd = std::find(p, end, '\n');
    int column = 0;
    const char* q = p;
    while (q < lineEnd) {
      while (q < lineEnd && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
      if (q == lineEnd) break;
      double v = 0;
      auto [next, ec] = std::from_chars(q, lineEnd, v);
      if (ec != std::errc() || !std::isfinite(v) || column >= Rings) {
        Error = StatusMalformedInput;
        return std::nullopt;
      }
      grid.push_back(v);
      ++column;
      q = next;
      while (q < lineEnd && (*q == ' ' || *q == '\r')) ++q;
      if (q < lineEnd) {
        if (*q != ',') {
          Error = StatusMalformedInput;
          return std::nullopt;
        }
        ++q;
      }
    }
    if (column != Rings) {
      Error = StatusMalformedInput;
      return std::nullopt;
    }
    ++row;
    p = lineEnd < end ? lineEnd + 1 : end;
  }
  if (row != SemiMeridians) {
    Error = StatusMalformedInput;
    return std::nullopt;
  }
  return grid;
}

struct TPoint {
  double R;  // distance from the axis, mm
  double Z;  // sagittal height, mm
};

struct TConic {
  double R0;  // apical radius, mm
  double P;   // shape factor 1 - e^2
};

double ConicSag(const TConic& C, double R) {
  double d = C.R0 * C.R0 - C.P * R * R;
  if (d < 0) return std::numeric_limits<double>::quiet_NaN();
  return R * R / (C.R0 + std::sqrt(d));
}

// Linear least squares of r^2 = 2 R0 z - P z^2 (exact for a conic, a good start otherwise).
std::optional<TConic> AlgebraicConicFit(const std::vector<TPoint>& Pts) {
  double szz = 0, sz3 = 0, sz4 = 0, sr2z = 0, sr2z2 = 0;
  for (const auto& p : Pts) {
    double z2 = p.Z * p.Z;
    szz += z2;
    sz3 += z2 * p.Z;
    sz4 += z2 * z2;
    sr2z += p.R * p.R * p.Z;
    sr2z2 += p.R * p.R * z2;
  }
  // Unknowns a = 2 R0, b = -P: [szz sz3; sz3 sz4] [a b] = [sr2z sr2z2]
  double det = szz * sz4 - sz3 * sz3;
  if (Pts.size() < 2 || !(std::fabs(det) > 1e-300)) return std::nullopt;
  double a = (sr2z * sz4 - sz3 * sr2z2) / det;
  double b = (szz * sr2z2 - sz3 * sr2z) / det;
  if (!(a > 0) || !std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
  return TConic{a / 2, -b};
}

// Least squares on the sagittal heights (Gauss-Newton from the algebraic fit).
std::optional<TConic> ConicFit(const std::vector<TPoint>& Pts) {
  auto start = AlgebraicConicFit(Pts);
  if (!start) return std::nullopt;
  TConic c = *start;
  for (int iteration = 0; iteration < 20; ++iteration) {
    double jtj[2][2] = {{0, 0}, {0, 0}}, jtr[2] = {0, 0};
    bool usable = true;
    for (const auto& p : Pts) {
      double z = ConicSag(c, p.R);
      double hR = 1e-6 * c.R0, hP = 1e-6;
      double zr = ConicSag({c.R0 + hR, c.P}, p.R), zp = ConicSag({c.R0, c.P + hP}, p.R);
      if (!std::isfinite(z) || !std::isfinite(zr) || !std::isfinite(zp)) {
        usable = false;
        break;
      }
      double j0 = (zr - z) / hR, j1 = (zp - z) / hP, res = p.Z - z;
      jtj[0][0] += j0 * j0;
      jtj[0][1] += j0 * j1;
      jtj[1][1] += j1 * j1;
      jtr[0] += j0 * res;
      jtr[1] += j1 * res;
    }
    double det = jtj[0][0] * jtj[1][1] - jtj[0][1] * jtj[0][1];
    if (!usable || !(std::fabs(det) > 1e-300)) break;
    double dR = (jtr[0] * jtj[1][1] - jtj[0][1] * jtr[1]) / det;
    double dP = (jtj[0][0] * jtr[1] - jtj[0][1] * jtr[0]) / det;
    TConic next{c.R0 + dR, c.P + dP};
    if (!(next.R0 > 0)) break;
    c = next;
    if (std::fabs(dR) < 1e-10 && std::fabs(dP) < 1e-10) break;
  }
  return c;
}

double Eccentricity(double P) {
  // Prolate corneas (P < 1) have a positive eccentricity; an oblate one is given as a negative number.
  return P <= 1 ? std::sqrt(1 - P) : -std::sqrt(P - 1);
}

// Points of semi-meridian H (a real number, interpolated between the two neighbouring semi-meridians)
// with 0 < r <= MaxR. Cells holding 0 have no data.
void CollectProfile(const TGrid& Radius, const TGrid& Heights, double H, double MaxR, std::vector<TPoint>& Out) {
  H = std::fmod(H, double(SemiMeridians));
  if (H < 0) H += SemiMeridians;
  int k0 = int(std::floor(H)) % SemiMeridians;
  int k1 = (k0 + 1) % SemiMeridians;
  double u = H - std::floor(H);
  for (int n = 1; n < Rings; ++n) {
    double r0 = std::fabs(Radius[34 * k0 + n]), r1 = std::fabs(Radius[34 * k1 + n]);
    double z0 = std::fabs(Heights[34 * k0 + n]), z1 = std::fabs(Heights[34 * k1 + n]);
    TPoint p;
    if (u < 1e-9) {
      p = {r0, z0};
    } else {
      if (r0 == 0 || r1 == 0 || z0 == 0 || z1 == 0) continue;
      p = {(1 - u) * r0 + u * r1, (1 - u) * z0 + u * z1};
    }
    if (p.R > 0 && p.Z > 0 && p.R <= MaxR + 1e-9) Out.push_back(p);
  }
}

Status TopographyKeratometry(const char* RadiusPath, const char* HeightsPath, double Out[5]) {
  Status error = StatusOk;
  auto radius = ReadGridFile(RadiusPath, error);
  if (!radius) return error;
  auto heights = ReadGridFile(HeightsPath, error);
  if (!heights) return error;

  // Apical curvature of each semi-meridian from its central zone, then the second harmonic around the cornea:
  // by Euler's theorem the curvature at the apex is kf cos^2 + ks sin^2 of the angle to the flat meridian.
  std::vector<double> angle, curvature;
  std::vector<TPoint> pts;
  for (int k = 0; k < SemiMeridians; ++k) {
    pts.clear();
    CollectProfile(*radius, *heights, k, CentralZoneRadius, pts);
    if (pts.size() < 3) continue;
    auto c = AlgebraicConicFit(pts);
    if (!c) continue;
    angle.push_back(k * 2 * std::numbers::pi / SemiMeridians);
    curvature.push_back(1 / c->R0);
  }
  if (curvature.size() < 8) return StatusFitFailed;
  // Least squares of A + B cos 2t + C sin 2t.
  double m[3][4] = {};
  for (std::size_t i = 0; i < curvature.size(); ++i) {
    double basis[3] = {1, std::cos(2 * angle[i]), std::sin(2 * angle[i])};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
      m[r][3] += basis[r] * curvature[i];
    }
  }
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    if (std::fabs(m[pivot][col]) < 1e-12) return StatusFitFailed;
    for (int c = 0; c < 4; ++c) std::swap(m[col][c], m[pivot][c]);
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      double f = m[r][col] / m[col][col];
      for (int c = 0; c < 4; ++c) m[r][c] -= f * m[col][c];
    }
  }
  double A = m[0][3] / m[0][0], B = m[1][3] / m[1][1], C = m[2][3] / m[2][2];
  double D = std::hypot(B, C);
  double kFlat = A - D, kSteep = A + D;
  if (!(kFlat > 0)) return StatusFitFailed;
  double flatAxis = (std::atan2(C, B) + std::numbers::pi) / 2 * 180 / std::numbers::pi;  // 0 to 180
  flatAxis = std::fmod(flatAxis, 180.0);
  if (flatAxis < 0) flatAxis += 180;

  // Conic section along each principal meridian (both halves), out to the 8 mm chord.
  double ecc[2];
  for (int i = 0; i < 2; ++i) {
    double axisDeg = flatAxis + 90 * i;
    double h = axisDeg * SemiMeridians / 360.0;
    pts.clear();
    CollectProfile(*radius, *heights, h, ConicFitRadius, pts);
    CollectProfile(*radius, *heights, h + SemiMeridians / 2.0, ConicFitRadius, pts);
    auto c = ConicFit(pts);
    if (!c) return StatusFitFailed;
    ecc[i] = Eccentricity(c->P);
  }

  Out[0] = flatAxis;
  Out[1] = KeratometricIndexFactor * kFlat;
  Out[2] = KeratometricIndexFactor * kSteep;
  Out[3] = ecc[0];
  Out[4] = ecc[1];
  return StatusOk;
}

// Medmont ----------------------------------------------------------------------------------------------

pugi::xml_node ChildNoCase(pugi::xml_node Parent, std::string_view Name) {
  for (auto child : Parent.children()) {
    std::string_view n = child.name();
    if (n.size() == Name.size() &&
        std::equal(n.begin(), n.end(), Name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return child;
  }
  return {};
}

std::optional<double> NodeNumber(pugi::xml_node Node) {
  if (!Node) return std::nullopt;
  std::string text = Node.child_value();
  std::replace(text.begin(), text.end(), ',', '.');
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data() + first, text.data() + text.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The zone keratometry of the export: the steep and flat meridian's power (two halves each) in the zones of 3, 5
// and 7 mm diameter, read as the axial power at the zone's edge, half the diameter from the axis.
struct TZone {
  const char* Name;
  double Radius;  // mm from the axis
};
constexpr TZone Zones[3] = {
    {"ZoneKeratometrics3mm", 1.5}, {"ZoneKeratometrics5mm", 2.5}, {"ZoneKeratometrics7mm", 3.5}};

struct TZoneConic {
  double R0;        // apical radius, mm
  double ESquared;  // e^2 (negative for an oblate meridian)
};

// Axial radii (distance from the axis, radius) of one meridian from the zones that carry a usable power.
std::vector<std::pair<double, double>> ZoneRadii(pugi::xml_node Data, const char* Half1, const char* Half2,
                                                 int& ZonesWithData) {
  std::vector<std::pair<double, double>> points;
  ZonesWithData = 0;
  for (const TZone& zone : Zones) {
    pugi::xml_node node = ChildNoCase(Data, zone.Name);
    bool any = false;
    for (const char* half : {Half1, Half2}) {
      auto power = NodeNumber(ChildNoCase(node, half));
      if (power && *power > 0) {
        points.emplace_back(zone.Radius, KeratometricIndexFactor / *power);
        any = true;
      }
    }
    if (any) ++ZonesWithData;
  }
  return points;
}

// Least squares of the conic's axial radius, Rax^2 = R0^2 + e^2 r^2, a straight line in r^2: needs two zones.
std::optional<TZoneConic> FitZoneConic(const std::vector<std::pair<double, double>>& Points, int ZonesWithData) {
  if (ZonesWithData < 2) return std::nullopt;
  double meanX = 0, meanY = 0;
  for (const auto& [r, axial] : Points) {
    meanX += r * r;
    meanY += axial * axial;
  }
  meanX /= double(Points.size());
  meanY /= double(Points.size());
  double sxx = 0, sxy = 0;
  for (const auto& [r, axial] : Points) {
    sxx += (r * r - meanX) * (r * r - meanX);
    sxy += (r * r - meanX) * (axial * axial - meanY);
  }
  if (!(sxx > 1e-12)) return std::nullopt;
  const double eSquared = sxy / sxx;
  const double r0Squared = meanY - eSquared * meanX;
  if (!(r0Squared > 0) || !std::isfinite(eSquared)) return std::nullopt;
  return TZoneConic{std::sqrt(r0Squared), eSquared};
}

bool WriteMap(const char* Path, const std::array<std::array<double, MedmontMapRings>, SemiMeridians>& Map) {
  std::FILE* f = std::fopen(Path, "wb");
  if (!f) return false;
  bool ok = true;
  for (const auto& line : Map) {
    for (int i = 0; i < MedmontMapRings && ok; ++i) {
      char buffer[32];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, line[i], std::chars_format::fixed, 4);
      if (ec != std::errc()) ok = false;
      if (i > 0) ok = ok && std::fputc(' ', f) != EOF;
      ok = ok && std::fwrite(buffer, 1, std::size_t(end - buffer), f) == std::size_t(end - buffer);
    }
    ok = ok && std::fputs("\r\n", f) != EOF;
  }
  return std::fclose(f) == 0 && ok;
}

Status MedmontKeratometry(const char* MxfPath, const char* TangentialPath, const char* AxialPath, double Out[5]) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_file(MxfPath);
  if (!parsed)
    return parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error
               ? StatusUnreadableInput
               : StatusMalformedInput;
  pugi::xml_node exam = ChildNoCase(doc.document_element(), "E300PatientTest");
  pugi::xml_node data = ChildNoCase(exam, "Data");
  auto flatK = NodeNumber(ChildNoCase(data, "FlatK"));
  auto steepK = NodeNumber(ChildNoCase(data, "SteepK"));
  auto flatAngle = NodeNumber(ChildNoCase(data, "FlatAngle"));
  if (!flatK || !steepK || !(*flatK > 0) || !(*steepK > 0)) return StatusMalformedInput;

  // The eccentricity of each principal meridian from its zone keratometry; the apical radii from the keratometry.
  int flatZones = 0, steepZones = 0;
  const auto flatRadii = ZoneRadii(data, "Flat1Power", "Flat2Power", flatZones);
  const auto steepRadii = ZoneRadii(data, "Steep1Power", "Steep2Power", steepZones);
  const auto flatFit = FitZoneConic(flatRadii, flatZones);
  const auto steepFit = FitZoneConic(steepRadii, steepZones);
  if (!flatFit || !steepFit) return StatusFitFailed;

  double rFlat = KeratometricIndexFactor / *flatK, rSteep = KeratometricIndexFactor / *steepK;
  double axis = flatAngle.value_or(0.0);
  std::array<std::array<double, MedmontMapRings>, SemiMeridians> tangential{}, axial{};
  for (int k = 0; k < SemiMeridians; ++k) {
    double phi = k * 2 * std::numbers::pi / SemiMeridians - axis;
    double c2 = std::cos(phi) * std::cos(phi), s2 = std::sin(phi) * std::sin(phi);
    double r0 = 1 / (c2 / rFlat + s2 / rSteep);
    double e2 = c2 * flatFit->ESquared + s2 * steepFit->ESquared;
    for (int i = 0; i < MedmontMapRings; ++i) {
      double r = i * MedmontRingSpacing;
      double d = r0 * r0 + e2 * r * r;
      if (!(d > 0)) continue;    // beyond an oblate conic's reach: no data (0)
      double ax = std::sqrt(d);  // axial radius of a conic at distance r
      axial[k][i] = ax;
      tangential[k][i] = ax * ax * ax / (r0 * r0);
    }
  }
  if (!WriteMap(TangentialPath, tangential) || !WriteMap(AxialPath, axial)) return StatusUnwritableOutput;

  double flatAxisDeg = std::fmod(axis * 180 / std::numbers::pi, 180.0);
  if (flatAxisDeg < 0) flatAxisDeg += 180;
  Out[0] = flatAxisDeg;
  Out[1] = *flatK;
  Out[2] = *steepK;
  Out[3] = Eccentricity(1 - flatFit->ESquared);
  Out[4] = Eccentricity(1 - steepFit->ESquared);
  return StatusOk;
}

bool Given(const char* P) { return P && *P; }

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t ComputeKeratometry(std::int32_t Topo, const char* P1,
                                                                                  const char* P2, const char* P3,
                                                                                  const char* P4, double* Theta,
                                                                                  double* Kf, double* Ks, double* Ef,
                                                                                  double* Es) {
  if (!Theta || !Kf || !Ks || !Ef || !Es) return StatusBadArguments;
  double out[5] = {0, 0, 0, 0, 0};
  Status status = StatusBadArguments;
  try {
    if ((Topo == 1 || Topo == 2) && Given(P1) && Given(P2))
      status = TopographyKeratometry(P1, P2, out);
    else if (Topo == 3 && Given(P1) && Given(P3) && Given(P4))
      status = MedmontKeratometry(P1, P3, P4, out);
  } catch (...) {
    status = StatusFitFailed;  // nothing may cross the C boundary
  }
  if (status != StatusOk) return status;
  *Theta = out[0];
  *Kf = out[1];
  *Ks = out[2];
  *Ef = out[3];
  *Es = out[4];
  return StatusOk;
}
