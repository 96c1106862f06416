// Converting one export of each topographer to the exchange XML (target: at most 20 ms each).
#include <benchmark/benchmark.h>

#include "TopographerFixtures.h"
#include "UnitKeratron.h"
#include "UnitMedmont.h"
#include "UnitTopographySender.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// A private data folder for the run, removed at exit (the exports hold made-up patient data only).
struct TBenchHome {
  fs::path Path;
  TBenchHome() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/relayster-bench-XXXXXX";
    Path = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (Path / "data").c_str(), 1);
  }
  ~TBenchHome() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

// The folder is created on the first call, which also sets XDG_DATA_HOME; later calls share it
// until the static is destroyed at exit.
fs::path BenchHome() {
  static const TBenchHome home;
  return home.Path;
}

void KeratronToExchangeXml(benchmark::State& State) {
  fixtures::TKeratronFixture f;
  f.NRings = 33;
  // Written once before the loop, so an iteration pays for reading the export but not for creating
  // it.
  const auto files = f.Write(BenchHome() / "keratron");
  std::size_t bytes = 0;
  for (auto _ : State) {
    const std::string xml = BuildKeratronExchangeXml(ReadKeratronFiles(files), 46000.5);
    const std::string wire = ExchangeXmlWireText(xml);
    bytes = wire.size();
    benchmark::DoNotOptimize(wire.data());
  }
  State.counters["wire_bytes"] = double(bytes);
}
BENCHMARK(KeratronToExchangeXml)->Unit(benchmark::kMillisecond);

void MedmontToExchangeXml(benchmark::State& State) {
  const fs::path mxf = BenchHome() / "exams" / "exam.mxf";
  fixtures::TMxfFixture{}.Write(mxf);
  std::size_t bytes = 0;
  for (auto _ : State) {
    // A fresh string each time, so no iteration starts with the previous one's XML.
    std::string xml;
    MedmontImport(xml, nullptr, mxf, TESSALUNE_DIST_DIR);
    const std::string wire = ExchangeXmlWireText(xml);
    bytes = wire.size();
    benchmark::DoNotOptimize(wire.data());
  }
  State.counters["wire_bytes"] = double(bytes);
}
BENCHMARK(MedmontToExchangeXml)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void KeratronParts(benchmark::State& State) {
  fixtures::TKeratronFixture f;
  f.NRings = 33;
  const auto files = f.Write(BenchHome() / "keratron");
  // The export and its XML are built ahead, so cases 1 to 3 time their own stage without the
  // reading.
  const TKeratronExport e = ReadKeratronFiles(files);
  const std::string xml = BuildKeratronExchangeXml(e, 46000.5);
  for (auto _ : State) {
    switch (State.range(0)) {
      case 0: benchmark::DoNotOptimize(ReadKeratronFiles(files)); break;
      case 1: benchmark::DoNotOptimize(KeratronIntermediateXml(e)); break;
      case 2: benchmark::DoNotOptimize(TopographyExchangeXml(KeratronEyeValues(e), 46000.5)); break;
      case 3: benchmark::DoNotOptimize(ExchangeXmlWireText(xml)); break;
    }
  }
}
// DenseRange includes both ends: four runs, 0 to 3, each timing one case of the switch.
BENCHMARK(KeratronParts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
}  // namespace
