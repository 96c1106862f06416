// Tessalune, the practitioner's program: start-up checks, the main window and its event loop, shut-down.
#include <QApplication>
#include <QDesktopServices>
#include <QSessionManager>
#include <QUrl>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ClientWiring.h"
#include "PlatformExtensions.Linux.h"
#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitFileInfos.h"
#include "UnitFormatSettings.h"
#include "UnitFtp.h"
#include "UnitLog.h"
#include "UnitMain.h"
#include "UnitQtDialogs.h"
#include "UnitSettings.h"
#include "UnitTranslations.h"
#include "UnitStartup.h"
#include "UnitUpdateCheck.h"
#include "UnitVuskCompute.h"
#include "UnitWaitMessage.h"
#include "WheelGuard.h"

namespace {

// Every failure that no handler caught ends here: a generic message for the practitioner, the details in the
// event log, and the program goes on.
class TTessaluneApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* Receiver, QEvent* Event) override {
    try {
      return QApplication::notify(Receiver, Event);
    } catch (const std::exception& e) {
      HandleUnhandledException(&e);
    } catch (...) {
      HandleUnhandledException(nullptr);
    }
    return false;
  }
};

void RunMainWindow(int argc, char** argv) {
  try {
    Config().Load();
  } catch (const std::exception& e) {
    Logger().LogError(e.what());
  }
  TClientModuleVusk module;
  module.ReadInstallationKey();
  // A long call to the server shows the waiting message.
  TWaitMessage waitMessage;
  module.DSRestConnection1.Waiting = {[&](std::chrono::milliseconds Waited) { waitMessage.Waited(Waited); },
                                      [&] { waitMessage.Ended(); }};
  ClientModuleVusk = &module;
  // What the fitting core asks of the client; the record editor's services take over when it is wired in.
  TClientModuleServices services(module);
  SetClientServices(&services);
  TMainRestModule rest(module);
  TFormMainOptions options;
  for (int i = 1; i < argc; ++i) options.Arguments.emplace_back(argv[i]);
  options.UpdateCheck = [] {
    TUpdateCheckHooks hooks;
    hooks.Download = [] {
      std::string error, path;
      const TPartnerData partner = Config().PartnerData();
      FtpDownload(partner.FTPVersionFolder, partner.FTPVersionFile, error, path);
      return path;
    };
    hooks.Ask = [](const std::string& Text) { return Confirm(Text); };
    hooks.OpenAddress = [](const std::string& Address) {
      QDesktopServices::openUrl(QUrl(QString::fromStdString(Address), QUrl::StrictMode));
    };
    (void)RunUpdateCheck(hooks, GetShortProgramVersion(), Settings().Language());
  };
  TClientWiring wiring(module, Settings());
  TFormMain window(rest, module, Settings(), wiring.MainParts(), options);
  // A logout, a shut-down or Ctrl+C closes the program as its window's close does.
  TQuitSignals quitSignals([&window] { window.CloseProgram(); });
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [&window] { window.CloseProgram(); });
  window.show();
  QApplication::exec();
  ClientModuleVusk = nullptr;
  SetClientServices(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the server's: the wearers list is an answer of a few MiB, received on the call thread.
  SetAnswerAllocatorLinux();
  TTessaluneApplication app(argc, argv);
  UseClassicNumberLocale();  // Qt took the C library's locale from the environment
  InstallWheelGuard();
  // The fluorescein picture's tables are built off the GUI thread while the window comes up.
  PrepareFluoPicture();
  SetDialogs(std::make_shared<TQtDialogs>());
  // The program's own language until the station's settings are read.
  SetInterfaceLanguage(LanguageFrench);
  try {
    if (RunStartup(ProgramStartupServices()) == TStartupResult::Run) RunMainWindow(argc, argv);
  } catch (const std::exception& e) {
    HandleUnhandledException(&e);
  }
  SetDialogs(nullptr);
  try {
    Logger().Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Tessalune: the event log could not be written: %s\n", e.what());
  }
  return 0;
}
