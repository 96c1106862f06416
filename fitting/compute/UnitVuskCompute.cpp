#include "UnitVuskCompute.h"

#include "UnitLens.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <tuple>
#include <type_traits>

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
  const std::int32_t nSemi = 2 * N;
  const bool orthok = FLensType == 2;
  const bool useTopo = FValuesIN.UseTopoData && orthok;
  // The topography grids hold 256 semi-meridians; more semi-meridians than that cannot be matched to them.
  if (useTopo && nSemi > 256) throw std::invalid_argument("ComputeFluo: at most 128 meridians with topography data");
  DatasFluo.clear();  // a run that fails leaves no profiles of an earlier one

  // Per computed meridian: positions, cornea, lens, thickness and its own central clearance, so that both halves
  // of a meridian are drawn with the same clearance.
  struct TRow {
    std::array<float, ProfilePointCount> X, Cornea, Lens, Computed;
    float DiffTLT;
  };
  std::vector<TRow> rows(static_cast<std::size_t>(N));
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
      TRow& row = rows[std::size_t(r)];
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
    const TRow& row = rows[std::size_t(s)];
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

// The geometry of the picture depends on its size, the number of semi-meridians and the keratometry axis
// only. Its pixels are listed in order of their distance from the centre, so that the profiles are walked
// outward once and the pixels beyond the lens edge come last: for each, its place in the picture, its distance
// in pixels and the two semi-meridians it lies between with the weight of the second. The order and the angles
// (an arc tangent per pixel) are worked out once; the table of an axis is derived from them, and the tables of
// the last two axes are kept (the two eyes of a record).
struct TPixelGeometry {
  std::uint32_t Index;  // in the picture, row by row
  float RhoPx;
  float T;  // weight of Hi; Lo == Hi and T == 0 when the pixel lies on a semi-meridian
  std::uint16_t Lo, Hi;
};

struct TAngleTable {
  int Width = 0, Height = 0, NSemi = 0;
  // In order of distance from the centre (ties in picture order).
  std::vector<std::uint32_t> Index;
  std::vector<float> RhoPx;
  std::vector<double> Alpha;  // semi-meridian position, before the axis
};

struct TPolarTable {
  std::shared_ptr<const TAngleTable> Angles;
  std::int32_t KeraAxe = 0;
  std::vector<TPixelGeometry> Pixels;  // in the order of the angle table
};

std::shared_ptr<const TAngleTable> MakeAngleTable(int Width, int Height, int NSemi) {
  auto table = std::make_shared<TAngleTable>();
  table->Width = Width;
  table->Height = Height;
  table->NSemi = NSemi;
  const std::size_t count = std::size_t(Width) * std::size_t(Height);
  const double half = double(Width) / 2;
  // Twice the coordinates are whole numbers, so the squared distance sorts exactly; the square root (and its
  // float) never reverses the order.
  std::vector<std::uint64_t> keys(count);
  for (int j = 0; j < Height; ++j)
    for (int i = 0; i < Width; ++i) {
      const std::int64_t a2 = std::int64_t(Width) - 2 * std::int64_t(i);
      const std::int64_t b2 = 2 * std::int64_t(j) - std::int64_t(Width);
      const std::size_t k = std::size_t(j) * std::size_t(Width) + std::size_t(i);
      keys[k] = (std::uint64_t(a2 * a2 + b2 * b2) << 32) | std::uint64_t(k);
    }
  std::sort(keys.begin(), keys.end());
  table->Index.resize(count);
  table->RhoPx.resize(count);
  table->Alpha.resize(count);
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint32_t k = std::uint32_t(keys[n]);
    const double a = half - double(k % std::uint32_t(Width));
    const double b = double(k / std::uint32_t(Width)) - half;
    const double theta = std::atan2(b, a);
    const double alpha = double(NSemi) * theta / (2 * std::numbers::pi) + double(NSemi) / 2;
    table->Index[n] = k;
    table->Alpha[n] = std::clamp(alpha, 0.0, double(NSemi - 1));
    table->RhoPx[n] = float(std::sqrt(a * a + b * b));
  }
  return table;
}

