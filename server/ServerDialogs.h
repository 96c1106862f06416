#pragma once
// The server's message boxes, in the language of its settings, Qt's own button texts included.
#include <QMessageBox>

#include <cstdint>
#include <memory>
#include <string>

#include "UnitDialogs.h"

// Qt's texts (the buttons "Close", "Yes", "No") in French for the language 1036, as the server's own texts are;
// Qt's English otherwise.
void UseServerLanguage(std::uint32_t Language);

// Message boxes where there is a screen to show them on; standard error always.
class TServerDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& Text, TMsgDlgType DialogType) override;
  bool AskYesNo(const std::string& Text) override;

  // The box ShowMessage shows.
  static std::unique_ptr<QMessageBox> MessageBox(const std::string& Text, TMsgDlgType DialogType);
};
