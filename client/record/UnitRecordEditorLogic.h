#pragma once
// The record editor's rules that need no widget: the positive-cylinder transposition, the keratometry units,
// the child test, the default model, material and tint, the enabling rules, the information line's style and
// the order of the change flow. The editor's widgets call these; the tests drive them without a display.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "UnitAdvisorPreferences.h"
#include "UnitCommonTypes.h"
#include "UnitDateUtils.h"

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

struct TRecordEditorLogic {
  // Refraction in positive-cylinder notation (cylinder above 0) turned into negative-cylinder notation; nothing
  // (nullopt) when the cylinder is not above 0 or when the cylinder or the axis is still empty: the axis typed
  // after the cylinder must be turned with it, so the refraction waits for both.
  static std::optional<TRefraction> TransposePositiveCylinder(const TRefraction& Refraction);

  // The keratometry editors show millimetres or dioptres (337.5 / radius); the eye keeps millimetres.
  static float KeraToDisplay(float RadiusMm, bool IsMeasureUnitMm);
  static float KeraFromDisplay(float Shown, bool IsMeasureUnitMm);
  static TEditorBounds KeraBounds(bool IsMeasureUnitMm);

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

  static TInfoStyle InfoStyle(int Level);
};

// The steps of the one change flow of the record editor, in the order Run calls them. The editor implements
// them over its widgets; the group flags tell where the change came from.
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

struct TChangeOrigin {
  bool FromRefra = false;
  bool FromKera = false;
  bool IsDVO = false;
};

struct TRecordChangeFlow {
  static void Run(IRecordChangeSteps& Steps, const TChangeOrigin& Origin);
};
