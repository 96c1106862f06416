/*
 * Gives the lens input its starting values and its text dump, and supplies the helpers around it:
 * translated texts, export file names, date order and optical arithmetic. The exceptions take
 * their messages through TranslateConstant. An export name passes from the JSON record through
 * MemberText and SafeFileNameComponent, then is shortened to fit. The functions keep no state
 * between calls, and the arithmetic ones answer NaN where a result is undefined.
 */
#include "UnitCommonTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "UnitMath.h"
#include "UnitTranslations.h"

// ---------------------------------------------------------------------------------------------
// TValuesIN

float TValuesINOrthoK::DiaZOx(float DiaZOH, float DiaZOV, float MA, bool AllowFixedDiaZO) const {
  // Swings between the two diameters with twice the angle, so the value repeats every 180 degrees.
  // With DiaZOH 6 and DiaZOV 5, MA 0 gives 6, MA 90 gives 5 and MA 45 gives the mean, 5.5.
  const double h = DiaZOH, v = DiaZOV;
  return static_cast<float>((h + v) / 2 + (h - v) / 2 * std::cos((180.0 - MA) / 180.0 * 2 * std::numbers::pi));
}

void TValuesIN::Initialize(float DefaultSingle) {
  // Field by field: GeomDef 1 (spherical), Model the only enumeration reset; ComputeMode,
  // UseTopoData and the grids stay as they were (the caller sets ComputeMode next).
  GeomDef = GeomDefSpherical;
  Model = lmUnknown;
  KeraAxe = 0;
  // With NaN as DefaultSingle, AsString(false) leaves these floats out until they are filled in.
  // The axes set to 0 here are printed regardless.
  diameter = MA = CR = CE = Sph = CRs = CEs = Cyl = DefaultSingle;

  TValuesINOrthoK& o = OrthoK;
  o.KMP = o.UseA2 = o.FixedDiaZO = false;
  o.AxeOpt = 0;
  o.OpticAxe = 0;
  // A float added to the structure has to be added to this list as well, otherwise it keeps the
  // value of the previous lens.
  for (float* f : {&o.TLTCtrMes, &o.TLTR1Mes,  &o.TLTR1sMes, &o.TLTR3Mes, &o.TLTR3sMes, &o.TargSphMes, &o.TargCylMes,
                   &o.DiaZOHMes, &o.DiaZOVMes, &o.aDZOHMes,  &o.aDZOVMes, &o.aSphMes,   &o.aEpMes,     &o.aK,
                   &o.aM,        &o.aP,        &o.aKs,       &o.aC,       &o.aPs,       &o.aDiaT,      &o.KMes,
                   &o.Mmes,      &o.Pmes,      &o.Ksmes,     &o.Cmes,     &o.Psmes})
    *f = DefaultSingle;

  TValuesINRigid& r = Rigid;
  for (float* f : {&r.r0,      &r.rp0,           &r.axeint,     &r.diameter,  &r.sphere,    &r.cylinder,
                   &r.axeext,  &r.add,           &r.r1,         &r.r2,        &r.r3,        &r.rp1,
                   &r.rp2,     &r.rp3,           &r.Diameter1,  &r.Diameter2, &r.Diameter3, &r.Prism,
                   &r.Tc,      &r.Diametero,     &r.Diameterao, &r.HVI,       &r.HVP,       &r.FpvVL,
                   &r.SlabOff, &r.AppliedDiffTLT})
    *f = DefaultSingle;
}

namespace {

// Collects the dump as one "name = value;" line per field. The type of the field picks the
// overload; without the bool one, a flag would be promoted to an integer and printed as 1 or 0.
class TDump {
 public:
  explicit TDump(bool displayNaN) : DisplayNaN(displayNaN) {}
  void Add(const std::string& name, float v) {
    // A NaN field disappears from the dump altogether unless the caller asked to see it, in which
    // case it reads "NAN".
    if (std::isnan(v) && !DisplayNaN) return;
    Line(name, std::isnan(v) ? "NAN" : FixedDecimalText(static_cast<double>(v), 3));
  }
  void Add(const std::string& name, int32_t v) { Line(name, std::to_string(v)); }
  void Add(const std::string& name, bool v) { Line(name, v ? "True" : "False"); }
  std::string Text;

