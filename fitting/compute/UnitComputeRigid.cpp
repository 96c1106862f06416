/*
 * Computes the back surface of a rigid lens and the tear layer under it along the meridian
 * FValuesIN.MA. RigidLayout turns model and diameter into zone widths; ComputeGraphData refuses a
 * lens without a rule, works out a curve for each zone, joins them from the centre outward and
 * subtracts them from the cornea. The 26 points, padded to 36, go to FDataGraph with the smallest
 * gap. TComputeLens::ComputeDiffTLT runs this at 0 and 90 degrees without lift and stores the
 * smaller gap as the lift that later runs subtract.
 */
#include "UnitComputeRigid.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "UnitMath.h"

// Entry i belongs to radius 6.40 + 0.05 x i, so an entry added or dropped in the middle shifts the
// radii of those after it.
const std::array<float, LensEccLadderSize> LensEccLadder = {
    // 6.40 to 7.35
    0.477f, 0.488f, 0.499f, 0.510f, 0.522f, 0.534f, 0.545f, 0.556f, 0.568f, 0.579f, 0.591f, 0.602f, 0.614f, 0.625f,
    0.637f, 0.648f, 0.660f, 0.671f, 0.682f, 0.694f,
    // 7.40 to 8.35
    0.706f, 0.718f, 0.729f, 0.740f, 0.752f, 0.763f, 0.775f, 0.787f, 0.799f, 0.810f, 0.822f, 0.834f, 0.846f, 0.857f,
    0.869f, 0.881f, 0.893f, 0.905f, 0.917f, 0.929f,
    // 8.40 to 9.35
    0.941f, 0.953f, 0.964f, 0.975f, 0.985f, 0.995f, 1.003f, 1.010f, 1.017f, 1.024f, 1.031f, 1.038f, 1.045f, 1.052f,
    1.059f, 1.066f, 1.073f, 1.090f, 1.110f, 1.130f,
    // 9.40 to 9.80
    1.160f, 1.180f, 1.200f, 1.220f, 1.240f, 1.260f, 1.280f, 1.300f, 1.320f};

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A parameter that is not a number counts as absent and adds nothing to the sums below.
double N(float V) { return std::isnan(V) ? 0.0 : double(V); }

bool Listed(float Value, double Listed) { return SameValueNaN(Value, float(Listed), 0.001f); }

}  // namespace

// There is no interpolation: 7.80 is i = 28 and gives 0.799, while 7.82 matches no entry and gives
// 0.
float LensEccOf(float R0) {
  for (std::size_t i = 0; i < LensEccLadderSize; ++i)
    if (Listed(R0, 6.40 + 0.05 * double(i))) return LensEccLadder[i];
  return 0;
}

bool TRigidLayout::HasRule() const {
  return std::isfinite(DZ) && std::isfinite(W1) && std::isfinite(W2) && std::isfinite(W3);
}

