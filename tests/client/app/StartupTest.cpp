// The start-up gate with fake services: a second instance, the station role, the server start; and the
// program's own question whether its server runs, against real servers.
#include <gtest/gtest.h>

#include <filesystem>

#include "ClientCoreTestSupport.h"
#include "ClientWiring.h"
#include "RegistryStore.h"
#include "ServerProcess.h"
#include "UnitClientModuleVusk.h"
#include "UnitRecord.h"
#include "UnitSettings.h"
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
    run.Calls.push_back("server asked");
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
       {"instance", "settings", "server asked", "start server"}},
      {"master, server runs",
       false,
       TAppType::atMaster,
       true,
       TStartupResult::Run,
       {"instance", "settings", "server asked"}},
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

// The master station's decision, with the program's own services over real servers on loopback ports: only a
// TessaluneServer answering Version on the configured port keeps the client from starting its own.
TEST(Startup, TheServerOfTheConfiguredPortDecidesAloneWhetherOneIsStarted) {
  TTempDir home;
  TScopedEnv config("XDG_CONFIG_HOME", (home.Path / "config").string());
  TScopedEnv data("XDG_DATA_HOME", (home.Path / "data").string());
  // Another user's server (its own home) on its own port, running for every case.
  TServerProcess other(home.Path / "other-user");
  std::filesystem::create_directories(home.Path / "other-user");
  other.Start();
  ASSERT_TRUE(other.WaitReady());
  // This station's server on its port.
  TServerProcess own(home.Path / "own");
  std::filesystem::create_directories(home.Path / "own");
  own.Start();
  ASSERT_TRUE(own.WaitReady());
  const int freePort = FreeLoopbackPort();

  struct TCase {
    const char* Name;
    int ConfiguredPort;
    bool Started;
  };
  const std::vector<TCase> cases = {
      {"the station's server answers on the configured port", own.Port(), false},
      {"only another user's server runs, on another port", freePort, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScopedEnv port("TESSALUNE_REST_PORT", std::to_string(c.ConfiguredPort));
    TStartupServices services = ProgramStartupServices();
    services.AnotherInstanceRuns = [] { return false; };
    services.LoadSettings = [] { return TAppType::atMaster; };
    bool started = false;
    services.StartServer = [&] {
      started = true;
      return true;
    };
    services.Inform = [](const std::string& Text) { ADD_FAILURE() << Text; };
    EXPECT_EQ(RunStartup(services), TStartupResult::Run);
    EXPECT_EQ(started, c.Started);
    // The settings action asks the same question when a secondary station becomes the master.
    TSettings settings;
    EXPECT_EQ(TProgramStation(settings).IsServerRunning(), !c.Started);
  }
}

// The role as the station's settings file holds it, read by the program's own settings loader: 0 stops with
// the bad-settings message, 1 is the master station, any other value a secondary station (no server of its own,
// no message).
TEST(Startup, AStoredRoleAboveTwoStartsAsASecondaryStation) {
  TTempDir home;
  TScopedEnv config("XDG_CONFIG_HOME", (home.Path / "config").string());
  TScopedEnv data("XDG_DATA_HOME", (home.Path / "data").string());
  const TSettings saved = Settings();
  struct TCase {
    std::int32_t Stored;
    TStartupResult Result;
    TAppType Role;
    std::vector<std::string> Calls;
  };
  const std::vector<TCase> cases = {
      {0,
       TStartupResult::BadSettings,
       TAppType::atUnknown,
       {"message: Le paramétrage est incorrect. L'application ne peut être exécutée"}},
      {1, TStartupResult::Run, TAppType::atMaster, {"server asked"}},
      {2, TStartupResult::Run, TAppType::atSlave, {}},
      {3, TStartupResult::Run, TAppType::atSlave, {}},
      {200, TStartupResult::Run, TAppType::atSlave, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    TRegistryStore::CurrentUser().UpdateKey(
        SettingsKey, [&](TRegistryKeyValues& Values) { Values.WriteInteger("AppType", c.Stored); });
    std::vector<std::string> calls;
    TStartupServices services = ProgramStartupServices();
    services.AnotherInstanceRuns = [] { return false; };
    services.IsServerRunning = [&] {
      calls.push_back("server asked");
      return true;
    };
    services.StartServer = [&] {
      calls.push_back("start server");
      return true;
    };
    services.Inform = [&](const std::string& Text) { calls.push_back("message: " + Text); };
    EXPECT_EQ(RunStartup(services), c.Result);
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(Settings().AppType(), c.Role);
  }
  Settings() = saved;
}
