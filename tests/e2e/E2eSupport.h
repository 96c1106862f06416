#pragma once
// What the whole-day run needs around the client: the practitioner's hands (clicks, keys and choices only on
// what she can see and use), the database read behind the server's back (read-only), the driving of the modal
// dialogs the program opens with exec(), screenshots of every window for review, and waits on the event loop.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../client/people/PeopleTestSupport.h"
#include "UnitDialogs.h"

namespace e2e {

// The server's database file, opened read-only for each look so that every check sees what the server wrote.
class TDatabase {
 public:
  explicit TDatabase(std::filesystem::path File) : FFile(std::move(File)) {}

  // Every row of the query, each column as text ("" for NULL).
  std::vector<std::vector<std::string>> Rows(const std::string& Sql) const {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(FFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      const std::string error = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      throw std::runtime_error("cannot open " + FFile.string() + ": " + error);
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      const std::string error = sqlite3_errmsg(db);
      sqlite3_close(db);
      throw std::runtime_error(Sql + ": " + error);
    }
    std::vector<std::vector<std::string>> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (rc != SQLITE_DONE) throw std::runtime_error(Sql + ": step failed");
    return rows;
  }
  // The one value of a query that gives one row of one column.
  std::string Value(const std::string& Sql) const {
    const auto rows = Rows(Sql);
    if (rows.size() != 1 || rows[0].size() != 1)
      throw std::runtime_error(Sql + ": " + std::to_string(rows.size()) + " rows");
    return rows[0][0];
  }
  int Count(const std::string& Sql) const { return std::stoi(Value(Sql)); }
  double Number(const std::string& Sql) const {
    const std::string v = Value(Sql);
    if (v.empty()) throw std::runtime_error(Sql + ": NULL");
    return std::stod(v);
  }
  bool Exists() const { return std::filesystem::is_regular_file(FFile); }

 private:
  std::filesystem::path FFile;
};

// Every message the program shows, and Yes to every question (the practitioner goes ahead).
class TRecordedDialogs : public ::TRecordedDialogs {
 public:
  // The messages shown since the last call, one per line.
  std::string Take() {
    std::string all;
    for (const auto& m : Messages) all += m + "\n";
    Messages.clear();
    return all;
  }
};

// Screenshots of every visible window into the folder TESSALUNE_E2E_SCREENS names (none when it is not set).
class TScreens {
 public:
  TScreens() {
    if (const char* folder = std::getenv("TESSALUNE_E2E_SCREENS"); folder && *folder) {
      FFolder = folder;
      std::filesystem::create_directories(FFolder);
    }
  }
  bool Enabled() const { return !FFolder.empty(); }
  // One picture per visible top-level window, named after the step; the active modal dialog last.
  void Shoot(const std::string& Step) {
    if (!Enabled()) return;
    QApplication::processEvents();
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++FCount);
    int index = 0;
    QWidget* modal = QApplication::activeModalWidget();
    std::vector<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != modal && !w->inherits("QMenu") && !w->inherits("QComboBoxPrivateContainer"))
        windows.push_back(w);
    if (modal && modal->isVisible()) windows.push_back(modal);
    for (QWidget* w : windows) {
      std::string name = std::string(number) + "-" + Step;
      if (windows.size() > 1) name += "-" + std::to_string(++index);
      w->grab().save(QString::fromStdString((FFolder / (name + ".png")).string()));
    }
  }

 private:
  std::filesystem::path FFolder;
  int FCount = 0;
};

// Types the text key by key; a character outside ASCII (which QTest cannot map to a key) arrives as the key
// event of a keyboard layout that has it.
inline void KeyClicks(QWidget* Widget, const QString& Text) {
  for (const QChar c : Text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(Widget, static_cast<char>(c.unicode()));
      continue;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(Widget, &press);
    QApplication::sendEvent(Widget, &release);
  }
}

// Waits, running the event loop, until Ready holds; false after TimeoutMs.
inline bool WaitUntil(const std::function<bool()>& Ready, int TimeoutMs = 15000) {
  return QTest::qWaitFor(Ready, TimeoutMs);
}

// --- The practitioner's hands. Each action first checks that she can see and use the control: a hidden,
// disabled or covered one stops the day at that step, with the control's name. Keys go to the widget that has
// the keyboard, and the keyboard moves with Tab in the window's own order.

