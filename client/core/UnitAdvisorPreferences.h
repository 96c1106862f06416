#pragma once
// The preferences of one practitioner, their JSON form (stored by the server as the text of the user's
// "preferences" member), their defaults and the combo fillers of the practitioner dialog.
//
// The fitting core sees the part of them it needs through TAdvisorPreferences (UnitClientServices.h); the
// client's record extends that view with every field, so handing it to the core is a plain copy of the base.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "UnitClientServices.h"
#include "UnitMaterials.h"
#include "UnitVisualAcuityScale.h"
#include "UnitWidgetSeams.h"

// A preferences JSON that lacks a required member or holds a member of the wrong type.
class EAdvisorPreferencesError : public std::runtime_error {
 public:
  // The practitioner's message; Detail (the member and what is wrong) goes to the event log.
  EAdvisorPreferencesError(const std::string& Message, std::string Detail)
      : std::runtime_error(Message), Detail(std::move(Detail)) {}
  std::string Detail;
};

// The translation keys of the two notations of parallel bitoric lenses, as the combo shows them (tags 0 and 1).
inline constexpr const char* ParallelBitoricInputTexts[2] = {"ParallelBitoricInputAxes", "ParallelBitoricInputPowers"};

struct TClientAdvisorPreferences : TAdvisorPreferences {
  std::int32_t Topograph = 0;
  TVisualAcuityScale VisualAcuityScaleVL{};
  TVisualAcuityScale VisualAcuityScaleVP{};
  // 0 or 1, the two notations; 255 none.
  std::uint8_t ParallelBitoricInput = 0;
  TRecMaterials DefaultMaterialRigidUni{};
  TRecColors DefaultMaterialRigidUniColorOG{};
  TRecColors DefaultMaterialRigidUniColorOD{};
  std::int32_t PreferedLensRigidMulti = 0;
  TRecMaterials DefaultMaterialRigidMulti{};
  TRecColors DefaultMaterialRigidMultiColorOG{};
  TRecColors DefaultMaterialRigidMultiColorOD{};
  TRecMaterials DefaultMaterialFlexible{};
  // Kept in memory only: the JSON form has no member for them.
  TRecColors DefaultMaterialFlexibleColorOG{};
  TRecColors DefaultMaterialFlexibleColorOD{};
  TRecMaterials DefaultMaterialOrthok{};
  TRecColors DefaultMaterialOrthokColorOG{};
  TRecColors DefaultMaterialOrthokColorOD{};
  // 31 or 36; -1 none.
  std::int32_t PreferedLensVOKMyopia = 0;

  // The defaults of every field but the colours, which stay as they are.
  void SetDefault();
  // Reads the members of a preferences object. A missing required member or a member of the wrong type raises
  // EAdvisorPreferencesError naming it, and the record stays as it was.
  void Load(const nlohmann::ordered_json& Js);
  // An empty text gives the defaults; otherwise the defaults, then the JSON of the text. A text that is no
  // JSON raises EAdvisorPreferencesError (the record then holds the defaults).
  void Load(const std::string& Text);
  void Load(const char* Text) { Load(std::string(Text)); }
  // The preferences of that practitioner, asked of the server; the defaults when the server stores none.
  void Load(std::int32_t AdvisorID);
  // The JSON object of the 21 members.
  nlohmann::ordered_json AsJSON() const;

  // 0 when no diameter is set; else the first item from index 1 whose float tag is the diameter (within
  // 0.001), -1 when none is.
  int GetIndexFirstIntention(const IComboSink& Cbx) const;

  static void FillComboTopographs(IComboSink& Cbx);
  static void FillComboVisualAcuityScale(IComboSink& Cbx, TVisualAcuityScaleType Vas);
  static void FillComboParallelBitoricInput(IComboSink& Cbx);
  // An empty item (float tag NaN), then the diameters of catalog lens 3 from its minimum in its steps, below
  // its maximum, with two decimals in the station's number format.
  static void FillComboFirstIntentionDiameter(IComboSink& Cbx);
  static void FillComboMaterials(IComboSink& Cbx, TModel Model);
  static void FillComboColors(IComboSink& Combo, TModel Model, TRecMaterials TechMaterial, TEyeSide EyeSide,
                              int SelectedIndex);
  static void FillComboPreferedLensRigidUni(IComboSink& Cbx);
  static void FillComboPreferedLensRigidMulti(IComboSink& Cbx);
  static void FillComboPreferedLensVOKMyopia(IComboSink& Cbx);

 private:
  void ResetForLoad();
};

// The preferences of the practitioner chosen in the main window.
extern TClientAdvisorPreferences AdvisorPreferences;
