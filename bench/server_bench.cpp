// Speed and memory of the real TessaluneServer of build/dist over loopback, on a practice of 10,000 wearers and
// 30,000 records (synchronous FULL, as the server runs). Prints the median latency of the main methods, the
// throughput of small reads with 8 clients, the server's memory, the ratio of one GetWearerRecord over a
// bare HTTP round trip on the same server, and the list's method alone in this process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <httplib.h>

#include "ServerProcess.h"
#include "PlatformExtensions.Linux.h"
#include "RestEnvelope.h"
#include "UnitDModData.h"
#include "UnitSQLite.h"

#include <microhttpd.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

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

// A bare HTTP endpoint in this process on the same library and threading as the server, answering every GET with
// fixed bytes: what sending an answer costs without any of the server's work.
class TBareEndpoint {
 public:
  TBareEndpoint() {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    FDaemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC, 0, nullptr, nullptr,
                               &TBareEndpoint::Answer, this, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_END);
    if (!FDaemon) throw std::runtime_error("the bare endpoint does not start");
    Port = MHD_get_daemon_info(FDaemon, MHD_DAEMON_INFO_BIND_PORT)->port;
  }
  ~TBareEndpoint() { MHD_stop_daemon(FDaemon); }
  // The bytes answered from now on (set before the clients run).
  void Serve(std::string Body) { FBody = std::move(Body); }
  std::unique_ptr<httplib::Client> NewClient() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", Port);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(30, 0);
    return c;
  }
  int Port = 0;

 private:
  static MHD_Result Answer(void* cls, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                           size_t*, void** context) {
    if (!*context) {  // the headers: the body, if any, follows
      *context = cls;
      return MHD_YES;
    }
    const auto& body = static_cast<TBareEndpoint*>(cls)->FBody;
    MHD_Response* r =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json; charset=utf-8");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, r);
    MHD_destroy_response(r);
    return queued;
  }
  MHD_Daemon* FDaemon = nullptr;
  std::string FBody;
};

TBareEndpoint& Bare() {
  static TBareEndpoint bare;
  return bare;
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
  state.counters["min_ms"] = ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end());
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

// The same list beside the same bytes sent by the bare endpoint, alternately, and the ratio of the medians.
void BM_GetWearersListOverBare(benchmark::State& state) {
  auto c = Server().NewClient();
  const auto path = Path("GetWearersList", {0});
  auto first = c->Get(path, Server().Auth());
  if (!first || first->status != 200) return state.SkipWithError("request failed");
  Bare().Serve(first->body);
  auto b = Bare().NewClient();
  std::vector<double> list, bare;
  auto time = [](auto&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    list.push_back(time([&] { Check(c->Get(path, Server().Auth()), state); }));
    bare.push_back(time([&] { Check(b->Get("/list"), state); }));
  }
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double l = median(list), r = median(bare);
  state.counters["list_ms"] = l;
  state.counters["bare_ms"] = r;
  state.counters["list_over_bare"] = l / r;
  // The fastest of each, less moved by other work on a shared machine.
  state.counters["list_over_bare_min"] = list.front() / bare.front();
  state.counters["bytes"] = static_cast<double>(first->body.size());
}
BENCHMARK(BM_GetWearersListOverBare)->Unit(benchmark::kMillisecond)->Iterations(100);

// The list's method alone, in this process, on a copy of the bench's database: what the server's own work costs
// before anything is sent.
void BM_GetWearersListMethod(benchmark::State& state) {
  const auto folder = Server().Home / "method";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(Server().Process->DatabaseFile(), folder / DatabaseFileName);
  // This process's allocator as the server sets its own: freed answers stay in the heap.
  SetAnswerAllocatorLinux();
  TDModData data(folder.string(), {});
  if (data.InitializeDatasource().Status != isOpened) return state.SkipWithError("the copy does not open");
  size_t bytes = 0;
  Timed(state, [&] { bytes = data.GetWearersList(0).size(); });
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetWearersListMethod)->Unit(benchmark::kMillisecond)->Iterations(400);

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

// The same 8 clients against the bare endpoint answering the bytes of one GetWearerData: the transport's own rate.
void BM_BareSmallReads8Clients(benchmark::State& state) {
  static std::unique_ptr<httplib::Client> clients[8];
  if (state.thread_index() == 0) {
    auto c = Server().NewClient();
    auto r = c->Get(Path("GetWearerData", {int64_t{1}}), Server().Auth());
    Bare().Serve(r ? r->body : std::string("{}"));
  }
  if (!clients[state.thread_index()]) clients[state.thread_index()] = Bare().NewClient();
  auto& c = *clients[state.thread_index()];
  for (auto _ : state) Check(c.Get("/small"), state);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSmallReads8Clients)->Threads(8)->UseRealTime()->Iterations(1000);

// Memory after 100 lists of the 10,000 wearers and a load of 16 clients (reads, lists and saves mixed), from
// /proc: VmRSS now and VmHWM, the peak.
void BM_MemoryAfterListsAndLoad(benchmark::State& state) {
  for (auto _ : state) {
    {
      auto c = Server().NewClient();
      const auto path = Path("GetWearersList", {0});
      for (int i = 0; i < 100; ++i) Check(c->Get(path, Server().Auth()), state);
    }
    std::vector<std::thread> clients;
    std::atomic<int> failed{0};
    for (int t = 0; t < 16; ++t)
      clients.emplace_back([t, &failed] {
        auto c = Server().NewClient();
        std::mt19937 random(static_cast<unsigned>(100 + t));
        const std::string save = Path("SetWearerRecord", {ordered_json::object()});
        for (int i = 0; i < 200; ++i) {
          const int64_t record = int64_t(random() % Records + 1);
          httplib::Result r = c->Get(Path("GetWearerRecord", {record, 0}), Server().Auth());
          if (r && r->status == 200 && i % 10 == 0) {
            ordered_json rec = *DecodeRestAnswer(RestMethod("GetWearerRecord"), 200, r->body);
            rec["od"]["eye_sphere"] = -0.5;
            r = c->Post(save, Server().Auth(), rec.dump(), "text/plain;charset=UTF-8");
          } else if (r && i % 50 == 0) {
            r = c->Get(Path("GetWearersList", {0}), Server().Auth());
          }
          if (!r || r->status != 200) ++failed;
        }
      });
    for (auto& c : clients) c.join();
    if (failed) state.SkipWithError("requests failed");
  }
  const auto [rss, hwm] = Server().Memory();
  state.counters["rss_MiB"] = rss;
  state.counters["peak_rss_MiB"] = hwm;
}
BENCHMARK(BM_MemoryAfterListsAndLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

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