// A step the practitioner cannot take.
class EStepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A step that failed inside a dialog (where nothing may be thrown through the dialog's event loop): the next
// action stops the day with it.
inline std::string& PendingStepFailure() {
  static std::string failure;
  return failure;
}

[[noreturn]] inline void StepFailed(const std::string& What) { throw EStepFailed(What); }

// The control's name and caption, as the failure shows them.
inline std::string ControlName(const QWidget* W) {
  if (!W) return "(no control)";
  std::string name = W->objectName().toStdString();
  if (name.empty()) name = W->metaObject()->className();
  QString caption;
  if (const auto* b = qobject_cast<const QAbstractButton*>(W))
    caption = b->text();
  else if (const auto* g = qobject_cast<const QGroupBox*>(W))
    caption = g->title();
  else if (W->isWindow())
    caption = W->windowTitle();
  if (!caption.isEmpty()) name += " \"" + caption.toStdString() + "\"";
  return name;
}

// Why the practitioner cannot act on the control now; empty when she can.
inline std::string Unusable(const QWidget* W) {
  if (!W) return "the control does not exist";
  if (!W->isVisible()) return ControlName(W) + " is hidden";
  if (!W->isEnabled()) return ControlName(W) + " is disabled";
  if (QWidget* popup = QApplication::activePopupWidget(); popup && popup != W->window())
    return ControlName(W) + " is covered by an open list";
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != W->window() && !modal->isAncestorOf(W))
    return ControlName(W) + " is covered by the window " + ControlName(modal);
  return {};
}

// Checks the control, scrolls it into sight as she would, and brings its window forward; its window.
inline QWidget* Reach(QWidget* W) {
  if (std::string pending = std::exchange(PendingStepFailure(), {}); !pending.empty()) StepFailed(pending);
  if (const std::string why = Unusable(W); !why.empty()) StepFailed(why);
  for (QWidget* p = W->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(W, 0, 0);
  QWidget* window = W->window();
  if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
  return window;
}

// A click with the left button: on the indicator of a radio or check box, on the middle of anything else.
inline void Click(QWidget* W) {
  Reach(W);
  const bool indicator = qobject_cast<QRadioButton*>(W) || qobject_cast<QCheckBox*>(W);
  QTest::mouseClick(W, Qt::LeftButton, {},
                    indicator ? QPoint(std::min(7, W->width() / 2), W->height() / 2) : W->rect().center());
}

inline void ClickTab(QTabBar* Tabs, int Index) {
  Reach(Tabs);
  if (Index < 0 || Index >= Tabs->count() || !Tabs->isTabVisible(Index) || !Tabs->isTabEnabled(Index))
    StepFailed(ControlName(Tabs) + " offers no tab " + std::to_string(Index));
  QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(Index).center());
}

// Clicks the tab of the page that holds Page.
inline void ClickTabOf(QTabWidget* Tabs, const QWidget* Page) {
  for (int i = 0; i < Tabs->count(); ++i)
    if (Tabs->widget(i) == Page || Tabs->widget(i)->isAncestorOf(Page)) return ClickTab(Tabs->tabBar(), i);
  StepFailed(ControlName(Tabs) + " has no page " + ControlName(Page));
}

// The widget that has the keyboard, checked as a control she acts on.
inline QWidget* Keyboard() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) StepFailed("no control has the keyboard");
  Reach(focus);
  return focus;
}

inline bool HasKeyboard(const QWidget* Target) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == Target || Target->isAncestorOf(focus) || Target->focusProxy() == focus);
}

// Presses Tab until the control has the keyboard: the window's own order from where the keyboard is.
inline void TabTo(QWidget* Target, int MaxTabs = 80) {
  const QWidget* window = Reach(Target);
  QWidget* start = QApplication::focusWidget();
  if (!start || start->window() != window)
    StepFailed("nothing in " + ControlName(window) + " has the keyboard to reach " + ControlName(Target) + " by Tab");
  std::string path;
  for (int i = 0; i < MaxTabs && !HasKeyboard(Target); ++i) {
    QTest::keyClick(Keyboard(), Qt::Key_Tab);
    if (i < 12) path += " > " + ControlName(QApplication::focusWidget());
  }
  if (!HasKeyboard(Target))
    StepFailed(ControlName(Target) + " is not reached by Tab from " + ControlName(start) + " (Tab went" + path + ")");
}

