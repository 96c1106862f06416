#pragma once
// The record editor without a window: the open record (both eyes, the side shown active, which tracks take
// changes), the rules of the editor that need no widget (the positive-cylinder transposition, the keratometry
// units, the child test, the default model, material and tint, whether the keratometry is complete, the order
// of the change flow), the decoding of the save answer, the server's answers kept while the record is open, and the
// one state that tells whether what the editor writes into its own controls is a change of the practitioner.
//
// TFrameRecord shows what this model holds and reads back what the practitioner typed; tests drive the model
// without a display.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "TrackAccess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitCommonTypes.h"
#include "UnitDateUtils.h"
#include "UnitEyeData.h"

// The four bounds of a numeric editor: accepted [LowMax, HighMax], recommended [LowMin, HighMin].
struct TEditorBounds {
  float LowMaxBound, LowMinBound, HighMinBound, HighMaxBound;
};

// A refraction as the three editors hold it (NaN: empty editor).
struct TRefraction {
  float Sph, Cyl, Axe;
};

// The refraction the practitioner types into the three editors, in either cylinder notation. What the editors show
// (and the record stores) is always the minus-cylinder form of what was typed, whatever the order of the fields:
// once a positive cylinder is typed, a sphere or an axis typed into an editor still empty belongs to that
// plus-cylinder refraction, and so does a positive cylinder typed again (a correction of the one typed). A sphere or
// an axis typed over a value shown, a step of the spin buttons, or a cylinder typed not above 0 corrects what is
// shown.
class TRefractionEntry {
 public:
  enum class TField { Sph, Cyl, Axe, None };
  // A change of the refraction editors: Shown is what they hold now (the changed one its new value), Field the
  // one that changed (None: another editor of the eye), ByKeys whether it was typed. Returns what they must show.
  TRefraction Changed(const TRefraction& Shown, TField Field, bool ByKeys);

 private:
  std::optional<TRefraction> FPlus;  // the plus-cylinder refraction being typed
  TRefraction FShown{};              // what the editors showed for it: other values mean they were filled anew
};

// Colour and weight of the transient information line for a level; KeepColour for the levels that keep the
// current colour.
struct TInfoStyle {
  std::uint32_t Argb;
  bool Bold;
  bool KeepColour;
};

// Where a change of the open record comes from. The view tells it with each change; the rules below read it.
enum class TChangeOrigin {
  None,            // no control: the editor shows an eye (a programmatic refresh)
  Refraction,      // sphere, cylinder, axis, addition, dominant eye
  VertexDistance,  // the refraction's vertex distance (also the other eye's)
  Keratometry,     // keratometry, eccentricities, topographer, cornea, iris diameter
  Biometry,        // lids, pupil, aperture, eyelid tone
  PreviousLens,    // the lens worn before (its name and parameters, a follow-up's previous lens)
  LensFamily,      // the family combo
  Model,           // the model combo
  Lens,            // the lens frame and its fitting dialogs
  PictureOption,   // the topography drawn on the fluorescein picture
};

// A refraction change (the vertex distance included).
bool IsRefractionChange(TChangeOrigin Origin);
// The change takes the model shown away: the default model is chosen again (refraction, keratometry, family).
bool ClearsShownModel(TChangeOrigin Origin);
// The change resets the lens values the rules compute (a measurement group or the model combo).
bool ResetsLensValues(TChangeOrigin Origin);

struct TRecordEditorLogic {
  // Refraction in positive-cylinder notation (cylinder above 0) turned into negative-cylinder notation; nothing
  // (nullopt) when the cylinder is not above 0 or when the cylinder or the axis is still empty: the axis typed
  // after the cylinder must be turned with it, so the refraction waits for both.
  static std::optional<TRefraction> TransposePositiveCylinder(const TRefraction& Refraction);

  // The keratometry editors show millimetres or dioptres (337.5 / radius); the eye keeps millimetres.
  static float KeraToDisplay(float RadiusMm, bool IsMeasureUnitMm);
  static float KeraFromDisplay(float Shown, bool IsMeasureUnitMm);
  static TEditorBounds KeraBounds(bool IsMeasureUnitMm);
  // The bounds of the refraction's sphere, of an axis and of an eccentricity editor.
  static constexpr TEditorBounds SphereBounds{-60, -60, 60, 60};
  static constexpr TEditorBounds AxisBounds{0, 0, 180, 180};
  static constexpr TEditorBounds EccentricityBounds{-2, -2, 2, 2};

  // Whether the birth date (its stored form: dd/mm/yyyy or ISO 8601) makes the wearer a child at Moment:
  // whole years of 365.25 days below 17. A text that is no date gives False.
  static bool IsChildBirthDate(std::string_view BirthDate, TDateTime Moment);

