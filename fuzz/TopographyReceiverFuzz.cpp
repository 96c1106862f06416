// The client's framing decode of the topography channel: the bytes a peer sends on one connection, read message by
// message until the peer's end, through a real socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "UnitTopographyReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  // The writer runs beside the reader, so that inputs larger than the socket's buffer get through.
  std::thread writer([&] {
    std::size_t sent = 0;
    while (sent < Size) {
      const ssize_t n = ::send(ends[1], Data + sent, Size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(ends[1], SHUT_WR);
  });
  std::string message;
  // A small cap, so that announced lengths above it are met as often as the ones below.
  while (ReadTopographyMessage(ends[0], message, 1u << 20, std::chrono::milliseconds(1000)) ==
         TReadMessageResult::Message) {
  }
  ::close(ends[0]);
  writer.join();
  ::close(ends[1]);
  return 0;
}
