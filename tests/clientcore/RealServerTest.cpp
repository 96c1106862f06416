// The client module against the real TessaluneServer of build/dist.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ClientCoreTestSupport.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"

using nlohmann::ordered_json;

namespace {

// All tests of the suite share one server process and its data, while each test gets a fresh
// client module. Users and records made by one test stay for the next, so a test looks for the ids
// it created and does not count on an empty database.
class RealServer : public ::testing::Test {
 protected:
  // Home, Server and Ready are filled once for the suite. A failed start shows up in each test's
  // SetUp, where the server's stderr is printed.
  static void SetUpTestSuite() { StartSuiteServer(Home, Server, Ready); }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls a server that
    // did not start.
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Server->Port();
    Module.DSRestConnection1.Key = Server->Key();
  }
  // Whether the server offers the method yet (it answers 501 for a method of the table it lacks).
  bool Offers(const char* Method, bool Post = false) {
    try {
      auto c = Server->Client();
      const THttpHeaders key{{"Authorization", "Bearer " + Server->Key()}};
      // The two verbs form the path differently: a POST wraps the method name in encoded quotes
      // (%22), a GET uses it bare. For a GET, Method may also carry arguments, as in
      // "LoadTopography/1/0".
      const std::string path = std::string(RestPathPrefix) + (Post ? "%22" + std::string(Method) + "%22" : Method);
      auto r = Post ? c.Post(path, key, "{}", "text/plain;charset=UTF-8") : c.Get(path, key);
      // Any status but 501 counts as offered, an error about the arguments included; no response
      // at all counts as not offered. The probe is a real call, so a POST runs the method with an
      // empty object.
      return r && r->Status != 501;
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
    // A second module plays the station: it copies the address but has its key cleared, so the key
    // compared below can only come from ReadInstallationKey. The scoped variable points the
    // settings store at the server's own config folder.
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
  // Enabled reports the refusal as false, while the direct call below throws; callers of either
  // see the same refused key.
  EXPECT_FALSE(stranger.Enabled());
  try {
    stranger.ServerMethodsVuskClient().AdvisorType();
    ADD_FAILURE();
  } catch (const ERestError& e) {
    EXPECT_EQ(e.Status, 401);
    // The practitioner reads the client's own words; the server's stay with the detail.
    EXPECT_EQ(std::string(e.what()), TranslateConstant("ServerKeyRefused"));
    // The handler catches the base type; the server's own words are a member of the derived one,
    // hence the cast and the null check before Detail is read.
    const auto* answer = dynamic_cast<const EServerAnswerError*>(&e);
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(answer->Detail.find("AdvisorType: the installation key"), std::string::npos) << answer->Detail;
  }
}

// Every request the client builds is one the server decodes and runs: no error status at all (a wrong path, verb
// or body would be 400, 404 or 405; a method failing on the server 500). A method that fails on what it was given
// answers its own "error" member; the lock is taken on a record and by a practitioner that exist.
TEST_F(RealServer, EveryConnectionOfTheProxySendsWithoutWaiting) {
  // A POST goes out as headers then body: the body must not wait for the server's acknowledgement of the headers.
  std::vector<int> noDelay;
  // Installed before the first call, because a connection that is already open would not be
  // reported.
  Module.DSRestConnection1.SocketOpened = [&](int Socket) { noDelay.push_back(NoDelayOf(Socket)); };
  EXPECT_FALSE(Module.ServerMethodsVuskClient().Version().empty());
  ordered_json user{{"id", 0}, {"firstname", "A"}, {"lastname", "Nagle"}, {"phone", "01"}, {"preferences", ""}};
  // AddOrUpdateUser covers the POST, Version above the GET.
  EXPECT_TRUE(Module.AddOrUpdateUser(user));
  // Another address: a connection of its own.
  Module.DSRestConnection1.Host = "localhost";
  // The same server under another host name does not reuse the open connection, which is why at
  // least two sockets are expected below.
  EXPECT_FALSE(Module.ServerMethodsVuskClient().Version().empty());
  ASSERT_GE(noDelay.size(), 2u);
  for (int v : noDelay) EXPECT_EQ(v, 1);
}

TEST_F(RealServer, TheServerDecodesEveryRequestTheClientBuilds) {
  auto& proxy = Module.ServerMethodsVuskClient();
  const ordered_json obj = ordered_json::object();
  // Id 0 asks for an insert, and the answer carries the new id. A real user, wearer and record are
  // created first because LockRecord further down needs a record and a practitioner that exist.
  const int64_t user = proxy.InsertOrUpdateUser({{"id", 0}, {"lastname", "Lock"}}).at("user_id").get<int64_t>();
  const int64_t wearer = proxy.InsertOrUpdateWearer({{"id", 0}, {"advisor_id", user}}).at("wearer_id").get<int64_t>();
  std::ifstream fixture(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
  ordered_json fresh = ordered_json::parse(fixture);
  fresh["wearer_id"] = wearer;
  const auto saved = proxy.SetWearerRecord(fresh);
  // Asserted because the record id read next is used by the lock calls.
  ASSERT_TRUE(saved.contains("record_id")) << saved.dump();
  const int64_t record = saved["record_id"].get<int64_t>();
  // One entry for each proxy call, with the name used in failure messages. The entries run in
  // order, so UnLockRecord releases what LockRecord has just taken. Ids such as 999 are
  // placeholders: a method that finds nothing reports it in its answer, which does not throw. The
  // TableStructure argument holds slashes and a question mark, which would change the request path
  // if they were sent unescaped.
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
  // A failing call is recorded and the loop goes on, so one run names all the methods that fail.
  for (const auto& [name, call] : calls) {
    try {
      call();
    } catch (const ERestError& e) {
      // Caught ahead of the general handler so that the HTTP status is reported too.
      ADD_FAILURE() << name << ": " << e.Status << " " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << ": " << e.what();
    }
  }
}

TEST_F(RealServer, UserModeAndMissingTopographyFromTheServer) {
  // The probes pass arguments because these methods take them in the path.
  if (!Offers("AdvisorType") || !Offers("LoadTopography/1/0")) GTEST_SKIP() << "the server does not offer them yet";
  TPartnerInstallation maker;
  // Config() is shared by the whole process, so the installation is reset to defaults; the user
  // mode must not depend on what an earlier test set.
  Config().SetInstallation(maker);
  EXPECT_TRUE(Module.Enabled());
  const TAdvisorType mode = Module.AdvisorType();
  EXPECT_LE(static_cast<int>(mode), 2);
  const ordered_json topography = Module.LoadTopography(999, 0);
  // A missing topography is an ordinary answer with an "error" member, not an exception.
  EXPECT_EQ(topography.value("error", ""), "aucune topographie");
}

TEST_F(RealServer, PractitionersAndTheirPreferencesThroughTheServer) {
  // The last probe posts an empty object to InsertOrUpdateUser, hence the true.
  if (!Offers("AdvisorType") || !Offers("GetUsersList") || !Offers("GetUserData/1") ||
      !Offers("InsertOrUpdateUser", true))
    GTEST_SKIP() << "the server does not offer them yet";
  Config().SetInstallation(TPartnerInstallation{});
  TClientModuleServices services(Module);
  // While the scope lives, the preferences reach the server through this module. It is declared
  // after the services and so is destroyed before them.
  TClientServicesScope scope(services);

  TClientAdvisorPreferences stored;
  // Loading from an empty text sets the starting values; the four changed next are the ones looked
  // for after the round trip.
  stored.Load(std::string());
  stored.Topograph = 3;
  stored.PreferedLensRigidUni = 4;
  stored.FirstIntentionDiameter = 9.6f;
  stored.PreferedLensVOKMyopia = 31;
  ordered_json anne = {
      {"id", 0}, {"firstname", "Anne"}, {"lastname", "Martin"}, {"preferences", stored.AsJSON().dump()}};
  // The call writes the new id back into the object it is given, which is why anne["id"] is no
  // longer 0 on the next line.
  ASSERT_TRUE(Module.AddOrUpdateUser(anne));
  const int anneId = anne["id"].get<int>();
  EXPECT_GT(anneId, 0);
  ordered_json paul = {{"id", 0}, {"firstname", "Paul"}, {"lastname", "Durand"}, {"preferences", ""}};
  ASSERT_TRUE(Module.AddOrUpdateUser(paul));
  std::vector<std::int32_t> ids;
  Module.FillUsers([&](const std::string&, std::int32_t id) { ids.push_back(id); });
  // Other tests leave users on the same server, so the list is searched for this id and its length
  // is not checked.
  EXPECT_NE(std::find(ids.begin(), ids.end(), anneId), ids.end());

  // Loaded by id alone, so the values have to come back from the server and not from the object
  // that was stored.
  TClientAdvisorPreferences p;
  p.Load(anneId);
  EXPECT_EQ(p.Topograph, 3);
  EXPECT_EQ(p.PreferedLensRigidUni, 4);
  EXPECT_FLOAT_EQ(p.FirstIntentionDiameter, 9.6f);
  EXPECT_EQ(p.PreferedLensVOKMyopia, 31);
  // The same object is loaded again on purpose: Paul has no preferences, so a field that Load
  // failed to reset would still show Anne's value, such as Topograph 3, and differ from the
  // defaults.
  p.Load(paul["id"].get<int>());
  TClientAdvisorPreferences defaults;
  defaults.Load(std::string());
  EXPECT_EQ(p.AsJSON(), defaults.AsJSON()) << "nothing of the practitioner loaded before";
}

TEST_F(RealServer, APractitionerWithoutAcuityScalesIsStoredBackWithoutThem) {
  TClientModuleServices services(Module);
  TClientServicesScope scope(services);
  TClientAdvisorPreferences defaults;
  defaults.Load(std::string());
  ordered_json preferences = defaults.AsJSON();
  // Both members are removed from otherwise complete preferences, so the missing scales are the
  // only thing that differs from a normal practitioner.
  preferences.erase("visualacuityscalevl");
  preferences.erase("visualacuityscalevp");
  ordered_json user = {
      {"id", 0}, {"firstname", "Anne"}, {"lastname", "SansEchelle"}, {"preferences", preferences.dump()}};
  ASSERT_TRUE(Module.AddOrUpdateUser(user));

  // Loaded and saved again, as the practitioner's dialog does.
  TClientAdvisorPreferences loaded;
  loaded.Load(user["id"].get<std::int32_t>());
  user["preferences"] = loaded.AsJSON().dump();
  ASSERT_TRUE(Module.AddOrUpdateUser(user));

  // The preferences are stored as text inside the user's data, so they are parsed a second time
  // here.
  const ordered_json stored =
      ordered_json::parse(Module.UserData(user["id"].get<std::int32_t>()).at("preferences").get<std::string>());
  // After a load and a save, a scale that was missing is written as the number 255, so it is
  // neither left out again nor turned into scale 0.
  EXPECT_EQ(stored["visualacuityscalevl"], 255);
  EXPECT_EQ(stored["visualacuityscalevp"], 255);
}

// An imported eye without other data, or with an empty text of them, is read as one with none; other data that
// cannot be read (a number beyond a double) refuses that one record by name and no other.
TEST_F(RealServer, RecordsWithoutOrWithUnreadableOtherData) {
  auto& proxy = Module.ServerMethodsVuskClient();
  const int64_t user = proxy.InsertOrUpdateUser({{"id", 0}, {"lastname", "Autres"}}).at("user_id").get<int64_t>();
  const int64_t wearer = proxy.InsertOrUpdateWearer({{"id", 0}, {"advisor_id", user}}).at("wearer_id").get<int64_t>();
  std::ifstream fixture(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
  ordered_json fresh = ordered_json::parse(fixture);
  fresh["wearer_id"] = wearer;
  // Returns the new record id, or 0 after a recorded failure, so the test continues and the later
  // comparisons fail as well.
  const auto save = [&](const ordered_json& Record) {
    const ordered_json saved = proxy.SetWearerRecord(Record);
    EXPECT_TRUE(saved.contains("record_id")) << saved.dump();
    return saved.value("record_id", std::int32_t{0});
  };
  const std::int32_t first = save(fresh);
  ordered_json poisoned = fresh;
  // The other data travel as a text inside the record. The server stores that text as given, so
  // the number too large for a double is noticed only when the eyes are read.
  poisoned["og"]["eye_other_data"] = R"({"refravisualacuitymonovl":1e400})";
  const std::int32_t bad = save(poisoned);

  // An export of the good record serves as the import, altered to cover both forms of "nothing":
  // the left eye loses the member and the right eye gets an empty text.
  ordered_json exported = proxy.FullRecordForExport(first, ordered_json{{"comment", ""}}, false);
  exported["eyel"].erase("eye_other_data");
  exported["eyer"]["eye_other_data"] = "";
  // Naming an existing user and wearer attaches the import to them, which is why the record
  // appears in the wearer's list below.
  exported["target_user"] = user;
  exported["target_wearer"] = wearer;
  const ordered_json imported = proxy.AddFullImport(exported);
  ASSERT_TRUE(imported.contains("record_id")) << imported.dump();
  const std::int32_t third = imported["record_id"].get<std::int32_t>();

  std::vector<std::int32_t> read, refused;
  const ordered_json listed = proxy.GetWearerRecords(static_cast<std::int32_t>(wearer));
  for (const ordered_json& r : listed.at("records")) {
    // Fresh eyes for each record, so nothing read from one can pass into the next.
    TEyeData left, right;
    try {
      JsonToRecord(r.at("eyes"), left, right);
      // Reached only when JsonToRecord did not throw, so an id ends up in exactly one of the two
      // lists.
      read.push_back(r.at("record_id").get<std::int32_t>());
    } catch (const ERecordJsonError& e) {
      refused.push_back(r.at("record_id").get<std::int32_t>());
      EXPECT_NE(std::string(e.what()).find("eye_other_data"), std::string::npos) << e.what();
    }
  }
  // The comparison also fixes the order: the unreadable record lies between the two others, so
  // reading third shows that the refusal did not end the list.
  EXPECT_EQ(read, (std::vector<std::int32_t>{first, third}));
  EXPECT_EQ(refused, (std::vector<std::int32_t>{bad}));
  // The imported eyes have the values of no other data.
  TEyeData left, right;
  // Filled with values other than the expected 1 and -1, so that the checks prove the read sets
  // these fields even when the record says nothing about them.
  left.KeraTopograph = right.KeraTopograph = 5;
  left.RefraScaleVL = right.RefraScaleVL = 4;
  ASSERT_NO_THROW(JsonToRecord(proxy.GetWearerRecord(third, -1), left, right));
  for (const TEyeData* eye : {&left, &right}) {
    EXPECT_EQ(eye->KeraTopograph, 1);
    EXPECT_EQ(eye->RefraScaleVL, -1);
  }
  // "og" is the left eye, whose member was removed before the import; it comes back as an empty
  // object in text form.
  EXPECT_EQ(proxy.GetWearerRecord(third, -1)["og"]["eye_other_data"], "{}");
}

// A key the eye holds in two dictionaries is sent once, with the value of the first written (the integer), and
// so is stored and read back.
TEST_F(RealServer, AKeyOfTwoDictionariesIsStoredWithTheFirstValueWritten) {
  auto& proxy = Module.ServerMethodsVuskClient();
  const int64_t user = proxy.InsertOrUpdateUser({{"id", 0}, {"lastname", "Doublon"}}).at("user_id").get<int64_t>();
  const int64_t wearer = proxy.InsertOrUpdateWearer({{"id", 0}, {"advisor_id", user}}).at("wearer_id").get<int64_t>();
  TEyeData left, right;
  right.EyeSide = esRight;
  right.WearerId = left.WearerId = static_cast<std::int32_t>(wearer);
  right.UserId = left.UserId = static_cast<std::int32_t>(user);
  // The same key goes into the integer, float and text dictionaries, while "diameter" goes into
  // float and text only. The two keys together show the order of precedence: integer, then float,
  // then text.
  right.SetDataInteger("Geometry", 2);
  right.SetDataFloat("Geometry", 3.5F);
  right.SetDataText("Geometry", "trois");
  right.SetDataFloat("diameter", 9.6F);
  right.SetDataText("diameter", "9,6");
  // Called on the right eye with the left as argument; the result holds both, the right under
  // "od".
  const ordered_json sent = right.RecordToJson(left);
  // V is the value and T its type: the integer 2 wins over 3.5 and "trois", so T is "I".
  EXPECT_EQ(sent["od"]["lens"]["Geometry"], (ordered_json{{"V", 2}, {"T", "I"}}));
  // Written as text, the key comes once (a key given twice in "lens" is refused by the readers).
  ASSERT_NO_THROW((void)ParseRecordJsonText(right.RecordToJsonText(left)));

  const ordered_json saved = proxy.SetWearerRecord(sent);
  ASSERT_TRUE(saved.contains("record_id")) << saved.dump();
  const ordered_json stored = proxy.GetWearerRecord(saved["record_id"].get<std::int32_t>(), -1);
  EXPECT_EQ(stored["od"]["lens"]["Geometry"], (ordered_json{{"V", 2}, {"T", "I"}}));
  // With no integer present the float is kept, and the text "9,6" is dropped.
  EXPECT_EQ(stored["od"]["lens"]["diameter"]["T"], "F");
  TEyeData backLeft, backRight;
  ASSERT_NO_THROW(JsonToRecord(stored, backLeft, backRight));
  EXPECT_EQ(backRight.GetDataInteger("Geometry", -1), 2);
  // Reading back fills only the dictionary that the type names, so the values that lost do not
  // return.
  EXPECT_FALSE(backRight.DataFloat.contains("Geometry"));
  EXPECT_FALSE(backRight.DataText.contains("Geometry"));
  // The float passes through JSON text and the server's storage, so it is compared with a float
  // tolerance.
  EXPECT_FLOAT_EQ(backRight.GetDataFloat("diameter", 0), 9.6F);
}
