// Drives the modal dialog a click opens: the widget tests start it, then click.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs Fill on the modal dialog of type T as soon as it is up (Fill closes it); a modal window of another
// type is closed and the wait goes on. A dialog that Fill leaves open (a failed assertion returned early) is a
// failure and is closed, so that a broken test cannot hang. The timer dies with the scope.
template <typename T>
class TWhenModal {
 public:
  explicit TWhenModal(std::function<void(T&)> Fill) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this, Fill] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* d = qobject_cast<T*>(modal)) {
        Seen = true;
        // Typed values are taken when an editor loses the focus: the dialog has to be the active window.
        QApplication::setActiveWindow(d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        QPointer<T> guard(d);
        Fill(*d);
        if (guard && guard->isVisible()) {
          ADD_FAILURE() << "the dialog stayed open";
          guard->close();
        }
      } else if (modal) {
        modal->close();
        FTimer.start(20);
      }
    });
    FTimer.start(0);
  }
  bool Seen = false;

 private:
  QTimer FTimer;
};
