// Speed of the lens computation: one orthokeratology results run, one full picture run (128 meridians and the
// 496 x 496 picture) with and without topography, the same over a sweep of axes (each picture at an axis other
// than the last ones), the first picture of a fresh process beside the next one of the same process (target: the
// first at most 3 ms after the start-up warm-up), one rigid picture run, against the floor of touching every pixel
// of the picture once.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ExampleEye.h"
#include "UnitComputeOrthok.h"
#include "UnitComputeRigid.h"
#include "UnitLens.h"

namespace {

TValuesIN OrthokEye(TModel Model) {
  TValuesIN v = ExampleEye(Model);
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

// A practitioner turning the axis: every picture at an axis the previous pictures did not use.
void BM_OrthokPictureAxisSweep(benchmark::State& State) {
  Prepare();
  TValuesIN v = OrthokEye(TModel(State.range(0)));
  if (State.range(1)) AddTopography(v);
  TRgbaImage img;
  std::int32_t axe = 0;
  for (auto _ : State) {
    axe = (axe + 7) % 180;
    v.KeraAxe = v.OrthoK.AxeOpt = axe;
    TComputeLensOrthok c(v);
    c.ComputeFluo(128, img);
    benchmark::DoNotOptimize(img.Bits());
  }
}
BENCHMARK(BM_OrthokPictureAxisSweep)
    ->Args({lmVOKM, 0})
    ->Args({lmVOKH, 1})
    ->ArgNames({"model", "topography"})
    ->Unit(benchmark::kMillisecond);

// The first picture of a process, in a child process of its own (this program again, running the case below
// only): the start-up work (the catalog, and with "warmup" the picture tables the client prepares at start-up)
// is not timed, then one picture with topography into a fresh image is.
constexpr const char* FirstPictureEnv = "TESSALUNE_BENCH_FIRST_PICTURE";

void FirstPictureChild(benchmark::State& State) {
  const char* out = std::getenv(FirstPictureEnv);
  const bool warmUp = std::getenv("TESSALUNE_BENCH_WARMUP") != nullptr;
  Prepare();
  TValuesIN v = OrthokEye(lmVOKH);
  AddTopography(v);
  if (warmUp) {
    PrepareFluoPicture();
    FluoColor(0);  // waits for the tables: the time a practitioner takes to open a record
  }
  auto picture = [&] {
    const auto start = std::chrono::steady_clock::now();
    TRgbaImage img;
    TComputeLensOrthok c(v);
    c.ComputeFluo(128, img);
    benchmark::DoNotOptimize(img.Bits());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : State) {
    const double first = picture();
    // The floor beside it: the same picture again, in a process no longer fresh.
    const double next = picture();
    std::ofstream(out) << first << ' ' << next;
    std::fflush(nullptr);
    _exit(0);
  }
}
// Registered in the child only.
const bool FirstPictureChildRegistered = [] {
  if (std::getenv(FirstPictureEnv)) benchmark::RegisterBenchmark("FirstPictureChild", FirstPictureChild);
  return true;
}();

void BM_FirstPicture(benchmark::State& State) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    State.SkipWithError("no path to this program");
    return;
  }
  exe[n] = 0;
  char file[] = "/tmp/tessalune-first-picture-XXXXXX";
  const int fd = mkstemp(file);
  if (fd < 0) {
    State.SkipWithError("no temporary file");
    return;
  }
  close(fd);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(FirstPictureEnv) + "=" + file);
  if (State.range(0)) env.emplace_back("TESSALUNE_BENCH_WARMUP=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--benchmark_filter=^FirstPictureChild$";
  char* argv[] = {exe, filter.data(), nullptr};
  // The child's own report would mix into this one.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  std::vector<double> firsts, nexts;
  for (auto _ : State) {
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, exe, &quiet, nullptr, argv, envp.data()) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      State.SkipWithError("the child process failed");
      break;
    }
    double seconds = -1, next = -1;
    std::ifstream(file) >> seconds >> next;
    if (seconds < 0 || next < 0) {
      State.SkipWithError("the child process measured nothing");
      break;
    }
    State.SetIterationTime(seconds);
    firsts.push_back(seconds * 1000);
    nexts.push_back(next * 1000);
  }
  posix_spawn_file_actions_destroy(&quiet);
  std::remove(file);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  State.counters["first_ms"] = median(firsts);
  State.counters["next_ms"] = median(nexts);
  State.counters["first_over_next"] = median(nexts) > 0 ? median(firsts) / median(nexts) : 0;
}
BENCHMARK(BM_FirstPicture)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("warmup")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The start-up preparation itself (on its own thread in the client): the tables built from nothing.
void BM_PictureTables(benchmark::State& State) {
  for (auto _ : State) {
    DiscardFluoPictureTables();
    benchmark::DoNotOptimize(FluoColor(0));
  }
}
BENCHMARK(BM_PictureTables)->Unit(benchmark::kMillisecond);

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