  // The index of the model to propose in a model list that has no selection, or -1 for none.
  static int DefaultModelIndex(const std::vector<TModel>& Items, std::int32_t PreferedLensVOKMyopia, float RefraSPH);

  // The preferred material of a model's family; nullopt when the family has none (catalog type 0 outside the
  // two rigid sets). CatalogType is the catalog's type of the model.
  static std::optional<TRecMaterials> DefaultMaterial(TModel Model, std::uint8_t CatalogType,
                                                      const TClientAdvisorPreferences& Preferences);
  // The preferred tint of a model's family for one eye (OG for the left eye, OD for the right).
  static std::optional<TRecColors> DefaultColor(TModel Model, std::uint8_t CatalogType, TEyeSide Side,
                                                const TClientAdvisorPreferences& Preferences);
  static bool IsRigidUniDefaultSet(TModel Model);
  static bool IsRigidMultiDefaultSet(TModel Model);

  // Whether the refresh stops before the fitting rules: a reset coming from an acuity combo or a follow-up
  // refraction editor with a cylinder below 0.75 on one of the models 3, 4, 7, 11, 12, 14.
  static bool RefreshStopsEarly(bool ResetValue, std::string_view SenderName, float RefraCyl, TModel Model);

  // Whether the measures a computation needs are there and within their bounds (the accepted ones for the
  // maker's staff, the recommended ones otherwise), as the editors show them (two decimals, the axis whole, the
  // keratometry in the unit shown): sphere, Kf, Ks and the flat axis, Ef and Es too for the ortho-k family
  // (Family 2); an eccentricity the rules computed is not negative.
  static bool IsKeratometryComplete(const TEyeData& Eye, int Family, bool Maker, bool IsMeasureUnitMm);

  static TInfoStyle InfoStyle(int Level);
};

// What the default model's choice does to the model combo, decided over its items (Items), the index shown
// (Shown, -1 none), the eye's stored "model_id", the preferred myopia-control lens, the sphere and the origin
// of the change.
struct TDefaultModelChoice {
  bool ClearShown = false;            // the model shown is taken away first (no change of model follows from it)
  bool Choose = false;                // a model is chosen
  int Index = -1;                     // the model chosen (-1 none)
  bool RefreshOnly = false;           // the model shown is the one chosen still: only its lens values are refreshed
  bool PreserveAdjustKerato = false;  // the eye's value while the chosen model is shown or refreshed
  int ShownAfter = -1;                // the index shown once the choice is applied
};
TDefaultModelChoice ChooseDefaultModel(const std::vector<TModel>& Items, int Shown, std::int32_t StoredModelId,
                                       std::int32_t PreferedLensVOKMyopia, float RefraSPH, TChangeOrigin Origin);

// The eye's PreserveAdjustKerato for a scope, restored on every path.
class TPreserveAdjustKerato {
 public:
  TPreserveAdjustKerato(TEyeData& Eye, bool Value) : FEye(Eye), FWas(Eye.PreserveAdjustKerato) {
    Eye.PreserveAdjustKerato = Value;
  }
  ~TPreserveAdjustKerato() { FEye.PreserveAdjustKerato = FWas; }
  TPreserveAdjustKerato(const TPreserveAdjustKerato&) = delete;
  TPreserveAdjustKerato& operator=(const TPreserveAdjustKerato&) = delete;

 private:
  TEyeData& FEye;
  bool FWas;
};

// The steps of the one change flow of the record editor, in the order Run calls them. The editor implements
// them over its widgets; the origin tells which steps run.
class IRecordChangeSteps {
 public:
  virtual ~IRecordChangeSteps() = default;
  virtual void EditorsToEye() = 0;
  virtual void UpdateAdjustKeratometry() = 0;  // only for a change from the keratometry group
  virtual bool LensTypeSelected() = 0;
  virtual void FillModels() = 0;
  virtual bool ModelSelected() = 0;
  virtual void SelectDefaultModel() = 0;  // refraction or keratometry change, or no model selected
  virtual void FramesToEye() = 0;
  virtual void CopyDVOToOtherEye() = 0;  // only for a change of the vertex distance
  virtual void RefreshLensParameters() = 0;
  virtual void EyeToFrames() = 0;
  virtual void RaiseErrorsAndRenderFluo() = 0;
};

struct TRecordChangeFlow {
  static void Run(IRecordChangeSteps& Steps, TChangeOrigin Origin);
};

