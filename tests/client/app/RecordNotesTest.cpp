// The notes of a record in the shipped program, against the real server: "Voir les notes" of a record row, and
// the editor's notes window, which every way of closing a record stores and closes, so that one record's notes
// never land in the next record opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ClientWiring.h"
#include "MainWindowOverServer.h"
#include "RecordTestSupport.h"
#include "UnitFormNotes.h"
#include "UnitFrameRecord.h"
#include "UnitMain.h"
#include "UnitMarquee.h"
#include "UnitMarqueeBand.h"
#include "UnitRecord.h"
#include "UnitTranslations.h"

using json = nlohmann::ordered_json;

namespace {

// The notes windows shown on the screen.
std::vector<TFormNotes*> VisibleNotesWindows() {
  std::vector<TFormNotes*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* notes = qobject_cast<TFormNotes*>(w); notes && notes->isVisible()) shown.push_back(notes);
  return shown;
}

// Clicks into the memo of a notes window and types there, as the practitioner does.
void TypeNotes(TFormNotes& Notes, const QString& Text) {
  QApplication::setActiveWindow(&Notes);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Notes));
  QTest::mouseClick(Notes.MemoNotes->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(Notes.MemoNotes->hasFocus());
  QTest::keyClick(Notes.MemoNotes, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), Text);
}

// Polls until the modal window of that type is up, then runs Fill on it (which closes it).
template <typename T>
class TWhenModalAppears {
 public:
  explicit TWhenModalAppears(std::function<void(T&)> Fill) {
    QObject::connect(&FTimer, &QTimer::timeout, [this, Fill] {
      if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
        FTimer.stop();
        Seen = true;
        Fill(*d);
        if (d->isVisible()) {
          ADD_FAILURE() << "the dialog stayed open";
          d->close();
        }
      }
    });
    FTimer.start(20);
  }
  bool Seen = false;

 private:
  QTimer FTimer;
};

class RecordNotes : public TMainWindowOverServer {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpStation());
    RecordA = NewRecord("Notes de A");
    RecordB = NewRecord("Notes de B");
    TFormMainOptions options;
    options.StartProbe = false;
    options.StartReceiver = false;
    ASSERT_NO_FATAL_FAILURE(StartWindow(options));
    ChooseWearer();
  }

  std::int32_t NewRecord(const std::string& Notes) {
    const std::int32_t id = TMainWindowOverServer::NewRecord();
    Module.UpdateRecordNotes(id, Notes);
    return id;
  }

  // A click on the wearer's row of the list.
  void ChooseWearer() {
    QListView* list = Window->LvWearers;
    QModelIndex row;
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (list->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Bernard")))
        row = list->model()->index(r, 0);
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    ASSERT_EQ(Window->Controller().SelectedWearerId(), WearerId);
    ASSERT_EQ(Window->ListViewRecords->count(), 2);
  }

  // The row of that record in the records list.
  int RowOf(std::int32_t RecordId) const {
    const auto& records = Window->Controller().Records();
    for (std::size_t i = 0; i < records.size(); ++i)
      if (records[i].RecordId == RecordId) return static_cast<int>(i);
    return -1;
  }

  // A click on the record's row, then Enter.
  TFrameRecord* OpenRecord(std::int32_t RecordId) {
    QListWidget* list = Window->ListViewRecords;
    const int row = RowOf(RecordId);
    EXPECT_GE(row, 0);
    if (row < 0) return nullptr;
    QApplication::setActiveWindow(Window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).topLeft() + QPoint(6, 6));
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(Window->Controller().RecordOpen()) << Shown();
    if (!Window->Controller().RecordOpen()) return nullptr;
    return qobject_cast<TFrameRecord*>(Window->Controller().FrameRecord()->Widget());
  }

  // The editor's "Notes dossier": its notes window, with what is typed added at the end.
  void WriteNotes(TFrameRecord& Record, const QString& Text) {
    ASSERT_TRUE(Named<QPushButton>(Record, "ButtonWriteNotes")->isVisible() &&
                Named<QPushButton>(Record, "ButtonWriteNotes")->isEnabled());
    QTest::mouseClick(Named<QPushButton>(Record, "ButtonWriteNotes"), Qt::LeftButton);
    const auto shown = VisibleNotesWindows();
    ASSERT_EQ(shown.size(), 1u);
    TypeNotes(*shown.front(), Text);
  }

  // The record row's "Actions", then "Voir les notes": Fill runs on the notes window (and closes it).
  void SeeTheNotes(std::int32_t RecordId, std::function<void(TFormNotes&)> Fill) {
    QListWidget* list = Window->ListViewRecords;
    QWidget* rowWidget = list->itemWidget(list->item(RowOf(RecordId)));
    ASSERT_NE(rowWidget, nullptr);
    auto* actions = rowWidget->findChild<QPushButton*>();
    ASSERT_TRUE(actions && actions->isVisible() && actions->isEnabled());
    std::unique_ptr<TWhenModalAppears<TFormNotes>> notes;
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << "no menu of the row";
      QAction* see = nullptr;
      for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Voir les notes")) see = a;
      ASSERT_NE(see, nullptr);
      notes = std::make_unique<TWhenModalAppears<TFormNotes>>(Fill);
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(see).center());
    });
    QTest::mouseClick(actions, Qt::LeftButton);
    ASSERT_TRUE(notes && notes->Seen) << "the notes window did not open";
  }

  std::int32_t RecordA = 0, RecordB = 0;
};

}  // namespace

