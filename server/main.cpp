// TessaluneServer: the practice's database served over REST, with a tray icon on the master station.
#include <QApplication>
#include <QMetaObject>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <thread>

#include "PlatformExtensions.Linux.h"
#include "ServerDialogs.h"
#include "UnitDataModuleStart.h"
#include "UnitDialogs.h"
#include "UnitFormatSettings.h"
#include "UnitLog.h"
#include "UnitSettings.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A list of 10,000 wearers is a few MiB of fresh text per request, on a thread per request.
  SetAnswerAllocatorLinux();
  // SIGTERM, SIGINT and SIGHUP end the server like its Exit command; one thread waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // A master station without a desktop session still serves its clients, without the tray.
  if (!HasDisplay() && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  UseClassicNumberLocale();  // Qt took the C library's locale from the environment
  QApplication::setQuitOnLastWindowClosed(false);
  SetDialogs(std::make_shared<TServerDialogs>());

  std::thread([stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    QMetaObject::invokeMethod(
        qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
  }).detach();

  TSettings settings;
  try {
    settings.LoadOrRepair();
  } catch (const std::exception& e) {
    ShowError("The settings cannot be read.", &e);
    return 1;
  }
  UseServerLanguage(settings.Language());

  int code = 0;
  {
    TDataModuleStart start(settings);
    if (start.DataModuleCreate()) code = QApplication::exec();
    start.DataModuleDestroy();
    if (code == 0) code = start.ExitCode();
  }
  try {
    Logger().Shutdown();
  } catch (const std::exception& e) {
    std::cerr << "The event log cannot be written: " << e.what() << std::endl;
  }
  return code;
}
