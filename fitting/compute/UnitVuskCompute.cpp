#include "UnitVuskCompute.h"

#include "Processes.h"
#include "UnitLens.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <numbers>
#include <tuple>
#include <type_traits>
#include <vector>

ELensCalculusError::ELensCalculusError()
    : std::runtime_error(TranslateConstant("UnhandledException") + " " + TranslateConstant("ErrorLensCalculus")) {}

ELensSimulationImpossible::ELensSimulationImpossible()
    : ELensCalculusError(TranslateConstant("CalculationImpossible")) {}

// ---------------------------------------------------------------------------------------------------------------
// TComputeLens

TComputeLens::TComputeLens(const TValuesIN& ValuesIN)
    : FValuesIN(ValuesIN),
      FLensType(LensCatalog.GetType(ValuesIN.Model)),
      FLensSubType(LensCatalog.GetSubType(ValuesIN.Model)) {
  CodeSiteEnabled = true;
  RoundTo6Decimals(FValuesIN.diameter);
  RoundTo6Decimals(FValuesIN.MA);
  RoundTo6Decimals(FValuesIN.CR);
  RoundTo6Decimals(FValuesIN.CE);
  RoundTo6Decimals(FValuesIN.Sph);
  RoundTo6Decimals(FValuesIN.CRs);
  RoundTo6Decimals(FValuesIN.CEs);
  RoundTo6Decimals(FValuesIN.Cyl);
  FDataGraph.FlecheX.FillProfile(0);
  FDataGraph.FlecheCornea.FillProfile(0);
  FDataGraph.FlecheLens.FillProfile(0);
  FDataGraph.FlecheComputed.FillProfile(0);
}

void TComputeLens::RoundTo1Decimal(float& Value) { Value = float(std::nearbyint(double(Value) * 10.0) / 10.0); }

void TComputeLens::RoundTo6Decimals(float& Value) {
  Value = float(std::nearbyint(double(Value) * 1000000.0) / 1000000.0);
}

void TComputeLens::ComputeOnce(std::int32_t MA) {
  FValuesIN.MA = float(MA);
  ComputeData(true);
  ComputeGraphData(true);
}

void TComputeLens::Compute(std::int32_t N) {
  for (std::int32_t i = 0; i < N; ++i) {
    FValuesIN.MA = float(double(i) * 180.0 / double(N));
    ComputeData(false);
  }
}

void TComputeLens::ComputeDiffTLT() {
  FValuesIN.Rigid.AppliedDiffTLT = 0;
  if (FLensType == 2) {
    ComputeOnce(0);
    float p = 0;
    for (std::size_t i = 0; i < ProfilePointCount; ++i) p = std::min(p, FDataGraph.FlecheComputed[i]);
    ComputeOnce(90);
    float q = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < ProfilePointCount; ++i) q = std::min(q, FDataGraph.FlecheComputed[i]);
    const float d = std::min(p, q);
    if (d < 0) FValuesIN.Rigid.AppliedDiffTLT = std::fabs(d);
    return;
  }
  ComputeOnce(0);
  const float p = FDataGraph.ComputedDiffTLT;
  ComputeOnce(90);
  const float q = FDataGraph.ComputedDiffTLT;
  FValuesIN.Rigid.AppliedDiffTLT = p < q ? p : q;
}

namespace {

// Per computed meridian of a picture: positions, cornea, lens, thickness and its own central clearance, so that
// both halves of a meridian are drawn with the same clearance.
struct TFluoRow {
  std::array<float, ProfilePointCount> X, Cornea, Lens, Computed;
  float DiffTLT;
};

}  // namespace

int FluoPointCount(TModel Model) {
  switch (Model) {
    case lmVOKM:
    case lmVOKSendral: return 31;
    case lmVOKH: return 36;
    default: return 26;
  }
}

