// The start-up gate with fake services: a second instance, the station role, the server start.
#include <gtest/gtest.h>

#include "UnitStartup.h"

namespace {
struct TRun {
  std::vector<std::string> Calls;
  TStartupResult Result;
};

TRun Start(bool Another, TAppType Role, bool ServerRuns) {
  TRun run;
  TStartupServices s;
  s.AnotherInstanceRuns = [&] {
    run.Calls.push_back("instance");
    return Another;
  };
  s.LoadSettings = [&] {
    run.Calls.push_back("settings");
    return Role;
  };
  s.IsServerRunning = [&] {
    run.Calls.push_back("process list");
    return ServerRuns;
  };
  s.StartServer = [&] {
    run.Calls.push_back("start server");
    return true;
  };
  s.Inform = [&](const std::string& Text) { run.Calls.push_back("message: " + Text); };
  run.Result = RunStartup(s);
  return run;
}
}  // namespace

TEST(Startup, InstanceRoleAndServerTable) {
  struct TCase {
    const char* Name;
    bool Another;
    TAppType Role;
    bool ServerRuns;
    TStartupResult Result;
    std::vector<std::string> Calls;
  };
  const std::vector<TCase> cases = {
      {"second instance",
       true,
       TAppType::atMaster,
       false,
       TStartupResult::AlreadyRunning,
       {"instance", "message: Tessalune est déjà en cours d'exécution."}},
      {"role not set",
       false,
       TAppType::atUnknown,
       false,
       TStartupResult::BadSettings,
       {"instance", "settings", "message: Le paramétrage est incorrect. L'application ne peut être exécutée"}},
      {"master, no server",
       false,
       TAppType::atMaster,
       false,
       TStartupResult::Run,
       {"instance", "settings", "process list", "start server"}},
      {"master, server runs",
       false,
       TAppType::atMaster,
       true,
       TStartupResult::Run,
       {"instance", "settings", "process list"}},
      {"secondary", false, TAppType::atSlave, false, TStartupResult::Run, {"instance", "settings"}},
      {"role above 2", false, static_cast<TAppType>(3), false, TStartupResult::Run, {"instance", "settings"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun run = Start(c.Another, c.Role, c.ServerRuns);
    EXPECT_EQ(run.Result, c.Result);
    EXPECT_EQ(run.Calls, c.Calls);
  }
}