TRigidLayout RigidLayout(TModel Model, float Diameter, float R0) {
  const double D = Diameter;
  // The widths start as NaN, so a model or diameter that no case below fills in fails HasRule.
  TRigidLayout l{NaN, NaN, NaN, NaN, 0};
  switch (Model) {
    case lmJovASXL:
    case lmJovASXLTE:
      l.DZ = float(D - 3.0);
      l.W1 = 1.0f;
      l.W2 = 0.5f;
      l.W3 = 0;
      l.LensEcc = LensEccOf(R0);
      break;
    case lmJovDS:
    case lmJovDSTE:
    case lmQuorelDS:
    case lmQuorelTI:
    case lmQuorelDSTE:
    case lmQuorelBitorique: {
      struct TRow {
        double D, Offset, W1, W2;
      };
      static constexpr TRow table[] = {{8.0, 1.0, 0.1, 0.2}, {8.5, 1.3, 0.1, 0.2},  {9.0, 1.4, 0.1, 0.2},
                                       {9.5, 1.7, 0.2, 0.2}, {10.0, 2.0, 0.2, 0.3}, {10.5, 2.25, 0.2, 0.4},
                                       {11.0, 2.4, 0.3, 0.4}};
      for (const TRow& row : table)
        if (Listed(Diameter, row.D)) {
          l.DZ = float(D - row.Offset);
          l.W1 = float(row.W1);
          l.W2 = float(row.W2);
          break;
        }
      // R3 takes what is left of the radius: a 9.5 mm lens has DZ 7.8, W1 0.2 and W2 0.2, hence W3
      // = 0.85 - 0.4 = 0.45. With no row matched, DZ is NaN and W3 becomes NaN with it.
      l.W3 = float((D - double(l.DZ)) / 2 - double(l.W1) - double(l.W2));
      break;
    }
    case lmJovASTI:
    case lmJovBitorique:
    case lmJOVASDT: {
      const bool asdt = Model == lmJOVASDT;
      float dz = NaN;
      // Tested from the largest threshold down, so the first one met wins: 11.2 mm gives 8.3 for
      // lmJOVASDT but 8.2 for the other two models. Below 8.5 mm dz stays NaN.
      if (GreaterOrEqualEps(Diameter, 11.5f))
        dz = 8.3f;
      else if (asdt && GreaterOrEqualEps(Diameter, 11.0f))
        dz = 8.3f;
      else if (GreaterOrEqualEps(Diameter, 10.5f))
        dz = 8.2f;
      else if (GreaterOrEqualEps(Diameter, 10.2f))
        dz = 8.1f;
      else if (GreaterOrEqualEps(Diameter, 9.9f))
        dz = 8.0f;
      else if (GreaterOrEqualEps(Diameter, 9.6f))
        dz = 7.9f;
      else if (GreaterOrEqualEps(Diameter, 9.3f))
        dz = 7.8f;
      else if (GreaterOrEqualEps(Diameter, 9.0f))
        dz = 7.7f;
      else if (GreaterOrEqualEps(Diameter, 8.5f))
        dz = 7.6f;
      l.DZ = dz;
      l.W1 = float((D - double(dz)) / 2);
      // Zero widths, unlike NaN, keep the rule valid; they put the points of R2 and R3 on the lens
      // edge.
      l.W2 = 0;
      l.W3 = 0;
      break;
    }
    case lmQuorelAS:
    case lmQuorelASTE:
      l.DZ = float(D - 2.8);
      l.W1 = 1.2f;
      l.W2 = 0.2f;
      l.W3 = 0;
      break;
    case lmKYZ:
      l.DZ = 7.0f;
      l.W1 = 0.7f;
      l.W2 = float((D - 7.0) / 2 - 0.7);
      l.W3 = 0;
      break;
    default: break;
  }
  return l;
}

float MeridianValue(float Flat, float Steep, float Angle) {
  if (std::isnan(Steep)) return Flat;
  const double f = Flat, s = Steep;
  return float((f + s) / 2 + (f - s) / 2 * std::cos(2 * double(Angle) * std::numbers::pi / 180));
}

void TComputeLensRigid::ComputeData(bool Trace) { FDebug = Trace; }

