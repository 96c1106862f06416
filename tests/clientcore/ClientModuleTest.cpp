/*
 * Exercises the client's REST module against a scripted loopback server: the requests it sends,
 * how it unwraps the answers, and which exception, dialog or return value a failure becomes. A
 * call on the module goes through its proxy to the server, which records the request and passes it
 * to the fixture's current reply function; tests replace that function to choose the next answer.
 * The connection needs its host, port and key before the first call, which the fixture's setup
 * provides. One test uses raw sockets instead, to cut an answer short. Partner, dialogs, services
 * and preferences are shared by the whole process, so tests that change them restore them.
 */
#include <gtest/gtest.h>

#include "ClientCoreTestSupport.h"
#include "RestEnvelope.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"

using nlohmann::ordered_json;

namespace {

const std::string P(RestPathPrefix);

// An answer of the right shape for whatever method the request names, decoded with the shared codec.
void SoundAnswer(const THttpRequest& req, THttpAnswer& res) {
  const TRestCall call = DecodeRestRequest(req.Method == "GET" ? rvGet : rvPost, req.Target, req.Body);
  // Stays empty for a method that returns nothing; the codec receives that absence and not a null
  // value.
  std::optional<ordered_json> value;
  switch (call.Method->Result) {
    // The advisor type is also answered this way: 1 makes IsOstrevane false, and the partner test
    // below relies on it.
    case rkInteger: value = 1; break;
    case rkText: value = "4.0.3.0"; break;
    case rkBoolean: value = false; break;
    case rkObject:
    case rkValue: value = ordered_json::object(); break;
    case rkNone: break;
  }
  res.SetContent(EncodeRestResult(*call.Method, value), "application/json");
}

// Collects the messages instead of opening windows, so a test can count and read them; a yes/no
// question is answered no.
class TCapturedDialogs : public IDialogs {
 public:
  std::vector<std::string> Shown;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string&) override { return false; }
};

// The partner record in force for a scope.
class TPartnerInForce {
 public:
  // The index in force is saved by the initialiser, before the body replaces the installation.
  explicit TPartnerInForce(int Partner) : FSaved(Config().PartnerIdx) {
    TPartnerInstallation inst;
    inst.Partner = Partner;
    Config().SetInstallation(inst);
  }
  ~TPartnerInForce() {
    // Builds a new installation record in which only the partner index is set; its other fields
    // take their defaults.
    TPartnerInstallation inst;
    inst.Partner = FSaved;
    Config().SetInstallation(inst);
  }

 private:
  int FSaved;
};

class ClientModule : public ::testing::Test {
 protected:
  TScriptedServer::TReply Reply = SoundAnswer;
  // The handler looks Reply up at each request, so assigning a new one changes the following
  // answers without restarting the server. Reply is declared first and therefore outlives the
  // server that calls it.
  TScriptedServer Server{[this](const THttpRequest& q, THttpAnswer& r) { Reply(q, r); }};
  TClientModuleVusk Module;
  // Partner 0 makes the module ask the server for the advisor type; with partner 1, as a later
  // test shows, no request would be sent.
  TPartnerInForce Maker{0};

  void SetUp() override {
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Server.Port;
    Module.DSRestConnection1.Key = "k3y";
  }
  // Body and status are captured by value because the reply runs after this method has returned.
  // It stays in force until the next call of Answer.
  void Answer(const std::string& Body, int Status = 200) {
    Reply = [Body, Status](const THttpRequest&, THttpAnswer& res) {
      res.Status = Status;
      res.SetContent(Body, "application/json");
    };
  }
};

}  // namespace