void TComputeLens::ComputeFluo(std::int32_t NbValues, TRgbaImage& Bmp) {
  const std::int32_t N = NbValues;
  if (N <= 0) throw std::invalid_argument("ComputeFluo: no meridian to compute");
  // The picture tells semi-meridians apart by 16-bit numbers.
  if (N > 32768) throw std::invalid_argument("ComputeFluo: at most 32768 meridians");
  const std::int32_t nSemi = 2 * N;
  const bool orthok = FLensType == 2;
  const bool useTopo = FValuesIN.UseTopoData && orthok;
  // The topography grids hold 256 semi-meridians; more semi-meridians than that cannot be matched to them.
  if (useTopo && nSemi > 256) throw std::invalid_argument("ComputeFluo: at most 128 meridians with topography data");
  DatasFluo.clear();  // a run that fails leaves no profiles of an earlier one

  std::vector<TFluoRow, TImageAllocator<TFluoRow>> rows(static_cast<std::size_t>(N));
  std::vector<TFluoData> datas(static_cast<std::size_t>(nSemi));

  // The topography semi-meridian of profile r is r shifted by the keratometry axis.
  const std::int32_t keraAxe = FValuesIN.KeraAxe;
  // Round half to even, as everywhere; with 128 meridians an integer axis never falls on a half.
  const long eShift = long(std::nearbyint(double(keraAxe) * double(N) / 180.0));

  for (std::int32_t r = 0; r < nSemi; ++r) {
    std::int32_t s;
    if (r < N) {
      FValuesIN.MA = float(double(r) * 180.0 / double(N));
      ComputeData(false);
      ComputeGraphData(false);
      TFluoRow& row = rows[std::size_t(r)];
      for (std::size_t i = 0; i < ProfilePointCount; ++i) {
        row.X[i] = FDataGraph.FlecheX[i];
        row.Cornea[i] = FDataGraph.FlecheCornea[i];
        row.Lens[i] = FDataGraph.FlecheLens[i];
        row.Computed[i] = FDataGraph.FlecheComputed[i];
      }
      row.DiffTLT = FDataGraph.ComputedDiffTLT;
      s = r;
    } else {
      s = r - N;
    }
    const TFluoRow& row = rows[std::size_t(s)];
    TFluoData& data = datas[std::size_t(r)];

    if (!orthok) {
      for (std::size_t i = 0; i < ProfilePointCount; ++i) data.Fluo[i] = {row.X[i], row.Computed[i]};
      continue;
    }

    // Depths of the measured cornea under each point; 0 where no ring interval holds the point, and then the
    // corneal model is used. Reset for every semi-meridian so that no depth crosses from another one.
    std::array<float, ProfilePointCount> depth{};
    if (useTopo) {
      long e = eShift + r;
      e %= nSemi;
      if (e < 0) e += nSemi;
      const auto& radius = FValuesIN.TopoRadius[std::size_t(e)];
      const auto& heights = FValuesIN.TopoHeights[std::size_t(e)];
      constexpr std::size_t rings = std::tuple_size_v<std::decay_t<decltype(radius)>>;
      std::array<double, rings> ring{};
      for (std::size_t j = 0; j < rings; ++j) ring[j] = std::fabs(double(radius[j])) / 100000.0;
      // Over the rings whose radii increase strictly, one interval at most holds a point and it is found by
      // halving; the rings after them (often 0, no data) are tried one by one, a later match overwriting.
      std::size_t sorted = 1;
      while (sorted < rings && ring[sorted] > ring[sorted - 1]) ++sorted;
      auto depthAt = [&](std::size_t j, double x) {
        const double t = (x - ring[j - 1]) / (ring[j] - ring[j - 1]);
        return float(std::fabs((1 - t) * std::fabs(double(heights[j - 1])) + t * std::fabs(double(heights[j]))) /
                     100.0);
      };
      for (std::size_t i = 1; i < ProfilePointCount; ++i) {
        const double x = row.X[i];
        const std::size_t j = std::size_t(std::lower_bound(ring.begin(), ring.begin() + sorted, x) - ring.begin());
        if (j >= 1 && j < sorted && ring[j - 1] < x && x <= ring[j]) depth[i] = depthAt(j, x);
        for (std::size_t k = std::max<std::size_t>(sorted, 1); k < rings; ++k)
          if (ring[k - 1] < x && x <= ring[k]) depth[i] = depthAt(k, x);
      }
    }
    for (std::size_t i = 0; i < ProfilePointCount; ++i) {
      const float cornea = (useTopo && depth[i] != 0) ? depth[i] : row.Cornea[i];
      data.Fluo[i] = {row.X[i], cornea - row.Lens[i] + row.DiffTLT};
    }
  }

  // A profile that holds a value that is not a number is no result to draw.
  for (const TFluoData& data : datas)
    for (const TFluoPoint& p : data.Fluo)
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) throw ELensCalculusError();

  DatasFluo = std::move(datas);
  // The picture colours every pixel: one of the right size need not be cleared first.
  if (Bmp.Width() != FluoImageSize || Bmp.Height() != FluoImageSize) Bmp.SetSize(FluoImageSize, FluoImageSize);
  RenderFluoImage(Bmp, DatasFluo, keraAxe, FluoPointCount(FValuesIN.Model), N);
}

// ---------------------------------------------------------------------------------------------------------------
// Profile lookup

namespace {

// Value at Radius by the plain scan: the first point equal to the radius, or the first pair enclosing it
// strictly; beyond the last point, the last point.
double ScanValue(const TFluo& F, double Radius) {
  for (std::size_t k = 1; k < ProfilePointCount; ++k) {
    const double xa = F[k - 1].X;
    if (xa == Radius) return F[k - 1].Y;
    const double xb = F[k].X;
    if (xa < Radius && xb > Radius) {
      const double t = (Radius - xa) / (xb - xa);
      return (1 - t) * double(F[k - 1].Y) + t * double(F[k].Y);
    }
  }
  return F[ProfilePointCount - 1].Y;
}

// A point of a profile and the inverse width of the segment that starts there. Points past the sorted prefix
// lie at infinity, so a walk never leaves it.
struct TSegment {
  float X, Y;
  double InvStep;
};
using TSegments = std::array<TSegment, ProfilePointCount + 1>;

// One profile prepared for the picture, which asks for its values at radii that only grow (the pixels come in
// order of their distance from the centre). Over the leading points whose abscissae increase strictly, the
// scan's first match is the only one: the last point at or below the radius, which a walk along the points
// keeps. Radii outside that prefix, and profiles whose points lie closer together than the radius buckets
// below, go through the scan itself, as they always have.
class TProfileWalk {
 public:
  static constexpr std::size_t Buckets = 256;

  // The points of F; F must outlive the walk.
  void Prepare(const TFluo& F, double Rmax, TSegments& Seg) {
    FData = &F;
    FSeg = Seg.data();
    std::size_t sorted = 1;
    while (sorted < ProfilePointCount && F[sorted].X > F[sorted - 1].X) ++sorted;
    for (TSegment& g : Seg) g = {std::numeric_limits<float>::infinity(), 0, 0};
    for (std::size_t k = 0; k < sorted; ++k) Seg[k] = {F[k].X, F[k].Y, 0};
    for (std::size_t k = 0; k + 1 < sorted; ++k) Seg[k].InvStep = 1 / (double(Seg[k + 1].X) - double(Seg[k].X));
    FLow = Seg[0].X;
    FHigh = Seg[sorted - 1].X;
    bool fast = sorted >= 2 && Rmax > 0 && std::isfinite(Rmax) && FLow >= 0;
    // More than two points in one of 256 buckets of radius up to Rmax: the scan serves this profile, so that
    // the picture does not depend on how the walk is done.
    if (fast) {
      std::array<std::uint8_t, Buckets> inBucket{};
      for (std::size_t k = 1; k < sorted && double(Seg[k].X) <= Rmax; ++k)
        if (++inBucket[BucketOf(Seg[k].X, Rmax)] > 2) fast = false;
    }
    if (!fast)  // an empty range: every radius goes to the scan
      FLow = std::numeric_limits<double>::infinity();
    FPoint = 0;
    Load();
  }

