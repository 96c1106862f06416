#pragma once
// The answer to "is the worn lens's total diameter right?" of the orthokeratology follow-up: correct, too
// large (reduced by a step) or may be larger (increased by a step). Used inside the topography analysis
// wizard and inside the diameter adjustment dialog.

#include <QWidget>

#include <array>
#include <memory>

class QButtonGroup;
class QComboBox;
class QRadioButton;
namespace Ui {
class FrameOrthokNDiameter;
}

// The steps of the two combos: item text, fixed with a decimal comma on every station (not translated), and tag;
// only the tag is stored and it names the step (2 -> 0.2 mm ... 6 -> 1.0 mm).
struct TDiameterStep {
  const char* Text;
  int Tag;
};
inline constexpr std::array<TDiameterStep, 5> DiameterSteps = {
    {{"0,2 mm", 2}, {"0,4 mm", 3}, {"0,6 mm", 4}, {"0,8 mm", 5}, {"1 mm", 6}}};
// The step in mm of a tag, 0 for a tag outside the table.
float DiameterStepOfTag(int Tag);

// The answer codes, as stored in the eye ("TopographyAnalysisDiameter"); -1 is no answer.
enum TDiameterAnswer : int { daNone = -1, daTooLarge = 0, daOk = 1, daTooSmall = 2 };

class TFrameOrthokNDiameter : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameOrthokNDiameter(QWidget* parent = nullptr);
  ~TFrameOrthokNDiameter() override;

  // Both step combos cleared and filled with the step table.
  void FillStepCombos();
  // Diameter less the step when "too large" is checked and a step is chosen, else plus the step when "may be
  // larger" is checked and a step is chosen; then brought into 10.0 .. 11.6 mm. NaN stays NaN.
  float GetResultingDiameter(float Diameter) const;
  // Each step combo shown only while its radio is checked.
  void RefreshDisplay();

  // The checked radio as an answer code (daNone when none is checked); writing daNone unchecks all three.
  int Answer() const;
  void SetAnswer(int Answer);

  QRadioButton* RadioButtonDiaTooLarge = nullptr;
  QRadioButton* RadioButtonDiaOk = nullptr;
  QRadioButton* RadioButtonDiaTooSmall = nullptr;
  QComboBox* ComboBoxATDiaTooLarge = nullptr;
  QComboBox* ComboBoxATDiaMore = nullptr;

 signals:
  void Changed();

 private:
  void RadioButtonsDiameterChange();
  std::unique_ptr<Ui::FrameOrthokNDiameter> FUi;
  QButtonGroup* FGroup = nullptr;
};
