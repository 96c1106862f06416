/*
 * Starts and reaps child processes, lists the names of running ones from /proc and counts the
 * usable processors. SpawnAndWait and SpawnDetached both build on SpawnProcess and WaitForProcess;
 * they differ in whether the caller or a background thread waits. A started child must be waited
 * for once, or it stays behind as a zombie while this process runs.
 */
#include "Processes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

int SpawnProcess(const std::vector<std::string>& Arguments) {
  if (Arguments.empty() || Arguments[0].empty()) return -1;
  std::vector<char*> argv;
  // The pointers refer into Arguments, which outlives the spawn call; the cast only meets the C
  // signature, as the strings are not modified.
  for (const auto& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // No descriptor of ours (sockets, the database, lock files) leaks into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child starts with no blocked signal and default handlers, whatever the calling thread had set.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // A signal mask and ignored signals survive exec, so both are reset explicitly. The flags below
  // are what make the two sets take effect.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // A name with a slash is taken as a path, as a shell would do.
  int result = Arguments[0].find('/') == std::string::npos
                   ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                   : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

int WaitForProcess(int ProcessId) {
  // For waitpid, 0 and negative numbers mean a process group or any child, which could reap a
  // child that someone else is waiting for.
  if (ProcessId <= 0) return -1;
  int status = 0;
  while (waitpid(ProcessId, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137. A program that itself exits with 137 looks the same.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int SpawnAndWait(const std::vector<std::string>& Arguments) {
  int pid = SpawnProcess(Arguments);
  if (pid < 0) return -1;
  return WaitForProcess(pid);
}

bool SpawnDetached(const std::vector<std::string>& Arguments) {
  int pid = SpawnProcess(Arguments);
  if (pid < 0) return false;
  // The thread captures the id by value, as this function returns before the child ends. The exit
  // status is dropped.
  std::thread([pid] { WaitForProcess(pid); }).detach();
  return true;
}

namespace {

std::string FirstArgumentName(const std::filesystem::path& ProcFolder) {
  std::ifstream in(ProcFolder / "cmdline", std::ios::binary);
  std::string first;
  // The arguments in cmdline are separated by NUL bytes, so reading up to the first one gives the
  // program as it was called.
  std::getline(in, first, '\0');
  return first.empty() ? std::string() : std::filesystem::path(first).filename().string();
}

std::string CommandName(const std::filesystem::path& ProcFolder) {
  std::ifstream in(ProcFolder / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

std::vector<std::string> ListProcessNames() {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code given, a /proc that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // The executable link names the real program; for processes of other users it is unreadable, and the
    // first argument is the next best thing (the command name is cut at 15 characters).
    std::error_code linkError;
    std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
    std::string name;
    if (!linkError) {
      name = exe.filename().string();
      // Linux appends this to the link target once the executable has been removed or replaced, as
      // after an update: "tool (deleted)" becomes "tool".
      const std::string deleted = " (deleted)";
      if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
        name.resize(name.size() - deleted.size());
    } else {
      name = FirstArgumentName(entry.path());
      if (name.empty()) name = CommandName(entry.path());
    }
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

unsigned UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Process id 0 stands for the calling thread.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // More processors than the set holds, or no answer: those of the machine.
  return std::max(1u, std::thread::hardware_concurrency());
}
