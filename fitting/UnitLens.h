#pragma once
// The lens catalog: the maker's list of lens models with, for each, its lens family, the ranges and steps of
// its main parameters, a few product flags and which parameter editors a lens frame shows for it. It is filled
// from the two data packets "LENSES" and "VISIBILITIES" compiled into the program and is never written. A
// catalog lens identifier equals the ordinal of the lens model (TModel).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UnitCommonTypes.h"
#include "UnitVars.h"
#include "UnitWidgetSeams.h"

// One catalog row. A Double the catalog leaves empty is NaN; an empty record (no such model) holds 0, empty
// texts and False.
struct TLens {
  std::int32_t lens_id = 0;
  std::string lens_name;
  std::int32_t lens_type_id = 0;  // TLensSubType
  std::int32_t lens_ordinal = 0;  // rank within the sub-type
  bool lens_for_sale = false;     // offered outside the maker's own mode
  bool lens_rigid = false;
  bool lens_multifocal = false;
  bool lens_toric_intern = false;
  bool lens_toric_extern = false;
  bool lens_aspheric_clearance = false;
  bool lens_optimisation_only = false;
  double lens_diameter_min = 0, lens_diameter_max = 0, lens_diameter_step = 0, lens_diameter_default = 0;
  double lens_bend_radius_min = 0, lens_bend_radius_max = 0, lens_bend_radius_step = 0;
  double lens_addition_min = 0, lens_addition_max = 0, lens_addition_step = 0;
  double lens_power_min = 0, lens_power_max = 0, lens_power_step = 0, lens_power_default = 0;
  double lens_cylinder_intern_min = 0, lens_cylinder_intern_max = 0, lens_cylinder_intern_step = 0;
  double lens_axis_intern_min = 0, lens_axis_intern_max = 0, lens_axis_intern_step = 0;
  std::string lens_axis_intern_default;  // how the internal axis is preset ("axe du Kf", "axe réfraction")
  double lens_cylinder_extern_min = 0, lens_cylinder_extern_max = 0, lens_cylinder_extern_step = 0;
  double lens_axis_extern_min = 0, lens_axis_extern_max = 0, lens_axis_extern_step = 0;
  std::string lens_axis_extern_default;
  std::string lens_notes;
  bool lens_visibility_cr0 = false;
  bool lens_visibility_crp0 = false;
  bool lens_visibility_cdiameter = false;
  bool lens_visibility_caxeint = false;
  bool lens_visibility_csphere = false;
  bool lens_visibility_ccylinder = false;
  bool lens_visibility_caxeext = false;
  bool lens_visibility_cadd = false;

  // Catalog minimum, maximum and step behind an editor field ("diameter", "r0", "rp0", "sphere", "cylinder",
  // "axeint", "add", "axeext", compared with case); 0 for any other name. "cylinder" takes the external cylinder
  // columns when the external step is a number, else the internal ones.
  float GetMinByField(std::string_view Field) const;
  float GetMaxByField(std::string_view Field) const;
  float GetStepByField(std::string_view Field) const;
  // Maximum minus minimum.
  float GetRangeByField(std::string_view Field) const;
  // The catalog fixes the parameter to one value: a range of 0 within 0.001 (a NaN range is not 0; an unknown
  // field, whose bounds are both 0, is).
  bool FieldHasUniqueValue(std::string_view Field) const;
  // Whether the editor of a main field is shown; a name ending in "optional" (any case) asks the catalog's
  // GetOptionalVisibility for the name without that ending ("Prismoptional" -> "Prism"). Else False.
  bool GetVisibilityByField(std::string_view Field) const;
  // Shows or hides the eight main parameter layouts of a lens frame and bounds their numeric editors.
  void RefreshMainParametersInterface(IFrameLayout& BaseLayout) const;
};

// Optional parameter columns of the visibility packet, in packet order (the index into OptionalVisibility).
inline constexpr std::string_view OptionalParameterNames[] = {
    "r1",    "r2", "r3",        "rp1",        "rp2", "rp3", "Diameter1", "Diameter2", "Diameter3",
    "Prism", "Tc", "Diametero", "Diameterao", "HVI", "HVP", "FpvVL",     "SlabOff"};
inline constexpr int OptionalParameterCount = 17;

// Which optional parameters a model offers.
struct TSecondaryParameters {
  std::int32_t Lens_id = 0;
  std::vector<bool> OptionalVisibility;  // entries 0 to 16, OptionalParameterNames order
};

class TALens {
 public:
  // Resets the catalog to the embedded packets. Both packets are read before anything is replaced, so a
  // failing load leaves the catalog as it was. The packets are parsed once; later loads reuse that copy.
  void Load();
  // Same, from packet texts (data-packet XML); throws EConvertError or std::runtime_error naming what was wrong.
  void LoadFromPackets(std::string_view Lenses, std::string_view Visibilities);
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  const TLens& operator[](int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  const std::vector<TLens>& Items() const { return FItems; }
  const std::vector<TSecondaryParameters>& SecondaryParameters() const { return FSecondaryParameters; }

  // The model's display and order name; empty when the model has no row.
  std::string GetName(TModel Model) const;
  // Lens family: 0 rigid (sub-type 1 to 3), 1 soft (4 to 7), 2 orthokeratology (8, 9), 255 otherwise.
  std::uint8_t GetType(TModel Model) const;
  // lstUnknown when the model has no row.
  TLensSubType GetSubType(TModel Model) const;
  // A copy of the model's row, or an empty record.
  TLens GetLens(TModel Model) const;
  // Reloads the catalog, then gives the diameter range of that lens; the outputs stay as they are when the lens
  // has no row.
  void GetMinMaxStep(std::int32_t LensID, double& vMin, double& vMax, double& vStep);
  // Whether an optional parameter is offered for the model; asks the maker's mode where the rules need it.
  bool GetOptionalVisibility(TModel Model, std::string_view Field) const;

 private:
  const TLens* Find(std::int32_t LensId) const;

  std::vector<TLens> FItems;
  std::vector<TSecondaryParameters> FSecondaryParameters;
};

// The one catalog of the program: empty until loaded.
extern TALens LensCatalog;
