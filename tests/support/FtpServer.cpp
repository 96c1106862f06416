/*
 * Runs a Python FTP server as a child process for the lifetime of one object, with its files,
 * certificate, log and port file in a temporary folder. The constructor prepares the folders,
 * makes a certificate if TLS is wanted, starts the server and waits for its port file. Port is
 * assigned only at the end of that path; a failed step returns early without throwing.
 */
#include "FtpServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

int RunQuiet(std::vector<std::string> Args) {
  std::vector<char*> argv;
  // The pointers refer to the strings in Args, which is taken by value and outlives the spawn.
  for (auto& a : Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument must be the program's full path.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal gives -1, the same as one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TFtpServer::TFtpServer(bool Tls, const std::string& User, const std::string& Password, const std::string& LoginFolder)
    : Dir("tessalune-ftp") {
  Root = Dir.Path / "root";
  std::filesystem::create_directories(Root / "Commandes");
  std::filesystem::create_directories(Root / "Dossiers");
  std::filesystem::create_directories(Root / "Version");
  const std::string portFile = (Dir.Path / "port").string();
  std::vector<std::string> args = {"/usr/bin/python3", std::string(TESSALUNE_SUPPORT_DIR) + "/ftp_server.py"};
  if (!LoginFolder.empty()) {
    std::filesystem::create_directories(Root / LoginFolder);
    args.push_back("--login-folder=" + LoginFolder);
  }
  // Positional arguments, so their order matters; the certificate and key follow only with TLS.
  for (const std::string& a : {Root.string(), User, Password, portFile}) args.push_back(a);
  if (Tls) {
    Cert = (Dir.Path / "cert.pem").string();
    const std::string key = (Dir.Path / "key.pem").string();
    // Clients that check the certificate compare an IP address with the subjectAltName entry. The
    // key is left unencrypted, so no passphrase is asked for.
    if (RunQuiet({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", Cert,
                  "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) != 0)
      return;
    args.push_back(Cert);
    args.push_back(key);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (Dir.Path / "server.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Must follow the opening of the log: it copies descriptor 1 as it is then, so errors reach the
  // same file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int rc = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    FPid = -1;
    return;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end && !std::filesystem::exists(portFile))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (std::filesystem::exists(portFile)) Port = std::stoi(ReadAll(portFile));
}

TFtpServer::~TFtpServer() {
  // Also guards kill itself: a pid of -1 would signal every process it may reach, and 0 the test's
  // own group. Waiting reaps the child and ensures it has ended before the members, with the
  // folder it works in, are destroyed.
  if (FPid > 0) {
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
}
