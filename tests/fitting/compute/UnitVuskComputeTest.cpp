#include "UnitVuskCompute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <numbers>
#include <random>
#include <vector>

#include "ComputeTestHelpers.h"
#include "UnitComputeFlexible.h"
#include "UnitComputeOrthok.h"
#include "UnitComputeRigid.h"
#include "UnitTranslations.h"

namespace {

// A family with canned profiles: point i at 0.15 * i mm; the rest comes from the test.
class TStubLens : public TComputeLens {
 public:
  using TProfile = std::function<void(float MA, TDataGraph& Graph)>;

  TStubLens(const TValuesIN& V, TProfile Profile) : TComputeLens(V), FProfile(std::move(Profile)) {}

  void ComputeData(bool) override { DataMAs.push_back(FValuesIN.MA); }
  void ComputeGraphData(bool) override {
    for (std::size_t i = 0; i < ProfilePointCount; ++i) FDataGraph.FlecheX[i] = 0.15f * float(i);
    FProfile(FValuesIN.MA, FDataGraph);
  }

  std::vector<float> DataMAs;

 private:
  TProfile FProfile;
};

TValuesIN Input(TModel Model) {
  TValuesIN v{};
  v.Initialize(0);
  v.Model = Model;
  return v;
}

TFluoData Profile(std::function<float(std::size_t)> Y, std::function<float(std::size_t)> X) {
  TFluoData d;
  for (std::size_t i = 0; i < ProfilePointCount; ++i) d.Fluo[i] = {X(i), Y(i)};
  return d;
}

class ComputeFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadCatalogOnce(); }
};

TEST_F(ComputeFrameworkTest, FindProfileBracket) {
  const TFluoData d = Profile([](std::size_t i) { return float(i); }, [](std::size_t i) { return 0.125f * float(i); });
  struct TCase {
    float Radius;
    int A, B;
  };
  const TCase cases[] = {{-1, 1, 1},   {0, 1, 1},      {0.0625f, 1, 2},  {0.125f, 2, 2},
                         {0.2f, 2, 3}, {4.3f, 35, 36}, {4.375f, 36, 36}, {9, 36, 36}};
  for (const TCase& c : cases) {
    const auto [a, b] = FindProfileBracket(d, c.Radius);
    EXPECT_EQ(a, c.A) << c.Radius;
    EXPECT_EQ(b, c.B) << c.Radius;
  }
  EXPECT_FLOAT_EQ(ProfileValueAt(d, 0.0625f), 0.5f);
  EXPECT_FLOAT_EQ(ProfileValueAt(d, 0.125f), 1.0f);  // a radius on a point takes that point
  EXPECT_FLOAT_EQ(ProfileValueAt(d, 0), 0.0f);       // so does the centre
  EXPECT_FLOAT_EQ(ProfileValueAt(d, 9), 35.0f);      // beyond the last point: the last point
}

TEST_F(ComputeFrameworkTest, ColoursOfTheTearLayer) {
  EXPECT_EQ(FluoColor(0), AlphaColorOpaqueBlack);
  EXPECT_EQ(FluoColor(-10), HSLtoRGB(0.6f, 1, 0.5f));
  EXPECT_EQ(FluoColor(-30), HSLtoRGB(0.6f, 1, 0.5f));
  EXPECT_EQ(FluoColor(-5), HSLtoRGB(0.6f, 1, 0.25f));
  EXPECT_EQ(FluoColor(31.25f), HSLtoRGB(0.375f, 0.8f, 0.25f));
  EXPECT_EQ(FluoColor(1e7f), FluoColorDirect(1e7f));
  EXPECT_EQ(FluoColor(NaNf), AlphaColorOpaqueBlack);
  // The palette gives the colour the conversion gives, across the thickness range and at random.
  for (double v = -40; v < 700; v += 0.0173) ASSERT_EQ(FluoColor(float(v)), FluoColorDirect(float(v))) << v;
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> any(-30, 200);
  for (int i = 0; i < 100000; ++i) {
    const float v = any(gen);
    ASSERT_EQ(FluoColor(v), FluoColorDirect(v)) << v;
  }
}

TEST_F(ComputeFrameworkTest, ComputeRunsTheParametersOfEveryMeridian) {
  TStubLens lens(Input(lmJovDS), [](float, TDataGraph&) {});
  lens.Compute(4);
  EXPECT_EQ(lens.DataMAs, (std::vector<float>{0, 45, 90, 135}));
}

