#pragma once
// The start-up of the practitioner's program before any window exists: one instance per user session, the
// station's settings, the station-role gate and the start of TessaluneServer on the master station. Free of
// widgets; main runs it with the real services, the tests with fakes.
#include <QObject>

#include <csignal>
#include <functional>
#include <string>

#include "UnitCommonTypes.h"

// The name of the single-instance marker.
inline constexpr const char* InstanceMutexName = "[{78C315A0-CFB4-4AE1-930A-80AA50780A0F}]";

struct TStartupServices {
  // True when another Tessalune of this user already holds the instance marker (this call takes it otherwise,
  // for the life of the process).
  std::function<bool()> AnotherInstanceRuns;
  // Loads the station settings and gives the station role.
  std::function<TAppType()> LoadSettings;
  // Whether a TessaluneServer answers Version on the station's REST port.
  std::function<bool()> IsServerRunning;
  // Starts TessaluneServer from this program's folder.
  std::function<bool()> StartServer;
  // The information dialog.
  std::function<void(const std::string& Text)> Inform;
};

enum class TStartupResult { Run, AlreadyRunning, BadSettings };

// The steps before the windows: single instance, settings, role gate, server start on the master station.
TStartupResult RunStartup(const TStartupServices& Services);

// Takes the single-instance marker for the life of the process; True when another process holds it.
bool CheckSingleInstance();

// The folder of the running program.
std::string ProgramFolder();
// Starts TessaluneServer from the program's folder (no shell); False when it cannot be started.
bool StartServerProgram();
// Whether a TessaluneServer answers Version on the REST port of the program's settings.
bool IsServerProgramAnswering();

// The services of the shipped program: its instance marker, the program's settings, its server.
TStartupServices ProgramStartupServices();

class QSocketNotifier;

// SIGTERM and SIGINT (a logout, a shut-down, Ctrl+C) turned into a call on the GUI thread, so that the program
// closes as its window's close does. The handler only writes a byte to a pipe; a notifier of the event loop reads
// it and runs OnQuit. The previous handlers come back when this object goes.
class TQuitSignals : public QObject {
 public:
  explicit TQuitSignals(std::function<void()> OnQuit, QObject* Parent = nullptr);
  ~TQuitSignals() override;
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

 private:
  std::function<void()> FOnQuit;
  QSocketNotifier* FNotifier = nullptr;
  struct sigaction FOldTerm {
  }, FOldInt{};
};
