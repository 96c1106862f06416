#include "UnitComputeOrthok.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ComputeTestHelpers.h"
#include "UnitTranslations.h"

namespace {

class OrthokTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadCatalogOnce(); }

  static std::unique_ptr<TComputeLensOrthok> Run(const TValuesIN& v, int MA = 0) {
    auto c = std::make_unique<TComputeLensOrthok>(v);
    c->ComputeOnce(MA);
    return c;
  }

  // Tear-layer thickness of a profile point (µm), as the picture draws it.
  static double Thickness(const TComputeLens& c, std::size_t Point) {
    const TDataGraph& g = c.DataGraph();
    return double(g.FlecheCornea[Point]) - g.FlecheLens[Point] + g.ComputedDiffTLT;
  }
};

double Round2(double V) { return std::round(V * 100) / 100; }

TEST_F(OrthokTest, WorkedExampleTypeM) {
  auto c = Run(ExampleEye(lmVOKM));
  const TDataOrthoK& r = c->DataOrthoK();
  EXPECT_FLOAT_EQ(c->State().OZH, 6.2f);
  EXPECT_FLOAT_EQ(c->State().OZV, 6.1f);  // 6.6 + 0.12 x -3.75 = 6.15 as worked out, which lies below the tie
  EXPECT_NEAR(r.DiffFleche, 36.3, 0.05);
  EXPECT_EQ(r.GeomSuggest, 0);
  EXPECT_EQ(c->ValuesIN().GeomDef, 0);
  EXPECT_EQ(Round2(r.ZK), 7.79);
  EXPECT_EQ(Round2(r.ZKs), 7.58);
  EXPECT_EQ(Round2(r.ZM), 3.31);
  EXPECT_EQ(Round2(r.Zc), 0.88);
  EXPECT_EQ(Round2(r.ZP), 7.85);
  EXPECT_EQ(Round2(r.ZPs), 7.60);
  EXPECT_FLOAT_EQ(r.DiaT, 10.8f);
}

TEST_F(OrthokTest, WorkedExampleTypeH) {
  auto c = Run(ExampleEye(lmVOKH));
  const TDataOrthoK& r = c->DataOrthoK();
  EXPECT_FLOAT_EQ(c->State().OZH, 6.0f);
  EXPECT_EQ(Round2(r.ZM), -3.06);
  EXPECT_EQ(Round2(r.Zc), 0.81);
  EXPECT_EQ(Round2(r.ZK), 7.79);
  EXPECT_EQ(Round2(r.ZKs), 7.58);
  EXPECT_EQ(Round2(r.ZP), 7.85);
  EXPECT_EQ(Round2(r.ZPs), 7.60);
}

// The K and P searches find the step a plain downward scan from 10.5 mm in 0.0002 mm steps stops at.
TEST_F(OrthokTest, SearchesStopAtTheFirstStepReachingTheTarget) {
  auto c = Run(ExampleEye(lmVOKM));
  const TDataOrthoK& r = c->DataOrthoK();
  auto H = [](double R, double D) { return std::sqrt(R * R - D * D / 4); };
  auto Z = [](double R, double E, double D) {
    const double p = 1 - E * std::fabs(E);
    return (R - std::sqrt(R * R - p * D * D / 4)) / p;
  };
  auto scan = [](auto F, double target) {
    for (long n = 1;; ++n) {
      const double x = 10.5 - double(n) * 0.0002;
      if (F(x) >= target) return x;
    }
  };
  auto L = [&](double x) { return (x - H(x, 6.6)) + H(x - 1.2, 6.6) - H(x - 1.2, 8); };
  auto P = [&](double y) { return H(y - 0.15, 8) - H(y - 0.15, 9) + H(y - 0.45, 9) - H(y - 0.45, 10); };
  const double c8 = Z(r.dCR, r.dCE, 8), c8s = Z(r.dCRs, r.dCEs, 8);
  const double c10 = Z(r.dCR, r.dCE, 10), c10s = Z(r.dCRs, r.dCEs, 10);
  EXPECT_EQ(r.ZK, float(scan(L, c8 + 0.008) - 0.6));
  EXPECT_EQ(r.ZKs, float(scan(L, c8s + 0.008) - 0.6));
  EXPECT_EQ(r.ZP, float(scan(P, c10 - c8) - 0.6));
  EXPECT_EQ(r.ZPs, float(scan(P, c10s - c8s) - 0.6));
}

