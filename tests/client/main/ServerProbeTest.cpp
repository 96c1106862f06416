// The server probe: candidate hosts, version agreement, the waiting/working state machine, the version dialog's
// text, and the update check.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ClientCoreTestSupport.h"
#include "ServerProcess.h"
#include "UnitConfirmErrorVersion.h"
#include "UnitServerProbe.h"
#include "UnitUpdateCheck.h"

namespace {
const std::string Answer = R"({"result":["1.0.3.0"]})";
}

TEST(ServerProbe, CandidateOrderWithAFakeGetter) {
  struct TCase {
    const char* Name;
    TAppType Role;
    std::string Answering;  // the one host that answers; empty: none
    // The exact hosts in the exact order, so a case also fails when the probe goes on asking after
    // a host has answered.
    std::vector<std::string> Asked;
    std::string Found;
  };
  // A master tries itself by name, then by loopback address, then by its network address. A
  // secondary asks nothing but the configured master: in the last case localhost would answer, yet
  // it is never asked and nothing is found.
  const std::vector<TCase> cases = {
      {"master, first answers", TAppType::atMaster, "localhost", {"localhost"}, "localhost"},
      {"master, only the network address",
       TAppType::atMaster,
       "192.168.1.20",
       {"localhost", "127.0.0.1", "192.168.1.20"},
       "192.168.1.20"},
      {"master, none", TAppType::atMaster, "", {"localhost", "127.0.0.1", "192.168.1.20"}, ""},
      {"secondary: only the master address", TAppType::atSlave, "10.0.0.5", {"10.0.0.5"}, "10.0.0.5"},
      {"secondary, wrong master address", TAppType::atSlave, "localhost", {"10.0.0.5"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSettings settings;
    settings.SetAppType(c.Role);
    settings.SetMasterIP("10.0.0.5");
    std::vector<std::string> asked;
    // A value no candidate has, so that a probe without an answer can be seen to leave the current
    // host alone.
    std::string host = "old";
    int enabled = 0, disabled = 0;
    TServerProbe::THooks h;
    h.Candidates = [&] { return ProbeCandidates(settings, [] { return std::string("192.168.1.20"); }); };
    h.Port = [] { return 45987; };
    h.Get = [&](const std::string& Host, int Port) -> std::optional<std::string> {
      EXPECT_EQ(Port, 45987);
      asked.push_back(Host);
      if (Host == c.Answering) return Answer;
      return std::nullopt;
    };
    h.ClientVersion = [] { return std::string("1.0.0.0"); };
    h.CurrentHost = [&] { return host; };
    h.SetHost = [&](const std::string& H) { host = H; };
    // Derived from the counters: 0 > 0 is false, so the probe starts out waiting, and one call of
    // OnEnabledServer makes it working.
    h.IsWorking = [&] { return enabled > disabled; };
    h.OnEnabledServer = [&] { ++enabled; };
    h.OnDisabledServer = [&] { ++disabled; };
    TServerProbe probe(h);
    // Tick returns the delay before the next probe; it is the normal interval whether or not a
    // host answered.
    EXPECT_EQ(probe.Tick(), TServerProbe::Interval);
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(probe.AnsweredHost(), c.Found);
    EXPECT_EQ(host, c.Found.empty() ? "old" : c.Found);
    EXPECT_EQ(enabled, c.Found.empty() ? 0 : 1);
  }
}

// Scripted probe results: the window goes to work only on a waiting-to-working change, and back to waiting on a
// failure; every return to work loads again.
TEST(ServerProbe, StateMachineOnAScriptedSequence) {
  // The last two replies do arrive, but one is not JSON and the other has no "result"; both must
  // count as failures, just like no reply.
  const std::vector<std::optional<std::string>> script = {
      std::nullopt, Answer, Answer, std::nullopt, Answer, std::string("not json"), std::string(R"({"x":1})")};
  std::size_t step = 0;
  bool working = false;
  std::vector<std::string> events;
  TServerProbe::THooks h;
  h.Candidates = [] { return std::vector<std::string>{"localhost"}; };
  h.Port = [] { return 1; };
  h.Get = [&](const std::string&, int) { return script[step]; };
  h.ClientVersion = [] { return std::string("1.0.9.9"); };
  h.CurrentHost = [] { return std::string("localhost"); };
  h.SetHost = [](const std::string&) {};
  h.IsWorking = [&] { return working; };
  h.OnEnabledServer = [&] {
    working = true;
    events.push_back("enabled");
  };
  h.OnDisabledServer = [&] {
    working = false;
    events.push_back("disabled");
  };
  TServerProbe probe(h);
  std::vector<std::string> all;
  // The loop runs on the outer step because the Get hook reads it by reference to pick the reply
  // for the current tick.
  for (step = 0; step < script.size(); ++step) {
    events.clear();
    probe.Tick();
    // "-" stands for a tick that called neither hook, which keeps one entry per reply in the
    // script.
    all.push_back(events.empty() ? "-" : events[0]);
  }
  // The first entry shows that a failure is reported even when the window is already waiting, and
  // the last two show it repeated. Success is different: the second good reply in a row gives "-",
  // since the window is already working.
  EXPECT_EQ(all, (std::vector<std::string>{"disabled", "enabled", "-", "disabled", "enabled", "disabled", "disabled"}));
}

TEST(ServerProbe, AnIncompatibleServerAsksAndEitherOpensTheSettingsOrQuits) {
  for (bool settings : {true, false}) {
    SCOPED_TRACE(settings ? "settings" : "quit");
    std::vector<std::string> events;
    TServerProbe::THooks h;
    h.Candidates = [] { return std::vector<std::string>{"localhost"}; };
    h.Port = [] { return 1; };
    // 1.1 against the client's 1.0: the server answers properly, but the minor numbers differ.
    h.Get = [](const std::string&, int) { return std::optional<std::string>(R"({"result":["1.1.0.0"]})"); };
    h.ClientVersion = [] { return std::string("1.0.9.9"); };
    h.CurrentHost = [] { return std::string("localhost"); };
    h.SetHost = [](const std::string&) {};
    h.IsWorking = [] { return false; };
    h.OnEnabledServer = [&] { events.push_back("enabled"); };
    h.OnDisabledServer = [&] { events.push_back("disabled"); };
    // The returned bool is the user's choice: true opens the settings, false closes the program.
    h.ConfirmVersion = [&](const std::string& S, const std::string& C) {
      events.push_back("ask " + S + " " + C);
      return settings;
    };
    h.OpenSettings = [&] { events.push_back("settings"); };
    h.CloseProgram = [&] { events.push_back("close"); };
    TServerProbe probe(h);
    // After the settings the probe runs again at once, as the host may have changed; -1 means that
    // no further probe is to be scheduled.
    EXPECT_EQ(probe.Tick(), settings ? TServerProbe::AtOnce : -1);
    // The whole list is compared, so neither "enabled" nor "disabled" may be reported for an
    // incompatible server. The server's version comes before the client's in the question.
    EXPECT_EQ(events, (std::vector<std::string>{"ask 1.1.0.0 1.0.9.9", settings ? "settings" : "close"}));
  }
}

TEST(Versions, AgreementAndTheDialogCompareNumbers) {
  struct TCase {
    std::string Server, Client;
    bool Agree;
    const char* Dialog;  // "older": this installation is older
  };
  // Text comparison would fail here: "10" sorts before "9", and "04" differs from "4". As numbers,
  // 4.10 is newer than 4.9, and 4.04 agrees with 4.4. The third and fourth numbers play no part.
  const std::vector<TCase> cases = {
      {"4.0.3.0", "4.0.5.2", true, ""},       {"4.1.0.0", "4.0.9.9", false, "older"},
      {"3.9.0.0", "4.0.0.0", false, "newer"}, {"10.0.0.0", "9.0.0.0", false, "older"},
      {"4.04.0.0", "4.4.1.0", true, ""},      {"4.10.0.0", "4.9.0.0", false, "older"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Server + " / " + c.Client);
    EXPECT_EQ(VersionsAgree(c.Server, c.Client), c.Agree);
    // Agreeing versions have no dialog, so their empty Dialog field is never looked at.
    if (c.Agree) continue;
    const std::string text = ConfirmErrorVersionText(c.Server, c.Client);
    EXPECT_NE(text.find(std::string("plus ") + (std::string(c.Dialog) == "older" ? "ancienne" : "récente")),
              std::string::npos)
        << text;
  }
  // Client's "major.minor" first, then the server's.
  EXPECT_EQ(ConfirmErrorVersionText("4.1.0.0", "4.0.9.9").substr(0, 46),
            "Votre installation de Tessalune (4.0) est dans");
  EXPECT_NE(ConfirmErrorVersionText("4.1.0.0", "4.0.9.9").find("principale (4.1)"), std::string::npos);
  // Both a missing minor number and one that is not a number throw, rather than counting as a
  // disagreement.
  EXPECT_THROW(VersionsAgree("4", "4.0.0.0"), EVersionFormatError);
  EXPECT_THROW(VersionsAgree("4.x.0.0", "4.0.0.0"), EVersionFormatError);
}

TEST(Versions, CompareVersionTable) {
  struct TCase {
    const char *A, *B;
    int Expected;
  };
  // Unlike the agreement check, this takes three parts and all of them count: 4.0.10 is above
  // 4.0.9. The result is exactly 1, -1 or 0.
  for (const TCase& c : {TCase{"4.1.0", "4.0.5", 1}, TCase{"4.0.5", "4.1.0", -1}, TCase{"4.0.5", "4.0.5", 0},
                         TCase{"10.0.0", "9.9.9", 1}, TCase{"4.0.10", "4.0.9", 1}, TCase{"04.0.0", "4.0.0", 0}}) {
    SCOPED_TRACE(std::string(c.A) + " vs " + c.B);
    EXPECT_EQ(CompareVersion(c.A, c.B), c.Expected);
  }
  // Two parts, four parts, a letter, an empty string and an empty middle part are all refused.
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"4.1", "4.0.5"}, {"4.1.0.0", "4.0.5"}, {"4.a.0", "4.0.5"}, {"", "4.0.5"}, {"4..0", "4.0.5"}}) {
    // Written out instead of EXPECT_THROW so that the message of the exception can be checked too.
    try {
      CompareVersion(a, b);
      ADD_FAILURE() << a;
    } catch (const EVersionFormatError& e) {
      EXPECT_STREQ(e.what(), "Mauvais format de version");
    }
  }
}

