#pragma once
// Small fixtures of the client-core tests: a temporary folder, a plain combo, a scripted loopback HTTP server.
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessalune-clientcore-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::filesystem::path Path;
};

// Whether the socket sends each write at once (TCP_NODELAY), as read back from the kernel; -1 when unreadable.
inline int NoDelayOf(int Socket) {
  int value = -1;
  socklen_t size = sizeof value;
  if (::getsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &value, &size) != 0) return -1;
  return value != 0 ? 1 : 0;
}

inline std::string ReadAll(const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::filesystem::path& File, const std::string& Text) {
  std::ofstream(File, std::ios::binary) << Text;
}

// An environment variable set for a scope.
class TScopedEnv {
 public:
  TScopedEnv(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old, FHad = true;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FHad)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

// A loopback HTTP server that answers every request through Reply and keeps what it received.
class TScriptedServer {
 public:
  struct Received {
    std::string Method, Target, Body, ContentType, Accept, Authorization;
  };
  using TReply = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TScriptedServer(TReply Reply) : FReply(std::move(Reply)) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(FMutex);
        FReceived.push_back({req.method, req.target, req.body, req.get_header_value("Content-Type"),
                             req.get_header_value("Accept"), req.get_header_value("Authorization")});
      }
      FReply(req, res);
    };
    FServer.Get(".*", handler);
    FServer.Post(".*", handler);
    Port = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    while (!FServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TScriptedServer() {
    FServer.stop();
    FThread.join();
  }
  std::vector<Received> Requests() {
    std::lock_guard lock(FMutex);
    return FReceived;
  }
  void Forget() {
    std::lock_guard lock(FMutex);
    FReceived.clear();
  }
  int Port = 0;

 private:
  TReply FReply;
  httplib::Server FServer;
  std::thread FThread;
  std::mutex FMutex;
  std::vector<Received> FReceived;
};

// A listening socket on loopback that never accepts; Accepting, a thread that accepts, reads and never answers.
class TSilentServer {
 public:
  explicit TSilentServer(bool Accepting) : FListener(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
    ::listen(FListener, 0);
    if (Accepting) {
      FThread = std::thread([this] {
        while (!FEnds) {
          const int peer = ::accept(FListener, nullptr, nullptr);
          if (peer < 0) return;
          char buffer[4096];
          while (!FEnds && ::recv(peer, buffer, sizeof buffer, 0) > 0) {
          }
          ::close(peer);
        }
      });
    } else {
      // The one place of the queue taken: further connections are never completed.
      for (int& s : FFillers) {
        s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
      }
    }
  }
  ~TSilentServer() {
    FEnds = true;
    ::shutdown(FListener, SHUT_RDWR);
    ::close(FListener);
    for (int s : FFillers)
      if (s >= 0) ::close(s);
    if (FThread.joinable()) FThread.join();
  }
  int Port = 0;

 private:
  int FListener;
  int FFillers[2] = {-1, -1};
  std::atomic<bool> FEnds{false};
  std::thread FThread;
};
