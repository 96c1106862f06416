/*
 * Runs the server program as a child process with its own home folder, waits until it answers,
 * ends it and reads back what it wrote. FPid holds the child while it runs; Exited collects its
 * end, stores the status and sets FPid to -1, and both waits poll it. The order is Start,
 * WaitReady, then Stop or Kill, and the destructor kills a child that is left. The suite helpers
 * wrap that order for one shared server.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "UnitSettings.h"

extern char** environ;

// FOwnPort records that the port was chosen here, which lets WaitReady choose another; a port the
// caller named is kept.
TServerProcess::TServerProcess(std::filesystem::path Home, int Port, std::filesystem::path Program)
    : FHome(std::move(Home)),
      FProgram(Program.empty() ? std::filesystem::path(TESSALUNE_DIST_DIR) / "TessaluneServer" : std::move(Program)),
      FPort(Port ? Port : FreeLoopbackPort()),
      FOwnPort(Port == 0) {}

TServerProcess::~TServerProcess() {
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
}

void TServerProcess::Start() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool dropped = false;
    // Variables set again below must go first: with two entries of one name, getenv finds the
    // earlier one.
    for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_", "TESSALUNE_REST_PORT=", "QT_QPA_PLATFORM="})
      dropped = dropped || entry.starts_with(drop);
    if (!dropped) env.push_back(entry);
  }
  env.push_back("XDG_DATA_HOME=" + (FHome / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (FHome / "config").string());
  env.push_back("XDG_RUNTIME_DIR=" + FHome.string());
  env.push_back("TESSALUNE_REST_PORT=" + std::to_string(FPort));
  env.push_back("QT_QPA_PLATFORM=offscreen");
  // The pointers lead into env and program, so neither may change until posix_spawn returns; both
  // lists end with a null pointer.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = FProgram.string();
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Appending keeps the output of earlier starts in this home, which is why WaitReady searches for
  // messages that name the current port.
  posix_spawn_file_actions_addopen(&actions, 1, (FHome / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (FHome / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) FPid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

bool TServerProcess::WaitReady(std::chrono::milliseconds Timeout) {
  const auto end = std::chrono::steady_clock::now() + Timeout;
  int restarts = 3;
  const auto cannotListen = [this] { return "cannot listen on port " + std::to_string(FPort); };
  // The newline ends the number: without it, a search for port 3276 would also match a line about
  // port 32768.
  const auto listening = [this] { return " listening on port " + std::to_string(FPort) + "\n"; };
  while (std::chrono::steady_clock::now() < end) {
    if (Exited()) {
      // A port chosen here is free only when chosen: another test's server or connection can take it before this
      // server binds it. Then the server is started again on another one.
      if (FOwnPort && restarts-- > 0 && ReadOwn("stderr.txt").find(cannotListen()) != std::string::npos) {
        FPort = FreeLoopbackPort();
        Start();
        continue;
      }
      return false;
    }
    // A new client each round, as a restart may have changed FPort.
    TLoopbackClient c(FPort);
    c.SetConnectionTimeout(std::chrono::milliseconds(200));
    // The answer could come from another test's server on the port: this one has said that it listens there.
    if (auto r = c.Get("/datasnap/rest/TServerMethodsVusk/Version");
        r && r->Status == 200 && ReadOwn("stdout.txt").find(listening()) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::optional<int> TServerProcess::WaitExit(std::chrono::milliseconds Timeout) {
  const auto end = std::chrono::steady_clock::now() + Timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (Exited()) return FStatus;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// Asks for an orderly end and waits up to WaitExit's default time; after nullopt the child is
// still held, and Kill or the destructor can end it.
std::optional<int> TServerProcess::Stop() {
  if (FPid > 0) ::kill(FPid, SIGTERM);
  return WaitExit();
}

void TServerProcess::Kill() {
  if (FPid > 0) ::kill(FPid, SIGKILL);
  (void)WaitExit();
}

std::string TServerProcess::Key() const {
  // Set before TSettings is made, so that this process looks in the server's configuration home;
  // the old value returns at the end of the scope.
  TScopedEnv home("XDG_CONFIG_HOME", (FHome / "config").string());
  TSettings settings;
  return settings.ReadStoredText("ServerKey");
}

TLoopbackClient TServerProcess::Client() const { return TLoopbackClient(FPort); }

bool TServerProcess::Exited() {
  // Never started or already collected. waitpid must not be called with -1, which would collect
  // any child of the test program.
  if (FPid <= 0) return true;
  int status = 0;
  if (::waitpid(FPid, &status, WNOHANG) == FPid) {
    // A server ended by SIGKILL, signal 9, gives 137. FPid is cleared next because the kernel may
    // give a collected number to another process.
    FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FPid = -1;
    return true;
  }
  return false;
}

long TServerProcess::StatusKiB(std::string_view Name) const {
  std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
  // stol skips the blanks after the name and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
  // Without a process the file does not open and the result is 0.
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(Name)) return std::stol(line.substr(Name.size()));
  return 0;
}

std::string TServerProcess::ReadOwn(const char* Name) const { return ReadAll(FHome / Name); }

void StartSuiteServer(std::unique_ptr<TTempDir>& Home, std::unique_ptr<TServerProcess>& Server, bool& Ready) {
  Home = std::make_unique<TTempDir>();
  Server = std::make_unique<TServerProcess>(Home->Path);
  Server->Start();
  Ready = Server->WaitReady();
}

void StopSuiteServer(std::unique_ptr<TTempDir>& Home, std::unique_ptr<TServerProcess>& Server) {
  // The server ends before its home is removed, so it cannot write into a folder being deleted.
  if (Server) (void)Server->Stop();
  Server.reset();
  Home.reset();
}
