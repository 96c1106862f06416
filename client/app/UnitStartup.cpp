#include "UnitStartup.h"

#include <memory>

#include "NamedMutex.h"
#include "UnitLog.h"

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
