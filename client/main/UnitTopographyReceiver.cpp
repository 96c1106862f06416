#include "UnitTopographyReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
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

// Appends up to Count bytes that arrive before Until to Bytes; the buffer grows with what came.
TReadExact ReadExact(int Socket, std::string& Bytes, std::size_t Count, std::chrono::milliseconds Idle,
                     TClock::time_point Until) {
  char chunk[64 * 1024];
  std::size_t got = 0;
  while (got < Count) {
    if (const TReadExact w = WaitReadable(Socket, Idle, Until); w != TReadExact::Done) return w;
    const ssize_t n = ::recv(Socket, chunk, std::min(Count - got, sizeof chunk), 0);
    if (n == 0) return TReadExact::Closed;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == ECONNRESET ? TReadExact::Closed : TReadExact::Failed;
    }
    Bytes.append(chunk, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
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

std::chrono::milliseconds TMessageDeadline::For(std::size_t Length) const {
  constexpr std::size_t MiB = 1024u * 1024u;
  return Base + PerMiB * static_cast<long>((Length + MiB - 1) / MiB);
}

TReadMessageResult ReadTopographyMessage(int Socket, std::string& Bytes, std::size_t Cap,
                                         std::chrono::milliseconds IdleTimeout, TMessageDeadline Deadline) {
  Bytes.clear();
  // Between messages the connection may be idle for IdleTimeout; the message's deadline runs from its first byte.
  switch (WaitReadable(Socket, IdleTimeout, TClock::time_point::max())) {
    case TReadExact::Done: break;
    case TReadExact::Failed: return TReadMessageResult::Failed;
    default: return TReadMessageResult::Closed;
  }
  const TClock::time_point start = TClock::now();
  std::string header;
  if (const TReadExact r = ReadExact(Socket, header, 4, IdleTimeout, start + Deadline.For(0)); r != TReadExact::Done)
    return AsResult(r);
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());
  const std::uint32_t length =
      (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) | (std::uint32_t(h[2]) << 8) | std::uint32_t(h[3]);
  if (length > Cap) return TReadMessageResult::TooLarge;
  const TReadExact r = ReadExact(Socket, Bytes, length, IdleTimeout, start + Deadline.For(length));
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
  std::mutex M;
  std::condition_variable AllEnded;
  bool Stopping = false;
  int Running = 0;
  std::vector<int> Sockets;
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

  static void Serve(std::shared_ptr<TState> S, int Socket) {
    while (true) {
      std::string bytes;
      const TReadMessageResult r = ReadTopographyMessage(Socket, bytes, S->Cap, S->Idle, S->Deadline);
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
    std::erase(S->Sockets, Socket);
    ::close(Socket);
    --S->Running;
    S->AllEnded.notify_all();
  }
};

TTopographyReceiver::TTopographyReceiver(THandOver HandOver, TReport Report, QObject* Parent)
    : QTcpServer(Parent),
      FState(std::make_shared<TState>()),
      FHandOver(std::move(HandOver)),
      FReport(std::move(Report)) {
  FState->Poster = this;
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
  }
  return listen(QHostAddress::LocalHost, Port);
}

void TTopographyReceiver::Stop() {
  close();
  std::unique_lock lock(FState->M);
  FState->Stopping = true;
  FState->Poster = nullptr;
  for (int socket : FState->Sockets) ::shutdown(socket, SHUT_RDWR);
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
  if (FState->Running >= MaxConnections) {
    Logger().LogWarn("Topography receiver: a connection beyond the ones served at once was closed");
    ::close(socket);
    return;
  }
  FState->Sockets.push_back(socket);
  ++FState->Running;
  std::thread(&TState::Serve, FState, socket).detach();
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
