// The main window with 10,000 wearers: activation once the server answers (users, catalogs, the grouped list
// shown), a keystroke in the wearers search, and the client's resident memory with the lists loaded. The server
// is a fake answering from memory, so the figures are the client's own work.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <string>

#include "UnitMain.h"

namespace {

using json = nlohmann::ordered_json;

class TBenchRest : public IMainRest {
 public:
  TBenchRest() {
    json list = json::array();
    for (int i = 0; i < 10000; ++i) {
      const int user = 1 + i / 2500;
      list.push_back({{"user_id", user},
                      {"user_name", "Praticien " + std::to_string(user)},
                      {"wearer_id", 100 + i},
                      {"wearer_firstname", "Prénom" + std::to_string(i % 97)},
                      {"wearer_lastname", "Nom" + std::to_string(i)},
                      {"wearer_birthdate", "03/02/2001"}});
    }
    FWearers = json{{"wearers", list}};
  }
  void FillUsers(const TAdvisorData& AdvisorData) override {
    for (int u = 1; u <= 4; ++u) AdvisorData("Praticien " + std::to_string(u), u);
  }
  json WearersList(std::int32_t) override { return FWearers; }
  json WearerData(std::int32_t) override { return json::object(); }
  json GetWearerRecords(std::int32_t) override { return json{{"records", json::array()}}; }
  void LockRecord(std::int32_t, std::int32_t) override {}
  void UnLockRecord(std::int32_t) override {}
  void DeleteWearer(std::int32_t) override {}
  void DeleteRecord(std::int32_t) override {}
  bool IsOstrevane() override { return false; }
  TAdvisorType AdvisorType() override { return TAdvisorType::atOptician; }

 private:
  json FWearers;
};

struct TBenchWindow {
  TBenchRest Rest;
  TClientModuleVusk Module;
  TSettings Settings;
  std::unique_ptr<TFormMain> Window;
  TBenchWindow() {
    static int argc = 1;
    static char name[] = "client_main_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    Settings.SetStartFullScreen(false);
    Settings.SetPrevAdvisor(1);
    TMainHooks hooks;
    hooks.LoadAdvisorPreferences = [](std::int32_t) {};
    TFormMainOptions options;
    options.StartProbe = false;
    options.StartReceiver = false;
    Window = std::make_unique<TFormMain>(Rest, Module, Settings, hooks, options);
    Window->resize(1280, 760);
    Window->show();
    QApplication::processEvents();
  }
};

TBenchWindow& Bench() {
  static TBenchWindow b;
  return b;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void BM_ActivationWith10000Wearers(benchmark::State& State) {
  auto& b = Bench();
  for (auto _ : State) {
    b.Window->Controller().OnDisabledServer();
    b.Window->Controller().OnEnabledServer();
    b.Window->Controller().SelectUser(0);
    QApplication::processEvents();
  }
  State.counters["rows"] = static_cast<double>(b.Window->Controller().Wearers().size());
  State.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
}
BENCHMARK(BM_ActivationWith10000Wearers)->Unit(benchmark::kMillisecond);

void BM_WearerSearchKeystroke(benchmark::State& State) {
  auto& b = Bench();
  if (b.Window->Controller().Wearers().empty()) {
    b.Window->Controller().OnEnabledServer();
    b.Window->Controller().SelectUser(0);
  }
  int i = 0;
  for (auto _ : State) {
    b.Window->SetWearerSearch(i++ % 2 ? QStringLiteral("nom12") : QStringLiteral("nom1"));
    benchmark::DoNotOptimize(b.Window->VisibleWearerRows());
  }
  State.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
}
BENCHMARK(BM_WearerSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
