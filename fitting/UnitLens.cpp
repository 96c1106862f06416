/*
 * Turns two XML data packets, one of lenses and one of optional-parameter flags, into the
 * in-memory lens catalog and answers questions about it by model or by editor field name. Parsing
 * builds complete lists before the catalog takes them over; the embedded packets are parsed once
 * and copied at each Load. Field names pass through one mapping to catalog columns, which serves
 * the limits, steps and editor set-up. Optional fields are looked up in the global LensCatalog,
 * which therefore has to be loaded before their visibility is asked.
 */
#include "UnitLens.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <pugixml.hpp>

#include "UnitClientServices.h"
#include "UnitFormatSettings.h"
#include "UnitMath.h"

namespace tessalune::embedded {
// Without extern, a const at namespace scope would be local to this source file and would not link
// to the packet text defined elsewhere.
extern const std::string_view LENSES_xml;
extern const std::string_view VISIBILITIES_xml;
}  // namespace tessalune::embedded

// TLens::GetVisibilityByField reads this object whatever catalog the lens itself came from.
TALens LensCatalog;

namespace {

// Marks a numeric cell without a value. NaN compares unequal even to itself, so tests for it must
// use std::isnan.
constexpr double NaNd = std::numeric_limits<double>::quiet_NaN();

// ---- Packet reading -------------------------------------------------------------------------------------------

// One ROW of a packet, with enough context to name a bad cell.
class TPacketRow {
 public:
  // The packet name is a view and the node a handle into the document that ReadPacket owns, so a
  // row is usable only during the Read callback.
  TPacketRow(std::string_view Packet, int Number, const pugi::xml_node& Node)
      : FPacket(Packet), FNumber(Number), FNode(Node) {}

  // A missing attribute reads as an empty text.
  std::string Text(const char* Name) const { return FNode.attribute(Name).as_string(""); }

  // Strict: an optional sign and digits, nothing else (an empty cell is an error).
  std::int32_t Integer(const char* Name) const {
    const std::string text = Text(Name);
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts a minus sign but not a plus sign, so "+12" needs this step to read
    // as 12.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // The end check rejects trailing characters such as "12a", and the error code rejects values
    // beyond 32 bits such as 3000000000.
    if (text.empty() || ec != std::errc() || end != last)
      throw EConvertError(Where(Name) + "'" + text + "' is not a valid integer value");
    return value;
  }

