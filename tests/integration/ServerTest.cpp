/*
 * Runs the real server program in a temporary home and judges it from outside: by its HTTP
 * answers, exit code, standard error, event log and database files. Most tests start it, wait
 * until it is ready and then send requests; those about old or unusable databases first put a file
 * in the data folder, since the migration happens at start-up. The database is opened directly
 * only after the server has stopped or been killed. Settings for a server are written through the
 * XDG_CONFIG_HOME of the test process, set just for that block.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <fstream>
#include <random>

#include "RestEnvelope.h"
#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "UnitFileInfos.h"
#include "WebModuleUnitVusk.h"

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

const std::string Prefix(RestPathPrefix);

class ServerTest : public ::testing::Test {
 protected:
  TTempFolder Home;
  TServerProcess Server{Home.Path};

  // Waits until the server is ready, so that a test may connect at once; if it never is, its
  // standard error is shown as the reason.
  void StartReady() {
    Server.Start();
    ASSERT_TRUE(Server.WaitReady()) << ReadFileBytes(Home.Path / "stderr.txt");
  }
  // Needed by tests that place a database before the first start, when the server has not yet run
  // to make the folder.
  void MakeDataFolder() { std::filesystem::create_directories(Server.DataFolder()); }
  std::string Log() const { return ReadFileBytes(Server.DataFolder() / "events.log"); }
};

ordered_json Json(const std::string& body) { return ordered_json::parse(body); }

}  // namespace

TEST_F(ServerTest, FreshStartAnswersVersionAndShutsDownCleanly) {
  StartReady();
  auto c = Server.Client();
  auto r = c.Get(Prefix + "Version");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
  EXPECT_EQ(Json(r->Body), ordered_json::parse(R"({"result":[")" + GetProgramVersion() + R"("]})"));
  // The raw answer wraps the value in a "result" array; the client codec must unwrap it to the
  // bare version text.
  EXPECT_EQ(DecodeRestAnswer(RestMethod("Version"), r->Status, r->Body), ordered_json(GetProgramVersion()));
  // Without the REST prefix the path is unknown, and even then the body must be JSON with an
  // "error".
  r = c.Get("/ReverseString");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 404);
  EXPECT_TRUE(Json(r->Body).contains("error"));
  EXPECT_EQ(Server.Stop(), 0);
  // SQLite removes the write-ahead file when the last connection closes properly, so one left here
  // would mean an unclean end.
  EXPECT_FALSE(std::filesystem::exists(Server.DataFolder() / "Tessalune.db-wal")) << "closed and swept";

  TSQLiteDatabase db;
  db.Open(Server.DatabaseFile().string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(db.QueryInt("select last_update_number from updates"), 20);
  TSQLiteDatabase ref;
  ref.Open((Server.DataFolder() / "TessaluneReferentiel.db").string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(ref.QueryInt("select count(*) from visibilities"), 35);
  EXPECT_EQ(ref.QueryInt("select count(*) from visibilities where id = lens_id"), 35);
  EXPECT_EQ(ref.QueryInt("select r3 and rp3 from visibilities where lens_id = 12"), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("no system tray"), std::string::npos) << log;
  EXPECT_EQ(Server.Key().size(), 64u);
  EXPECT_EQ(log.find(Server.Key()), std::string::npos) << "the key is never logged";
}

TEST_F(ServerTest, InstallationKeyGuardsEveryMethodButVersion) {
  StartReady();
  const std::string key = Server.Key();
  ASSERT_EQ(key.size(), 64u);
  auto c = Server.Client();
  const std::string target = Prefix + "GetUsersList";
  struct Case {
    THttpHeaders Headers;
    bool Passes;
  };
  // Refused are no header, a wrong key of the right length, a key one digit short, the wrong
  // scheme and the key without a scheme. Only "Bearer" with the whole key passes.
  const std::vector<Case> cases = {
      {{}, false},
      {{{"Authorization", "Bearer " + std::string(64, '0')}}, false},
      {{{"Authorization", "Bearer " + key.substr(0, 63)}}, false},
      {{{"Authorization", "Basic " + key}}, false},
      {{{"Authorization", key}}, false},
      {{{"Authorization", "Bearer " + key}}, true},
  };
  for (const auto& k : cases) {
    auto r = c.Get(target.c_str(), k.Headers);
    ASSERT_TRUE(r);
    if (k.Passes) {
      // Only the guard is under test: any status but 401 shows that the request got past it.
      EXPECT_NE(r->Status, 401);
    } else {
      EXPECT_EQ(r->Status, 401);
      EXPECT_TRUE(Json(r->Body).at("error").is_string());
    }
    // %22 is an encoded double quote: the method name is sent in quotes with POST. The empty
    // object is no useful record, so again only 401 or not matters.
    r = c.Post((Prefix + "%22SetWearerRecord%22").c_str(), k.Headers, "{}", "text/plain;charset=UTF-8");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status == 401, !k.Passes);
    // Version stays open whatever the header says.
    r = c.Get((Prefix + "Version").c_str(), k.Headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 200);
  }
  // A second start keeps the stored key.
  EXPECT_EQ(Server.Stop(), 0);
  StartReady();
  EXPECT_EQ(Server.Key(), key);
}

TEST_F(ServerTest, BadBodiesAreRefusedWithAJsonError) {
  StartReady();
  auto c = Server.Client();
  const THttpHeaders auth{{"Authorization", "Bearer " + Server.Key()}};
  // One byte above the limit, the smallest body that must be refused for its size.
  auto r = c.Post((Prefix + "%22SetWearerRecord%22").c_str(), auth, std::string(RestBodyLimit + 1, ' '),
                  "text/plain;charset=UTF-8");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 413);
  EXPECT_TRUE(Json(r->Body).at("error").is_string());
  r = c.Post((Prefix + "%22SetWearerRecord%22").c_str(), auth, R"({"record_id": )", "text/plain;charset=UTF-8");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 400);
  EXPECT_NE(r->Body.find("malformed JSON"), std::string::npos) << r->Body;
  r = c.Get((Prefix + "GetWearerRecord/12").c_str(), auth);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 400);
  // Sent with the key, so that the unknown name is what gets refused; without it the guard would
  // answer 401.
  r = c.Get((Prefix + "NoSuchMethod").c_str(), auth);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 404);
  // The server is still there.
  r = c.Get((Prefix + "Version").c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
}

TEST_F(ServerTest, RequestInFlightAtShutDownIsAnswered) {
  StartReady();
  const std::string key = Server.Key();
  const std::string body = R"({"Lastname":"Petit","Firstname":"Léa"})";
  // A bare socket is used because the request has to be cut in two, which an HTTP client would not
  // do.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(Server.Port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string head = "POST " + Prefix + "%22ExistWearer%22 HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           "Authorization: Bearer " + key + "\r\nContent-Type: text/plain;charset=UTF-8\r\n" +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // The header announces the full length but only 10 bytes of the body follow, so the server has
  // to keep waiting for the rest.
  const std::string first = head + body.substr(0, 10);
  ASSERT_EQ(::send(s, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  std::this_thread::sleep_for(200ms);
  // Stop waits for the exit code, so it runs in its own thread while this one still has to send
  // the rest of the request.
  std::thread stopper([&] { EXPECT_EQ(Server.Stop(), 0); });
  // Gives the shutdown time to begin, so that the rest of the body arrives while it is under way.
  std::this_thread::sleep_for(300ms);
  const std::string rest = body.substr(10);
  ASSERT_EQ(::send(s, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  std::string answer;
  char buffer[4096];
  timeval tv{10, 0};
  // After 10 seconds without data recv fails and the loop ends, so a server that never answers
  // makes the test fail, not hang.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ssize_t n = 0;
  while ((n = ::recv(s, buffer, sizeof buffer, 0)) > 0) {
    answer.append(buffer, static_cast<size_t>(n));
    if (answer.find("\r\n\r\n") != std::string::npos && answer.find('}', answer.find("\r\n\r\n")) != std::string::npos)
      break;
  }
  ::close(s);
  stopper.join();
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 ")) << answer;
  const auto start = answer.find("\r\n\r\n");
  ASSERT_NE(start, std::string::npos);
  // The method's result is not checked, only that the answer has a body of valid JSON.
  EXPECT_NO_THROW((void)Json(answer.substr(start + 4))) << answer;
}

TEST_F(ServerTest, SecondServerOnTheSamePortEndsWithAMessageInItsStationsLanguage) {
  StartReady();
  const std::string port = std::to_string(Server.Port());
  const struct {
    std::uint32_t Language;
    std::string Says;
  } cases[] = {
      {1036, "Tessalune Serveur ne peut pas recevoir les demandes des postes sur le port " + port +
                 " (un autre programme l'occupe-t-il ?)."},
      {2057,
       "Tessalune Server cannot take the stations' requests on port " + port + " (is another program holding it?)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    TTempFolder otherHome;
    {
      // TSettings finds its file through this variable, so the language lands in the second
      // server's home. It is unset again before anything else is started.
      setenv("XDG_CONFIG_HOME", (otherHome.Path / "config").c_str(), 1);
      TSettings settings;
      settings.Load();
      settings.SetLanguage(c.Language);
      settings.Save();
      unsetenv("XDG_CONFIG_HOME");
    }
    // Has a home of its own and shares only the port, so nothing but the occupied port can stop
    // it.
    TServerProcess second(otherHome.Path, Server.Port());
    second.Start();
    EXPECT_EQ(second.WaitExit(), 1);
    const std::string err = ReadFileBytes(otherHome.Path / "stderr.txt");
    EXPECT_NE(err.find(c.Says), std::string::npos) << err;
    // The technician's line stays the same in every language.
    EXPECT_NE(err.find("cannot listen on port " + port), std::string::npos) << err;
  }
  auto r = Server.Client().Get(Prefix + "Version");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
}

TEST_F(ServerTest, OldDatabaseIsMigratedKeepingItsRows) {
  MakeDataFolder();
  MakeOldDatabase(Server.DatabaseFile(), 4);
  StartReady();
  EXPECT_EQ(Server.Stop(), 0);
  TSQLiteDatabase db;
  db.Open(Server.DatabaseFile().string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(db.QueryInt("select last_update_number from updates"), 20);
  EXPECT_EQ(db.QueryInt("select count(*) from eyes"), 3);
  EXPECT_EQ(db.QueryInt("select count(*) from eyes_lens"), 7);
  // A migrated database must end with exactly the schema kept in the reference file, not merely
  // with the right version number.
  EXPECT_EQ(SchemaDump(db),
            ReadFileBytes(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "tests/server/golden-schema.txt"));
}

TEST_F(ServerTest, DatabasesItCannotUseEndTheServerAndStayUntouched) {
  struct Case {
    std::string Name;
    std::function<void(const std::filesystem::path&)> Make;
    std::string Expected;  // in standard error
  };
  // The first database stands at script 18 and lacks a table, so the next script, 19, fails. The
  // second claims 21, one above the 20 this server reaches. The third is 5000 letters and no
  // SQLite file at all.
  const std::vector<Case> cases = {
      {"failing script",
       [](const auto& file) {
         MakeOldDatabase(file, 18);
         TSQLiteDatabase db;
         db.Open(file.string(), SQLITE_OPEN_READWRITE);
         db.Execute("DROP TABLE topographies");
       },
       "schema script 19"},
      {"newer version",
       [](const auto& file) {
         MakeOldDatabase(file, 20);
         TSQLiteDatabase db;
         db.Open(file.string(), SQLITE_OPEN_READWRITE);
         db.Execute("UPDATE updates SET last_update_number = 21");
       },
       "The current Tessalune version is not compatible"},
      {"no database", [](const auto& file) { std::ofstream(file) << std::string(5000, 'x'); },
       "cannot be read as a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder home;
    TServerProcess server(home.Path);
    std::filesystem::create_directories(server.DataFolder());
    c.Make(server.DatabaseFile());
    const std::string before = ReadFileBytes(server.DatabaseFile());
    {
      // English texts for the check below.
      setenv("XDG_CONFIG_HOME", (home.Path / "config").c_str(), 1);
      TSettings settings;
      settings.Load();
      settings.SetLanguage(2057);
      settings.Save();
      unsetenv("XDG_CONFIG_HOME");
    }
    server.Start();
    EXPECT_EQ(server.WaitExit(), 1);
    // Compared inside EXPECT_TRUE so that a failure does not print the whole binary file.
    EXPECT_TRUE(ReadFileBytes(server.DatabaseFile()) == before) << "the file changed";
    const std::string err = ReadFileBytes(home.Path / "stderr.txt");
    EXPECT_NE(err.find(c.Expected), std::string::npos) << err;
  }
}

TEST_F(ServerTest, KilledDuringMigrationTheDatabaseStaysSoundAndRestarts) {
  MakeDataFolder();
  MakeOldDatabase(Server.DatabaseFile(), 4);
  {
    // Enough rows that the rebuilds of the migration take a while.
    TSQLiteDatabase db;
    db.Open(Server.DatabaseFile().string(), SQLITE_OPEN_READWRITE);
    // One transaction for all 80,000 inserts; without it each would be committed to disk by itself
    // and take far longer.
    TSQLiteTransaction t(db);
    auto eye =
        db.Prepare("INSERT INTO eyes (record_id, eye_eye, eye_sphere, eye_keratometry_note) VALUES (2, 'od', ?, ?)");
    auto lens = db.Prepare(
        "INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, eyes_lens_value_text) "
        "VALUES (?, 0, 'material', 'XO2 Bleu')");
    for (int i = 0; i < 40000; ++i) {
      eye.BindAll({static_cast<double>(i) / 4, std::string(200, 'n')});
      eye.Step();
      eye.Reset();
      // Links the lens row to the eye just inserted. It must be read before lens.Step(), which
      // changes the last row id.
      lens.BindAll({db.LastInsertRowid()});
      lens.Step();
      lens.Reset();
    }
    t.Commit();
  }
  // Kills at growing delays: before, during and after the migration's one transaction.
  std::mt19937 random(8);
  for (int round = 0; round < 5; ++round) {
    TServerProcess server(Home.Path);
    server.Start();
    // The base doubles each round, 100, 200, 400, 800 and 1600 ms, with up to 99 ms added.
    std::this_thread::sleep_for(std::chrono::milliseconds((100 << round) + random() % 100));
    server.Kill();
    TSQLiteDatabase db;
    // Opened for writing so that SQLite can recover from what the killed process left behind.
    db.Open(Server.DatabaseFile().string(), SQLITE_OPEN_READWRITE);
    EXPECT_EQ(std::get<std::string>(db.QueryValue("PRAGMA integrity_check")), "ok") << "round " << round;
    const int64_t version = db.QueryInt("select last_update_number from updates");
    // As the migration is one transaction, a kill leaves either the old version 4 or the finished
    // 20, and no number between them.
    EXPECT_TRUE(version == 4 || version == 20) << version;
    // The 3 rows of the old database and the 40,000 added above.
    EXPECT_EQ(db.QueryInt("select count(*) from eyes"), 40003);
  }
  StartReady();
  EXPECT_EQ(Server.Stop(), 0);
  TSQLiteDatabase db;
  db.Open(Server.DatabaseFile().string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(db.QueryInt("select last_update_number from updates"), 20);
  EXPECT_EQ(db.QueryInt("select count(*) from eyes"), 40003);
  // The migration also rewrites values: each added "XO2 Bleu" must have become "matXO2", whichever
  // start completed it.
  EXPECT_EQ(db.QueryInt("select count(*) from eyes_lens where eyes_lens_value_text = 'matXO2'"), 40000);
}
