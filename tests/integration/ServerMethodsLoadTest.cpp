// The real server under concurrent clients, killed during saves, and fed malformed requests.
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "RawConnection.h"
#include "ServerMethodsFixture.h"
#include "WebModuleUnitVusk.h"

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Its server keeps its data in memory where the system allows: thousands of durable commits would otherwise wait
// on the disk, and what these tests check is the answers and the stored rows, not durability (ServerKillTest is).
class LoadMethodsTest : public ServerMethodsTest {
 protected:
  static void SetUpTestSuite() {
    Shared = new TRunningServer(TTempFolder::InMemoryBase());
    if (!Shared->Start()) FAIL() << Shared->Failure;
  }
};

int EnvCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

}  // namespace

TEST_F(LoadMethodsTest, MalformedRequestsGetAClearErrorAndChangeNothing) {
  const int64_t u = NewUser("Malformed", "Requests");
  const int64_t w = NewWearer(u, "Mal", "Formed");
  const auto saved = NewRecord(w);
  const std::string before = DatabaseDigest(*Shared->Database());
  const std::string p(RestPathPrefix);
  struct Case {
    std::string Name;
    TRestVerb Verb;
    std::string Path, Body;
    std::vector<int> Statuses;  // accepted statuses; 200 means a caught failure with "error"
  };
  const std::string rec = std::to_string(saved["record_id"].get<int64_t>());
  // Eyes whose own side is not their member's: a new record, and the saved one.
  auto twoRight = FreshRecordJson(w, "Deux droits");
  twoRight["og"]["eye_eye"] = "od";
  auto twoLeft = SavedRecordJson(w, saved, 0);
  twoLeft["od"]["eye_eye"] = "og";
  const std::vector<Case> cases{
      {"bad JSON", rvPost, p + "%22SetWearerRecord%22", R"({"record_id": 0, "og": {)", {400}},
      {"not JSON at all", rvPost, p + "%22InsertOrUpdateUser%22", "id=0&firstname=x", {400}},
      {"empty body", rvPost, p + "%22AddFullImport%22", "", {400}},
      {"array for an object", rvPost, p + "%22SetWearerRecord%22", "[1,2]", {400}},
      {"wrong member type",
       rvPost,
       p + "%22SetWearerRecord%22",
       R"({"record_id":"x","wearer_id":1,"record_name":""})",
       {200}},
      {"missing members", rvPost, p + "%22SetWearerRecord%22", R"({"record_id":0})", {200}},
      {"missing members, import", rvPost, p + "%22AddFullImport%22", R"({"target_user":0})", {200}},
      {"user without id", rvPost, p + "%22InsertOrUpdateUser%22", R"({"firstname":"x"})", {500}},
      {"wearer id a text", rvPost, p + "%22InsertOrUpdateWearer%22", R"({"id":"1"})", {200}},
      {"user id a text", rvPost, p + "%22InsertOrUpdateUser%22", R"({"id":"1","lastname":"x"})", {200}},
      {"user id a fraction", rvPost, p + "%22InsertOrUpdateUser%22", R"({"id":1.5})", {200}},
      {"wearer id null", rvPost, p + "%22InsertOrUpdateWearer%22", R"({"id":null,"advisor_id":1})", {200}},
      {"og holding the right eye", rvPost, p + "%22SetWearerRecord%22", twoRight.dump(), {200}},
      {"od holding the left eye, existing record", rvPost, p + "%22SetWearerRecord%22", twoLeft.dump(), {200}},
      {"unknown method", rvGet, p + "DropEverything", "", {404}},
      {"unknown POST method", rvPost, p + "%22DropEverything%22", "{}", {404}},
      {"wrong verb", rvPost, p + "%22GetUsersList%22", "{}", {405}},
      {"not an integer", rvGet, p + "DeleteRecord/1x", "", {400}},
      {"too many segments", rvGet, p + "DeleteRecord/" + rec + "/2", "", {400}},
      {"dot-dot segment", rvGet, p + "DeleteRecord/..%2F" + rec, "", {400}},
      {"encoded slash", rvGet, p + "DeleteWearer/" + std::to_string(w) + "%2F1", "", {400}},
      {"dot-dot path", rvGet, p + "../TServerMethodsVusk/DeleteRecord/" + rec, "", {400, 404}},
      {"table path escape", rvGet, p + "TableStructure/..%2F..%2Fwearers", "", {200}},
      {"broken escape", rvGet, p + "DeleteRecord/%zz", "", {400}},
      {"huge number", rvGet, p + "DeleteRecord/99999999999999999999999", "", {400}},
      {"parameters of the wrong count",
       rvPost,
       p + "%22FullRecordForExport%22/" + rec,
       R"({"_parameters":[{}]})",
       {400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto answer = C().RawPath(c.Verb, c.Path, c.Body);
    EXPECT_NE(std::find(c.Statuses.begin(), c.Statuses.end(), answer.Status), c.Statuses.end())
        << answer.Status << " " << answer.Body.substr(0, 300);
    ordered_json body;
    ASSERT_NO_THROW(body = ordered_json::parse(answer.Body)) << answer.Body.substr(0, 300);
    const ordered_json& error = answer.Status == 200 ? body["result"][0] : body;
    if (c.Name == "table path escape") {
      EXPECT_EQ(error, ordered_json::object());
      continue;
    }
    ASSERT_TRUE(error.contains("error")) << answer.Body.substr(0, 300);
    EXPECT_FALSE(error["error"].get<std::string>().empty());
  }
  {
    // A body over the limit, announced by a caller that waits for "100 Continue": the 413 comes before a byte of
    // it is sent. (A caller that writes it all first gets its 413 only once the server has read and dropped the
    // 32 MiB, within the request's deadline: on a busy machine that drain could outlast the deadline, so this
    // case does not depend on it.)
    SCOPED_TRACE("huge body");
    TRawConnection raw(Shared->Server.Port());
    ASSERT_TRUE(raw.Connected);
    ASSERT_TRUE(raw.Send("POST " + p + "%22SetWearerRecord%22 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                         Shared->Server.Key() + "\r\nContent-Length: " + std::to_string(RestBodyLimit + 10) +
                         "\r\nExpect: 100-continue\r\n\r\n"));
    const auto [status, answer] = raw.Answer();
    EXPECT_EQ(status, 413) << answer;
    ordered_json body;
    ASSERT_NO_THROW(body = ordered_json::parse(answer)) << answer;
    EXPECT_FALSE(body.value("error", std::string()).empty()) << answer;
  }
  EXPECT_EQ(DatabaseDigest(*Shared->Database()), before);
  EXPECT_TRUE(Call("RecordExist", {saved["record_id"]}).get<bool>());
}

// Mixed requests of many clients at once: every answer is well-formed, none meets "database is locked", and every
// acknowledged write is read back exact, over HTTP by its client and in the database file. 16 clients x 500
// requests; TESSALUNE_LOAD_THREADS and TESSALUNE_LOAD_REQUESTS scale it.
TEST_F(LoadMethodsTest, ConcurrentClientsGetSoundAnswersAndTheirWritesStay) {
  const int threads = EnvCount("TESSALUNE_LOAD_THREADS", 16);
  const int requests = EnvCount("TESSALUNE_LOAD_REQUESTS", 500);
  const int64_t u = NewUser("Load", "Test");
  const int64_t other = NewUser("Load", "Other");
  std::vector<int64_t> wearers;
  for (int t = 0; t < threads; ++t) wearers.push_back(NewWearer(u, "T" + std::to_string(t), "Load"));
  const auto shared = NewRecord(wearers[0], "Partagé");

  struct TWritten {
    std::map<int64_t, double> Spheres;            // record -> right sphere last acknowledged
    std::map<int64_t, std::string> Topographies;  // right eye -> last acknowledged text at position 0
  };
  std::vector<TWritten> written(static_cast<size_t>(threads));
  std::atomic<int> failures{0};
  std::mutex report;
  std::vector<std::string> problems;
  auto fail = [&](const std::string& what) {
    ++failures;
    std::lock_guard l(report);
    if (problems.size() < 10) problems.push_back(what);
  };
  // The key is read once: reading it switches the process's configuration folder for a moment.
  const std::string key = Shared->Server.Key();
  const ordered_json fresh = FreshRecordJson(0, "");  // read once, copied for each save
  auto freshRecord = [&](int64_t wearer, const std::string& name) {
    ordered_json json = fresh;
    json["wearer_id"] = wearer;
    json["record_name"] = name;
    return json;
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      TRestTestClient client(Shared->Server.Port(), key);
      std::mt19937 random(static_cast<unsigned>(t));
      std::vector<ordered_json> mine;
      auto& w = written[static_cast<size_t>(t)];
      for (int i = 0; i < requests; ++i) {
        try {
          const int kind = static_cast<int>(random() % 6);
          if (kind == 0 || mine.empty()) {
            auto json = freshRecord(wearers[static_cast<size_t>(t)], "R" + std::to_string(i));
            json["od"]["eye_sphere"] = i * 0.25;
            const auto a = client.Call("SetWearerRecord", {json});
            if (!a.contains("record_id") || a.contains("error")) throw std::runtime_error(a.dump());
            mine.push_back(a);
            w.Spheres[a["record_id"]] = i * 0.25;
          } else if (kind == 1) {
            const auto& saved = mine[random() % mine.size()];
            auto json = freshRecord(wearers[static_cast<size_t>(t)], "R");
            json["record_id"] = saved["record_id"];
            json["og"]["eye_id"] = saved["eye_id_L"];
            json["od"]["eye_id"] = saved["eye_id_R"];
            json["od"]["eye_sphere"] = -i * 0.5;
            const auto a = client.Call("SetWearerRecord", {json});
            if (a.contains("error")) throw std::runtime_error(a.dump());
            w.Spheres[saved["record_id"]] = -i * 0.5;
          } else if (kind == 2) {
            const auto& saved = mine[random() % mine.size()];
            const std::string text = "t" + std::to_string(t) + "-" + std::to_string(i);
            const auto a = client.Call("InsertOrUpdateTopography", {{{"topography_id", 0},
                                                                     {"eye_id", saved["eye_id_R"]},
                                                                     {"position", 0},
                                                                     {"topography", text},
                                                                     {"eye", "OD"},
                                                                     {"topograph_id", 3}}});
            if (!a.contains("topography_id")) throw std::runtime_error(a.dump());
            w.Topographies[saved["eye_id_R"]] = text;
          } else if (kind == 3) {
            client.Call("LockRecord", {shared["record_id"], (random() % 2) ? u : other});
            const auto l = client.Call("IsLockedRecord", {shared["record_id"]});
            if (!l.at("locked").is_boolean()) throw std::runtime_error(l.dump());
            if (random() % 2) client.Call("UnLockRecord", {shared["record_id"]});
          } else if (kind == 4) {
            const auto& saved = mine[random() % mine.size()];
            const auto r = client.Call("GetWearerRecord", {saved["record_id"], -1});
            if (!r.contains("od") || !r.contains("og")) throw std::runtime_error(r.dump());
          } else {
            const auto l = client.Call("GetWearersList", {u});
            if (!l.contains("wearers")) throw std::runtime_error(l.dump());
            // The whole list of the wearer's records grows with the run: read now and then, not at every turn.
            if (i % 25 == 0) (void)client.Call("GetWearerRecords", {wearers[static_cast<size_t>(t)]});
          }
        } catch (const std::exception& e) {
          fail(e.what());
        }
      }
      // Read back over HTTP: each acknowledged record with its last sphere, each topography with its last text.
      try {
        const auto all = client.Call("GetWearerRecords", {wearers[static_cast<size_t>(t)]});
        size_t mineListed = 0;
        for (const auto& r : all.at("records")) {
          const int64_t id = r.at("record_id").get<int64_t>();
          if (!w.Spheres.contains(id)) continue;
          ++mineListed;
          const auto record = client.Call("GetWearerRecord", {id, -1});
          if (record.at("od").at("eye_sphere") != w.Spheres.at(id))
            fail("record " + std::to_string(id) + ": sphere " + record["od"]["eye_sphere"].dump() + " read back, " +
                 std::to_string(w.Spheres.at(id)) + " acknowledged");
        }
        if (mineListed != w.Spheres.size())
          fail("client " + std::to_string(t) + ": " + std::to_string(mineListed) + " of its " +
               std::to_string(w.Spheres.size()) + " records listed");
        for (const auto& [eye, text] : w.Topographies) {
          const auto topography = client.Call("LoadTopography", {eye, 0});
          if (topography.value("topography", std::string()) != text)
            fail("eye " + std::to_string(eye) + ": topography " + topography.dump() + ", acknowledged " + text);
        }
      } catch (const std::exception& e) {
        fail(e.what());
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(failures.load(), 0) << (problems.empty() ? "" : problems.front());
  for (const auto& p : problems) EXPECT_EQ(p.find("database is locked"), std::string::npos) << p;

  // Exactly what was acknowledged: every record of each wearer with its last sphere, every topography once.
  const auto db = Shared->Database();
  for (int t = 0; t < threads; ++t) {
    const auto& w = written[static_cast<size_t>(t)];
    const int64_t extra = t == 0 ? 1 : 0;  // the shared record
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM records WHERE wearer_id = ?", {wearers[static_cast<size_t>(t)]}),
              static_cast<int64_t>(w.Spheres.size()) + extra);
    for (const auto& [record, sphere] : w.Spheres) {
      EXPECT_EQ(db->QueryInt("SELECT count(*) FROM eyes WHERE record_id = ?", {record}), 2);
      const TSQLValue v =
          db->QueryValue("SELECT eye_sphere FROM eyes WHERE record_id = ? AND eye_eye = 'od'", {record});
      ASSERT_TRUE(std::holds_alternative<double>(v)) << record;
      EXPECT_EQ(std::get<double>(v), sphere) << record;
    }
    for (const auto& [eye, text] : w.Topographies) {
      EXPECT_EQ(db->QueryInt("SELECT count(*) FROM topographies WHERE eye_id = ? AND position = 0", {eye}), 1);
      EXPECT_EQ(std::get<std::string>(db->QueryValue("SELECT topography FROM topographies WHERE eye_id = ?", {eye})),
                text);
    }
  }
  EXPECT_LE(
      db->QueryInt("SELECT count(*) FROM advisors_records WHERE record_id = ?", {shared["record_id"].get<int64_t>()}),
      1);
  EXPECT_EQ(std::get<std::string>(db->QueryValue("PRAGMA integrity_check")), "ok");
}

// A server killed while a client saves records: after a restart every acknowledged save is there and the file
// passes the integrity check.
TEST(ServerKillTest, AcknowledgedSavesSurviveSigkill) {
  TRunningServer server;
  ASSERT_TRUE(server.Start()) << server.Failure;
  auto& c = *server.Client;
  const int64_t u = c.Call("InsertOrUpdateUser", {{{"id", 0}, {"lastname", "Kill"}, {"firstname", "Test"}}})["user_id"];
  const int64_t w =
      c.Call("InsertOrUpdateWearer", {{{"id", 0}, {"advisor_id", u}, {"wearer_lastname", "K"}}})["wearer_id"];
  std::vector<std::pair<int64_t, int>> acknowledged;
  std::atomic<bool> stop{false};
  const std::string key = server.Server.Key();
  std::thread saver([&] {
    TRestTestClient client(server.Server.Port(), key);
    for (int i = 0; !stop; ++i) {
      auto json = FreshRecordJson(w, "K" + std::to_string(i));
      json["od"]["eye_eyelid_tone"] = i;
      try {
        const auto a = client.Call("SetWearerRecord", {json});
        if (a.contains("record_id") && !a.contains("error")) acknowledged.emplace_back(a["record_id"], i);
      } catch (const ERestError&) {
        break;  // the server is gone
      }
    }
  });
  std::this_thread::sleep_for(1500ms);
  server.Server.Kill();
  stop = true;
  saver.join();
  ASSERT_GT(acknowledged.size(), 5u);
  {
    TSQLiteDatabase db;
    db.Open(server.Server.DatabaseFile().string(), SQLITE_OPEN_READWRITE);
    EXPECT_EQ(std::get<std::string>(db.QueryValue("PRAGMA integrity_check")), "ok");
  }
  ASSERT_TRUE(server.Start()) << server.Failure;
  for (const auto& [record, tone] : acknowledged) {
    const auto r = server.Client->Call("GetWearerRecord", {record, 0});
    ASSERT_TRUE(r.contains("od")) << record;
    EXPECT_EQ(r["od"]["eye_eyelid_tone"], tone);
    EXPECT_EQ(r["record_name"], "K" + std::to_string(tone));
  }
  const auto last = server.Count("SELECT count(*) FROM records WHERE wearer_id = ?", {w});
  EXPECT_GE(last, static_cast<int64_t>(acknowledged.size()));
  EXPECT_LE(last, static_cast<int64_t>(acknowledged.size()) + 1) << "at most the save in flight";
  EXPECT_EQ(std::get<std::string>(server.Database()->QueryValue("PRAGMA integrity_check")), "ok");
}
