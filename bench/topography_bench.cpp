// Exchange XML of a full topography (six grids of 256 x 34, pupil, statistics) and its colour map.
// Targets on one core: reading at most 15 ms, writing at most 5 ms, the map at most 5 ms.

#include "UnitEyeValues.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<TEyeValues> FullTopography() {
  auto v = std::make_unique<TEyeValues>();
  v->Source = toMedmont;
  v->Patient.LastName = "Dupont";
  v->Patient.Eye = "OD";
  v->Patient.KFlat = 43.25f;
  for (int k = 0; k < 256; ++k) v->Pupille[k] = 2000 + k;
  float* stats = &v->Stats.simk1;
  for (int i = 0; i < 20; ++i) stats[i] = 40.125f + i;
  TBlocks* grids[6] = {&v->Heights, &v->Radius, &v->Pow, &v->Iroc, &v->Dio, &v->Rng};
  for (int g = 0; g < 6; ++g)
    for (int i = 0; i < 8704; ++i) (*grids[g])[i] = 3000000 + 1237 * i + g;  // seven-digit values, like real grids
  return v;
}

void BM_WriteExchangeXml(benchmark::State& state) {
  auto v = FullTopography();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string xml = v->LXmlStr();
    bytes = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteExchangeXml)->Unit(benchmark::kMillisecond);

void BM_ReadExchangeXml(benchmark::State& state) {
  std::string xml = FullTopography()->LXmlStr();
  auto v = std::make_unique<TEyeValues>();
  for (auto _ : state) {
    v->LdXMLFromText(xml, false);
    benchmark::DoNotOptimize(v->Rng[8703]);
  }
}
BENCHMARK(BM_ReadExchangeXml)->Unit(benchmark::kMillisecond);

void BM_ColourMap(benchmark::State& state) {
  auto v = FullTopography();
  for (int i = 0; i < 8704; ++i) v->Iroc[i] = 4000000 + (i % 34) * 20000;
  for (auto _ : state) {
    TRgbaImage image = v->GetPicture(496, false, v->Iroc);
    benchmark::DoNotOptimize(image.Bits());
  }
}
BENCHMARK(BM_ColourMap)->Unit(benchmark::kMillisecond);

void BM_DifferenceMap(benchmark::State& state) {
  auto v = FullTopography();
  for (int i = 0; i < 8704; ++i) v->Iroc[i] = 4000000 + (i % 34) * 20000;
  TBlocks first = v->Iroc;
  for (auto& c : first) c -= 50000;
  for (auto _ : state) {
    TRgbaImage image = v->GetPicture(496, true, first);
    benchmark::DoNotOptimize(image.Bits());
  }
}
BENCHMARK(BM_DifferenceMap)->Unit(benchmark::kMillisecond);

}  // namespace