TEST_F(ComputeFrameworkTest, ComputeDiffTLTTakesTheDeeperContact) {
  // Rigid family: the smaller of the two smallest gaps.
  TStubLens rigid(Input(lmJovDS), [](float MA, TDataGraph& g) { g.ComputedDiffTLT = -0.01f - MA / 10000; });
  rigid.ComputeDiffTLT();
  EXPECT_FLOAT_EQ(rigid.ValuesIN().Rigid.AppliedDiffTLT, -0.019f);
  // Orthokeratology family: the depth of the deepest negative thickness.
  TStubLens orthok(Input(lmVOKM), [](float MA, TDataGraph& g) { g.FlecheComputed[3] = MA == 90 ? -5 : 2; });
  orthok.ComputeDiffTLT();
  EXPECT_FLOAT_EQ(orthok.ValuesIN().Rigid.AppliedDiffTLT, 5);
  // Soft lenses compute nothing.
  TComputeLensFlexible soft(Input(lmLindrel));
  soft.ComputeDiffTLT();
  EXPECT_EQ(soft.ValuesIN().Rigid.AppliedDiffTLT, 0);
}

TEST_F(ComputeFrameworkTest, BothHalvesOfAMeridianUseItsOwnClearance) {
  TStubLens lens(Input(lmVOKM), [](float MA, TDataGraph& g) {
    for (std::size_t i = 0; i < ProfilePointCount; ++i) {
      g.FlecheCornea[i] = 100;
      g.FlecheLens[i] = 90;
    }
    g.ComputedDiffTLT = MA / 10;
  });
  TRgbaImage img;
  lens.ComputeFluo(128, img);
  ASSERT_EQ(lens.DatasFluo.size(), 256u);
  for (std::size_t r = 0; r < 128; ++r)
    for (std::size_t i = 0; i < ProfilePointCount; ++i) {
      EXPECT_FLOAT_EQ(lens.DatasFluo[r].Fluo[i].Y, 10 + float(r) * 180 / 128 / 10);
      EXPECT_EQ(lens.DatasFluo[r + 128].Fluo[i].Y, lens.DatasFluo[r].Fluo[i].Y);
      EXPECT_EQ(lens.DatasFluo[r + 128].Fluo[i].X, lens.DatasFluo[r].Fluo[i].X);
    }
}

class TopographyTest : public ComputeFrameworkTest {
 protected:
  // Rings every 0.25 mm; the height of semi-meridian e is (e + 1) µm on every ring, except semi-meridian 5 (no
  // height) and 7 (no ring radii).
  static TValuesIN WithTopography(std::int32_t KeraAxe) {
    TValuesIN v = Input(lmVOKM);
    v.UseTopoData = true;
    v.KeraAxe = KeraAxe;
    for (std::size_t e = 0; e < 256; ++e)
      for (std::size_t j = 0; j < 34; ++j) {
        v.TopoRadius[e][j] = e == 7 ? 0 : float(j) * 0.25f * 100000;
        v.TopoHeights[e][j] = e == 5 ? 0 : float(e + 1) * 100;
      }
    return v;
  }

  static void Flat(float, TDataGraph& g) {
    for (std::size_t i = 0; i < ProfilePointCount; ++i) {
      g.FlecheCornea[i] = 1000;  // the corneal model
      g.FlecheLens[i] = 0;
    }
    g.ComputedDiffTLT = 0;
  }
};

TEST_F(TopographyTest, SemiMeridiansFollowTheKeratometryAxis) {
  for (std::int32_t axe : {0, 90, 170}) {
    TStubLens lens(WithTopography(axe), Flat);
    TRgbaImage img;
    lens.ComputeFluo(128, img);
    const long shift = std::lround(axe * 128 / 180.0);
    for (std::size_t r = 0; r < 256; ++r) {
      const std::size_t e = (r + std::size_t(shift)) % 256;
      EXPECT_EQ(lens.DatasFluo[r].Fluo[0].Y, 1000) << "centre keeps the model, axis " << axe;
      for (std::size_t i = 1; i < ProfilePointCount; ++i) {
        // Where the grid has no height or no ring holds the point, the corneal model is used, never a depth
        // left by another semi-meridian.
        const float expected = (e == 5 || e == 7) ? 1000.0f : float(e + 1);
        ASSERT_FLOAT_EQ(lens.DatasFluo[r].Fluo[i].Y, expected) << "axis " << axe << " r " << r << " i " << i;
      }
    }
  }
}

