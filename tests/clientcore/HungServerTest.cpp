// Calls to a server that does not answer: one that accepts and never answers, one whose queue of connections is
// full. The call fails within its time-out with the practitioner's message, the detail for the event log says
// why, and the waiting hooks run meanwhile.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include "ClientCoreTestSupport.h"
#include "UnitClientModuleVusk.h"

using namespace std::chrono_literals;
using nlohmann::ordered_json;

TEST(HungServer, CallsFailWithinTheirTimeOutAndWaitMeanwhile) {
  struct Case {
    const char* Name;
    bool Accepting;
    bool Post;
    const char* Reason;
  };
  const Case cases[] = {
      {"accepts and never answers, GET", true, false, "(nothing within 10 s)"},
      {"accepts and never answers, POST", true, true, "(nothing within 10 s)"},
      {"never accepts", false, false, "GetUserData: no answer from the server at 127.0.0.1:"},
  };
  // The cases run side by side: each waits for its own time-out.
  std::vector<std::thread> runs;
  std::vector<std::string> messages(std::size(cases)), details(std::size(cases));
  std::vector<int> waits(std::size(cases)), ends(std::size(cases));
  std::vector<std::chrono::steady_clock::duration> took(std::size(cases));
  std::vector<std::unique_ptr<TSilentServer>> servers;
  for (const Case& c : cases) servers.push_back(std::make_unique<TSilentServer>(c.Accepting));
  for (size_t i = 0; i < std::size(cases); ++i)
    runs.emplace_back([&, i] {
      TClientModuleVusk module;
      module.DSRestConnection1.Host = "127.0.0.1";
      module.DSRestConnection1.Port = servers[i]->Port;
      module.DSRestConnection1.Waiting.Wait = [&, i](std::chrono::milliseconds) { ++waits[i]; };
      module.DSRestConnection1.Waiting.End = [&, i] { ++ends[i]; };
      const auto start = std::chrono::steady_clock::now();
      try {
        if (cases[i].Post) {
          ordered_json wearer{{"id", 0}, {"advisor_id", 1}, {"wearer_lastname", "Petit"}};
          (void)module.AddOrUpdateWearer(wearer);
        } else {
          (void)module.UserData(1);
        }
        messages[i] = "no failure";
      } catch (const EServerConnectionError& e) {
        messages[i] = e.what();
        details[i] = e.Detail;
      }
      took[i] = std::chrono::steady_clock::now() - start;
    });
  for (auto& t : runs) t.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(messages[i],
              "Le serveur ne répond pas (poste principal 127.0.0.1, port " + std::to_string(servers[i]->Port) + ").");
    EXPECT_NE(details[i].find(": no answer from the server at 127.0.0.1:" + std::to_string(servers[i]->Port)),
              std::string::npos)
        << details[i];
    EXPECT_NE(details[i].find(cases[i].Reason), std::string::npos) << details[i];
    EXPECT_LT(took[i], 30s) << "far beyond the time-out";
    EXPECT_GT(waits[i], 0) << "the caller's thread was not given the waiting";
    EXPECT_EQ(ends[i], 1);
  }
}
