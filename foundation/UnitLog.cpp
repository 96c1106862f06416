#include "UnitLog.h"

#include "SystemLog.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitWindows1252.h"

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// More pending lines than this start a batch; fewer wait at most FlushDelay; an error is written at once.
constexpr std::size_t BatchThreshold = 10;
constexpr auto FlushDelay = std::chrono::seconds(1);
// A logged text longer than this is cut, with a mark saying so.
constexpr std::size_t TextLimit = 4096;

// The text on one line (CR and LF written as \r and \n), at most TextLimit bytes and a mark.
std::string OneLineText(const std::string& Text) {
  std::string out;
  std::size_t i = 0;
  for (; i < Text.size() && out.size() < TextLimit; ++i) {
    if (Text[i] == '\r')
      out += "\\r";
    else if (Text[i] == '\n')
      out += "\\n";
    else
      out += Text[i];
  }
  if (i == Text.size()) return out;
  // Cut on a character boundary: drop the last character, whole or not.
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  if (!out.empty()) out.pop_back();
  return out + " [... cut, " + std::to_string(Text.size()) + " bytes in all]";
}

const char* LevelWord(TLogLevel LogLevel) {
  switch (LogLevel) {
    case lInfo: return "Info";
    case lWarning: return "Warning";
    case lError: return "Error";
    case lCritical: return "Critical";
  }
  return "Info";
}

// Appends the batch whole or not at all: a write that fails half-way (a full disk) is cut back to the length the
// file had, so that no partial line stays and the retry writes no line twice. The lock keeps the batches of the
// programs that share the file apart.
void AppendToFile(const std::string& FileName, const std::string& Text) {
  int handle = open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (handle < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + FileName);
  while (flock(handle, LOCK_EX) != 0 && errno == EINTR) {
  }
  const off_t before = lseek(handle, 0, SEEK_END);
  const char* data = Text.data();
  std::size_t left = Text.size();
  while (left > 0) {
    ssize_t written = ::write(handle, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      if (before >= 0 && ftruncate(handle, before) != 0) error = errno;
      close(handle);
      throw std::system_error(error, std::generic_category(), "cannot write " + FileName);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (close(handle) != 0) throw std::system_error(errno, std::generic_category(), "cannot write " + FileName);
}

}  // namespace

TLogLine::TLogLine(TLogLevel LogLevel, std::string Text) : TLogLine(LogLevel, std::move(Text), Now()) {}

TLogLine::TLogLine(TLogLevel LogLevel, std::string Text, TDateTime Dt)
    : LogLevel(LogLevel), Text(std::move(Text)), Dt(Dt) {}

std::string TLogLine::AsString() const {
  int year, month, day, hour, minute, second, millisecond;
  DecodeDateTime(Dt, year, month, day, hour, minute, second, millisecond);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d", day, month, year, hour, minute, second);
  return std::string(stamp) + " - " + LevelWord(LogLevel) + " - " + OneLineText(Text);
}

TLogger::TLogger() = default;

TLogger::~TLogger() {
  try {
    Shutdown();
  } catch (...) {
    // Too late to tell anyone but the system log.
    WriteSystemLog(TSystemLogLevel::slError, "the last lines of the event log could not be written");
  }
}

std::string TLogger::GetLogFileName() { return GetDataFolder() + "/events.log"; }

std::size_t TLogger::PendingCount() const {
  std::lock_guard guard(FLock);
  return Messages.size();
}

void TLogger::Log(TLogLevel LogLevel, const std::string& Text) {
  bool flushNow;
  {
    std::lock_guard guard(FLock);
    Messages.emplace_back(LogLevel, Text);
    const bool urgent = LogLevel >= lError || Messages.size() > BatchThreshold;
    if (FUseThread) {
      // The writer comes within FlushDelay for the first pending line, at once for an urgent one.
      if (!FWriter.joinable()) FWriter = std::thread(&TLogger::WriterLoop, this);
      if (urgent) FFlushRequested = true;
      if (urgent || Messages.size() == 1) FWake.notify_one();
      return;
    }
    flushNow = urgent;
  }
  if (!flushNow) return;
  try {
    WriteToFile();
  } catch (const std::system_error&) {
    // Logging must not fail its caller: the lines stay pending, the next batch or Shutdown tries again.
  }
}

void TLogger::WriterLoop() {
  std::unique_lock lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return FFlushRequested || FStop || !Messages.empty(); });
    // Lines pending and none urgent: they wait for the ones that follow, at most FlushDelay.
    if (!FFlushRequested && !FStop) FWake.wait_for(lock, FlushDelay, [this] { return FFlushRequested || FStop; });
    if (FStop) return;
    FFlushRequested = false;
    if (Messages.empty()) continue;
    lock.unlock();
    try {
      WriteToFile();
    } catch (const std::exception&) {
      // The lines stay pending; the next turn tries again.
    }
    lock.lock();
  }
}

void TLogger::WriteToFile() {
  std::lock_guard writing(FWriteLock);
  std::string text;
  std::size_t count;
  {
    std::lock_guard guard(FLock);
    count = Messages.size();
    for (std::size_t i = 0; i < count; ++i) text += Messages[i].AsString() + "\r\n";
    // The file is in the station's single-byte code page, like every text file the programs write.
    text = Utf8ToWindows1252(text);
  }
  try {
    AppendToFile(GetLogFileName(), text);
  } catch (const std::system_error& e) {
    bool first;
    {
      std::lock_guard guard(FLock);
      first = !FWriteFailing;
      FWriteFailing = true;
    }
    if (first)
      WriteSystemLog(TSystemLogLevel::slError,
                     std::string("event log: ") + e.what() + "; the lines are kept for the next try");
    throw;
  }
  // Only this writer removes lines and Log only appends, so the first `count` lines are the ones written.
  std::lock_guard guard(FLock);
  Messages.erase(Messages.begin(), Messages.begin() + static_cast<std::ptrdiff_t>(count));
  FWriteFailing = false;
}

void TLogger::Shutdown() {
  std::thread writer;
  {
    std::lock_guard guard(FLock);
    FUseThread = false;
    FStop = true;
    writer = std::move(FWriter);
    FWake.notify_one();
  }
  if (writer.joinable()) writer.join();
  WriteToFile();
}

TLogger& Logger() {
  static TLogger logger;
  return logger;
}