void TComputeLensRigid::ComputeGraphData(bool Trace) {
  FDebug = Trace;
  const TValuesINRigid& rg = FValuesIN.Rigid;
  const TModel model = FValuesIN.Model;
  const float ma = FValuesIN.MA;
  const double r0 = rg.r0;

  // Step 2 first: a lens the design rules do not cover has no simulation.
  const TRigidLayout layout = RigidLayout(model, rg.diameter, rg.r0);
  if (!layout.HasRule()) throw ELensSimulationImpossible();
  const double DZ = layout.DZ, W1 = layout.W1, W2 = layout.W2, W3 = layout.W3;

  // Step 1: base radius along the meridian.
  const double R0x = MeridianValue(rg.r0, rg.rp0, ma);

  // Step 3: zone eccentricities and shape factors (plain squares).
  const double E1 = N(rg.r1) + layout.LensEcc;
  const double E2 = N(rg.r1) + N(rg.r2) + layout.LensEcc;
  const double E3 = N(rg.r1) + N(rg.r2) + N(rg.r3) + layout.LensEcc;
  // An eccentricity of exactly 1 makes its P 0, and the conic depth then divides 0 by 0; the
  // finiteness checks after the loop turn that into ELensCalculusError.
  const double P1 = 1 - E1 * E1, P2 = 1 - E2 * E2, P3 = 1 - E3 * E3;

  // Step 4: zone radii.
  const double T = LessThanEps(rg.r0, 7.35f) ? 10.5 : LessThanEps(rg.r0, 8.2f) ? 12.0 : 12.5;
  // Builds the flat and the steep radius first, then takes the value at the meridian. rp0 is
  // deliberately not passed through N: when it is missing the steep sum stays NaN and
  // MeridianValue falls back to the flat radius.
  auto mv = [&](double flatAdd, float flatOpt, double steepAdd, float steepOpt) {
    return double(MeridianValue(float(r0 + flatAdd + N(flatOpt)), float(double(rg.rp0) + steepAdd + N(steepOpt)), ma));
  };
  double R1, R2, R3;
  switch (model) {
    case lmJovDS:
    case lmJovDSTE:
    case lmQuorelDS:
    case lmQuorelDSTE:
      R1 = R0x + 0.6 + N(rg.r1);
      R2 = R0x + 1.2 + N(rg.r2);
      R3 = N(rg.r3) + T;
      break;
    case lmJovASXL:
    case lmJovASXLTE:
    case lmQuorelAS:
    case lmQuorelASTE:
    case lmKYZ:
      // The radius shrinks with the eccentricity at the zone's inner edge: r0 7.80, E1 0.799 and
      // DZ 6.6 give sqrt(60.84 - 6.95), about 7.34.
      R1 = std::sqrt(r0 * r0 - E1 * E1 * (DZ / 2) * (DZ / 2));
      R2 = std::sqrt((r0 + 1.5) * (r0 + 1.5) - E2 * E2 * (DZ / 2 + W1) * (DZ / 2 + W1));
      R3 = R2;
      break;
    case lmJovASTI:
    case lmJovBitorique: R1 = R2 = R3 = mv(0.9, rg.r1, 0.9, rg.rp1); break;
    case lmJOVASDT: R1 = R2 = R3 = mv(1.5, rg.r1, 1.5, rg.rp1); break;
    case lmQuorelTI:
    case lmQuorelBitorique:
      R1 = mv(0.6, rg.r1, 0.6, rg.rp1);
      R2 = mv(1.2, rg.r2, 1.2, rg.rp2);
      R3 = N(rg.r3) + T;
      break;
    default:
      R1 = R0x + 0.6 + N(rg.r1);
      R2 = R0x + 1.2 + N(rg.r2);
      R3 = N(rg.r3) + 12.0;
      break;
  }

  // Step 5: zone ends.
  const double diaR1 = DZ + 2 * W1;
  const double diaR2 = diaR1 + 2 * W2;

  // Step 6: cornea along the meridian.
  const double cr = FValuesIN.CR, crs = FValuesIN.CRs, ce = FValuesIN.CE, ces = FValuesIN.CEs;
  const double c2 = std::cos(2 * std::numbers::pi * (180 - double(ma)) / 180);
  const double CRx = (cr + crs) / 2 + (cr - crs) / 2 * c2;
  // Corneal depth at a half chord of 5 mm (25 is its square). The product e x |e| keeps the sign,
  // so a negative eccentricity makes p greater than 1.
  auto depth10 = [](double r, double e) {
    const double p = 1 - e * std::fabs(e);
    return (r - std::sqrt(r * r - p * 25)) / p;
  };
  const double dF = depth10(cr, ce), dS = depth10(crs, ces);
  const double s10 = (dF + dS) / 2 + (dF - dS) / 2 * c2;
  // Inverts depth10: finds the signed square of the eccentricity with which a cornea of apical
  // radius CRx reaches the depth s10. With equal meridians the result is ce again.
  const double q = 1 - (CRx * CRx - (25 / s10 - CRx) * (25 / s10 - CRx)) / 25;
  const double CEx = q >= 0 ? std::sqrt(q) : -std::sqrt(-q);

  // Step 7: conic depths and the edge depths of the zones.
  auto C = [](double R, double P, double y) { return (R - std::sqrt(R * R - P * y * y)) / P; };
  // Depth of each peripheral curve at its own inner edge. Subtracting it and adding the lens depth
  // reached there makes the zones meet without a step.
  const double D1 = C(R1, P1, DZ / 2);
  const double D2 = C(R2, P2, diaR1 / 2);
  const double D3 = C(R3, P3, diaR2 / 2);

  // Steps 8 and 9: the 26 points, the smallest gap and the thickness along the lens normal.
  constexpr std::size_t count = 26;
  std::array<double, count> X{}, lens{}, cornea{}, thick{};
  const double lift = N(rg.AppliedDiffTLT);
  const double pCornea = 1 - CEx * CEx;  // the plain square, as the design rule has it
  double minGap = std::numeric_limits<double>::quiet_NaN();
  // The order matters: each peripheral zone starts from the depth stored at the last point of the
  // zone inside it (10, 15 or 20).
  for (std::size_t i = 0; i < count; ++i) {
    double x, l, rho;
    if (i <= 10) {
      x = (DZ / 2) * double(i) / 10;
      l = R0x - std::sqrt(R0x * R0x - x * x);
      rho = r0;
    } else if (i <= 15) {
      x = DZ / 2 + W1 * double(i - 10) / 5;
      l = C(R1, P1, x) + lens[10] - D1;
      rho = std::sqrt(x * x * E1 * E1 + R1 * R1);
    } else if (i <= 20) {
      x = DZ / 2 + W1 + W2 * double(i - 15) / 5;
      l = C(R2, P2, x) + lens[15] - D2;
      rho = std::sqrt(x * x * E2 * E2 + R2 * R2);
    } else {
      x = DZ / 2 + W1 + W2 + W3 * double(i - 20) / 5;
      l = C(R3, P3, x) + lens[20] - D3;
      rho = std::sqrt(x * x * E3 * E3 + R3 * R3);
    }
    const double c = (CRx - std::sqrt(CRx * CRx - pCornea * x * x)) / pCornea;
    X[i] = x;
    lens[i] = l;
    cornea[i] = c;
    const double g = c - l;
    // Taken before the lift, so the smallest gap does not depend on AppliedDiffTLT. The first gap
    // replaces the initial NaN.
    if (std::isnan(minGap) || minGap > g) minGap = g;
    // x / rho is the sine of the normal's tilt, and 1000 converts mm to µm. A lift of -0.012 mm
    // raises the layer: the centre, where both depths are 0, gets 12 µm.
    thick[i] = (c - l - lift) * std::cos(std::asin(x / rho)) * 1000;
  }

  // A profile holding a value that is not a number (a root of a negative number, a division by zero) is no
  // result to show.
  if (!std::isfinite(minGap)) throw ELensCalculusError();
  // A finite minGap is not enough: comparisons with NaN are false, so a later NaN gap leaves the
  // earlier minimum standing. FDataGraph is written only after this check.
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(X[i]) || !std::isfinite(lens[i]) || !std::isfinite(cornea[i]) || !std::isfinite(thick[i]))
      throw ELensCalculusError();

  // Step 10: the points beyond R3 repeat R3.
  TDataGraph& g = FDataGraph;
  for (std::size_t i = 0; i < ProfilePointCount; ++i) {
    const std::size_t k = i < count ? i : count - 1;
    g.FlecheX[i] = float(X[k]);
    g.FlecheLens[i] = float(lens[k]);
    g.FlecheCornea[i] = float(cornea[k]);
    g.FlecheComputed[i] = float(thick[k]);
  }
  g.ComputedDiffTLT = float(minGap);
}
