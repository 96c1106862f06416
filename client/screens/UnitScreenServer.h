#pragma once
// The real server behind the screens that show stored records: one TessaluneServer of dist/ for the run, in a
// folder of its own, with the practitioner and the wearer every such record belongs to. Its user mode is the
// station setting "AdvisorType" the server reads at every call, so one server shows both modes.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitCallEcc.h"
#include "UnitClientModuleVusk.h"
#include "UnitDateUtils.h"
#include "UnitSettings.h"
#include "UnitVisualAcuityScale.h"

class TScreenServer {
 public:
  // Started at the first use; throws when it does not answer.
  static TScreenServer& Get() {
    static TScreenServer server;
    return server;
  }

  // 0 the maker's staff, 1 an optician.
  void SetAdvisorType(TAdvisorType Mode) {
    WithServerSettings([&](TSettings& S) { S.WriteStoredText("AdvisorType", std::to_string(int(Mode))); });
  }

  TClientModuleVusk Module;
  std::int32_t UserId = 0, WearerId = 0;
  const std::string WearerLastName = "Bernard", WearerFirstName = "Lucie";
  const TDateTime WearerBirthDate = EncodeDate(1990, 4, 5);
  std::filesystem::path Folder;

  ~TScreenServer() {
    if (FServer) (void)FServer->Stop();
    FServer.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }

 private:
  TScreenServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessalune-screens-server-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder for the server");
    Folder = pattern;
    FServer = std::make_unique<TServerProcess>(Folder);
    FServer->Start();
    if (!FServer->WaitReady()) throw std::runtime_error("the server did not answer (see " + Folder.string() + ")");
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = FServer->Port();
    Module.DSRestConnection1.Key = FServer->Key();
    // The program finds the keratometry library beside itself; the screens program lives elsewhere.
    SetDefaultKeratometryFolder(TESSALUNE_DIST_DIR);

    AdvisorPreferences.Load(std::string());
    AdvisorPreferences.Topograph = 2;
    AdvisorPreferences.PreferedLensVOKMyopia = 31;
    AdvisorPreferences.VisualAcuityScaleVL = TVisualAcuityScale::Monoyer;
    AdvisorPreferences.VisualAcuityScaleVP = TVisualAcuityScale::Parinaud;
    nlohmann::ordered_json user = {
        {"id", 0}, {"firstname", "Anne"}, {"lastname", "Martin"}, {"preferences", AdvisorPreferences.AsJSON().dump()}};
    if (!Module.AddOrUpdateUser(user)) throw std::runtime_error("the server did not store the practitioner");
    UserId = user["id"].get<std::int32_t>();
    nlohmann::ordered_json wearer = {{"id", 0},
                                     {"advisor_id", UserId},
                                     {"wearer_firstname", WearerFirstName},
                                     {"wearer_lastname", WearerLastName},
                                     {"wearer_birthdate", "1990-04-05"}};
    if (!Module.AddOrUpdateWearer(wearer)) throw std::runtime_error("the server did not store the wearer");
    WearerId = wearer["id"].get<std::int32_t>();
  }

  // The server station's settings store (the server's own folder).
  template <class F>
  void WithServerSettings(F&& Do) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    {
      TSettings settings;
      Do(settings);
    }
    if (old)
      setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

  std::unique_ptr<TServerProcess> FServer;
};
