#pragma once
// A real FTP server on loopback for the transfer tests: Debian's python3-pyftpdlib with the maker's three
// folders, with TLS (a self-signed certificate made by openssl) when asked.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFolders.h"

// Runs a program with its output thrown away; its exit status, -1 when it did not run or ended by a signal.
int RunQuiet(std::vector<std::string> Args);

// One pyftpdlib server, its root folder and (for TLS) its self-signed certificate. A login folder (a path under
// the root) is where a session starts, as on a server whose account home is not its root.
class TFtpServer {
 public:
  TFtpServer(bool Tls, const std::string& User, const std::string& Password, const std::string& LoginFolder = {});
  ~TFtpServer();
  TFtpServer(const TFtpServer&) = delete;
  TFtpServer& operator=(const TFtpServer&) = delete;
  bool Ready() const { return Port > 0; }

  TTempDir Dir;
  std::filesystem::path Root;
  std::string Cert;
  int Port = 0;

 private:
  pid_t FPid = -1;
};