TEST_F(ClientModule, RequestsTakeThePathsAndBodiesOfTheSharedTable) {
  struct Case {
    std::function<void()> Call;
    std::string Method, Target, Body;
  };
  // In the GET cases the arguments all travel in the path. In the POST cases the method name is
  // quoted (%22), a record number stays in the path and the rest goes into the body. The second
  // case shows the escaping: "/" becomes %2F, "?" becomes %3F and a space %20, so an argument
  // stays one path segment and cannot change the route or start a query.
  const std::vector<Case> cases = {
      {[&] { Module.GetWearerRecord(12, -1); }, "GET", P + "GetWearerRecord/12/-1", ""},
      {[&] { Module.TableStructure("eyes/../x?y z"); }, "GET", P + "TableStructure/eyes%2F..%2Fx%3Fy%20z", ""},
      {[&] { Module.FullRecordForExport(7, "Bonne journée", true); }, "POST", P + "%22FullRecordForExport%22/7",
       R"({"_parameters":[{"comment":"Bonne journée"},true]})"},
      {[&] { Module.UpdateRecordNotes(5, "à revoir"); }, "POST", P + "%22UpdateRecordNotes%22/5",
       R"({"notes":"à revoir"})"},
      {[&] { Module.UpdateRecordDates(5, "01/02/2026", ""); }, "POST", P + "%22UpdateRecordDates%22/5",
       R"({"LastPrint":"01/02/2026","LastExport":""})"},
      {[&] { Module.WearersLike("Léa", "Petit", "2001-02-03"); }, "POST", P + "%22WearersLike%22",
       R"({"Firstname":"Léa","Lastname":"Petit","Birthdate":"2001-02-03"})"},
      {[&] { Module.WearersLikeList("Léa", "Petit"); }, "POST", P + "%22WearersLikeList%22",
       R"({"Firstname":"Léa","Lastname":"Petit"})"},
      {[&] { Module.LockRecord(3, 9); }, "GET", P + "LockRecord/3/9", ""},
      {[&] { Module.UnLockRecord(3); }, "GET", P + "UnLockRecord/3", ""},
      {[&] { Module.DeleteFollowUp(3, 2); }, "GET", P + "DeleteFollowUp/3/2", ""},
      {[&] { Module.LoadTopography(4, 0); }, "GET", P + "LoadTopography/4/0", ""},
      {[&] {
         // The array is the whole body, not wrapped in a named member, and the server method has
         // another name than the client's.
         Module.SaveTopography(ordered_json::array({1, 2}));
       },
       "POST", P + "%22InsertOrUpdateTopography%22", "[1,2]"},
      {[&] { Module.WearersList(2); }, "GET", P + "GetWearersList/2", ""},
      {[&] { (void)Module.IsOstrevane(); }, "GET", P + "AdvisorType", ""},
  };
  for (const auto& c : cases) {
    // Empties the log, so that the count of one below belongs to this case alone.
    Server.Forget();
    c.Call();
    const auto got = Server.Requests();
    ASSERT_EQ(got.size(), 1u) << c.Target;
    EXPECT_EQ(got[0].Method, c.Method);
    EXPECT_EQ(got[0].Target, c.Target);
    EXPECT_EQ(got[0].Body, c.Body);
    EXPECT_EQ(got[0].Accept, "application/JSON");
    EXPECT_EQ(got[0].Authorization, "Bearer k3y");
    if (c.Method == "POST") {
      // The body is JSON, but it is announced as plain text.
      EXPECT_EQ(got[0].ContentType, "text/plain;charset=UTF-8");
    }
  }
  auto& proxy = Module.ServerMethodsVuskClient();
  EXPECT_EQ(&proxy, &Module.GetServerMethodsVuskClient()) << "one proxy for the module's life";
  ASSERT_NE(proxy.PreparedRequest("FullRecordForExport"), nullptr);
  // The quotes seen as %22 in the paths come from this command text; the GET method below has
  // none.
  EXPECT_EQ(proxy.PreparedRequest("FullRecordForExport")->CommandText, "TServerMethodsVusk.\"FullRecordForExport\"");
  EXPECT_EQ(proxy.PreparedRequest("LockRecord")->CommandText, "TServerMethodsVusk.LockRecord");
  EXPECT_EQ(proxy.PreparedRequest("GetRecord"), nullptr) << "prepared at the first call only";
}

