#pragma once
// The topography channel as a sender sees it: one framed message per connection, sent to the client's receiver on
// loopback while the client's event loop runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

inline bool ProcessUntil(const std::function<bool()>& Done, int Ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > Ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string Frame(const std::string& Bytes) {
  const std::uint32_t n = htonl(static_cast<std::uint32_t>(Bytes.size()));
  return std::string(reinterpret_cast<const char*>(&n), 4) + Bytes;
}

// Sends one message on a connection of its own and waits until the receiver ends it.
inline bool SendAndWaitForTheEnd(int Port, const std::string& Wire) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(Port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return false;
  }
  std::size_t sent = 0;
  while (sent < Wire.size()) {
    const ssize_t n = ::send(s, Wire.data() + sent, Wire.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(s, SHUT_WR);
  char b;
  while (::recv(s, &b, 1, 0) > 0) {
  }
  ::close(s);
  return sent == Wire.size();
}

// The same from a thread of its own, while the event loop runs (the receiver takes connections there).
inline bool Send(int Port, const std::string& Wire) {
  std::atomic<bool> done = false, ok = false;
  std::thread peer([&] {
    ok = SendAndWaitForTheEnd(Port, Wire);
    done = true;
  });
  const bool ended = ProcessUntil([&] { return done.load(); });
  peer.join();
  return ended && ok;
}
