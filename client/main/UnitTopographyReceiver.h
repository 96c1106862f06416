#pragma once
// The receiving end of the topography channel: a TCP server on 127.0.0.1 that takes loopback peers only, one
// thread per connection. A message is a 32-bit big-endian byte count and that many bytes of exchange XML;
// several may follow on one connection. Each message is written verbatim to a new private ".xml" file, which is
// handed to the GUI thread; the connection thread waits for the hand-over's outcome. Hand-overs run one at a
// time, in arrival order: one that arrives while another is running (inside its dialog) waits in the queue.
// Whatever a peer sends, the receiver stays bounded: a few connections at once, a body buffer that grows with the
// bytes that came (never with the length announced), a whole message within its deadline, and one failure
// dialog at a time (the failures met meanwhile go to the event log). The port stays open to real senders, which
// write their message at once: a connection must send its length within a second or two, its deadline grows
// with what arrives, and a connection that comes when all are taken is served in place of the slowest one (once
// the threads of the ones dropped before have ended: it waits for them meanwhile, a few at most, a sender that has
// not written yet among them).
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// Result of reading one message from a socket.
enum class TReadMessageResult { Message, Closed, TooLarge, Failed, TimedOut };

inline constexpr std::size_t TopographyMessageCap = 64u * 1024u * 1024u;
inline constexpr std::chrono::milliseconds TopographyIdleTimeout{10000};
// Connections served at once. One that comes beyond them takes the place of the slowest connection (one
// reading below a MiB a second, or idle between messages), or is closed when none is that slow. As many may wait
// for the threads of dropped connections to end; those whose peers have sent the most are served first.
inline constexpr int TopographyConnectionCap = 4;

// The time a whole message may take from its first byte: Base, plus PerMiB for each MiB received (begun), so that
// it follows what arrives, not the length announced. Its length must be in within Length: of the connection for
// its first message, of the message's first byte for the next ones.
struct TMessageDeadline {
  std::chrono::milliseconds Base{10000};
  std::chrono::milliseconds PerMiB{1000};
  std::chrono::milliseconds Length{2000};
  std::chrono::milliseconds For(std::size_t Received) const;
};

// What the message being read has brought so far (the length's bytes with it), and since when it is awaited.
struct TMessageProgress {
  std::atomic<std::int64_t> Since{0};  // steady clock, in nanoseconds
  std::atomic<std::size_t> Received{0};
};

// Reads one length-prefixed message from a connected socket. Closed: the peer closed (or went idle for
// IdleTimeout, or sent no length in time) before a whole message arrived; TooLarge: the announced length is above
// Cap; TimedOut: the message did not arrive whole within its deadline. First: the connection's first message,
// whose length must come within Deadline.Length of the call. Progress, when given, follows the reading.
TReadMessageResult ReadTopographyMessage(int Socket, std::string& Bytes, std::size_t Cap = TopographyMessageCap,
                                         std::chrono::milliseconds IdleTimeout = TopographyIdleTimeout,
                                         TMessageDeadline Deadline = {}, bool First = false,
                                         TMessageProgress* Progress = nullptr);

// Writes the bytes exactly as received into a new file of mode 0600, created exclusively in the user's private
// runtime folder, with the extension ".xml"; its path.
std::string WriteReceivedTopography(const std::string& Bytes);

class TTopographyReceiver : public QTcpServer {
  Q_OBJECT
 public:
  // Runs on the GUI thread with the received file; throws to report a failure (the file is the handler's).
  using THandOver = std::function<void(const std::string& FilePath)>;
  // Shows a failure to the practitioner, on the GUI thread.
  using TReport = std::function<void(const std::string& Message)>;
  // Run on the connection's thread with a whole message: the reason it is refused, or empty to take it.
  using TCheck = std::function<std::string(const std::string& Bytes)>;

  TTopographyReceiver(THandOver HandOver, TReport Report, QObject* Parent = nullptr);
  ~TTopographyReceiver() override;

  // Listens on 127.0.0.1:Port (0: any free port); False when the port cannot be taken.
  bool Start(quint16 Port);
  // Stops listening, ends every connection and waits for their threads.
  void Stop();
  // Idle time-out of the connections (tests shorten it).
  std::chrono::milliseconds IdleTimeout = TopographyIdleTimeout;
  std::size_t Cap = TopographyMessageCap;
  TMessageDeadline Deadline;
  int MaxConnections = TopographyConnectionCap;
  // The check of each message before its hand-over (none: every message is handed over).
  TCheck Check;
  // Hand-overs waiting for the GUI thread.
  std::size_t PendingCount() const;

 protected:
  void incomingConnection(qintptr SocketDescriptor) override;

 private:
  struct TState;
  void Drain();
  void ShowReport(const std::string& Message);
  std::shared_ptr<TState> FState;
  THandOver FHandOver;
  TReport FReport;
  bool FProcessing = false;
  bool FReporting = false;
  // While connections wait, they are looked at again now and then: their peers' bytes keep coming, and no thread
  // may end to decide them.
  QTimer FWaitingRetry;
};
