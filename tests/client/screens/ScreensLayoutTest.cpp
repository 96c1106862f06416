// Every window of the screens program, laid out at the smallest size it is used at: no two visible widgets
// side by side cover each other (text squeezed on top of other text, a button over a caption), nothing needs a
// horizontal scroll bar, no caption or shown value is cut, no caption floats away from its editor, and a dialog
// opens on the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRect>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTextDocument>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "UnitCaptions.h"
#include "UnitScreens.h"
#include "UnitTranslations.h"

namespace {

// The smallest station's screen, 1085 x 600, given to the offscreen platform before the test program's main makes
// its application: a dialog is placed and fitted against it as on that station. A platform the caller chose
// other than the plain offscreen one is kept.
std::filesystem::path StationScreenFile() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string_view(platform) != "offscreen") return {};
  const auto path =
      std::filesystem::temp_directory_path() / ("tessalune-station-screen-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path) << R"({"screens":[{"name":"station","x":0,"y":0,"width":1085,"height":600,"logicalDpi":96}]})";
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path.string()).c_str(), 1);
  return path;
}

// The platform has read the file once the application is made: it is removed as the tests start (or as the
// program ends, when it only lists its tests).
class TStationScreen : public ::testing::Environment {
 public:
  explicit TStationScreen(std::filesystem::path File) : FFile(std::move(File)) {}
  ~TStationScreen() override { Remove(); }
  void SetUp() override { Remove(); }

 private:
  void Remove() {
    std::error_code ignored;
    if (!FFile.empty()) std::filesystem::remove(FFile, ignored);
  }
  std::filesystem::path FFile;
};

[[maybe_unused]] ::testing::Environment* const StationScreen =
    ::testing::AddGlobalTestEnvironment(new TStationScreen(StationScreenFile()));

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

QString RectText(const QRect& R) {
  return QString("%1x%2 at %3,%4").arg(R.width()).arg(R.height()).arg(R.x()).arg(R.y());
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
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(w);
               edit && (edit->isReadOnly() || edit->validator())) {
      // A shown value, or a typed one of a fixed form (a number, a date): it is read whole. Free text scrolls
      // under the cursor as it is typed. The room is what the frame, the margins (a unit, spin buttons) and the
      // editor's own two pixels on each side leave.
      text = edit->text();
      if (text.isEmpty() || edit->echoMode() != QLineEdit::Normal) continue;
      QStyleOptionFrame option;
      option.initFrom(edit);
      option.rect = edit->rect();
      option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
      const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
      room = contents.marginsRemoved(edit->textMargins()).width() - 4;
      needed = metrics.horizontalAdvance(text);
      if (needed <= room) continue;
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
      // A tab narrower than its caption shows it elided ("Ré...").
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        const QString caption = QString(tabs->tabText(i)).remove('&');
        const int tabNeeded = metrics.horizontalAdvance(caption);
        const int tabRoom = tabs->tabRect(i).width() - 8;
        if (tabNeeded > tabRoom)
          Faults.push_back((PathOf(w) + " cuts the tab \"" + caption + "\": " + QString::number(tabNeeded) +
                            " needed, " + QString::number(tabRoom) + " given")
                               .toStdString());
      }
      continue;
    } else {
      continue;
    }
    Faults.push_back((PathOf(w) + " cuts \"" + text + "\": " + QString::number(needed) + " needed, " +
                      QString::number(room) + " given")
                         .toStdString());
  }
}

bool IsEditor(const QWidget* W) {
  return qobject_cast<const QLineEdit*>(W) || qobject_cast<const QAbstractSpinBox*>(W) ||
         qobject_cast<const QComboBox*>(W);
}

