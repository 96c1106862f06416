#pragma once
// A real TessaluneServer with its own home, a client of its REST methods, and small builders of practitioners,
// wearers and records for the tests of the server methods.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "RegistryStore.h"
#include "RestTestClient.h"
#include "ServerProcess.h"
#include "ServerTestSupport.h"

class TRunningServer {
 public:
  TRunningServer() : Server(Home.Path) {}
  // The server's home in a folder of its own under Base.
  explicit TRunningServer(const std::filesystem::path& Base) : Home(Base), Server(Home.Path) {}
  // Starts the server; false (with its standard error in Failure) when it does not come up.
  bool Start() {
    Server.Start();
    if (!Server.WaitReady()) {
      Failure = ReadFileBytes(Home.Path / "stderr.txt");
      return false;
    }
    Client = std::make_unique<TRestTestClient>(Server.Port(), Server.Key());
    return true;
  }
  // A read-only look at the database beside the running server.
  std::unique_ptr<TSQLiteDatabase> Database() const {
    auto db = std::make_unique<TSQLiteDatabase>();
    db->Open(Server.DatabaseFile().string(), SQLITE_OPEN_READONLY);
    return db;
  }
  int64_t Count(const std::string& Sql, const std::vector<TSQLValue>& Values = {}) const {
    return Database()->QueryInt(Sql, Values);
  }
  // Writes a value of the settings store the server reads (its home's configuration).
  void SetStoredInteger(const std::string& Name, int Value) {
    Store([&](auto& v) { v.WriteInteger(Name, Value); });
  }
  void SetStoredText(const std::string& Name, const std::string& Value) {
    Store([&](auto& v) { v.WriteString(Name, Value); });
  }
  void DeleteStored(const std::string& Name) {
    Store([&](auto& v) { v.DeleteValue(Name); });
  }

  TTempFolder Home;
  TServerProcess Server;
  std::unique_ptr<TRestTestClient> Client;
  std::string Failure;

 private:
  template <typename F>
  void Store(F&& Change) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (Home.Path / "config").c_str(), 1);
    TRegistryStore::CurrentUser().UpdateKey(SettingsKey, Change);
    if (old)
      setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
};

// The record JSON of a fresh record as the client writes it (both eyes, eye ids 0, follow-up 0).
inline nlohmann::ordered_json FreshRecordJson(int64_t WearerId, const std::string& Name) {
  std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
  std::stringstream s;
  s << in.rdbuf();
  auto record = nlohmann::ordered_json::parse(s.str());
  record["wearer_id"] = WearerId;
  record["record_name"] = Name;
  return record;
}

// Every row of the practice's tables as text: what "changes nothing" compares.
inline std::string DatabaseDigest(TSQLiteDatabase& db) {
  std::string out;
  for (const char* table :
       {"advisors", "wearers", "records", "eyes", "eyes_lens", "topographies", "advisors_records"}) {
    auto q = db.Prepare(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
    while (q.Step()) {
      out += table;
      for (int i = 0; i < q.ColumnCount(); ++i) out += "|" + (q.IsNull(i) ? std::string("NULL") : q.Text(i));
      out += "\n";
    }
  }
  return out;
}

// A suite sharing one running server.
class ServerMethodsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Shared = new TRunningServer();
    if (!Shared->Start()) FAIL() << Shared->Failure;
  }
  static void TearDownTestSuite() {
    delete Shared;
    Shared = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(Shared && Shared->Client) << "the server did not start"; }

  static TRestTestClient& C() { return *Shared->Client; }
  static nlohmann::ordered_json Call(std::string_view Method, const std::vector<nlohmann::ordered_json>& Args = {}) {
    return C().Call(Method, Args);
  }

  static int64_t NewUser(const std::string& Last, const std::string& First, const std::string& Phone = "0102",
                         const std::string& Account = "") {
    auto a = Call("InsertOrUpdateUser", {{{"id", 0},
                                          {"firstname", First},
                                          {"lastname", Last},
                                          {"city", "Lyon"},
                                          {"phone", Phone},
                                          {"account_number", Account}}});
    return a.at("user_id").get<int64_t>();
  }
  static int64_t NewWearer(int64_t Advisor, const std::string& First, const std::string& Last,
                           const std::string& Birth = "2001-02-03") {
    auto a = Call("InsertOrUpdateWearer", {{{"id", 0},
                                            {"advisor_id", Advisor},
                                            {"wearer_firstname", First},
                                            {"wearer_lastname", Last},
                                            {"wearer_birthdate", Birth},
                                            {"wearer_notes", ""}}});
    return a.at("wearer_id").get<int64_t>();
  }
  // A saved fresh record: its answer {"eye_id_L", "eye_id_R", "record_id"}.
  static nlohmann::ordered_json NewRecord(int64_t Wearer, const std::string& Name = "Dossier") {
    return Call("SetWearerRecord", {FreshRecordJson(Wearer, Name)});
  }
  // A record JSON for saving again the record of a NewRecord answer, at follow-up Number.
  static nlohmann::ordered_json SavedRecordJson(int64_t Wearer, const nlohmann::ordered_json& Saved, int64_t Number) {
    auto record = FreshRecordJson(Wearer, "Dossier");
    record["record_id"] = Saved.at("record_id");
    record["og"]["eye_id"] = Saved.at("eye_id_L");
    record["od"]["eye_id"] = Saved.at("eye_id_R");
    record["og"]["eyes_lens_number"] = Number;
    record["od"]["eyes_lens_number"] = Number;
    return record;
  }

  static inline TRunningServer* Shared = nullptr;
};