TEST_F(TopographyTest, InterpolatesBetweenRings) {
  TValuesIN v = WithTopography(0);
  for (std::size_t j = 0; j < 34; ++j) v.TopoHeights[2][j] = float(j) * 1000;  // 10 µm per ring, 40 µm per mm
  // Semi-meridian 9 measured out to ring 10 (2.5 mm) only; semi-meridian 11 has a stray ring after the gap.
  for (std::size_t j = 11; j < 34; ++j) v.TopoRadius[9][j] = v.TopoRadius[11][j] = 0;
  v.TopoRadius[11][20] = 4.0f * 100000;
  v.TopoHeights[11][20] = 5000;
  TStubLens lens(v, Flat);
  TRgbaImage img;
  lens.ComputeFluo(128, img);
  EXPECT_NEAR(lens.DatasFluo[2].Fluo[1].Y, 0.15 * 40, 1e-4);
  EXPECT_NEAR(lens.DatasFluo[2].Fluo[7].Y, 1.05 * 40, 1e-4);
  for (std::size_t i = 1; i < ProfilePointCount; ++i)
    EXPECT_FLOAT_EQ(lens.DatasFluo[9].Fluo[i].Y, 0.15f * float(i) <= 2.5f ? 10.0f : 1000.0f) << i;
  // The stray interval (0, 4 mm] of rings 19 and 20 takes over every point it holds, as a later ring does.
  EXPECT_NEAR(lens.DatasFluo[11].Fluo[8].Y, std::fabs((1 - 0.3) * 12 + 0.3 * 50), 1e-4);
  EXPECT_FLOAT_EQ(lens.DatasFluo[11].Fluo[30].Y, 1000.0f);
}

TEST_F(ComputeFrameworkTest, PictureGeometry) {
  // Pressure of 10 µm at the centre, clearance growing outward to 45 µm at 5.25 mm.
  TStubLens lens(Input(lmVOKH), [](float, TDataGraph& g) {
    for (std::size_t i = 0; i < ProfilePointCount; ++i) {
      g.FlecheCornea[i] = float(i) * 1.5f - 10;
      g.FlecheLens[i] = 0;
    }
    g.ComputedDiffTLT = 0;
  });
  TRgbaImage img;
  lens.ComputeFluo(128, img);
  ASSERT_EQ(img.Width(), FluoImageSize);
  ASSERT_EQ(img.Height(), FluoImageSize);
  EXPECT_EQ(img.Pixel(248, 248), FluoColor(-10));     // the centre takes the first point, not the last
  EXPECT_EQ(img.Pixel(0, 0), AlphaColorOpaqueBlack);  // beyond the lens edge
  EXPECT_EQ(img.Pixel(495, 248), FluoColor(float(ProfileValueAt(lens.DatasFluo[0], 247 * 2 * 5.25f / 496))));
  // Every pixel within the lens is the profile at its radius (all semi-meridians are alike here).
  for (int j = 0; j < 496; j += 7)
    for (int i = 0; i < 496; i += 5) {
      const double a = 248.0 - i, b = j - 248.0;
      const double rho = std::sqrt(a * a + b * b) * 2 * 5.25 / 496;
      if (rho > 5.25) continue;
      const float v = ProfileValueAt(lens.DatasFluo[0], float(rho));
      const TAlphaColor c = img.Pixel(i, j);
      // The colour may change at a band edge from rounding; it is then the neighbour's colour.
      if (c != FluoColor(v)) {
        EXPECT_TRUE(c == FluoColor(v + 0.01f) || c == FluoColor(v - 0.01f)) << i << "," << j;
      }
    }
}

// An axis outside 0 to 180 degrees turns the picture like the same axis brought into range.
TEST_F(ComputeFrameworkTest, AxesOutOfRangeWrap) {
  auto draw = [](std::int32_t Axe) {
    TValuesIN v = Input(lmVOKM);
    v.KeraAxe = Axe;
    TStubLens lens(v, [](float MA, TDataGraph& g) {
      for (std::size_t i = 0; i < ProfilePointCount; ++i) g.FlecheCornea[i] = MA < 90 ? 5.0f : 40.0f;
    });
    TRgbaImage img;
    lens.ComputeFluo(128, img);
    return img;
  };
  for (auto [outside, inside] : {std::pair{-135, 45}, std::pair{405, 45}, std::pair{-360, 0}}) {
    const TRgbaImage a = draw(outside), b = draw(inside);
    int differ = 0;
    for (std::size_t k = 0; k < a.Pixels().size(); ++k) differ += a.Pixels()[k] != b.Pixels()[k];
    EXPECT_LT(differ, 50) << outside;  // at most a few pixels on a boundary, from rounding
  }
}

