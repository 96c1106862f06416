#pragma once
// Message dialogs behind an interface: the Qt programs install their own dialogs; without one (the core,
// the server, tests) the texts go to standard error.
#include <exception>
#include <memory>
#include <string>
#include <vector>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // A modal message with the type's icon and one Close button (the default button).
  virtual void ShowMessage(const std::string& Text, TMsgDlgType DialogType) = 0;
  // A Yes/No question, No being the default; True only for Yes (closing the window answers No).
  virtual bool AskYesNo(const std::string& Text) = 0;
  // A question with one button per choice (their captions, in order); the index of the choice made. Default is
  // the default button, and the answer when the window is closed or nobody can answer.
  virtual int AskChoice(const std::string& Text, const std::vector<std::string>& Choices, int Default) {
    (void)Text;
    (void)Choices;
    return Default;
  }
};

// Writes every message to standard error; answers No to every question, since nobody can answer.
class TStdErrDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& Text, TMsgDlgType DialogType) override;
  bool AskYesNo(const std::string& Text) override;
};

// Installs the dialogs of the program (nullptr: back to standard error); returns the previous ones.
std::shared_ptr<IDialogs> SetDialogs(std::shared_ptr<IDialogs> Dialogs);
std::shared_ptr<IDialogs> GetDialogs();

void ShowDialogMessage(const std::string& Text, TMsgDlgType DialogType);
void ShowInformation(const std::string& Text);
void ShowWarning(const std::string& Text);
// Text (the UnexpectedError text when empty or blank), then a CR LF and the exception's message when one is given.
void ShowError(const std::string& Text, const std::exception* E = nullptr);
bool Confirm(const std::string& Text);
int AskChoice(const std::string& Text, const std::vector<std::string>& Choices, int Default);

// The text ShowError shows.
std::string ErrorDialogText(const std::string& Text, const std::exception* E);
