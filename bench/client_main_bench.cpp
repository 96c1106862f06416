// The main window over the real TessaluneServer of build/dist with 10,000 wearers: from the window's creation to
// the list of all 10,000 painted (the probe finds the server, practitioners, catalogs, the grouped list), a reload
// of the list (target 40 ms) beside its floors measured in the same loop, a keystroke in the wearers search, the
// client's resident memory. Beside them, in the same run, the parts of a reload: the answer received, the answer
// read into the list's rows, and the floors to read those against (a parse of the same text that builds nothing,
// the tree the answer would make).
//
// The allocator is set as the program sets it at start; TESSALUNE_BENCH_MALLOC_DEFAULTS=1 leaves glibc's own
// settings, to see what they change.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ClientWiring.h"
#include "TestFolders.h"
#include "PlatformExtensions.Linux.h"
#include "RestEnvelope.h"
#include "ServerProcess.h"
#include "UnitClientModuleVusk.h"
#include "UnitMain.h"
#include "UnitSQLite.h"
#include "UnitTranslations.h"

namespace {

using json = nlohmann::ordered_json;

constexpr int Practitioners = 4;
constexpr int Wearers = 10000;

// A practice of 4 practitioners and 10,000 wearers, written into the server's database while it is stopped.
void FillPractice(const std::filesystem::path& Database) {
  TSQLiteDatabase db;
  db.Open(Database.string(), SQLITE_OPEN_READWRITE);
  db.Execute("BEGIN");
  for (int a = 1; a <= Practitioners; ++a)
    db.Execute(
        "INSERT INTO advisors (advisor_firstname, advisor_lastname, advisor_city, advisor_phone) "
        "VALUES (?, ?, 'Lyon', '0102')",
        {"Hélène" + std::to_string(a), "Praticien" + std::to_string(a)});
  auto wearer = db.Prepare(
      "INSERT INTO wearers (advisor_id, wearer_firstname, wearer_lastname, wearer_birthdate) "
      "VALUES (?, ?, ?, '1990-04-05')");
  for (int w = 0; w < Wearers; ++w) {
    wearer.BindAll({int64_t{w % Practitioners + 1}, "Prénom" + std::to_string(w % 97),
                    "Nom" + std::to_string(w * 7919 % Wearers)});
    wearer.Step();
    wearer.Reset();
  }
  db.Execute("COMMIT");
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

template <typename F>
double Milliseconds(F&& Work) {
  const auto start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

struct TWorld {
  TTempDir Home;
  std::unique_ptr<TServerProcess> Server;
  std::unique_ptr<TScopedEnv> Config, Data, Port;
  TClientModuleVusk Module;
  TMainRestModule Rest{Module};
  TClientModuleServices Services{Module};
  TSettings Settings;
  std::unique_ptr<TClientWiring> Wiring;
  std::unique_ptr<TFormMain> Window;
  std::string Answer;  // the text of GetWearersList for all practitioners

  TWorld() {
    Server = std::make_unique<TServerProcess>(Home.Path);
    Server->Start();
    if (!Server->WaitReady()) throw std::runtime_error("the server does not start");
    (void)Server->Stop();
    FillPractice(Server->DatabaseFile());
    Server->Start();
    if (!Server->WaitReady()) throw std::runtime_error("the server does not start again");
    // The station's settings store is the server's (the installation key), its REST port the server's.
    Config = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", (Home.Path / "config").string());
    Data = std::make_unique<TScopedEnv>("XDG_DATA_HOME", (Home.Path / "client-data").string());
    Port = std::make_unique<TScopedEnv>("TESSALUNE_REST_PORT", std::to_string(Server->Port()));
    SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
    Module.ReadInstallationKey();
    ClientModuleVusk = &Module;
    SetClientServices(&Services);
    Settings.SetAppType(TAppType::atMaster);
    Settings.SetStartFullScreen(false);
    Settings.SetPrevAdvisor(1);
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Server->Port();
    Answer = Module.ServerMethodsVuskClient().GetWearersListAnswer(0);
  }
  ~TWorld() {
    Window.reset();
    ClientModuleVusk = nullptr;
    SetClientServices(nullptr);
    (void)Server->Stop();
  }

  // A new main window, shown, before the probe's first tick.
  void NewWindow() {
    Window.reset();
    TFormMainOptions options;
    options.StartProbe = false;
    options.StartReceiver = false;
    if (!Wiring) Wiring = std::make_unique<TClientWiring>(Module, Settings);
    Window = std::make_unique<TFormMain>(Rest, Module, Settings, Wiring->MainParts(), options);
    Window->resize(1280, 760);
    Window->show();
  }
  // The events of the window handled and the wearers list painted.
  void Paint() {
    QApplication::processEvents();
    Window->LvWearers->viewport()->repaint();
  }

  static std::unique_ptr<TWorld>& Instance() {
    static std::unique_ptr<TWorld> world;
    if (!world) world = std::make_unique<TWorld>();
    return world;
  }
};

// The probe finds the server, the window loads practitioners, catalogs and the list of every practitioner's
// wearers (the station's last practitioner is unknown, so "Tous les utilisateurs" is chosen), the list is painted.
void BM_StartToListPainted(benchmark::State& State) {
  auto& w = *TWorld::Instance();
  for (auto _ : State) {
    State.PauseTiming();
    w.Window.reset();
    w.Module.DSRestConnection1.Host.clear();
    w.Settings.SetPrevAdvisor(0);
    State.ResumeTiming();
    w.NewWindow();
    w.Window->TimerCheckServerTimer();
    w.Paint();
  }
  if (!w.Window->Controller().Working()) State.SkipWithError("the probe did not find the server");
  State.counters["rows"] = static_cast<double>(w.Window->Controller().Wearers().size());
  State.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
}
BENCHMARK(BM_StartToListPainted)->Unit(benchmark::kMillisecond)->Iterations(10);

// The list of all practitioners' wearers (10,000) asked again and painted.
void BM_WearersListReload(benchmark::State& State) {
  auto& w = *TWorld::Instance();
  if (!w.Window || !w.Window->Controller().Working()) {
    w.NewWindow();
    w.Window->TimerCheckServerTimer();
  }
  w.Window->Controller().SelectUser(0);
  w.Paint();
  // Beside each reload, in the same loop, its floors: the answer received, and read into the list's rows.
  std::vector<double> reloads, receives, decodes;
  for (auto _ : State) {
    reloads.push_back(Milliseconds([&] {
      w.Window->Controller().LoadWearers();
      w.Paint();
    }));
    State.PauseTiming();
    std::string answer;
    receives.push_back(Milliseconds([&] { answer = w.Module.ServerMethodsVuskClient().GetWearersListAnswer(0); }));
    decodes.push_back(Milliseconds([&] { benchmark::DoNotOptimize(WearerRowsFromAnswer(answer)); }));
    State.ResumeTiming();
  }
  State.counters["reload_ms"] = Median(reloads);
  State.counters["receive_ms"] = Median(receives);
  State.counters["decode_ms"] = Median(decodes);
  State.counters["rows"] = static_cast<double>(w.Window->Controller().Wearers().size());
  State.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
}
BENCHMARK(BM_WearersListReload)->Unit(benchmark::kMillisecond);

void BM_WearerSearchKeystroke(benchmark::State& State) {
  auto& w = *TWorld::Instance();
  if (!w.Window || !w.Window->Controller().Working()) {
    w.NewWindow();
    w.Window->TimerCheckServerTimer();
  }
  w.Window->Controller().SelectUser(0);
  int i = 0;
  for (auto _ : State) {
    w.Window->SetWearerSearch(i++ % 2 ? QStringLiteral("nom12") : QStringLiteral("nom1"));
    benchmark::DoNotOptimize(w.Window->VisibleWearerRows());
  }
  State.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
}
BENCHMARK(BM_WearerSearchKeystroke)->Unit(benchmark::kMillisecond);

// The parts of a reload.
void BM_WearersListReceive(benchmark::State& State) {
  auto& w = *TWorld::Instance();
  for (auto _ : State) benchmark::DoNotOptimize(w.Module.ServerMethodsVuskClient().GetWearersListAnswer(0));
  State.counters["MB"] = static_cast<double>(w.Answer.size()) / 1e6;
}
BENCHMARK(BM_WearersListReceive)->Unit(benchmark::kMillisecond);

void BM_WearersListDecode(benchmark::State& State) {
  auto& w = *TWorld::Instance();
  for (auto _ : State) benchmark::DoNotOptimize(WearerRowsFromAnswer(w.Answer));
  State.counters["rows"] = static_cast<double>(WearerRowsFromAnswer(w.Answer).size());
}
BENCHMARK(BM_WearersListDecode)->Unit(benchmark::kMillisecond);

// The floor: the same text parsed by the same reader into a handler that keeps nothing.
struct TNullSax {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

void BM_WearersListBareParse(benchmark::State& State) {
  auto& w = *TWorld::Instance();
  for (auto _ : State) {
    TNullSax sax;
    benchmark::DoNotOptimize(json::sax_parse(w.Answer.data(), w.Answer.data() + w.Answer.size(), &sax));
  }
}
BENCHMARK(BM_WearersListBareParse)->Unit(benchmark::kMillisecond);

// For comparison: the answer decoded into a tree, as every other answer is.
void BM_WearersListTree(benchmark::State& State) {
  auto& w = *TWorld::Instance();
  for (auto _ : State) benchmark::DoNotOptimize(DecodeRestAnswer(RestMethod("GetWearersList"), 200, w.Answer));
}
BENCHMARK(BM_WearersListTree)->Unit(benchmark::kMillisecond);

}  // namespace

// The window and the server go before the program's exit handlers run (Qt's thread data is gone by then).
int main(int argc, char** argv) {
  const char* defaults = std::getenv("TESSALUNE_BENCH_MALLOC_DEFAULTS");
  if (!defaults || std::string(defaults) != "1") {
    SetAnswerAllocatorLinux();
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TWorld::Instance().reset();
  return 0;
}