// A rigid picture ends at its 26th point (3.75 mm here); the points beyond take no part.
TEST_F(ComputeFrameworkTest, PictureEndsAtThePointCount) {
  TStubLens lens(Input(lmJovDS), [](float, TDataGraph& g) {
    for (std::size_t i = 0; i < ProfilePointCount; ++i) g.FlecheComputed[i] = float(i % 7) * 3 - 4;
  });
  TRgbaImage img;
  lens.ComputeFluo(128, img);
  int differ = 0, inside = 0;
  for (int j = 0; j < 496; j += 3)
    for (int i = 0; i < 496; i += 3) {
      const double a = 248.0 - i, b = j - 248.0;
      const double rho = std::sqrt(a * a + b * b) * 2 * 3.75 / 496;
      if (rho > 3.75) {
        EXPECT_EQ(img.Pixel(i, j), AlphaColorOpaqueBlack);
        continue;
      }
      ++inside;
      const TAlphaColor c = img.Pixel(i, j);
      const float v = ProfileValueAt(lens.DatasFluo[0], float(rho));
      differ += c != FluoColor(v) && c != FluoColor(v + 0.01f) && c != FluoColor(v - 0.01f);
    }
  EXPECT_GT(inside, 15000);
  EXPECT_EQ(differ, 0);
}

TEST_F(ComputeFrameworkTest, AProfileWithoutANumberIsNoPicture) {
  SetLanguageFolder(TESSALUNE_SOURCE_DIR "/resources/languages");
  SetTranslationLanguage(LanguageEnglish);
  TStubLens lens(Input(lmVOKM), [](float MA, TDataGraph& g) { g.FlecheCornea[4] = MA > 100 ? NaNf : 1; });
  TRgbaImage img;
  try {
    lens.ComputeFluo(128, img);
    ADD_FAILURE() << "no error";
  } catch (const ELensCalculusError& e) {
    EXPECT_EQ(std::string(e.what()), "An unexpected error occurred. Lens calculation failed.");
  }
  EXPECT_TRUE(img.IsEmpty());
  EXPECT_TRUE(lens.DatasFluo.empty());
  SetTranslationLanguage(LanguageFrench);
}

TEST_F(ComputeFrameworkTest, SoftLensesGiveAZeroProfileAndABlackPicture) {
  TComputeLensFlexible soft(Input(lmIku));
  soft.ComputeOnce(0);
  for (std::size_t i = 0; i < ProfilePointCount; ++i) {
    EXPECT_EQ(soft.DataGraph().FlecheX[i], 0);
    EXPECT_EQ(soft.DataGraph().FlecheComputed[i], 0);
  }
  TRgbaImage img;
  soft.ComputeFluo(128, img);
  ASSERT_EQ(soft.DatasFluo.size(), 256u);
  for (const TFluoData& d : soft.DatasFluo)
    for (const TFluoPoint& p : d.Fluo) {
      EXPECT_EQ(p.X, 0);
      EXPECT_EQ(p.Y, 0);
    }
  for (TAlphaColor c : img.Pixels()) ASSERT_EQ(c, AlphaColorOpaqueBlack);
}

