// The lens of an eye as text: the one-line result text of the screens and the order sheet, the parameter
// grid of the record editor, parameter names, the addition text and the record's dates. All numbers and dates
// use the station's formats (FormatSettings).

#include <cmath>
#include <memory>

#include "Regex.h"
#include "TextHelpers.h"
#include "UnitDateUtils.h"
#include "UnitEyeData.h"
#include "UnitFormatSettings.h"
#include "UnitLens.h"
#include "UnitMath.h"

namespace {

// Turns the stored lens values into text for people and for the order. StrResult builds one line,
// FillGrid a two-column grid through AddGridRow, and the catalog's visibility flags decide which
// parameters of a rigid or soft lens appear in either. Both share AdditionText for the addition
// and GetParameterDisplayName for labels. A NaN marks a missing value, shown as an ellipsis in the
// line and as an empty cell in the grid. The date functions at the end read ISO text first and
// then the station's short format.
constexpr float NaN = TEyeData::NaN;
// Joins a name to its value so that a line break cannot separate them.
constexpr const char* NoBreakSpace = "\u00A0";
constexpr const char* Ellipsis = "\u2026";

bool StartsWithText(std::string_view Text, std::string_view Prefix) {
  return Text.size() >= Prefix.size() && SameText(Text.substr(0, Prefix.size()), Prefix);
}

bool EndsWithText(std::string_view Text, std::string_view Suffix) {
  // The length test must come first: the unsigned subtraction would wrap around for a text shorter
  // than the suffix.
  return Text.size() >= Suffix.size() && SameText(Text.substr(Text.size() - Suffix.size()), Suffix);
}

// Expects names without the optional suffix; AddGridRow strips it before asking for a label.
bool IsOffset(std::string_view Field) {
  return Field == "r1" || Field == "r2" || Field == "r3" || Field == "rp1" || Field == "rp2" || Field == "rp3";
}

// "%.2f" with the station's decimal separator.
std::string TwoDecimals(float Value) {
  // The number is produced with a point, which is then replaced: 7.8 becomes "7,80" on a station
  // that uses a comma.
  std::string text = FixedDecimalText(static_cast<double>(Value), 2);
  for (char& c : text)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  return text;
}

// The eight main parameters in the order of the texts and the grid, with the catalog flag that shows each.
struct TMainParameter {
  std::string_view Key;
  // A pointer to member lets one loop test a different catalog flag for each parameter.
  bool TLens::*Visible;
};
// This is the order of display, which differs from the order in which the refresh computes the
// parameters.
constexpr TMainParameter MainParameters[] = {
    {EyeKey::r0, &TLens::lens_visibility_cr0},         {EyeKey::rp0, &TLens::lens_visibility_crp0},
    {EyeKey::axeint, &TLens::lens_visibility_caxeint}, {EyeKey::diameter, &TLens::lens_visibility_cdiameter},
    {EyeKey::sphere, &TLens::lens_visibility_csphere}, {EyeKey::cylinder, &TLens::lens_visibility_ccylinder},
    {EyeKey::axeext, &TLens::lens_visibility_caxeext}, {EyeKey::add, &TLens::lens_visibility_cadd},
};

// A text that carries a date-time in ISO 8601 (a date, then "T").
bool LooksIso(std::string_view Text) {
  // A cheap length test that spares short texts the regular expression.
  if (Text.size() < 11) return false;  // "yyyy-mm-ddT"
  // Compiled once, on first use. It is not anchored, so the date may stand anywhere in the text.
  static const TRegex iso(R"(\d{4}-\d{2}-\d{2}T)");
  return iso.Search(Text).has_value();
}

// An ISO 8601 date-time in local time.
bool ReadIsoDate(std::string_view Text, TDateTime& Result) {
  // Text without the ISO pattern is turned away here, which leaves a plain short date to the
  // caller's next attempt.
  if (!LooksIso(Text)) return false;
  try {
    Result = TextToDate(Text);
  } catch (const EConvertError&) {
    // Text that looks like ISO but cannot be converted counts as no date, so a damaged record does
    // not stop the display.
    return false;
  }
  // The minimum date stands for "no date" and must not be shown as a real one.
  return Result != MinDateTime;
}

// The record's creation date: ISO 8601 (in local time), else the station's short date format.
bool ReadCreationDate(std::string_view Text, TDateTime& Result) {
  return ReadIsoDate(Text, Result) || TryStrToDate(Text, Result);
}

std::string ShortDate(TDateTime Value) { return FormatDateTime(FormatSettings().ShortDateFormat, Value); }

}  // namespace

