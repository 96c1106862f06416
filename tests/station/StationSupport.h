/*
 * Starts programs in a controlled environment and collects their exit status, output and settings.
 * TStation derives its folders from one Home and hands them on as XDG variables, so stations with
 * different homes do not touch each other's settings or the user's own. RunProgram waits for a
 * command to end, while TRunning keeps a program going for as long as the object lives. Both
 * expect their Scratch folder to exist, because the output files are created in it.
 */
#pragma once
// Runs the station's programs as a practice would, each with its own XDG folders, and reads what they left.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RegistryStore.h"
#include "UnitSettings.Linux.h"

extern char** environ;

class TTempFolder {
 public:
  // mkdtemp replaces the X's inside the buffer it is given, which therefore has to be a writable
  // string, and creates the folder for this user alone.
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessalune-station-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    // With an error code, remove_all reports a failure instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::filesystem::path Path;
};

// A missing or unreadable file gives an empty text, not an error.
inline std::string FileText(const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TRun {
  // Stays at -1 when the program could not be started.
  int Status = -1;
  std::string Out, Err;
};

// Runs Program with Arguments and waits; the environment is this one's without the XDG folders, the REST port and
// the locale, plus Extra.
inline TRun RunProgram(const std::filesystem::path& Program, const std::vector<std::string>& Arguments,
                       const std::vector<std::string>& Extra, const std::filesystem::path& Scratch) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.starts_with("XDG_") || entry.starts_with("TESSALUNE_REST_PORT=") || entry.starts_with("LANG=") ||
        entry.starts_with("LC_") || entry.starts_with("LANGUAGE="))
      continue;
    env.push_back(entry);
  }
  env.insert(env.end(), Extra.begin(), Extra.end());
  // These pointers lead into the strings of env, so env must not change from here until the
  // program is started. The same goes for args and argv.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{Program.string()};
  args.insert(args.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The names are fixed, so two runs at the same time need different Scratch folders.
  const auto out = Scratch / "run-stdout.txt", err = Scratch / "run-stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  TRun run;
  pid_t pid = -1;
  if (posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.Out = FileText(out);
  run.Err = FileText(err);
  // Removed once read, so that the folder holds only what the program itself left.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// One station: its settings and data folders under Home, as a user of its own.
struct TStation {
  std::filesystem::path Home;
  // The system locale the station command runs under.
  std::vector<std::string> Locale = {"LANG=C.UTF-8"};
  std::filesystem::path Config() const { return Home / "config"; }
  std::filesystem::path Store() const { return Config() / "Ostrevane" / "HKEY_CURRENT_USER.json"; }
  std::vector<std::string> Environment() const {
    return {"XDG_CONFIG_HOME=" + Config().string(), "XDG_DATA_HOME=" + (Home / "data").string(),
            "XDG_RUNTIME_DIR=" + Home.string()};
  }
  TRun Setup(const std::vector<std::string>& Arguments,
             const std::filesystem::path& Folder = TESSALUNE_DIST_DIR) const {
    // The output files go into Home, which may not exist yet.
    std::filesystem::create_directories(Home);
    std::vector<std::string> environment = Environment();
    environment.insert(environment.end(), Locale.begin(), Locale.end());
    return RunProgram(Folder / "tessalune-station", Arguments, environment, Home);
  }
  // The settings store's values as the programs read them.
  TRegistryKeyValues Values() const { return TRegistryStore(Store()).ReadKey(SettingsKey); }
};

// A program left running (a server), ended with SIGTERM then SIGKILL when the object goes.
class TRunning {
 public:
  TRunning(const std::filesystem::path& Program, const std::vector<std::string>& Extra,
           const std::filesystem::path& Scratch) {
    std::vector<std::string> env;
    // Unlike RunProgram this keeps the locale, but it drops the display variables, so the program
    // does not find the desktop of whoever runs the tests.
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (entry.starts_with("XDG_") || entry.starts_with("TESSALUNE_REST_PORT=") || entry.starts_with("DISPLAY=") ||
          entry.starts_with("WAYLAND_DISPLAY="))
        continue;
      env.push_back(entry);
    }
    env.insert(env.end(), Extra.begin(), Extra.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = Program.string();
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened for appending: a program started again in the same folder adds to the earlier output
    // instead of erasing it.
    posix_spawn_file_actions_addopen(&actions, 1, (Scratch / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, (Scratch / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TRunning() {
    // This check matters: kill with -1 would signal every process this user may signal.
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    // Up to 100 waits of 50 ms, so about 5 seconds to end in good order before SIGKILL.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(FPid, nullptr, WNOHANG) == FPid) return;
      ::usleep(50000);
    }
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  // With WNOHANG, waitpid gives 0 only while the child is still running; an ended child gives its
  // number or an error, and both count as not running.
  bool Running() { return FPid > 0 && ::waitpid(FPid, nullptr, WNOHANG) == 0; }

 private:
  pid_t FPid = -1;
};
