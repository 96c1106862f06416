#pragma once
// "Analyse topographie": the five-step wizard in which the practitioner reads the differential topography
// of an orthokeratology follow-up (geometry and diameter of the worn lens, centring of the treatment,
// quality of the treatment zone, red ring) and sees the conclusions. Its 16 answers are read and written by
// name; the follow-up frame stores them as "TopographyAnalysis" + name.

#include "FrameEyeSource.h"
#include <QDialog>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TFrameOrthokNDiameter;
class TPictureLayout;
namespace Ui {
class FormAnalyseTopography;
}

// The questions, in their order.
inline constexpr std::array<std::string_view, 16> TopographyQuestions = {
    "Geometry",   "Diameter",     "DiameterTooLarge", "DiameterMore",
    "BRCentered", "BRDecentered", "BRDegree",         "BRPosition",
    "Quality",    "KPS",          "KPSControl",       "RRCase",
    "RRTouching", "Complete",     "RROblique",        "RRSingleOrDouble"};
// The red-ring codes, in the order of their pictures; the pictures of 1, 2, 3, 6, 8 and 9 are not offered.
inline constexpr std::array<int, 14> RedRingCodes = {0, 1, 2, 3, 4, 42, 43, 5, 52, 53, 6, 7, 8, 9};

// Conclusion keys (translation keys; empty: no conclusion) of a quality answer and of a red-ring code.
std::string QualityConclusionKey(int Quality);
std::string RedRingConclusionKey(int RedRingCase);

class TFormAnalyseTopography : public QDialog, public TEyeSourceLink {
  Q_OBJECT
 public:
  explicit TFormAnalyseTopography(QWidget* parent = nullptr);
  ~TFormAnalyseTopography() override;

  // EBadDataNameException for a question outside the list.
  int GetAnswer(const std::string& Question) const;
  void SetAnswer(const std::string& Question, int Value);

  // What showing does before the wizard appears (also for tests and screens).
  void FormShow();
  void SwitchToTab(int TabIndex);
  void UpdateVisibility(QObject* Sender);
  void UpdateResults();
  void ButtonNextClick();
  void ButtonPreviousClick();
  void LayoutClickToRadioButton(QObject* Sender);
  void ShowDecenteringDegrees(bool Visible);
  // The decentering combo filled with its four directions (the selection kept when it still exists).
  void FillDecenteringCombo();

  QTabWidget* TabControlSteps = nullptr;
  QPushButton* ButtonPrevious = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonSave = nullptr;
  // Tab 0.
  QLabel* LabelGeometry = nullptr;
  QRadioButton* RadioButtonSpheric = nullptr;
  QRadioButton* RadioButtonToric = nullptr;
  TFrameOrthokNDiameter* FrameOrthokNDiameter = nullptr;
  // Tab 1.
  QRadioButton* RadioButtonCenteredYes = nullptr;
  QRadioButton* RadioButtonCenteredNo = nullptr;
  QLabel* LabelATBlueRingDecetenred = nullptr;
  QComboBox* ComboBoxATBlueRingDecentered = nullptr;
  QWidget* LayoutDegrees = nullptr;
  std::array<QRadioButton*, 3> RadioButtonDecenteringDegree{};
  QWidget* FlowLayoutDecenteringDegree = nullptr;
  // Tab 2: RadioButton2_1 .. RadioButton2_7 at 0 .. 6.
  std::array<QRadioButton*, 7> RadioButtonQuality{};
  std::array<TPictureLayout*, 7> LayoutQuality{};
  QLabel* LabelCentralKPS = nullptr;
  QRadioButton* RadioButtonKPSYes = nullptr;
  QRadioButton* RadioButtonKPSNo = nullptr;
  QLabel* LabelKPSWarning = nullptr;
  QLabel* LabelKPSControl = nullptr;
  QComboBox* ComboBoxKPSControl = nullptr;
  QLabel* LabelSAPBlock = nullptr;
  // Tab 3: in RedRingCodes order.
  std::array<QRadioButton*, 14> RadioButtonRedRing{};
  std::array<TPictureLayout*, 14> LayoutRedRing{};
  QWidget* LayoutRRSingleOrDouble = nullptr;
  QLabel* ImageDoubleAndIncomplete1 = nullptr;
  QRadioButton* RadioButtonRRSingle = nullptr;
  QRadioButton* RadioButtonRRDouble = nullptr;
  QWidget* LayoutRRMorePronounced = nullptr;
  QRadioButton* RadioButtonRRObliqueKf = nullptr;
  QRadioButton* RadioButtonRRObliqueKs = nullptr;
  // Tab 4.
  QLabel* LabelResultGeometry = nullptr;
  QLabel* LabelResultDiameter = nullptr;
  QLabel* LabelResultCentering = nullptr;
  QLabel* LabelResultQuality = nullptr;
  QLabel* LabelResultRedRing = nullptr;
  QLabel* LabelResultAdvice = nullptr;

  QRadioButton* RedRingRadio(int Code) const;
  bool UpdateVisibilityActive() const { return FUpdateVisibilityActive; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QButtonGroup* NewGroup(const char* Name);
  QButtonGroup* Group(const std::string& Question) const;
  std::unique_ptr<Ui::FormAnalyseTopography> FUi;
  std::map<std::string, QButtonGroup*, std::less<>> FGroups;
  bool FUpdateVisibilityActive = false;
  bool FInUpdate = false;
};