  // Whether the walk serves every radius from 0 to Rmax.
  bool Covers(double Rmax) const { return FLow <= 0 && FHigh >= Rmax; }

  // Value at Radius, no smaller than the radius of the previous call.
  double Value(double Radius) {
    const double walked = WalkedValue(Radius);
    if (!(Radius >= FLow && Radius <= FHigh)) return ScanValue(*FData, Radius);
    return walked;
  }

  // The same for a profile that covers the radii looked up.
  double WalkedValue(double Radius) {
    while (FNextX <= Radius) {
      ++FPoint;
      Load();
    }
    // On a point t is 0 and the point's own value comes out unchanged (the last point's segment is empty).
    const double t = (Radius - FX) * FInvStep;
    return (1 - t) * FY + t * FNextY;
  }

 private:
  static std::size_t BucketOf(double Radius, double Rmax) {
    return std::size_t(std::min(Radius * (double(Buckets) / Rmax), double(Buckets - 1)));
  }

  // The segment that starts at the current point.
  void Load() {
    FX = FSeg[FPoint].X;
    FY = FSeg[FPoint].Y;
    FInvStep = FSeg[FPoint].InvStep;
    FNextX = FSeg[FPoint + 1].X;
    FNextY = FSeg[FPoint + 1].Y;
  }

  // The walk: the segment holding the last radius.
  double FX = 0, FY = 0, FInvStep = 0, FNextX = 0, FNextY = 0;
  const TSegment* FSeg = nullptr;
  std::uint32_t FPoint = 0;
  const TFluo* FData = nullptr;
  double FLow = 0, FHigh = 0;
};

// The geometry of the picture depends on its size and the number of semi-meridians only, besides the
// keratometry axis, which the drawing applies itself. Its pixels are listed in order of their distance from the
// centre, so that the profiles are walked outward once and the pixels beyond the lens edge come last: for each,
// its place in the picture, its distance in pixels and its position among the semi-meridians before the axis (an
// arc tangent per pixel, worked out once).
struct TPixelAngle {
  double Alpha;         // semi-meridian position, before the axis
  std::uint32_t Index;  // in the picture, row by row
  float RhoPx;
};

struct TAngleTable {
  int Width = 0, Height = 0, NSemi = 0;
  std::vector<TPixelAngle> Pixels;  // in order of distance from the centre, ties in picture order
};

// The pixels of a Width x Height picture in order of distance from the centre, ties in picture order, each with
// its index and distance. Twice the coordinates are whole numbers, so the squared distance orders exactly (the
// square root and its float never reverse it); the squared distances are few and small, so a counting sort over
// them (stable, picture order in, picture order kept) replaces a comparison sort.
std::vector<TPixelAngle> PixelsByDistance(int Width, int Height) {
  const std::size_t count = std::size_t(Width) * std::size_t(Height);
  auto twiceA = [Width](int i) { return std::int64_t(Width) - 2 * std::int64_t(i); };
  auto twiceB = [Width](int j) { return 2 * std::int64_t(j) - std::int64_t(Width); };
  // With an even width both doubled coordinates are even, and every squared distance a multiple of 4.
  const int shift = Width % 2 == 0 ? 2 : 0;
  auto key = [&](int i, int j) {
    const std::int64_t a2 = twiceA(i), b2 = twiceB(j);
    return std::size_t(std::uint64_t(a2 * a2 + b2 * b2) >> shift);
  };
  const std::int64_t maxA = std::max(std::abs(twiceA(0)), std::abs(twiceA(Width - 1)));
  const std::int64_t maxB = std::max(std::abs(twiceB(0)), std::abs(twiceB(Height - 1)));
  const std::size_t keys = std::size_t(std::uint64_t(maxA * maxA + maxB * maxB) >> shift) + 1;
  std::vector<std::uint32_t> start(keys + 1, 0);
  for (int j = 0; j < Height; ++j)
    for (int i = 0; i < Width; ++i) ++start[key(i, j) + 1];
  for (std::size_t k = 1; k <= keys; ++k) start[k] += start[k - 1];
  std::vector<TPixelAngle> pixels(count);
  const double half = double(Width) / 2;
  for (int j = 0; j < Height; ++j)
    for (int i = 0; i < Width; ++i) {
      const double a = half - double(i);
      const double b = double(j) - half;
      TPixelAngle& p = pixels[start[key(i, j)]++];
      p.Index = std::uint32_t(std::size_t(j) * std::size_t(Width) + std::size_t(i));
      p.RhoPx = float(std::sqrt(a * a + b * b));
    }
  return pixels;
}

// Fills in the angles of pixels listed by PixelsByDistance.
std::shared_ptr<const TAngleTable> MakeAngleTable(int Width, int Height, int NSemi, std::vector<TPixelAngle> Pixels) {
  auto table = std::make_shared<TAngleTable>();
  table->Width = Width;
  table->Height = Height;
  table->NSemi = NSemi;
  const double half = double(Width) / 2;
  const auto width = std::uint32_t(Width);
  for (TPixelAngle& p : Pixels) {
    const double a = half - double(p.Index % width);
    const double b = double(p.Index / width) - half;
    const double theta = std::atan2(b, a);
    const double alpha = double(NSemi) * theta / (2 * std::numbers::pi) + double(NSemi) / 2;
    p.Alpha = std::clamp(alpha, 0.0, double(NSemi - 1));
  }
  table->Pixels = std::move(Pixels);
  return table;
}

TAlphaColor DirectFluoColor(double V) {
  if (V < 0) return HSLtoRGB(0.6f, 1.0f, float(std::min(std::fabs(V) / 20.0, 0.5)));
  if (V >= 0) {
    static const double atan4 = std::atan(4.0);
    return HSLtoRGB(0.375f, 0.8f, float((std::atan(0.128 * V - 4) + atan4) / (4 * atan4)));
  }
  return AlphaColorOpaqueBlack;
}

// The colour of a thickness changes in steps: each 8-bit channel grows with the lightness, which grows with |v|
// on either side of 0. The palette holds the thickness values, from -10 µm upward, where the colour changes
// (found once by halving between neighbouring floats) and the colour from each. A bucket table gives, for each
// bucket of thickness, the last change at or below its start: every earlier change lies below any value of the
// bucket, and at most Steps changes lie above its start (in the last bucket, up to Limit), so a pixel costs a fixed
// number of comparisons that add up to the index of its colour, with no branch that depends on the value,
// instead of an arc tangent and a colour conversion.
class TFluoPalette {
 public:
  static constexpr double Low = -10;   // full blue below
  static constexpr double Span = 410;  // buckets up to 400 µm
  static constexpr std::size_t Buckets = 16384;
  static constexpr float Limit = 1e6f;  // the colour is worked out directly from here
  static constexpr std::size_t Steps = 3;

