/*
 * Holds the built-in material data and derives from it the table of materials and tints offered
 * for each lens model. BuildMaterialsTable copies the constants into one row per model and the two
 * combo fillers read those rows, so before it has run, or after ClearMaterialsTable, they produce
 * empty lists. Enumerator ordinals index the name and constant arrays, and the model ordinal
 * indexes the table. The fillers narrow the offer for a child, asking the client services and, for
 * materials, the lens catalog.
 */
#include "UnitMaterials.h"

#include <array>
#include <limits>
#include <system_error>

#include "UnitClientServices.h"
#include "UnitLens.h"
#include "UnitTranslations.h"

namespace {

// Position equals the enumerator ordinal, so matUnknown sits at 15 and matBala36 at 16. Records
// keep these texts, so renaming one makes StrToRecMaterial return 255 for values already stored.
constexpr std::array<std::string_view, RecMaterialsCount> MaterialNames = {
    "matXO",     "matXO2",    "matOPT65",   "matOPT100",   "matOPT125", "matEO",
    "matES",     "matSili48", "matMetha55", "matFilcon55", "matDefi74", "matHioxi49",
    "matSili58", "matPoly38", "matOPT26",   "matUnknown",  "matBala36"};

constexpr std::array<std::string_view, RecColorsCount> ColorNames = {"colB", "colBC", "colVI", "colIN",
                                                                     "colV", "colBF", "colG",  "colVC"};

TRecMaterial Constant(TRecMaterials Material, float Index, const char* TechCode, const char* OrderCode,
                      std::vector<TRecColors> Colors) {
  return TRecMaterial{Material, Index, TechCode, OrderCode, Colors, Colors};
}

// The built-in materials, indexed by their ordinal.
const std::vector<TRecMaterial>& Constants() {
  // Order matters: RecMaterialConstant picks by position, so each entry must stand at the ordinal
  // of its first argument, such as matOPT26 at 14.
  static const std::vector<TRecMaterial> constants = {
      Constant(matXO, 1.415f, "XO", "XO", {colB, colBC, colVI}),
      Constant(matXO2, 1.424f, "X2", "X2", {colB, colBC, colVI}),
      Constant(matOPT65, 1.437f, "65", "65", {colB, colBC, colG, colV}),
      Constant(matOPT100, 1.431f, "100", "100", {colB, colBC, colIN, colVI}),
      Constant(matOPT125, 1.432f, "125", "125", {colB, colBC, colVI}),
      Constant(matEO, 1.429f, "EO", "EO", {colB, colBF, colG, colV, colVC}),
      Constant(matES, 1.443f, "ES", "ES", {colBC, colBF, colG, colIN, colV}),
      Constant(matSili48, 1.43f, "Sili48", "", {}),
      Constant(matMetha55, 1.43f, "Metha55", "", {}),
      Constant(matFilcon55, 1.43f, "Filcon55", "", {}),
      Constant(matDefi74, 1.43f, "Defi74", "SIH", {}),
      Constant(matHioxi49, 1.43f, "Hioxi49", "49B", {}),
      Constant(matSili58, 1.43f, "Sili58", "", {}),
      Constant(matPoly38, 1.43f, "Poly38", "38I", {}),
      Constant(matOPT26, 1.45f, "26", "26", {colB, colBC, colG, colV}),
      Constant(matUnknown, 1.43f, "unknown", "unknown", {}),
      Constant(matBala36, 1.43f, "Bala36", "", {}),
  };
  return constants;
}

struct TModelGroup {
  std::vector<int> Models;
  std::vector<TRecMaterials> Materials;
};

// Materials stand in offer order, which the combo keeps. A model belongs to one group, since the
// builder appends and a second group would add further entries. Ordinals 0, 1, 2, 5 and 6 are in
// no group, so their rows have no materials.
const std::vector<TModelGroup>& ModelGroups() {
  static const std::vector<TModelGroup> groups = {
      {{3, 4, 7, 8, 9, 10, 18, 22, 34}, {matOPT125, matOPT100, matOPT65, matOPT26, matXO2, matXO, matEO, matES}},
      {{11, 12, 13, 14, 15, 16, 35}, {matOPT65, matOPT26, matOPT100, matOPT125, matES, matEO, matXO, matXO2}},
      {{17, 21}, {matSili48}},
      {{19, 23, 27, 29}, {matHioxi49, matDefi74}},
      {{20, 24, 25}, {matHioxi49}},
      {{26}, {matSili58}},
      {{28, 30}, {matHioxi49, matPoly38}},
      {{31, 32, 36}, {matOPT100, matXO, matOPT125, matXO2}},
      {{33}, {matBala36}},
  };
  return groups;
}

// Must exceed the highest ordinal in ModelGroups, now 36, because the builder indexes rows without
// a bounds check.
constexpr int MaterialsTableSize = 37;

std::vector<TRecLens>& Table() {
  static std::vector<TRecLens> table;
  return table;
}

// The same three models as the group that starts with 31; a model added there must be added here
// to get the per-eye tints.
bool IsOrthokeratologyModel(int Model) { return Model == 31 || Model == 32 || Model == 36; }

std::string Translated(std::string_view Key) { return Key.empty() ? std::string() : TranslateConstant(Key); }

// The untranslated name goes along as text tag, so a choice can be recognised whatever the
// interface language; NaN stands in the numeric slot because these items carry no number.
void AddItem(IComboSink& Combo, std::string_view Name, int Ordinal) {
  Combo.AddItem(Translated(Name), Ordinal, std::numeric_limits<float>::quiet_NaN(), std::string(Name));
}

}  // namespace

