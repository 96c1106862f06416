#pragma once
// A follow-up of a rigid lens: the lens parameters, the biomicroscopy observations (rotation, centering,
// mobility, wettability, comfort, 3h-9h staining), the observed fluorescein pattern, and for multifocal rigid
// lenses the optimisation card and the wearer's impressions.

#include "UnitFrameLens.h"
#include "UnitOrthokN.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitVars.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QPushButton;
namespace Ui {
class FrameRigidN;
}

// The biomicroscopy names of Get/SetBioValues; the combo is "ComboBox" + name, found without regard to case.
inline constexpr std::array<std::string_view, 13> BioValueNames = {
    "Rotation",        "VerticalCentering", "HorizontalCentering",
    "Mobility",        "Wettability",       "Comfort",
    "Staining",        "BioDiameter",       "PushUp",
    "HighView",        "Hyperemia",         "3h9h",
    "LensGetsBackDown"};

// Item tables of the biomicroscopy combos (translation keys). The vertical-centering combo holds the keys
// named HorizontalCentering..., the horizontal one those named VerticalCentering...: their texts fit the combo.
inline constexpr std::array<TTaggedItem, 2> RotationItems = {{{"RotationSiam", 1}, {"RotationSam", 2}}};
inline constexpr std::array<TTaggedItem, 5> VerticalCenteringItems = {{{"HorizontalCenteringTooHigh", 1},
                                                                       {"HorizontalCenteringHigh", 2},
                                                                       {"HorizontalCenteringGood", 3},
                                                                       {"HorizontalCenteringLow", 4},
                                                                       {"HorizontalCenteringTooLow", 5}}};
inline constexpr std::array<TTaggedItem, 5> HorizontalCenteringItems = {{{"VerticalCenteringTooNasal", 1},
                                                                         {"VerticalCenteringNasal", 2},
                                                                         {"VerticalCenteringGood", 3},
                                                                         {"VerticalCenteringTemporal", 4},
                                                                         {"VerticalCenteringTooTemporal", 5}}};
inline constexpr std::array<TTaggedItem, 2> LensGetsBackDownItems = {{{"No", 1}, {"Yes", 2}}};
inline constexpr std::array<TTaggedItem, 3> MobilityItems = {
    {{"MobilityHigh", 1}, {"MobilityGood", 2}, {"MobilityLow", 3}}};
inline constexpr std::array<TTaggedItem, 2> WettabilityItems = {{{"WettabilityGood", 1}, {"WettabilityBad", 2}}};
inline constexpr std::array<TTaggedItem, 2> ComfortItems = {{{"ComfortGood", 1}, {"ComfortBad", 2}}};
inline constexpr std::array<TTaggedItem, 4> A3h9hItems = {
    {{"A3h9hG1", 1}, {"A3h9hG2", 2}, {"A3h9hG3", 3}, {"A3h9hG4", 4}}};
inline constexpr std::array<TTaggedItem, 2> StainingItems = {{{"Central", 1}, {"Peripheral", 2}}};
inline constexpr std::array<TTaggedItem, 3> BioDiameterItems = {
    {{"BioDiameterHigh", 1}, {"BioDiameterGood", 2}, {"BioDiameterLow", 3}}};
inline constexpr std::array<TTaggedItem, 3> PushUpItems = {{{"PushUpHigh", 1}, {"PushUpGood", 2}, {"PushUpLow", 3}}};
inline constexpr std::array<TTaggedItem, 2> HighViewItems = {{{"HighViewGood", 1}, {"HighViewBad", 2}}};
inline constexpr std::array<TTaggedItem, 4> HyperemiaItems = {
    {{"HyperemiaG1", 1}, {"HyperemiaG2", 2}, {"HyperemiaG3", 3}, {"HyperemiaG4", 4}}};

// The combo of a biomicroscopy name in Frame: EBadDataNameException for a name outside the list,
// EUnavailableResourceException(Missing) when the frame has no such combo.
QComboBox* BioCombo(const QWidget* Frame, const std::string& Name, const char* Missing);
// The rotation is too high: above 20 degrees (tolerance 0.001).
bool RotationTooHigh(float Rotation);
// The translation key of the warning order sent for it.
inline constexpr const char* RotationTooHighText = "RotationTooHighMsg";

class TFrameRigidN : public TFrameLens, public IOther, public IFluoAnalysis, public IBiomicroscopyValues {
  Q_OBJECT
 public:
  explicit TFrameRigidN(QWidget* AOwner = nullptr);
  ~TFrameRigidN() override;

  void OnValueChange(QObject* Sender) override;
  void ImageFluoClick(QObject* Sender) override;
  float GetFluoAnalysis(const std::string& Name) override;
  void SetFluoAnalysis(const std::string& Name, float Value) override;
  int GetBioValues(const std::string& Name) override;
  void SetBioValues(const std::string& Name, int Value) override;
  void SetParametersSettings(TModel Model) override;
  void FillFrame() override;

  void OnTrackBarTracking(QObject* Sender);
  void OnTrackBarChange(QObject* Sender);
  void ButtonOptimizationCardClick();
  void ButtonWearerImpressionsClick();
  void ButtonOptionalParametersClick();
  void ButtonReinitClick();

  TLensParameters P;
  TEditNumeric* EditRotation = nullptr;
  QComboBox* ComboBoxRotation = nullptr;
  QWidget* LayoutLRUOnly = nullptr;
  QComboBox* ComboBoxVerticalCentering = nullptr;
  QComboBox* ComboBoxLensGetsBackDown = nullptr;
  QLabel* LabelLensGetsBackDown = nullptr;
  QComboBox* ComboBoxHorizontalCentering = nullptr;
  QComboBox* ComboBoxMobility = nullptr;
  QComboBox* ComboBoxWettability = nullptr;
  QComboBox* ComboBoxComfort = nullptr;
  QComboBox* ComboBox3h9h = nullptr;
  TFloatTrackBar* TrackBarFluoAnalysisCentral = nullptr;
  TFloatTrackBar* TrackBarFluoAnalysisPeripheralSteep = nullptr;
  TFloatTrackBar* TrackBarFluoAnalysisPeripheralFlat = nullptr;
  QLabel* LabelFluoAnalysisRegion = nullptr;
  QLabel* LabelFluoAnalysisValue = nullptr;
  QPushButton* ButtonOptimizationCard = nullptr;
  QPushButton* ButtonWearerImpressions = nullptr;
  QWidget* LayoutFluo = nullptr;

 private:
  void ShowLensGetsBackDown();
  std::unique_ptr<Ui::FrameRigidN> FUi;
  TFluoTracks FTracks;
};
