// Every window of the screens program, laid out at the smallest size it is used at: no two visible widgets
// side by side cover each other (text squeezed on top of other text, a button over a caption).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QRect>

#include <algorithm>
#include <string>
#include <vector>

#include "UnitScreens.h"

namespace {

// The main window opens at 1085 x 600 at the least, and the record editor fills it; a dialog or a frame is
// used at the size its layout asks for at the least.
QSize SmallestSize(const QString& Name, const QWidget& Window) {
  if (!qobject_cast<const QDialog*>(&Window) && (Name.startsWith("main") || Name.startsWith("record-")))
    return QSize(1085, 600);
  QSize size = Window.minimumSizeHint().expandedTo(Window.minimumSize()).expandedTo(QSize(1, 1));
  // Wrapped texts need their height at that width, as the scroll area holding a frame gives it.
  if (Window.hasHeightForWidth()) size.setHeight(std::max(size.height(), Window.heightForWidth(size.width())));
  return size;
}

QString PathOf(const QWidget* W) {
  QString name = W->objectName().isEmpty() ? QString::fromLatin1(W->metaObject()->className()) : W->objectName();
  return name;
}

void CollectOverlaps(const QWidget* Parent, const QString& Path, std::vector<std::string>& Faults) {
  QList<QWidget*> shown;
  for (QObject* o : Parent->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisible()) shown.append(w);
  for (int i = 0; i < shown.size(); ++i)
    for (int j = i + 1; j < shown.size(); ++j) {
      // A widget drawn over the page on purpose (a waiting text, the drawer, a dialog staged over its window).
      if (shown[i]->property("DrawnOver").toBool() || shown[j]->property("DrawnOver").toBool()) continue;
      const QRect common = shown[i]->geometry() & shown[j]->geometry();
      // A shared border line is no overlap.
      if (common.width() > 2 && common.height() > 2)
        Faults.push_back((Path + ": " + PathOf(shown[i]) + " and " + PathOf(shown[j])).toStdString());
    }
  for (const QWidget* w : shown) CollectOverlaps(w, Path + "/" + PathOf(w), Faults);
}

TEST(ScreensLayout, NoTwoVisibleWidgetsOverlapAtTheSmallestSize) {
  ASSERT_FALSE(Screens().empty());
  for (const TScreen& screen : Screens()) {
    SCOPED_TRACE(screen.Name.toStdString());
    std::unique_ptr<QWidget> window = screen.Make();
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::processEvents();
    const QSize smallest = SmallestSize(screen.Name, *window);
    window->resize(smallest);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // A window whose layout asks for more than that is cut at the screen's or the main window's edge.
    EXPECT_EQ(window->size(), smallest) << screen.Name.toStdString();
    std::vector<std::string> faults;
    CollectOverlaps(window.get(), PathOf(window.get()), faults);
    // TESSALUNE_LAYOUT_SHOTS=<folder> keeps a picture of each window with a fault, to look at.
    if (!faults.empty() && qEnvironmentVariableIsSet("TESSALUNE_LAYOUT_SHOTS"))
      window->grab().save(qEnvironmentVariable("TESSALUNE_LAYOUT_SHOTS") + "/" + screen.Name + ".png");
    for (const std::string& f : faults)
      ADD_FAILURE() << screen.Name.toStdString() << " " << window->width() << "x" << window->height() << ": " << f;
  }
}

}  // namespace
