/*
 * Prepares the exchange XML for the client and sends it over TCP. ExchangeXmlWireText re-encodes
 * the document, TopographyMessageFrame puts the byte count in front, and TTopographyConnection
 * carries the result. The connection owns one socket, where -1 means unconnected. Since a time-out
 * in Connect raises nothing, callers must ask Connected() before they write.
 */
#include "UnitTopographySender.h"

#include "UnitWindows1252.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::string GetLocalIPv4Address() { return "127.0.0.1"; }

std::uint16_t TopographyPort() {
  const char* text = std::getenv("TESSALUNE_TOPO_PORT");
  if (!text || !*text) return DefaultTopographyPort;
  unsigned port = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, port);
  // The whole text must be a number from 1 to 65535: "40020x", "0" and "70000" all fall back to
  // the default.
  if (ec != std::errc() || ptr != end || port == 0 || port > 65535) return DefaultTopographyPort;
  return std::uint16_t(port);
}

int TopographKindFromFolder(const std::string& ProgramFolder) {
  std::string last = std::filesystem::path(ProgramFolder).filename().string();
  if (last.empty())  // a folder written with a trailing separator
    last = std::filesystem::path(ProgramFolder).parent_path().filename().string();
  for (char& c : last) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (last == "keratron") return 1;
  if (last == "medmont") return 2;
  return 100;
}

std::string ExchangeXmlWireText(const std::string& Xml, std::size_t* Unmapped) {
  // The bytes are Windows-1252, so the declaration says so (a reader taking the XML default would read UTF-8).
  std::string_view text(Xml);
  if (text.substr(0, 5) == "<?xml") {
    const std::size_t end = text.find("?>");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  std::string bytes = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n";
  bytes.reserve(bytes.size() + text.size());
  // Almost all of the document is ASCII, which stays as it is; only the other runs go through the codec.
  std::size_t unmapped = 0;
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  for (auto i = text.begin(); i != text.end();) {
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so cutting at ASCII bytes never
    // splits one. The two bytes C3 A9 reach the codec together and become the single byte E9.
    auto j = std::find_if_not(i, text.end(), ascii);
    bytes.append(i, j);
    i = std::find_if(j, text.end(), ascii);
    // At the end of the text j may equal text.end(), which must not be dereferenced; the test
    // rules that out.
    if (i != j) {
      std::size_t n = 0;
      bytes += Utf8ToWindows1252(std::string_view(&*j, std::size_t(i - j)), &n);
      unmapped += n;
    }
  }
  if (Unmapped) *Unmapped = unmapped;
  return bytes;
}

std::string TopographyMessageFrame(const std::string& Payload) {
  if (Payload.size() > 0xFFFFFFFFull) throw std::length_error("message de topographie trop long");
  const std::uint32_t n = std::uint32_t(Payload.size());
  std::string frame;
  frame.reserve(Payload.size() + 4);
  // Shifting gives the same byte order on any processor: a length of 300 is sent as 00 00 01 2C.
  frame += char((n >> 24) & 0xFF);
  frame += char((n >> 16) & 0xFF);
  frame += char((n >> 8) & 0xFF);
  frame += char(n & 0xFF);
  frame += Payload;
  return frame;
}

void TTopographyConnection::Connect(const std::string& Host, std::uint16_t Port, int TimeoutMs) {
  // Releases an earlier socket first. FSocket is set only at the very end, so every failure leaves
  // the object unconnected.
  Disconnect();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(Port);
  // inet_pton accepts only a numeric IPv4 address and does not resolve host names.
  if (inet_pton(AF_INET, Host.c_str(), &address.sin_addr) != 1) throw std::runtime_error("adresse incorrecte " + Host);
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) throw ESocketError(std::strerror(errno));
  int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A non-blocking connect returns at once with EINPROGRESS, which lets poll apply the time limit.
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{s, POLLOUT, 0};
    rc = ::poll(&p, 1, TimeoutMs);
    if (rc == 0) {  // time-out: not connected
      ::close(s);
      return;
    }
    // poll also reports the socket ready when the connection was refused, so SO_ERROR is read for
    // the real outcome. It goes into errno, where the shared error path below expects it.
    int error = 0;
    socklen_t length = sizeof error;
    if (rc < 0 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    errno = error;
    rc = error == 0 ? 0 : -1;
  }
  if (rc != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(s);
    throw ESocketError(std::strerror(error));
  }
  // Back to blocking writes.
  ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
  FSocket = s;
}

void TTopographyConnection::Write(const std::string& Bytes) {
  if (FSocket < 0) throw ESocketError("non connect\xC3\xA9");
  std::size_t done = 0;
  while (done < Bytes.size()) {
    // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
    // connection the client has closed would raise SIGPIPE, which by default ends the program.
    const ssize_t n = ::send(FSocket, Bytes.data() + done, Bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ESocketError(std::strerror(errno));
    done += std::size_t(n);
  }
}

void TTopographyConnection::Disconnect() {
  if (FSocket >= 0) {
    ::close(FSocket);
    // Makes a repeated call harmless, such as the one from the destructor; closing the old number
    // again could hit a descriptor opened since.
    FSocket = -1;
  }
}
