// Every window of the screens program, laid out at the smallest size it is used at: no two visible widgets
// side by side cover each other (text squeezed on top of other text, a button over a caption), nothing needs a
// horizontal scroll bar, and no caption is cut.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRect>
#include <QScrollBar>
#include <QTextDocument>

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

// A scroll area that scrolls sideways: the page is wider than the window at its smallest size.
void CollectSidewaysScrolling(const QWidget& Window, std::vector<std::string>& Faults) {
  for (const QAbstractScrollArea* area : Window.findChildren<QAbstractScrollArea*>())
    if (area->isVisible() && area->horizontalScrollBar()->isVisible())
      Faults.push_back((PathOf(area) + " scrolls sideways: its page is " +
                        QString::number(area->horizontalScrollBar()->maximum() + area->viewport()->width()) +
                        " wide in " + QString::number(area->viewport()->width()))
                           .toStdString());
}

// A caption narrower than its text, or a wrapped one lower than its lines: the end of the text is not shown.
// Rich and scrolling texts are not measured.
void CollectCutTexts(const QWidget& Window, std::vector<std::string>& Faults) {
  for (const QWidget* w : Window.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->property("DrawnOver").toBool()) continue;
    const QFontMetrics metrics = w->fontMetrics();
    QString text;
    int room = 0, needed = 0;
    // A label of the program's own kind (pictures and marquees draw their texts themselves).
    if (const auto* label = qobject_cast<const QLabel*>(w); label && w->metaObject() == &QLabel::staticMetaObject) {
      text = label->text();
      if (text.isEmpty() || Qt::mightBeRichText(text) || label->textFormat() == Qt::RichText) continue;
      const QRect inside = label->contentsRect();
      if (label->wordWrap()) {
        room = label->height();
        needed = label->heightForWidth(label->width());
      } else {
        room = inside.width();
        for (const QString& line : text.split('\n')) needed = std::max(needed, metrics.horizontalAdvance(line) - 1);
      }
      if (needed <= room) continue;
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      text = button->text();
      if (text.isEmpty()) continue;
      if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        // The indicator and its spacing before the text, as the size hint counts them.
        room = button->width();
        needed = button->sizeHint().width() - 1;
      } else {
        room = button->contentsRect().width();
        needed = metrics.horizontalAdvance(QString(text).remove('&')) + 2;
      }
      if (needed <= room) continue;
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(w); edit && edit->isReadOnly()) {
      // A shown value (a typed one scrolls under the cursor).
      text = edit->text();
      if (text.isEmpty()) continue;
      room = edit->contentsRect().width() - 4;
      needed = metrics.horizontalAdvance(text);
      if (needed <= room) continue;
    } else {
      continue;
    }
    Faults.push_back((PathOf(w) + " cuts \"" + text + "\": " + QString::number(needed) + " needed, " +
                      QString::number(room) + " given")
                         .toStdString());
  }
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
    CollectSidewaysScrolling(*window, faults);
    CollectCutTexts(*window, faults);
    // TESSALUNE_LAYOUT_SHOTS=<folder> keeps a picture of each window with a fault, to look at.
    if (!faults.empty() && qEnvironmentVariableIsSet("TESSALUNE_LAYOUT_SHOTS"))
      window->grab().save(qEnvironmentVariable("TESSALUNE_LAYOUT_SHOTS") + "/" + screen.Name + ".png");
    for (const std::string& f : faults)
      ADD_FAILURE() << screen.Name.toStdString() << " " << window->width() << "x" << window->height() << ": " << f;
  }
}

}  // namespace
