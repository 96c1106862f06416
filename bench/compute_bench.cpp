// Speed of the lens computation: one orthokeratology results run, one full picture run (128 meridians and the
// 496 x 496 picture) with and without topography, one rigid picture run, against the floor of touching every
// pixel of the picture once.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "UnitComputeOrthok.h"
#include "UnitComputeRigid.h"
#include "UnitLens.h"

namespace {

TValuesIN OrthokEye(TModel Model) {
  TValuesIN v{};
  v.Initialize(0);
  v.Model = Model;
  v.CR = 7.8f;
  v.CE = 0.5f;
  v.CRs = 7.6f;
  v.CEs = 0.45f;
  v.Sph = -3;
  v.Cyl = -0.75f;
  v.diameter = 10.8f;
  v.OrthoK.aDiaT = 10.8f;
  v.GeomDef = 255;
  v.KeraAxe = v.OrthoK.AxeOpt = 10;
  return v;
}

// A topography of a conic cornea (R 7.8 mm, e 0.5): rings every 0.2 mm, heights in 1/100 µm.
void AddTopography(TValuesIN& V) {
  V.UseTopoData = true;
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t j = 0; j < 34; ++j) {
      const double y = 0.2 * double(j);
      const double p = 0.75;
      const double z = (7.8 - std::sqrt(7.8 * 7.8 - p * y * y)) / p;
      V.TopoRadius[e][j] = float(y * 100000);
      V.TopoHeights[e][j] = float(z * 1000 * 100);
    }
}

void Prepare() {
  if (LensCatalog.Count() == 0) LensCatalog.Load();
}

// What the eye data model does for a result set: a fresh object, one meridian.
void BM_OrthokResults(benchmark::State& State) {
  Prepare();
  const TValuesIN v = OrthokEye(TModel(State.range(0)));
  for (auto _ : State) {
    TComputeLensOrthok c(v);
    c.ComputeOnce(0);
    benchmark::DoNotOptimize(c.DataOrthoK().ZM);
  }
}
BENCHMARK(BM_OrthokResults)->Arg(lmVOKM)->Arg(lmVOKH)->Unit(benchmark::kMicrosecond);

// The picture: a fresh object, 128 meridians, 256 profiles and the picture.
void BM_OrthokPicture(benchmark::State& State) {
  Prepare();
  TValuesIN v = OrthokEye(TModel(State.range(0)));
  if (State.range(1)) AddTopography(v);
  TRgbaImage img;
  for (auto _ : State) {
    TComputeLensOrthok c(v);
    c.ComputeFluo(128, img);
    benchmark::DoNotOptimize(img.Bits());
  }
}
BENCHMARK(BM_OrthokPicture)
    ->Args({lmVOKM, 0})
    ->Args({lmVOKM, 1})
    ->Args({lmVOKH, 0})
    ->Args({lmVOKH, 1})
    ->ArgNames({"model", "topography"})
    ->Unit(benchmark::kMillisecond);

// A rigid picture: the lift at meridians 0 and 90, then the picture.
void BM_RigidPicture(benchmark::State& State) {
  Prepare();
  TValuesIN v = OrthokEye(lmJovDS);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  v.Rigid.r0 = 7.75f;
  v.Rigid.rp0 = v.Rigid.r1 = v.Rigid.r2 = v.Rigid.r3 = v.Rigid.rp1 = v.Rigid.rp2 = nan;
  v.Rigid.diameter = 9.5f;
  v.Rigid.AppliedDiffTLT = 0;
  TRgbaImage img;
  for (auto _ : State) {
    TComputeLensRigid c(v);
    c.ComputeDiffTLT();
    c.ComputeFluo(128, img);
    benchmark::DoNotOptimize(img.Bits());
  }
}
BENCHMARK(BM_RigidPicture)->Unit(benchmark::kMillisecond);

// The floor: touching every pixel of the picture once.
void BM_PictureMemset(benchmark::State& State) {
  TRgbaImage img(FluoImageSize, FluoImageSize);
  for (auto _ : State) {
    std::memset(img.Bits(), int(State.iterations() & 0xFF), std::size_t(img.Stride()) * std::size_t(img.Height()));
    benchmark::DoNotOptimize(img.Bits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PictureMemset)->Unit(benchmark::kMicrosecond);

}  // namespace