// The ids SetWearerRecord answers for the record saved.
struct TSavedRecordIds {
  std::int32_t RecordId = 0;
  std::int32_t ActiveEyeId = 0;
  std::int32_t OtherEyeId = 0;
};
// The answer of SetWearerRecord for the eyes saved with ActiveSide active: an "error" member raises its text.
TSavedRecordIds DecodeSaveAnswer(const nlohmann::ordered_json& Answer, TEyeSide ActiveSide);

// What the editor holds back while it writes into its own controls.
enum class TEditorHold : std::uint8_t {
  Changes,         // what the editor writes is no change of the practitioner: no change flow runs
  ModelReset,      // a family change shows its models: a model shown meanwhile resets no lens value
  TintPreference,  // a stored material is shown: its tint is the stored one, not the preferred one
};

class TRecordEditorModel {
 public:
  using json = nlohmann::ordered_json;

  TRecordEditorModel();

  // --- The open record
  // The eyes of a record being opened, the right one active; nothing of the editor is a change until the first
  // eye is shown (Shown). ReadOnlyRecord: the record is open on another station.
  void Open(std::unique_ptr<TEyeData> Left, std::unique_ptr<TEyeData> Right, bool ReadOnlyRecord);
  // The active eye is shown in the editor: changes are taken from now on (outside any hold).
  void Shown() { FShown = true; }
  TOpenRecord& Record() { return FRecord; }
  const TOpenRecord& Record() const { return FRecord; }
  TEyeData& ActiveEye() const { return *FRecord.ActiveEye(); }
  TEyeData& OtherEye() const { return *FRecord.OtherEye(); }
  TEyeSide ActiveSide() const { return FRecord.ActiveSide; }
  void SetActiveSide(TEyeSide Side) { FRecord.ActiveSide = Side; }
  TTrackAccess& TrackAccess() { return FTrackAccess; }
  const TTrackAccess& TrackAccess() const { return FTrackAccess; }
  // The active eye's track takes no change (the record opened read-only, or an earlier track).
  bool IsTrackReadOnly() const;
  // Both eyes belong to the record SetWearerRecord answered, each with its eye id.
  void TakeSaveAnswer(const json& Answer);

  // --- Holds: one state for the editor's writes into its own controls
  class [[nodiscard]] THeld {
   public:
    THeld(TRecordEditorModel& Model, TEditorHold What) : FModel(Model), FWhat(What) { ++FModel.Count(What); }
    ~THeld() { --FModel.Count(FWhat); }
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;

   private:
    TRecordEditorModel& FModel;
    TEditorHold FWhat;
  };
  THeld Hold(TEditorHold What) { return THeld(*this, What); }
  // A change of a control runs the change flow: an eye is shown and no write of the editor is under way.
  bool ChangesTaken() const { return FShown && FHolds[Index(TEditorHold::Changes)] == 0; }
  // A change of model resets the lens values (no family change is showing its models).
  bool ModelChangeResets() const { return FHolds[Index(TEditorHold::ModelReset)] == 0; }
  // A material chosen takes the preferred tint (no stored material is being shown).
  bool UsePreferences() const { return FHolds[Index(TEditorHold::TintPreference)] == 0; }

  // --- The server's answers, kept while the record is open
  // The user mode and the wearer's data are asked of the server once for an open record, not at every change:
  // nothing the client does while a record is open changes them (the wearer is edited from the lists, shown
  // only once the record is closed; an import opens its record anew). They are asked again at the next opening
  // and when the module talks to another server (the settings changed the server's address) or another
  // partner record is in force.
  // The user mode (an optician without a server module).
  TAdvisorType AdvisorType();
  bool IsMaker() { return AdvisorType() == TAdvisorType::atOstrevane; }
  json WearerData(std::int32_t WearerId);
  // Whether the active eye's wearer is a child at Moment (False without a server module or a birth date).
  bool IsChildWearer(TDateTime Moment);

 private:
  static constexpr std::size_t Index(TEditorHold What) { return static_cast<std::size_t>(What); }
  int& Count(TEditorHold What) { return FHolds[Index(What)]; }

  TOpenRecord FRecord;
  TTrackAccess FTrackAccess;
  bool FShown = false;
  std::array<int, 3> FHolds{};
  // Where the kept answers came from: another server, or another partner record (whose user mode may be
  // fixed), drops them.
  struct TAnswersSource {
    const void* Module = nullptr;
    std::string Host;
    std::int32_t Port = 0;
    std::int32_t Partner = 0;
    bool operator==(const TAnswersSource&) const = default;
  };
  static TAnswersSource CurrentSource();
  void DropAnswersOfAnotherServer();
  void DropAnswers();

  TAnswersSource FSource;
  std::optional<TAdvisorType> FMode;
  std::optional<json> FWearer;
  std::int32_t FWearerId = 0;
};
