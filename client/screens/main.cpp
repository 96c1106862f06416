// tessalune-screens: renders every registered window of the client to a PNG file, offscreen, for review.
//   tessalune-screens [output folder] [name filter]
// Exits non-zero when a window cannot be built or rendered.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "UnitScreens.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
  const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "tessalune-screens: cannot create %s\n", qPrintable(out));
    return 1;
  }
  int failures = 0;
  int written = 0;
  for (const TScreen& screen : Screens()) {
    if (!filter.isEmpty() && !screen.Name.contains(filter)) continue;
    try {
      std::unique_ptr<QWidget> window = screen.Make();
      window->show();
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
