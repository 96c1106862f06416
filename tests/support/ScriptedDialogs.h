#pragma once
// Message dialogs that nobody has to answer: every text kept, and the questions answered from a script.
#include <deque>
#include <string>
#include <vector>

#include "UnitDialogs.h"

// Every message shown, and No to every question.
class TRecordingDialogs : public IDialogs {
 public:
  std::vector<std::string> Shown;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string&) override { return false; }
};

// Answers the questions in order (No when none is left; for a choice, its default) and keeps every text.
class TScriptedDialogs : public IDialogs {
 public:
  std::deque<bool> Answers;
  std::deque<int> Choices;
  std::vector<std::string> Asked, Shown;
  int AskChoice(const std::string& Text, const std::vector<std::string>&, int Default) override;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string& Text) override;
};
