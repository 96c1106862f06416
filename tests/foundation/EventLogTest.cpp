// The event log: line format, the batch rule, retry after a failed write, shut-down, concurrent writers.
#include "PlatformTestEnvironment.h"

#include "UnitLog.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> ReadLines(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_FALSE(line.empty() || line.back() != '\r') << "line without CR LF: " << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The background writer works on its own time: wait for the lines to land.
std::vector<std::string> WaitForLines(const fs::path& File, std::size_t Count) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Only whole lines count: the writer may be half-way through a batch when the file is read.
  const auto wholeLines = [&] {
    std::ifstream in(File, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() != '\n') return std::size_t(0);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  while (wholeLines() < Count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return ReadLines(File);
}

std::string Text(const std::string& Line) { return Line.substr(Line.rfind(" - ") + 3); }

class EventLogTest : public PlatformTestEnvironment {
 protected:
  fs::path LogFile() const { return DataFolder() / "events.log"; }
};

}  // namespace

TEST_F(EventLogTest, LineFormat) {
  const TDateTime when = EncodeDateTime(2020, 4, 1, 14, 7, 5, 600);
  struct Case {
    TLogLevel Level;
    const char* Expected;
  };
  for (const Case& c :
       {Case{lInfo, "01/04/2020 14:07:05 - Info - x"}, Case{lWarning, "01/04/2020 14:07:05 - Warning - x"},
        Case{lError, "01/04/2020 14:07:05 - Error - x"}, Case{lCritical, "01/04/2020 14:07:05 - Critical - x"}})
    EXPECT_EQ(TLogLine(c.Level, "x", when).AsString(), c.Expected);
}

TEST_F(EventLogTest, TenLinesWaitTheEleventhStartsABatchOfEleven) {
  TLogger logger;
  for (int i = 1; i <= 10; ++i) logger.LogInfo("line " + std::to_string(i));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_EQ(logger.PendingCount(), 10u);
  logger.LogWarn("line 11");
  std::vector<std::string> lines = WaitForLines(LogFile(), 11);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(Text(lines.front()), "line 1");
  EXPECT_NE(lines.back().find(" - Warning - line 11"), std::string::npos);
  // The next batch holds only what came after.
  for (int i = 12; i <= 22; ++i) logger.LogError("line " + std::to_string(i));
  lines = WaitForLines(LogFile(), 22);
  ASSERT_EQ(lines.size(), 22u);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(Text(lines[i]), "line " + std::to_string(i + 1));
  EXPECT_EQ(logger.PendingCount(), 0u);
}

TEST_F(EventLogTest, AFailedBatchStaysPendingAndIsWrittenOnceLater) {
  TLogger logger;
  // The data folder cannot be created under a plain file.
  std::ofstream(Root / "file") << "x";
  setenv("XDG_DATA_HOME", (Root / "file").c_str(), 1);
  for (int i = 1; i <= 11; ++i) logger.LogInfo("line " + std::to_string(i));
  // Give the writer time to try and fail.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(logger.PendingCount(), 11u);
  EXPECT_THROW(logger.Shutdown(), std::system_error);  // at shut-down the failure reaches main
  EXPECT_EQ(logger.PendingCount(), 11u);

  setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
  logger.Shutdown();
  std::vector<std::string> lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(Text(lines[i]), "line " + std::to_string(i + 1));
}

TEST_F(EventLogTest, ShutDownAppendsThePendingLinesOrJustCreatesTheFile) {
  {
    TLogger logger;
    logger.Shutdown();  // nothing pending: the file (and the folders) are created empty
    EXPECT_TRUE(fs::exists(LogFile()));
    EXPECT_EQ(fs::file_size(LogFile()), 0u);
  }
  std::ofstream(LogFile(), std::ios::binary) << "old line\r\n";
  {
    TLogger logger;
    logger.Shutdown();
  }
  EXPECT_EQ(ReadLines(LogFile()), std::vector<std::string>{"old line"});
  {
    TLogger logger;
    logger.LogInfo("a");
    logger.LogWarn("b");
    logger.LogCritic("c é");
    logger.Shutdown();
    EXPECT_EQ(logger.PendingCount(), 0u);
  }
  std::vector<std::string> lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Text(lines[1]), "a");
  EXPECT_EQ(Text(lines[3]), "c \xE9");  // Windows-1252, as the station's other text files
}

TEST_F(EventLogTest, ConcurrentWritersEveryLineOnceAndInOrder) {
  constexpr int threads = 4;
  constexpr int perThread = 2500;
  {
    TLogger logger;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
      writers.emplace_back([&logger, t] {
        for (int i = 0; i < perThread; ++i) logger.LogInfo(std::to_string(t) + ":" + std::to_string(i));
      });
    for (auto& writer : writers) writer.join();
    logger.Shutdown();
  }
  std::vector<std::string> lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
  std::map<int, int> next;
  for (const auto& line : lines) {
    std::string text = Text(line);
    int thread = std::stoi(text.substr(0, text.find(':')));
    int index = std::stoi(text.substr(text.find(':') + 1));
    ASSERT_EQ(index, next[thread]) << "thread " << thread;
    next[thread] = index + 1;
  }
}

TEST_F(EventLogTest, TextsLandOnOneLineBoundedAndWithinASecond) {
  TLogger logger;
  logger.LogWarn("member \"a\r\nb\" twice\n");
  logger.LogInfo(std::string(3000, 'x') + std::string(2000, '\xC3') + "end");  // cut, never inside a character
  logger.LogInfo(std::string(5000, 'y'));
  // No batch is full and nothing is an error: the writer comes within a second by itself.
  const std::vector<std::string> lines = WaitForLines(LogFile(), 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Text(lines[0]), "member \"a\\r\\nb\" twice\\n");
  EXPECT_NE(lines[1].find(" [... cut, 5003 bytes in all]"), std::string::npos) << lines[1].substr(0, 80);
  EXPECT_LT(lines[2].size(), 4200u);
  EXPECT_NE(lines[2].find(" [... cut, 5000 bytes in all]"), std::string::npos);
  // An error does not wait for the second.
  logger.LogError("at once");
  EXPECT_EQ(Text(WaitForLines(LogFile(), 4).back()), "at once");
}

TEST_F(EventLogTest, ABatchCutOffHalfWayLeavesNoPartOfIt) {
  fs::create_directories(LogFile().parent_path());
  std::ofstream(LogFile(), std::ios::binary) << "old line\r\n";
  // The file may not grow past 100 more bytes: the batch below is written in part, then the write fails, as on
  // a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = fs::file_size(LogFile()) + 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  TLogger logger;
  for (int i = 1; i <= 11; ++i) logger.LogInfo("line " + std::to_string(i) + " of a batch longer than the room left");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(ReadLines(LogFile()), std::vector<std::string>{"old line"});
  EXPECT_EQ(logger.PendingCount(), 11u);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  logger.Shutdown();
  const std::vector<std::string> lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 12u);
  for (int i = 1; i <= 11; ++i) EXPECT_TRUE(Text(lines[i]).starts_with("line " + std::to_string(i) + " ")) << lines[i];
}
