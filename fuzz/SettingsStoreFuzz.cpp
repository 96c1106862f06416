// The settings store file (our registry stand-in) as the station's settings read it, hand-edited or broken.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "RegistryStore.h"
#include "UnitSettings.Linux.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Runs once per process, on the first input, so the variable is set before a store is opened and
  // the silent reporter stays in place for later inputs.
  static const bool prepared = [] {
    ::setenv("XDG_CONFIG_HOME", fuzz::ScratchFolder().c_str(), 1);
    SetRegistryProblemReporter([](const std::string&) {});
    return true;
  }();
  (void)prepared;
  fuzz::ClearScratchFolder();
  // Made again for each input, after the clearing and before the file is written into it.
  std::filesystem::create_directories(fuzz::ScratchFolder() / "Ostrevane");
  fuzz::WriteScratchFile("Ostrevane/HKEY_CURRENT_USER.json", fuzz::AsText(Data, Size));

  const TRegistryStore store = TRegistryStore::CurrentUser();
  const TRegistryKeyValues values = store.ReadKey("Software\\Ostrevane\\Tessalune");
  for (const std::string& name : values.ValueNames()) (void)values.Values().at(name);
  // The settings are loaded only after the direct read, so the raw reader meets the input before
  // LoadOrRepair can act on it.
  TSettingsLinux settings;
  settings.LoadOrRepair();
  (void)settings.DefaultTopograph();
  return 0;
}