std::shared_ptr<const TPolarTable> MakePolarTable(std::shared_ptr<const TAngleTable> Angles, std::int32_t KeraAxe) {
  auto table = std::make_shared<TPolarTable>();
  const long nSemi = Angles->NSemi;
  const double offset = double(KeraAxe) * double(nSemi / 2) / 180.0;
  table->KeraAxe = KeraAxe;
  table->Pixels.resize(Angles->Alpha.size());
  // Into 0 .. nSemi - 1 whatever the axis (for axes of 0 to 180 degrees one turn added or taken is enough).
  auto wrap = [nSemi](long k) {
    k %= nSemi;
    return k < 0 ? k + nSemi : k;
  };
  for (std::size_t n = 0; n < table->Pixels.size(); ++n) {
    const double alpha = Angles->Alpha[n] - offset;
    const double fl = std::floor(alpha);
    const double ce = std::ceil(alpha);
    const long lo = wrap(long(fl)), hi = wrap(long(ce));
    TPixelGeometry& g = table->Pixels[n];
    g.Index = Angles->Index[n];
    g.RhoPx = Angles->RhoPx[n];
    g.T = lo == hi ? 0.0f : float(alpha - fl);  // Ceiling - Floor is 1 between two semi-meridians
    g.Lo = std::uint16_t(lo);
    g.Hi = std::uint16_t(hi);
  }
  table->Angles = std::move(Angles);
  return table;
}

std::shared_ptr<const TPolarTable> PolarTable(int Width, int Height, int NSemi, std::int32_t KeraAxe) {
  static std::mutex lock;
  static std::shared_ptr<const TAngleTable> angles;
  static std::array<std::shared_ptr<const TPolarTable>, 2> recent;  // most recent first
  std::lock_guard guard(lock);
  if (!angles || angles->Width != Width || angles->Height != Height || angles->NSemi != NSemi) {
    angles = MakeAngleTable(Width, Height, NSemi);
    recent = {};
  }
  for (std::size_t k = 0; k < recent.size(); ++k)
    if (recent[k] && recent[k]->KeraAxe == KeraAxe) {
      std::rotate(recent.begin(), recent.begin() + long(k), recent.begin() + long(k) + 1);
      return recent[0];
    }
  std::rotate(recent.begin(), recent.end() - 1, recent.end());
  recent[0] = MakePolarTable(angles, KeraAxe);
  return recent[0];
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
// bucket of thickness, the last change in an earlier bucket: the bucket of a value only grows with the value, so
// every earlier change lies below it and at most a change or two of its own bucket remain to compare. A pixel
// then costs a couple of comparisons instead of an arc tangent and a colour conversion.
class TFluoPalette {
 public:
  static constexpr double Low = -10;   // full blue below
  static constexpr double Span = 410;  // buckets up to 400 µm
  static constexpr std::size_t Buckets = 16384;
  static constexpr float Limit = 1e6f;  // the colour is worked out directly beyond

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
    std::vector<std::uint32_t> inBucket(Buckets, 0);
    for (std::size_t k = 1; k < FFrom.size(); ++k) {
      const double position = (double(FFrom[k]) - Low) * FInvWidth;
      if (position < double(Buckets)) ++inBucket[std::size_t(position)];
    }
    std::size_t before = 1;  // FFrom[0] lies at the start of bucket 0
    for (std::size_t b = 0; b < Buckets; ++b) {
      const std::size_t k = before - 1;  // the last change at or below the bucket's start
      if (inBucket[b] > 2)
        FEntry[b] = SlowBucket;
      else if (inBucket[b] == 0 && FColor[k] >= AlphaColorOpaqueBlack)
        FEntry[b] = FColor[k];  // no change within the bucket
      else
        FEntry[b] = std::uint32_t(k);
      before += inBucket[b];
    }
    // Sentinels: a step forward never leaves the table.
    for (int i = 0; i < 2; ++i) {
      FFrom.push_back(std::numeric_limits<float>::infinity());
      FColor.push_back(FColor.back());
    }
  }

  TAlphaColor Color(float V) const {
    // Not a number and values below Low fail the first test.
    const double position = (double(V) - Low) * FInvWidth;
    if (position >= 0 && position < double(Buckets)) {
      const std::uint32_t entry = FEntry[std::size_t(position)];
      if (entry >= AlphaColorOpaqueBlack) return entry;
      if (entry != SlowBucket) {
        std::size_t k = entry;
        k += std::size_t(FFrom[k + 1] <= V);
        k += std::size_t(FFrom[k + 1] <= V);
        return FColor[k];
      }
    }
    return OtherColor(V);
  }

 private:
  // A bucket's entry: its colour (opaque, so at least AlphaColorOpaqueBlack) when no change lies in it, else
  // the last change before it, or SlowBucket when more than two changes lie in it.
  static constexpr std::uint32_t SlowBucket = 0x00800000u;

  [[gnu::noinline]] TAlphaColor OtherColor(float V) const {
    if (!(V >= float(Low))) return V < float(Low) ? FColor[0] : AlphaColorOpaqueBlack;
    return SlowColor(V);
  }

  [[gnu::noinline]] TAlphaColor SlowColor(float V) const { return V < Limit ? FColor[Last(V)] : DirectFluoColor(V); }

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

  std::vector<float> FFrom;
  std::vector<TAlphaColor> FColor;
  std::vector<std::uint32_t> FEntry;
  double FInvWidth = 0;
};

