// The endpoint of the real server against hostile and slow clients, over raw sockets: compressed, oversized and
// length-less bodies, header floods, slow connections beside normal clients, and a shut-down with slow clients.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <zlib.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "RawConnection.h"
#include "RestEnvelope.h"
#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "WebModuleUnitVusk.h"

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

const std::string Prefix(RestPathPrefix);

// windowBits 31: gzip; -15: raw deflate. Size bytes of zeros, compressed.
std::string Compressed(size_t Size, int WindowBits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, WindowBits, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  const std::string zeros(1 << 20, '\0');
  char buffer[1 << 16];
  for (size_t done = 0; done <= Size; done += zeros.size()) {
    const bool last = done + zeros.size() > Size;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    if (last) break;
  }
  deflateEnd(&z);
  return out;
}

class EndpointBoundsTest : public ::testing::Test {
 protected:
  TTempFolder Home;
  TServerProcess Server{Home.Path};
  std::string Key;

  void SetUp() override {
    Server.Start();
    ASSERT_TRUE(Server.WaitReady()) << ReadFileBytes(Home.Path / "stderr.txt");
    Key = Server.Key();
  }
  std::string Head(const std::string& RequestLine, const std::string& Extra = {}) const {
    return RequestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + Key + "\r\n" + Extra + "\r\n";
  }
  std::string Post(const std::string& Method) const { return "POST " + Prefix + "%22" + Method + "%22"; }
  // Whether the server's resident memory comes back to within 48 MiB of Idle KiB (it is handed back once the
  // answer has gone out).
  bool MemoryReturns(long Idle) const {
    for (int i = 0; i < 100; ++i) {
      if (Server.RssKiB() - Idle < 48 * 1024) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool VersionAnswers() {
    auto r = Server.Client().Get(Prefix + "Version");
    return r && r->Status == 200;
  }
};

}  // namespace

TEST_F(EndpointBoundsTest, CompressedBodiesAreRefusedUninflated) {
  const long idle = Server.PeakRssKiB();
  struct Case {
    std::string Encoding;
    int WindowBits;
  };
  // 256 MiB of zeros in about 256 KiB: inflating either would show in the server's peak memory.
  for (const Case& c : {Case{"gzip", 31}, Case{"deflate", -15}, Case{"GZIP", 31}, Case{"br", 31}}) {
    SCOPED_TRACE(c.Encoding);
    const std::string body = Compressed(256u << 20, c.WindowBits);
    TRawConnection s(Server.Port());
    ASSERT_TRUE(s.Connected);
    s.Send(Head(Post("ExistWearer"),
                "Content-Encoding: " + c.Encoding + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
           body);
    const auto [status, answer] = s.Answer();
    EXPECT_EQ(status, 415) << answer;
    EXPECT_TRUE(ordered_json::parse(answer).at("error").is_string()) << answer;
  }
  EXPECT_LT(Server.PeakRssKiB() - idle, 32 * 1024) << "peak grew from " << idle << " KiB";
  // Identity is no encoding.
  TRawConnection s(Server.Port());
  const std::string body = R"({"Lastname":"Petit"})";
  s.Send(Head(Post("ExistWearer"),
              "Content-Encoding: identity\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
         body);
  EXPECT_EQ(s.Answer().first, 200);
}

TEST_F(EndpointBoundsTest, BodiesOverTheCapAreRefusedWithoutBeingHeld) {
  const long idle = Server.PeakRssKiB();
  // Chunked, 1 MiB a chunk, 100 MiB in all: at most the 32 MiB of the cap are ever held.
  {
    TRawConnection s(Server.Port());
    std::string request = Head(Post("ExistWearer"), "Transfer-Encoding: chunked\r\n");
    const std::string chunk = "100000\r\n" + std::string(1 << 20, ' ') + "\r\n";
    bool sent = s.Send(request);
    for (int i = 0; i < 100 && sent; ++i) sent = s.Send(chunk);
    if (sent) s.Send("0\r\n\r\n");
    const auto [status, answer] = s.Answer();
    EXPECT_EQ(status, 413) << answer;
  }
  // A length over the cap, announced: the key is checked first, and without it nothing of the body is read.
  {
    TRawConnection s(Server.Port());
    s.Send("POST " + Prefix + "%22ExistWearer%22 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 314572800\r\n\r\n");
    EXPECT_EQ(s.Answer().first, 401);
  }
  // No length and no chunks: the body is empty, whatever follows is no request.
  {
    TRawConnection s(Server.Port());
    s.Send(Head(Post("ExistWearer")) + std::string(1 << 20, '{'));
    const auto [status, answer] = s.Answer();
    EXPECT_EQ(status, 400) << answer;
  }
  EXPECT_LT(Server.PeakRssKiB() - idle, 72 * 1024) << "peak grew from " << idle << " KiB";
  EXPECT_TRUE(VersionAnswers());
}

TEST_F(EndpointBoundsTest, BodiesOfManySmallValuesAreRefusedWithinBoundedMemory) {
  // Bodies just under the size limit made of the smallest values: millions of them.
  auto filled = [](std::string Open, const std::string& Item, const std::string& Close) {
    std::string body = std::move(Open);
    body.reserve(RestBodyLimit);
    while (body.size() + 2 * Item.size() + Close.size() + 1 <= RestBodyLimit) body.append(Item).append(",");
    return body.append(Item).append(Close);
  };
  struct Case {
    std::string Name, Body;
  };
  std::vector<Case> cases{{"empty arrays", filled("[", "[]", "]")},
                          {"empty objects", filled("[", "{}", "]")},
                          {"numbers", filled("[", "0", "]")},
                          {"members", filled("{\"a\":[", "{\"b\":[]}", "]}")}};
  auto send = [&](const std::string& Body) {
    TRawConnection s(Server.Port());
    s.Send(Head(Post("ExistWearer"), "Content-Length: " + std::to_string(Body.size()) + "\r\n") + Body);
    return s.Answer();
  };
  const long idle = Server.RssKiB();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto [status, answer] = send(c.Body);
    EXPECT_EQ(status, 413) << answer.substr(0, 300);
    EXPECT_NE(answer.find("values"), std::string::npos) << answer.substr(0, 300);
    EXPECT_LT(Server.PeakRssKiB(), 200 * 1024) << "idle at " << idle << " KiB";
    EXPECT_TRUE(MemoryReturns(idle)) << Server.RssKiB() << " KiB, idle at " << idle << " KiB";
  }
  // Four at once are taken one after the other: their bodies are held, their values not all at once.
  std::vector<std::thread> senders;
  std::atomic<int> refused{0};
  for (int i = 0; i < 4; ++i)
    senders.emplace_back([&, i] {
      if (send(cases[static_cast<size_t>(i)].Body).first == 413) ++refused;
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(refused, 4);
  EXPECT_LT(Server.PeakRssKiB(), 400 * 1024) << "idle at " << idle << " KiB";
  EXPECT_TRUE(MemoryReturns(idle)) << Server.RssKiB() << " KiB, idle at " << idle << " KiB";
  EXPECT_TRUE(VersionAnswers());
}

TEST_F(EndpointBoundsTest, HeaderFloodsAreRefused) {
  const long idle = Server.PeakRssKiB();
  {
    std::string many;
    for (int i = 0; i < 200; ++i) many += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    TRawConnection s(Server.Port());
    s.Send(Head("GET " + Prefix + "GetUsersList", many));
    const auto [status, answer] = s.Answer();
    EXPECT_EQ(status, 431) << answer;
    EXPECT_TRUE(ordered_json::parse(answer).at("error").is_string()) << answer;
  }
  {
    // 64 MiB of headers: refused (or the connection closed) once the connection's memory is full.
    TRawConnection s(Server.Port());
    bool sent = s.Send("GET " + Prefix + "Version HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    const std::string line = "X-Filler: " + std::string(8000, 'a') + "\r\n";
    for (int i = 0; i < 8192 && sent; ++i) sent = s.Send(line);
    const int status = s.Answer().first;
    EXPECT_TRUE(status == 0 || status == 431 || status == 413) << status;
  }
  EXPECT_LT(Server.PeakRssKiB() - idle, 16 * 1024) << "peak grew from " << idle << " KiB";
  EXPECT_TRUE(VersionAnswers());
}

TEST_F(EndpointBoundsTest, SlowConnectionsLeaveTheOthersServed) {
  // 50 connections that stopped half-way through their headers, and 8 that stopped in their body.
  std::vector<std::unique_ptr<TRawConnection>> slow;
  for (int i = 0; i < 50; ++i) {
    slow.push_back(std::make_unique<TRawConnection>(Server.Port()));
    slow.back()->Send("GET " + Prefix + "GetUsersList HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<TRawConnection>(Server.Port()));
    slow.back()->Send(Head(Post("ExistWearer"), "Content-Length: 1000\r\n") + "{\"Lastname\":");
  }
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([&] {
      auto c = Server.Client();
      c.SetReadTimeout(std::chrono::seconds(5));
      const THttpHeaders auth{{"Authorization", "Bearer " + Key}};
      for (int i = 0; i < 50; ++i)
        if (auto r = c.Get(Prefix + "GetUsersList", auth); r && r->Status == 200) ++answered;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered, 400);
}

TEST_F(EndpointBoundsTest, StationsHoldingManyIdleConnectionsLeaveRoomForOthers) {
  // Stations of the LAN open idle connections (as many as one address may hold) and open them again as soon as
  // they are closed: two holding 256 each, six holding 96 each, more than the slots of the whole endpoint.
  struct Case {
    std::vector<const char*> From;
    int Each;
  };
  const std::vector<Case> cases{{{"127.0.0.2", "127.0.0.3"}, 256},
                                {{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}, 96}};
  auto open = [&](const char* From) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, From, &a.sin_addr);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(static_cast<uint16_t>(Server.Port()));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.From.size()) + " stations x " + std::to_string(c.Each));
    std::atomic<bool> ends{false};
    std::vector<std::thread> hogs;
    for (const char* from : c.From)
      hogs.emplace_back([&, from] {
        std::vector<int> held;
        for (int i = 0; i < c.Each; ++i) held.push_back(open(from));
        const auto until = std::chrono::steady_clock::now() + 30s;  // bounded whatever the probes do
        while (!ends && std::chrono::steady_clock::now() < until) {
          for (int& s : held) {
            char byte;
            if (::recv(s, &byte, 1, MSG_DONTWAIT) == 0) {  // closed by the server: opened again
              ::close(s);
              s = open(from);
            }
          }
          std::this_thread::sleep_for(1ms);
        }
        for (int s : held) ::close(s);
      });
    std::this_thread::sleep_for(500ms);
    // Another station's probe: Version within a second, every time.
    int answered = 0;
    auto slowest = 0ms;
    for (int i = 0; i < 20; ++i) {
      TLoopbackClient probe(Server.Port());
      probe.SetInterface("127.0.0.8");
      probe.SetConnectionTimeout(std::chrono::seconds(1));
      probe.SetReadTimeout(std::chrono::seconds(1));
      const auto start = std::chrono::steady_clock::now();
      if (auto r = probe.Get(Prefix + "Version"); r && r->Status == 200) ++answered;
      slowest = std::max(
          slowest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
      std::this_thread::sleep_for(100ms);
    }
    ends = true;
    for (auto& t : hogs) t.join();
    EXPECT_EQ(answered, 20) << "the slowest probe took " << slowest.count() << " ms";
    std::cout << "[ figure ] " << c.From.size() << " x " << c.Each << " idle connections: " << answered
              << " probes of 20 answered, the slowest in " << slowest.count() << " ms\n";
  }
}

// Sixteen authenticated bodies of nearly 32 MiB at once: a few are taken at a time, the others are refused at once
// with 503 and a Retry-After; no request is cut, and the server's memory stays bounded.
TEST_F(EndpointBoundsTest, ParallelLargeBodiesAreTakenAFewAtATimeAndNoneIsCut) {
  const std::string body = "{\"Lastname\":\"" + std::string(RestBodyLimit - 64, 'a') + "\"}";
  const std::string request =
      Head(Post("ExistWearer"), "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
  std::atomic<int> served{0}, busy{0}, cut{0}, other{0}, busyWithoutRetryAfter{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 16; ++i)
    senders.emplace_back([&] {
      TRawConnection s(Server.Port());
      s.SetAnswerTimeout(180);  // the ones taken wait for each other, on a loaded machine too
      const bool sent = s.Send(request);
      const auto [status, answer] = s.Answer();
      if (status == 200)
        ++served;
      else if (status == 503) {
        ++busy;
        if (s.LastHead().find("Retry-After: ") == std::string::npos) ++busyWithoutRetryAfter;
      } else if (status == 0 || !sent)
        ++cut;
      else
        ++other;
    });
  for (auto& t : senders) t.join();
  const long peak = Server.PeakRssKiB();
  std::cout << "[ figure ] 16 parallel 32 MiB bodies: peak " << peak / 1024 << " MiB, " << served << " served, " << busy
            << " refused busy, " << cut << " cut\n";
  EXPECT_EQ(cut, 0);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(served + busy, 16);
  EXPECT_GE(served, 1);
  EXPECT_EQ(busyWithoutRetryAfter, 0);
  EXPECT_LT(peak, 300 * 1024) << "peak of " << peak << " KiB";
  EXPECT_TRUE(VersionAnswers());
}

TEST_F(EndpointBoundsTest, WrongVerbsAreRefusedAsTheInterfaceSays) {
  struct Case {
    std::string Verb, Target;
    int Status;
  };
  for (const Case& c :
       {Case{"PUT", Prefix + "GetUsersList", 405}, Case{"DELETE", Prefix + "%22SetWearerRecord%22", 405},
        Case{"PUT", Prefix + "NoSuchMethod", 404}, Case{"POST", Prefix + "GetUsersList", 405},
        Case{"GET", Prefix + "%22SetWearerRecord%22", 405}, Case{"PUT", "/other", 404}}) {
    SCOPED_TRACE(c.Verb + " " + c.Target);
    TRawConnection s(Server.Port());
    s.Send(Head(c.Verb + " " + c.Target, "Content-Length: 0\r\n"));
    const auto [status, answer] = s.Answer();
    EXPECT_EQ(status, c.Status) << answer;
    EXPECT_TRUE(ordered_json::parse(answer).at("error").is_string()) << answer;
  }
}

TEST_F(EndpointBoundsTest, RefusalsKeepTheConnectionForTheNextRequest) {
  TRawConnection s(Server.Port());
  s.Send("GET " + Prefix + "GetUsersList HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(s.Answer().first, 401);
  s.Send("GET /bare HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(s.Answer().first, 404);
  s.Send(Head("GET " + Prefix + "GetUsersList"));
  EXPECT_EQ(s.Answer().first, 200);
}

// A kept-alive connection serves request after request (no cap of a few requests a connection), pipelined too.
TEST_F(EndpointBoundsTest, KeptAliveConnectionsServeManyRequests) {
  TRawConnection s(Server.Port());
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(s.Send(Head("GET " + Prefix + "AdvisorExist/" + std::to_string(i))));
    const auto [status, answer] = s.Answer();
    ASSERT_EQ(status, 200) << answer;
    EXPECT_EQ(answer, R"({"result":[false]})");
  }
  std::string pipelined;
  for (int i = 0; i < 20; ++i) pipelined += Head("GET " + Prefix + "AdvisorExist/1");
  ASSERT_TRUE(s.Send(pipelined));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(s.Answer().first, 200) << i;
}

TEST_F(EndpointBoundsTest, ShutDownWithSlowClientsEndsSoonAndAnswersWhatArrived) {
  std::vector<std::unique_ptr<TRawConnection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<TRawConnection>(Server.Port()));
    slow.back()->Send("GET " + Prefix + "GetUsersList HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  const std::string body = R"({"Lastname":"Petit","Firstname":"Léa"})";
  TRawConnection inFlight(Server.Port());
  inFlight.Send(Head(Post("ExistWearer"), "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                body.substr(0, 10));
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  ::kill(Server.Pid(), SIGTERM);
  std::this_thread::sleep_for(100ms);
  inFlight.Send(body.substr(10));
  EXPECT_EQ(inFlight.Answer().first, 200);
  EXPECT_EQ(Server.WaitExit(6s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}
