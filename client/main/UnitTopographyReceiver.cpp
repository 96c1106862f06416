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
#include <vector>

#include "UnitLog.h"
#include "XdgFolders.h"

namespace {

enum class TReadExact { Done, Closed, Failed };

TReadExact ReadExact(int Socket, char* Buffer, std::size_t Count, std::chrono::milliseconds Idle) {
  std::size_t got = 0;
  while (got < Count) {
    pollfd p{Socket, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(Idle.count()));
    if (ready == 0) return TReadExact::Closed;  // idle too long: the connection is given up
    if (ready < 0) {
      if (errno == EINTR) continue;
      return TReadExact::Failed;
    }
    const ssize_t n = ::recv(Socket, Buffer + got, Count - got, 0);
    if (n == 0) return TReadExact::Closed;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == ECONNRESET ? TReadExact::Closed : TReadExact::Failed;
    }
    got += static_cast<std::size_t>(n);
  }
  return TReadExact::Done;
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

TReadMessageResult ReadTopographyMessage(int Socket, std::string& Bytes, std::size_t Cap,
                                         std::chrono::milliseconds IdleTimeout) {
  Bytes.clear();
  unsigned char header[4];
  switch (ReadExact(Socket, reinterpret_cast<char*>(header), 4, IdleTimeout)) {
    case TReadExact::Closed: return TReadMessageResult::Closed;
    case TReadExact::Failed: return TReadMessageResult::Failed;
    case TReadExact::Done: break;
  }
  const std::uint32_t length = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                               (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
  if (length > Cap) return TReadMessageResult::TooLarge;
  Bytes.resize(length);
  switch (ReadExact(Socket, Bytes.data(), length, IdleTimeout)) {
    case TReadExact::Closed: Bytes.clear(); return TReadMessageResult::Closed;
    case TReadExact::Failed: Bytes.clear(); return TReadMessageResult::Failed;
    case TReadExact::Done: break;
  }
  return TReadMessageResult::Message;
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

  void Report(const std::string& Message) {
    std::lock_guard lock(M);
    if (!Poster) return;
    TTopographyReceiver* receiver = Poster;
    QMetaObject::invokeMethod(
        receiver,
        [receiver, Message] {
          if (receiver->FReport) receiver->FReport(Message);
        },
        Qt::QueuedConnection);
  }

  static void Serve(std::shared_ptr<TState> S, int Socket) {
    while (true) {
      std::string bytes;
      const TReadMessageResult r = ReadTopographyMessage(Socket, bytes, S->Cap, S->Idle);
      if (r == TReadMessageResult::Closed) break;
      if (r == TReadMessageResult::TooLarge) {
        Logger().LogWarn("Topography receiver: a message above the size limit was refused");
        S->Report("Topographie refusée : le message dépasse la taille admise.");
        break;
      }
      if (r == TReadMessageResult::Failed) {
        S->Report(std::string("Topographie non reçue : ") + std::strerror(errno));
        break;
      }
      std::string path;
      try {
        path = WriteReceivedTopography(bytes);
      } catch (const std::exception& e) {
        S->Report(e.what());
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
  FState->Sockets.push_back(socket);
  ++FState->Running;
  std::thread(&TState::Serve, FState, socket).detach();
}

void TTopographyReceiver::Drain() {
  // A hand-over that arrives while one runs (inside its dialog) waits: the running one takes it afterwards.
  if (FProcessing) return;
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
      error = *e.what() ? e.what() : "error";
    } catch (...) {
      error = "error";
    }
    job.Done->set_value(error);
  }
  FProcessing = false;
}
