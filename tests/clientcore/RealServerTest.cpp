// The client module against the real TessaluneServer of build/dist.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ClientCoreTestSupport.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"

using nlohmann::ordered_json;

namespace {

class RealServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Home = std::make_unique<TTempDir>();
    Server = std::make_unique<TServerProcess>(Home->Path);
    Server->Start();
    Ready = Server->WaitReady();
  }
  static void TearDownTestSuite() {
    if (Server) (void)Server->Stop();
    Server.reset();
    Home.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Server->Port();
    Module.DSRestConnection1.Key = Server->Key();
  }
  // Whether the server offers the method yet (it answers 501 for a method of the table it lacks).
  bool Offers(const char* Method, bool Post = false) {
    try {
      auto c = Server->Client();
      const httplib::Headers key{{"Authorization", "Bearer " + Server->Key()}};
      const std::string path = std::string(RestPathPrefix) + (Post ? "%22" + std::string(Method) + "%22" : Method);
      auto r = Post ? c.Post(path, key, "{}", "text/plain;charset=UTF-8") : c.Get(path, key);
      return r && r->status != 501;
    } catch (...) {
      return false;
    }
  }

  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  TClientModuleVusk Module;
};

}  // namespace

TEST_F(RealServer, VersionAndTheInstallationKey) {
  EXPECT_FALSE(Module.ServerMethodsVuskClient().Version().empty());
  {
    // The key the server stored in the station's settings store is the one the client sends.
    TScopedEnv config("XDG_CONFIG_HOME", (Home->Path / "config").string());
    TClientModuleVusk station;
    station.DSRestConnection1 = Module.DSRestConnection1;
    station.DSRestConnection1.Key.clear();
    station.ReadInstallationKey();
    EXPECT_EQ(station.DSRestConnection1.Key, Server->Key());
    try {
      (void)station.ServerMethodsVuskClient().GetUsersList();
    } catch (const ERestError& e) {
      EXPECT_NE(e.Status, 401) << e.what();  // a method the server lacks yet answers 501
    }
  }
  TClientModuleVusk stranger;
  stranger.DSRestConnection1 = Module.DSRestConnection1;
  stranger.DSRestConnection1.Key = std::string(64, '0');
  EXPECT_FALSE(stranger.Enabled());
  try {
    stranger.ServerMethodsVuskClient().AdvisorType();
    ADD_FAILURE();
  } catch (const ERestError& e) {
    EXPECT_EQ(e.Status, 401);
    EXPECT_NE(std::string(e.what()).find("installation key"), std::string::npos) << e.what();
  }
}

// Every request the client builds is one the server decodes and runs: no error status at all (a wrong path, verb
// or body would be 400, 404 or 405; a method failing on the server 500). A method that fails on what it was given
// answers its own "error" member; the lock is taken on a record and by a practitioner that exist.
TEST_F(RealServer, TheServerDecodesEveryRequestTheClientBuilds) {
  auto& proxy = Module.ServerMethodsVuskClient();
  const ordered_json obj = ordered_json::object();
  const int64_t user = proxy.InsertOrUpdateUser({{"id", 0}, {"lastname", "Lock"}}).at("user_id").get<int64_t>();
  const int64_t wearer = proxy.InsertOrUpdateWearer({{"id", 0}, {"advisor_id", user}}).at("wearer_id").get<int64_t>();
  std::ifstream fixture(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
  ordered_json fresh = ordered_json::parse(fixture);
  fresh["wearer_id"] = wearer;
  const auto saved = proxy.SetWearerRecord(fresh);
  ASSERT_TRUE(saved.contains("record_id")) << saved.dump();
  const int64_t record = saved["record_id"].get<int64_t>();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"AdvisorType", [&] { proxy.AdvisorType(); }},
      {"GetUsersList", [&] { proxy.GetUsersList(); }},
      {"GetUserData", [&] { proxy.GetUserData(1); }},
      {"InsertOrUpdateUser",
       [&] {
         proxy.InsertOrUpdateUser({{"id", 0}});
       }},
      {"DeleteUser", [&] { proxy.DeleteUser(999); }},
      {"GetWearersList", [&] { proxy.GetWearersList(1); }},
      {"GetWearerData", [&] { proxy.GetWearerData(1); }},
      {"InsertOrUpdateWearer",
       [&] {
         proxy.InsertOrUpdateWearer({{"id", 0}});
       }},
      {"DeleteWearer", [&] { proxy.DeleteWearer(999); }},
      {"GetWearerRecords", [&] { proxy.GetWearerRecords(1); }},
      {"GetWearerRecord", [&] { proxy.GetWearerRecord(12, -1); }},
      {"SetWearerRecord", [&] { proxy.SetWearerRecord(obj); }},
      {"DeleteRecord", [&] { proxy.DeleteRecord(999); }},
      {"DeleteFollowUp", [&] { proxy.DeleteFollowUp(999, 1); }},
      {"InsertOrUpdateTopography", [&] { proxy.InsertOrUpdateTopography(obj); }},
      {"LoadTopography", [&] { proxy.LoadTopography(999, 0); }},
      {"DeleteTopography", [&] { proxy.DeleteTopography(999, 0); }},
      {"GetRecordNotes", [&] { proxy.GetRecordNotes(999); }},
      {"UpdateRecordNotes",
       [&] {
         proxy.UpdateRecordNotes(999, {{"notes", "n"}});
       }},
      {"LockRecord", [&] { proxy.LockRecord(static_cast<std::int32_t>(record), static_cast<std::int32_t>(user)); }},
      {"UnLockRecord", [&] { proxy.UnLockRecord(static_cast<std::int32_t>(record)); }},
      {"FullRecordForExport",
       [&] {
         proxy.FullRecordForExport(999, {{"comment", ""}}, true);
       }},
      {"AddFullImport", [&] { proxy.AddFullImport(obj); }},
      {"WearersLike",
       [&] {
         proxy.WearersLike({{"Firstname", ""}, {"Lastname", ""}, {"Birthdate", ""}});
       }},
      {"UsersLike",
       [&] {
         proxy.UsersLike({{"Account", ""}, {"Lastname", ""}, {"Firstname", ""}, {"Phone", ""}});
       }},
      {"ExportOrPrintInfos", [&] { proxy.ExportOrPrintInfos(999); }},
      {"UpdateRecordDates",
       [&] {
         proxy.UpdateRecordDates(999, {{"LastPrint", ""}, {"LastExport", ""}});
       }},
      {"TableStructure", [&] { proxy.TableStructure("advisors/../x?y"); }},
      {"UsersFromAccountNumber",
       [&] {
         proxy.UsersFromAccountNumber({{"AccountNumber", "A"}});
       }},
      {"WearersLikeList",
       [&] {
         proxy.WearersLikeList({{"Firstname", ""}, {"Lastname", ""}});
       }},
  };
  for (const auto& [name, call] : calls) {
    try {
      call();
    } catch (const ERestError& e) {
      ADD_FAILURE() << name << ": " << e.Status << " " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << ": " << e.what();
    }
  }
}

