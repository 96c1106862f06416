#pragma once
// The link program's one window: a read-only log of the run, shown while the session connects, converts and
// sends; it closes by itself unless the program runs in manual mode.
#include <QPlainTextEdit>
#include <QWidget>

#include <memory>

#include "UnitDialogs.h"
#include "UnitLinkSession.h"

class TFormMain : public QWidget {
  Q_OBJECT
 public:
  TFormMain(std::vector<std::string> Arguments, std::string ProgramFolder, QWidget* Parent = nullptr);
  ~TFormMain() override;

  void AddLogLine(const std::string& Line);
  bool Sent() const { return FSent; }

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void FormActivate();

  QPlainTextEdit* Memo1 = nullptr;
  std::unique_ptr<TLinkSession> FSession;
  bool FActivated = false;
  bool FSent = false;
};

// Message dialogs of the Qt programs.
class TQtDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& Text, TMsgDlgType DialogType) override;
  bool AskYesNo(const std::string& Text) override;
};