std::string TEyeData::GetParameterDisplayName(std::string_view Field) const {
  const TModel model = Model();
  std::string_view name = Field;
  // Only the label changes; the value is still stored and read under M.
  if (model == lmVOKH && Field == EyeKey::M) name = "H";
  std::string text = TranslateConstant(name);
  // For these models the six offsets get the translated "Exc" in front of their name.
  if (IsOffset(Field) && (model == lmJovASXL || model == lmJovASTI || model == lmJovBitorique || model == lmJovASXLTE ||
                          model == lmQuorelAS || model == lmQuorelASTE || model == lmJOVASDT))
    text = TranslateConstant("Exc") + " " + text;
  return text;
}

std::string TEyeData::AdditionText(bool PreviousLens) const {
  // The value, the model and the family must all come from the same lens, current or previous, as
  // the classes differ between models.
  const float value = GetDataFloat(PreviousLens ? EyeKey::old_add : EyeKey::add, NaN);
  if (std::isnan(value)) return {};
  // A soft lens is ordered by its addition class; the previous lens by the classes of its own model.
  const TModel model = PreviousLens ? PreviousModel() : Model();
  const std::uint8_t family = PreviousLens ? PreviousLensType() : LensType();
  // Lenses other than soft ones show the addition as a number.
  if (family != 1) return FloatToText2(value);
  if (model == lmW5T || model == lmW5TT) {
    // Three classes for these two models: 1.5 gives P1, 2.25 gives P2 and 2.5 gives P3.
    if (LessOrEqualEps(value, 1.5F)) return "P1";
    if (LessOrEqualEps(value, 2.25F)) return "P2";
    return "P3";
  }
  const bool lowHigh = model == lmW5M || model == lmLindrelMultifocale;
  // The remaining soft models have two classes, split at 1.75; the limit itself belongs to the
  // lower one.
  if (LessOrEqualEps(value, 1.75F)) return lowHigh ? "LOW" : "P1";
  return lowHigh ? "HIGH" : "P2";
}

std::string TEyeData::FormatLensValue(bool PlusSign, float Value) {
  if (std::isnan(Value)) return Ellipsis;
  // Zero and negative values get no plus sign, so a sphere of 0 reads "0.00" with a point as
  // separator.
  return (PlusSign && Value > 0 ? "+" : "") + TwoDecimals(Value);
}

std::string TEyeData::FormatAxisValue(float Value) {
  if (std::isnan(Value)) return Ellipsis;
  // In the default rounding mode nearbyint sends a half to the even neighbour, so 12.5 becomes 12.
  return std::to_string(static_cast<long long>(std::nearbyint(Value)));
}

