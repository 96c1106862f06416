#pragma once
// What the whole-day run needs around the client: the database read behind the server's back (read-only),
// the driving of the modal dialogs the program opens with exec(), screenshots of every window for review,
// and waits on the event loop.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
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
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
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

// Runs Action on the next modal dialog of type T once it is the active modal widget (the program opens it with
// exec(), so the action runs inside that loop). A dialog the action leaves open is a failure and is closed, so
// that a broken step cannot hang the run; a dialog that never comes is a failure too.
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
      Action(*dialog);
      if (guard && guard->isVisible()) {
        ADD_FAILURE() << What << ": the dialog stayed open";
        guard->reject();
      }
      return;
    }
    if (std::chrono::steady_clock::now() > end) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << What << ": the dialog did not come up";
    }
  });
  timer->start();
}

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