inline void Key(Qt::Key K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  QTest::keyClick(Keyboard(), K, Modifiers);
}
// Types the text key by key into the widget that has the keyboard.
inline void Keys(const QString& Text) { KeyClicks(Keyboard(), Text); }
inline void Keys(const char* Text) { Keys(QString::fromUtf8(Text)); }

// Tabs to the field and types over what it holds (Tab selects a line's text; the rest is selected first).
inline void TypeInto(QWidget* Target, const char* Text) {
  TabTo(Target);
  if (auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget()); line && line->selectedText() != line->text())
    Key(Qt::Key_A, Qt::ControlModifier);
  Keys(Text);
}

// Clicks into the field, the first one she types in a window, and types over what it holds.
inline void ClickAndType(QWidget* Target, const char* Text) {
  Click(Target);
  if (!HasKeyboard(Target)) StepFailed(ControlName(Target) + " takes no keyboard");
  Key(Qt::Key_A, Qt::ControlModifier);
  Keys(Text);
}

// Opens the combo's list with a click, moves to the row with the arrow keys and takes it with Enter.
inline void ChooseRow(QComboBox* Combo, int Row) {
  Click(Combo);
  QAbstractItemView* list = Combo->view();
  if (!QTest::qWaitFor([&] { return list->isVisible(); }, 2000)) StepFailed(ControlName(Combo) + " opens no list");
  const QModelIndex item = Combo->model()->index(Row, Combo->modelColumn(), Combo->rootModelIndex());
  if (!item.isValid() || !(item.flags() & Qt::ItemIsEnabled)) {
    QTest::keyClick(list, Qt::Key_Escape);
    StepFailed(ControlName(Combo) + " does not offer row " + std::to_string(Row));
  }
  for (int i = 0; i <= Combo->count() && list->currentIndex().row() != Row; ++i)
    QTest::keyClick(list, list->currentIndex().row() < Row ? Qt::Key_Down : Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Return);
  if (list->isVisible() || Combo->currentIndex() != Row)
    StepFailed(ControlName(Combo) + ": row " + std::to_string(Row) + " was not taken");
}
inline void ChooseData(QComboBox* Combo, const QVariant& Data, int Role) {
  const int row = Combo->findData(Data, Role);
  if (row < 0) StepFailed(ControlName(Combo) + " offers no item " + Data.toString().toStdString());
  ChooseRow(Combo, row);
}
inline void ChooseText(QComboBox* Combo, const QString& Text) {
  const int row = Combo->findText(Text);
  if (row < 0) StepFailed(ControlName(Combo) + " offers no item \"" + Text.toStdString() + "\"");
  ChooseRow(Combo, row);
}

// Takes a track bar by its handle (which does not move it), so that the arrow keys move it.
inline void GrabHandle(QSlider* Slider) {
  Reach(Slider);
  QStyleOptionSlider option;
  option.initFrom(Slider);
  option.orientation = Slider->orientation();
  option.minimum = Slider->minimum();
  option.maximum = Slider->maximum();
  option.sliderPosition = Slider->sliderPosition();
  option.sliderValue = Slider->value();
  option.singleStep = Slider->singleStep();
  option.pageStep = Slider->pageStep();
  option.tickPosition = Slider->tickPosition();
  option.tickInterval = Slider->tickInterval();
  option.upsideDown = Slider->orientation() == Qt::Horizontal
                          ? Slider->invertedAppearance() != (Slider->layoutDirection() == Qt::RightToLeft)
                          : !Slider->invertedAppearance();
  option.subControls = QStyle::SC_SliderHandle;
  const QRect handle = Slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, Slider);
  const int before = Slider->value();
  QTest::mouseClick(Slider, Qt::LeftButton, {}, handle.center());
  if (!HasKeyboard(Slider) || Slider->value() != before) StepFailed(ControlName(Slider) + ": its handle was missed");
}