  TFluoPalette() {
    FFrom.push_back(float(Low));
    FColor.push_back(DirectFluoColor(Low));
    Scan(float(Low), -0.0f);
    if (DirectFluoColor(0) != FColor.back()) {
      FFrom.push_back(0);
      FColor.push_back(DirectFluoColor(0));
    }
    Scan(0, Limit);
    FInvWidth = double(Buckets) / Span;
    FEntry.assign(Buckets, 0);
    // Changes above the start of each bucket that a value of it may pass: those within it, and for the last one
    // every change above it.
    std::vector<std::size_t> inBucket(Buckets, 0);
    for (std::size_t k = 1; k < FFrom.size(); ++k) ++inBucket[std::min(BucketOf(double(FFrom[k])), Buckets - 1)];
    std::size_t before = 1;  // FFrom[0] lies at the start of bucket 0
    for (std::size_t b = 0; b < Buckets; ++b) {
      FEntry[b] = std::uint16_t(before - 1);  // the last change at or below the bucket's start
      if (inBucket[b] > Steps) FExact = false;
      before += inBucket[b];
    }
    if (FFrom.size() > std::numeric_limits<std::uint16_t>::max()) FExact = false;
    // Sentinels: the steps never leave the table.
    for (std::size_t i = 0; i < Steps; ++i) {
      FFrom.push_back(std::numeric_limits<float>::infinity());
      FColor.push_back(FColor.back());
    }
    for (std::size_t k = 0; k < FFrom.size(); ++k) FChanges.push_back({FFrom[k], FColor[k]});
  }

  TAlphaColor Color(float V) const {
    // Not a number and values from Limit on fail the test; below Low the first bucket gives the first colour.
    if (!(V < Limit) || !FExact) return OtherColor(V);
    const double position = std::min(std::max((double(V) - Low) * FInvWidth, 0.0), double(Buckets - 1));
    const TChange* c = FChanges.data() + FEntry[std::size_t(position)];
    // The changes are in ascending order: how many of the next ones lie at or below V is how far to go.
    static_assert(Steps == 3);
    const std::size_t n = std::size_t(c[1].From <= V) + std::size_t(c[2].From <= V) + std::size_t(c[3].From <= V);
    return c[n].Color;
  }

 private:
  std::size_t BucketOf(double V) const { return std::size_t((V - Low) * FInvWidth); }

  [[gnu::noinline]] TAlphaColor OtherColor(float V) const {
    if (!(V >= float(Low))) return V < float(Low) ? FColor[0] : AlphaColorOpaqueBlack;
    return V < Limit ? FColor[Last(V)] : DirectFluoColor(V);
  }

  // Index of the last change at or below V.
  std::size_t Last(float V) const {
    return std::size_t(std::upper_bound(FFrom.begin(), FFrom.end(), V) - FFrom.begin()) - 1;
  }

  // Appends every change of colour in (From, To), scanning upward.
  void Scan(float From, float To) {
    float u = From;
    while (u < To) {
      const TAlphaColor c = FColor.back();
      float lo = u, hi = u;
      double step = 1e-3;
      while (hi < To && DirectFluoColor(hi) == c) {
        lo = hi;
        hi = float(std::min(double(To), double(u) + step));
        step *= 2;
      }
      if (DirectFluoColor(hi) == c) return;  // constant up to the end
      while (std::nextafter(lo, hi) < hi) {
        const float mid = lo + (hi - lo) / 2;
        if (!(mid > lo && mid < hi)) break;
        if (DirectFluoColor(mid) == c)
          lo = mid;
        else
          hi = mid;
      }
      if (!(hi < To) && To <= 0) return;  // the change at 0 belongs to the other side
      FFrom.push_back(hi);
      FColor.push_back(DirectFluoColor(hi));
      u = hi;
    }
  }

