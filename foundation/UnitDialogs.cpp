/*
 * Sends messages and questions to one process-wide IDialogs object, guarded by a mutex. The
 * helpers fetch it through GetDialogs and call it after the lock is released, so a modal dialog
 * blocks no other thread that needs the object. The shared pointer they hold keeps it alive even
 * if SetDialogs replaces it meanwhile.
 */
#include "UnitDialogs.h"

#include <iostream>
#include <mutex>

#include "UnitCommonTypes.h"

namespace {

std::mutex DialogsLock;
std::shared_ptr<IDialogs> Installed;

const char* TypeWord(TMsgDlgType DialogType) {
  switch (DialogType) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirmation";
    case TMsgDlgType::mtCustom: break;
  }
  return "Message";
}

}  // namespace

void TStdErrDialogs::ShowMessage(const std::string& Text, TMsgDlgType DialogType) {
  std::cerr << "[" << TypeWord(DialogType) << "] " << Text << std::endl;
}

bool TStdErrDialogs::AskYesNo(const std::string& Text) {
  std::cerr << "[Confirmation] " << Text << " -> No" << std::endl;
  return false;
}

std::shared_ptr<IDialogs> SetDialogs(std::shared_ptr<IDialogs> Dialogs) {
  std::lock_guard guard(DialogsLock);
  // Moved out first, so the last reference is never dropped under the lock; the result is nullptr
  // when nothing was installed or fetched before.
  std::shared_ptr<IDialogs> previous = std::move(Installed);
  Installed = std::move(Dialogs);
  return previous;
}

std::shared_ptr<IDialogs> GetDialogs() {
  std::lock_guard guard(DialogsLock);
  // Also runs after SetDialogs(nullptr); being under the lock, two first callers get the same
  // object.
  if (!Installed) Installed = std::make_shared<TStdErrDialogs>();
  return Installed;
}

void ShowDialogMessage(const std::string& Text, TMsgDlgType DialogType) { GetDialogs()->ShowMessage(Text, DialogType); }

void ShowInformation(const std::string& Text) { ShowDialogMessage(Text, TMsgDlgType::mtInformation); }

void ShowWarning(const std::string& Text) { ShowDialogMessage(Text, TMsgDlgType::mtWarning); }

std::string ErrorDialogText(const std::string& Text, const std::exception* E) {
  std::string result = Text;
  // npos covers both empty and blank text: " \r\n" is replaced, while " x" stays as given, its
  // space included.
  if (result.find_first_not_of(" \t\r\n") == std::string::npos) result = TranslateConstant("UnexpectedError");
  if (E) result += std::string("\r\n") + E->what();
  return result;
}

void ShowError(const std::string& Text, const std::exception* E) {
  ShowDialogMessage(ErrorDialogText(Text, E), TMsgDlgType::mtError);
}

bool Confirm(const std::string& Text) { return GetDialogs()->AskYesNo(Text); }

int AskChoice(const std::string& Text, const std::vector<std::string>& Choices, int Default) {
  return GetDialogs()->AskChoice(Text, Choices, Default);
}
