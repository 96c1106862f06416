#pragma once
// The record's free-text note: a stay-on-top window in which the practitioner reads, edits, saves and prints
// it. The window asks its owner to store the text (OnRequireBackup) every 30 seconds while the autosave box is
// ticked and once more when it closes; it never talks to the server itself.

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QPagedPaintDevice;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;
namespace Ui {
class FormNotes;
}

// The autosave clock, injectable so that tests tick it by hand.
class INotesTimer {
 public:
  virtual ~INotesTimer() = default;
  virtual void SetEnabled(bool Enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual int Interval() const = 0;
  std::function<void()> OnTimer;
};

class TQtNotesTimer : public INotesTimer {
 public:
  explicit TQtNotesTimer(int IntervalMs);
  void SetEnabled(bool Enabled) override;
  bool Enabled() const override { return FTimer.isActive(); }
  int Interval() const override { return FTimer.interval(); }

 private:
  QTimer FTimer;
};

// Sender and the whole memo text.
using TOnRequireBackup = std::function<void(QObject* Sender, const std::string& Texte)>;

class TFormNotes : public QDialog {
  Q_OBJECT

 public:
  static constexpr int AutoSaveIntervalMs = 30000;

  // Timer: the autosave clock (a 30 s QTimer when none is given).
  explicit TFormNotes(QWidget* Owner = nullptr, std::unique_ptr<INotesTimer> Timer = nullptr);
  ~TFormNotes() override;

  std::string TextNotes() const;
  void SetTextNotes(const std::string& Value);

  TOnRequireBackup OnRequireBackup;
  // Stores the text as the window closes (the main window's "Voir les notes"). When it fails the window stays
  // open with the text and says that nothing was stored; closing it again once the server answers stores it.
  std::function<void(const std::string& Text)> StoreOnClose;

  // The printout: the title and the notes; PrintTo lays it on an A4 portrait page with 10 mm margins.
  std::unique_ptr<QTextDocument> ReportDocument() const;
  void PrintTo(QPagedPaintDevice& Device) const;

  QCheckBox* CheckBoxAutoSave = nullptr;
  QPushButton* ButtonPrint = nullptr;
  QPlainTextEdit* MemoNotes = nullptr;
  INotesTimer& Timer1() { return *FTimer; }

 protected:
  // Raises OnRequireBackup with the memo text. A store that fails is shown once; the next failures stay
  // silent until a store succeeds again, so a server that is away does not bring a dialog every 30 s.
  virtual void DoRequireBackup();
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;

 private:
  void CheckBoxAutoSaveChange();
  void Timer1Timer();
  void ButtonPrintClick();

  std::unique_ptr<Ui::FormNotes> FUi;
  std::unique_ptr<INotesTimer> FTimer;
  bool FFailureShown = false;
};

// The record editor's notes window: created at the first "Notes dossier" click, stored on every SaveRecord and
// at its own closing, closed and freed when the record or an order closes.
class TEditorNotes {
 public:
  using TLoad = std::function<std::string(std::int32_t RecordId)>;
  using TStore = std::function<void(std::int32_t RecordId, const std::string& Text)>;
  using TTimerFactory = std::function<std::unique_ptr<INotesTimer>()>;

  // ActiveRecordId: the record of the editor's active eye at the moment of a store or a load.
  TEditorNotes(QWidget* Owner, TLoad Load, TStore Store, std::function<std::int32_t()> ActiveRecordId,
               TTimerFactory TimerFactory = nullptr);
  ~TEditorNotes();

  // The button's click: creates the window once, loads the stored text and shows the window modeless. When
  // the window already exists its text is stored first, so edits not yet saved are not lost to the reload; a
  // store that fails is shown and the window keeps its text.
  void Click();
  // SaveRecord's step: the text goes to the server whenever the window exists (failures reach the caller).
  void SaveIfOpen();
  // Closes (which stores once more) and frees the window.
  void CloseAndFree();
  TFormNotes* Window() const { return FWindow.get(); }

 private:
  QWidget* FOwner;
  TLoad FLoad;
  TStore FStore;
  std::function<std::int32_t()> FActiveRecordId;
  TTimerFactory FTimerFactory;
  std::unique_ptr<TFormNotes> FWindow;
};