 private:
  void Line(const std::string& name, const std::string& value) { Text += name + " = " + value + ";\n"; }
  bool DisplayNaN;
};

}  // namespace

std::string TValuesIN::AsString(bool DisplayNaN) const {
  TDump d(DisplayNaN);
  // Top-level fields of the dumped kinds, in declaration order (GeomDef, like the enumerations, is
  // not one of them).
  d.Add("UseTopoData", UseTopoData);
  d.Add("KeraAxe", KeraAxe);
  d.Add("diameter", diameter);
  d.Add("MA", MA);
  d.Add("CR", CR);
  d.Add("CE", CE);
  d.Add("Sph", Sph);
  d.Add("CRs", CRs);
  d.Add("CEs", CEs);
  d.Add("Cyl", Cyl);

  const TValuesINOrthoK& o = OrthoK;
  const std::string p = "OrthoK.";
  d.Add(p + "KMP", o.KMP);
  d.Add(p + "UseA2", o.UseA2);
  d.Add(p + "FixedDiaZO", o.FixedDiaZO);
  d.Add(p + "TLTCtrMes", o.TLTCtrMes);
  d.Add(p + "TLTR1Mes", o.TLTR1Mes);
  d.Add(p + "TLTR1sMes", o.TLTR1sMes);
  d.Add(p + "TLTR3Mes", o.TLTR3Mes);
  d.Add(p + "TLTR3sMes", o.TLTR3sMes);
  d.Add(p + "AxeOpt", o.AxeOpt);
  d.Add(p + "TargSphMes", o.TargSphMes);
  d.Add(p + "TargCylMes", o.TargCylMes);
  d.Add(p + "DiaZOHMes", o.DiaZOHMes);
  d.Add(p + "DiaZOVMes", o.DiaZOVMes);
  d.Add(p + "aDZOHMes", o.aDZOHMes);
  d.Add(p + "aDZOVMes", o.aDZOVMes);
  d.Add(p + "aSphMes", o.aSphMes);
  d.Add(p + "aEpMes", o.aEpMes);
  d.Add(p + "OpticAxe", o.OpticAxe);
  d.Add(p + "aK", o.aK);
  d.Add(p + "aM", o.aM);
  d.Add(p + "aP", o.aP);
  d.Add(p + "aKs", o.aKs);
  d.Add(p + "aC", o.aC);
  d.Add(p + "aPs", o.aPs);
  d.Add(p + "aDiaT", o.aDiaT);
  d.Add(p + "KMes", o.KMes);
  d.Add(p + "Mmes", o.Mmes);
  d.Add(p + "Pmes", o.Pmes);
  d.Add(p + "Ksmes", o.Ksmes);
  d.Add(p + "Cmes", o.Cmes);
  d.Add(p + "Psmes", o.Psmes);

  const TValuesINRigid& r = Rigid;
  // The prefix keeps fields of the same name apart: diameter exists both at the top level and in
  // Rigid.
  const std::string q = "Rigid.";
  const std::pair<const char*, float> rigid[] = {{"r0", r.r0},
                                                 {"rp0", r.rp0},
                                                 {"axeint", r.axeint},
                                                 {"diameter", r.diameter},
                                                 {"sphere", r.sphere},
                                                 {"cylinder", r.cylinder},
                                                 {"axeext", r.axeext},
                                                 {"add", r.add},
                                                 {"r1", r.r1},
                                                 {"r2", r.r2},
                                                 {"r3", r.r3},
                                                 {"rp1", r.rp1},
                                                 {"rp2", r.rp2},
                                                 {"rp3", r.rp3},
                                                 {"Diameter1", r.Diameter1},
                                                 {"Diameter2", r.Diameter2},
                                                 {"Diameter3", r.Diameter3},
                                                 {"Prism", r.Prism},
                                                 {"Tc", r.Tc},
                                                 {"Diametero", r.Diametero},
                                                 {"Diameterao", r.Diameterao},
                                                 {"HVI", r.HVI},
                                                 {"HVP", r.HVP},
                                                 {"FpvVL", r.FpvVL},
                                                 {"SlabOff", r.SlabOff},
                                                 {"AppliedDiffTLT", r.AppliedDiffTLT}};
  for (const auto& [name, value] : rigid) d.Add(q + name, value);
  return d.Text;
}

