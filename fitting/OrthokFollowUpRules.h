#pragma once
// The rules of the orthokeratology lens frames that need no window: what the fluorescein calculation modes
// write into the eye, the mobility answer's offsets, the optic-zone adjustments and what the follow-up frame
// shows and checks for an eye. The frames apply these to their controls.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

class TEyeData;

// The questions of the topography analysis wizard, in wizard order.
inline constexpr std::array<std::string_view, 16> TopographyAnalysisQuestions = {
    "Geometry",   "Diameter",     "DiameterTooLarge", "DiameterMore",
    "BRCentered", "BRDecentered", "BRDegree",         "BRPosition",
    "Quality",    "KPS",          "KPSControl",       "RRCase",
    "RRTouching", "Complete",     "RROblique",        "RRSingleOrDouble"};

// The value a peripheral fluorescein track (-0.4 .. 0.4 mm, in hundredths) shows for Value: the nearest
// hundredth within the range, 0 for NaN. The eye stores what the track shows.
float PeripheralTrackValue(float Value);

// The pattern a fluorescein calculation mode gives: the two peripheral tracks and the geometry of the next lens.
struct TFluoCalculus {
  float PeripheralFlat = 0;
  float PeripheralSteep = 0;
  int Geometry = -1;  // 1 spherical, 0 toric, -1 none
};
// Calculation mode 1 (spherical), 2 (the differences to the previous lens, computed again) or 3 (toric): writes
// "FA_PeripheralFlat", "FA_PeripheralSteep", "KMes", "KsMes", "MMes" and "CMes" into the eye and answers the
// tracks and the geometry. Any other mode writes nothing (nullopt): the geometry is the one the practitioner
// chose.
std::optional<TFluoCalculus> ApplyFluoCalculusMode(TEyeData& Eye, int Mode);

// The offset the mobility answer gives the peripheral tracks: 0.1 high (tag 1), 0 good (2), -0.1 otherwise.
float MobilityOffset(int MobilityTag);
// The value a peripheral track takes after the mobility answer: the offset when the track lies near alignment
// (-0.1 .. 0.1 mm, tolerance 0.001); nullopt when it stays (no answer, or a track further off).
std::optional<float> MobilityTrackValue(float Track, int MobilityTag);

// The check-up time of a follow-up: stored in the eye and in the record's other eye (when there is one).
void StoreControlHour(TEyeData& Eye, TEyeData* OtherEye, bool Afternoon);

// The optic-zone adjustments the editors show: with myopia control and both computed zones above 0 the ones
// that bring both zones to 5.00 mm; else none (ForceReset) or the eye's stored "ZOF" and "ZOS".
struct TOpticZoneAdjustments {
  float ZOF = 0;
  float ZOS = 0;
};
TOpticZoneAdjustments OpticZoneAdjustments(const TEyeData* Eye, bool MyopiaControl, bool ForceReset);

// What the orthokeratology follow-up frame shows and checks for an eye, in the maker's staff mode or not.
struct TOrthokFollowUpView {
  bool CtrlSpheric2Visible = false;  // calculation mode 2 is the maker's
  int FluoCalculusMode = -1;         // the checked mode; -1 none
  // No mode stored: the spherical mode is checked and applied (its zero pattern written into the eye).
  bool ApplySphericMode = false;
  std::array<int, TopographyAnalysisQuestions.size()> WizardAnswers{};  // -1 not answered
  std::optional<float> Diameter;  // the follow-up diameter when chosen ("?" shown otherwise)
  bool MyopiaControl = false;
  int SelectedResults = -1;  // the checked result set; -1 none
  int Geometry2 = -1;        // the geometry radios: 1 spherical, 0 toric, else none checked
  // The steep meridian's columns of the topography row, the fluorescein row and the chosen lens.
  bool ToricResults1 = false;
  bool ToricResults2 = false;
  bool ToricResults = false;
  // The result sets the practitioner may choose: topography, fluorescein, merged.
  bool TopoResultsSelectable = false;
  bool FluoResultsSelectable = false;
  bool MergedResultsSelectable = false;
  bool TopoAnalysisVisible = false;
  bool FluoAnalysisVisible = false;
  bool ImportTopographyVisible = false;  // the keratometry came from the Tomey TMS-4
  bool ControlMorning = false;
  bool ControlAfternoon = false;
};
TOrthokFollowUpView OrthokFollowUpView(const TEyeData& Eye, bool MakerMode);
