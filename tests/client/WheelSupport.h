// The mouse wheel as the window system delivers it, for the widget tests.
#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

// One notch (down for a negative count) with the pointer at the centre of Control: like a real wheel, it goes
// spontaneous to the widget under the pointer, through the application's event filters and up its parents.
// Answers the widget the pointer was over.
inline QWidget* WheelAt(QWidget* Control, int Notches = -1) {
  QWidget* window = Control->window();
  const QPoint inWindow = Control->mapTo(window, Control->rect().center());
  QWidget* under = window->childAt(inWindow);
  if (!under) under = window;
  const QPoint global = window->mapToGlobal(inWindow);
  QWheelEvent notch(under->mapFromGlobal(global), global, QPoint(), QPoint(0, 120 * Notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&notch);
  qApp->notify(under, &notch);
  return under;
}

// The innermost scroll area around W that can scroll vertically, or null.
inline QAbstractScrollArea* ScrollingAreaAround(QWidget* W) {
  for (QWidget* p = W->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p); area && area->verticalScrollBar()->maximum() > 0)
      return area;
  return nullptr;
}
