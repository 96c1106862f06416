#include "UnitTopographyReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <algorithm>
#include <vector>

#include "UnitCommonTypes.h"
#include "UnitLog.h"
#include "XdgFolders.h"

namespace {

using TClock = std::chrono::steady_clock;

enum class TReadExact { Done, Closed, Failed, TimedOut };

// Waits until the socket can be read: at most Idle, and never past Until. Done: readable.
TReadExact WaitReadable(int Socket, std::chrono::milliseconds Idle, TClock::time_point Until) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - TClock::now());
    if (left.count() <= 0) return TReadExact::TimedOut;
    const bool deadlineFirst = left < Idle;
    pollfd p{Socket, POLLIN, 0};
    // Rounded up, so that a wait that ends at the deadline is past it.
    const int ready = ::poll(&p, 1, static_cast<int>((deadlineFirst ? left : Idle).count()) + (deadlineFirst ? 1 : 0));
    if (ready > 0) return TReadExact::Done;
    if (ready == 0) return deadlineFirst ? TReadExact::TimedOut : TReadExact::Closed;  // idle too long: given up
    if (errno != EINTR) return TReadExact::Failed;
  }
}

// Appends up to Count bytes to Bytes, each before the time Until gives for the bytes got so far; the buffer grows
// with what came.
TReadExact ReadExact(int Socket, std::string& Bytes, std::size_t Count, std::chrono::milliseconds Idle,
                     const std::function<TClock::time_point(std::size_t)>& Until, TMessageProgress* Progress) {
  char chunk[64 * 1024];
  std::size_t got = 0;
  while (got < Count) {
    if (const TReadExact w = WaitReadable(Socket, Idle, Until(got)); w != TReadExact::Done) return w;
    const ssize_t n = ::recv(Socket, chunk, std::min(Count - got, sizeof chunk), 0);
    if (n == 0) return TReadExact::Closed;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == ECONNRESET ? TReadExact::Closed : TReadExact::Failed;
    }
    Bytes.append(chunk, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
    if (Progress) Progress->Received += static_cast<std::size_t>(n);
  }
  return TReadExact::Done;
}

TReadMessageResult AsResult(TReadExact R) {
  switch (R) {
    case TReadExact::Closed: return TReadMessageResult::Closed;
    case TReadExact::TimedOut: return TReadMessageResult::TimedOut;
    case TReadExact::Failed: break;
    case TReadExact::Done: return TReadMessageResult::Message;
  }
  return TReadMessageResult::Failed;
}

