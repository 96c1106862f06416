#pragma once
// The message dialogs of the client: QMessageBox behind the foundation's dialog interface.
#include "UnitDialogs.h"

class TQtDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& Text, TMsgDlgType DialogType) override;
  bool AskYesNo(const std::string& Text) override;
  int AskChoice(const std::string& Text, const std::vector<std::string>& Choices, int Default) override;
};
