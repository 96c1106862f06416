#include "WindowOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

void FitToAvailableScreen(QWidget& Window) {
  const QScreen* screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Before the window is shown its frame is not known yet: the frame of the window it opens over (drawn by the
  // same window system), and at the least a title bar and a border as the style draws them.
  QSize extra = Window.frameGeometry().size() - Window.size();
  if (const QWidget* parent = Window.parentWidget() ? Window.parentWidget()->window() : nullptr;
      parent && parent->isVisible())
    extra = extra.expandedTo(parent->frameGeometry().size() - parent->size());
  const QStyle* style = Window.style();
  const int border = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &Window);
  const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &Window);
  extra = extra.expandedTo(QSize(2 * border, title + 2 * border));
  const QSize room = area.size() - extra;
  const QSize fitted =
      Window.size().boundedTo(room).expandedTo(Window.minimumSize()).expandedTo(Window.minimumSizeHint());
  if (fitted != Window.size()) Window.resize(fitted);
}