// Runs Action on the next modal dialog of type T once it is the active modal widget (the program opens it with
// exec(), so the action runs inside that loop). A dialog the action leaves open is a failure and is closed, so
// that a broken step cannot hang the run; a dialog that never comes is a failure too. A step that fails inside
// closes the dialog and stops the day at the next action.
template <class T>
void WhenModal(const std::string& What, std::function<void(T&)> Action, int TimeoutMs = 20000) {
  auto* timer = new QTimer(qApp);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, qApp, [timer, end, What, Action] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      QPointer<T> guard(dialog);
      QApplication::setActiveWindow(dialog);
      try {
        Action(*dialog);
      } catch (const std::exception& e) {
        ADD_FAILURE() << What << ": " << e.what();
        if (PendingStepFailure().empty()) PendingStepFailure() = What + ": " + e.what();
      }
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      if (guard && guard->isVisible()) {
        ADD_FAILURE() << What << ": the dialog stayed open";
        if (PendingStepFailure().empty()) PendingStepFailure() = What + ": the dialog stayed open";
        guard->reject();
      }
      return;
    }
    if (std::chrono::steady_clock::now() > end) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << What << ": the dialog did not come up";
      if (PendingStepFailure().empty()) PendingStepFailure() = What + ": the dialog did not come up";
    }
  });
  timer->start();
}

// Clicks the action of that text in the next menu that pops up (menus run their own loop, as dialogs do).
inline void WhenMenu(const std::string& What, const QString& Action, int TimeoutMs = 10000) {
  auto* timer = new QTimer(qApp);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, qApp, [timer, end, What, Action] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->isVisible()) {
      timer->stop();
      timer->deleteLater();
      for (QAction* a : menu->actions())
        if (a->text() == Action && a->isVisible() && a->isEnabled()) {
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
          return;
        }
      ADD_FAILURE() << What << ": the menu offers no \"" << Action.toStdString() << "\"";
      if (PendingStepFailure().empty()) PendingStepFailure() = What + ": no " + Action.toStdString();
      menu->close();
      return;
    }
    if (std::chrono::steady_clock::now() > end) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << What << ": the menu did not come up";
      if (PendingStepFailure().empty()) PendingStepFailure() = What + ": the menu did not come up";
    }
  });
  timer->start();
}

// A track of a record as the server gives it to the client (GetWearerRecord): per eye ("od", "og") its columns
// and its lens values by name.
class TServerTrack {
 public:
  TServerTrack(TClientModuleVusk& Module, int RecordId, int Track) : FJson(Module.GetWearerRecord(RecordId, Track)) {}
  const nlohmann::ordered_json& Json() const { return FJson; }
  bool Has(const char* Eye, const std::string& Name) const { return Value(Eye, Name) != nullptr; }
  // A lens value (NaN, -1 or "" when the track has none).
  double Float(const char* Eye, const std::string& Name) const {
    const auto* v = Value(Eye, Name);
    return v && v->is_number() ? v->get<double>() : std::numeric_limits<double>::quiet_NaN();
  }
  long Integer(const char* Eye, const std::string& Name) const {
    const auto* v = Value(Eye, Name);
    return v && v->is_number_integer() ? v->get<long>() : -1;
  }
  std::string Text(const char* Eye, const std::string& Name) const {
    const auto* v = Value(Eye, Name);
    return v && v->is_string() ? v->get<std::string>() : std::string();
  }
  // A column of the eye.
  nlohmann::ordered_json Column(const char* Eye, const char* Name) const {
    return FJson.contains(Eye) ? FJson.at(Eye).value(Name, nlohmann::ordered_json()) : nlohmann::ordered_json();
  }

 private:
  const nlohmann::ordered_json* Value(const char* Eye, const std::string& Name) const {
    if (!FJson.contains(Eye) || !FJson.at(Eye).contains("lens")) return nullptr;
    const auto& lens = FJson.at(Eye).at("lens");
    const auto it = lens.find(Name);
    return it == lens.end() || !it->contains("V") ? nullptr : &it->at("V");
  }
  nlohmann::ordered_json FJson;
};

// A started program, waited for with the event loop running (the client answers it meanwhile).
inline std::optional<int> WaitForChild(pid_t Pid, int TimeoutMs = 30000) {
  int status = 0;
  bool ended = false;
  WaitUntil(
      [&] {
        ended = ::waitpid(Pid, &status, WNOHANG) == Pid;
        return ended;
      },
      TimeoutMs);
  if (!ended) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace e2e
