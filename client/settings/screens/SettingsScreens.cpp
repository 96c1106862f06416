// The settings dialog of a master and of a secondary station, without a server or outside programs.
#include <QTabWidget>

#include "UnitFormSettings.h"
#include "UnitTranslations.h"
#include "UnitScreens.h"

namespace {

class TScreenLookups : public ITopographLookups {
 public:
  bool IsKeratronInstalled() override { return true; }
  bool IsMedmontLinked() override { return true; }
};

std::unique_ptr<QWidget> SettingsScreen(TAppType Role, bool Multi, bool ServerAnswers) {
  static TScreenLookups lookups;
  static TSettingsLinux settings;
  settings.SetAppType(Role);
  settings.SetMasterIP(Role == TAppType::atSlave ? "192.168.1.20" : "");
  settings.SetMeasureUnit(TMeasureUnit::muMillimeters);
  // The dialog shows itself in the stored language: the one the screens are rendered in.
  settings.SetLanguage(TranslationLanguage());
  settings.Topographs = {"1", "3"};
  settings.SetUseProxy(Role == TAppType::atSlave);
  settings.SetProxyHost(Role == TAppType::atSlave ? "proxy.cabinet.lan" : "");
  settings.SetProxyUsername(Role == TAppType::atSlave ? "cabinet" : "");
  settings.SetProxyPassword(Role == TAppType::atSlave ? "motdepasse" : "");
  settings.SetProxyPort(3128);
  auto form = std::make_unique<TFormSettings>(settings, lookups, ServerAnswers);
  form->LocalIP = "192.168.1.20";
  form->RadioButtonMasterChange();
  if (Multi) form->TabControl1->setCurrentWidget(form->TabMulti);
  return form;
}

TScreenRegistrar r1("settings-general", [] { return SettingsScreen(TAppType::atMaster, false, true); });
TScreenRegistrar r2("settings-general-no-server", [] { return SettingsScreen(TAppType::atMaster, false, false); });
TScreenRegistrar r3("settings-master", [] { return SettingsScreen(TAppType::atMaster, true, true); });
TScreenRegistrar r4("settings-secondary", [] { return SettingsScreen(TAppType::atSlave, true, true); });

}  // namespace
