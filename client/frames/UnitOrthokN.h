#pragma once
// A follow-up of an orthokeratology lens: the observed fluorescein pattern, the differential topography and
// its analysis, the choice between the topography-based, the fluorescein-based and the merged result, the
// total diameter check, the time of the check-up and the other follow-up information.
//
// The shared dialogs (fluorescein analysis, topography analysis wizard, other information) are owned by the
// eye-record controller; the frame reaches them through IOrthokFollowUpDialogs.

#include "DiaZOControls.h"
#include "FluoTracks.h"
#include "OrthokFollowUpDialogs.h"
#include "OrthokFollowUpRules.h"
#include "UnitFrameLens.h"
#include "UnitOrthokFirst.h"
#include "UnitVars.h"

#include <QSlider>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TFormAdjustDiameter;
namespace Ui {
class FrameOrthokN;
}

// One item of a tagged combo; Translated: Text is a translation key.
struct TTaggedItem {
  const char* Text;
  int Tag;
};
void FillTaggedCombo(QComboBox* Combo, const TTaggedItem* Items, std::size_t Count, bool Translated);
template <std::size_t N>
void FillTaggedCombo(QComboBox* Combo, const std::array<TTaggedItem, N>& Items, bool Translated) {
  FillTaggedCombo(Combo, Items.data(), N, Translated);
}

// The item tables of the shared dialogs, filled once by the follow-up frame's construction (FillDialogCombos).
inline constexpr std::array<TTaggedItem, 4> BlueRingDecenteredItems = {{{"BlueRingNasalTemporal", 1},
                                                                        {"BlueRingInferior", 2},
                                                                        {"BlueRingSuperior", 3},
                                                                        {"BlueRingOblique", 4}}};  // translated
inline constexpr std::array<TTaggedItem, 3> KPSControlItems = {
    {{"CenterTooSteep", 1}, {"CenterAligned", 2}, {"CenterTooFlat", 3}}};  // translated
inline constexpr std::array<TTaggedItem, 3> BioMobilityItems = {
    {{"MobilityHigh", 1}, {"MobilityGood", 2}, {"MobilityLow", 3}}};                                       // translated
inline constexpr std::array<TTaggedItem, 2> CornealSegmentItems = {{{"Yes", 1}, {"No", 2}}};               // translated
inline constexpr std::array<TTaggedItem, 2> CornealStainingItems = {{{"Central", 1}, {"Peripheral", 2}}};  // translated

class TFrameOrthokN : public TFrameLens,
                      public IOther,
                      public IRoundedResults,
                      public IFluoAnalysis,
                      public ISuggestedGeometry {
  Q_OBJECT
 public:
  explicit TFrameOrthokN(QWidget* AOwner = nullptr);
  ~TFrameOrthokN() override;

  // --- The shared dialogs (none: the frame opens nothing and asks nothing; the diameter dialog is shown as
  // it is). Whoever links them unlinks them (nullptr) before they go.
  void SetFollowUpDialogs(IOrthokFollowUpDialogs* Dialogs) { FDialogs = Dialogs; }
  IOrthokFollowUpDialogs* FollowUpDialogs() const { return FDialogs; }

  // --- Overridden slots.
  void ImageFluoClick(QObject* Sender) override;
  void SetModel(TModel Value) override;
  void SetEnabled(bool Value) override;
  void SetImageTopography(const QImage& Value) override;
  bool GetRoundResults() override;
  void SetRoundResults(bool Value) override;
  float GetFluoAnalysis(const std::string& Name) override;
  void SetFluoAnalysis(const std::string& Name, float Value) override;
  std::string GetSuggestionGeometry() override;
  void SetSuggestionGeometry(const std::string& Value) override;
  void SetSuggestionGeometryColor() override;
  void FillFrame() override;

  // --- Handlers.
  // The frame's own value-change handler (slot 1 stays the base's).
  void FrameValueChange(QObject* Sender);
  void RefreshDiaZOControls(bool ForceReset);
  void OnTrackBarTracking(QObject* Sender);
  void OnTrackBarChange(QObject* Sender);
  void OnCtrlSphericChange(QObject* Sender);
  void RadioButtonResultChange(QObject* Sender);
  void ButtonAnalyseTopographyClick();
  void ButtonAnalyseFluoClick();
  void ButtonEditDiameterClick();
  void ButtonImportTopographyClick();
  void ButtonDeleteTopographyClick();
  void ButtonOtherInformationsClick();
  void ImageTopoDiffClick();
  void SetAdviceResultText(const QString& Text, std::uint32_t Color);
  // The item tables of the shared dialogs' combos, as the construction fills them.
  static void FillDialogCombos(QComboBox* BlueRingDecentered, QComboBox* KPSControl, QComboBox* BioMobility,
                               QComboBox* CornealSegment, QComboBox* CornealStaining);

  QRadioButton* RadioButtonControlMorning = nullptr;
  QRadioButton* RadioButtonControlAfternoon = nullptr;
  QPushButton* ButtonOtherInformations = nullptr;
  QWidget* LayoutAnalyseTopo = nullptr;
  TFluoPicture* ImageTopoDiff = nullptr;
  QPushButton* ButtonImportTopography = nullptr;
  QPushButton* ButtonDeleteTopography = nullptr;
  QPushButton* ButtonAnalyseTopography = nullptr;
  // The topography-based result (EditCZ1 .. EditPZs1, caption LabelM1), the fluorescein-based one (suffix 2)
  // and the chosen lens (no suffix, caption LabelM).
  TOrthokResultRow Results1;
  TOrthokResultRow Results2;
  TOrthokResultRow Results;
  QWidget* LayoutResultChoice = nullptr;
  QRadioButton* RadioButtonResultTopo = nullptr;
  QRadioButton* RadioButtonResultFluo = nullptr;
  QRadioButton* RadioButtonResultFusion = nullptr;
  QLabel* LabelResultAdvice = nullptr;
  QCheckBox* CheckBoxRoundResults = nullptr;
  TDiaZOControls DiaZO;
  QWidget* LayoutAnalysisFluo = nullptr;
  // The observed pattern's tracks "TrackBarFluoAnalysis" + name, the region's caption and the track's value.
  TFluoTracks FluoTracks;
  QRadioButton* RadioButtonGeometrySpheric = nullptr;
  QRadioButton* RadioButtonGeometryToric = nullptr;
  QWidget* LayoutCtrlSpheric = nullptr;
  QRadioButton* RadioButtonCtrlSpheric1 = nullptr;
  QRadioButton* RadioButtonCtrlSpheric2 = nullptr;
  QRadioButton* RadioButtonCtrlSpheric3 = nullptr;
  QPushButton* ButtonAnalyseFluo = nullptr;
  QPushButton* ButtonEditDiameter = nullptr;
  QLabel* LabelFluoImage = nullptr;
  QWidget* LayoutFluoImage = nullptr;

 protected:
  void OnWarningOrder(const std::string& Text) override;

 private:
  void SetTrack(TFloatTrackBar* Track, float Value);
  void SetMenisci(std::initializer_list<const char*> Names, float Value);
  // The captions of the steep meridian's columns, shown while a row shows them.
  void ShowToricCaptions();
  std::unique_ptr<Ui::FrameOrthokN> FUi;
  QButtonGroup* FGeometry = nullptr;
  QButtonGroup* FControlHour = nullptr;
  QButtonGroup* FCtrlSpheric = nullptr;
  QButtonGroup* FResultChoice = nullptr;
  std::string FSuggestionGeometry;
  IOrthokFollowUpDialogs* FDialogs = nullptr;
};