TEST_F(RecordNotes, SeeTheNotesOfARecordRowShowsThemAndStoresWhatIsTyped) {
  QString shownText;
  ASSERT_NO_FATAL_FAILURE(SeeTheNotes(RecordA, [&](TFormNotes& window) {
    shownText = window.MemoNotes->toPlainText();
    TypeNotes(window, QStringLiteral(" puis controle a J+7"));
    window.close();
  }));
  EXPECT_EQ(shownText.toStdString(), "Notes de A");
  EXPECT_EQ(Module.GetRecordNotes(RecordA), "Notes de A puis controle a J+7") << Shown();
  EXPECT_EQ(Module.GetRecordNotes(RecordB), "Notes de B");
}

TEST_F(RecordNotes, EveryWayOfClosingARecordStoresItsNotesAndClosesTheirWindow) {
  struct TCase {
    const char* Way;
    std::function<void(TFormMain&, TFrameRecord&)> Close;
    bool WindowStays;
  };
  const std::vector<TCase> cases = {
      {"Fermer le dossier", [](TFormMain&, TFrameRecord& R) { QTest::mouseClick(R.ButtonSave, Qt::LeftButton); }, true},
      {"the window's close", [](TFormMain& W, TFrameRecord&) { W.close(); }, true},
      {"quitting",
       [](TFormMain& W, TFrameRecord&) {
         W.Controller().ForceClose = true;
         W.close();
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Way);
    ASSERT_TRUE(Window->isVisible()) << "quitting comes last";
    Module.UpdateRecordNotes(RecordA, "Notes de A");
    Module.UpdateRecordNotes(RecordB, "Notes de B");
    TFrameRecord* a = OpenRecord(RecordA);
    ASSERT_NE(a, nullptr);
    WriteNotes(*a, QStringLiteral(", lentille bien centree"));
    // A remark on the message band at that moment.
    ManageMarquee(TIDMessage::ControlHourRequired, true);
    ASSERT_TRUE(InfoMarquee());
    c.Close(*Window, *a);
    EXPECT_FALSE(Window->Controller().RecordOpen());
    EXPECT_EQ(Window->isVisible(), c.WindowStays);
    EXPECT_EQ(Module.GetRecordNotes(RecordA), "Notes de A, lentille bien centree") << Shown();
    EXPECT_TRUE(VisibleNotesWindows().empty()) << "the notes window stayed open";
    if (auto* band = dynamic_cast<TInfoMarquee*>(InfoMarquee())) {
      EXPECT_TRUE(band->Messages().isEmpty()) << "the message band kept its remarks";
    }
    if (!c.WindowStays) continue;

    // The next record, opened and closed without a look at its notes, keeps its own.
    TFrameRecord* b = OpenRecord(RecordB);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(VisibleNotesWindows().empty());
    QTest::mouseClick(b->ButtonSave, Qt::LeftButton);
    EXPECT_EQ(Module.GetRecordNotes(RecordB), "Notes de B") << Shown();
    EXPECT_EQ(Module.GetRecordNotes(RecordA), "Notes de A, lentille bien centree");
  }
}

TEST_F(RecordNotes, SeeTheNotesKeepsTheTypedTextOpenUntilTheServerStoresIt) {
  ASSERT_NO_FATAL_FAILURE(SeeTheNotes(RecordA, [&](TFormNotes& window) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The keys go into the text at once, a space included (the autosave box keeps its state).
    ASSERT_EQ(QApplication::focusWidget(), window.MemoNotes);
    QTest::keyClick(window.MemoNotes, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" revoir a J+30"));
    EXPECT_TRUE(window.CheckBoxAutoSave->isChecked());
    const std::string typed = window.TextNotes();
    EXPECT_EQ(typed, "Notes de A revoir a J+30");

    ASSERT_TRUE(Server->Stop().has_value());
    Dialogs->Shown.clear();
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.TextNotes(), typed);
    ASSERT_EQ(Dialogs->Shown.size(), 1u) << Shown();
    EXPECT_EQ(Dialogs->Shown[0].rfind(TranslateConstant("NotesNotStored"), 0), 0u) << Dialogs->Shown[0];
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "Escape lost the text";

    Server->Start();
    ASSERT_TRUE(Server->WaitReady()) << ReadAll(Home->Path / "stderr.txt");
    Module.DSRestConnection1.Port = Server->Port();
    ::setenv("TESSALUNE_REST_PORT", std::to_string(Server->Port()).c_str(), 1);
    Dialogs->Shown.clear();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(Dialogs->Shown.empty()) << Shown();
  }));
  EXPECT_EQ(Module.GetRecordNotes(RecordA), "Notes de A revoir a J+30") << Shown();
}