  // A change and its colour side by side, so that the few a value looks at share a cache line.
  struct TChange {
    float From;
    TAlphaColor Color;
  };

  std::vector<float> FFrom;
  std::vector<TAlphaColor> FColor;
  std::vector<TChange> FChanges;
  std::vector<std::uint16_t> FEntry;
  double FInvWidth = 0;
  bool FExact = true;  // every bucket within Steps changes: else every value goes by halving
};

// A pixel of the picture between the two semi-meridians that enclose it after the axis, with the weight of the
// second (0 on a semi-meridian, where both are the same one).
struct TPixelPlace {
  std::uint32_t Index;
  float RhoPx;
  float T;
  std::uint16_t Lo, Hi;
};

// Brings the semi-meridians of a turned picture into 0 .. nSemi - 1. The axis turns every position by Offset;
// the floor and ceiling of a position lie between those of the smallest and the largest position turned (the
// subtraction keeps the order), and a small table holds the semi-meridian of each.
class TAxisTurn {
 public:
  TAxisTurn(int NSemi, std::int32_t KeraAxe) : FOffset(double(KeraAxe) * double(NSemi / 2) / 180.0) {
    FLowest = std::int64_t(std::floor(0.0 - FOffset));
    const auto highest = std::int64_t(std::ceil(double(NSemi - 1) - FOffset));
    FWrap.resize(std::size_t(highest - FLowest + 1));
    for (std::size_t k = 0; k < FWrap.size(); ++k) {
      const std::int64_t m = (FLowest + std::int64_t(k)) % NSemi;
      FWrap[k] = std::uint16_t(m < 0 ? m + NSemi : m);
    }
  }

  // Places the pixels of [First, Last).
  void Place(const TPixelAngle* First, const TPixelAngle* Last, TPixelPlace* Places) const {
    const std::uint16_t* wrap = FWrap.data();
    for (const TPixelAngle* p = First; p != Last; ++p, ++Places) {
      const double alpha = p->Alpha - FOffset;
      // Floor and ceiling (the positions are far within the range of a 64-bit integer, which truncates exactly).
      const double truncated = double(std::int64_t(alpha));
      const double fl = truncated > alpha ? truncated - 1 : truncated;
      const std::int64_t lo = std::int64_t(fl) - FLowest;
      const std::int64_t hi = lo + std::int64_t(alpha > fl);
      // Ceiling - Floor is 1 between two semi-meridians; on one, alpha - Floor is 0.
      *Places = {p->Index, p->RhoPx, float(alpha - fl), wrap[lo], wrap[hi]};
    }
  }

 private:
  double FOffset;
  std::int64_t FLowest;
  std::vector<std::uint16_t> FWrap;
};

// The places of every pixel of the picture's own angle table at one axis.
struct TPlaceTable {
  std::int32_t KeraAxe = 0;
  std::vector<TPixelPlace> Places;
};

// What every picture reads, built once: the palette, the angle table of the picture the eye data model asks for
// (496 x 496, 256 semi-meridians) and its places at two axes, so that a picture at any axis finds its memory
// already in use.
struct TPictureTables {
  TFluoPalette Palette;
  std::shared_ptr<const TAngleTable> Angles;
  // Handed over to the recent places by the first picture (under the lock of the state below).
  mutable std::array<std::shared_ptr<TPlaceTable>, 2> Placed;
};

std::shared_ptr<TPlaceTable> PlaceAll(const TAngleTable& Angles, std::int32_t KeraAxe,
                                      std::shared_ptr<TPlaceTable> Reuse) {
  auto table = Reuse ? std::move(Reuse) : std::make_shared<TPlaceTable>();
  table->KeraAxe = KeraAxe;
  table->Places.resize(Angles.Pixels.size());
  const TPixelAngle* first = Angles.Pixels.data();
  TAxisTurn(Angles.NSemi, KeraAxe).Place(first, first + Angles.Pixels.size(), table->Places.data());
  return table;
}

// The drawing shares its blocks with up to three helpers, one fewer than the processors this process may run on
// (one at least).
constexpr std::size_t MaxDrawHelpers = 3;

std::size_t DrawHelperCount() {
  const unsigned cores = UsableProcessorCount();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, MaxDrawHelpers);
}

void DrawThrowawayPicture(const TPictureTables& Ready);

std::shared_ptr<const TPictureTables> BuildPictureTables() {
  // The memory of the first pictures: two images (the one shown and the next), the profiles of their 128
  // meridians and the segments and walks of their 256 semi-meridians.
  ReserveImageMemory(std::size_t(FluoImageSize) * FluoImageSize * sizeof(TAlphaColor), 2);
  ReserveImageMemory(128 * sizeof(TFluoRow), 1);
  ReserveImageMemory(256 * sizeof(TSegments), 1);
  ReserveImageMemory(256 * sizeof(TProfileWalk), 1 + int(DrawHelperCount()));  // the walks of every drawing thread
  auto tables = std::make_shared<TPictureTables>();
  tables->Angles = MakeAngleTable(FluoImageSize, FluoImageSize, 256, PixelsByDistance(FluoImageSize, FluoImageSize));
  tables->Placed = {PlaceAll(*tables->Angles, 90, nullptr), PlaceAll(*tables->Angles, 0, nullptr)};
  return tables;
}

// The tables of the start-up, followed by one picture drawn with them and thrown away, so that the first picture
// the practitioner sees finds the helpers running and the tables, the pool and the code in the caches.
std::shared_ptr<const TPictureTables> BuildPictureTablesAndDraw() {
  auto tables = BuildPictureTables();
  DrawThrowawayPicture(*tables);
  return tables;
}