  // True only for "True" in any case.
  bool Boolean(const char* Name) const {
    // "TRUE" is true; "1", "yes" and an empty cell are false. The sizes are compared first because
    // std::equal would otherwise read past the end of the shorter constant.
    const std::string text = Text(Name);
    static constexpr std::string_view True = "true";
    return text.size() == True.size() && std::equal(text.begin(), text.end(), True.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  }

  // Either decimal separator; an empty or unconvertible cell is NaN.
  double Float(const char* Name) const {
    double value = 0;
    return TryStrToFloat(Text(Name), value) ? value : NaNd;
  }

 private:
  std::string Where(const char* Name) const {
    // Gives a prefix such as "LENSES row 3, lens_id: " so that the faulty cell can be found in the
    // packet.
    return std::string(FPacket) + " row " + std::to_string(FNumber) + ", " + Name + ": ";
  }

  std::string_view FPacket;
  int FNumber;
  pugi::xml_node FNode;
};

// Calls Read for each ROW under the document element's ROWDATA, in order. METADATA is not read.
template <typename ReadRow>
void ReadPacket(std::string_view Text, std::string_view Packet, ReadRow&& Read) {
  // The document lives only as long as this call, so Read must copy what it wants to keep. An
  // exception from Read ends the whole packet; no row is skipped.
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(Text.data(), Text.size());
  if (!parsed)
    throw std::runtime_error(std::string(Packet) + ": not a readable data packet (" + parsed.description() +
                             " at offset " + std::to_string(parsed.offset) + ")");
  const pugi::xml_node rowData = document.document_element().child("ROWDATA");
  if (!rowData) throw std::runtime_error(std::string(Packet) + ": the data packet has no ROWDATA");
  int number = 0;
  // Rows are numbered from 1 and the number is raised before Read is called, so messages match the
  // position of the row in the packet.
  for (const pugi::xml_node& node : rowData.children("ROW")) Read(TPacketRow(Packet, ++number, node));
}

// One unreadable integer cell rejects the packet, whereas an unreadable number becomes NaN and an
// unrecognised flag becomes false. The two axis defaults are kept as text, not converted to
// numbers.
TLens ReadLens(const TPacketRow& Row) {
  TLens lens;
  lens.lens_id = Row.Integer("lens_id");
  lens.lens_name = Row.Text("lens_name");
  lens.lens_type_id = Row.Integer("lens_type_id");
  lens.lens_ordinal = Row.Integer("lens_ordinal");
  lens.lens_for_sale = Row.Boolean("lens_for_sale");
  lens.lens_rigid = Row.Boolean("lens_rigid");
  lens.lens_multifocal = Row.Boolean("lens_multifocal");
  lens.lens_toric_intern = Row.Boolean("lens_toric_intern");
  lens.lens_toric_extern = Row.Boolean("lens_toric_extern");
  lens.lens_aspheric_clearance = Row.Boolean("lens_aspheric_clearance");
  lens.lens_optimisation_only = Row.Boolean("lens_optimisation_only");
  lens.lens_diameter_min = Row.Float("lens_diameter_min");
  lens.lens_diameter_max = Row.Float("lens_diameter_max");
  lens.lens_diameter_step = Row.Float("lens_diameter_step");
  lens.lens_diameter_default = Row.Float("lens_diameter_default");
  lens.lens_bend_radius_min = Row.Float("lens_bend_radius_min");
  lens.lens_bend_radius_max = Row.Float("lens_bend_radius_max");
  lens.lens_bend_radius_step = Row.Float("lens_bend_radius_step");
  lens.lens_addition_min = Row.Float("lens_addition_min");
  lens.lens_addition_max = Row.Float("lens_addition_max");
  lens.lens_addition_step = Row.Float("lens_addition_step");
  lens.lens_power_min = Row.Float("lens_power_min");
  lens.lens_power_max = Row.Float("lens_power_max");
  lens.lens_power_step = Row.Float("lens_power_step");
  lens.lens_power_default = Row.Float("lens_power_default");
  lens.lens_cylinder_intern_min = Row.Float("lens_cylinder_intern_min");
  lens.lens_cylinder_intern_max = Row.Float("lens_cylinder_intern_max");
  lens.lens_cylinder_intern_step = Row.Float("lens_cylinder_intern_step");
  lens.lens_axis_intern_min = Row.Float("lens_axis_intern_min");
  lens.lens_axis_intern_max = Row.Float("lens_axis_intern_max");
  lens.lens_axis_intern_step = Row.Float("lens_axis_intern_step");
  lens.lens_axis_intern_default = Row.Text("lens_axis_intern_default");
  lens.lens_cylinder_extern_min = Row.Float("lens_cylinder_extern_min");
  lens.lens_cylinder_extern_max = Row.Float("lens_cylinder_extern_max");
  lens.lens_cylinder_extern_step = Row.Float("lens_cylinder_extern_step");
  lens.lens_axis_extern_min = Row.Float("lens_axis_extern_min");
  lens.lens_axis_extern_max = Row.Float("lens_axis_extern_max");
  lens.lens_axis_extern_step = Row.Float("lens_axis_extern_step");
  lens.lens_axis_extern_default = Row.Text("lens_axis_extern_default");
  lens.lens_notes = Row.Text("lens_notes");
  lens.lens_visibility_cr0 = Row.Boolean("lens_visibility_cr0");
  lens.lens_visibility_crp0 = Row.Boolean("lens_visibility_crp0");
  lens.lens_visibility_cdiameter = Row.Boolean("lens_visibility_cdiameter");
  lens.lens_visibility_caxeint = Row.Boolean("lens_visibility_caxeint");
  lens.lens_visibility_csphere = Row.Boolean("lens_visibility_csphere");
  lens.lens_visibility_ccylinder = Row.Boolean("lens_visibility_ccylinder");
  lens.lens_visibility_caxeext = Row.Boolean("lens_visibility_caxeext");
  lens.lens_visibility_cadd = Row.Boolean("lens_visibility_cadd");
  return lens;
}

TSecondaryParameters ReadSecondaryParameters(const TPacketRow& Row) {
  TSecondaryParameters parameters;
  parameters.Lens_id = Row.Integer("lens_id");
  // The flags are stored in the order of OptionalParameterNames, with no names beside them.
  // GetOptionalVisibility finds a flag by its position in that same list, so both must go on using
  // one order.
  parameters.OptionalVisibility.reserve(OptionalParameterCount);
  // A string_view need not end in a null character, hence the temporary std::string; it lives
  // until the push_back is done.
  for (std::string_view name : OptionalParameterNames)
    parameters.OptionalVisibility.push_back(Row.Boolean(std::string(name).c_str()));
  return parameters;
}

struct TParsedCatalog {
  std::vector<TLens> Lenses;
  std::vector<TSecondaryParameters> SecondaryParameters;
};

// The result is built apart from any catalog, so an exception in either packet leaves the caller's
// present lists as they were.
TParsedCatalog ParsePackets(std::string_view Lenses, std::string_view Visibilities) {
  TParsedCatalog parsed;
  ReadPacket(Lenses, "LENSES", [&](const TPacketRow& row) { parsed.Lenses.push_back(ReadLens(row)); });
  ReadPacket(Visibilities, "VISIBILITIES",
             [&](const TPacketRow& row) { parsed.SecondaryParameters.push_back(ReadSecondaryParameters(row)); });
  return parsed;
}

// The embedded packets never change while the program runs, so one parse serves every reload.
const TParsedCatalog& EmbeddedCatalog() {
  // A function-local static is initialised on the first call, under the language's own locking. If
  // parsing throws, it stays uninitialised and the next call tries again.
  static const TParsedCatalog parsed =
      ParsePackets(tessalune::embedded::LENSES_xml, tessalune::embedded::VISIBILITIES_xml);
  return parsed;
}

// ---- Field mappings -------------------------------------------------------------------------------------------

struct TRange {
  // Each of the three is NaN when its catalog cell is empty or unconvertible.
  double Min, Max, Step;
};

// The catalog columns behind an editor field; false for a name outside the mapping.
bool RangeOf(const TLens& L, std::string_view Field, TRange& Range) {
  // Names are compared with exact case. "r0" and "rp0" share the bend radius columns. For
  // "cylinder" the external step decides: if it is a number, all three external columns are used,
  // and if it is NaN, all three internal ones. An unknown name leaves Range as it was.
  if (Field == "diameter")
    Range = {L.lens_diameter_min, L.lens_diameter_max, L.lens_diameter_step};
  else if (Field == "r0" || Field == "rp0")
    Range = {L.lens_bend_radius_min, L.lens_bend_radius_max, L.lens_bend_radius_step};
  else if (Field == "sphere")
    Range = {L.lens_power_min, L.lens_power_max, L.lens_power_step};
  else if (Field == "cylinder")
    Range = std::isnan(L.lens_cylinder_extern_step)
                ? TRange{L.lens_cylinder_intern_min, L.lens_cylinder_intern_max, L.lens_cylinder_intern_step}
                : TRange{L.lens_cylinder_extern_min, L.lens_cylinder_extern_max, L.lens_cylinder_extern_step};
  else if (Field == "axeint")
    Range = {L.lens_axis_intern_min, L.lens_axis_intern_max, L.lens_axis_intern_step};
  else if (Field == "add")
    Range = {L.lens_addition_min, L.lens_addition_max, L.lens_addition_step};
  else if (Field == "axeext")
    Range = {L.lens_axis_extern_min, L.lens_axis_extern_max, L.lens_axis_extern_step};
  else
    return false;
  return true;
}

// Tests the ending without regard to case, so "r3optional" and "r3Optional" both match. The size
// test comes first because the subtraction below it would wrap around on a shorter name.
bool EndsWithOptional(std::string_view Field) {
  static constexpr std::string_view Suffix = "optional";
  if (Field.size() < Suffix.size()) return false;
  const std::string_view tail = Field.substr(Field.size() - Suffix.size());
  return std::equal(tail.begin(), tail.end(), Suffix.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Exact case is needed here, unlike in the suffix test; -1 means the name is not an optional
// parameter.
int OptionalIndex(std::string_view Field) {
  for (int i = 0; i < OptionalParameterCount; ++i)
    if (OptionalParameterNames[i] == Field) return i;
  return -1;
}

}  // namespace

// ---- TLens ----------------------------------------------------------------------------------------------------

float TLens::GetMinByField(std::string_view Field) const {
  // An unknown field gives 0, but a known field whose column is blank gives NaN, so callers can
  // tell the two apart.
  TRange range{};
  return RangeOf(*this, Field, range) ? static_cast<float>(range.Min) : 0.0f;
}

float TLens::GetMaxByField(std::string_view Field) const {
  TRange range{};
  return RangeOf(*this, Field, range) ? static_cast<float>(range.Max) : 0.0f;
}

float TLens::GetStepByField(std::string_view Field) const {
  TRange range{};
  return RangeOf(*this, Field, range) ? static_cast<float>(range.Step) : 0.0f;
}

// NaN when either limit is NaN. An unknown field gives 0 - 0 = 0.
float TLens::GetRangeByField(std::string_view Field) const { return GetMaxByField(Field) - GetMinByField(Field); }

// True when minimum and maximum coincide within CompareEpsilon: limits of 9.6 and 9.6 leave a
// single value to choose.
bool TLens::FieldHasUniqueValue(std::string_view Field) const {
  // A NaN range is not 0.
  return SameValueNaN(GetRangeByField(Field), 0.0f, static_cast<float>(CompareEpsilon));
}

// The main fields are answered from this lens's own flags. Otherwise the 8 characters of
// "optional" are cut off, so "r3optional" asks the global catalog about "r3" for this lens_id.
bool TLens::GetVisibilityByField(std::string_view Field) const {
  if (Field == "diameter") return lens_visibility_cdiameter;
  if (Field == "r0") return lens_visibility_cr0;
  if (Field == "rp0") return lens_visibility_crp0;
  if (Field == "sphere") return lens_visibility_csphere;
  if (Field == "cylinder") return lens_visibility_ccylinder;
  if (Field == "axeint") return lens_visibility_caxeint;
  if (Field == "add") return lens_visibility_cadd;
  if (Field == "axeext") return lens_visibility_caxeext;
  if (EndsWithOptional(Field))
    return LensCatalog.GetOptionalVisibility(static_cast<TModel>(lens_id), Field.substr(0, Field.size() - 8));
  return false;
}

// Works from a table with one entry per editor: names, visibility and limits. A layout or editor
// that is not found is passed over and the remaining entries are still applied, so a frame may
// offer only some of them.
void TLens::RefreshMainParametersInterface(IFrameLayout& BaseLayout) const {
  struct TEditorSetup {
    const char* LayoutName;
    const char* EditorName;
    bool Shown;
    TRange Range;
  };
  // NaN limits make the loop below fall back to the editor's own bounds and a step of 0.
  const TRange none{NaNd, NaNd, NaNd};
  TRange radius{}, diameter{}, sphere{}, cylinder{}, axisExtern{}, addition{};
  // The result of RangeOf can be ignored because these six names are all in its mapping; a name
  // added here has to be added there too.
  RangeOf(*this, "r0", radius);
  RangeOf(*this, "diameter", diameter);
  RangeOf(*this, "sphere", sphere);
  RangeOf(*this, "cylinder", cylinder);
  RangeOf(*this, "axeext", axisExtern);
  RangeOf(*this, "add", addition);
  const TEditorSetup setups[] = {
      {"Layoutr0", "Editr0", lens_visibility_cr0, radius},
      {"LayoutRp0", "Editrp0", lens_visibility_crp0, radius},
      // The internal axis editor keeps its whole accepted range and no step.
      {"LayoutAxeInt", "Editaxeint", lens_visibility_caxeint, none},
      {"LayoutDiameter", "EditDiameter", lens_visibility_cdiameter, diameter},
      {"LayoutSphere", "EditSphere", lens_visibility_csphere, sphere},
      {"LayoutCylinder", "EditCylinder", lens_visibility_ccylinder, cylinder},
      {"LayoutAxeExt", "Editaxeext", lens_visibility_caxeext, axisExtern},
      {"LayoutAdd", "EditAdd", lens_visibility_cadd, addition},
  };

  TLayoutUpdate update(BaseLayout);
  for (const TEditorSetup& setup : setups) {
    IFrameLayout* layout = BaseLayout.FindLayout(setup.LayoutName);
    if (layout == nullptr) continue;
    layout->SetVisible(setup.Shown);
    INumericEditor* editor = layout->FindNumericEditor(setup.EditorName);
    if (editor == nullptr) continue;
    editor->SetShowHint(true);
    // A NaN limit must not reach the editor as a bound, so the widest value the editor accepts
    // replaces it. Limits of 8 and NaN, for example, bound it below at 8 and above at
    // HighMaxBound().
    editor->SetLowMinBound(std::isnan(setup.Range.Min) ? editor->LowMaxBound() : static_cast<float>(setup.Range.Min));
    editor->SetHighMinBound(std::isnan(setup.Range.Max) ? editor->HighMaxBound() : static_cast<float>(setup.Range.Max));
    editor->SetValueStep(std::isnan(setup.Range.Step) ? 0.0f : static_cast<float>(setup.Range.Step));
  }
}

// ---- TALens ---------------------------------------------------------------------------------------------------

void TALens::Load() {
  // Both lists are copied before either member changes, so a failed copy leaves the previous
  // catalog whole. The shared parse itself stays untouched for the next reload.
  const TParsedCatalog& parsed = EmbeddedCatalog();
  std::vector<TLens> lenses = parsed.Lenses;
  std::vector<TSecondaryParameters> secondary = parsed.SecondaryParameters;
  FItems = std::move(lenses);
  FSecondaryParameters = std::move(secondary);
}

// Parsing comes first: a malformed packet throws here and the catalog keeps its earlier rows.
void TALens::LoadFromPackets(std::string_view Lenses, std::string_view Visibilities) {
  TParsedCatalog parsed = ParsePackets(Lenses, Visibilities);
  FItems = std::move(parsed.Lenses);
  FSecondaryParameters = std::move(parsed.SecondaryParameters);
}

void TALens::Clear() {
  FItems.clear();
  FSecondaryParameters.clear();
}

// Searches in packet order, so the first of two rows with the same id wins. The pointer refers
// into FItems and must not be kept across Load, LoadFromPackets or Clear.
const TLens* TALens::Find(std::int32_t LensId) const {
  for (const TLens& lens : FItems)
    if (lens.lens_id == LensId) return &lens;
  return nullptr;
}

std::string TALens::GetName(TModel Model) const {
  const TLens* lens = Find(static_cast<std::int32_t>(Model));
  return lens ? lens->lens_name : std::string();
}

// Folds the type ids into three groups: 1 to 3 give 0, 4 to 7 give 1, 8 and 9 give 2. A lens of
// type 5 thus returns 1; 255 stands for an unknown model or any other type.
std::uint8_t TALens::GetType(TModel Model) const {
  const TLens* lens = Find(static_cast<std::int32_t>(Model));
  if (lens == nullptr) return 255;
  const std::int32_t type = lens->lens_type_id;
  if (type >= 1 && type <= 3) return 0;
  if (type >= 4 && type <= 7) return 1;
  if (type == 8 || type == 9) return 2;
  return 255;
}

TLensSubType TALens::GetSubType(TModel Model) const {
  const TLens* lens = Find(static_cast<std::int32_t>(Model));
  // A type outside the enumeration is no sub-type at all.
  if (lens == nullptr || lens->lens_type_id < lstUnknown || lens->lens_type_id > lstOrthokH) return lstUnknown;
  return static_cast<TLensSubType>(lens->lens_type_id);
}

// Returns a copy, which stays valid after a reload, unlike the pointer from Find. An unknown model
// gives a default-constructed TLens.
TLens TALens::GetLens(TModel Model) const {
  const TLens* lens = Find(static_cast<std::int32_t>(Model));
  return lens ? *lens : TLens();
}

// Reloads the embedded packets first, which replaces rows taken from LoadFromPackets and
// invalidates pointers from Find. Only the diameter limits are returned, NaN where the cell is
// blank. For an unknown id the three arguments keep their values, so the caller should set them
// beforehand.
void TALens::GetMinMaxStep(std::int32_t LensID, double& vMin, double& vMax, double& vStep) {
  Load();
  const TLens* lens = Find(LensID);
  if (lens == nullptr) return;
  vMin = lens->lens_diameter_min;
  vMax = lens->lens_diameter_max;
  vStep = lens->lens_diameter_step;
}

// The flag stored for the lens is a necessary condition in every branch; some parameters also
// depend on ClientServices().IsOstrevane(). A lens without a row, or a name outside the list,
// gives false.
bool TALens::GetOptionalVisibility(TModel Model, std::string_view Field) const {
  const auto row = std::find_if(FSecondaryParameters.begin(), FSecondaryParameters.end(),
                                [&](const TSecondaryParameters& p) { return p.Lens_id == static_cast<int>(Model); });
  if (row == FSecondaryParameters.end()) return false;
  const int index = OptionalIndex(Field);
  // The size is checked as well as the index because the row's vector is filled separately from
  // the list of names.
  if (index < 0 || index >= static_cast<int>(row->OptionalVisibility.size())) return false;
  const bool entry = row->OptionalVisibility[static_cast<std::size_t>(index)];

  // For these names the stored flag alone decides, and the client services are not asked.
  if (Field == "r1" || Field == "r2" || Field == "rp1" || Field == "rp2" || Field == "rp3" || Field == "HVI" ||
      Field == "HVP" || Field == "FpvVL")
    return entry;
  if (Field == "r3") {
    // Lens 13 offers a third radius in the maker's own mode only.
    if (!entry) return false;
    // With the flag set, lens 12 shows "r3" in either mode, while lens 13 shows it only when
    // IsOstrevane() is true.
    return static_cast<int>(Model) != 13 || ClientServices().IsOstrevane();
  }
  // Diameter1 to Diameter3, Prism, Tc, Diametero, Diameterao and SlabOff are maker-only; the mode is asked only
  // when the lens offers the parameter at all.
  return entry && ClientServices().IsOstrevane();
}