TEST_F(RealServer, UserModeAndMissingTopographyFromTheServer) {
  if (!Offers("AdvisorType") || !Offers("LoadTopography/1/0")) GTEST_SKIP() << "the server does not offer them yet";
  TPartnerInstallation maker;
  Config().SetInstallation(maker);
  EXPECT_TRUE(Module.Enabled());
  const TAdvisorType mode = Module.AdvisorType();
  EXPECT_LE(static_cast<int>(mode), 2);
  const ordered_json topography = Module.LoadTopography(999, 0);
  EXPECT_EQ(topography.value("error", ""), "aucune topographie");
}

TEST_F(RealServer, PractitionersAndTheirPreferencesThroughTheServer) {
  if (!Offers("AdvisorType") || !Offers("GetUsersList") || !Offers("GetUserData/1") ||
      !Offers("InsertOrUpdateUser", true))
    GTEST_SKIP() << "the server does not offer them yet";
  Config().SetInstallation(TPartnerInstallation{});
  TClientModuleServices services(Module);
  TClientServicesScope scope(services);

  TClientAdvisorPreferences stored;
  stored.Load(std::string());
  stored.Topograph = 3;
  stored.PreferedLensRigidUni = 4;
  stored.FirstIntentionDiameter = 9.6f;
  stored.PreferedLensVOKMyopia = 31;
  ordered_json anne = {
      {"id", 0}, {"firstname", "Anne"}, {"lastname", "Martin"}, {"preferences", stored.AsJSON().dump()}};
  ASSERT_TRUE(Module.AddOrUpdateUser(anne));
  const int anneId = anne["id"].get<int>();
  EXPECT_GT(anneId, 0);
  ordered_json paul = {{"id", 0}, {"firstname", "Paul"}, {"lastname", "Durand"}, {"preferences", ""}};
  ASSERT_TRUE(Module.AddOrUpdateUser(paul));
  std::vector<std::int32_t> ids;
  Module.FillUsers([&](const std::string&, std::int32_t id) { ids.push_back(id); });
  EXPECT_NE(std::find(ids.begin(), ids.end(), anneId), ids.end());

  TClientAdvisorPreferences p;
  p.Load(anneId);
  EXPECT_EQ(p.Topograph, 3);
  EXPECT_EQ(p.PreferedLensRigidUni, 4);
  EXPECT_FLOAT_EQ(p.FirstIntentionDiameter, 9.6f);
  EXPECT_EQ(p.PreferedLensVOKMyopia, 31);
  p.Load(paul["id"].get<int>());
  TClientAdvisorPreferences defaults;
  defaults.Load(std::string());
  EXPECT_EQ(p.AsJSON(), defaults.AsJSON()) << "nothing of the practitioner loaded before";
}