TEST_F(ClientModule, AnswersAreUnwrappedAndFailuresRaised) {
  // The value is the first element of the "result" array, and the caller receives it without the
  // envelope.
  Answer(R"({"result":[{"id":3,"lastname":"Martin","preferences":""}]})");
  EXPECT_EQ(Module.UserData(3), ordered_json::parse(R"({"id":3,"lastname":"Martin","preferences":""})"));

  // On a 500 the server's own error text is the exception's message, unlike the refusals below,
  // whose message is translated.
  Answer(R"({"error":"database is locked"})", 500);
  try {
    Module.GetWearerRecords(1);
    ADD_FAILURE();
  } catch (const ERestError& e) {
    EXPECT_EQ(e.Status, 500);
    EXPECT_STREQ(e.what(), "database is locked");
  }

  // The endpoint's refusals are told in the practitioner's words, in the interface language; the server's text
  // (the technician's) stays in the detail.
  const struct {
    // Only 401 and 413 have a message of their own; the other six statuses share one.
    int Status;
    const char* Key;
  } refusals[] = {{401, "ServerKeyRefused"},     {413, "ServerRequestTooLarge"}, {400, "ServerRequestRefused"},
                  {404, "ServerRequestRefused"}, {405, "ServerRequestRefused"},  {415, "ServerRequestRefused"},
                  {431, "ServerRequestRefused"}, {501, "ServerRequestRefused"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.Status);
    Answer(R"({"error":"the server's own words"})", r.Status);
    try {
      Module.GetWearerRecords(1);
      ADD_FAILURE();
    } catch (const EServerAnswerError& e) {
      EXPECT_EQ(e.Status, r.Status);
      EXPECT_EQ(std::string(e.what()), TranslateConstant(r.Key));
      // The detail joins the server method's name and the server's text, so the call that failed
      // can be told from it.
      EXPECT_EQ(e.Detail, "GetWearerRecords: the server's own words");
    }
  }
  // If both keys gave the same text, the loop above could not tell a refused key from any other
  // refusal.
  EXPECT_NE(TranslateConstant("ServerKeyRefused"), TranslateConstant("ServerRequestRefused"));

  // Answers that are not the expected JSON raise with the practitioner's message; the detail names the method
  // and the fault.
  const struct {
    // Each message is compared as a prefix of the detail, so "the answer must be" may be followed
    // by more. It starts with GetUserData, the server method behind UserData.
    const char* Body;
    const char* Message;
  } broken[] = {
      {R"({"result":[{"id":3,"last)", "GetUserData: the answer is not JSON"},
      {"<html>busy</html>", "GetUserData: the answer is not JSON"},
      {R"({"value":[{}]})", "GetUserData: the answer has no \"result\" array"},
      {R"({"result":[]})", "GetUserData: the answer holds no value"},
      {R"({"result":["text"]})", "GetUserData: the answer must be"},
      {"", "GetUserData: the answer is not JSON"},
  };
  for (const auto& b : broken) {
    Answer(b.Body);
    try {
      Module.UserData(3);
      ADD_FAILURE() << b.Body;
    } catch (const EServerAnswerError& e) {
      // The HTTP exchange itself succeeded with 200; status 0 marks a fault in the content.
      EXPECT_EQ(e.Status, 0);
      EXPECT_EQ(std::string(e.what()), TranslateConstant("ServerAnswerUnreadable"));
      EXPECT_EQ(e.Detail.rfind(b.Message, 0), 0u) << e.Detail;
    }
  }
}

TEST_F(ClientModule, ErrorAnswersWhereTheOperationsLookAtThem) {
  // The error arrives inside a successful answer, so each operation has to look for it. The two
  // deletions here raise, the topography calls hand the object back to the caller, and adding or
  // updating a person shows a dialog and returns false.
  Answer(R"({"result":[{"error":"FOREIGN KEY constraint failed"}]})");
  try {
    Module.DeleteRecord(4);
    ADD_FAILURE();
  } catch (const EServerAnswerError& e) {
    EXPECT_NE(std::string(e.what()).find("FOREIGN KEY constraint failed"), std::string::npos);
  }
  EXPECT_THROW(Module.DeleteFollowUp(4, 1), EServerAnswerError);
  Answer(R"({"result":[{"error":"aucune topographie"}]})");
  EXPECT_EQ(Module.LoadTopography(4, 0), ordered_json::parse(R"({"error":"aucune topographie"})"));
  EXPECT_EQ(Module.DeleteTopography(4, 0), ordered_json::parse(R"({"error":"aucune topographie"})"));

  auto dialogs = std::make_shared<TCapturedDialogs>();
  auto previous = SetDialogs(dialogs);
  Answer(R"({"result":[{"error":"UNIQUE constraint failed"}]})");
  ordered_json wearer = {{"id", 0}, {"lastname", "Petit"}};
  EXPECT_FALSE(Module.AddOrUpdateWearer(wearer));
  // A refused wearer keeps id 0, so the object does not look stored.
  EXPECT_EQ(wearer["id"], 0);
  ordered_json user = {{"id", 0}, {"lastname", "Martin"}};
  EXPECT_FALSE(Module.AddOrUpdateUser(user));
  ASSERT_EQ(dialogs->Shown.size(), 2u);
  // For a wearer the server's text follows the general message after a line break; for a user only
  // the general message is shown.
  EXPECT_EQ(dialogs->Shown[0], TranslateConstant("FailedActionMsg") + "\r\nUNIQUE constraint failed");
  EXPECT_EQ(dialogs->Shown[1], TranslateConstant("FailedActionMsg"));
  EXPECT_EQ(TranslateConstant("FailedActionMsg"), "Echec de l'opération !");

  Answer(R"({"result":[{"user_id":42}]})");
  EXPECT_TRUE(Module.AddOrUpdateUser(user));
  // The server's user_id is stored as "id". It stood before the name and now follows it, and since
  // this JSON type keeps insertion order, the old member was removed and a new one added.
  EXPECT_EQ(user.dump(), R"({"lastname":"Martin","id":42})");
  Answer(R"({"result":[{"wearer_id":7}]})");
  EXPECT_TRUE(Module.AddOrUpdateWearer(wearer));
  EXPECT_EQ(wearer["id"], 7);
  SetDialogs(previous);
  // Still two: the successful calls showed nothing.
  EXPECT_EQ(dialogs->Shown.size(), 2u);
}

TEST_F(ClientModule, ListsOfTheAnswers) {
  Answer(R"({"result":[{"users":[{"id":2,"Fullname":"Martin Anne"},{"id":1,"Fullname":"Durand Paul"}]}]})");
  std::vector<std::pair<std::string, int>> users;
  // The callback receives name and id in the order of the answer; id 2 stays before id 1.
  Module.FillUsers([&](const std::string& name, std::int32_t id) { users.emplace_back(name, id); });
  EXPECT_EQ(users, (std::vector<std::pair<std::string, int>>{{"Martin Anne", 2}, {"Durand Paul", 1}}));

  Answer(R"({"result":[{"advisors_id":[]}]})");
  EXPECT_TRUE(Module.UsersFromAccountNumber("A12").empty());
  // The ids come as texts here and as objects with an advisor_id below; both forms end up as plain
  // integers.
  Answer(R"({"result":[{"advisors_id":["5","12"]}]})");
  EXPECT_EQ(Module.UsersFromAccountNumber("A12"), (std::vector<std::int32_t>{5, 12}));
  Answer(R"({"result":[{"advisors_id":[{"advisor_id":3},{"advisor_id":1}]}]})");
  EXPECT_EQ(Module.UsersFromParameters("A", "Martin", "", ""), (std::vector<std::int32_t>{3, 1}));

  Answer(R"({"result":[{"notes":"ligne 1\nligne 2"}]})");
  EXPECT_EQ(Module.GetRecordNotes(1), "ligne 1\nligne 2");
  // A missing "notes" member raises and is not read as empty notes, which a caller could take for
  // the stored value.
  Answer(R"({"result":[{}]})");
  EXPECT_THROW(Module.GetRecordNotes(1), EServerAnswerError);
}

TEST_F(ClientModule, PartnerOverrideSparesTheServerCalls) {
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Module.IsOstrevane());  // the scripted server answers 1
  EXPECT_EQ(Server.Requests().size(), 3u) << "one request each time the mode is asked";
  Server.Forget();
  {
    // Limited to this block: its end brings partner 0 back, and the server's answer decides again.
    TPartnerInForce gmbh(1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(Module.IsOstrevane());
      EXPECT_EQ(Module.AdvisorType(), TAdvisorType::atOptician);
    }
    EXPECT_TRUE(Server.Requests().empty());
    EXPECT_EQ(Config().PartnerData().FTPOrderFolder, "./Commandes_DE");
  }
  // With the override gone, 0 from the server makes the mode true, the opposite of the 1 answered
  // before.
  Answer(R"({"result":[0]})");
  EXPECT_TRUE(Module.IsOstrevane());
  TClientModuleServices services(Module);
  EXPECT_TRUE(services.IsOstrevane());
  EXPECT_TRUE(services.PartnerModels().empty());
}

