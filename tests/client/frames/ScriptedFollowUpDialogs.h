#pragma once
// The follow-up frame's shared dialogs as a test scripts them: each answers what the test set and keeps what
// the frame showed it.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "UnitOrthokN.h"

class ScriptedFollowUpDialogs : public IOrthokFollowUpDialogs {
 public:
  // The wizard's answers by question (-1 for another), the resulting diameter it gives (none: the worn one).
  std::map<std::string, int> WizardAnswers;
  std::optional<float> ResultingDiameter;
  // The fluorescein analysis' tear-meniscus editors, its geometry radios and its suggestion as last shown.
  std::map<std::string, float> Menisci;
  int Geometry = -9;
  std::string Suggestion;
  std::uint32_t SuggestionColor = 0;
  // The answers the other-information dialog closes with; none: the dialog is not shown.
  std::optional<TOtherInformationsAnswers> OtherAnswers;
  int WizardShown = 0, AnalyseFluoShown = 0, OtherShown = 0, DiameterShown = 0;

  void ShowTopographyWizard() override { ++WizardShown; }
  int WizardAnswer(const std::string& Question) override {
    const auto i = WizardAnswers.find(Question);
    return i == WizardAnswers.end() ? -1 : i->second;
  }
  void SetWizardAnswer(const std::string& Question, int Answer) override { WizardAnswers[Question] = Answer; }
  float WizardResultingDiameter(float Diameter) override { return ResultingDiameter.value_or(Diameter); }
  void ShowAnalyseFluo() override { ++AnalyseFluoShown; }
  float AnalyseFluoTearsMeniscus(const std::string& Name) override {
    const auto i = Menisci.find(Name);
    return i == Menisci.end() ? std::nanf("") : i->second;
  }
  void SetAnalyseFluoTearsMeniscus(const std::string& Name, float Value) override { Menisci[Name] = Value; }
  void SetAnalyseFluoGeometry(int Value) override { Geometry = Value; }
  void ShowAnalyseFluoSuggestion(const std::string& Text, std::uint32_t Color) override {
    Suggestion = Text;
    SuggestionColor = Color;
  }
  bool ShowOtherInformations(TOtherInformationsAnswers& Answers) override {
    if (!OtherAnswers) return false;
    ++OtherShown;
    Answers = *OtherAnswers;
    return true;
  }
  int ExecAdjustDiameter(TFormAdjustDiameter&) override {
    ++DiameterShown;
    return 0;
  }
};
