#include "UnitComputeOrthok.h"

#include <cmath>
#include <numbers>

#include "UnitMath.h"

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Geometry. d is a full chord, y = d / 2 a half-chord, e a signed eccentricity; every length in mm.

double Sq(double V) { return V * V; }

// Shape factor of a signed eccentricity.
double PShape(double E) { return 1 - E * std::fabs(E); }

// Sphere height and depth over a chord.
double H(double R, double D) { return std::sqrt(R * R - Sq(D / 2)); }
double S(double R, double D) { return R - H(R, D); }

// Conic depth over a chord, and at a half-chord.
double Z(double R, double E, double D) {
  const double p = PShape(E);
  return (R - std::sqrt(R * R - p * Sq(D / 2))) / p;
}
double Zy(double R, double E, double Y) { return Z(R, E, 2 * Y); }

// A base sphere R0 over the chord D1 continued by a sphere R1 out to the chord D2.
double L(double R0, double D1, double R1, double D2) { return S(R0, D1) + H(R1, D1) - H(R1, D2); }

// Apical radius of the conic through the points at half-chords DA / 2 and DB / 2 with depths ZA and ZB.
double Rfit(double DB, double ZA, double DA, double ZB) {
  return (Sq(DB / 2) * ZA * ZA - Sq(DA / 2) * ZB * ZB) / (2 * ZA * ZB * (ZA - ZB));
}

// Shape factor of the conic of apical radius R through depth Zd at the chord D.
double PThrough(double Zd, double R, double D) { return (2 * Zd * R - Sq(D / 2)) / (Zd * Zd); }

// Signed eccentricity of a shape factor.
double E(double P) { return P <= 1 ? std::sqrt(1 - P) : -std::sqrt(P - 1); }
double EPrime(double P) {
  const double e = E(P);
  return (std::isnan(e) || e == 1) ? 1.00001 : e;
}

// Signed eccentricity of the conic with apical radius R whose depth at chord 10 is S10.
double EccFromDepth10(double R, double S10) {
  const double q = 1 - (R * R - Sq(25 / S10 - R)) / 25;
  return q >= 0 ? std::sqrt(q) : -std::sqrt(-q);
}

// Value along the meridian MA (degrees) from the flat (meridian 0) and steep (meridian 90) values.
double Meridian(double F, double St, double Angle) {
  return (F + St) / 2 + (F - St) / 2 * std::cos(2 * std::numbers::pi * (180 - Angle) / 180);
}

double Round1(double V) { return std::nearbyint(V * 10) / 10; }

bool SameOrNaN(double A, double B) { return std::isnan(A) || std::isnan(B) || A == B; }

// The lens searches: the candidate radius falls from 10.5 mm in steps of 0.0002 mm and the first step whose
// value reaches the target is kept. The value grows as the radius falls, so the first such step is found by
// halving the range of steps; it is the step a plain downward scan would stop at. Below Lowest the formula is no
// longer defined: a target that is not reached by then, or one that is not a number, is a calculation error.
template <typename F>
double SearchDown(F Value, double Target, double Lowest) {
  constexpr double start = 10.5, step = 0.0002;
  if (!std::isfinite(Target)) throw ELensCalculusError();
  const long last = long(std::floor((start - Lowest) / step - 1e-6));
  auto at = [&](long n) {
    const double v = Value(start - double(n) * step);
    if (std::isnan(v)) throw ELensCalculusError();
    return v;
  };
  if (at(1) >= Target) return start - step;
  if (at(last) < Target) throw ELensCalculusError();
  long lo = 1, hi = last;  // at(lo) < Target <= at(hi)
  while (hi - lo > 1) {
    const long mid = lo + (hi - lo) / 2;
    if (at(mid) >= Target)
      hi = mid;
    else
      lo = mid;
  }
  return start - double(hi) * step;
}

// K: the two-sphere depth at chord 8 of a base sphere x continued by x - 1.2 (defined down to x = 5.2).
double SearchK(double Target) {
  return SearchDown([](double x) { return L(x, 6.6, x - 1.2, 8); }, Target, 5.2);
}

// P: the depth the peripheral radii y - 0.15 and y - 0.45 add from chord 8 to 10 (defined down to y = 5.45).
double SearchP(double Target) {
  return SearchDown([](double y) { return H(y - 0.15, 8) - H(y - 0.15, 9) + H(y - 0.45, 9) - H(y - 0.45, 10); }, Target,
                    5.45);
}

