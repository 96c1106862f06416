// Speed and memory of the real TessaluneServer of build/dist over loopback, on a practice of 10,000 wearers and
// 30,000 records (synchronous FULL, as the server runs). Prints the median latency of the main methods, the
// throughput of small reads with 8 clients, the server's memory and the ratio of one GetWearerRecord over a
// bare HTTP round trip on the same server.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "../tests/integration/ServerProcess.h"
#include "RestEnvelope.h"
#include "UnitSQLite.h"

#include <sqlite3.h>

using nlohmann::ordered_json;

namespace {

constexpr int Wearers = 10000;
constexpr int Records = 30000;
constexpr int Advisors = 10;

class TBenchServer {
 public:
  TBenchServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessalune-bench-XXXXXX").string();
    Home = mkdtemp(pattern.data());
    Process = std::make_unique<TServerProcess>(Home);
    Process->Start();
    if (!Process->WaitReady()) throw std::runtime_error("the server does not start");
    Process->Stop();
    Fill();
    Process->Start();
    if (!Process->WaitReady()) throw std::runtime_error("the server does not start again");
    Key = Process->Key();
  }
  ~TBenchServer() {
    Process->Stop();
    std::error_code ec;
    std::filesystem::remove_all(Home, ec);
  }

  std::unique_ptr<httplib::Client> NewClient() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", Process->Port());
    c->set_url_encode(false);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(30, 0);
    return c;
  }
  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + Key}}; }

  // The server's resident memory now and at its peak, in MiB.
  std::pair<double, double> Memory() const {
    std::ifstream status("/proc/" + std::to_string(Pid()) + "/status");
    std::string line;
    double rss = 0, hwm = 0;
    while (std::getline(status, line)) {
      if (line.starts_with("VmRSS:")) rss = std::stod(line.substr(6)) / 1024;
      if (line.starts_with("VmHWM:")) hwm = std::stod(line.substr(6)) / 1024;
    }
    return {rss, hwm};
  }

  std::filesystem::path Home;
  std::unique_ptr<TServerProcess> Process;
  std::string Key;

 private:
  int Pid() const {
    // The server is the only process listening on our port that this bench started: find it by its home.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream environ(entry.path() / "environ", std::ios::binary);
      std::stringstream s;
      s << environ.rdbuf();
      if (s.str().find("XDG_RUNTIME_DIR=" + Home.string() + std::string(1, '\0')) != std::string::npos)
        return std::stoi(name);
    }
    return -1;
  }

  void Fill() {
    TSQLiteDatabase db;
    db.Open(Process->DatabaseFile().string(), SQLITE_OPEN_READWRITE);
    db.Execute("BEGIN");
    for (int a = 1; a <= Advisors; ++a)
      db.Execute(
          "INSERT INTO advisors (advisor_firstname, advisor_lastname, advisor_city, advisor_phone) "
          "VALUES (?, ?, 'Lyon', '0102')",
          {"Prénom" + std::to_string(a), "Nom" + std::to_string(a)});
    auto wearer = db.Prepare(
        "INSERT INTO wearers (advisor_id, wearer_firstname, wearer_lastname, wearer_birthdate) "
        "VALUES (?, ?, ?, '1990-04-05')");
    for (int w = 0; w < Wearers; ++w) {
      wearer.BindAll(
          {int64_t{w % Advisors + 1}, "Léa" + std::to_string(w), "Petit" + std::to_string(w * 7919 % Wearers)});
      wearer.Step();
      wearer.Reset();
    }
    auto record = db.Prepare(
        "INSERT INTO records (wearer_id, record_name, record_creation_date, record_notes, "
        "record_print_date, record_export_date) VALUES (?, ?, '16/12/2026', '', '', '')");
    auto eye = db.Prepare(
        "INSERT INTO eyes (record_id, eye_eye, eye_distant_dominant, eye_sphere, eye_k_flat, "
        "eye_k_steep, eye_keratometry_note, eye_previous_lens_name, eye_previous_lens_brand, "
        "eye_previous_lens_note, eye_eyelid_tone, eye_other_data) "
        "VALUES (?, ?, 0, -2.25, 7.8, 7.6, '', '', '', '', -1, '{}')");
    auto lens = db.Prepare(
        "INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, "
        "eyes_lens_value_int, eyes_lens_value_float, eyes_lens_value_text, eyes_lens_type) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int r = 0; r < Records; ++r) {
      record.BindAll({int64_t{r % Wearers + 1}, "Dossier " + std::to_string(r)});
      record.Step();
      record.Reset();
      const int64_t recordId = db.LastInsertRowid();
      for (const char* side : {"og", "od"}) {
        eye.BindAll({recordId, std::string(side)});
        eye.Step();
        eye.Reset();
        const int64_t eyeId = db.LastInsertRowid();
        for (int n = 0; n < 2; ++n) {
          const std::vector<std::vector<TSQLValue>> rows{
              {eyeId, int64_t{n}, std::string("model_id"), int64_t{12}, std::monostate{}, std::monostate{},
               std::string("I")},
              {eyeId, int64_t{n}, std::string("diameter"), std::monostate{}, 10.6, std::monostate{}, std::string("F")},
              {eyeId, int64_t{n}, std::string("r0"), std::monostate{}, 7.9, std::monostate{}, std::string("F")},
              {eyeId, int64_t{n}, std::string("material"), std::monostate{}, std::monostate{}, std::string("matXO2"),
               std::string("T")}};
          for (const auto& row : rows) {
            lens.BindAll(row);
            lens.Step();
            lens.Reset();
          }
        }
      }
    }
    db.Execute("COMMIT");
  }
};