// The tables, once started, are shared by every thread; a picture asked for before they are ready waits for
// them. Started by PrepareFluoPicture on a thread of its own, or else by the first picture in its own thread.
struct TPictureTablesState {
  std::mutex Lock;
  std::shared_future<std::shared_ptr<const TPictureTables>> Tables;
  // The places of the last two axes drawn (the two eyes of a record), most recent first. A table here is never
  // written again; one being filled belongs to the picture that fills it.
  std::array<std::shared_ptr<const TPlaceTable>, 2> Recent;
  const TPictureTables* RecentOf = nullptr;  // the tables the places belong to
  // The angle table of another size or number of semi-meridians, the last one asked for.
  std::shared_ptr<const TAngleTable> Other;
};

TPictureTablesState& TablesState() {
  static TPictureTablesState state;
  return state;
}

// A deferred start builds the tables in the first thread that waits for them, the others waiting for it; a
// thread that cannot be started leaves the building to that thread too.
std::shared_future<std::shared_ptr<const TPictureTables>> StartTables(bool OwnThread) {
  TPictureTablesState& state = TablesState();
  std::lock_guard guard(state.Lock);
  if (!state.Tables.valid() && OwnThread) {
    try {
      state.Tables = std::async(std::launch::async, BuildPictureTablesAndDraw).share();
    } catch (const std::system_error&) {
    }
  }
  if (!state.Tables.valid()) state.Tables = std::async(std::launch::deferred, BuildPictureTables).share();
  return state.Tables;
}

std::shared_ptr<const TPictureTables> Tables() { return StartTables(false).get(); }

std::shared_ptr<const TAngleTable> AngleTable(const TPictureTables& Ready, int Width, int Height, int NSemi) {
  const std::shared_ptr<const TAngleTable>& mine = Ready.Angles;
  if (mine->Width == Width && mine->Height == Height && mine->NSemi == NSemi) return mine;
  TPictureTablesState& state = TablesState();
  std::lock_guard guard(state.Lock);
  if (!state.Other || state.Other->Width != Width || state.Other->Height != Height || state.Other->NSemi != NSemi) {
    std::vector<TPixelAngle> pixels;
    if (mine->Width == Width && mine->Height == Height)
      pixels = mine->Pixels;  // the order holds for any number of semi-meridians
    else
      pixels = PixelsByDistance(Width, Height);
    state.Other = MakeAngleTable(Width, Height, NSemi, std::move(pixels));
  }
  return state.Other;
}

// The places of the picture's own angle table at an axis: those of a recent axis, or else an empty table to fill
// (the memory of the least recent one when no other picture reads it) and publish with Keep.
struct TPlaceLookup {
  std::shared_ptr<const TPlaceTable> Ready;
  std::shared_ptr<TPlaceTable> ToFill;
};

TPlaceLookup FindPlaces(const TPictureTables& Ready, std::int32_t KeraAxe) {
  TPictureTablesState& state = TablesState();
  std::lock_guard guard(state.Lock);
  auto& recent = state.Recent;
  if (state.RecentOf != &Ready) {
    // Tables of their own (the first picture, or after a discard): start from the two placed at start-up.
    recent = {std::move(Ready.Placed[0]), std::move(Ready.Placed[1])};
    state.RecentOf = &Ready;
  }
  for (std::size_t k = 0; k < recent.size(); ++k)
    if (recent[k] && recent[k]->KeraAxe == KeraAxe) {
      std::rotate(recent.begin(), recent.begin() + long(k), recent.begin() + long(k) + 1);
      return {recent[0], nullptr};
    }
  // The least recent table is reused only when this state holds its last reference.
  std::shared_ptr<TPlaceTable> reuse;
  if (recent.back() && recent.back().use_count() == 1) {
    // The last reader let go by a release; the fence orders its reads before the writes of the refill.
    std::atomic_thread_fence(std::memory_order_acquire);
    reuse = std::const_pointer_cast<TPlaceTable>(recent.back());
  }
  recent.back().reset();
  if (!reuse) reuse = std::make_shared<TPlaceTable>();
  return {nullptr, std::move(reuse)};
}

void KeepPlaces(const TPictureTables& Ready, std::shared_ptr<const TPlaceTable> Filled) {
  TPictureTablesState& state = TablesState();
  std::lock_guard guard(state.Lock);
  if (state.RecentOf != &Ready) return;  // discarded meanwhile
  auto& recent = state.Recent;
  std::rotate(recent.begin(), recent.end() - 1, recent.end());
  recent[0] = std::move(Filled);
}

TAlphaColor PaletteColor(float V) { return Tables()->Palette.Color(V); }

}  // namespace

std::pair<int, int> FindProfileBracket(const TFluoData& Data, float Radius) {
  const double radius = std::max(double(Radius), 0.0);
  for (int k = 1; k < int(ProfilePointCount); ++k) {
    const double xa = Data.Fluo[std::size_t(k - 1)].X;
    if (xa == radius) return {k, k};
    if (xa<radius&& double(Data.Fluo[std::size_t(k)].X)> radius) return {k, k + 1};
  }
  return {int(ProfilePointCount), int(ProfilePointCount)};
}

float ProfileValueAt(const TFluoData& Data, float Radius) {
  return float(ScanValue(Data.Fluo, std::max(double(Radius), 0.0)));
}

TAlphaColor FluoColor(float Thickness) { return PaletteColor(Thickness); }

TAlphaColor FluoColorDirect(float Thickness) { return DirectFluoColor(Thickness); }

// ---------------------------------------------------------------------------------------------------------------
// Picture