// ---------------------------------------------------------------------------------------------
// Exceptions

EBadDataNameException::EBadDataNameException() : std::runtime_error(TranslateConstant("EBadDataNameExceptionText")) {}

// As with the other exceptions here, the text is looked up at construction, so a later change of
// language does not alter the message.
EBeyondValuesException::EBeyondValuesException()
    : std::runtime_error(TranslateConstant("EBeyondValuesExceptionText")) {}

EUnavailableForThisLensException::EUnavailableForThisLensException()
    : std::runtime_error(TranslateConstant("EUnavailableForThisLensExceptionText")) {}

EOtherLensOnlyException::EOtherLensOnlyException()
    : std::runtime_error(TranslateConstant("EOtherLensOnlyExceptionText")) {}

namespace {

// The text's "%s" takes the name; the text comes from a language file, so it is never used as a
// printf format.
std::string WithResourceName(std::string text, const std::string& supp) {
  // Only the first "%s" is replaced, and a translation without one is returned whole, without the
  // name.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, supp);
  return text;
}

}  // namespace

EUnavailableResourceException::EUnavailableResourceException(const std::string& Supp)
    : std::runtime_error(WithResourceName(TranslateConstant("EUnavailableResourceExceptionText"), Supp)) {}

// ---------------------------------------------------------------------------------------------
// Helpers

std::string TranslateConstant(std::string_view Name) {
  // An unknown name is returned as it stands, so a missing translation shows its identifier
  // instead of an empty text.
  if (Name.empty()) return {};
  const auto found = FindTranslation(Name);
  if (!found) return std::string(Name);
  std::string single;
  const std::string& text = *found;
  // First each "&&" becomes a single "&", then the loop below doubles every "&". Thus "A & B" and
  // "A && B" both end as "A && B"; doubling alone would turn the second into four.
  for (size_t i = 0; i < text.size(); ++i) {
    single += text[i];
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
  }
  std::string shown;
  for (const char c : single) {
    shown += c;
    if (c == '&') shown += '&';
  }
  return shown;
}

// Each "%s" takes the next argument. One without an argument left is dropped, and surplus
// arguments are ignored. Any other "%" is copied, so there is no escape: "%%s" gives "%" followed
// by the argument. Inserted text is not scanned again, so a "%s" inside an argument stays.
std::string FormatText(std::string_view Pattern, std::initializer_list<std::string> Arguments) {
  std::string out;
  auto next = Arguments.begin();
  for (std::size_t i = 0; i < Pattern.size(); ++i) {
    if (Pattern[i] == '%' && i + 1 < Pattern.size() && Pattern[i + 1] == 's') {
      if (next != Arguments.end()) out += *next++;
      ++i;
    } else {
      out += Pattern[i];
    }
  }
  return out;
}

std::string AdvisorTypeToText(TAdvisorType Value) {
  switch (Value) {
    case TAdvisorType::atOstrevane: return "Ostrevane";
    case TAdvisorType::atOptician: return "Optician";
    case TAdvisorType::atOphtalmologist: return "Ophtalmologist";
  }
  // Reached only by a value outside the enumeration's named cases, such as one cast from a number.
  return {};
}

