#pragma once
// One TCP connection to the server on loopback, written and read by hand: requests no client library would send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

class TRawConnection {
 public:
  explicit TRawConnection(int Port) : FSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(Port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Connected = ::connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval tv{20, 0};
    setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~TRawConnection() { ::close(FSocket); }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  // How long Answer waits for the server before it gives up (status 0).
  void SetAnswerTimeout(int Seconds) {
    timeval tv{Seconds, 0};
    setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  // False once the server closed or reset the connection.
  bool Send(std::string_view Data) {
    while (!Data.empty()) {
      const ssize_t n = ::send(FSocket, Data.data(), Data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      Data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Status and body of the next answer; status 0 when the connection ended first.
  std::pair<int, std::string> Answer() {
    for (;;) {
      const auto end = FBuffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::string head = FBuffer.substr(0, end);
        size_t length = 0;
        for (const char* name : {"Content-Length: ", "content-length: "})
          if (auto p = head.find(name); p != std::string::npos) length = std::stoul(head.substr(p + strlen(name)));
        if (FBuffer.size() >= end + 4 + length) {
          const int status = std::stoi(head.substr(9, 3));
          std::string body = FBuffer.substr(end + 4, length);
          FLastHead = head;
          FBuffer.erase(0, end + 4 + length);
          return {status, body};
        }
      }
      char chunk[65536];
      const ssize_t n = ::recv(FSocket, chunk, sizeof chunk, 0);
      if (n <= 0) return {0, FBuffer};
      FBuffer.append(chunk, static_cast<size_t>(n));
    }
  }

  // The status line and headers of the last answer read.
  const std::string& LastHead() const { return FLastHead; }

  bool Connected = false;

 private:
  int FSocket;
  std::string FBuffer;
  std::string FLastHead;
};
