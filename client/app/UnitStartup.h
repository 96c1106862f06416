#pragma once
// The start-up of the practitioner's program before any window exists: one instance per user session, the
// station's settings, the station-role gate and the start of TessaluneServer on the master station. Free of
// widgets; main runs it with the real services, the tests with fakes.
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "UnitCommonTypes.h"

class IDialogs;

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
// it and runs OnQuit. Nobody answers a dialog from then on: what the close would show goes to the event log and
// every question is answered No; and a close that has not ended within QuitDeadline ends the process. The
// previous handlers and dialogs come back when this object goes.
inline constexpr std::chrono::seconds QuitDeadline{30};

class TQuitSignals : public QObject {
 public:
  explicit TQuitSignals(std::function<void()> OnQuit, QObject* Parent = nullptr);
  ~TQuitSignals() override;
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

 private:
  void StartDeadline();
  std::function<void()> FOnQuit;
  QSocketNotifier* FNotifier = nullptr;
  std::shared_ptr<IDialogs> FPreviousDialogs;
  bool FQuitting = false;
  std::mutex FDeadlineLock;
  std::condition_variable FDeadlineEnds;
  bool FEnds = false;
  std::thread FDeadline;
  struct sigaction FOldTerm {
  }, FOldInt{};
};
