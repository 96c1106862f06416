#pragma once
// The event log "events.log" in the per-user data folder. Lines are kept in memory and appended in batches:
// by one background writer while the program runs (as soon as more than 10 lines are pending or an error is
// logged, else within a second), and on the caller's thread at shut-down, which main calls through Shutdown().
// Each text is written on one line (CR and LF escaped) and cut at 4 KiB; a batch lands whole or not at all.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "UnitDateUtils.h"

enum TLogLevel : std::uint8_t { lInfo = 0, lWarning = 1, lError = 2, lCritical = 3 };

class TLogLine {
 public:
  TLogLine(TLogLevel LogLevel, std::string Text);  // stamped with the current local time
  TLogLine(TLogLevel LogLevel, std::string Text, TDateTime Dt);
  // "dd/mm/yyyy hh:nn:ss - Level - text", whatever the station's date separators.
  std::string AsString() const;

  TLogLevel LogLevel;
  std::string Text;
  TDateTime Dt;  // local time
};

class TLogger {
 public:
  TLogger();
  // Shuts down when main has not done it.
  ~TLogger();
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  void Log(TLogLevel LogLevel, const std::string& Text);
  void LogInfo(const std::string& Text) { Log(lInfo, Text); }
  void LogWarn(const std::string& Text) { Log(lWarning, Text); }
  void LogError(const std::string& Text) { Log(lError, Text); }
  void LogCritic(const std::string& Text) { Log(lCritical, Text); }

  // Stops the background writer and appends the pending lines on the caller's thread; the file (and the data
  // folders) is created even with nothing pending. Lines logged afterwards are written on the caller's thread
  // once more than 10 are pending (a failure there keeps them pending for the next try). Throws std::system_error when
  // the lines cannot be written (they stay pending).
  void Shutdown();

  std::size_t PendingCount() const;
  // Data folder + "events.log" (creating the folders).
  static std::string GetLogFileName();

 private:
  // Appends the lines pending now, as one batch; lines logged meanwhile stay for the next batch. A batch that
  // cannot be written stays pending too. Throws std::system_error on failure.
  void WriteToFile();
  void WriterLoop();

  mutable std::mutex FLock;  // guards Messages, FUseThread and the writer's state
  std::deque<TLogLine> Messages;
  bool FUseThread = true;
  bool FFlushRequested = false;
  bool FStop = false;
  bool FWriteFailing = false;
  std::condition_variable FWake;
  std::thread FWriter;
  std::mutex FWriteLock;  // one batch at a time
};

// The program's one event log.
TLogger& Logger();