const TFluoPalette& Palette() {
  static const TFluoPalette palette;
  return palette;
}

TAlphaColor PaletteColor(float V) { return Palette().Color(V); }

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
void DrawPixels(const TPixelGeometry* First, const TPixelGeometry* Last, double Scale, std::vector<TProfileWalk>& Walks,
                const TFluoPalette& Palette, TAlphaColor* Pixels) {
  for (const TPixelGeometry* g = First; g != Last; ++g) {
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

}  // namespace

void TComputeLens::RenderFluoImage(TRgbaImage& Bmp, const std::vector<TFluoData>& Datas, std::int32_t KeraAxe,
                                   int NbPoints, std::int32_t NbValues) const {
  assert(!Bmp.IsEmpty() && "L'image n'existe pas");
  const int width = Bmp.Width();
  const int height = Bmp.Height();
  const int nSemi = 2 * NbValues;
  if (Datas.size() < std::size_t(nSemi) || NbPoints < 1 || NbPoints > int(ProfilePointCount))
    throw ELensCalculusError();

  const double rmax = Datas.front().Fluo[std::size_t(NbPoints - 1)].X;
  const auto table = PolarTable(width, height, nSemi, KeraAxe);
  const double scale = 2 * rmax / double(width);

  std::vector<TProfileWalk> walks(static_cast<std::size_t>(nSemi));
  std::vector<TSegments> segments(static_cast<std::size_t>(nSemi));
  bool allCover = true;
  for (int k = 0; k < nSemi; ++k) {
    walks[std::size_t(k)].Prepare(Datas[std::size_t(k)].Fluo, rmax, segments[std::size_t(k)]);
    allCover = allCover && walks[std::size_t(k)].Covers(rmax);
  }
  const TFluoPalette& palette = Palette();
  const TAlphaColor outside = palette.Color(0);

  // A pixel lies within the lens when its radius is at most Rmax. The radius grows along the list (the scale is
  // not negative then), so those pixels come first; with a negative Rmax there is none.
  const std::vector<TPixelGeometry>& pixels = table->Pixels;
  const TPixelGeometry* first = pixels.data();
  const TPixelGeometry* last = first + pixels.size();
  const TPixelGeometry* edge = first;
  if (rmax >= 0)
    edge = std::partition_point(first, last, [&](const TPixelGeometry& g) { return double(g.RhoPx) * scale <= rmax; });
  TAlphaColor* bits = Bmp.ScanLine(0);
  if (allCover)
    DrawPixels<true>(first, edge, scale, walks, palette, bits);
  else
    DrawPixels<false>(first, edge, scale, walks, palette, bits);
  for (const TPixelGeometry* g = edge; g != last; ++g) bits[g->Index] = outside;
}
