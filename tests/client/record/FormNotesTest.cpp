// The notes window and the record editor's use of it, with a timer ticked by hand and a store in memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "UnitDialogs.h"
#include "UnitFormNotes.h"

namespace {

// Stands in for the notes window's autosave timer. The window switches it on and off and sets
// OnTimer as it would with a real one, but time passes only when a test calls Tick.
class TManualTimer : public INotesTimer {
 public:
  void SetEnabled(bool Enabled) override { FEnabled = Enabled; }
  bool Enabled() const override { return FEnabled; }
  int Interval() const override { return 30000; }
  // One period has passed.
  void Tick() {
    // A tick while the timer is off is dropped, as a stopped timer would not fire, and so is one
    // before OnTimer is set.
    if (FEnabled && OnTimer) OnTimer();
  }

 private:
  bool FEnabled = false;
};

// SetDialogs returns what was installed before. Members are initialised in the order they are
// declared, so Dialogs must stay above Previous. The destructor puts the earlier dialogs back even
// when an assertion ends the test early.
struct TDialogsScope {
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> Previous = SetDialogs(Dialogs);
  ~TDialogsScope() { SetDialogs(Previous); }
};

// The server's notes column, one text per record.
struct TNotesStore {
  std::map<std::int32_t, std::string> Notes;
  // Every successful store in order, where Notes keeps the latest text per record; storing the
  // same text twice shows up here alone.
  std::vector<std::pair<std::int32_t, std::string>> Stores;
  bool Fail = false;
  void Store(std::int32_t Id, const std::string& Text) {
    // Thrown before anything is written, so a failed store leaves both collections as they were.
    if (Fail) throw std::runtime_error("server away");
    Stores.emplace_back(Id, Text);
    Notes[Id] = Text;
  }
};

}  // namespace

TEST(FormNotes, AutosaveFollowsTheBoxAndStoresTheWholeText) {
  auto timer = std::make_unique<TManualTimer>();
  // The window takes ownership of the timer below, so the plain pointer is taken first; it is
  // valid while the window lives.
  TManualTimer* clock = timer.get();
  TFormNotes notes(nullptr, std::move(timer));
  EXPECT_EQ(notes.windowTitle(), QString::fromUtf8("Notes du dossier"));
  EXPECT_EQ(notes.CheckBoxAutoSave->text(), QString::fromUtf8("Sauvegarder toutes les 5 minutes"));
  EXPECT_EQ(TFormNotes::AutoSaveIntervalMs, 30000);
  EXPECT_TRUE(notes.CheckBoxAutoSave->isChecked());
  EXPECT_TRUE(clock->Enabled());

  std::vector<std::string> stored;
  notes.OnRequireBackup = [&](QObject* Sender, const std::string& Text) {
    EXPECT_EQ(Sender, &notes);
    stored.push_back(Text);
  };
  notes.SetTextNotes("line one\nligne deux é");
  // Setting the text stores nothing by itself; the tick does.
  clock->Tick();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], "line one\nligne deux é");

  notes.CheckBoxAutoSave->setChecked(false);
  EXPECT_FALSE(clock->Enabled());
  notes.SetTextNotes("edited");
  // With the box cleared the timer is off, so the edit is not stored and the count stays at 1.
  clock->Tick();
  EXPECT_EQ(stored.size(), 1u);
  notes.show();
  notes.close();  // the close stores once more
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1], "edited");
}

TEST(FormNotes, NoHandlerStoresNothingAndAFailedAutosaveIsShownOnce) {
  TDialogsScope dialogs;
  auto timer = std::make_unique<TManualTimer>();
  TManualTimer* clock = timer.get();
  TFormNotes notes(nullptr, std::move(timer));
  clock->Tick();  // no handler: nothing happens
  EXPECT_TRUE(dialogs.Dialogs->Shown.empty());

  TNotesStore store;
  store.Fail = true;
  notes.OnRequireBackup = [&](QObject*, const std::string& Text) { store.Store(1, Text); };
  // Five failures in a row give one message. The successful tick below resets this, so the two
  // failures after it add one more, making 2.
  for (int i = 0; i < 5; ++i) clock->Tick();
  ASSERT_EQ(dialogs.Dialogs->Shown.size(), 1u);
  EXPECT_NE(dialogs.Dialogs->Shown[0].find("server away"), std::string::npos);
  store.Fail = false;
  clock->Tick();  // back: stored, and a later failure is shown again
  EXPECT_EQ(store.Stores.size(), 1u);
  store.Fail = true;
  clock->Tick();
  clock->Tick();
  EXPECT_EQ(dialogs.Dialogs->Shown.size(), 2u);
}

TEST(FormNotes, PrintoutHoldsTheTitleThenTheNotes) {
  TFormNotes notes(nullptr, std::make_unique<TManualTimer>());
  // Without notes the title and its line break are still there, so the text that follows starts on
  // its own line.
  EXPECT_EQ(notes.ReportDocument()->toPlainText(), QString::fromUtf8("Notes pour le porteur : \n"));
  notes.SetTextNotes("porte bien");
  EXPECT_EQ(notes.ReportDocument()->toPlainText(), QString::fromUtf8("Notes pour le porteur : \nporte bien"));
  QBuffer pdf;
  // The scope ends the writer before the buffer is read.
  pdf.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&pdf);
    notes.PrintTo(writer);
    // Nothing here sets the page layout, so the size and the margin come from PrintTo.
    EXPECT_EQ(writer.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_NEAR(writer.pageLayout().margins(QPageLayout::Millimeter).left(), 10, 0.01);
  }
  EXPECT_TRUE(pdf.data().startsWith("%PDF"));
}