TEST_F(OrthokTest, ZeroAdjustmentsKeepTheMeasuredCornea) {
  for (TModel m : {lmVOKM, lmVOKH}) {
    auto c = Run(ExampleEye(m));
    const TOrthoKState& s = c->State();
    EXPECT_NEAR(s.FitCR, 7.8, 1e-5) << m;
    EXPECT_NEAR(s.FitCE, 0.5, 1e-4) << m;
    EXPECT_NEAR(s.FitCRs, 7.6, 1e-5) << m;
    EXPECT_NEAR(s.FitCEs, 0.45, 1e-4) << m;
    EXPECT_NEAR(s.SagDiff, 0, 1e-9) << m;
    EXPECT_FLOAT_EQ(s.CR0, 7.8f);
  }
}

TEST_F(OrthokTest, SphericalCorneaSuggestsTheSphericalGeometry) {
  TValuesIN v = ExampleEye(lmVOKM);
  v.CRs = v.CR;
  v.CEs = v.CE;
  v.Cyl = 0;
  auto c = Run(v);
  const TDataOrthoK& r = c->DataOrthoK();
  EXPECT_NEAR(r.DiffFleche, 0, 1e-6);
  EXPECT_EQ(r.GeomSuggest, 1);
  EXPECT_EQ(c->ValuesIN().GeomDef, 1);
  EXPECT_EQ(r.Zc, 0);
  EXPECT_EQ(r.ZKs, r.ZK);
  EXPECT_EQ(r.GeomSuggestedAsText(), "Suggéré: Sphérique");
}

TEST_F(OrthokTest, SuggestionThresholdIs28Micrometres) {
  EXPECT_EQ(GeomSuggestFromDiffFleche(27.99f), 1);
  EXPECT_EQ(GeomSuggestFromDiffFleche(28.0f), 0);
  EXPECT_EQ(GeomSuggestFromDiffFleche(NaNf), 0);
}

TEST_F(OrthokTest, OpticZoneDiameterRounding) {
  TDataOrthoK r;
  r.dSph = -2.5f;
  EXPECT_FLOAT_EQ(r.GetDiaZOH(), 6.3f);
  r.dSph = -2;
  EXPECT_FLOAT_EQ(r.GetDiaZOH(), 6.4f);
  r.dCyl = -1;
  EXPECT_FLOAT_EQ(r.GetDiaZOV(), 6.2f);
}

TEST_F(OrthokTest, CalculationErrorsRaiseTheTranslatedText) {
  SetTranslationLanguage(LanguageFrench);
  const std::string text = "Une erreur imprevue est survenue. Calcul de la lentille impossible.";
  struct TCase {
    const char* Name;
    void (*Change)(TValuesIN&);
  };
  const TCase cases[] = {
      {"missing radius", [](TValuesIN& v) { v.CR = NaNf; }},
      {"missing sphere", [](TValuesIN& v) { v.Sph = NaNf; }},
      {"missing adjustment", [](TValuesIN& v) { v.OrthoK.TLTR1Mes = NaNf; }},
      // No K from 10.5 mm down to where the formula stops being defined reaches this cornea.
      {"unreachable K", [](TValuesIN& v) { v.CR = v.CRs = 4.3f; }},
      // A cornea about as steep as its chord: K is found, but no P adds that much depth from chord 8 to 10.
      {"unreachable P",
       [](TValuesIN& v) {
         v.CR = v.CRs = 5.001f;
         v.CE = v.CEs = 0;
         v.Cyl = 0;
       }},
  };
  for (const TCase& k : cases) {
    TValuesIN v = ExampleEye(lmVOKM);
    k.Change(v);
    TComputeLensOrthok c(v);
    try {
      c.ComputeOnce(0);
      ADD_FAILURE() << k.Name << ": no error";
    } catch (const ELensCalculusError& e) {
      EXPECT_EQ(std::string(e.what()), text) << k.Name;
    }
  }
}

// In a toric design every zone edge holds its target tear thickness: the lens is built so.
TEST_F(OrthokTest, ToricDesignMeetsTheZoneTargets) {
  for (int ma : {0, 30, 45, 90, 135}) {
    auto m = Run(ExampleEye(lmVOKM), ma);
    ASSERT_EQ(m->ValuesIN().GeomDef, 0);
    const std::pair<std::size_t, double> targetsM[] = {{ppZO0, 8}, {ppR1, 0}, {ppR2, 30}, {ppR3, 0}, {ppR4, 90}};
    for (auto [point, target] : targetsM)
      EXPECT_NEAR(Thickness(*m, point), target, 0.01) << "M, MA " << ma << ", point " << point;

    auto h = Run(ExampleEye(lmVOKH), ma);
    const double t0 = h->State().ZoneTLT[0];
    EXPECT_EQ(t0, 8);  // a myope
    const std::pair<std::size_t, double> targetsH[] = {{ppZO0, t0}, {ppZO, 0}, {ppR1, 30}, {ppR2, 0},
                                                       {ppR3, 30},  {ppR4, 0}, {ppR5, 90}};
    for (auto [point, target] : targetsH)
      EXPECT_NEAR(Thickness(*h, point), target, 0.01) << "H, MA " << ma << ", point " << point;
  }
}

