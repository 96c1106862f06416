// One practice: a master station set up by the station command runs its server; a secondary station, set up with
// the master's address and key, reaches that server with its own client and sees the master's wearers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "ServerProcess.h"
#include "StationSupport.h"
#include "UnitClientModuleVusk.h"
#include "UnitServerProbe.h"

namespace {

// Settings and data of one station for a scope, with the master's REST port.
class TAtStation {
 public:
  TAtStation(const TStation& Station, int Port) {
    for (const std::string& entry : Station.Environment())
      Set(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
    Set("TESSALUNE_REST_PORT", std::to_string(Port));
  }
  ~TAtStation() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
      it->second ? (void)::setenv(it->first.c_str(), it->second->c_str(), 1) : (void)::unsetenv(it->first.c_str());
  }

 private:
  void Set(const std::string& Name, const std::string& Value) {
    const char* old = std::getenv(Name.c_str());
    FSaved.emplace_back(Name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(Name.c_str(), Value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// The station's client module, connected as the client connects it: host and port from the station's settings,
// the installation key from its settings store.
void Connect(TClientModuleVusk& Module, const TSettings& Settings) {
  Module.DSRestConnection1.Host = ServerHost(Settings, [] { return std::string("127.0.0.1"); });
  Module.DSRestConnection1.Port = RestPort(Settings);
  Module.ReadInstallationKey();
}

}  // namespace

TEST(TwoStations, TheSecondaryStationListsTheMastersWearers) {
  TTempFolder masterHome, secondHome, strangerHome;
  const TStation master{masterHome.Path}, second{secondHome.Path}, stranger{strangerHome.Path};

  const TRun setup = master.Setup({"master"});
  ASSERT_EQ(setup.Status, 0) << setup.Err;
  TServerProcess server(masterHome.Path);
  server.Start();
  ASSERT_TRUE(server.WaitReady()) << FileText(masterHome.Path / "stderr.txt");
  const TRun key = master.Setup({"key"});
  ASSERT_EQ(key.Status, 0) << key.Err;
  const std::string theKey = key.Out.substr(0, key.Out.find('\n'));
  EXPECT_EQ(theKey, server.Key());

  std::int32_t practitioner = 0;
  {
    TAtStation at(master, server.Port());
    TSettings settings;
    settings.Load();
    ASSERT_EQ(settings.AppType(), TAppType::atMaster);
    TClientModuleVusk module;
    Connect(module, settings);
    auto& proxy = module.ServerMethodsVuskClient();
    practitioner = proxy.InsertOrUpdateUser({{"id", 0}, {"firstname", "Anne"}, {"lastname", "Martin"}})
                       .at("user_id")
                       .get<std::int32_t>();
    for (const char* name : {"Durand", "Petit"}) {
      const auto answer = proxy.InsertOrUpdateWearer({{"id", 0},
                                                      {"advisor_id", practitioner},
                                                      {"wearer_firstname", "Léa"},
                                                      {"wearer_lastname", name},
                                                      {"wearer_birthdate", "2001-02-03"},
                                                      {"wearer_notes", ""}});
      ASSERT_TRUE(answer.contains("wearer_id")) << answer.dump();
    }
  }

  ASSERT_EQ(second.Setup({"secondary", "--master", "127.0.0.1", "--key", theKey}).Status, 0);
  ASSERT_EQ(stranger.Setup({"secondary", "--master", "127.0.0.1", "--key", std::string(64, '7')}).Status, 0);
  {
    TAtStation at(second, server.Port());
    TSettings settings;
    settings.Load();
    ASSERT_EQ(settings.AppType(), TAppType::atSlave);
    TClientModuleVusk module;
    Connect(module, settings);
    EXPECT_EQ(module.DSRestConnection1.Host, "127.0.0.1");
    ASSERT_TRUE(module.Enabled());
    const auto list = module.WearersList(practitioner);
    std::vector<std::string> names;
    for (const auto& row : list.at("wearers")) names.push_back(row.at("wearer_lastname").get<std::string>());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Durand", "Petit"}));
  }
  {
    // A station given another key is not served.
    TAtStation at(stranger, server.Port());
    TSettings settings;
    settings.Load();
    TClientModuleVusk module;
    Connect(module, settings);
    EXPECT_FALSE(module.Enabled());
    EXPECT_THROW((void)module.WearersList(practitioner), std::exception);
  }
}