TBenchServer& Server() {
  static TBenchServer server;
  return server;
}

std::string Path(std::string_view method, const std::vector<ordered_json>& args) {
  return EncodeRestRequest(RestMethod(method), args).Path;
}

// Runs one request per iteration and reports its median in milliseconds.
template <typename F>
void Timed(benchmark::State& state, F&& request) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    request();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
}

void Check(const httplib::Result& r, benchmark::State& state) {
  if (!r || r->status != 200) state.SkipWithError("request failed");
}

double MedianOf(const std::function<void()>& request, int n) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    const auto start = std::chrono::steady_clock::now();
    request();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void BM_GetWearersList(benchmark::State& state) {
  auto c = Server().NewClient();
  const auto path = Path("GetWearersList", {0});
  Timed(state, [&] { Check(c->Get(path, Server().Auth()), state); });
}
BENCHMARK(BM_GetWearersList)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_GetWearerRecord(benchmark::State& state) {
  auto c = Server().NewClient();
  std::mt19937 random(1);
  Timed(state, [&] {
    Check(c->Get(Path("GetWearerRecord", {int64_t(random() % Records + 1), -1}), Server().Auth()), state);
  });
}
BENCHMARK(BM_GetWearerRecord)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_SetWearerRecord(benchmark::State& state) {
  auto c = Server().NewClient();
  std::mt19937 random(2);
  // A re-save of a stored record (its eyes and follow-up 0), the client's usual save.
  auto body = [&](int64_t record) {
    ordered_json rec = *DecodeRestAnswer(RestMethod("GetWearerRecord"), 200,
                                         c->Get(Path("GetWearerRecord", {record, 0}), Server().Auth())->body);
    rec["og"]["eye_sphere"] = -1.5;
    return rec.dump();
  };
  const std::string path = Path("SetWearerRecord", {ordered_json::object()});
  std::vector<std::string> bodies;
  for (int i = 0; i < 64; ++i) bodies.push_back(body(int64_t(random() % Records + 1)));
  size_t i = 0;
  Timed(state,
        [&] { Check(c->Post(path, Server().Auth(), bodies[i++ % bodies.size()], "text/plain;charset=UTF-8"), state); });
}
BENCHMARK(BM_SetWearerRecord)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_BareRoundTrip(benchmark::State& state) {
  auto c = Server().NewClient();
  Timed(state, [&] { (void)c->Get("/bare", Server().Auth()); });
}
BENCHMARK(BM_BareRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(500);

// Small reads of 8 clients at once: requests per second over all of them.
void BM_SmallReads8Clients(benchmark::State& state) {
  static std::unique_ptr<httplib::Client> clients[8];
  if (!clients[state.thread_index()]) clients[state.thread_index()] = Server().NewClient();
  auto& c = *clients[state.thread_index()];
  std::mt19937 random(static_cast<unsigned>(state.thread_index()));
  for (auto _ : state) Check(c.Get(Path("GetWearerData", {int64_t(random() % Wearers + 1)}), Server().Auth()), state);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallReads8Clients)->Threads(8)->UseRealTime()->Iterations(1000);

// Figures that are no loop of their own: memory and our overhead over the transport.
void BM_Summary(benchmark::State& state) {
  auto c = Server().NewClient();
  std::mt19937 random(3);
  double record = 0, bare = 0;
  for (auto _ : state) {
    record = MedianOf(
        [&] {
          (void)c->Get(Path("GetWearerRecord", {int64_t(random() % Records + 1), -1}), Server().Auth());
        },
        300);
    bare = MedianOf([&] { (void)c->Get("/bare", Server().Auth()); }, 300);
  }
  const auto [rss, hwm] = Server().Memory();
  state.counters["record_ms"] = record;
  state.counters["bare_ms"] = bare;
  state.counters["record_over_bare"] = bare > 0 ? record / bare : 0;
  state.counters["rss_MiB"] = rss;
  state.counters["peak_rss_MiB"] = hwm;
}
BENCHMARK(BM_Summary)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