TEST_F(OrthokTest, ZoneLayoutTypeM) {
  auto c = Run(ExampleEye(lmVOKM));
  const TDataGraph& g = c->DataGraph();
  EXPECT_FLOAT_EQ(c->DataOrthoK().DiaZoResult, 6.2f);
  EXPECT_NEAR(g.FlecheX[ppZO], 3.1, 1e-6);
  EXPECT_NEAR(g.FlecheX[ppR1], 3.8, 1e-6);    // R1 ends at 7.6
  EXPECT_NEAR(g.FlecheX[ppR2], 4.4, 1e-6);    // R2 at 8.8
  EXPECT_NEAR(g.FlecheX[ppR21], 3.92, 1e-6);  // width of R2: 0.6
  EXPECT_NEAR(g.FlecheX[ppR3], 5.0, 1e-6);    // R3 at 10.0
  EXPECT_NEAR(g.FlecheX[ppR31], 4.52, 1e-6);  // width of R3: 0.6
  EXPECT_NEAR(g.FlecheX[ppR4], 5.4, 1e-6);
  for (std::size_t i = ppR51; i <= ppR5; ++i) {
    EXPECT_EQ(g.FlecheX[i], 0);
    EXPECT_EQ(g.FlecheCornea[i], 0);
    EXPECT_EQ(g.FlecheLens[i], 0);
  }
  for (std::size_t i = 0; i < ProfilePointCount; ++i) EXPECT_EQ(g.FlecheComputed[i], 0);
}

TEST_F(OrthokTest, ZoneLayoutTypeH) {
  auto c = Run(ExampleEye(lmVOKH));
  const TDataGraph& g = c->DataGraph();
  EXPECT_FLOAT_EQ(c->DataOrthoK().DiaZoResult, 6.0f);
  const double ends[] = {6.96, 7.92, 8.88, 9.84, 10.8};
  const std::size_t points[] = {ppR1, ppR2, ppR3, ppR4, ppR5};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(g.FlecheX[points[k]], ends[k] / 2, 1e-6) << k;
  for (std::size_t i = ppR11; i <= ppR5; ++i) EXPECT_NEAR(g.FlecheX[i] - g.FlecheX[i - 1], 0.096, 1e-6) << i;
}

TEST_F(OrthokTest, TypeHCentralTargetOfAHyperope) {
  TValuesIN v = ExampleEye(lmVOKH);
  v.Sph = 2;
  auto c = Run(v);
  const float t0 = c->State().ZoneTLT[0];
  EXPECT_NE(t0, 8);
  EXPECT_TRUE(std::isfinite(t0));
  EXPECT_NEAR(Thickness(*c, ppZO0), t0, 0.01);  // toric design: the centre shows its own target
  EXPECT_EQ(c->State().ZoneTLT[5], 90);
}

TEST_F(OrthokTest, TypeHOpticZoneAlongTheMeridians) {
  // Toric: the same diameter on every meridian; spherical: it follows the meridian.
  TValuesIN v = ExampleEye(lmVOKH);
  v.OrthoK.DiaZOVMes = -0.3f;
  v.GeomDef = 0;
  const float toric0 = Run(v, 0)->DataOrthoK().DiaZoResult;
  EXPECT_FLOAT_EQ(toric0, 5.9f);
  EXPECT_FLOAT_EQ(Run(v, 90)->DataOrthoK().DiaZoResult, toric0);
  v.GeomDef = 1;
  EXPECT_FLOAT_EQ(Run(v, 0)->DataOrthoK().DiaZoResult, 6.0f);
  EXPECT_FLOAT_EQ(Run(v, 90)->DataOrthoK().DiaZoResult, 5.7f);
}

TEST_F(OrthokTest, SphericalDesignClearance) {
  // Without pressure below -10 µm at the edges, the clearance is the corrected central target.
  TValuesIN v = ExampleEye(lmVOKM);
  v.CRs = v.CR;
  v.CEs = v.CE;
  v.Cyl = 0;
  auto c = Run(v);
  EXPECT_NEAR(c->DataGraph().ComputedDiffTLT, 8, 1e-4);
  // A central adjustment of 30 µm asks the lens to press 22 µm at the centre: it is lifted back to -10.
  v.OrthoK.TLTCtrMes = 30;
  auto lifted = Run(v);
  EXPECT_GE(lifted->DataGraph().ComputedDiffTLT, -10 - 1e-4);
}