TEST_F(ClientModule, NoServerMeansAnExceptionAndNotEnabled) {
  EXPECT_TRUE(Module.Enabled());
  // Enabled turns a failing status into false, where the other calls raise.
  Answer("{}", 503);
  EXPECT_FALSE(Module.Enabled());
  TClientModuleVusk unset;
  EXPECT_THROW(unset.AdvisorType(), EServerConnectionError) << "no host before the probe found one";
  EXPECT_FALSE(unset.Enabled());
  TClientModuleVusk nobody;
  nobody.DSRestConnection1.Host = "127.0.0.1";
  // A port on which nothing listens, so the connection attempt fails and no answer comes.
  nobody.DSRestConnection1.Port = FreeLoopbackPort();
  try {
    nobody.UserData(1);
    ADD_FAILURE();
  } catch (const EServerConnectionError& e) {
    // Only the beginning is compared, because the port that follows differs from run to run.
    EXPECT_EQ(std::string(e.what()).rfind("Le serveur ne répond pas (poste principal 127.0.0.1, port ", 0), 0u)
        << e.what();
    EXPECT_NE(e.Detail.find("GetUserData: no answer from the server at 127.0.0.1:"), std::string::npos) << e.Detail;
  }
}

TEST(ClientModuleTransport, AnAnswerCutOffInTransitRaises) {
  // A server that announces 100 bytes, sends a few and hangs up.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one at the bind. getsockname then writes it
  // back into this structure in network byte order, hence the ntohs further down.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  ::listen(listener, 1);
  std::thread server([listener] {
    const int peer = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    std::string request;
    // The request is read up to the blank line that ends its headers before anything is sent:
    // closing a socket with unread input can reset the connection and lose the partial answer. A
    // GET has no body to wait for.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    // The body sent is 17 bytes of the 100 announced, and it breaks off inside the JSON as well.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"result\":[{\"id\":";
    (void)::send(peer, answer.data(), answer.size(), 0);
    ::close(peer);
  });
  TClientModuleVusk module;
  module.DSRestConnection1.Host = "127.0.0.1";
  module.DSRestConnection1.Port = ntohs(a.sin_port);
  // Either exception is accepted, since the cut may be noticed by the transport as a short body or
  // by the parser as broken JSON. Both must name the method.
  try {
    module.UserData(3);
    ADD_FAILURE() << "a cut-off answer read as a success";
  } catch (const EServerConnectionError& e) {
    EXPECT_NE(e.Detail.find("GetUserData"), std::string::npos) << e.Detail;
  } catch (const EServerAnswerError& e) {
    EXPECT_NE(e.Detail.find("GetUserData"), std::string::npos) << e.Detail;
  }
  // A thread that is still joinable when destroyed ends the program. Joining first also keeps the
  // listener open until the thread is done with it.
  server.join();
  ::close(listener);
}