std::string TEyeData::StrResult(TResult ResultType, bool PreviousResult) const {
  // The previous lens is stored under the same keys with a prefix, so one function can describe
  // both.
  const std::string prefix = PreviousResult ? std::string(EyeKey::OldPrefix) : std::string();
  auto value = [&](std::string_view Key, float Default = NaN) {
    return GetDataFloat(prefix + std::string(Key), Default);
  };
  const TModel model = PreviousResult ? PreviousModel() : Model();
  const std::uint8_t family = PreviousResult ? PreviousLensType() : LensType();
  // Without a known lens the text is empty, and callers must be ready for that.
  if (family == 255 || Model() == lmUnknown) return {};
  const std::string nbsp = NoBreakSpace;
  // The screen view adds the lens name, translates the axis labels and shortens the extras to a
  // notice; the other result types spell the extras out.
  const bool view = ResultType == rView;
  // The order sheet and file keep the French axis names whatever the language: the maker's reader may rely on them.
  const std::string axisInt = view ? TranslateConstant("AxeIntShort") : "Axe int.";
  const std::string axis = view ? TranslateConstant("AxeShort") : "Axe";

  std::string text;
  if (family == 0 || family == 1) {
    const TLens lens = LensCatalog.GetLens(model);
    if (view) text = lens.lens_name + " - ";
    // The catalog decides what appears. A visible parameter without a value still shows, as an
    // ellipsis, so a gap in the order can be seen.
    if (lens.lens_visibility_cr0) text += " r0" + nbsp + FormatLensValue(false, value(EyeKey::r0));
    if (lens.lens_visibility_crp0) text += "  r'0" + nbsp + FormatLensValue(false, value(EyeKey::rp0));
    if (lens.lens_visibility_caxeint)
      text += "  " + axisInt + nbsp + FormatAxisValue(value(EyeKey::axeint)) + " \u00B0";
    if (lens.lens_visibility_cdiameter) text += "  \u00D8" + nbsp + FormatLensValue(false, value(EyeKey::diameter));
    if (lens.lens_visibility_csphere) text += "  Sph" + nbsp + FormatLensValue(true, value(EyeKey::sphere));
    if (lens.lens_visibility_ccylinder) text += "  Cyl" + nbsp + FormatLensValue(true, value(EyeKey::cylinder));
    if (lens.lens_visibility_caxeext) text += "  " + axis + nbsp + FormatAxisValue(value(EyeKey::axeext)) + " \u00B0";
    if (lens.lens_visibility_cadd) text += "  Add " + AdditionText(PreviousResult);

    // Optional parameters, under the names the catalog and the stored keys use.
    std::string second;
    for (std::string_view name : OptionalParameterNames) {
      if (!LensCatalog.GetOptionalVisibility(model, name)) continue;
      // The catalog uses the bare name, the stored value the name plus suffix.
      const float v = value(std::string(name) + std::string(EyeKey::OptionalSuffix));
      // An offset within 0.001 of zero changes nothing on the lens and is left out like an unset
      // one.
      if (std::isnan(v) || std::fabs(v) <= 0.001F) continue;
      if (view)
        second = " " + TranslateConstant("WithComplementaryParameters");
      else
        second += " " + GetParameterDisplayName(name) + " " + FormatLensValue(false, v);
    }
    if (!second.empty()) text += " (" + second + " )";
    return text;
  }

  // Orthokeratology.
  if (std::isnan(value(EyeKey::CZ))) return {};
  if (view) text = LensCatalog.GetName(model) + " - ";
  const std::int32_t geometry = GetDataInteger(prefix + std::string(EyeKey::Geometry), -1);
  // The low byte decides. A missing geometry reads as -1, whose low byte is 0xFF, so it does not
  // count as toric.
  const bool toric = (geometry & 0xFF) == 0;
  text += " " + TranslateConstant("CZ") + nbsp + FormatLensValue(false, value(EyeKey::CZ));
  if (toric) text += "*" + FormatLensValue(false, value(EyeKey::CZs));
  const char* letter = (model == lmVOKM || model == lmVOKSendral) ? "M" : "H";
  text += std::string("   ") + letter + nbsp + FormatLensValue(false, value(EyeKey::M));
  text += "   " + TranslateConstant("A") + nbsp + FormatLensValue(false, value(EyeKey::A));
  text += "   " + TranslateConstant("PZ") + nbsp + FormatLensValue(false, value(EyeKey::PZ));
  // Compares the whole number, not the low byte: a geometry of 256 prints the second CZ value but
  // not the second PZ value.
  if (geometry == 0) text += "*" + FormatLensValue(false, value(EyeKey::PZs));
  text += "   \u00D8" + nbsp + FormatLensValue(false, value(EyeKey::diameter));
  const float zof = value(EyeKey::ZOF, 0);
  const float zos = value(EyeKey::ZOS, 0);
  // One zone different from zero is enough to print both, the other then appearing as 0.00.
  const bool zones = zof != 0 || zos != 0;
  if (!view) {
    if (zones) {
      text += "   \u00D8" + nbsp + "ZOH" + nbsp + FormatLensValue(false, zof);
      text += "   \u00D8" + nbsp + "ZOV" + nbsp + FormatLensValue(false, zos);
    }
    // Position 0 adds the first-step pack to the order text; the screen view never mentions it.
    if (Position == 0) text += " " + TranslateConstant("OrthoKPackFirstStep");
  } else if (zones) {
    text += " (" + TranslateConstant("WithComplementaryParameters") + ")";
  }
  return text;
}

