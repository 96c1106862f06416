#pragma once
// The real TessaluneServer of build/dist, started with a temporary XDG home and its own REST port.
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "UnitSettings.h"

extern char** environ;

inline int FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

class TServerProcess {
 public:
  explicit TServerProcess(std::filesystem::path Home, int Port = 0)
      : FHome(std::move(Home)), FPort(Port ? Port : FreeLoopbackPort()), FOwnPort(Port == 0) {}
  ~TServerProcess() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }

  std::filesystem::path DataFolder() const { return FHome / "data" / "Ostrevane" / "Tessalune"; }
  std::filesystem::path DatabaseFile() const { return DataFolder() / "Tessalune.db"; }
  int Port() const { return FPort; }
  pid_t Pid() const { return FPid; }

  // The server's peak resident memory so far, and its resident memory now, in KiB (0 once it ended).
  long PeakRssKiB() const { return StatusKiB("VmHWM:"); }
  long RssKiB() const { return StatusKiB("VmRSS:"); }

  void Start() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_", "TESSALUNE_REST_PORT=", "QT_QPA_PLATFORM="})
        if (entry.starts_with(drop)) goto skip;
      env.push_back(entry);
    skip:;
    }
    env.push_back("XDG_DATA_HOME=" + (FHome / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (FHome / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + FHome.string());
    env.push_back("TESSALUNE_REST_PORT=" + std::to_string(FPort));
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = std::string(TESSALUNE_DIST_DIR) + "/TessaluneServer";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (FHome / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (FHome / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  // Waits until this server answers Version on its port; false when it ended first (but for a port taken before it
  // could bind it) or did not answer in time.
  bool WaitReady(std::chrono::milliseconds Timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    int restarts = 3;
    while (std::chrono::steady_clock::now() < end) {
      if (Exited()) {
        // A port chosen here is free only when chosen: another test's server or connection can take it before this
        // server binds it. Then the server is started again on another one.
        if (FOwnPort && restarts-- > 0 && ReadOwn("stderr.txt").find(CannotListen()) != std::string::npos) {
          FPort = FreeLoopbackPort();
          Start();
          continue;
        }
        return false;
      }
      httplib::Client c("127.0.0.1", FPort);
      c.set_connection_timeout(0, 200000);
      // The answer could come from another test's server on the port: this one has said that it listens there.
      if (auto r = c.Get("/datasnap/rest/TServerMethodsVusk/Version");
          r && r->status == 200 && ReadOwn("stdout.txt").find(Listening()) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The exit status once the program ended (a signal gives 128 + its number), or nullopt on time-out.
  std::optional<int> WaitExit(std::chrono::milliseconds Timeout = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Exited()) return FStatus;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  std::optional<int> Stop() {
    if (FPid > 0) ::kill(FPid, SIGTERM);
    return WaitExit();
  }

  void Kill() {
    if (FPid > 0) ::kill(FPid, SIGKILL);
    (void)WaitExit();
  }

  // The installation key the server stored in the settings store of this home.
  std::string Key() const {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (FHome / "config").c_str(), 1);
    TSettings settings;
    std::string key = settings.ReadStoredText("ServerKey");
    if (old)
      setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    return key;
  }

  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", FPort);
    c.set_url_encode(false);
    c.set_read_timeout(20, 0);
    return c;
  }

 private:
  bool Exited() {
    if (FPid <= 0) return true;
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      FPid = -1;
      return true;
    }
    return false;
  }

  long StatusKiB(std::string_view Name) const {
    std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with(Name)) return std::stol(line.substr(Name.size()));
    return 0;
  }
  std::string CannotListen() const { return "cannot listen on port " + std::to_string(FPort); }
  std::string Listening() const { return " listening on port " + std::to_string(FPort) + "\n"; }
  // What the server wrote so far to its standard output or error (file names in its home).
  std::string ReadOwn(const char* Name) const {
    std::ifstream in(FHome / Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path FHome;
  int FPort;
  bool FOwnPort;
  pid_t FPid = -1;
  int FStatus = -1;
};