namespace {

// Colours the pixels within the lens, nearest the centre first. With AllCover, every profile's walk serves
// every radius.
template <bool AllCover>
void DrawPixels(const TPixelPlace* First, const TPixelPlace* Last, double Scale, TProfileWalk* Walks,
                const TFluoPalette& Palette, TAlphaColor* Pixels) {
  for (const TPixelPlace* g = First; g != Last; ++g) {
    const double rho = double(g->RhoPx) * Scale;
    TProfileWalk& plo = Walks[g->Lo];
    TProfileWalk& phi = Walks[g->Hi];
    const double vlo = AllCover ? plo.WalkedValue(rho) : plo.Value(rho);
    const double vhi = AllCover ? phi.WalkedValue(rho) : phi.Value(rho);
    // On a semi-meridian Hi is Lo and T is 0, which gives vlo itself.
    const double t = g->T;
    Pixels[g->Index] = Palette.Color(float((1 - t) * vlo + t * vhi));
  }
}

void DrawPlaces(bool AllCover, const TPixelPlace* First, const TPixelPlace* Last, double Scale, TProfileWalk* Walks,
                const TFluoPalette& Palette, TAlphaColor* Pixels) {
  if (AllCover)
    DrawPixels<true>(First, Last, Scale, Walks, Palette, Pixels);
  else
    DrawPixels<false>(First, Last, Scale, Walks, Palette, Pixels);
}

}  // namespace

namespace {

// A thread helping with the drawing, started once and kept: a picture hands it its job and waits for its end. While
// it serves one picture, another (on another thread) draws without it.
class TDrawHelper {
 public:
  TDrawHelper() {
    try {
      std::thread(&TDrawHelper::Serve, this).detach();
      FStarted = true;
    } catch (const std::system_error&) {
    }
  }

  // Starts Job on the helper; false when it is busy or there is none.
  bool Start(std::function<void()> Job) {
    std::lock_guard guard(FLock);
    if (!FStarted || FJob || FRunning) return false;
    FJob = std::move(Job);
    FWake.notify_one();
    return true;
  }

  // The end of the job Start handed over: taken back when the helper has not begun it, else waited for.
  void Finish() {
    std::unique_lock guard(FLock);
    if (FJob) {
      FJob = nullptr;
      return;
    }
    FDone.wait(guard, [this] { return !FRunning; });
  }

