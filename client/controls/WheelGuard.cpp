#include "WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

#include "EditNumerique.h"

namespace {

// The controls whose value a wheel notch changes (a scroll bar is its view's and keeps the wheel).
bool ChangesWithTheWheel(const QObject* O) {
  if (qobject_cast<const QScrollBar*>(O)) return false;
  return qobject_cast<const QComboBox*>(O) || qobject_cast<const QAbstractSpinBox*>(O) ||
         qobject_cast<const QAbstractSlider*>(O) || qobject_cast<const QTabBar*>(O) ||
         qobject_cast<const TEditNumeric*>(O);
}

// The notch to the scroll areas around Control, innermost first, until one of them scrolls.
void ScrollAround(QWidget* Control, const QWheelEvent& Wheel) {
  const QPointF global = Wheel.globalPosition();
  for (QWidget* w = Control->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area || !area->isEnabled()) continue;
    QWidget* viewport = area->viewport();
    QWheelEvent notch(viewport->mapFromGlobal(global), global, Wheel.pixelDelta(), Wheel.angleDelta(), Wheel.buttons(),
                      Wheel.modifiers(), Wheel.phase(), Wheel.inverted(), Wheel.source(), Wheel.pointingDevice());
    notch.setAccepted(false);
    QCoreApplication::sendEvent(viewport, &notch);
    if (notch.isAccepted()) return;
  }
}

class TWheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::Polish:
        // Qt gives a combo or spin box the focus on a wheel notch before it delivers the notch; that would let
        // every control under the pointer take it. The focus comes by a click or Tab only.
        if (auto* w = qobject_cast<QWidget*>(Watched);
            w && ChangesWithTheWheel(w) && w->focusPolicy() == Qt::WheelFocus)
          w->setFocusPolicy(Qt::StrongFocus);
        break;
      case QEvent::Wheel: {
        auto* w = qobject_cast<QWidget*>(Watched);
        if (!w || !ChangesWithTheWheel(w) || w->hasFocus()) break;
        auto* wheel = static_cast<QWheelEvent*>(Event);
        ScrollAround(w, *wheel);
        wheel->accept();
        return true;
      }
      default: break;
    }
    return false;
  }
};

}  // namespace

void InstallWheelGuard() {
  static QPointer<TWheelGuard> guard;
  if (guard || !qApp) return;
  guard = new TWheelGuard(qApp);
  qApp->installEventFilter(guard);
}
