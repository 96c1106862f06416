// Speed of the foundation helpers that run on whole topographies: the exchange XML of one eye is
// compressed for storage, decompressed at every record opening and converted to and from the
// single-byte code page on the way.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "UnitCompress.h"
#include "UnitDateUtils.h"
#include "UnitWindows1252.h"

namespace {

// About the size of one eye's exchange XML: four 256 x 34 grids of decimals plus some accented text.
const std::string& TopographyXml() {
  static const std::string xml = [] {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Dossier><Patient><LastName>Lefèvre"
        "</LastName><FirstName>Hélène</FirstName></Patient>";
    char value[32];
    for (const char* grid : {"Heights", "Radius", "Powers", "Elevations"}) {
      s += "<";
      s += grid;
      s += ">";
      for (int m = 0; m < 256; ++m) {
        s += "<M>";
        for (int r = 0; r < 34; ++r) {
          std::snprintf(value, sizeof value, "%.3f;", 7.8 + 0.001 * ((m * 37 + r * 11) % 997));
          s += value;
        }
        s += "</M>";
      }
      s += "</";
      s += grid;
      s += ">";
    }
    return s + "</Dossier>";
  }();
  return xml;
}

void BM_CompressString(benchmark::State& state) {
  const std::string& xml = TopographyXml();
  for (auto _ : state) benchmark::DoNotOptimize(CompressString(xml));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
  state.counters["ratio"] = double(xml.size()) / double(Utf8ToWindows1252(CompressString(xml)).size());
}
BENCHMARK(BM_CompressString)->Unit(benchmark::kMillisecond);

void BM_DecompressString(benchmark::State& state) {
  const std::string& xml = TopographyXml();
  const std::string packed = CompressString(xml);
  for (auto _ : state) benchmark::DoNotOptimize(DecompressString(packed));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_DecompressString)->Unit(benchmark::kMillisecond);

void BM_Utf8ToWindows1252(benchmark::State& state) {
  const std::string& xml = TopographyXml();
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToWindows1252(xml));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_Utf8ToWindows1252)->Unit(benchmark::kMicrosecond);

void BM_Windows1252ToUtf8(benchmark::State& state) {
  // A compressed stream: nearly every byte above 0x7F is likely, the worst case for the decoder.
  const std::string bytes = Utf8ToWindows1252(CompressString(TopographyXml()));
  for (auto _ : state) benchmark::DoNotOptimize(Windows1252ToUtf8(bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Windows1252ToUtf8)->Unit(benchmark::kMicrosecond);

void BM_TextToDateIso(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TextToDate("2019-03-05T14:07:00.000+01:00"));
}
BENCHMARK(BM_TextToDateIso);

}  // namespace
