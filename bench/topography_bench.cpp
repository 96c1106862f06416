// Exchange XML of a full topography (six grids of 256 x 34, pupil, statistics) and its colour map.
// Targets on one core: reading at most 15 ms, writing at most 5 ms, the map at most 5 ms; reading a crafted
// document in time linear in its size (8 MB in well under a second).

#include "UnitEyeValues.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

// Documents made to slow a reader that searches each element's whole parent for every child: an element holding
// megabytes of unfinished tags of the name of one of its 256 (Pupille) or 20 (Patient) children.
std::string CraftedDocument(const std::string& Parent, const std::string& Filler, std::size_t Bytes) {
  std::string xml = "<?xml version=\"1.0\"?><Dossier Version=\"1.0\"><" + Parent + ">";
  xml.reserve(Bytes + 200);
  while (xml.size() < Bytes) xml += Filler;
  xml += "</" + Parent + "></Dossier>";
  return xml;
}

void BM_ReadCraftedExchangeXml(benchmark::State& state) {
  const std::size_t bytes = std::size_t(state.range(1)) << 20;
  const std::string xml = state.range(0) == 0 ? CraftedDocument("Pupille", "<P-1 ", bytes)
                                              : CraftedDocument("Patient", "<LastName ", bytes);
  auto v = std::make_unique<TEyeValues>();
  for (auto _ : state) {
    v->LdXMLFromText(xml, false);
    benchmark::DoNotOptimize(v->Pupille[1]);
  }
  state.SetLabel(state.range(0) == 0 ? "Pupille of <P-1" : "Patient of <LastName");
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}
BENCHMARK(BM_ReadCraftedExchangeXml)->Args({0, 8})->Args({1, 8})->Args({0, 32})->Unit(benchmark::kMillisecond);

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