TEST(Versions, HostsOfTheSettingsAreCheckedBeforeTheyGoIntoAnAddress) {
  for (const char* good : {"localhost", "127.0.0.1", "poste-1.cabinet.lan", "fe80::1"})
    EXPECT_TRUE(IsValidHost(good)) << good;
  // These hold characters that would end the host inside an address or start another part of it:
  // "/" a path, "@" user information, "#" a fragment. The bare IPv6 address above passes although
  // it has colons, while a host followed by a port does not.
  for (const char* bad : {"", "a/b", "host:45987/x?", "user@host", "-x", "a b", "a#b"})
    EXPECT_FALSE(IsValidHost(bad)) << bad;
}

// The update check: a bad or missing file is skipped and deleted; only an https address is offered, and it is
// part of the question.
TEST(UpdateCheck, FilesAndAnswers) {
  TTempDir dir;
  struct TCase {
    const char* Name;
    // Without a value, the download hook returns an empty path, which is how a failed download is
    // reported.
    std::optional<std::string> File;
    bool Yes;
    TUpdateCheckResult Result;
  };
  const std::string good =
      R"({"version":"1.1.0","message_fr":"Nouveautés","message_en":"News","url_installer":"https://example.org/setup"})";
  // Both refused addresses come with version 2.0.0 and a user who says yes, so only the address
  // can be the cause. With the same version, the empty address does not matter: the result is
  // UpToDate.
  const std::vector<TCase> cases = {
      {"no file", std::nullopt, true, TUpdateCheckResult::NoFile},
      {"not JSON", std::string("version=1.1.0"), true, TUpdateCheckResult::BadFile},
      {"a key missing", std::string(R"({"version":"1.1.0","message_fr":"x","url_installer":"https://e.org"})"), true,
       TUpdateCheckResult::BadFile},
      {"another part count", std::string(R"({"version":"1.1","message_fr":"","message_en":"","url_installer":""})"),
       true, TUpdateCheckResult::BadFile},
      {"same version", std::string(R"({"version":"1.0.0","message_fr":"","message_en":"","url_installer":""})"), true,
       TUpdateCheckResult::UpToDate},
      {"newer, declined", good, false, TUpdateCheckResult::Declined},
      {"newer, accepted", good, true, TUpdateCheckResult::Opened},
      {"a file address",
       std::string(R"({"version":"2.0.0","message_fr":"","message_en":"","url_installer":"file:///bin/sh"})"), true,
       TUpdateCheckResult::RefusedAddress},
      {"plain http",
       std::string(R"({"version":"2.0.0","message_fr":"","message_en":"","url_installer":"http://e.org/s"})"), true,
       TUpdateCheckResult::RefusedAddress},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto path = dir.Path / "version.txt";
    std::string question, opened;
    TUpdateCheckHooks h;
    h.Download = [&]() -> std::string {
      if (!c.File) return {};
      // Written anew for each case, since the check has deleted the file of the case before.
      WriteAll(path, *c.File);
      return path.string();
    };
    h.Ask = [&](const std::string& Q) {
      question = Q;
      return c.Yes;
    };
    h.OpenAddress = [&](const std::string& A) { opened = A; };
    // With 1036 as the last argument the question carries message_fr, which is why "Nouveautés" is
    // looked for below and not "News".
    EXPECT_EQ(RunUpdateCheck(h, "1.0.0", 1036), c.Result);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Only these two results come from an answer to the question, so only here is its text
    // checked.
    if (c.Result == TUpdateCheckResult::Declined || c.Result == TUpdateCheckResult::Opened) {
      EXPECT_NE(
          question.find("La nouvelle version 1.1.0 de Tessalune est disponible (vous êtes actuellement en 1.0.0)"),
          std::string::npos);
      EXPECT_NE(question.find("Nouveautés"), std::string::npos);
      EXPECT_NE(question.find("https://example.org/setup"), std::string::npos);
    }
    // Apart from an accepted update, the hook must not have been called with any address, so the
    // string stays empty.
    EXPECT_EQ(opened, c.Result == TUpdateCheckResult::Opened ? "https://example.org/setup" : "");
  }
}

TEST(ServerProbe, TheVersionRequestGoesOutWithoutWaiting) {
  TTempDir home;
  TServerProcess server(home.Path);
  server.Start();
  // The request needs a listening server; if it does not come up, its error output becomes the
  // failure message.
  ASSERT_TRUE(server.WaitReady()) << ReadAll(home.Path / "stderr.txt");
  std::vector<int> noDelay;
  // The callback receives the getter's own socket, so the option is read from the connection that
  // really carries the request.
  const TVersionGetter get = HttpVersionGetter([&](int Socket) { noDelay.push_back(NoDelayOf(Socket)); });
  const std::optional<std::string> answer = get("127.0.0.1", server.Port());
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("result"), std::string::npos);
  // Exactly one socket for one request; the assertion also guards the index below.
  ASSERT_EQ(noDelay.size(), 1u);
  EXPECT_EQ(noDelay[0], 1);
  (void)server.Stop();
}
