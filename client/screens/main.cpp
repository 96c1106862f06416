// tessalune-screens: renders every registered window of the client to a PNG file, offscreen, for review.
//   tessalune-screens [output folder] [name filter]
// TESSALUNE_SCREENS_SIZE=1085x600 renders the main window and the record editor at that size, on a screen of that
// size (a dialog is fitted to it as on such a station);
// TESSALUNE_SCREENS_LANGUAGE=en renders every window in English (French otherwise).
// Exits non-zero when a window cannot be built or rendered.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "UnitCaptions.h"
#include "UnitFormatSettings.h"
#include "UnitScreens.h"
#include "UnitTranslations.h"
#include "WheelGuard.h"

namespace {
QSize MainSize() {
  const QStringList parts = QString::fromLocal8Bit(qgetenv("TESSALUNE_SCREENS_SIZE")).split('x');
  if (parts.size() != 2) return {};
  return QSize(parts[0].toInt(), parts[1].toInt());
}

// The offscreen screen the windows open on: the size asked for, else one large enough for every window's own size.
// Written before the application is made, which reads it; removed once it is read.
std::filesystem::path ScreenFile(const QSize& Size) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("tessalune-screens-" + std::to_string(QCoreApplication::applicationPid()) + ".json");
  const QSize screen = Size.isValid() ? Size : QSize(1920, 1080);
  std::ofstream(path) << R"({"screens":[{"name":"station","x":0,"y":0,"width":)" << screen.width() << R"(,"height":)"
                      << screen.height() << R"(,"logicalDpi":96}]})";
  return path;
}

std::uint32_t Language() { return qgetenv("TESSALUNE_SCREENS_LANGUAGE") == "en" ? LanguageEnglish : LanguageFrench; }
}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path screenFile;
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); !platform || std::string(platform) == "offscreen") {
    screenFile = ScreenFile(MainSize());
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenFile.string()).c_str(), 1);
  }
  QApplication app(argc, argv);
  if (!screenFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(screenFile, ignored);
  }
  UseClassicNumberLocale();  // Qt took the C library's locale from the environment
  InstallWheelGuard();
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
  const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "tessalune-screens: cannot create %s\n", qPrintable(out));
    return 1;
  }
  SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
  if (Language() == LanguageEnglish && !RegisterEnglishLanguageFile()) {
    std::fprintf(stderr, "tessalune-screens: no English texts in %s\n", LanguageFolder().c_str());
    return 1;
  }
  int failures = 0;
  int written = 0;
  for (const TScreen& screen : Screens()) {
    if (!filter.isEmpty() && !screen.Name.contains(filter)) continue;
    try {
      // A window that reads the station's settings takes their language: each is built in the one asked.
      SetInterfaceLanguage(Language());
      std::unique_ptr<QWidget> window = screen.Make();
      window->show();
      // TESSALUNE_SCREENS_SIZE=WxH renders the main window and the record editor it holds at that size.
      if (const QSize size = MainSize(); size.isValid() && !qobject_cast<QDialog*>(window.get()) &&
                                         (screen.Name.startsWith("main") || screen.Name.startsWith("record-")))
        window->resize(size);
      // Let layouts, timers of zero delay and queued calls settle before the grab.
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      const QString file = QDir(out).filePath(screen.Name + ".png");
      if (!window->grab().save(file)) throw std::runtime_error("cannot write " + file.toStdString());
      ++written;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tessalune-screens: %s: %s\n", qPrintable(screen.Name), e.what());
      ++failures;
    }
  }
  std::printf("tessalune-screens: %d screens written to %s\n", written, qPrintable(out));
  return failures == 0 ? 0 : 1;
}
