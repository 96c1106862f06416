#pragma once
// A private per-user home for each test (data folder, runtime folder) and a real topography listener on
// 127.0.0.1 that takes one message the way the client's receiver does.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "UnitEyeValues.h"
#include "UnitWindows1252.h"

class TPrivateHome : public ::testing::Test {
 protected:
  std::filesystem::path Home;
  void SetUp() override {
    char pattern[] = "/tmp/relayster-test-XXXXXX";
    Home = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (Home / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Home / "run").c_str(), 1);
    std::filesystem::create_directories(Home / "run");
    std::filesystem::permissions(Home / "run", std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(Home, ec);
  }
  std::filesystem::path DataFolder() const { return Home / "data" / "Ostrevane" / "Tessalune"; }
  std::filesystem::path KeratronFolder() const { return DataFolder() / "keratron"; }
  std::filesystem::path MedmontFolder() const { return DataFolder() / "Medmont"; }
  static std::size_t RegularFiles(const std::filesystem::path& Folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Folder, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
};

// Listens on 127.0.0.1 (an ephemeral port, exported as TESSALUNE_TOPO_PORT) and reads one message on a thread.
class TTopographyListener {
 public:
  TTopographyListener() {
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int one = 1;
    ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FSocket, 4);
    socklen_t len = sizeof a;
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
    setenv("TESSALUNE_TOPO_PORT", std::to_string(Port).c_str(), 1);
    FThread = std::thread([this] { Run(); });
  }
  ~TTopographyListener() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    ::close(FSocket);
  }
  // Waits for the message (or the end of the connection) at most TimeoutMs.
  void Wait() {
    if (FThread.joinable()) FThread.join();
  }

  std::uint16_t Port = 0;
  std::atomic<int> Connections{0};
  std::string Raw;      // every byte received
  std::string Payload;  // the N bytes after the count, when complete
  bool Complete = false;

  // The payload read back as the client does: Windows-1252 to text, then the exchange-XML reader.
  TEyeValues ReadBack() const {
    TEyeValues v;
    v.LdXMLFromText(Windows1252ToUtf8(Payload), false);
    return v;
  }

 private:
  void Run() {
    // Accept a connection within 20 s, then read until the sender closes.
    for (int waited = 0; waited < 20000 && !FStop; waited += 50) {
      pollfd p{FSocket, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(FSocket, nullptr, nullptr);
      if (c < 0) return;
      ++Connections;
      char buf[65536];
      while (true) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 10000) <= 0) break;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        Raw.append(buf, std::size_t(n));
        if (Raw.size() >= 4) {
          const auto* u = reinterpret_cast<const unsigned char*>(Raw.data());
          const std::size_t count =
              (std::size_t(u[0]) << 24) | (std::size_t(u[1]) << 16) | (std::size_t(u[2]) << 8) | u[3];
          if (Raw.size() >= count + 4) {
            Payload = Raw.substr(4, count);
            Complete = true;
            break;
          }
        }
      }
      ::close(c);
      // The sender first checks that the client listens on a connection that sends nothing.
      if (Raw.empty()) continue;
      return;
    }
  }
  int FSocket = -1;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