bool Finite(double V) { return std::isfinite(V); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TDataOrthoK

float TDataOrthoK::GetDiaZOH() const { return RoundToStep(true, float(6.6 + 0.12 * double(dSph)), 0.1f); }

float TDataOrthoK::GetDiaZOV() const {
  return RoundToStep(true, float(6.6 + 0.12 * (double(dSph) + double(dCyl))), 0.1f);
}

std::string TDataOrthoK::AsText(const std::string& Separator) const {
  auto f = [](float v) { return FixedDecimalText(double(v), 2); };
  std::string text = "CZ : " + f(ZK) + "*" + f(Zc);
  text += Separator + "CZ : " + f(ZM);
  text += Separator + "ZP : " + f(ZP);
  text += Separator + "ZKs : " + f(ZKs);
  text += Separator + "ZPs : " + f(ZPs);
  text += Separator + Separator + "DiaT : " + f(DiaT);
  text += Separator + "AxeOpt : " + std::to_string(AxeOpt);
  text += Separator + "DiaZOHMes : " + f(DiaZOHMes);
  text += Separator + "DiaZOVMes : " + f(DiaZOVMes);
  text += Separator + "Sph : " + f(Sph);
  text += Separator + "Ep : " + f(Ep);
  return text;
}

std::string TDataOrthoK::GeomSuggestedAsText() const {
  switch (GeomSuggest) {
    case 0: return "Suggéré: Torique";
    case 1: return "Suggéré: Sphérique";
    default: return {};
  }
}

std::uint8_t GeomSuggestFromDiffFleche(float DiffFleche) { return DiffFleche < 28 ? 1 : 0; }

// ---------------------------------------------------------------------------------------------------------------
// TComputeLensOrthok

TComputeLensOrthok::TComputeLensOrthok(const TValuesIN& ValuesIN) : TComputeLens(ValuesIN) {
  TValuesINOrthoK& o = FValuesIN.OrthoK;
  for (float* v : {&o.DiaZOHMes, &o.DiaZOVMes, &o.TLTCtrMes, &o.TLTR1Mes, &o.TLTR1sMes, &o.TLTR3Mes, &o.TLTR3sMes,
                   &o.TargSphMes, &o.TargCylMes, &o.aDZOHMes, &o.aDZOVMes, &o.aSphMes, &o.aEpMes})
    RoundTo6Decimals(*v);
  // A follow-up computed without the worn lens's values designs on this eye's own cornea; nothing is carried
  // over from an earlier computation.
  FState.CR0 = FValuesIN.CR;
  FState.CRs0 = FValuesIN.CRs;
  FState.CE0 = FValuesIN.CE;
  FState.CEs0 = FValuesIN.CEs;
  FState.Sph0 = FValuesIN.Sph;
  FState.Cyl0 = FValuesIN.Cyl;
}

bool TComputeLensOrthok::IsTypeH() const { return FLensSubType == lstOrthokH; }

void TComputeLensOrthok::ComputeData(bool Trace) {
  FDebug = Trace;
  TValuesINOrthoK& o = FValuesIN.OrthoK;
  TOrthoKState& st = FState;
  TDataOrthoK& res = FDataOrthoK;
  const bool typeH = IsTypeH();
  const double ma = FValuesIN.MA;
  const double diameter = FValuesIN.diameter;

  // Step 1.
  res.AxeOpt = o.AxeOpt;
  res.DiaZOHMes = o.DiaZOHMes;
  res.DiaZOVMes = o.DiaZOVMes;
  res.DiaT = FValuesIN.diameter;

  // Step 2.
  st.ZoneTLT[0] = 8;
  st.ZoneTLT[1] = 0;
  st.ZoneTLT[2] = 30;
  st.ZoneTLT[3] = 0;
  st.ZoneTLT[4] = 90;
  const double tlt0 = st.ZoneTLT[0];

  // Cornea behind a worn lens of values K and P, and the sphere the lens implies.
  auto back = [&](double K, double P, double& R, double& Ecc) {
    const double r0 = K + 0.6;
    const double s8 = L(r0, 6.6, r0 - 1.2, 8) - tlt0 / 1000;
    const double s10 = s8 + H(P + 0.45, 8) - H(P + 0.45, 9) + H(P + 0.15, 9) - H(P + 0.15, 10);
    R = Rfit(10, s8, 8, s10);
    Ecc = EPrime(PThrough(s8, R, 8));
  };
  auto sphOf = [&](double R, double K, double M) {
    return typeH ? (R - K + 0.2 * M) / 0.2 : ((0.19 + R) - (K + 0.2 * M + 0.2)) / 0.22;
  };

  double cr, crs, ce, ces, sph, cyl;
  if (!o.KMP) {
    // Step 3: first lens.
    cr = FValuesIN.CR;
    crs = FValuesIN.CRs;
    ce = FValuesIN.CE;
    ces = FValuesIN.CEs;
    sph = FValuesIN.Sph;
    cyl = FValuesIN.Cyl;
    st.CR0 = FValuesIN.CR;
    st.CRs0 = FValuesIN.CRs;
    st.CE0 = FValuesIN.CE;
    st.CEs0 = FValuesIN.CEs;
    st.Sph0 = FValuesIN.Sph;
    st.Cyl0 = FValuesIN.Cyl;
  } else {
    // Step 4: follow-up.
    if (o.UseA2) {
      double r, e;
      back(o.aK, o.aP, r, e);
      st.CR0 = float(r);
      st.CE0 = float(e);
      back(o.aKs, o.aPs, r, e);
      st.CRs0 = float(r);
      st.CEs0 = float(e);
      st.Sph0 = float(sphOf(st.CR0, o.aK, o.aM));
      st.Cyl0 = float(
          (typeH ? sphOf(st.CRs0, o.aKs, double(o.aM) - o.aC) : sphOf(st.CRs0, o.aKs, double(o.aM) + o.aC)) - st.Sph0);
    }
    if (SameOrNaN(o.aK, o.aKs) && SameOrNaN(o.aP, o.aPs) && SameOrNaN(o.aC, 0) && SameOrNaN(o.aDZOHMes, o.aDZOVMes)) {
      res.GeomSuggest = 1;
      if (FValuesIN.GeomDef != 0) {
        o.Ksmes = o.KMes;
        o.Psmes = o.Pmes;
        o.Cmes = 0;
      }
    } else {
      res.GeomSuggest = 0;
    }
    const double k = double(o.aK) + o.KMes;
    const double m = typeH ? double(o.aM) + o.Mmes : double(o.aM) - o.Mmes;
    const double p = double(o.aP) + o.Pmes;
    const double ks = double(o.aKs) + o.Ksmes;
    const double c = double(o.aC) - o.Cmes;
    const double ps = double(o.aPs) + o.Psmes;
    back(k, p, cr, ce);
    back(ks, ps, crs, ces);
    sph = sphOf(cr, k, m);
    cyl = (typeH ? sphOf(crs, ks, m - c) : sphOf(crs, ks, m + c)) - sph;
  }

  // Step 5: optic zone.
  auto oz = [&](double s, double a) { return typeH ? a + 6.0 : a + 6.6 + 0.12 * s; };
  double ozh = oz(sph, o.DiaZOHMes);
  double ozv = oz(sph + cyl, o.DiaZOVMes);
  if (!typeH) {
    ozh = Round1(ozh);
    ozv = Round1(ozv);
  }
  st.OZH = float(ozh);
  st.OZV = float(ozv);

  // Step 6: chords.
  double cA, cB, cD;
  if (typeH) {
    cA = ozh;
    cB = ozv;
    cD = diameter - (diameter - ozh) / 5;
  } else {
    cA = ozh + 1.4;
    cB = ozv + 1.4;
    cD = diameter - 0.8;
  }
  const double cC = cA - (cA - cB) / 3;

  // Step 7.
  st.SagDiff = float((Z(cr, ce, cA) - Z(st.CR0, st.CE0, cA)) * 1000);

  // Step 8: corrected depths.
  const double tc = double(o.TLTCtrMes) / 1000;
  const double zA = Z(cr, ce, cA) + tc - double(o.TLTR1Mes) / 1000;
  const double zB = Z(crs, ces, cB) + tc - double(o.TLTR1sMes) / 1000;
  const double wA = Z(cr, ce, cD) + tc - double(o.TLTR3Mes) / 1000;
  const double wB = Z(crs, ces, cD) + tc - double(o.TLTR3sMes) / 1000;
  const double zC = zA - (zA - zB) / 3;
  const double wC = wA - (wA - wB) / 3;

  // Step 9.
  if (!Finite(zA) || !Finite(zB) || !Finite(wA) || !Finite(wB) || zA == wA || zB == wB) throw ELensCalculusError();

  // Step 10: corrected cornea.
  const double fitCR = Rfit(cD, zA, cA, wA);
  const double fitCRs = Rfit(cD, zB, cB, wB);
  const double rc = Rfit(cD, zC, cC, wC);
  const double fitCE = E(PThrough(zA, fitCR, cA));
  const double fitCEs = E(PThrough(zB, fitCRs, cB));
  const double ec = E(PThrough(zC, rc, cC));
  st.FitCR = float(fitCR);
  st.FitCRs = float(fitCRs);
  st.FitCE = float(fitCE);
  st.FitCEs = float(fitCEs);

  // Step 11: along the meridian.
  const double fitCRx = Meridian(fitCR, fitCRs, ma);
  const double s10 = Meridian(Z(fitCR, fitCE, 10), Z(fitCRs, fitCEs, 10), ma);
  st.FitCRx = float(fitCRx);
  st.FitCEx = float(EccFromDepth10(fitCRx, s10));

  // Step 12: target refraction.
  const double f = typeH ? 0.2 : 0.22;
  const double sphF = (fitCR - cr) / f + sph + o.TargSphMes;
  const double cylF = (fitCRs - crs) / f + cyl - sphF + sph + o.TargCylMes + o.TargSphMes;

  // Steps 13 and 14: geometry.
  if (!o.KMP) {
    res.DiffFleche = float((Z(fitCRs, fitCEs, 8) - Z(fitCR, fitCE, 8)) * 1000);
    res.GeomSuggest = GeomSuggestFromDiffFleche(res.DiffFleche);
  }
  if (FValuesIN.GeomDef == 255) FValuesIN.GeomDef = res.GeomSuggest;
  const bool toric = FValuesIN.GeomDef == 0;

  // Step 15: design cornea.
  if (toric) {
    st.dCR = st.FitCR;
    st.dCRs = st.FitCRs;
    st.dCRx = st.FitCRx;
    st.dCE = st.FitCE;
    st.dCEs = st.FitCEs;
    st.dCEx = st.FitCEx;
    st.dCyl = float(cylF);
    st.dSph = float(sphF);
  } else {
    st.dCR = st.dCRs = st.dCRx = float(rc);
    st.dCE = st.dCEs = st.dCEx = float(ec);
    st.dCyl = 0;
    st.dSph = float((rc - fitCR) / f + sphF + o.TargSphMes);
  }
  res.dCR = st.dCR;
  res.dCRs = st.dCRs;
  res.dCRx = st.dCRx;
  res.dCE = st.dCE;
  res.dCEs = st.dCEs;
  res.dCEx = st.dCEx;
  res.dSph = st.dSph;
  res.dCyl = st.dCyl;

  // Step 16: design depths.
  const double c8 = Z(st.dCR, st.dCE, 8);
  const double c8s = Z(st.dCRs, st.dCEs, 8);
  const double c10 = Z(st.dCR, st.dCE, 10);
  const double c10s = Z(st.dCRs, st.dCEs, 10);

  // Step 17: K.
  const double zk = SearchK(c8 + tlt0 / 1000) - 0.6;
  const double zks = SearchK(c8s + tlt0 / 1000) - 0.6;
  res.ZK = float(zk);
  res.ZKs = float(zks);

  // Steps 18 and 19: M and the toric difference.
  const double dSph = st.dSph, dCyl = st.dCyl, dCR = st.dCR, dCRs = st.dCRs;
  const double zm = typeH ? (zk - dCR) / 0.2 + dSph : (0.19 - 0.22 * dSph + dCR - zk - 0.2) / 0.2;
  res.ZM = float(zm);
  if (toric)
    res.Zc = float(typeH ? (zk - zks - dCR + dCRs) / 0.2 - dCyl
                         : (0.19 - 0.22 * (dSph + dCyl) + dCRs - zks - 0.2) / 0.2 - zm);
  else
    res.Zc = 0;

  // Step 20: P.
  res.ZP = float(SearchP(c10 - c8) - 0.6);
  res.ZPs = float(SearchP(c10s - c8s) - 0.6);
}

void TComputeLensOrthok::ComputeGraphData(bool Trace) {
  FDebug = Trace;
  const TValuesINOrthoK& o = FValuesIN.OrthoK;
  TOrthoKState& st = FState;
  const bool typeH = IsTypeH();
  const bool worn = o.UseA2;
  const double ma = FValuesIN.MA;
  const double d = worn ? double(o.aDiaT) : double(FValuesIN.diameter);
  auto& T = st.ZoneTLT;

  auto oz = [&](double s, double a) { return typeH ? a + 6.0 : a + 6.6 + 0.12 * s; };
  auto baseR = [&](double cr, double sph) { return typeH ? cr - 0.2 * sph - 0.2 : cr - 0.22 * sph + 0.19; };
  auto meridianA = [&](double F, double St) {
    return (F + St) / 2 + (F - St) / 2 * std::cos(2 * std::numbers::pi * (o.AxeOpt + 180 - ma) / 180);
  };
  // Radius of the sphere centred on the axis whose depth grows by h from the half-chord Da / 2 to Db / 2.
  auto sph2 = [](double h, double Da, double Db) {
    const double a2 = Sq(Da / 2), b2 = Sq(Db / 2);
    return std::sqrt((h * h * h * h + Sq(a2 + b2) + 2 * h * h * (a2 + b2) - 4 * a2 * b2) / (4 * h * h));
  };
  auto r1z = [&](double zO, double R0, double DO, double t0, double z1, double t1, double D1) {
    const double h = typeH ? z1 - zO - t1 / 1000 : (zO - S(R0, DO) + t0 / 1000) + (z1 - zO) + t1 / 1000;
    return sph2(h, DO, D1);
  };
  auto rz = [&](double zB, double zA, double tA, double tB, double DA, double DB) {
    return sph2(zB - zA + tA / 1000 - tB / 1000, DA, DB);
  };
  // Depth at half-chord y in a zone of radius R whose inner edge at half-chord ye has the depth de.
  auto continued = [](double de, double R, double y, double ye) {
    return de + (R - std::sqrt(R * R - y * y)) - (R - std::sqrt(R * R - ye * ye));
  };
  auto centreTLT = [&](double sph, double R0, double OZd, double cr, double ce) {
    if (sph < 0) return 8.0;
    return (S(R0, 2 * OZd / 3) - Z(cr, ce, 2 * OZd / 3)) * 1000;
  };
  auto eccB = [](double r, double e, double D, double t, double R) { return E(PThrough(Z(r, e, D) + t / 1000, R, D)); };
  // Zone ends for an optic-zone diameter O: R1 to R4 (and R5 for type H, at D).
  auto zoneEnds = [&](double O) {
    std::array<double, 5> e{};
    if (typeH) {
      for (int k = 1; k <= 4; ++k) e[std::size_t(k - 1)] = O + k * (d - O) / 5;
      e[4] = d;
    } else {
      e[0] = O + 1.4;
      e[2] = d - 0.8;
      e[1] = (e[0] + e[2]) / 2;
      e[3] = d;
      e[4] = d;
    }
    return e;
  };

  // Step 1: optic zone and zone diameters.
  double OF, OS, DZ;
  if (worn) {
    OF = oz(st.Sph0, o.aDZOHMes);
    OS = oz(double(st.Sph0) + st.Cyl0, o.aDZOVMes);
    if (!typeH) {
      OF = Round1(OF);
      OS = Round1(OS);
    }
    DZ = o.DiaZOx(float(OF), float(OS), float(ma), false);
  } else if (!typeH) {
    OF = Round1(oz(st.dSph, o.DiaZOHMes));
    OS = Round1(oz(double(st.dSph) + st.dCyl, o.DiaZOVMes));
    DZ = o.DiaZOx(float(OF), float(OS), float(ma), false);
  } else {
    OF = st.OZH;
    OS = st.OZV;
    DZ = Meridian(OF, OS, ma);
    if (FValuesIN.GeomDef == 0) OF = OS = DZ = OF - (OF - OS) / 3;
  }
  FDataOrthoK.DiaZoResult = float(DZ);
  const auto ends = zoneEnds(DZ);
  double w1, w2, w3, w4;
  if (typeH) {
    w1 = w2 = w3 = w4 = (d - DZ) / 10;
  } else {
    w1 = 0.7;
    w2 = (ends[1] - ends[0]) / 2;
    w3 = (ends[2] - ends[1]) / 2;
    w4 = 0.4;
  }

  // Step 2: cornea along the computed meridian.
  double crx, cex;
  if (worn) {
    crx = Meridian(st.CR0, st.CRs0, ma);
    const double s10 = Meridian(Z(st.CR0, st.CE0, 10), Z(st.CRs0, st.CEs0, 10), ma);
    cex = EccFromDepth10(crx, s10);
  } else {
    crx = st.dCRx;
    cex = st.dCEx;
  }
  auto zc = [&](double chord) { return Z(crx, cex, chord); };

  // Step 3: base radius of the optic zone.
  const double flatR = worn ? st.CR0 : st.dCR;
  const double steepR = worn ? st.CRs0 : st.dCRs;
  const double flatE = worn ? st.CE0 : st.dCE;
  const double sphere = worn ? st.Sph0 : st.dSph;
  const double cylinder = worn ? st.Cyl0 : st.dCyl;
  const double RF = baseR(flatR, sphere);
  const double RS = baseR(steepR, sphere + cylinder);
  const double R0x = meridianA(RF, RS);

  // Step 4: type H targets and optic-zone eccentricity.
  double eccR0x = 0, eccF = 0, eccS = 0;
  if (typeH) {
    T[0] = float(centreTLT(sphere, RF, OF, flatR, flatE));
    T[1] = 30;
    T[2] = 0;
    T[3] = 30;
    T[4] = 0;
    T[5] = 90;
    eccR0x = eccB(crx, cex, DZ, T[0], R0x);
    if (worn) {
      eccF = eccB(st.CR0, st.CE0, OF, T[0], RF);
      eccS = eccB(st.CRs0, st.CEs0, OS, T[0], RS);
    }
  }

  // Step 5: zone radii along the computed meridian.
  std::array<double, 5> R{};
  R[0] = r1z(zc(DZ), R0x, DZ, T[0], zc(ends[0]), T[1], ends[0]);
  R[1] = rz(zc(ends[1]), zc(ends[0]), T[1], T[2], ends[0], ends[1]);
  R[2] = rz(zc(ends[2]), zc(ends[1]), T[2], T[3], ends[1], ends[2]);
  R[3] = rz(zc(ends[3]), zc(ends[2]), T[3], T[4], ends[2], ends[3]);
  if (typeH) R[4] = rz(zc(d), zc(ends[3]), T[4], T[5], ends[3], d);

  // Step 6: profile points.
  const std::size_t count = typeH ? 36 : 31;
  std::array<double, ProfilePointCount> X{};
  for (int i = 0; i <= 10; ++i) X[std::size_t(i)] = i * DZ / 20;
  for (int k = 1; k <= 5; ++k) X[ppZO + std::size_t(k)] = DZ / 2 + k * w1 / 5;
  for (int k = 1; k <= 4; ++k) X[ppR1 + std::size_t(k)] = ends[0] / 2 + k * w2 / 5;
  for (int k = 0; k <= 4; ++k) X[ppR2 + std::size_t(k)] = ends[1] / 2 + k * w3 / 5;
  for (int k = 0; k <= 4; ++k) X[ppR3 + std::size_t(k)] = ends[2] / 2 + k * w4 / 5;
  if (typeH) {
    const double w = (d - DZ) / 10;
    for (int k = 0; k <= 4; ++k) X[ppR4 + std::size_t(k)] = ends[3] / 2 + k * w / 5;
    X[ppR5] = d / 2;
  } else {
    X[ppR4] = d / 2;
  }

  // Step 7: lens depths (mm).
  std::array<double, ProfilePointCount> lens{};
  for (std::size_t i = 1; i <= ppZO; ++i)
    lens[i] = typeH ? Zy(R0x, eccR0x, X[i]) : R0x - std::sqrt(R0x * R0x - X[i] * X[i]);
  const std::size_t zones = typeH ? 5 : 4;
  for (std::size_t z = 0; z < zones; ++z) {
    const std::size_t edge = ppZO + 5 * z;  // inner edge point of the zone
    for (std::size_t i = edge + 1; i <= edge + 5; ++i) lens[i] = continued(lens[edge], R[z], X[i], X[edge]);
  }

  // Step 8: corneal depths (µm), on the corrected cornea of the computed meridian.
  std::array<double, ProfilePointCount> cornea{};
  const double pCEx = PShape(st.FitCEx);
  for (std::size_t i = 1; i < count; ++i)
    cornea[i] = (st.FitCRx - std::sqrt(Sq(double(st.FitCRx)) - X[i] * X[i] * pCEx)) * 1000 / pCEx;

  // Step 9: central clearance.
  auto diffTLT = [&](double x1F, double x1S, double x3F, double x3S, double l1F, double l1S, double l3F, double l3S) {
    const double hr1 = Zy(st.FitCR, st.FitCE, x1F);
    const double vr1 = Zy(st.FitCRs, st.FitCEs, x1S);
    const double hr3 = Zy(st.FitCR, st.FitCE, x3F);
    const double vr3 = Zy(st.FitCRs, st.FitCEs, x3S);
    const double ctr = double(T[0]) - o.TLTCtrMes - st.SagDiff;
    const double r1H = (hr1 - l1F) * 1000 + ctr;
    const double r1V = (vr1 - l1S) * 1000 + ctr;
    const double r3H = (hr3 - l3F) * 1000 + ctr;
    const double r3V = (vr3 - l3S) * 1000 + ctr;
    const double r1 = r1V < r1H ? r1V : r1H;
    const double r3 = r3V < r3H ? r3V : r3H;
    double appui = ctr;
    if (r1 < appui) appui = r1;
    if (r3 < appui) appui = r3;
    appui = appui < -10 ? appui + 10 : 0;
    return ctr - appui;
  };
  double computedDiffTLT;
  if (worn) {
    // The worn lens along its flat and steep meridians, each on its own reference cornea.
    auto meridianDepths = [&](double O, double R0, double Ecc, double cr, double ce) {
      const auto e = zoneEnds(O);
      auto zm = [&](double chord) { return Z(cr, ce, chord); };
      std::array<double, 5> dep{};
      dep[0] = typeH ? Z(R0, Ecc, O) : S(R0, O);
      const double r1 = r1z(zm(O), R0, O, T[0], zm(e[0]), T[1], e[0]);
      dep[1] = continued(dep[0], r1, e[0] / 2, O / 2);
      for (std::size_t k = 1; k < 4; ++k) {
        const double rk = rz(zm(e[k]), zm(e[k - 1]), T[k], T[k + 1], e[k - 1], e[k]);
        dep[k + 1] = continued(dep[k], rk, e[k] / 2, e[k - 1] / 2);
      }
      return std::pair{e, dep};
    };
    const auto [eF, dF] = meridianDepths(OF, RF, eccF, st.CR0, st.CE0);
    const auto [eS, dS] = meridianDepths(OS, RS, eccS, st.CRs0, st.CEs0);
    if (typeH)
      computedDiffTLT = diffTLT(OF / 2, OS / 2, eF[3] / 2, eS[3] / 2, dF[0], dS[0], dF[4], dS[4]);
    else
      computedDiffTLT = diffTLT(eF[0] / 2, eS[0] / 2, (d - 0.8) / 2, (d - 0.8) / 2, dF[1], dS[1], dF[3], dS[3]);
  } else if (FValuesIN.GeomDef == 0) {
    computedDiffTLT = T[0];
  } else {
    const std::size_t p1 = typeH ? ppR2 : ppR1;
    const std::size_t p3 = typeH ? ppR4 : ppR3;
    computedDiffTLT = diffTLT(X[p1], X[p1], X[p3], X[p3], lens[p1], lens[p1], lens[p3], lens[p3]);
  }

  // A profile that would hold a value that is not a number is no result.
  if (!Finite(computedDiffTLT)) throw ELensCalculusError();
  for (std::size_t i = 0; i < count; ++i)
    if (!Finite(X[i]) || !Finite(lens[i]) || !Finite(cornea[i])) throw ELensCalculusError();

  TDataGraph& g = FDataGraph;
  for (std::size_t i = 0; i < ProfilePointCount; ++i) {
    const bool used = i < count;
    g.FlecheX[i] = used ? float(X[i]) : 0.0f;
    g.FlecheCornea[i] = used ? float(cornea[i]) : 0.0f;
    g.FlecheLens[i] = used ? float(lens[i] * 1000) : 0.0f;
    g.FlecheComputed[i] = 0;
  }
  g.ComputedDiffTLT = float(computedDiffTLT);
}