namespace {

// Base letters of U+00C0..U+00FF and U+0100..U+017F; '#' marks a letter written with two letters,
// '_' a sign that is no letter.
constexpr std::string_view Latin1Letters = "AAAAAA#CEEEEIIIIDNOOOOO_OUUUUY_#aaaaaa#ceeeeiiiidnooooo_ouuuuy_y";
constexpr std::string_view LatinExtendedA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi##JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo##RrRrRrSsSsSsSsTtTtTt"
    "UuUuUuUuUuUuWwYyYZzZzZzs";
// The tables are indexed by code point minus the start of their range, so a lost character would
// shift all letters after it. For example U+00E9 is entry 41 of the first table, "e".
static_assert(Latin1Letters.size() == 64 && LatinExtendedA.size() == 128);

std::string AsciiOf(char32_t c) {
  // Has to come before the tables: these are the letters marked '#' there, and without the switch
  // the mark itself would end up in the file name.
  switch (c) {
    case 0xC6: return "AE";
    case 0xDF: return "ss";
    case 0xE6: return "ae";
    case 0x132: return "IJ";
    case 0x133: return "ij";
    case 0x152: return "OE";
    case 0x153: return "oe";
    default: break;
  }
  // Dropping the accent makes "e" followed by U+0301 give "e", the same as the single letter
  // U+00E9.
  if (c >= 0x300 && c <= 0x36F)  // a combining accent of a decomposed letter
    return "";
  if (c >= 0xC0 && c <= 0xFF) return std::string(1, Latin1Letters[c - 0xC0]);
  if (c >= 0x100 && c <= 0x17F) return std::string(1, LatinExtendedA[c - 0x100]);
  return "_";
}

// A member that is absent makes at() throw, while one that is null gives an empty text. Numbers
// and other kinds come out as their JSON text, so an account number may be stored either as 1234
// or as "1234".
std::string MemberText(const nlohmann::ordered_json& object, const char* name) {
  const auto& v = object.at(name);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// "dd/mm/yyyy..." (or an ISO text "yyyy-mm-dd...") as "yyyy-mm-dd".
std::string ExportDate(const std::string& s) {
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') return s.substr(0, 10);
  // substr throws when it starts beyond the end, so a short text yields empty parts instead:
  // "03/04/2021" gives "2021-04-03" and an empty date gives "--".
  auto copy = [&](size_t from, size_t count) { return from < s.size() ? s.substr(from, count) : std::string(); };
  return copy(6, 4) + "-" + copy(3, 2) + "-" + copy(0, 2);
}

}  // namespace

// The result holds only ASCII letters, digits, "-" and "_", so it can contain neither a folder
// separator nor a dot: "../x" becomes "___x". One byte per character also lets BuildExportFileName
// cut it anywhere.
std::string SafeFileNameComponent(std::string_view Text) {
  std::string out;
  size_t i = 0;
  while (i < Text.size()) {
    const unsigned char b = static_cast<unsigned char>(Text[i]);
    if (b < 0x80) {
      const bool keep =
          (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_';
      out += keep ? static_cast<char>(b) : '_';
      ++i;
      continue;
    }
    // One UTF-8 sequence; a malformed one counts as one foreign character per byte.
    size_t length = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // Keeps the payload bits of the lead byte; each continuation byte adds six more. C3 A9 gives
    // 3, then 3 * 64 + 0x29 = 0xE9. The length test on the next line comes before the loop so that
    // a sequence cut off by the end of the text is not read past it.
    char32_t c = length == 4 ? b & 0x07 : length == 3 ? b & 0x0F : b & 0x1F;
    bool valid = length > 0 && i + length <= Text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char cont = static_cast<unsigned char>(Text[i + k]);
      if ((cont & 0xC0) != 0x80)
        valid = false;
      else
        c = (c << 6) | (cont & 0x3F);
    }
    // Only one byte is skipped, not the announced length, so a sound character right after the bad
    // byte is still read.
    if (!valid) {
      out += '_';
      ++i;
      continue;
    }
    out += AsciiOf(c);
    i += length;
  }
  return out;
}

std::string BuildExportFileName(const nlohmann::ordered_json& FullRecord, const std::string& Extension,
                                TDateTime Moment) {
  // The three sections and every member read below must exist; at() throws for a missing one, and
  // no name is returned.
  const auto& user = FullRecord.at("user");
  const auto& wearer = FullRecord.at("wearer");
  const auto& record = FullRecord.at("record");
  // account, practitioner last, first, phone, wearer last, first: the parts that may be of any length.
  std::array<std::string, 6> names{SafeFileNameComponent(MemberText(user, "advisor_account_number")),
                                   SafeFileNameComponent(MemberText(user, "advisor_lastname")),
                                   SafeFileNameComponent(MemberText(user, "advisor_firstname")),
                                   SafeFileNameComponent(MemberText(user, "advisor_phone")),
                                   SafeFileNameComponent(MemberText(wearer, "wearer_lastname")),
                                   SafeFileNameComponent(MemberText(wearer, "wearer_firstname"))};
  const std::string date = SafeFileNameComponent(ExportDate(MemberText(record, "record_creation_date")));
  // In this format "nn" stands for the minutes, since "mm" is the month.
  const std::string now = FormatDateTime("yyyy-mm-dd-hh-nn", Moment);
  const std::string tail = "_" + date + "_" + now + "." + Extension;
  // File systems take 255 bytes at most: the names are shortened, the longest first, so that the whole stays
  // within 200 bytes and keeps its dates and extension.
  constexpr size_t Limit = 200;
  // The tail plus the five underscores between the six names. With a 10-byte date, a 16-byte
  // moment and the extension "xml", the tail is 32 bytes, fixed is 37 and 163 remain for the
  // names. The test on the next line prevents the unsigned subtraction from wrapping when an
  // extension is very long.
  const size_t fixed = tail.size() + names.size() - 1;
  const size_t budget = Limit > fixed ? Limit - fixed : 0;
  auto total = [&] {
    size_t n = 0;
    for (const auto& s : names) n += s.size();
    return n;
  };
  // Takes one byte at a time from whichever name is longest at that moment, the first among
  // equals, so short names survive whole. Lengths 100, 80 and four times 5 against a budget of 163
  // end as 71, 72 and four times 5.
  while (total() > budget) {
    auto longest = std::max_element(names.begin(), names.end(),
                                    [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    // If the longest is empty, all are: nothing is left to cut, and pop_back on an empty string is
    // undefined.
    if (longest->empty()) break;
    longest->pop_back();
  }
  std::string out = names[0];
  for (size_t i = 1; i < names.size(); ++i) out += "_" + names[i];
  return out + tail;
}

// True when Second is the later date; equal dates give false. An empty First counts as earlier
// than anything, even another empty text, because it is tested first.
bool IsLaterDate(const std::string& First, const std::string& Second) {
  if (First.empty()) return true;
  if (Second.empty()) return false;
  TFormatSettings fs;
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.DateSeparator = '/';
  // Compared as dates, because as text "02/01/2021" would sort after "01/02/2021" although it is
  // the earlier day.
  return StrToDate(First, fs) < StrToDate(Second, fs);
}

// ---------------------------------------------------------------------------------------------
// Radius, axis and step functions

float RadiusToPower(float Radius, float Index) {
  // Zero would divide to infinity; NaN marks the power as undefined. For an index of 1.3375, a
  // radius of 7.5 mm gives 337.5 / 7.5 = 45 dioptres, and a negative radius gives a negative
  // power.
  if (Radius == 0) return NAN;
  return static_cast<float>((static_cast<double>(Index) - 1) * 1000 / Radius);
}

float PowerToRadius(float Power, float Index) {
  // The inverse of RadiusToPower: a surface without power is flat and has no finite radius. 45
  // dioptres at index 1.3375 lead back to 7.5 mm.
  if (Power == 0) return NAN;
  return static_cast<float>((static_cast<double>(Index) - 1) * 1000 / Power);
}

float NormalizeAxis(float Axis) {
  if (!std::isfinite(Axis)) return NAN;
  // The same as subtracting 180 while above 180, then adding 180 while below 0, in one step.
  double a = Axis;
  // The result lies from 0 to 180 with both ends possible: 190 gives 10 and -10 gives 170, but 360
  // gives 180 and -180 gives 0. Code comparing two axes must therefore treat 0 and 180 as the same
  // direction itself.
  if (a > 180) a -= 180 * std::ceil((a - 180) / 180);
  if (a < 0) a += 180 * std::ceil(-a / 180);
  return static_cast<float>(a);
}

float FloatMod(float Value, float Step) {
  if (Step == 0) return NAN;
  const double v = Value, s = Step;
  return static_cast<float>(v - std::nearbyint(v / s) * s);
}

// Under the default rounding mode, a value halfway between two multiples goes to the even one:
// with a step of 0.25, 0.125 gives 0 and 0.375 gives 0.5. FloatMod rounds the same way, so the two
// functions agree on which multiple is nearest.
float NearestStepMultiple(float Value, float Step) {
  if (Step == 0) return NAN;
  const double v = Value, s = Step;
  return static_cast<float>(std::nearbyint(v / s) * s);
}