// Replaces all rows of the grid. A family other than 0, 1 or 2 leaves just the title row, if a
// name was given.
void TEyeData::FillGrid(IGridSink& G, std::string_view ModelName) const {
  G.ClearRows();
  if (!ModelName.empty()) AddGridRow(G, ModelName, "T");
  const std::uint8_t family = LensType();
  if (family == 0 || family == 1) {
    const TModel model = Model();
    const TLens lens = LensCatalog.GetLens(model);
    for (const TMainParameter& parameter : MainParameters)
      if (lens.*parameter.Visible) AddGridRow(G, parameter.Key, "F");
    for (std::string_view name : OptionalParameterNames) {
      const std::string key = std::string(name) + std::string(EyeKey::OptionalSuffix);
      // An offset is listed as soon as it has a value, zero included, whereas the result line
      // leaves zeros out.
      if (LensCatalog.GetOptionalVisibility(model, name) && !std::isnan(GetDataFloat(key, NaN)))
        AddGridRow(G, key, "F");
    }
  } else if (family == 2) {
    const std::int32_t geometry = GetDataInteger(EyeKey::Geometry, -1);
    AddGridRow(G, EyeKey::CZ, "F");
    // The same two geometry tests as in the result line, low byte here and whole value for PZs, so
    // both views agree on which second values exist.
    if ((geometry & 0xFF) == 0) AddGridRow(G, EyeKey::CZs, "F");
    AddGridRow(G, EyeKey::M, "F");
    AddGridRow(G, EyeKey::A, "F");
    AddGridRow(G, EyeKey::PZ, "F");
    if (geometry == 0) AddGridRow(G, EyeKey::PZs, "F");
    AddGridRow(G, EyeKey::diameter, "F");
    // One measured zone is enough to list both.
    if (GetDataFloat(EyeKey::DiaZOHMes, 0) != 0 || GetDataFloat(EyeKey::DiaZOVMes, 0) != 0) {
      AddGridRow(G, EyeKey::DiaZOHMes, "F");
      AddGridRow(G, EyeKey::DiaZOVMes, "F");
    }
    // The last row depends on the stage: the first lens shows MyopiaControl, later ones
    // PrismStabilization.
    AddGridRow(G, IsFirstLens() ? EyeKey::MyopiaControl : EyeKey::PrismStabilization, "B");
  }
}

void TEyeData::AddGridRow(IGridSink& G, std::string_view Name, std::string_view FType) const {
  // The type code selects the form: "T" is a title with an empty second cell, "F" a number and "B"
  // a yes or no.
  if (FType == "T") {
    G.AddRow(std::string(Name), std::string());
    return;
  }
  std::string_view shown = Name;
  // The suffix is removed for the label alone; the value below is read under the full name.
  if (EndsWithText(shown, EyeKey::OptionalSuffix)) shown.remove_suffix(EyeKey::OptionalSuffix.size());
  const std::string column0 = GetParameterDisplayName(shown);
  std::string column1;
  if (FType == "F") {
    // The addition needs its own branch because a soft lens shows a class such as P1 in place of
    // the number.
    if (SameText(Name, EyeKey::add)) {
      column1 = AdditionText(false);
    } else {
      const float v = GetDataFloat(Name, NaN);
      // Names beginning with "axe" are shown as whole degrees, other values with decimals.
      if (!std::isnan(v)) column1 = StartsWithText(Name, "axe") ? FloatToText0(v) : FloatToText2(v);
    }
  } else if (FType == "B") {
    // A flag that was never stored reads as 0 and shows as No.
    column1 = TranslateConstant(GetDataInteger(Name, 0) != 0 ? "Yes" : "No");
  }
  G.AddRow(column0, column1);
}

std::string TEyeData::CreationDateDisplay() const {
  TDateTime date = 0;
  // A creation date that fits neither format gives an empty text and not an error.
  return ReadCreationDate(CreationDate, date) ? ShortDate(date) : std::string();
}

std::string TEyeData::FollowUpDateDisplay() const {
  const std::string followUp = GetDataText(EyeKey::creation_date, "");
  TDateTime date = 0;
  // The follow-up's own date is tried as ISO first and then in the station's short format.
  if (ReadIsoDate(followUp, date)) return ShortDate(date);
  if (!followUp.empty() && TryStrToDate(followUp, date)) return ShortDate(date);
  // With no readable follow-up date the record's creation date is shown, and that may itself be
  // empty.
  return CreationDateDisplay();
}
