#pragma once
// The topography message to the client: one connection to the client on this computer, one message of a 32-bit
// big-endian byte count followed by the exchange XML in Windows-1252.
#include <cstdint>
#include <stdexcept>
#include <string>

inline constexpr std::uint16_t DefaultTopographyPort = 40020;
inline constexpr int TopographyConnectTimeoutMs = 3000;

// The client listens on the loopback interface only.
std::string GetLocalIPv4Address();
// 40020, or TESSALUNE_TOPO_PORT when it holds a port number.
std::uint16_t TopographyPort();

// Topographer kind from the folder that holds the program: "keratron" 1, "medmont" 2 (last component, without
// regard to case), anything else 100.
int TopographKindFromFolder(const std::string& ProgramFolder);

// A refused or broken connection (the client does not run or went away).
class ESocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The document text as sent: its declaration names the encoding, the text in Windows-1252. Unmapped counts the
// characters the code page lacks (written as "?").
std::string ExchangeXmlWireText(const std::string& Xml, std::size_t* Unmapped = nullptr);
// The message: byte count (network byte order) and the bytes. Payloads of 4 GiB or more raise.
std::string TopographyMessageFrame(const std::string& Payload);

class TTopographyConnection {
 public:
  TTopographyConnection() = default;
  ~TTopographyConnection() { Disconnect(); }
  TTopographyConnection(const TTopographyConnection&) = delete;
  TTopographyConnection& operator=(const TTopographyConnection&) = delete;

  // Connects within TimeoutMs. A refused connection raises ESocketError; a time-out leaves it unconnected.
  void Connect(const std::string& Host, std::uint16_t Port, int TimeoutMs);
  bool Connected() const { return FSocket >= 0; }
  // Writes all bytes; a broken connection raises ESocketError.
  void Write(const std::string& Bytes);
  void Disconnect();

 private:
  int FSocket = -1;
};