bool IsLoopbackPeer(int Socket) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  if (::getpeername(Socket, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
  if (peer.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&peer);
    return (ntohl(a->sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&peer);
    if (IN6_IS_ADDR_LOOPBACK(&a->sin6_addr)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a->sin6_addr) && a->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace

std::chrono::milliseconds TMessageDeadline::For(std::size_t Received) const {
  constexpr std::size_t MiB = 1024u * 1024u;
  return Base + PerMiB * static_cast<long>((Received + MiB - 1) / MiB);
}

TReadMessageResult ReadTopographyMessage(int Socket, std::string& Bytes, std::size_t Cap,
                                         std::chrono::milliseconds IdleTimeout, TMessageDeadline Deadline, bool First,
                                         TMessageProgress* Progress) {
  Bytes.clear();
  const TClock::time_point called = TClock::now();
  if (Progress) {
    Progress->Received = 0;
    Progress->Since = std::chrono::duration_cast<std::chrono::nanoseconds>(called.time_since_epoch()).count();
  }
  // Between messages the connection may be idle for IdleTimeout; a new connection must send its length at once.
  switch (
      WaitReadable(Socket, First ? std::min(IdleTimeout, Deadline.Length) : IdleTimeout, TClock::time_point::max())) {
    case TReadExact::Done: break;
    case TReadExact::Failed: return TReadMessageResult::Failed;
    default: return TReadMessageResult::Closed;
  }
  // The message's deadline runs from its first byte.
  const TClock::time_point start = TClock::now();
  const TClock::time_point lengthBy = (First ? called : start) + Deadline.Length;
  std::string header;
  if (const TReadExact r = ReadExact(
          Socket, header, 4, IdleTimeout, [&](std::size_t) { return lengthBy; }, Progress);
      r != TReadExact::Done)
    return r == TReadExact::TimedOut ? TReadMessageResult::Closed : AsResult(r);
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());
  const std::uint32_t length =
      (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) | (std::uint32_t(h[2]) << 8) | std::uint32_t(h[3]);
  if (length > Cap) return TReadMessageResult::TooLarge;
  const TReadExact r = ReadExact(
      Socket, Bytes, length, IdleTimeout, [&](std::size_t Got) { return start + Deadline.For(Got); }, Progress);
  if (r != TReadExact::Done) {
    Bytes.clear();
    Bytes.shrink_to_fit();
  }
  return AsResult(r);
}

std::string WriteReceivedTopography(const std::string& Bytes) {
  const std::filesystem::path folder = XdgRuntimeDir() / "tessalune-received";
  EnsureFolder(folder, 0700);
  std::string pattern = (folder / "topography-XXXXXX.xml").string();
  // mkstemps creates the file exclusively, mode 0600.
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) throw std::runtime_error("cannot create the received file: " + std::string(std::strerror(errno)));
  std::size_t written = 0;
  while (written < Bytes.size()) {
    const ssize_t n = ::write(fd, Bytes.data() + written, Bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(pattern.c_str());
      throw std::runtime_error("cannot write the received file: " + reason);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    ::unlink(pattern.c_str());
    throw std::runtime_error("cannot write the received file");
  }
  return pattern;
}

// Everything the connection threads touch: it outlives the receiver when a thread still runs.
struct TTopographyReceiver::TState {
  struct TJob {
    std::string Path;
    std::shared_ptr<std::promise<std::string>> Done;
  };
  // One served connection: whether it is reading a message (else checking or handing one over), and whether it
  // was dropped for a newer one.
  struct TConnection {
    int Socket = -1;
    bool Reading = true;
    bool First = true;  // reading its first message
    bool Dropped = false;
    TMessageProgress Progress;
  };
  std::mutex M;
  std::condition_variable AllEnded;
  bool Stopping = false;
  int Running = 0;
  std::vector<std::shared_ptr<TConnection>> Connections;
  // Connections that came while the threads of dropped ones had not ended yet, with when they came: decided as
  // soon as a thread ends.
  struct TWaiting {
    int Socket = -1;
    std::int64_t Since = 0;
  };
  std::vector<TWaiting> Waiting;
  int MaxConnections = TopographyConnectionCap;
  std::deque<TJob> Queue;
  // The receiver, for posting to the GUI thread; null once it stops.
  TTopographyReceiver* Poster = nullptr;
  std::size_t Cap = TopographyMessageCap;
  std::chrono::milliseconds Idle = TopographyIdleTimeout;
  TMessageDeadline Deadline;
  TCheck Check;
  // One check at a time: a check holds a few copies of its message.
  std::mutex Checking;

  void Report(const std::string& Message) {
    std::lock_guard lock(M);
    if (!Poster) return;
    TTopographyReceiver* receiver = Poster;
    QMetaObject::invokeMethod(
        receiver, [receiver, Message] { receiver->ShowReport(Message); }, Qt::QueuedConnection);
  }

  // The connection a new one is served in place of: of those reading, the slowest of the ones below a MiB a
  // second since their message was awaited (a kept connection idle between messages is one), else the oldest of
  // the new ones that have not sent their length yet. A connection that has sent nothing is left its first
  // moments. Under M.
  std::shared_ptr<TConnection> Slowest() const {
    constexpr double MiB = 1024.0 * 1024.0;
    constexpr double Grace = 0.05;  // seconds
    const double minimum = MiB / std::chrono::duration<double>(Deadline.PerMiB).count();
    const std::int64_t now = Now();
    std::shared_ptr<TConnection> slowest, silent;
    double slowestRate = 0;
    for (const auto& c : Connections) {
      if (!c->Reading || c->Dropped) continue;
      const double seconds = static_cast<double>(now - c->Progress.Since.load()) / 1e9;
      // Bytes the peer sent that its thread has not read yet count as received: a sender whose message already
      // waits in the socket, but whose thread was not scheduled yet, is neither silent nor slow. The sender does
      // not wait for an answer, so dropping it would lose its topography while it reports success.
      const std::size_t received = c->Progress.Received.load() + Unread(c->Socket);
      if (c->First && received < 4) {
        if (seconds >= Grace && (!silent || c->Progress.Since.load() < silent->Progress.Since.load())) silent = c;
        continue;
      }
      if (received == 0 && seconds < Grace) continue;
      const double rate = static_cast<double>(received) / std::max(seconds, 1e-3);
      if (rate < minimum && (!slowest || rate < slowestRate)) {
        slowest = c;
        slowestRate = rate;
      }
    }
    return slowest ? slowest : silent;
  }

  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
  }

  // Bytes a peer has sent that were not read yet.
  static std::size_t Unread(int Socket) {
    int pending = 0;
    if (::ioctl(Socket, FIONREAD, &pending) != 0 || pending < 0) pending = 0;
    return static_cast<std::size_t>(pending);
  }

  int Served() const {
    return static_cast<int>(
        std::count_if(Connections.begin(), Connections.end(), [](const auto& c) { return !c->Dropped; }));
  }

  // Serves the socket on a thread of its own. Under M.
  static void Begin(const std::shared_ptr<TState>& S, int Socket, std::int64_t Since) {
    auto connection = std::make_shared<TConnection>();
    connection->Socket = Socket;
    connection->Progress.Since = Since;
    S->Connections.push_back(connection);
    ++S->Running;
    std::thread(&TState::Serve, S, connection).detach();
  }

  // Whether the peer closed its side and left nothing to read: a connection that can bring no message.
  static bool Gone(int Socket) {
    pollfd p{Socket, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 && Unread(Socket) == 0;
  }

  // Serves the waiting connections while there is room, the one whose peer has sent the most first: a real
  // sender's message is already there, a flood's is a few bytes. Room is a free place, or the place of the slowest
  // connection once the threads of the dropped ones have ended. Those whose peers have gone are closed. Beyond
  // MaxConnections waiting, the one that has sent the least (the newest of those) is closed, of the ones that had
  // the time a new connection has to send its length: a sender may not have written yet when it is looked at,
  // and would lose its topography while it reports success. Those younger are closed only beyond twice as many.
  // Under M.
  static void ServeWaiting(const std::shared_ptr<TState>& S) {
    auto& waiting = S->Waiting;
    std::erase_if(waiting, [](const TWaiting& W) {
      if (!Gone(W.Socket)) return false;
      ::close(W.Socket);
      return true;
    });
    const auto mostSent = [&] {
      return std::max_element(waiting.begin(), waiting.end(),
                              [](const TWaiting& A, const TWaiting& B) { return Unread(A.Socket) < Unread(B.Socket); });
    };
    while (!waiting.empty() && !S->Stopping) {
      if (S->Served() >= S->MaxConnections) {
        if (S->Running >= 2 * S->MaxConnections) break;
        const auto slowest = S->Slowest();
        if (!slowest) break;
        slowest->Dropped = true;
        ::shutdown(slowest->Socket, SHUT_RDWR);
      }
      const auto next = mostSent();
      const TWaiting w = *next;
      waiting.erase(next);
      Begin(S, w.Socket, w.Since);
    }
    const std::int64_t settled =
        Now() - std::chrono::duration_cast<std::chrono::nanoseconds>(S->Deadline.Length).count();
    while (static_cast<int>(waiting.size()) > S->MaxConnections) {
      const bool evenYoung = static_cast<int>(waiting.size()) > 2 * S->MaxConnections;
      auto least = waiting.end();
      std::size_t leastSent = 0;
      for (auto w = waiting.begin(); w != waiting.end(); ++w) {
        if (!evenYoung && w->Since > settled) continue;
        const std::size_t sent = Unread(w->Socket);
        if (least == waiting.end() || sent < leastSent || (sent == leastSent && w->Since > least->Since)) {
          least = w;
          leastSent = sent;
        }
      }
      if (least == waiting.end()) break;
      Logger().LogWarn("Topography receiver: a connection beyond the ones served at once was closed");
      ::close(least->Socket);
      waiting.erase(least);
    }
  }

  // Whether the connection was dropped meanwhile.
  bool SetReading(TConnection& C, bool Reading, bool First) {
    std::lock_guard lock(M);
    C.Reading = Reading;
    C.First = First;
    return C.Dropped;
  }

  static void Serve(std::shared_ptr<TState> S, std::shared_ptr<TConnection> C) {
    const int Socket = C->Socket;
    for (bool first = true;; first = false) {
      std::string bytes;
      (void)S->SetReading(*C, true, first);
      const TReadMessageResult r =
          ReadTopographyMessage(Socket, bytes, S->Cap, S->Idle, S->Deadline, first, &C->Progress);
      if (S->SetReading(*C, false, false)) {
        Logger().LogWarn("Topography receiver: a connection sending too slowly made room for a new one");
        break;
      }
      if (r == TReadMessageResult::Closed) break;
      if (r == TReadMessageResult::TimedOut) {
        Logger().LogWarn("Topography receiver: a message that did not arrive within its deadline was dropped");
        break;
      }
      if (r == TReadMessageResult::TooLarge) {
        Logger().LogWarn("Topography receiver: a message above the size limit was refused");
        S->Report(TranslateConstant("TopographyRefusedTooLarge"));
        break;
      }
      if (r == TReadMessageResult::Failed) {
        Logger().LogWarn(std::string("Topography receiver: the message could not be read: ") + std::strerror(errno));
        S->Report(TranslateConstant("TopographyNotReceived"));
        break;
      }
      if (S->Check) {
        std::string refusal;
        try {
          std::lock_guard one(S->Checking);
          refusal = S->Check(bytes);
        } catch (const std::exception& e) {
          refusal = e.what();
        }
        if (!refusal.empty()) {
          Logger().LogWarn("Topography receiver: a message was refused: " + refusal);
          S->Report(refusal);
          break;
        }
      }
      std::string path;
      try {
        path = WriteReceivedTopography(bytes);
      } catch (const std::exception& e) {
        Logger().LogError(std::string("Topography receiver: ") + e.what());
        S->Report(TranslateConstant("TopographyNotStored"));
        break;
      }
      auto done = std::make_shared<std::promise<std::string>>();
      std::future<std::string> outcome = done->get_future();
      {
        std::lock_guard lock(S->M);
        if (S->Stopping || !S->Poster) {
          std::error_code ec;
          std::filesystem::remove(path, ec);
          break;
        }
        S->Queue.push_back({path, done});
        TTopographyReceiver* receiver = S->Poster;
        QMetaObject::invokeMethod(
            receiver, [receiver] { receiver->Drain(); }, Qt::QueuedConnection);
      }
      std::string error;
      try {
        error = outcome.get();
      } catch (const std::future_error&) {
        break;
      }
      if (!error.empty()) {
        S->Report(error);
        break;
      }
    }
    std::lock_guard lock(S->M);
    std::erase(S->Connections, C);
    ::close(Socket);
    --S->Running;
    ServeWaiting(S);
    S->AllEnded.notify_all();
  }
};

TTopographyReceiver::TTopographyReceiver(THandOver HandOver, TReport Report, QObject* Parent)
    : QTcpServer(Parent),
      FState(std::make_shared<TState>()),
      FHandOver(std::move(HandOver)),
      FReport(std::move(Report)) {
  FState->Poster = this;
  FWaitingRetry.setSingleShot(true);
  FWaitingRetry.setInterval(50);
  connect(&FWaitingRetry, &QTimer::timeout, this, [this] {
    std::lock_guard lock(FState->M);
    TState::ServeWaiting(FState);
    if (!FState->Waiting.empty()) FWaitingRetry.start();
  });
}

TTopographyReceiver::~TTopographyReceiver() { Stop(); }

bool TTopographyReceiver::Start(quint16 Port) {
  {
    std::lock_guard lock(FState->M);
    FState->Stopping = false;
    FState->Poster = this;
    FState->Cap = Cap;
    FState->Idle = IdleTimeout;
    FState->Deadline = Deadline;
    FState->Check = Check;
    FState->MaxConnections = MaxConnections;
  }
  return listen(QHostAddress::LocalHost, Port);
}

void TTopographyReceiver::Stop() {
  close();
  FWaitingRetry.stop();
  std::unique_lock lock(FState->M);
  FState->Stopping = true;
  FState->Poster = nullptr;
  for (const auto& c : FState->Connections) ::shutdown(c->Socket, SHUT_RDWR);
  for (const auto& w : FState->Waiting) ::close(w.Socket);
  FState->Waiting.clear();
  for (auto& job : FState->Queue) {
    std::error_code ec;
    std::filesystem::remove(job.Path, ec);
    job.Done->set_value("stopped");
  }
  FState->Queue.clear();
  // Inside a running hand-over its thread waits for us: the threads finish on their own then.
  if (!FProcessing) FState->AllEnded.wait(lock, [this] { return FState->Running == 0; });
}

std::size_t TTopographyReceiver::PendingCount() const {
  std::lock_guard lock(FState->M);
  return FState->Queue.size();
}

void TTopographyReceiver::incomingConnection(qintptr SocketDescriptor) {
  const int socket = static_cast<int>(SocketDescriptor);
  if (!IsLoopbackPeer(socket)) {
    Logger().LogWarn("Topography receiver: a connection from another machine was refused");
    ::close(socket);
    return;
  }
  std::lock_guard lock(FState->M);
  if (FState->Stopping) {
    ::close(socket);
    return;
  }
  // All taken and none slow: closed. The threads of dropped connections end within moments; until they have,
  // no more are dropped and a new connection waits for them rather than being closed, since a sender that does
  // not wait for an answer would lose its topography while it reports success.
  if (FState->Served() >= FState->MaxConnections && FState->Running < 2 * FState->MaxConnections &&
      !FState->Slowest()) {
    Logger().LogWarn("Topography receiver: a connection beyond the ones served at once was closed");
    ::close(socket);
    return;
  }
  FState->Waiting.push_back({socket, TState::Now()});
  TState::ServeWaiting(FState);
  if (!FState->Waiting.empty()) FWaitingRetry.start();
}

void TTopographyReceiver::ShowReport(const std::string& Message) {
  // One dialog at a time: a failure met while a failure dialog or a hand-over is up goes to the event log only.
  if (FReporting || FProcessing) {
    Logger().LogWarn("Topography receiver: " + Message);
    return;
  }
  FReporting = true;
  try {
    if (FReport) FReport(Message);
  } catch (...) {
    FReporting = false;
    throw;
  }
  FReporting = false;
  // The hand-overs that came meanwhile.
  Drain();
}

void TTopographyReceiver::Drain() {
  // A hand-over that arrives while one runs (inside its dialog) waits: the running one takes it afterwards; so
  // does one that arrives while a failure dialog is up.
  if (FProcessing || FReporting) return;
  FProcessing = true;
  while (true) {
    TState::TJob job;
    {
      std::lock_guard lock(FState->M);
      if (FState->Queue.empty()) break;
      job = std::move(FState->Queue.front());
      FState->Queue.pop_front();
    }
    std::string error;
    try {
      if (FHandOver) FHandOver(job.Path);
    } catch (const std::exception& e) {
      error = *e.what() ? e.what() : TranslateConstant("UnhandledException");
    } catch (...) {
      error = TranslateConstant("UnhandledException");
    }
    job.Done->set_value(error);
  }
  FProcessing = false;
}
