#pragma once
// The shared dialogs the orthokeratology follow-up frame opens and reads, as the frame sees them.

#include <cstdint>
#include <string>

class TFormAdjustDiameter;

// The answers of the other-information dialog (tags, -1 when none).
struct TOtherInformationsAnswers {
  int Mobility = -1;
  int CornealSegment = -1;
  int CornealStaining = -1;
};

// The shared dialogs the follow-up frame opens and reads; the eye-record controller's fitting dialogs own them.
class IOrthokFollowUpDialogs {
 public:
  virtual ~IOrthokFollowUpDialogs() = default;
  // The topography analysis wizard, shown modally; its answers by question; the resulting diameter its
  // diameter page gives for the worn one.
  virtual void ShowTopographyWizard() = 0;
  virtual int WizardAnswer(const std::string& Question) = 0;
  virtual void SetWizardAnswer(const std::string& Question, int Answer) = 0;
  virtual float WizardResultingDiameter(float Diameter) = 0;
  // The fluorescein analysis, shown modally; its tear-meniscus editors by name ("Center", "R1", "R1s", "R3",
  // "R3s"); its geometry radios (1 spherical, 0 toric, -1 none); its suggestion editor with its colour.
  virtual void ShowAnalyseFluo() = 0;
  virtual float AnalyseFluoTearsMeniscus(const std::string& Name) = 0;
  virtual void SetAnalyseFluoTearsMeniscus(const std::string& Name, float Value) = 0;
  virtual void SetAnalyseFluoGeometry(int Geometry) = 0;
  virtual void ShowAnalyseFluoSuggestion(const std::string& Text, std::uint32_t Color) = 0;
  // The other-information dialog on the answers; True when it was shown, with the answers updated.
  virtual bool ShowOtherInformations(TOtherInformationsAnswers& Answers) = 0;
  // Shows the frame's diameter dialog modally.
  virtual int ExecAdjustDiameter(TFormAdjustDiameter& Dialog) = 0;
};