TEST(EditorNotes, ClickLoadsSaveRecordStoresCloseStoresOnceMore) {
  TDialogsScope dialogs;
  TNotesStore store;
  store.Notes[7] = "stored text";
  std::int32_t active = 7;
  std::vector<TManualTimer*> clocks;
  // The editor's use of the window gets four functions: load a text, store a text, name the active
  // record, and make a timer. The loader's map lookup gives an empty text for a record without
  // notes. The timer maker also notes each timer, so the size of clocks tells how many windows
  // were made.
  TEditorNotes use(
      nullptr, [&](std::int32_t Id) { return store.Notes[Id]; },
      [&](std::int32_t Id, const std::string& Text) { store.Store(Id, Text); }, [&] { return active; },
      [&] {
        auto t = std::make_unique<TManualTimer>();
        clocks.push_back(t.get());
        return t;
      });
  use.SaveIfOpen();  // no window yet: nothing
  EXPECT_TRUE(store.Stores.empty());

  use.Click();
  ASSERT_NE(use.Window(), nullptr);
  EXPECT_TRUE(use.Window()->isVisible());
  EXPECT_FALSE(use.Window()->isModal());
  EXPECT_EQ(use.Window()->TextNotes(), "stored text");
  EXPECT_TRUE(store.Stores.empty());

  // Autosave off, the practitioner types, then clicks "Notes dossier" again: the edit is kept.
  use.Window()->CheckBoxAutoSave->setChecked(false);
  use.Window()->SetTextNotes("typed, not yet saved");
  // A click on a window already open stores its text before loading, so what comes back is the
  // typed text and not the older stored one.
  use.Click();
  EXPECT_EQ(clocks.size(), 1u);  // the same window
  EXPECT_EQ(use.Window()->TextNotes(), "typed, not yet saved");
  EXPECT_EQ(store.Notes[7], "typed, not yet saved");

  // A tick goes to the record of the eye active at that moment.
  use.Window()->CheckBoxAutoSave->setChecked(true);
  active = 8;
  use.Window()->SetTextNotes("for eight");
  clocks[0]->Tick();
  EXPECT_EQ(store.Notes[8], "for eight");

  use.Window()->SetTextNotes("at save");
  use.SaveIfOpen();
  // The record was chosen at the time of the store: the window was opened for 7 and this text goes
  // to 8.
  EXPECT_EQ(store.Stores.back(), (std::pair<std::int32_t, std::string>(8, "at save")));

  // Closing the window only hides it; reopening shows the stored text.
  use.Window()->close();
  EXPECT_FALSE(use.Window()->isVisible());
  use.Click();
  EXPECT_EQ(use.Window()->TextNotes(), "at save");

  // Counted just before, so the check below proves that freeing the window stores exactly once and
  // not again through its close.
  const auto before = store.Stores.size();
  use.Window()->SetTextNotes("last words");
  use.CloseAndFree();
  EXPECT_EQ(use.Window(), nullptr);
  EXPECT_EQ(store.Stores.size(), before + 1);
  EXPECT_EQ(store.Notes[8], "last words");
  EXPECT_TRUE(dialogs.Dialogs->Shown.empty());
}

TEST(EditorNotes, ASecondClickWhoseStoreFailsKeepsTheTypedText) {
  TDialogsScope dialogs;
  TNotesStore store;
  store.Notes[3] = "old";
  TEditorNotes use(
      nullptr, [&](std::int32_t Id) { return store.Notes[Id]; },
      [&](std::int32_t Id, const std::string& Text) { store.Store(Id, Text); }, [] { return 3; },
      [] { return std::make_unique<TManualTimer>(); });
  use.Click();
  use.Window()->SetTextNotes("new words");
  store.Fail = true;
  // The text could not be stored, so loading "old" over it would lose it. The window keeps what
  // was typed and the failure is shown once.
  use.Click();
  EXPECT_EQ(use.Window()->TextNotes(), "new words");
  EXPECT_EQ(dialogs.Dialogs->Shown.size(), 1u);
  // The store still fails; without a handler, nothing is sent to it when the window goes at the
  // end of the test.
  use.Window()->OnRequireBackup = nullptr;
}

TEST(EditorNotes, TheWindowOpensWithTheKeysInItsText) {
  TDialogsScope dialogs;
  TNotesStore store;
  store.Notes[3] = "Lentille bien centree.";
  TEditorNotes use(
      nullptr, [&](std::int32_t Id) { return store.Notes[Id]; },
      [&](std::int32_t Id, const std::string& Text) { store.Store(Id, Text); }, [] { return 3; },
      [] { return std::make_unique<TManualTimer>(); });
  // Opened, hidden by its close, opened again: each time the keys go into the text.
  for (const char* typed : {" Revoir", " a J+7"}) {
    SCOPED_TRACE(typed);
    use.Click();
    TFormNotes& window = *use.Window();
    // The keys below go to whatever has the focus, which needs an active window; typing straight
    // into the memo would hide a wrong focus.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), window.MemoNotes);
    // The cursor goes to the end first, so the new words follow the loaded text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
    // Both typed texts begin with a space, the key that toggles a check box when it has the focus.
    EXPECT_TRUE(window.CheckBoxAutoSave->isChecked()) << "a space toggled the autosave";
    window.close();
  }
  // Each close stores and the next opening loads, so both additions are there in order.
  EXPECT_EQ(store.Notes[3], "Lentille bien centree. Revoir a J+7");
}