std::uint64_t Checksum(const TRgbaImage& Img) {
  std::uint64_t h = 1469598103934665603ull;
  for (TAlphaColor c : Img.Pixels()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The picture of the worked example, as our build draws it: the same input gives the same picture.
TEST_F(ComputeFrameworkTest, PictureOfTheWorkedExample) {
  std::uint64_t sums[2];
  int n = 0;
  for (TModel m : {lmVOKM, lmVOKH}) {
    TValuesIN v = ExampleEye(m);
    v.KeraAxe = v.OrthoK.AxeOpt = 10;
    TComputeLensOrthok first(v), second(v);
    TRgbaImage a, b;
    first.ComputeFluo(128, a);
    second.ComputeFluo(128, b);
    EXPECT_EQ(a, b);
    sums[n++] = Checksum(a);
    // Spot checks that do not hang on the last bit: green at the centre (8 µm), blue nowhere near the edge.
    EXPECT_EQ(a.Pixel(248, 248), FluoColor(8));
    EXPECT_EQ(a.Pixel(10, 10), AlphaColorOpaqueBlack);
  }
  EXPECT_EQ(sums[0], 1673520892155456137u);
  EXPECT_EQ(sums[1], 4315378524160012101u);
}

// A toric cornea as a topographer measures it: rings every 0.2 mm, the radius steepest along 30 degrees, heights in
// 1/100 µm; the picture then depends on which semi-meridian meets which grid row.
void AddToricTopography(TValuesIN& V) {
  V.UseTopoData = true;
  for (std::size_t e = 0; e < 256; ++e) {
    const double angle = double(e) * std::numbers::pi / 128;
    const double r = 7.8 - 0.15 * std::cos(2 * (angle - std::numbers::pi / 6));
    for (std::size_t j = 0; j < 34; ++j) {
      const double y = 0.2 * double(j);
      const double p = 0.75;
      const double z = (r - std::sqrt(r * r - p * y * y)) / p;
      V.TopoRadius[e][j] = float(y * 100000);
      V.TopoHeights[e][j] = float(z * 1000 * 100);
    }
  }
}

// Pictures as our build draws them, over the axes, meridian counts, families and profile shapes the renderer
// treats apart: a change in how the picture is drawn must leave every pixel as it is.
TEST_F(ComputeFrameworkTest, PicturesStayPixelForPixel) {
  struct TCase {
    const char* Name;
    TModel Model;
    bool Topography;
    std::int32_t KeraAxe;
    std::int32_t N;
    std::uint64_t Sum;
  };
  const TCase cases[] = {
      {"M axis 0", lmVOKM, false, 0, 128, 2523741134176413204u},
      {"M axis 7", lmVOKM, false, 7, 128, 8968553703337001872u},
      {"M axis 45", lmVOKM, false, 45, 128, 4527627331367492836u},
      {"M axis 90", lmVOKM, false, 90, 128, 14580732165912356993u},
      {"M axis 137", lmVOKM, false, 137, 128, 428715047317476800u},
      {"M axis 180", lmVOKM, false, 180, 128, 2523741134176413204u},
      {"M axis -135", lmVOKM, false, -135, 128, 4527627331367492836u},
      {"M axis 405", lmVOKM, false, 405, 128, 4527627331367492836u},
      {"H topography axis 0", lmVOKH, true, 0, 128, 9953908408524508109u},
      {"H topography axis 10", lmVOKH, true, 10, 128, 7710196629298308897u},
      {"H topography axis 63", lmVOKH, true, 63, 128, 11548214301888069616u},
      {"H topography axis 90", lmVOKH, true, 90, 128, 7424362390459675127u},
      {"H topography axis 179", lmVOKH, true, 179, 128, 5552460159059800092u},
      {"M topography axis 121", lmVOKM, true, 121, 128, 7217741574864910477u},
      {"M 64 meridians axis 33", lmVOKM, false, 33, 64, 5921720354511637324u},
      {"M 3 meridians axis 50", lmVOKM, false, 50, 3, 16268890586951194627u},
      {"M 1 meridian axis 90", lmVOKM, false, 90, 1, 9356692567930841761u},
  };
  for (const TCase& c : cases) {
    TValuesIN v = ExampleEye(c.Model);
    v.KeraAxe = v.OrthoK.AxeOpt = c.KeraAxe;
    if (c.Topography) AddToricTopography(v);
    TComputeLensOrthok lens(v);
    TRgbaImage img;
    lens.ComputeFluo(c.N, img);
    EXPECT_EQ(Checksum(img), c.Sum) << c.Name;
  }
}

// The rigid picture (26 points) and canned profiles whose points the walk cannot serve (points closer together
// than its buckets, abscissae that fall back), each at two axes.
TEST_F(ComputeFrameworkTest, RigidAndIrregularPicturesStayPixelForPixel) {
  std::vector<std::uint64_t> sums;
  for (std::int32_t axe : {0, 25}) {
    TValuesIN v = ExampleEye(lmJovDS);
    v.KeraAxe = axe;
    v.Rigid.r0 = 7.75f;
    v.Rigid.rp0 = v.Rigid.r1 = v.Rigid.r2 = v.Rigid.r3 = v.Rigid.rp1 = v.Rigid.rp2 = NaNf;
    v.Rigid.diameter = 9.5f;
    v.Rigid.AppliedDiffTLT = 0;
    TComputeLensRigid lens(v);
    lens.ComputeDiffTLT();
    TRgbaImage img;
    lens.ComputeFluo(128, img);
    sums.push_back(Checksum(img));
  }
  for (std::int32_t axe : {0, 71}) {
    TValuesIN v = Input(lmVOKM);
    v.KeraAxe = axe;
    TStubLens lens(v, [](float MA, TDataGraph& g) {
      for (std::size_t i = 0; i < ProfilePointCount; ++i) {
        // Along some meridians three points bunched near 1 mm, along others a point that steps back.
        g.FlecheX[i] = MA < 20 && i >= 6 && i <= 8 ? 0.9f + 0.001f * float(i) : 0.15f * float(i);
        if (MA > 40 && MA < 60 && i == 20) g.FlecheX[i] = 1.0f;
        g.FlecheCornea[i] = 20 * std::sin(float(i) * 0.4f + MA / 30) - 3;
        g.FlecheLens[i] = 0;
      }
      g.ComputedDiffTLT = MA / 40;
    });
    TRgbaImage img;
    lens.ComputeFluo(128, img);
    sums.push_back(Checksum(img));
  }
  EXPECT_EQ(sums, (std::vector<std::uint64_t>{12077494752044190811u, 3727607098400891142u, 17957354528402311512u,
                                              13212085906752598286u}));
}

// The worked example at axis 10 as PictureOfTheWorkedExample holds it, drawn however the tables came to be:
// built by the picture itself, by a start-up preparation still running or done, asked for twice.
TEST_F(ComputeFrameworkTest, PreparedOrNotThePictureIsTheSame) {
  TValuesIN v = ExampleEye(lmVOKM);
  v.KeraAxe = v.OrthoK.AxeOpt = 10;
  auto draw = [&] {
    TComputeLensOrthok lens(v);
    TRgbaImage img;
    lens.ComputeFluo(128, img);
    return Checksum(img);
  };
  constexpr std::uint64_t expected = 1673520892155456137u;
  DiscardFluoPictureTables();
  EXPECT_EQ(draw(), expected) << "tables built by the first picture";
  DiscardFluoPictureTables();
  PrepareFluoPicture();
  EXPECT_EQ(draw(), expected) << "a picture while the tables are being prepared";
  PrepareFluoPicture();
  EXPECT_EQ(draw(), expected) << "prepared twice";
  DiscardFluoPictureTables();
  PrepareFluoPicture();
  DiscardFluoPictureTables();  // waits for the preparation it drops
  EXPECT_EQ(draw(), expected) << "a preparation dropped";
}

// Pictures drawn on several threads at once, each at axes the others change (so that the tables of recent axes
// are filled, reused and read side by side), while the tables are first prepared: every one is the picture drawn
// alone. The sanitizer build runs this too.
TEST_F(ComputeFrameworkTest, PicturesOnSeveralThreadsAtOnce) {
  auto lens = [](std::int32_t Axe) {
    TValuesIN v = Input(lmVOKM);
    v.KeraAxe = Axe;
    return std::make_unique<TStubLens>(v, [](float MA, TDataGraph& g) {
      for (std::size_t i = 0; i < ProfilePointCount; ++i) g.FlecheCornea[i] = 30 * std::sin(float(i) / 5 + MA / 40) - 4;
    });
  };
  const std::int32_t axes[] = {0, 17, 90, 133, 17, 45};
  std::map<std::int32_t, std::uint64_t> alone;
  for (std::int32_t axe : axes) {
    TRgbaImage img;
    lens(axe)->ComputeFluo(128, img);
    alone[axe] = Checksum(img);
  }
  DiscardFluoPictureTables();
  PrepareFluoPicture();
  std::vector<std::thread> threads;
  std::vector<std::vector<std::pair<std::int32_t, std::uint64_t>>> drawn(4);
  for (std::size_t t = 0; t < drawn.size(); ++t)
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < 6; ++k) {
        const std::int32_t axe = axes[(t + k) % std::size(axes)];
        TRgbaImage img;
        lens(axe)->ComputeFluo(128, img);
        drawn[t].emplace_back(axe, Checksum(img));
      }
    });
  for (std::thread& t : threads) t.join();
  for (const auto& list : drawn)
    for (const auto& [axe, sum] : list) EXPECT_EQ(sum, alone[axe]) << "axis " << axe;
}

TEST_F(ComputeFrameworkTest, MoreMeridiansThanThePictureTellsApartAreRefused) {
  TStubLens lens(Input(lmVOKM), [](float, TDataGraph&) {});
  TRgbaImage img;
  EXPECT_THROW(lens.ComputeFluo(32769, img), std::invalid_argument);
  EXPECT_TRUE(lens.DataMAs.empty());
}

}  // namespace