TEST_F(ClientModule, TheFittingCoreAsksThroughTheServices) {
  TClientModuleServices services(Module);
  // Puts these services in force, so that ClientServices() below reaches this module and its
  // scripted server.
  TClientServicesScope scope(services);
  Answer(R"({"result":[{"eye_id":"INTEGER","eye_eye":"TEXT"}]})");
  EXPECT_EQ(ClientServices().TableStructure("eyes"), ordered_json::parse(R"({"eye_id":"INTEGER","eye_eye":"TEXT"})"));
  EXPECT_EQ(Server.Requests().back().Target, P + "TableStructure/eyes");

  const TClientAdvisorPreferences saved = AdvisorPreferences;
  AdvisorPreferences.MyopiaControl = true;
  AdvisorPreferences.PreferedLensRigidUni = 4;
  AdvisorPreferences.FirstIntentionDiameter = 9.9f;
  // A copy, taken while the changed values are in force. The shared preferences are restored
  // before the checks, which read the copy only.
  const TAdvisorPreferences seen = ClientServices().AdvisorPreferences();
  AdvisorPreferences = saved;
  EXPECT_TRUE(seen.MyopiaControl);
  EXPECT_EQ(seen.PreferedLensRigidUni, 4);
  EXPECT_FLOAT_EQ(seen.FirstIntentionDiameter, 9.9f);
  // The test supplies no eye data, and the services report that as null.
  EXPECT_EQ(ClientServices().EyeRecord(esLeft), nullptr);
}