TValuesIN FollowUp(TModel Model) {
  TValuesIN v = ExampleEye(Model);
  v.OrthoK.KMP = v.OrthoK.UseA2 = true;
  v.OrthoK.aK = 7.75f;
  v.OrthoK.aKs = 7.75f;
  v.OrthoK.aP = 7.8f;
  v.OrthoK.aPs = 7.8f;
  v.OrthoK.aM = 3;
  v.OrthoK.aC = 0;
  v.OrthoK.KMes = 0.05f;
  v.OrthoK.Pmes = -0.05f;
  v.OrthoK.Ksmes = 0.1f;
  v.OrthoK.Psmes = 0.1f;
  v.OrthoK.Cmes = 0.5f;
  v.GeomDef = 1;
  return v;
}

TEST_F(OrthokTest, FollowUpOfASymmetricWornLens) {
  for (TModel m : {lmVOKM, lmVOKH}) {
    auto c = Run(FollowUp(m));
    EXPECT_EQ(c->DataOrthoK().GeomSuggest, 1) << m;
    // Not toric: the steep adjustments take the flat ones and the toric one is dropped.
    EXPECT_FLOAT_EQ(c->ValuesIN().OrthoK.Ksmes, 0.05f);
    EXPECT_FLOAT_EQ(c->ValuesIN().OrthoK.Psmes, -0.05f);
    EXPECT_EQ(c->ValuesIN().OrthoK.Cmes, 0);
    // The reference cornea is the one behind the worn lens, the same along both meridians.
    EXPECT_FLOAT_EQ(c->State().CR0, c->State().CRs0);
    EXPECT_TRUE(std::isfinite(c->DataGraph().ComputedDiffTLT));
    EXPECT_TRUE(std::isfinite(c->DataOrthoK().ZM));
  }
  TValuesIN toric = FollowUp(lmVOKM);
  toric.GeomDef = 0;
  auto c = Run(toric);
  EXPECT_FLOAT_EQ(c->ValuesIN().OrthoK.Ksmes, 0.1f);  // a toric choice keeps the steep adjustments
  EXPECT_FLOAT_EQ(c->ValuesIN().OrthoK.Cmes, 0.5f);
  toric.OrthoK.aKs = 7.6f;
  EXPECT_EQ(Run(toric)->DataOrthoK().GeomSuggest, 0);
}

// A follow-up without the worn lens's values designs on this eye's own cornea, whatever another eye computed
// before or at the same time.
TEST_F(OrthokTest, NoStateCrossesFromOneEyeToAnother) {
  TValuesIN v = FollowUp(lmVOKM);
  v.OrthoK.UseA2 = false;
  auto alone = Run(v);
  EXPECT_FLOAT_EQ(alone->State().CR0, v.CR);
  EXPECT_FLOAT_EQ(alone->State().CEs0, v.CEs);

  auto other = Run(FollowUp(lmVOKH));  // another eye, another worn lens
  auto again = std::make_unique<TComputeLensOrthok>(v);
  other->ComputeOnce(45);
  again->ComputeOnce(0);
  EXPECT_EQ(again->DataOrthoK().ZM, alone->DataOrthoK().ZM);
  EXPECT_EQ(again->DataGraph().ComputedDiffTLT, alone->DataGraph().ComputedDiffTLT);
  EXPECT_EQ(again->State().SagDiff, alone->State().SagDiff);
}

TEST_F(OrthokTest, ConstructorRoundsToSixDecimals) {
  TValuesIN v = ExampleEye(lmVOKM);
  v.CR = 7.80000049f;
  v.OrthoK.TLTCtrMes = 1.0000004f;
  TComputeLensOrthok c(v);
  EXPECT_FLOAT_EQ(c.ValuesIN().CR, 7.8f);
  EXPECT_FLOAT_EQ(c.ValuesIN().OrthoK.TLTCtrMes, 1.0f);
}

TEST_F(OrthokTest, TraceText) {
  TDataOrthoK r;
  r.ZK = 7.79f;
  r.Zc = 0.88f;
  r.ZM = 3.31f;
  r.AxeOpt = 12;
  EXPECT_EQ(r.AsText(" | "),
            "CZ : 7.79*0.88 | CZ : 3.31 | ZP : 0.00 | ZKs : 0.00 | ZPs : 0.00 |  | DiaT : 0.00 | "
            "AxeOpt : 12 | DiaZOHMes : 0.00 | DiaZOVMes : 0.00 | Sph : 0.00 | Ep : 0.00");
  r.GeomSuggest = 0;
  EXPECT_EQ(r.GeomSuggestedAsText(), "Suggéré: Torique");
  r.GeomSuggest = 7;
  EXPECT_EQ(r.GeomSuggestedAsText(), "");
}

}  // namespace
