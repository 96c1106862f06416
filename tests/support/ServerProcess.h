#pragma once
// The real TessaluneServer of build/dist, started with a temporary XDG home and its own REST port, and the one
// server a test suite shares.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "LoopbackHttp.h"
#include "TestFolders.h"

class TServerProcess {
 public:
  // Port 0: a free loopback port of its own, chosen again when another process took it first. Program: the server
  // to run, build/dist's by default.
  explicit TServerProcess(std::filesystem::path Home, int Port = 0, std::filesystem::path Program = {});
  ~TServerProcess();
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  std::filesystem::path DataFolder() const { return FHome / "data" / "Ostrevane" / "Tessalune"; }
  std::filesystem::path DatabaseFile() const { return DataFolder() / "Tessalune.db"; }
  int Port() const { return FPort; }
  pid_t Pid() const { return FPid; }

  // The server's peak resident memory so far, and its resident memory now, in KiB (0 once it ended).
  long PeakRssKiB() const { return StatusKiB("VmHWM:"); }
  long RssKiB() const { return StatusKiB("VmRSS:"); }

  void Start();
  // Waits until this server answers Version on its port; false when it ended first (but for a port taken before it
  // could bind it) or did not answer in time.
  bool WaitReady(std::chrono::milliseconds Timeout = std::chrono::seconds(20));
  // The exit status once the program ended (a signal gives 128 + its number), or nullopt on time-out.
  std::optional<int> WaitExit(std::chrono::milliseconds Timeout = std::chrono::seconds(30));
  std::optional<int> Stop();
  void Kill();

  // The installation key the server stored in the settings store of this home.
  std::string Key() const;
  // A client of this server's port (20 s to answer).
  TLoopbackClient Client() const;

 private:
  bool Exited();
  long StatusKiB(std::string_view Name) const;
  // What the server wrote so far to its standard output or error (file names in its home).
  std::string ReadOwn(const char* Name) const;

  std::filesystem::path FHome;
  std::filesystem::path FProgram;
  int FPort;
  bool FOwnPort;
  pid_t FPid = -1;
  int FStatus = -1;
};

// One real server in its own folder for a test suite (started in SetUpTestSuite, stopped in TearDownTestSuite);
// Ready tells whether it answered, and the server's standard error in its home says why not.
void StartSuiteServer(std::unique_ptr<TTempDir>& Home, std::unique_ptr<TServerProcess>& Server, bool& Ready);
void StopSuiteServer(std::unique_ptr<TTempDir>& Home, std::unique_ptr<TServerProcess>& Server);
