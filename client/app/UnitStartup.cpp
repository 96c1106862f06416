#include "UnitStartup.h"

#include <filesystem>
#include <memory>

#include "NamedMutex.h"
#include "Processes.h"
#include "UnitDialogs.h"
#include "UnitLog.h"
#include "UnitServerProbe.h"
#include "UnitSettings.h"

TStartupResult RunStartup(const TStartupServices& Services) {
  if (Services.AnotherInstanceRuns()) {
    Services.Inform(TranslateConstant("TsLaunched"));
    return TStartupResult::AlreadyRunning;
  }
  const TAppType role = Services.LoadSettings();
  if (role == TAppType::atUnknown) {
    Services.Inform(TranslateConstant("ErrorBadSettings"));
    return TStartupResult::BadSettings;
  }
  if (role == TAppType::atMaster && !Services.IsServerRunning()) {
    // A server that does not start shows later as the waiting state of the main window.
    if (!Services.StartServer()) Logger().LogError("TessaluneServer could not be started");
  }
  return TStartupResult::Run;
}

bool CheckSingleInstance() {
  // Kept open until the process ends, like the named mutex it stands for.
  static std::unique_ptr<TNamedMutex> marker;
  marker = std::make_unique<TNamedMutex>(InstanceMutexName);
  return marker->AlreadyExisted();
}

std::string ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

bool StartServerProgram() {
  return SpawnDetached({(std::filesystem::path(ProgramFolder()) / "TessaluneServer").string()});
}

bool IsServerProgramAnswering() { return ServerAnswersVersion(RestPort(Settings())); }

TStartupServices ProgramStartupServices() {
  TStartupServices services;
  services.AnotherInstanceRuns = [] { return CheckSingleInstance(); };
  services.LoadSettings = [] {
    Settings().Load();
    return Settings().AppType();
  };
  services.IsServerRunning = [] { return IsServerProgramAnswering(); };
  services.StartServer = [] { return StartServerProgram(); };
  services.Inform = [](const std::string& Text) { ShowInformation(Text); };
  return services;
}