 private:
  void Serve() {
    std::unique_lock guard(FLock);
    for (;;) {
      FWake.wait(guard, [this] { return bool(FJob); });
      std::function<void()> job = std::move(FJob);
      FJob = nullptr;
      FRunning = true;
      guard.unlock();
      try {
        job();
      } catch (...) {
        // A block it could not take is left to the picture's own thread.
      }
      guard.lock();
      FRunning = false;
      FDone.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake, FDone;
  std::function<void()> FJob;
  bool FRunning = false;
  bool FStarted = false;
};

// Never destroyed: the threads they keep run until the process ends.
const std::vector<TDrawHelper*>& DrawHelpers() {
  static const std::vector<TDrawHelper*>* helpers = [] {
    auto* made = new std::vector<TDrawHelper*>;
    for (std::size_t k = 0; k < DrawHelperCount(); ++k) made->push_back(new TDrawHelper);
    return made;
  }();
  return *helpers;
}

// The pixels of one picture in blocks, in the order of the angle table: those within the lens drawn, those beyond
// it given the outside colour. Each drawing thread takes the next block nobody took yet, so that its blocks, and
// the radii its walks look up, go outward.
struct TDrawBlocks {
  static constexpr std::size_t Block = 4096;
  const TPixelAngle* Pixels = nullptr;
  std::size_t Inside = 0, Total = 0;
  const TPixelPlace* Ready = nullptr;  // the places of a recent axis, else worked out block by block
  TPixelPlace* Fill = nullptr;         // where they go then: the table kept for the next picture, or nowhere
  const TAxisTurn* Turn = nullptr;
  double Scale = 0;
  bool AllCover = false;
  const TFluoPalette* Palette = nullptr;
  TAlphaColor* Bits = nullptr;
  TAlphaColor Outside = 0;
  std::atomic<std::size_t> Next{0};

  void Draw(TProfileWalk* Walks) {
    std::vector<TPixelPlace> own;
    if (!Ready && !Fill) own.resize(Block);
    for (;;) {
      const std::size_t from = Next.fetch_add(1, std::memory_order_relaxed) * Block;
      if (from >= Total) return;
      const std::size_t to = std::min(Total, from + Block);
      const std::size_t edge = std::min(std::max(from, Inside), to);
      if (from < edge) {
        const TPixelPlace* places = Ready ? Ready + from : nullptr;
        if (!places) {
          TPixelPlace* placed = Fill ? Fill + from : own.data();
          Turn->Place(Pixels + from, Pixels + edge, placed);
          places = placed;
        }
        DrawPlaces(AllCover, places, places + (edge - from), Scale, Walks, *Palette, Bits);
      }
      // The pixels beyond this lens may lie within the next one: their places are kept too.
      if (edge < to && Fill) Turn->Place(Pixels + edge, Pixels + to, Fill + edge);
      for (const TPixelAngle* p = Pixels + edge; p != Pixels + to; ++p) Bits[p->Index] = Outside;
    }
  }
};

}  // namespace

void PrepareFluoPicture() {
  StartTables(true);
  DrawHelpers();
}

void DiscardFluoPictureTables() {
  TPictureTablesState& state = TablesState();
  std::shared_future<std::shared_ptr<const TPictureTables>> old;
  {
    std::lock_guard guard(state.Lock);
    old = std::move(state.Tables);
    state.Tables = {};
    state.Recent = {};
    state.RecentOf = nullptr;
    state.Other.reset();
  }
  // A build still running finishes here, outside the lock.
}

namespace {

void RenderFluoPicture(const TPictureTables& Tables, TRgbaImage& Bmp, const std::vector<TFluoData>& Datas,
                       std::int32_t KeraAxe, int NbPoints, std::int32_t NbValues) {
  assert(!Bmp.IsEmpty() && "L'image n'existe pas");
  const int width = Bmp.Width();
  const int height = Bmp.Height();
  const int nSemi = 2 * NbValues;
  if (Datas.size() < std::size_t(nSemi) || NbPoints < 1 || NbPoints > int(ProfilePointCount))
    throw ELensCalculusError();

  const double rmax = Datas.front().Fluo[std::size_t(NbPoints - 1)].X;
  const TPictureTables* tables = &Tables;
  const std::shared_ptr<const TAngleTable> angles = AngleTable(*tables, width, height, nSemi);
  const double scale = 2 * rmax / double(width);

  std::vector<TProfileWalk, TImageAllocator<TProfileWalk>> walks(static_cast<std::size_t>(nSemi));
  std::vector<TSegments, TImageAllocator<TSegments>> segments(static_cast<std::size_t>(nSemi));
  bool allCover = true;
  for (int k = 0; k < nSemi; ++k) {
    walks[std::size_t(k)].Prepare(Datas[std::size_t(k)].Fluo, rmax, segments[std::size_t(k)]);
    allCover = allCover && walks[std::size_t(k)].Covers(rmax);
  }
  const TFluoPalette& palette = tables->Palette;
  const TAlphaColor outside = palette.Color(0);

  // A pixel lies within the lens when its radius is at most Rmax. The radius grows along the list (the scale is
  // not negative then), so those pixels come first; with a negative Rmax there is none.
  const std::vector<TPixelAngle>& pixels = angles->Pixels;
  const TPixelAngle* first = pixels.data();
  const TPixelAngle* last = first + pixels.size();
  const TPixelAngle* edge = first;
  if (rmax >= 0)
    edge = std::partition_point(first, last, [&](const TPixelAngle& p) { return double(p.RhoPx) * scale <= rmax; });
  TAlphaColor* bits = Bmp.ScanLine(0);
  const std::size_t inside = std::size_t(edge - first);

  // The places of a recent axis are read as they are. Those of another axis are worked out block by block just
  // ahead of the drawing (the walks then find their profiles without waiting for the arithmetic of each pixel),
  // into the memory of a table kept for the next picture when the angle table is the picture's own. This thread
  // and the helper share the blocks, the helper with walks of its own, copied before any is walked.
  TPlaceLookup found;
  if (angles == tables->Angles) found = FindPlaces(*tables, KeraAxe);
  const TAxisTurn turn(nSemi, KeraAxe);
  TDrawBlocks blocks;
  blocks.Pixels = first;
  blocks.Inside = inside;
  blocks.Total = pixels.size();
  blocks.Turn = &turn;
  blocks.Scale = scale;
  blocks.AllCover = allCover;
  blocks.Palette = &palette;
  blocks.Bits = bits;
  blocks.Outside = outside;
  if (found.Ready) {
    blocks.Ready = found.Ready->Places.data();
  } else if (found.ToFill) {
    found.ToFill->KeraAxe = KeraAxe;
    found.ToFill->Places.resize(pixels.size());
    blocks.Fill = found.ToFill->Places.data();
  }
  // Each helper that is free takes part, with walks of its own; no more of them than there are blocks to share.
  std::array<std::vector<TProfileWalk, TImageAllocator<TProfileWalk>>, MaxDrawHelpers> helperWalks;
  std::array<TDrawHelper*, MaxDrawHelpers> sharing{};
  std::size_t helping = 0;
  for (TDrawHelper* helper : DrawHelpers()) {
    if (pixels.size() <= (helping + 1) * TDrawBlocks::Block) break;
    helperWalks[helping] = walks;
    auto* own = &helperWalks[helping];
    if (helper->Start([&blocks, own] { blocks.Draw(own->data()); })) sharing[helping++] = helper;
  }
  blocks.Draw(walks.data());
  for (std::size_t k = 0; k < helping; ++k) sharing[k]->Finish();
  if (found.ToFill) KeepPlaces(*tables, std::move(found.ToFill));
}

// Made-up profiles of a type M lens, over the whole palette: no lens computation runs, so none of its working
// values (those of the orthokeratology family belong to the GUI thread) are touched. Drawn at an axis whose
// places the tables already hold, so that none of them is given up for it.
void DrawThrowawayPicture(const TPictureTables& Ready) {
  try {
    constexpr std::int32_t Meridians = 128;
    constexpr int Points = 31;
    std::vector<TFluoData> datas(std::size_t(2 * Meridians));
    for (std::size_t r = 0; r < datas.size(); ++r)
      for (std::size_t i = 0; i < ProfilePointCount; ++i) {
        const float x = float(std::min<std::size_t>(i, Points - 1)) * 0.18f;
        datas[r].Fluo[i] = {x, float((i * 7 + r) % 100) - 10.0f};
      }
    TRgbaImage picture;
    picture.SetSize(FluoImageSize, FluoImageSize);
    RenderFluoPicture(Ready, picture, datas, 90, Points, Meridians);
  } catch (const std::exception&) {
    // Only a warm-up: a picture that fails shows its error when the practitioner asks for it.
  }
}

}  // namespace

void TComputeLens::RenderFluoImage(TRgbaImage& Bmp, const std::vector<TFluoData>& Datas, std::int32_t KeraAxe,
                                   int NbPoints, std::int32_t NbValues) const {
  RenderFluoPicture(*Tables(), Bmp, Datas, KeraAxe, NbPoints, NbValues);
}
