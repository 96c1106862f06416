/*
 * Decides at launch whether the program may run, and turns SIGTERM and SIGINT into an orderly
 * close. RunStartup works through the callables of TStartupServices, and ProgramStartupServices
 * supplies those of the real program. For the signals, the handler writes a byte to a pipe, and a
 * notifier on the Qt event loop reads it, silences the dialogs, starts a deadline thread and calls
 * OnQuit. Destroying TQuitSignals in time calls off the deadline; otherwise the thread ends the
 * process.
 */
#include "UnitStartup.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "NamedMutex.h"
#include "Processes.h"
#include "UnitCaptions.h"
#include "UnitDialogs.h"
#include "UnitLog.h"
#include "UnitServerProbe.h"
#include "UnitSettings.h"
#include "UnitTranslations.h"

TStartupResult RunStartup(const TStartupServices& Services) {
  if (Services.AnotherInstanceRuns()) {
    Services.Inform(TranslateConstant("TsLaunched"));
    return TStartupResult::AlreadyRunning;
  }
  const TAppType role = Services.LoadSettings();
  if (role == TAppType::atUnknown) {
    Services.Inform(TranslateConstant("ErrorBadSettings"));
    return TStartupResult::BadSettings;
  }
  // The probe comes first, so a server that already answers is not started a second time.
  if (role == TAppType::atMaster && !Services.IsServerRunning()) {
    // A server that does not start shows later as the waiting state of the main window.
    if (!Services.StartServer()) Logger().LogError("TessaluneServer could not be started");
  }
  return TStartupResult::Run;
}

bool CheckSingleInstance() {
  // Kept open until the process ends, like the named mutex it stands for.
  static std::unique_ptr<TNamedMutex> marker;
  marker = std::make_unique<TNamedMutex>(InstanceMutexName);
  return marker->AlreadyExisted();
}

std::string ProgramFolder() {
  std::error_code ec;
  // The link names the running binary, so the folder does not depend on the working directory:
  // /opt/app/client gives /opt/app. If it cannot be read, the current directory stands in.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

bool StartServerProgram() {
  return SpawnDetached({(std::filesystem::path(ProgramFolder()) / "TessaluneServer").string()});
}

bool IsServerProgramAnswering() { return ServerAnswersVersion(RestPort(Settings())); }

TStartupServices ProgramStartupServices() {
  TStartupServices services;
  services.AnotherInstanceRuns = [] { return CheckSingleInstance(); };
  services.LoadSettings = [] {
    Settings().Load();
    // From here on the station's language, Qt's own texts included.
    if (Settings().Language() != LanguageFrench) (void)RegisterEnglishLanguageFile();
    SetInterfaceLanguage(Settings().Language());
    return Settings().AppType();
  };
  services.IsServerRunning = [] { return IsServerProgramAnswering(); };
  services.StartServer = [] { return StartServerProgram(); };
  services.Inform = [](const std::string& Text) { ShowInformation(Text); };
  return services;
}

namespace {

// The dialogs once the program is told to end: nobody is there to answer them.
class TEndingDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& Text, TMsgDlgType) override {
    Logger().LogError("Not shown, the program ending: " + OneLine(Text));
  }
  bool AskYesNo(const std::string& Text) override {
    Logger().LogWarn("Answered No, the program ending: " + OneLine(Text));
    return false;
  }

 private:
  static std::string OneLine(std::string Text) {
    // Keeps a message on one log line; each character is replaced singly, so "a\r\nb" gets two
    // spaces between a and b.
    for (char& c : Text)
      if (c == '\r' || c == '\n') c = ' ';
    return Text;
  }
};

// The pipe the handler writes to; one set of handlers per process.
int QuitPipe[2] = {-1, -1};

extern "C" void QuitSignalHandler(int) {
  // The signal may land between a system call and the interrupted code's look at errno.
  const int saved = errno;
  const char byte = 1;
  // Async-signal-safe: a non-blocking write; a full pipe already holds a pending quit.
  [[maybe_unused]] const ssize_t n = ::write(QuitPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TQuitSignals::TQuitSignals(std::function<void()> OnQuit, QObject* Parent)
    : QObject(Parent), FOnQuit(std::move(OnQuit)) {
  if (QuitPipe[0] >= 0) throw std::logic_error("the quit signals are already watched");
  if (::pipe2(QuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the quit signal pipe");
  FNotifier = new QSocketNotifier(QuitPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] {
    char bytes[64];
    // Several signals may have queued bytes before the loop ran; they are drained together, and
    // the non-blocking read ends the loop once the pipe is empty.
    while (::read(QuitPipe[0], bytes, sizeof bytes) > 0) {
    }
    Logger().LogInfo("Quit signal received: the program closes");
    // A repeated signal calls FOnQuit again but must not pass here twice: FPreviousDialogs would
    // then hold the ending dialogs, and assigning over a running thread terminates the process.
    if (!FQuitting) {
      FQuitting = true;
      FPreviousDialogs = SetDialogs(std::make_shared<TEndingDialogs>());
      StartDeadline();
    }
    if (FOnQuit) FOnQuit();
  });
  struct sigaction action {};
  action.sa_handler = QuitSignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &FOldTerm);
  ::sigaction(SIGINT, &action, &FOldInt);
}

void TQuitSignals::StartDeadline() {
  FDeadline = std::thread([this] {
    std::unique_lock lock(FDeadlineLock);
    // The predicate also covers an FEnds set before this thread starts waiting.
    if (FDeadlineEnds.wait_for(lock, QuitDeadline, [this] { return FEnds; })) return;
    Logger().LogCritic("The program did not close within " + std::to_string(QuitDeadline.count()) +
                       " s of the quit signal: it ends now, without storing what it still held");
    try {
      Logger().Shutdown();
    } catch (...) {
    }
    // Skips static destructors and exit handlers, which could block or clash with the main thread
    // still running.
    std::_Exit(1);
  });
}

TQuitSignals::~TQuitSignals() {
  if (FDeadline.joinable()) {
    {
      std::lock_guard lock(FDeadlineLock);
      FEnds = true;
    }
    FDeadlineEnds.notify_all();
    FDeadline.join();
  }
  // The old dialogs and signal handlers return before the pipe closes, so no late signal writes to
  // a closed descriptor.
  if (FQuitting) SetDialogs(FPreviousDialogs);
  ::sigaction(SIGTERM, &FOldTerm, nullptr);
  ::sigaction(SIGINT, &FOldInt, nullptr);
  delete FNotifier;
  FNotifier = nullptr;
  ::close(QuitPipe[0]);
  ::close(QuitPipe[1]);
  // Lets a later TQuitSignals pass the constructor's check.
  QuitPipe[0] = QuitPipe[1] = -1;
}
