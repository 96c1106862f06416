// The topography receiver over real loopback TCP: framing, the size cap, the bytes kept as sent, failures sent
// back, hand-overs one at a time, and Relayster sending a Keratron export end to end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <poll.h>

#include <filesystem>
#include <iostream>
#include <fstream>
#include <thread>

#include "ClientCoreTestSupport.h"
#include "../../fixtures/topographer/TopographerFixtures.h"
#include "UnitEyeValues.h"
#include "UnitTopographyReceiver.h"
#include "UnitWindows1252.h"

extern char** environ;

namespace {

// Runs the event loop until the condition holds (or a generous bound passes, which fails the test).
bool ProcessUntil(const std::function<bool()>& Done) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the event loop for a while, for what must have had its chance to happen.
void ProcessFor(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Whether the receiver has closed its side of the socket: readable, with nothing to read.
bool ClosedByTheReceiver(int Socket) {
  pollfd p{Socket, POLLIN, 0};
  char b;
  return ::poll(&p, 1, 0) > 0 && ::recv(Socket, &b, 1, MSG_DONTWAIT) <= 0;
}

std::string Frame(const std::string& Bytes, std::uint32_t Announced = UINT32_MAX) {
  const std::uint32_t n = htonl(Announced == UINT32_MAX ? static_cast<std::uint32_t>(Bytes.size()) : Announced);
  return std::string(reinterpret_cast<const char*>(&n), 4) + Bytes;
}

int Connect(int Port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(Port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

void SendAll(int Socket, const std::string& Bytes) {
  std::size_t sent = 0;
  while (sent < Bytes.size()) {
    const ssize_t n = ::send(Socket, Bytes.data() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    sent += static_cast<std::size_t>(n);
  }
}

class ReceiverTest : public ::testing::Test {
 protected:
  ReceiverTest() : Runtime("XDG_RUNTIME_DIR", Home.Path.string()) {}
  void SetUp() override {
    Receiver = std::make_unique<TTopographyReceiver>(
        [this](const std::string& Path) {
          ++Depth;
          MaxDepth = std::max(MaxDepth, Depth);
          struct stat st {};
          ASSERT_EQ(::stat(Path.c_str(), &st), 0);
          EXPECT_EQ(st.st_mode & 0777, 0600u);
          EXPECT_TRUE(Path.ends_with(".xml"));
          Received.push_back(ReadAll(Path));
          std::filesystem::remove(Path);
          if (During) During(Path);
          --Depth;
          if (Throw) throw std::runtime_error("pas une topographie");
        },
        [this](const std::string& Message) { Reports.push_back(Message); });
    Receiver->Cap = 4096;
    ASSERT_TRUE(Receiver->Start(0));
    Port = Receiver->serverPort();
  }

  // The receiver restarted with one place, held by a peer that announced Announce and sends no more; the peer's
  // socket is returned once the receiver has served it.
  int HoldTheOnlyPlace(const std::string& Announce) {
    Receiver->Stop();
    Receiver->MaxConnections = 1;
    EXPECT_TRUE(Receiver->Start(0));
    Port = Receiver->serverPort();
    const int slow = Connect(Port);
    EXPECT_GE(slow, 0);
    SendAll(slow, Announce);
    ProcessFor(200);
    return slow;
  }

  TTempDir Home;
  TScopedEnv Runtime;
  std::unique_ptr<TTopographyReceiver> Receiver;
  int Port = 0;
  std::vector<std::string> Received, Reports;
  std::function<void(const std::string&)> During;
  bool Throw = false;
  int Depth = 0, MaxDepth = 0;
};

}  // namespace

TEST_F(ReceiverTest, FramingOverALoopbackSocket) {
  struct TCase {
    const char* Name;
    std::string Wire;
    std::vector<std::string> Expected;
    bool Reported;
  };
  const std::vector<TCase> cases = {
      {"one message", Frame("<Dossier/>"), {"<Dossier/>"}, false},
      {"two on one connection", Frame("<A/>") + Frame("<B/>"), {"<A/>", "<B/>"}, false},
      {"a length prefix, then close", Frame("", 300), {}, false},
      {"cut off inside the message", Frame("<Dossier>", 300), {}, false},
      {"over the cap", Frame(std::string(10, 'x'), 5000), {}, true},
      {"nothing at all", std::string(), {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Received.clear();
    Reports.clear();
    const int s = Connect(Port);
    ASSERT_GE(s, 0);
    SendAll(s, c.Wire);
    ::shutdown(s, SHUT_WR);
    // The connection ends when the receiver closes its side.
    std::atomic<bool> ended = false;
    std::thread waiter([&] {
      char b;
      while (::recv(s, &b, 1, 0) > 0) {
      }
      ended = true;
    });
    ASSERT_TRUE(ProcessUntil([&] { return ended.load() && Received.size() == c.Expected.size(); }));
    waiter.join();
    ::close(s);
    if (c.Reported) {
      ASSERT_TRUE(ProcessUntil([&] { return !Reports.empty(); }));
    }
    QApplication::processEvents();
    EXPECT_EQ(Received, c.Expected);
    EXPECT_EQ(!Reports.empty(), c.Reported);
  }
}

TEST_F(ReceiverTest, AccentedBytesArriveAsSentAndReadBackOnce) {
  TEyeValues sent;
  sent.Patient.LastName = "Hélène";
  sent.Patient.FirstName = "Anaïs";
  const std::string bytes = Utf8ToWindows1252(sent.LXmlStr());
  ASSERT_NE(bytes.find("H\xE9l\xE8ne"), std::string::npos);
  std::string readBack;
  During = [&](const std::string&) {};
  Receiver = std::make_unique<TTopographyReceiver>(
      [&](const std::string& Path) {
        Received.push_back(ReadAll(Path));
        TEyeValues v;
        v.LdXMLFromText(Path, true);
        readBack = v.Patient.LastName + " " + v.Patient.FirstName;
        std::filesystem::remove(Path);
      },
      [](const std::string&) {});
  ASSERT_TRUE(Receiver->Start(0));
  const int s = Connect(Receiver->serverPort());
  SendAll(s, Frame(bytes));
  ASSERT_TRUE(ProcessUntil([&] { return !Received.empty(); }));
  ::close(s);
  EXPECT_EQ(Received[0], bytes);
  EXPECT_EQ(readBack, "Hélène Anaïs");
}

TEST_F(ReceiverTest, AFailedImportIsReportedAndEndsTheConnection) {
  Throw = true;
  const int s = Connect(Port);
  SendAll(s, Frame("<A/>") + Frame("<B/>"));
  ASSERT_TRUE(ProcessUntil([&] { return !Reports.empty(); }));
  ::close(s);
  EXPECT_EQ(Reports, std::vector<std::string>{"pas une topographie"});
  EXPECT_EQ(Received, std::vector<std::string>{"<A/>"});
}

// A second sender arrives while the first hand-over's dialog runs its own event loop: it waits, and runs after.
TEST_F(ReceiverTest, TwoConcurrentSendersAreQueued) {
  int second = -1;
  During = [&](const std::string&) {
    if (second >= 0) return;
    During = nullptr;
    second = Connect(Port);
    SendAll(second, Frame("<second/>"));
    // A modal dialog's loop: the second message reaches the queue meanwhile but is not run inside it.
    ASSERT_TRUE(ProcessUntil([&] { return Receiver->PendingCount() == 1; }));
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(Received.size(), 1u);
  };
  const int first = Connect(Port);
  SendAll(first, Frame("<first/>"));
  ASSERT_TRUE(ProcessUntil([&] { return Received.size() == 2; }));
  EXPECT_EQ(Received, (std::vector<std::string>{"<first/>", "<second/>"}));
  EXPECT_EQ(MaxDepth, 1);
  ::close(first);
  ::close(second);
}

TEST_F(ReceiverTest, StoppingEndsTheListener) {
  Receiver->Stop();
  EXPECT_LT(Connect(Port), 0);
}

// The real Relayster of dist/keratron, run as Keratron Scout starts it, sends to this receiver.
namespace {

// Relayster, the real program, sending the Keratron fixture's export to the receiver on Port; the wearer's name
// read from what was handed over ("" when nothing was), its exit status, and the time from its start to the
// hand-over.
struct TRelaysterSend {
  std::string Name;
  int Status = -1;
  qint64 Ms = -1;
};

TRelaysterSend SendWithRelayster(const std::filesystem::path& Home, int Port,
                                 std::unique_ptr<TTopographyReceiver>& Receiver, std::vector<std::string>& Reports,
                                 const std::function<void()>& BeforeSending = {}) {
  // Shared with the hand-over, which the receiver keeps after this returns.
  auto shared = std::make_shared<TRelaysterSend>();
  TRelaysterSend& sent = *shared;
  auto t = std::make_shared<QElapsedTimer>();
  const std::filesystem::path program = std::filesystem::path(TESSALUNE_DIST_DIR) / "keratron" / "Relayster";
  TScopedEnv data("XDG_DATA_HOME", (Home / "data").string());
  TScopedEnv port("TESSALUNE_TOPO_PORT", std::to_string(Port));
  TScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
  const auto folder = Home / "data" / "Ostrevane" / "Tessalune" / "keratron";
  std::filesystem::create_directories(folder);
  fixtures::TKeratronFixture{}.Write(folder);
  Receiver = std::make_unique<TTopographyReceiver>(
      [shared, t](const std::string& Path) {
        TEyeValues v;
        v.LdXMLFromText(Path, true);
        shared->Name = v.Patient.LastName;
        shared->Ms = t->elapsed();
        std::filesystem::remove(Path);
      },
      [&](const std::string& Message) { Reports.push_back(Message); });
  EXPECT_TRUE(Receiver->Start(static_cast<quint16>(Port)));
  if (BeforeSending) BeforeSending();
  std::string p = program.string();
  char* argv[] = {p.data(), nullptr};
  pid_t pid = 0;
  t->start();
  EXPECT_EQ(posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ), 0);
  if (pid <= 0) return sent;
  int status = -1;
  if (!ProcessUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
    // Refused, it waits on its message for the practitioner.
    ADD_FAILURE() << "Relayster did not end";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return sent;
  }
  sent.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (sent.Status == 0) {
    EXPECT_TRUE(ProcessUntil([&] { return !sent.Name.empty(); }));
  }
  return sent;
}

bool RelaysterBuilt() {
  return std::filesystem::exists(std::filesystem::path(TESSALUNE_DIST_DIR) / "keratron" / "Relayster");
}

}  // namespace

TEST_F(ReceiverTest, RelaysterSendsAKeratronExport) {
  if (!RelaysterBuilt()) GTEST_SKIP() << "Relayster not built";
  Receiver->Stop();
  const TRelaysterSend sent = SendWithRelayster(Home.Path, Port, Receiver, Reports);
  EXPECT_EQ(sent.Status, 0);
  EXPECT_EQ(sent.Name, "Dupont");
  EXPECT_TRUE(Reports.empty());
}

// Four local peers announce the largest message and drip a byte now and then, each opened again as soon as it is
// closed: a real sender is served all the same, at once.
TEST_F(ReceiverTest, ADripFloodLeavesThePortToARealSender) {
  if (!RelaysterBuilt()) GTEST_SKIP() << "Relayster not built";
  Receiver->Stop();
  std::atomic<bool> ends = false;
  std::atomic<int> opened = 0;
  std::thread flood;
  const auto dripping = [&] {
    const std::string announce = Frame("", TopographyMessageCap);
    std::vector<int> peers(TopographyConnectionCap, -1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // bounded whatever happens
    auto last = std::chrono::steady_clock::now();
    while (!ends && std::chrono::steady_clock::now() < until) {
      const bool drip = std::chrono::steady_clock::now() - last > std::chrono::milliseconds(500);
      if (drip) last = std::chrono::steady_clock::now();
      for (int& s : peers) {
        if (s >= 0 && ClosedByTheReceiver(s)) {  // opened again
          ::close(s);
          s = -1;
        }
        if (s < 0 && (s = Connect(Port)) >= 0) {
          ++opened;
          (void)::send(s, announce.data(), announce.size(), MSG_NOSIGNAL);
        } else if (s >= 0 && drip) {
          (void)::send(s, "x", 1, MSG_NOSIGNAL);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int s : peers) ::close(s);
  };
  // The flood holds every connection served at once before the sender comes.
  const TRelaysterSend sent = SendWithRelayster(Home.Path, Port, Receiver, Reports, [&] {
    flood = std::thread(dripping);
    ProcessFor(1000);
  });
  ends = true;
  flood.join();
  std::cout << "[ figure ] Relayster under the drip flood: exit " << sent.Status << ", served in " << sent.Ms
            << " ms\n";
  EXPECT_EQ(sent.Status, 0);
  EXPECT_EQ(sent.Name, "Dupont");
  EXPECT_GE(opened, TopographyConnectionCap);
}

// One place, held by a peer that announced a message and sends no more. A flood peer and a real sender then
// come in the same moment: the flood peer takes the slow peer's place, and the sender, which finds the slow peer's
// thread not ended yet, waits for it instead of being closed with its message unread, then takes the flood peer's
// place since its message is all there.
TEST_F(ReceiverTest, ASenderThatComesBeforeADroppedConnectionHasEndedWaitsAndIsServed) {
  const std::string announce = Frame("", 4000);
  const int slow = HoldTheOnlyPlace(announce);
  ASSERT_GE(slow, 0);
  const int port = Port;
  // Both are accepted in one turn of the event loop, before the slow peer's thread can have ended.
  const int flood = Connect(port);
  ASSERT_GE(flood, 0);
  SendAll(flood, announce);
  const int sender = Connect(port);
  ASSERT_GE(sender, 0);
  SendAll(sender, Frame("<Dossier/>"));
  ::close(sender);
  EXPECT_TRUE(ProcessUntil([&] { return !Received.empty(); }));
  EXPECT_EQ(Received, std::vector<std::string>{"<Dossier/>"});
  for (const int s : {slow, flood}) {
    EXPECT_TRUE(ProcessUntil([&] { return ClosedByTheReceiver(s); }))
        << "the slow and the flood peers give their place";
    ::close(s);
  }
  EXPECT_TRUE(Reports.empty());
}

// A sender between its connect and its first write has sent nothing yet, while flood peers waiting beside it have
// sent their length: it is not the one closed to keep the waiting connections few, and its message is served.
TEST_F(ReceiverTest, ASenderThatHasNotWrittenYetIsNotClosedForWaitingFloodPeers) {
  const std::string announce = Frame("", 4000);
  const int slow = HoldTheOnlyPlace(announce);
  ASSERT_GE(slow, 0);
  const int port = Port;
  // Accepted in one turn of the event loop: the first flood peer takes the slow peer's place, the second waits for
  // the slow peer's thread, and so does the sender, which has not written yet.
  std::vector<int> flood;
  for (int i = 0; i < 2; ++i) {
    flood.push_back(Connect(port));
    ASSERT_GE(flood.back(), 0);
    SendAll(flood.back(), announce);
  }
  const int sender = Connect(port);
  ASSERT_GE(sender, 0);
  ProcessFor(100);
  EXPECT_FALSE(ClosedByTheReceiver(sender)) << "the sender was closed";
  SendAll(sender, Frame("<Dossier/>"));
  ::close(sender);
  EXPECT_TRUE(ProcessUntil([&] { return !Received.empty(); }));
  EXPECT_EQ(Received, std::vector<std::string>{"<Dossier/>"});
  ::close(slow);
  for (const int s : flood) ::close(s);
  EXPECT_TRUE(Reports.empty());
}

TEST_F(ReceiverTest, AnIdleConnectionIsClosed) {
  Receiver->Stop();
  Receiver->IdleTimeout = std::chrono::milliseconds(50);
  ASSERT_TRUE(Receiver->Start(0));
  const int s = Connect(Receiver->serverPort());
  ASSERT_GE(s, 0);
  std::atomic<bool> closed = false;
  std::thread waiter([&] {
    char b;
    closed = ::recv(s, &b, 1, 0) == 0;  // the receiver closed its side
  });
  EXPECT_TRUE(ProcessUntil([&] { return closed.load(); }));
  waiter.join();
  ::close(s);
  EXPECT_TRUE(Received.empty());
}

namespace {

// The resident memory of this process, in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

// Sixteen peers each announce 64 MiB and send 2 MiB of it: a few are served and the others closed at once, and the
// memory grows with what came, not with what was announced.
TEST_F(ReceiverTest, ManyConnectionsAnnouncingTheLargestMessageKeepTheClientSmall) {
  Receiver->Stop();
  Receiver->Cap = TopographyMessageCap;
  ASSERT_TRUE(Receiver->Start(0));
  const long before = ResidentKiB();
  const std::string part(2u << 20, 'x');
  std::vector<int> sockets;
  std::atomic<bool> sent = false;
  const int port = Receiver->serverPort();
  // The peers send from a thread of their own: the receiver takes connections in the event loop.
  std::thread peers([&] {
    for (int i = 0; i < 16; ++i) {
      const int s = Connect(port);
      if (s < 0) continue;
      // The peers beyond the ones served see their connection closed; their sends then fail.
      const std::string wire = Frame("", TopographyMessageCap) + part;
      std::size_t done = 0;
      while (done < wire.size()) {
        const ssize_t n = ::send(s, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      sockets.push_back(s);
    }
    sent = true;
  });
  ASSERT_TRUE(ProcessUntil([&] { return sent.load(); }));
  peers.join();
  ASSERT_EQ(sockets.size(), 16u);
  // The receiver never writes: a socket that reads an end or an error was closed by it. Looked at until the count
  // is reached, as a loaded machine takes its time to accept and close them.
  const auto closedByTheReceiver = [&] {
    int closed = 0;
    for (int s : sockets)
      if (ClosedByTheReceiver(s)) ++closed;
    return closed;
  };
  EXPECT_TRUE(ProcessUntil([&] { return closedByTheReceiver() >= 16 - TopographyConnectionCap; }));
  ProcessFor(300);
  const long grown = ResidentKiB() - before;
  EXPECT_EQ(closedByTheReceiver(), 16 - TopographyConnectionCap);
  for (int s : sockets) ::close(s);
  EXPECT_LT(grown, 64L * 1024) << "grew by " << grown << " KiB";
  EXPECT_TRUE(Received.empty());
}

// A peer that sends a byte now and then, never idle long enough to be closed, is cut at the message's deadline.
TEST_F(ReceiverTest, ASlowSenderIsCutAtTheDeadline) {
  Receiver->Stop();
  Receiver->Deadline = {std::chrono::milliseconds(300), std::chrono::milliseconds(100)};
  ASSERT_TRUE(Receiver->Start(0));
  // Timed from before the connection: the receiver's own clock starts later, whatever the machine's load.
  QElapsedTimer t;
  t.start();
  const int s = Connect(Receiver->serverPort());
  ASSERT_GE(s, 0);
  const std::string wire = Frame(std::string(100, 'x'));
  bool cut = false;
  for (std::size_t i = 0; i < wire.size() && !cut; ++i) {
    // A send refused means the receiver has already closed the connection: cut as well.
    if (::send(s, wire.data() + i, 1, MSG_NOSIGNAL) != 1) {
      cut = true;
      break;
    }
    QElapsedTimer pace;
    pace.start();
    while (pace.elapsed() < 40) QApplication::processEvents(QEventLoop::AllEvents, 5);
    cut = ClosedByTheReceiver(s);  // closed, or reset
  }
  const qint64 elapsed = t.elapsed();
  ::close(s);
  EXPECT_TRUE(cut) << "the whole message went through in " << elapsed << " ms";
  // 300 ms, plus 100 ms for the MiB begun, and the pace of the sender.
  EXPECT_GE(elapsed, 380);
  QApplication::processEvents();
  EXPECT_TRUE(Received.empty());
  EXPECT_TRUE(Reports.empty());
}

TEST(MessageDeadline, GrowsWithTheMiBReceived) {
  const TMessageDeadline d;
  EXPECT_EQ(d.For(0), std::chrono::milliseconds(10000));
  EXPECT_EQ(d.For(1), std::chrono::milliseconds(11000));
  EXPECT_EQ(d.For(1u << 20), std::chrono::milliseconds(11000));
  EXPECT_EQ(d.For((1u << 20) + 1), std::chrono::milliseconds(12000));
  EXPECT_EQ(d.For(TopographyMessageCap), std::chrono::milliseconds(74000));
}
