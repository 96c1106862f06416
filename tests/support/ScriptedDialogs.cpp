/*
 * Keeps the text of each question, then takes its answer from the front of the matching queue, or
 * a fallback once that queue is empty.
 */
#include "ScriptedDialogs.h"

int TScriptedDialogs::AskChoice(const std::string& Text, const std::vector<std::string>&, int Default) {
  Asked.push_back(Text);
  if (Choices.empty()) return Default;
  const int c = Choices.front();
  Choices.pop_front();
  return c;
}

bool TScriptedDialogs::AskYesNo(const std::string& Text) {
  Asked.push_back(Text);
  if (Answers.empty()) return false;
  const bool a = Answers.front();
  Answers.pop_front();
  return a;
}