// A caption over its editor: a caption farther from the editor right under it (in the same box, nothing between)
// than a line of its text reads as belonging to nothing.
void CollectFloatingCaptions(const QWidget& Window, std::vector<std::string>& Faults) {
  for (const QLabel* label : Window.findChildren<QLabel*>()) {
    if (label->metaObject() != &QLabel::staticMetaObject || !label->isVisible() || label->visibleRegion().isEmpty() ||
        label->text().isEmpty() || label->wordWrap() || label->text().contains('\n') || !label->parentWidget())
      continue;
    // The text's own extent: a caption stretched over its column names what lies under its text.
    const QRect caption = label->geometry();
    const int textWidth = std::min(caption.width(), label->fontMetrics().horizontalAdvance(label->text()));
    int left = caption.left();
    if (label->alignment() & Qt::AlignRight) left = caption.right() - textWidth;
    if (label->alignment() & Qt::AlignHCenter) left = caption.center().x() - textWidth / 2;
    // A label taller than its line draws the text where its alignment puts it: the text is what floats.
    const int line = label->fontMetrics().height();
    const QRect inside = label->contentsRect().translated(caption.topLeft());
    int textBottom = inside.center().y() + line / 2;
    if (label->alignment() & Qt::AlignTop) textBottom = inside.top() + line;
    if (label->alignment() & Qt::AlignBottom) textBottom = inside.bottom();
    const auto under = [&](const QRect& R) {
      return R.top() >= caption.bottom() && R.right() >= left && R.left() <= left + textWidth;
    };
    const QWidget* nearest = nullptr;
    QList<const QWidget*> below;
    for (const QObject* o : label->parentWidget()->children()) {
      const auto* w = qobject_cast<const QWidget*>(o);
      if (!w || w == label || w->isWindow() || !w->isVisible() || !under(w->geometry())) continue;
      below.append(w);
      if (IsEditor(w) && (!nearest || w->geometry().top() < nearest->geometry().top())) nearest = w;
    }
    if (!nearest) continue;
    const bool between = std::any_of(below.begin(), below.end(), [&](const QWidget* w) {
      return w != nearest && w->geometry().top() < nearest->geometry().top();
    });
    const int gap = nearest->geometry().top() - textBottom;
    if (!between && gap > line)
      Faults.push_back(
          (PathOf(label) + " \"" + label->text() + "\" stands " + QString::number(gap) + " px above " + PathOf(nearest))
              .toStdString());
  }
}

// A window or its tab bar outside the area the screen gives windows: its top, its tabs or its buttons out of reach.
void CollectOffScreen(const QWidget& Window, std::vector<std::string>& Faults) {
  const QScreen* screen = Window.screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  if (!area.contains(Window.frameGeometry()))
    Faults.push_back(
        ("the window " + RectText(Window.frameGeometry()) + " is outside the screen " + RectText(area)).toStdString());
  for (const QTabBar* tabs : Window.findChildren<QTabBar*>())
    if (tabs->isVisible() && !area.contains(QRect(tabs->mapToGlobal(QPoint(0, 0)), tabs->size())))
      Faults.push_back((PathOf(tabs) + " " + RectText(QRect(tabs->mapToGlobal(QPoint(0, 0)), tabs->size())) +
                        " is outside the screen " + RectText(area))
                           .toStdString());
}

// In each language of the interface: its texts are of other lengths.
class ScreensLayout : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override {
    SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
    ASSERT_TRUE(RegisterEnglishLanguageFile());
  }
  void TearDown() override { SetInterfaceLanguage(LanguageFrench); }
};

TEST_P(ScreensLayout, NoTwoVisibleWidgetsOverlapAtTheSmallestSize) {
  ASSERT_FALSE(Screens().empty());
  for (const TScreen& screen : Screens()) {
    SCOPED_TRACE(screen.Name.toStdString());
    // Building a window may read the station's settings, which carry a language of their own.
    SetInterfaceLanguage(GetParam());
    std::unique_ptr<QWidget> window = screen.Make();
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::processEvents();
    std::vector<std::string> faults;
    // A dialog as it opens: on the screen, its tab bar too (the main window takes the whole screen).
    if (qobject_cast<const QDialog*>(window.get())) CollectOffScreen(*window, faults);
    const QSize smallest = SmallestSize(screen.Name, *window);
    window->resize(smallest);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // A window whose layout asks for more than that is cut at the screen's or the main window's edge.
    EXPECT_EQ(window->size(), smallest) << screen.Name.toStdString();
    CollectOverlaps(window.get(), PathOf(window.get()), faults);
    CollectSidewaysScrolling(*window, faults);
    CollectCutTexts(*window, faults);
    CollectFloatingCaptions(*window, faults);
    // TESSALUNE_LAYOUT_SHOTS=<folder> keeps a picture of each window with a fault, to look at.
    if (!faults.empty() && qEnvironmentVariableIsSet("TESSALUNE_LAYOUT_SHOTS"))
      window->grab().save(qEnvironmentVariable("TESSALUNE_LAYOUT_SHOTS") + "/" + screen.Name +
                          (GetParam() == LanguageEnglish ? "-en" : "") + ".png");
    for (const std::string& f : faults)
      ADD_FAILURE() << screen.Name.toStdString() << " " << window->width() << "x" << window->height() << ": " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreensLayout, ::testing::Values(LanguageFrench, LanguageEnglish),
                         [](const auto& Info) {
                           return std::string(Info.param == LanguageEnglish ? "English" : "French");
                         });

}  // namespace
