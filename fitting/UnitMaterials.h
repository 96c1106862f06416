#pragma once
// The materials each lens model is made in and the tints of each rigid material, per eye: built-in constants,
// the per-model table, the combo fillers of the record editor and the preferences, the name conversions (the
// record keeps the enumerator names) and the text of a material with its tint for orders.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "UnitCommonTypes.h"
#include "UnitVars.h"
#include "UnitWidgetSeams.h"

// matUnknown is 15, not the last value. 255 stands for no material.
enum TRecMaterials : std::uint8_t {
  matXO,
  matXO2,
  matOPT65,
  matOPT100,
  matOPT125,
  matEO,
  matES,
  matSili48,
  matMetha55,
  matFilcon55,
  matDefi74,
  matHioxi49,
  matSili58,
  matPoly38,
  matOPT26,
  matUnknown,
  matBala36
};
constexpr int RecMaterialsCount = 17;

// Tints; 255 stands for no tint.
enum TRecColors : std::uint8_t { colB, colBC, colVI, colIN, colV, colBF, colG, colVC };
constexpr int RecColorsCount = 8;

constexpr std::uint8_t NoMaterialOrColor = 255;

struct TRecMaterial {
  TRecMaterials Material = matUnknown;
  float RefractiveIndex = 0;
  std::string TechCode;
  std::string OrderCode;
  std::vector<TRecColors> ColorsRight;  // tints offered for the right eye, in offer order
  std::vector<TRecColors> ColorsLeft;   // and for the left eye
};

struct TRecLens {
  TModel Model = lmUnknown;
  std::vector<TRecMaterial> Materials;  // in offer order
};

// The built-in constant of a material (the same tints for both eyes).
const TRecMaterial& RecMaterialConstant(TRecMaterials Material);

// The per-model table, indexed by the TModel ordinal: empty until BuildMaterialsTable has run.
const std::vector<TRecLens>& MaterialsTable();
// Builds (or rebuilds, with the same content) the 37 entries of the per-model table.
void BuildMaterialsTable();
// Empties the table again (program end).
void ClearMaterialsTable();

// Enumerator names: "matXO2" for matXO2; 255 gives an empty text. A text that names no enumerator gives 255.
std::string RecMaterialToStr(std::uint8_t Material);
std::uint8_t StrToRecMaterial(std::string_view Text);
std::string RecColorToStr(std::uint8_t Color);
std::uint8_t StrToRecColor(std::string_view Text);

// The translated material name and tint name joined by one blank; either alone when the other is empty.
std::string MaterialColorText(std::uint8_t Material, std::uint8_t Color);

class TMaterials {
 public:
  TMaterials() = delete;

  // Fills the combo with the materials of the model (text: translated name, tag: ordinal, text tag: enumerator
  // name), then selects ItemIndex (-1 selects nothing). Outside the maker's own mode a child's single-vision
  // rigid lens is offered in XO2 only. The maker's mode is asked once per candidate, as the rule reads.
  static void FillComboMaterials(IComboSink& Combo, TModel Model, bool IsWearerAChild, int ItemIndex);
  // Fills the combo with the tints of that material of that model for one eye, then selects ItemIndex.
  static void FillComboColors(IComboSink& Combo, TModel Model, TRecMaterials TechMaterial, bool IsWearerAChild,
                              int ItemIndex, TEyeSide EyeSide);
};

// The materials help document for a language setting in a program folder: "MaterialsHelpFile_GB.pdf" for the
// English settings 1033 and 2057, else "MaterialsHelpFile_FR.pdf".
std::filesystem::path MaterialsHelpFile(std::uint32_t LanguageCode, const std::filesystem::path& ProgramFolder);
// The same for the current interface language and the folder of the running program.
std::filesystem::path MaterialsHelpFile();