// An ordinal above 16, such as 255 for no material, raises std::out_of_range.
const TRecMaterial& RecMaterialConstant(TRecMaterials Material) { return Constants().at(Material); }

const std::vector<TRecLens>& MaterialsTable() { return Table(); }

// Fills a local table and moves it in at the end, so an exception leaves the former table whole.
// References to earlier rows are invalid afterwards.
void BuildMaterialsTable() {
  std::vector<TRecLens> table(MaterialsTableSize);
  for (int model = 0; model < MaterialsTableSize; ++model) table[model].Model = static_cast<TModel>(model);
  for (const TModelGroup& group : ModelGroups()) {
    for (int model : group.Models) {
      std::vector<TRecMaterial>& materials = table[model].Materials;
      for (TRecMaterials material : group.Materials) {
        // A copy, so the tint changes below leave the shared constant alone.
        TRecMaterial entry = RecMaterialConstant(material);
        if (IsOrthokeratologyModel(model)) {
          // The orthokeratology lenses have tints of their own, in another order per eye.
          entry.ColorsRight = {colVI, colB, colBC};
          entry.ColorsLeft = {colB, colVI, colBC};
          // The right eye then has colVI, colB, colBC, colIN; the other three materials of these
          // models stay at three tints.
          if (material == matOPT125) {
            entry.ColorsRight.push_back(colIN);
            entry.ColorsLeft.push_back(colIN);
          }
        }
        materials.push_back(std::move(entry));
      }
    }
  }
  Table() = std::move(table);
}

void ClearMaterialsTable() { Table().clear(); }

std::string RecMaterialToStr(std::uint8_t Material) {
  return Material < RecMaterialsCount ? std::string(MaterialNames[Material]) : std::string();
}

std::uint8_t StrToRecMaterial(std::string_view Text) {
  for (int i = 0; i < RecMaterialsCount; ++i)
    if (MaterialNames[i] == Text) return static_cast<std::uint8_t>(i);
  return NoMaterialOrColor;
}

std::string RecColorToStr(std::uint8_t Color) {
  return Color < RecColorsCount ? std::string(ColorNames[Color]) : std::string();
}

std::uint8_t StrToRecColor(std::string_view Text) {
  for (int i = 0; i < RecColorsCount; ++i)
    if (ColorNames[i] == Text) return static_cast<std::uint8_t>(i);
  return NoMaterialOrColor;
}

// Codes out of range become empty texts, which Translated passes through without a lookup, and
// that lets one part stand alone.
std::string MaterialColorText(std::uint8_t Material, std::uint8_t Color) {
  const std::string material = Translated(RecMaterialToStr(Material));
  const std::string color = Translated(RecColorToStr(Color));
  if (material.empty()) return color;
  if (color.empty()) return material;
  return material + " " + color;
}

void TMaterials::FillComboMaterials(IComboSink& Combo, TModel Model, bool IsWearerAChild, int ItemIndex) {
  Combo.Clear();
  const std::vector<TRecLens>& table = Table();
  const int model = static_cast<int>(Model);
  if (model >= 0 && model < static_cast<int>(table.size())) {
    for (const TRecMaterial& candidate : table[model].Materials) {
      if (candidate.Material == matUnknown) continue;
      // One true condition is enough. For a child with a lstLruSpheric model outside the maker's
      // mode only the last can hold, so a list of eight materials shrinks to matXO2.
      const bool passes =
          ClientServices().IsOstrevane() || !IsWearerAChild ||
          (LensCatalog.GetSubType(Model) != lstLruSpheric && LensCatalog.GetSubType(Model) != lstLruToric) ||
          candidate.Material == matXO2;
      if (passes) AddItem(Combo, MaterialNames[candidate.Material], candidate.Material);
    }
  }
  Combo.SetItemIndex(ItemIndex);
}

void TMaterials::FillComboColors(IComboSink& Combo, TModel Model, TRecMaterials TechMaterial, bool IsWearerAChild,
                                 int ItemIndex, TEyeSide EyeSide) {
  Combo.Clear();
  const std::vector<TRecLens>& table = Table();
  const int model = static_cast<int>(Model);
  if (model >= 0 && model < static_cast<int>(table.size())) {
    for (const TRecMaterial& material : table[model].Materials) {
      if (material.Material != TechMaterial) continue;
      const std::vector<TRecColors>& colors = EyeSide == esLeft ? material.ColorsLeft : material.ColorsRight;
      for (TRecColors candidate : colors) {
        // Outside the maker's own mode a child's lens 3, 7 or 9 in XO2 comes in one tint per eye.
        const bool restricted = !ClientServices().IsOstrevane() && TechMaterial == matXO2 && IsWearerAChild &&
                                (model == 3 || model == 7 || model == 9);
        // For model 3 in matXO2, whose tints are colB, colBC and colVI, the left eye keeps colB
        // and the right eye colVI.
        const bool passes = !restricted || (EyeSide == esLeft ? candidate == colB : candidate == colVI);
        if (passes) AddItem(Combo, ColorNames[candidate], candidate);
      }
      break;  // the first entry of that material only
    }
  }
  Combo.SetItemIndex(ItemIndex);
}

std::filesystem::path MaterialsHelpFile(std::uint32_t LanguageCode, const std::filesystem::path& ProgramFolder) {
  const bool english = LanguageCode == 1033 || LanguageCode == 2057;
  return ProgramFolder / (english ? "MaterialsHelpFile_GB.pdf" : "MaterialsHelpFile_FR.pdf");
}

// When the link cannot be read the folder is empty, so the result is the bare file name, relative
// to the current directory.
std::filesystem::path MaterialsHelpFile() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return MaterialsHelpFile(TranslationLanguage(), error ? std::filesystem::path() : program.parent_path());
}
