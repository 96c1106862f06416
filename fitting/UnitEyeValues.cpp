/*
 * Fills, converts and presents the topography record of one eye. The record comes from the TMS-4
 * library or from the exchange XML, and leaves as that XML, as colour maps, or as an import JSON
 * that embeds the XML compressed. Six integer grids of 256 semi-meridians by 34 rings are the
 * shared data, stored flat with the rings of one semi-meridian together. Source steers much of the
 * code: a Medmont record brings its own keratometry, while for others it is computed from
 * temporary files written out of the grids. Loading comes before the rest, and Source has to match
 * what was loaded.
 */
#include "UnitEyeValues.h"
#include "TextHelpers.h"
#include "UnitWindows1252.h"

#include "UnitCallEcc.h"
#include "UnitClientServices.h"
#include "UnitCompress.h"
#include "UnitEyeData.h"
#include "UnitFileInfos.h"
#include "UnitDialogs.h"
#include "PlatformExtensions.h"
#include "UnitMath.h"
#include "UnitTmsDirctCall.h"
#include "UnitXmlUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
// 256 times 34 gives 8704 cells. Cell n of semi-meridian k is at RingCount * k + n throughout.
constexpr int GridCells = SemiMeridianCount * RingCount;

// The order is tied to the grid arrays of the writer and the reader, which use the same index:
// entry 2, Power, is the member Pow. Reordering one list alone would swap grids in the files.
const char* const GridElementNames[6] = {"Heights", "Radius", "Power", "IRoc", "Dio", "Rng"};

}  // namespace

// Record ------------------------------------------------------------------------------------------------------

void TZoneKeratometrics::Initialize() {
  // NaN stands for "not measured"; WriteZone recognises a zone left in this state and omits it.
  Steep1Power = Steep1Angle = Steep2Power = Steep2Angle = NaNf;
  Flat1Power = Flat1Angle = Flat2Power = Flat2Angle = NaNf;
}

void TEyeValues::Clear() {
  // Field by field: a whole empty record would be a 200 KB temporary on the caller's stack.
  Pupille.fill(0);
  Chem.clear();
  Patient = TPatient();
  Patient2 = TPatient2();
  Patient3 = TPatient3();
  Stats = TStats();
  // The grids are zeroed in place, and 0 is also what the map drawing takes as no data.
  for (TBlocks* grid : {&Heights, &Radius, &Pow, &Iroc, &Dio, &Rng}) grid->fill(0);
  Crc = TCrc();
  Keratron = TKeratron();
  StdDevValue = MeanValue = Min = Max = 0;
}

// A plain copy of the whole record; the test spares copying some 200 KB onto itself.
void TEyeValues::FillFrom(const TEyeValues& Value) {
  if (this != &Value) *this = Value;
}

// Turns a flat integer grid into rows of Single and returns the number of semi-meridians, 8704 /
// 34 = 256. A wrong ring count throws before Spectrum is touched. Integers beyond 16777216 may
// lose their last digits in a Single.
int BlocksToSpectrum(const TBlocks& Blocks, int RingCount_, TSpectrumArray& Spectrum) {
  if (RingCount_ != RingCount) throw std::invalid_argument("BlocksToSpectrum: ring count must be 34");
  for (int k = 0; k < SemiMeridianCount; ++k)
    for (int n = 0; n < RingCount; ++n) Spectrum[k][n] = float(Blocks[std::size_t(RingCount * k + n)]);
  return GridCells / RingCount_;
}

// Exchange XML writer -----------------------------------------------------------------------------------------

namespace {

// Appends XML to one growing string. Nesting is not checked, so callers have to pair Open and
// Close themselves. Values are escaped but names are written as given, so names have to be valid
// XML already.
class TXmlBuilder {
 public:
  std::string Text;

  void Open(std::string_view Name) { Text.append("<").append(Name).append(">"); }
  void Close(std::string_view Name) { Text.append("</").append(Name).append(">"); }
  void OpenWith(std::string_view Name, std::string_view Attribute, std::string_view Value) {
    Text.append("<").append(Name).append(" ").append(Attribute).append("=\"");
    Escape(Value, true);
    Text.append("\">");
  }
  void Element(std::string_view Name, std::string_view Value) {
    Open(Name);
    Escape(Value, false);
    Close(Name);
  }
  void ElementWith(std::string_view Name, std::string_view Value, std::string_view Attribute,
                   std::string_view AttributeValue) {
    OpenWith(Name, Attribute, AttributeValue);
    Escape(Value, false);
    Close(Name);
  }
  void Int(std::string_view Name, std::int64_t Value) {
    // The longest 64-bit integer takes 20 characters with its sign, so the conversion cannot run
    // out of room and its error code needs no test.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value);
    Open(Name);
    Text.append(buf, end);
    Close(Name);
  }
  void Real(std::string_view Name, float Value) { Element(Name, RealText(Value)); }

  static std::string RealText(float Value) {
    // Shortest text that reads back to the same Single, "." whatever the station, never an exponent;
    // a value that is not a number is written empty.
    if (!std::isfinite(Value)) return {};
    // In fixed notation the largest Single has 39 digits and the tiniest ones take about fifty
    // characters, so 64 are enough.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string();
  }

 private:
  // Works character by character on the source text, so an ampersand it has just written is not
  // escaped again. Quotes need escaping only inside an attribute; elsewhere they fall through to
  // the plain copy. TextValue is the inverse.
  void Escape(std::string_view Value, bool Attribute) {
    for (char c : Value) {
      switch (c) {
        case '&': Text += "&amp;"; break;
        case '<': Text += "&lt;"; break;
        case '>': Text += "&gt;"; break;
        case '"':
          if (Attribute) {
            Text += "&quot;";
            break;
          }
          [[fallthrough]];
        default: Text += c;
      }
    }
  }
};

// A null result makes the writer omit the attribute, and the reader takes a document without it
// for a TMS-4 one.
const char* ProvenanceText(TTopographs Source) {
  switch (Source) {
    case toTms4: return "tms4";
    case toKeratron: return "keratron";
    case toMedmont: return "medmont";
    default: return nullptr;
  }
}

void WriteZone(TXmlBuilder& X, const char* Name, const TZoneKeratometrics& Z) {
  // A zone that was never measured (all NaN) is left out, so that it reads back as not measured.
  const float values[8] = {Z.Steep1Power, Z.Steep1Angle, Z.Steep2Power, Z.Steep2Angle,
                           Z.Flat1Power,  Z.Flat1Angle,  Z.Flat2Power,  Z.Flat2Angle};
  // One measured value is enough to write the zone whole; the missing ones then become empty
  // elements.
  if (std::all_of(std::begin(values), std::end(values), [](float v) { return std::isnan(v); })) return;
  // Parallel to values above: both lists have to keep the same order.
  static const char* const names[8] = {"Steep1Power", "Steep1Angle", "Steep2Power", "Steep2Angle",
                                       "Flat1Power",  "Flat1Angle",  "Flat2Power",  "Flat2Angle"};
  X.Open(Name);
  for (int i = 0; i < 8; ++i) X.Real(names[i], values[i]);
  X.Close(Name);
}

void WriteGrid(TXmlBuilder& X, const char* Name, const TBlocks& Grid) {
  // No text at all between the grid's tags and its blocks: readers recognise a grid by "><" and "></" there.
  // Each block is composed in a local buffer and appended at once (this is most of the document).
  X.Open(Name);
  // Built on the first call and kept, as the 34 pairs of tags are the same for each block of each
  // grid.
  static const auto lineTags = [] {
    std::array<std::pair<std::string, std::string>, RingCount> tags;
    for (int n = 0; n < RingCount; ++n)
      tags[std::size_t(n)] = {"<Line-" + std::to_string(n + 1) + ">", "</Line-" + std::to_string(n + 1) + ">"};
    return tags;
  }();
  // Room for the longest block: a line takes at most 9 + 11 + 10 = 30 characters, for example
  // <Line-34>-2147483648</Line-34>. That makes 1020 for 34 lines, plus 23 for the block's own
  // tags. put copies without a check, so longer tags or more rings call for this sum to be done
  // again.
  char block[2048];
  for (int k = 0; k < SemiMeridianCount; ++k) {
    char* out = block;
    auto put = [&out](std::string_view s) {
      std::memcpy(out, s.data(), s.size());
      out += s.size();
    };
    char number[16];
    // Blocks and lines are numbered from 1, whereas the pupil elements P- start at 0.
    std::string_view blockNumber(number,
                                 std::size_t(std::to_chars(number, number + sizeof number, k + 1).ptr - number));
    put("<Block-");
    put(blockNumber);
    put(">");
    for (int n = 0; n < RingCount; ++n) {
      put(lineTags[std::size_t(n)].first);
      out = std::to_chars(out, block + sizeof block, Grid[std::size_t(RingCount * k + n)]).ptr;
      put(lineTags[std::size_t(n)].second);
    }
    put("</Block-");
    put(blockNumber);
    put(">");
    X.Text.append(block, out);
  }
  X.Close(Name);
}

}  // namespace

// Composes the whole document in one string. The creation date and the form of the birth date are
// parameters, so the same record and arguments give the same text.
std::string TopographyExchangeXml(const TEyeValues& V, TDateTime Created, TDobValue Dob) {
  TXmlBuilder X;
  // Two MiB are set aside at once, because 52224 cells follow with their tags and the string would
  // otherwise be moved several times while growing.
  X.Text.reserve(1 << 21);
  X.Text = "<?xml version=\"1.0\"?>";
  // The literal is cut after \xA9 because a hexadecimal escape swallows the hexadecimal digits
  // that follow it, and the next letter is an "a".
  X.Text
      .append(
          "<Dossier Version=\"1.0\" Cr\xC3\xA9"
          "ation=\"")
      .append(DateToIsoText(Created))
      .append("\"");
  if (const char* provenance = ProvenanceText(V.Source))
    X.Text.append(" provenance=\"").append(provenance).append("\"");
  X.Text.append(">");

  const TPatient& p = V.Patient;
  X.Open("Patient");
  // SEX, KFlatAxe and MovementScore are written here and once more further down, so a change to
  // one of them has to be made in both places.
  X.ElementWith("SEX", std::to_string(p.SEX), "str", p.SEX == 0 ? "Femme" : "Homme");
  X.Int("KFlatAxe", p.KFlatAxe);
  X.Int("MovementScore", p.MovementScore);
  X.Element("LastName", p.LastName);
  X.Element("FirstName", p.FirstName);
  const std::string dob = DateToIsoText(p.DOB);
  // The day number is written only for a finite date that fits 32 bits; otherwise the text form is
  // used. The str attribute holds the date in both cases, and that is where the reader takes it
  // from.
  if (Dob == TDobValue::DayNumber && std::isfinite(p.DOB) && std::fabs(p.DOB) < 2147483647.0)
    X.ElementWith("DOB", std::to_string(std::int64_t(std::nearbyint(p.DOB))), "str", dob);
  else
    X.ElementWith("DOB", dob, "str", dob);
  X.Int("SEX", p.SEX);
  X.Element("ID", p.ID);
  X.Element("Address", p.Address);
  X.Element("City", p.City);
  X.Element("ZipCode", p.ZipCode);
  X.Element("Phone", p.Phone);
  X.Element("Remarks", p.Remarks);
  X.Element("Eye", p.Eye);
  X.Real("KFlat", p.KFlat);
  X.Real("KSteep", p.KSteep);
  X.Int("KFlatAxe", p.KFlatAxe);
  // The steep axis sits in the Keratron part of the record although it is written among the
  // patient's elements; the reader puts it back there.
  X.Int("KSteepAxe", V.Keratron.KSteepAxe);
  X.Real("EFlat", p.EFlat);
  X.Real("ESteep", p.ESteep);
  X.Int("MovementScore", p.MovementScore);
  X.Real("DistanceScore", p.DistanceScore);
  X.Real("CenteringScore", p.CenteringScore);
  X.Real("ApexDistance", p.ApexDistance);
  for (auto [name, point] : {std::pair{"ScanningCentre", p.ScanningCentre}, std::pair{"PupilCentre", p.PupilCentre}}) {
    X.Open(name);
    X.Real("X", point.X);
    X.Real("Y", point.Y);
    X.Close(name);
  }
  WriteZone(X, "ZoneKeratometrics3mm", p.ZoneKeratometrics3mm);
  WriteZone(X, "ZoneKeratometrics5mm", p.ZoneKeratometrics5mm);
  WriteZone(X, "ZoneKeratometrics7mm", p.ZoneKeratometrics7mm);
  X.Close("Patient");

  const TPatient2& e = V.Patient2;
  X.Open("Patient2");
  X.Int("Exam", e.Exam);
  std::string date = DateToIsoText(e.Date), time = DateToIsoText(e.Time);
  X.ElementWith("Date", date, "str", date);
  X.ElementWith("Time", time, "str", time);
  X.Element("VerTms", e.VerTms);
  X.Element("VerDll", e.VerDll);
  X.Int("RateTms1", e.RateTms1);
  X.Int("RateTms2", e.RateTms2);
  X.Int("RateTms3", e.RateTms3);
  X.Int("RateTms2N", e.RateTms2N);
  X.Int("PupState", e.PupState);
  X.Real("PupRadius", e.PupRadius);
  X.Real("PupilX", e.PupilX);
  X.Real("PupilY", e.PupilY);
  X.Real("PupilD", e.PupilD);
  X.Close("Patient2");

  X.Open("Patient3");
  X.Int("RateTms4", V.Patient3.RateTms4);
  X.Close("Patient3");

  const TStats& s = V.Stats;
  X.Open("Stats");
  const std::pair<const char*, float> stats[20] = {
      {"simk1", s.simk1}, {"a1", s.a1},   {"simk2", s.simk2}, {"a2", s.a2},   {"mink", s.mink},
      {"a3", s.a3},       {"cyl", s.cyl}, {"acp", s.acp},     {"sri", s.sri}, {"sai", s.sai},
      {"cai", s.cai},     {"sdp", s.sdp}, {"dsi", s.dsi},     {"osi", s.osi}, {"csi", s.csi},
      {"kci", s.kci},     {"iai", s.iai}, {"faa", s.faa},     {"cip", s.cip}, {"cia", s.cia}};
  for (const auto& [name, value] : stats) X.Real(name, value);
  // These five exist only in Keratron documents, and the reader asks for them under the same
  // condition.
  if (V.Source == toKeratron) {
    X.Real("Xc", V.Keratron.Xc);
    X.Real("Yc", V.Keratron.Yc);
    X.Real("XPu", V.Keratron.XPu);
    X.Real("YPu", V.Keratron.YPu);
    X.Real("RPu", V.Keratron.RPu);
  }
  X.Close("Stats");

  const TCrc& c = V.Crc;
  X.Open("Crc");
  // The stored checksums are passed on as they are; nothing here computes them again from the
  // data.
  const std::pair<const char*, std::int32_t> crc[10] = {
      {"Patient", c.Patient}, {"Patient2", c.Patient2}, {"Stats", c.Stats}, {"Pupil", c.Pupil}, {"Height", c.Height},
      {"Radius", c.Radius},   {"Diopter", c.Diopter},   {"Ring", c.Ring},   {"Power", c.Power}, {"Iroc", c.Iroc}};
  for (const auto& [name, value] : crc) X.Int(name, value);
  X.Close("Crc");

  X.Open("Pupille");
  for (int k = 0; k < SemiMeridianCount; ++k) X.Int("P-" + std::to_string(k), V.Pupille[std::size_t(k)]);
  X.Close("Pupille");

  // Same order as GridElementNames.
  const TBlocks* grids[6] = {&V.Heights, &V.Radius, &V.Pow, &V.Iroc, &V.Dio, &V.Rng};
  for (int g = 0; g < 6; ++g) WriteGrid(X, GridElementNames[g], *grids[g]);
  X.Close("Dossier");
  // Text is a member, which a return would copy; the move spares copying a string that can exceed
  // a megabyte.
  return std::move(X.Text);
}

// Stamped with the moment of the call, so two calls on an unchanged record can give different
// texts.
std::string TEyeValues::LXmlStr() const { return TopographyExchangeXml(*this, Now()); }

// Exchange XML reader -----------------------------------------------------------------------------------------

namespace {

// An integer value: the text up to the first "." (or, without one, the first ","), strictly; 0 when that fails.
std::int32_t IntegerValue(std::string_view Text) {
  // "12.75" and "12,5" both give 12, and "12a" or a number beyond 32 bits gives 0. When neither
  // separator occurs, cut is npos and the whole text is kept.
  std::size_t cut = Text.find('.');
  if (cut == std::string_view::npos) cut = Text.find(',');
  Text = TrimView(Text.substr(0, cut));
  // from_chars refuses a leading plus sign, so it is taken off first.
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
  if (ec != std::errc() || end != Text.data() + Text.size()) return 0;
  return v;
}

// A real value with "." or ","; 0 when it is no number.
float RealValue(std::string_view Text) {
  double v = 0;
  if (!TryStrToFloat(Text, v)) return 0;
  // A number too large for a Single becomes infinite here and is then read as 0, like text that is
  // no number.
  float f = float(v);
  return std::isfinite(f) ? f : 0;
}

// Text content: the predefined entities and numeric character references the writer may have produced are decoded,
// so that a name holding "&" or "<" comes back as it was written.
std::string TextValue(std::string_view Raw) {
  // Most texts hold no reference and are copied in one go.
  if (Raw.find('&') == std::string_view::npos) return std::string(Raw);
  std::string out;
  out.reserve(Raw.size());
  for (std::size_t i = 0; i < Raw.size(); ++i) {
    if (Raw[i] != '&') {
      out += Raw[i];
      continue;
    }
    std::size_t semi = Raw.find(';', i);
    // The longest valid reference, such as &#1114111;, has its semicolon 9 places after the
    // ampersand. A semicolon further off belongs to something else, and the ampersand is kept as
    // plain text.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    std::string_view ref = Raw.substr(i + 1, semi - i - 1);
    char32_t cp = 0;
    if (ref == "amp")
      cp = '&';
    else if (ref == "lt")
      cp = '<';
    else if (ref == "gt")
      cp = '>';
    else if (ref == "quot")
      cp = '"';
    else if (ref == "apos")
      cp = '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      unsigned value = 0;
      bool hex = ref[1] == 'x' || ref[1] == 'X';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
      // The digits have to fill the whole reference and name a real character: 0, values past
      // 0x10FFFF and the surrogates D800 to DFFF are refused. Both &#233; and &#xE9; give the same
      // letter.
      if (ec == std::errc() && end == digits.data() + digits.size() && value > 0 && value <= 0x10FFFF &&
          !(value >= 0xD800 && value < 0xE000))
        cp = char32_t(value);
    }
    // An unknown reference loses nothing: the ampersand is copied and the scan goes on right
    // behind it, so "&foo;" comes out unchanged.
    if (cp == 0) {
      out += '&';
      continue;
    }
    AppendUtf8(out, cp);
    // Continues at the semicolon, which the loop's own increment then skips.
    i = semi;
  }
  return out;
}

// The children of one element, each found by name through one index of the element's tags.
struct TReader {
  TXMLTagIndex Index;
  // A buffer shared by the calls below to save allocations. It holds the last value read, so one
  // reader must not be used from two threads.
  std::string Value;

  TReader(const TXMLNodeCustom& Node, const std::vector<std::string_view>& Names) : Index(Node, Names) {}

  std::string Text(std::string_view Name) {
    Index.GetNodeValue(Name, false, Value);
    return TextValue(Value);
  }
  std::int32_t Int(std::string_view Name) {
    Index.GetNodeValue(Name, false, Value);
    return IntegerValue(Value);
  }
  float Real(std::string_view Name) {
    Index.GetNodeValue(Name, false, Value);
    return RealValue(Value);
  }
  bool Node(std::string_view Name, TXMLNodeCustom& Child, bool IsParentNode = false) const {
    return Index.GetNode(Name, Child, IsParentNode);
  }
  // The instant of a date element's "str" attribute; Current unchanged when the element has no text or the
  // attribute is no date.
  void Date(std::string_view Name, TDateTime& Current, bool OnlyWithText) {
    TXMLNodeCustom child;
    if (!Index.GetNode(Name, child)) return;
    // The birth date is read with this condition, the exam's date and time without it: an empty
    // DOB element leaves the date alone even if it carries a str attribute.
    if (OnlyWithText && !(Index.GetNodeValue(Name, false, Value) && !Value.empty())) return;
    try {
      Current = TextToDate(child.GetAttributeValue("str"));
    } catch (const std::exception&) {
      // a malformed date keeps the value it had
    }
  }
};

// An absent element leaves the point as it was, whereas ReadZone below first resets its zone to
// "not measured".
void ReadPoint(const TReader& Patient, const char* Name, TPointF& Point) {
  TXMLNodeCustom node;
  if (!Patient.Node(Name, node)) return;
  TReader r(node, {"X", "Y"});
  Point.X = r.Real("X");
  Point.Y = r.Real("Y");
}

void ReadZone(const TReader& Patient, const char* Name, TZoneKeratometrics& Z) {
  Z.Initialize();
  TXMLNodeCustom node;
  if (!Patient.Node(Name, node)) return;
  TReader r(node, {"Steep1Power", "Steep1Angle", "Steep2Power", "Steep2Angle", "Flat1Power", "Flat1Angle", "Flat2Power",
                   "Flat2Angle"});
  Z.Steep1Power = r.Real("Steep1Power");
  Z.Steep1Angle = r.Real("Steep1Angle");
  Z.Steep2Power = r.Real("Steep2Power");
  Z.Steep2Angle = r.Real("Steep2Angle");
  Z.Flat1Power = r.Real("Flat1Power");
  Z.Flat1Angle = r.Real("Flat1Angle");
  Z.Flat2Power = r.Real("Flat2Power");
  Z.Flat2Angle = r.Real("Flat2Angle");
}

// Cells are filled in the order in which the lines appear; the numbers in the block and line tags
// are not looked at. Surplus lines are ignored, and with too few the rest keeps the zeros set by
// LdXMLFromText.
void ReadGrid(const TReader& Doc, const char* Name, TBlocks& Grid) {
  TXMLNodeCustom node;
  if (!Doc.Node(Name, node, true)) return;
  std::size_t cell = 0;
  node.ForEachNodeValue("Line-", [&](std::string_view text) {
    if (cell >= Grid.size()) return;
    std::int32_t v = 0;
    // The plain integer is tried first, as it is the form the writer produces. Text such as "12.0"
    // is not consumed entirely and goes to the more tolerant IntegerValue.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    Grid[cell++] = (ec == std::errc() && end == text.data() + text.size()) ? v : IntegerValue(text);
  });
}

// The pupil values' names, "P-0" to "P-255".
const std::vector<std::string>& PupilNames() {
  // Static because the reader is given views of these strings, which have to outlive it; the list
  // is built only once.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int k = 0; k < SemiMeridianCount; ++k) n.push_back("P-" + std::to_string(k));
    return n;
  }();
  return names;
}

}  // namespace

// Fills the record from a document; with IsFile the text is a path. The record is not cleared
// first: an absent element mostly leaves its part unchanged, while the grids and pupil values are
// zeroed. Source is settled first because it decides which elements are read.
void TEyeValues::LdXMLFromText(const std::string& XmlText, bool IsFile) {
  TXMLNodeCustom doc;
  if (IsFile)
    doc.LoadFromFile(XmlText);
  else
    doc.LoadFromString(XmlText);

  // A document without this attribute counts as TMS-4; an unknown text leaves Source as it was.
  std::string provenance = doc.GetAttributeValue("provenance");
  if (provenance.empty() || provenance == "tms4")
    Source = toTms4;
  else if (provenance == "keratron")
    Source = toKeratron;
  else if (provenance == "medmont")
    Source = toMedmont;

  // Each element's tags are found once: the document's for its twelve children, then each child's for its own.
  const TReader d(
      doc, {"Patient", "Patient2", "Patient3", "Stats", "Crc", "Pupille", GridElementNames[0], GridElementNames[1],
            GridElementNames[2], GridElementNames[3], GridElementNames[4], GridElementNames[5]});
  TXMLNodeCustom patientNode;
  d.Node("Patient", patientNode);
  {
    TReader r(patientNode, {"LastName",
                            "FirstName",
                            "DOB",
                            "SEX",
                            "ID",
                            "Address",
                            "City",
                            "ZipCode",
                            "Phone",
                            "Remarks",
                            "Eye",
                            "KFlat",
                            "KSteep",
                            "KFlatAxe",
                            "KSteepAxe",
                            "EFlat",
                            "ESteep",
                            "ScanningCentre",
                            "PupilCentre",
                            "MovementScore",
                            "DistanceScore",
                            "CenteringScore",
                            "ApexDistance",
                            "ZoneKeratometrics3mm",
                            "ZoneKeratometrics5mm",
                            "ZoneKeratometrics7mm"});
    TPatient& p = Patient;
    p.LastName = r.Text("LastName");
    p.FirstName = r.Text("FirstName");
    r.Date("DOB", p.DOB, true);
    p.SEX = r.Int("SEX");
    p.ID = r.Text("ID");
    p.Address = r.Text("Address");
    p.City = r.Text("City");
    p.ZipCode = r.Text("ZipCode");
    p.Phone = r.Text("Phone");
    p.Remarks = r.Text("Remarks");
    p.Eye = r.Text("Eye");
    p.KFlat = r.Real("KFlat");
    p.KSteep = r.Real("KSteep");
    p.KFlatAxe = r.Int("KFlatAxe");
    Keratron.KSteepAxe = r.Int("KSteepAxe");
    // The writer puts out the eccentricities, points and scores for each source, but they are
    // taken back only from a Medmont document; other sources keep what the record held.
    if (Source == toMedmont) {
      p.EFlat = r.Real("EFlat");
      p.ESteep = r.Real("ESteep");
      ReadPoint(r, "ScanningCentre", p.ScanningCentre);
      ReadPoint(r, "PupilCentre", p.PupilCentre);
      p.MovementScore = r.Int("MovementScore");
      p.DistanceScore = r.Real("DistanceScore");
      p.CenteringScore = r.Real("CenteringScore");
      p.ApexDistance = r.Real("ApexDistance");
      ReadZone(r, "ZoneKeratometrics3mm", p.ZoneKeratometrics3mm);
      ReadZone(r, "ZoneKeratometrics5mm", p.ZoneKeratometrics5mm);
      ReadZone(r, "ZoneKeratometrics7mm", p.ZoneKeratometrics7mm);
    }
  }

  // The present moment is the fallback for both: it stays when the Patient2 element or a readable
  // date is lacking.
  Patient2.Date = Now();
  Patient2.Time = Patient2.Date;
  TXMLNodeCustom node;
  if (d.Node("Patient2", node)) {
    TReader r(node, {"Exam", "Date", "Time", "VerTms", "VerDll", "RateTms1", "RateTms3", "RateTms2N", "PupState",
                     "PupRadius", "PupilX", "PupilY", "PupilD"});
    TPatient2& e = Patient2;
    e.Exam = r.Int("Exam");
    e.RateTms1 = r.Int("RateTms1");
    e.RateTms2 = r.Int("RateTms2");
    e.RateTms3 = r.Int("RateTms3");
    e.RateTms2N = r.Int("RateTms2N");
    e.PupState = r.Int("PupState");
    e.PupRadius = r.Real("PupRadius");
    e.PupilX = r.Real("PupilX");
    e.PupilY = r.Real("PupilY");
    e.PupilD = r.Real("PupilD");
    e.VerTms = r.Text("VerTms");
    e.VerDll = r.Text("VerDll");
    r.Date("Date", e.Date, false);
    r.Date("Time", e.Time, false);
  }

  if (d.Node("Patient3", node)) Patient3.RateTms4 = TReader(node, {"RateTms4"}).Int("RateTms4");

  if (d.Node("Stats", node)) {
    TStats& s = Stats;
    // Has to stay in step with the rest array below, which pairs each name with its field by
    // index.
    const char* names[16] = {"mink", "a3",  "cyl", "acp", "sri", "sai", "cai", "sdp",
                             "dsi",  "osi", "csi", "kci", "iai", "faa", "cip", "cia"};
    std::vector<std::string_view> wanted = {"simk1", "a1", "simk2", "a2", "Xc", "Yc", "XPu", "YPu", "RPu"};
    wanted.insert(wanted.end(), std::begin(names), std::end(names));
    TReader r(node, wanted);
    s.simk1 = r.Real("simk1");
    s.a1 = r.Real("a1");
    s.simk2 = r.Real("simk2");
    s.a2 = r.Real("a2");
    // The four simulated keratometry values are read for each source. The sixteen indices belong
    // to TMS-4 and the pupil data to Keratron; a Medmont document gets neither.
    if (Source == toTms4) {
      float* rest[16] = {&s.mink, &s.a3,  &s.cyl, &s.acp, &s.sri, &s.sai, &s.cai, &s.sdp,
                         &s.dsi,  &s.osi, &s.csi, &s.kci, &s.iai, &s.faa, &s.cip, &s.cia};
      for (int i = 0; i < 16; ++i) *rest[i] = r.Real(names[i]);
    } else if (Source == toKeratron) {
      Keratron.Xc = r.Real("Xc");
      Keratron.Yc = r.Real("Yc");
      Keratron.XPu = r.Real("XPu");
      Keratron.YPu = r.Real("YPu");
      Keratron.RPu = r.Real("RPu");
    }
  }

  if (d.Node("Crc", node)) {
    TReader r(node, {"Patient", "Patient2", "Stats", "Pupil", "Height", "Radius", "Diopter", "Ring", "Power", "Iroc"});
    TCrc& c = Crc;
    c.Patient = r.Int("Patient");
    c.Patient2 = r.Int("Patient2");
    c.Stats = r.Int("Stats");
    c.Pupil = r.Int("Pupil");
    c.Height = r.Int("Height");
    c.Radius = r.Int("Radius");
    c.Diopter = r.Int("Diopter");
    c.Ring = r.Int("Ring");
    c.Power = r.Int("Power");
    c.Iroc = r.Int("Iroc");
  }

  // Zeroed before reading because ReadGrid writes only the cells it finds, and a shorter grid
  // would otherwise keep cells of the record held before.
  Pupille.fill(0);
  TBlocks* grids[6] = {&Heights, &Radius, &Pow, &Iroc, &Dio, &Rng};
  for (TBlocks* g : grids) g->fill(0);
  if (d.Node("Pupille", node)) {
    const std::vector<std::string>& names = PupilNames();
    TReader r(node, std::vector<std::string_view>(names.begin(), names.end()));
    for (int k = 0; k < SemiMeridianCount; ++k) Pupille[std::size_t(k)] = r.Int(names[std::size_t(k)]);
  }
  for (int g = 0; g < 6; ++g) ReadGrid(d, GridElementNames[g], *grids[g]);
}

// Colour maps -------------------------------------------------------------------------------------------------

namespace {

// The 25 thresholds below part the values into 26 bands, one colour each. Index 0 is for the
// highest values and 25 for the lowest, which also serves where a plain map has no data.
constexpr TAlphaColor MapPalette[26] = {
    0xFFECE8F7, 0xFFECCBDC, 0xFFEEB8C8, 0xFFEFACBD, 0xFFECA0AC, 0xFFED909B, 0xFFEB848F, 0xFFED7880, 0xFFF25864,
    0xFFF03844, 0xFFF82420, 0xFFF46018, 0xFFF87C24, 0xFFF0B424, 0xFFF4F024, 0xFFA8F024, 0xFF2CF030, 0xFF20B44C,
    0xFF028C78, 0xFF025CA8, 0xFF0000D4, 0xFF0200B4, 0xFF0200A0, 0xFF000478, 0xFF020450, 0xFF020028};

// Has to stay in descending order, because FirstFittingIndex searches it by halving.
constexpr double FirstFittingThresholds[25] = {98,    93,    88,    83,    78,    73,    68,    63,    58,
                                               53.45, 50.2,  48.25, 46.75, 45.25, 43.75, 42.25, 40.75, 39.25,
                                               37.75, 35.45, 31.45, 26.5,  21.5,  16.5,  11.5};

// A value of 50 does not exceed 50.2 but exceeds 48.25, so it gets index 11. Nothing is exceeded
// by 0 or by NaN, and both get 25.
inline int FirstFittingIndex(double G) {
  // The thresholds descend: the first one G exceeds follows the run of those G does not exceed.
  const double* first = std::partition_point(std::begin(FirstFittingThresholds), std::end(FirstFittingThresholds),
                                             [G](double t) { return !(G > t); });
  return int(first - std::begin(FirstFittingThresholds));
}

// The scale runs from 14 down to -11 in 25 steps, so the index is 14 - G, rounded: 0 gives 14, 1
// gives 13, and 1.5 gives 12.5, which goes to the even 12. Beyond either end the last colour is
// used.
inline int DifferenceIndex(double G) {
  // Written as a negation so that NaN is caught as well as values of 100 and more.
  if (!(G < 100)) return 25;
  // Halves to even, as nearbyint in the default rounding mode, without its call: adding and removing 2^52 + 2^51
  // rounds a number of this range to an integer. Clamping first changes nothing past 0 and 25.
  constexpr double RoundingShift = 6755399441055744.0;
  double index = std::clamp(25 * (14 - G) / (14 - (-11)), -1.0, 26.0);
  // The sum has to be evaluated as written. Under options that let the compiler reorder
  // floating-point sums, such as fast-math, the two shifts would cancel and no rounding would take
  // place.
  index = (index + RoundingShift) - RoundingShift;
  return int(std::clamp(index, 0.0, 25.0));
}

// Where each pixel of a map of a given width falls in the grid: it depends on the width only, so it is computed
// once per width and shared by every map drawn at that width.
struct TPixelGeometry {
  // The small types suffice because the angle is clamped to 0 to 255 and there are only 34 rings.
  // They keep a table with one entry per pixel compact.
  std::uint8_t K0, K1;  // semi-meridians around the pixel
  std::int8_t J0, J1;   // rings around the pixel; J0 < 0 marks a pixel outside the map disc
  float U, T;           // fractions between them
};

// Only the last width is kept. The caller receives a shared pointer, so its table survives when
// another thread asks for a different width and replaces the cached one. The lock is held during
// the computation, so a table is not built twice at the same time.
std::shared_ptr<const std::vector<TPixelGeometry>> MapGeometry(int W) {
  static std::mutex lock;
  static int cachedWidth = -1;
  static std::shared_ptr<const std::vector<TPixelGeometry>> cached;
  std::lock_guard guard(lock);
  if (cachedWidth == W && cached) return cached;
  auto geometry = std::make_shared<std::vector<TPixelGeometry>>(std::size_t(W) * std::size_t(W));
  constexpr double R = RingCount;
  for (int y = 0; y < W; ++y)
    for (int x = 0; x < W; ++x) {
      // x / s - R with s = W / 2R pixels per ring, written so that the centre pixel is exactly 0.
      double dx = double(x) * 2 * R / W - R, dy = double(y) * 2 * R / W - R;
      // Maps the angle to semi-meridians: straight left of the centre is 128, straight up 64 and
      // straight down 192. Straight right comes to 256 and is clamped to 255, so the seam lies
      // there, and no blending takes place between 255 and 0.
      double h = std::clamp(std::atan2(dy, -dx) * SemiMeridianCount / (2 * std::numbers::pi) + 128, 0.0, 255.0);
      double rho = std::sqrt(dx * dx + dy * dy);
      TPixelGeometry& g = (*geometry)[std::size_t(y) * std::size_t(W) + std::size_t(x)];
      // The last ring has index 33. Stopping there keeps the rounded-up ring J1 inside the row.
      if (rho > R - 1) {
        g = {0, 0, -1, -1, 0, 0};
        continue;
      }
      double k0 = std::floor(h), j0 = std::floor(rho);
      g.K0 = std::uint8_t(k0);
      // At a whole angle K0 and K1 are equal, and RenderMap then reads one semi-meridian only.
      g.K1 = std::uint8_t(std::ceil(h));
      g.U = float(h - k0);
      g.J0 = std::int8_t(j0);
      g.J1 = std::int8_t(std::ceil(rho));
      g.T = float(rho - j0);
    }
  cachedWidth = W;
  cached = geometry;
  return cached;
}

// Interpolates between two rings, with 0 meaning no data. When one side is 0 the other is returned
// whole, so the edge of the measured area does not fade towards 0. Otherwise 40 and 44 with a
// fraction of 0.25 give 41.
double AlongSemiMeridian(const float* Semi, const TPixelGeometry& G) {
  double a = Semi[G.J0];
  if (G.J0 == G.J1) return a;
  double b = Semi[G.J1];
  if (a == 0) return b;
  if (b == 0) return a;
  return (1 - double(G.T)) * a + double(G.T) * b;
}

// First-fitting colour, trying the band of the previous pixel first: neighbouring pixels mostly share it.
inline int FirstFittingIndexNear(double G, int& Last) {
  // The band of Last lies above its own threshold and up to the one before it: 11 covers values
  // over 48.25 up to 50.2. The two ends have only one limit, so they are tested first, which also
  // keeps the index within the table.
  const bool belowUpper = Last == 0 || !(G > FirstFittingThresholds[Last - 1]);
  const bool aboveLower = Last == 25 || G > FirstFittingThresholds[Last];
  if (!(belowUpper && aboveLower)) Last = FirstFittingIndex(G);
  return Last;
}

// G advances with the pixels, row by row, in the order in which MapGeometry filled the table. The
// kind of map is a template parameter, so it is not tested anew for each pixel.
template <bool Difference>
void RenderMap(const TSpectrumArray& S, const TPixelGeometry* G, TRgbaImage& Image) {
  const int W = Image.Width();
  const float* cells = S[0].data();
  int last = 25;
  for (int y = 0; y < W; ++y) {
    TAlphaColor* line = Image.ScanLine(y);
    for (int x = 0; x < W; ++x, ++G) {
      double value;
      if (G->J0 < 0) {
        value = Difference ? DifferenceNoData : 0;
      } else {
        double m = AlongSemiMeridian(cells + RingCount * G->K0, *G);
        if (G->K0 == G->K1) {
          value = m;
        } else {
          double o = AlongSemiMeridian(cells + RingCount * G->K1, *G);
          // Same rule as along a semi-meridian: a side without data yields to the other instead of
          // being blended in.
          value = m == 0 ? o : o == 0 ? m : m * (1 - double(G->U)) + o * double(G->U);
        }
      }
      // The grids hold hundred-thousandths: 4325000 is 43.25, which a plain map draws with colour
      // 15.
      double g = value / 100000;
      line[x] = MapPalette[Difference ? DifferenceIndex(g) : FirstFittingIndexNear(g, last)];
    }
  }
}

// From the outermost ring inward, cells of 0 or less are no data, up to the first positive cell.
void TrimOuterRings(TSpectrumArray& S) {
  // For example, 5, 0, 7, -1, 0 from the centre outwards becomes 5, 0, 7, 0, 0. The gap inside
  // stays, as the walk stops at the 7.
  for (auto& semi : S)
    for (int n = RingCount - 1; n >= 0 && !(semi[std::size_t(n)] > 0); --n) semi[std::size_t(n)] = 0;
}

}  // namespace

int FirstFittingColorIndex(double G) { return FirstFittingIndex(G); }
int DifferenceColorIndex(double G) { return DifferenceIndex(G); }

// An index out of range gives the nearest end of the palette.
TAlphaColor MapPaletteColor(int Index) { return MapPalette[std::clamp(Index, 0, 25)]; }

void RenderTopographyMap(const TSpectrumArray& S, bool Difference, TRgbaImage& Image) {
  const int W = Image.Width();
  // An empty or non-square image is left as it is, without an error: the pixel table is built for
  // squares only.
  if (W <= 0 || Image.Height() != W) return;
  static_assert(sizeof(TSpectrumArray) == sizeof(float) * SemiMeridianCount * RingCount, "rows must be contiguous");
  // This local pointer keeps the table alive until the drawing is done.
  auto geometry = MapGeometry(W);
  if (Difference)
    RenderMap<true>(S, geometry->data(), Image);
  else
    RenderMap<false>(S, geometry->data(), Image);
}

// Draws this record's Iroc grid, or with CalculateDiff its difference from DataSource, which is
// not read otherwise. A width that yields an empty image returns that image.
TRgbaImage TEyeValues::GetPicture(int ImageWidth, bool CalculateDiff, const TBlocks& DataSource) const {
  TRgbaImage image(ImageWidth, ImageWidth);
  if (image.IsEmpty()) return image;
  // On the heap, since a spectrum takes 256 * 34 * 4 bytes, about 34 KB.
  auto s = std::make_unique<TSpectrumArray>();
  BlocksToSpectrum(Iroc, RingCount, *s);
  TrimOuterRings(*s);
  if (!CalculateDiff) {
    // Follows the trimming on purpose: taking magnitudes first would turn negative cells at the
    // rim, which count as no data, into positive ones that stop the trimming.
    for (auto& semi : *s)
      for (float& v : semi) v = std::fabs(v);
    RenderTopographyMap(*s, false, image);
    return image;
  }
  auto d = std::make_unique<TSpectrumArray>();
  BlocksToSpectrum(DataSource, RingCount, *d);
  TrimOuterRings(*d);
  for (int k = 0; k < SemiMeridianCount; ++k)
    for (int n = 0; n < RingCount; ++n) {
      float& cell = (*d)[std::size_t(k)][std::size_t(n)];
      float own = (*s)[std::size_t(k)][std::size_t(n)];
      // This record's magnitude less the other's, where both have data. 4400000 against 4300000
      // leaves 100000, that is 1, and colour 13.
      cell = (own != 0 && cell != 0) ? std::fabs(own) - std::fabs(cell) : float(DifferenceNoData);
    }
  RenderTopographyMap(*d, true, image);
  return image;
}

// Keratometry -------------------------------------------------------------------------------------------------

std::string DATFileText(const TBlocks& Data) {
  std::string text;
  // About 11 characters per cell, plus 512 for the two-character line ends of 256 lines.
  text.reserve(std::size_t(GridCells) * 11 + 512);
  char buf[32];
  for (int k = 0; k < SemiMeridianCount; ++k) {
    for (int n = 0; n < RingCount; ++n) {
      double v = Data[std::size_t(RingCount * k + n)] / 100000.0;
      // The extra blank stands in for the minus sign, so columns line up: 780000 is written as
      // three blanks and 7.8000, -780000 as two blanks and -7.8000.
      if (v >= 0) text += ' ';
      text += "  ";
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
      text.append(buf, end);
      if (n < RingCount - 1) text += ',';
    }
    text += "\r\n";
  }
  return text;
}

namespace {

// A new file only this user can read, in a folder only this user can enter; created exclusively, so an existing
// file or link of that name is never followed.
std::string CreatePrivateTempFile(const std::string& Text) {
  fs::path folder = fs::temp_directory_path() / ("tessalune-" + std::to_string(::getuid()));
  // A folder left by an earlier run is accepted here, which is why its kind, owner and rights are
  // verified next.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("Impossible de créer le dossier temporaire " + folder.string());
  struct stat st {};
  // lstat looks at the entry itself, so a link in the folder's place is not taken for a directory.
  // The mask 077 refuses a folder that grants rights to the group or to others.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    throw std::runtime_error("Le dossier temporaire " + folder.string() + " n'est pas privé");
  // mkstemp replaces the six X in this very string, so pattern is the file's real path afterwards.
  std::string pattern = (folder / "tmpXXXXXX").string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("Impossible de créer un fichier temporaire dans " + folder.string());
  std::size_t written = 0;
  // write may take only part of the text, hence the loop. On failure the file is closed and
  // removed before the exception leaves, so no partial file stays behind.
  while (written < Text.size()) {
    ssize_t n = ::write(fd, Text.data() + written, Text.size() - written);
    if (n <= 0) {
      ::close(fd);
      ::unlink(pattern.c_str());
      throw std::runtime_error("Impossible d'écrire le fichier temporaire " + pattern);
    }
    written += std::size_t(n);
  }
  // A write error may be reported only at closing, so the result counts as much as that of write.
  if (::close(fd) != 0) {
    ::unlink(pattern.c_str());
    throw std::runtime_error("Impossible d'écrire le fichier temporaire " + pattern);
  }
  return pattern;
}

// Owns temporary files by their paths and removes them when it goes out of scope, whether by
// return or by exception.
struct TTempFiles {
  std::vector<std::string> Paths;
  ~TTempFiles() {
    for (const auto& p : Paths) ::unlink(p.c_str());
  }
};

}  // namespace

// The caller owns the file whose path is returned and has to delete it.
std::string TEyeValues::SaveArrayToDATFile(const TBlocks& Data) { return CreatePrivateTempFile(DATFileText(Data)); }

// Gives the axis, the two radii and the two eccentricities. True means that they were computed.
// False has two meanings: for Medmont the measured values were copied from the patient part,
// otherwise the computation failed. A caller has to look at Source to tell them apart, as
// AsImportJSON does.
bool TEyeValues::CalculateKeratometry(int Topo, float& Theta, float& Kf, float& Ks, float& Ef, float& Es) const {
  if (Source == toMedmont) {
    Theta = float(Patient.KFlatAxe);
    Kf = Patient.KFlat;
    Ks = Patient.KSteep;
    Ef = Patient.EFlat;
    Es = Patient.ESteep;
    return false;
  }
  // Gives the outputs a defined value before a step that may fail.
  Theta = Kf = Ks = Ef = Es = 0;
  TTempFiles files;
  try {
    std::string heights = SaveArrayToDATFile(Heights);
    // Registered before the second file is created, so that a failure there still removes the
    // first one.
    files.Paths.push_back(heights);
    std::string radius = SaveArrayToDATFile(Radius);
    files.Paths.push_back(radius);
    // The radius file goes before the heights file, the reverse of the order in which they were
    // written. Both are deleted once this method ends, so they have to be read completely during
    // the call.
    CallComputeKeratometry(Topo, radius, heights, "", "", Theta, Kf, Ks, Ef, Es, "");
    return true;
  } catch (const std::exception&) {
    // The failure ends here: the user is told and the caller sees only false.
    ShowInformation(TranslateConstant("ErrorKeratometryCalculus"));
    return false;
  }
}

// Import JSON -------------------------------------------------------------------------------------------------

namespace {

using json = nlohmann::ordered_json;

// A Single as the JSON number that reads back to it (its shortest text), null when it is not a number.
json FloatJson(float Value) {
  // JSON has no notation for NaN or infinity, hence null. Other values go through their shortest
  // text because widening 0.1 directly would print as 0.10000000149011612, while the detour gives
  // 0.1.
  if (!std::isfinite(Value)) return nullptr;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value);
  double d = 0;
  std::from_chars(buf, end, d);
  return d;
}

// An absent or null member gives an empty text. Strings come without quotes and other values in
// their JSON form, so the number 75 becomes "75".
std::string MemberText(const json& Object, const char* Name) {
  auto it = Object.find(Name);
  if (it == Object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

}  // namespace

// Builds the import object in one pass: keratometry first, then the practitioner's data and the
// columns of the eyes table, then the object itself. A failure on the way is shown to the user and
// gives no result, so a half-filled object does not get out.
std::optional<nlohmann::ordered_json> TEyeValues::AsImportJSON(std::int32_t UserId, IImportJSONSources& Sources) const {
  try {
    // Only "OD" means the right eye; another text, even an empty one, is treated as the left.
    const bool rightEye = Patient.Eye == "OD";
    float theta = 0, kf = 0, ks = 0, ef = 0, es = 0;
    // With NaN the two eccentricity columns below fail their tests and fall back to the default of
    // their column type.
    if (!CalculateKeratometry(Source, theta, kf, ks, ef, es) && Source != toMedmont)
      ef = es = NaNf;  // not computed: no eccentricity rather than a measured 0

    // A failed request can arrive as an object with an "error" member or as something other than
    // an object. The first adds its reason to the message.
    json userData = Sources.UserData(UserId);
    if (!userData.is_object() || userData.contains("error"))
      throw std::runtime_error(
          userData.is_object() && userData.contains("error")
              ? FormatText(TranslateConstant("ImportPractitionerDataUnavailableReason"),
                           {std::to_string(UserId), MemberText(userData, "error")})
              : FormatText(TranslateConstant("ImportPractitionerDataUnavailable"), {std::to_string(UserId)}));
    // This description drives the eye objects below: they receive one member per named column, so
    // a new column in the table shows up without a change here.
    json columns = Sources.TableStructure("eyes");
    if (!columns.is_array() || columns.empty())
      throw std::runtime_error(TranslateConstant("ImportEyesTableUnavailable"));
    const std::string otherData = Sources.NewEyeOtherData(Source);

    // ordered_json keeps the order of insertion, so the order of the statements below is the order
    // in the output.
    json result = json::object();
    result["commentaire"] = "";
    result["record"] = {{"record_id", 0},          {"wearer_id", 0},
                        {"record_name", ""},       {"record_creation_date", DateToIsoText(Now())},
                        {"record_notes", ""},      {"record_print_date", ""},
                        {"record_export_date", ""}};
    result["wearer"] = {{"wearer_id", 0},
                        {"advisor_id", UserId},
                        {"wearer_firstname", Patient.FirstName},
                        {"wearer_lastname", Patient.LastName},
                        {"wearer_birthdate", FormatDateTime("dd/mm/yyyy", Patient.DOB)},
                        {"wearer_notes", Patient.Remarks},
                        {"current_user", nullptr}};
    json user = json::object();
    user["advisor_id"] = UserId;
    // Target name on the left, the practitioner's member on the right. A null on the right gives
    // an empty text.
    const std::pair<const char*, const char*> userMembers[] = {{"advisor_firstname", "firstname"},
                                                               {"advisor_lastname", "lastname"},
                                                               {"advisor_postal_code", "postal_code"},
                                                               {"advisor_city", "city"},
                                                               {"advisor_country", "country"},
                                                               {"advisor_phone", "phone"},
                                                               {"advisor_phone2", nullptr},
                                                               {"advisor_mail", "mail"},
                                                               {"advisor_account_number", "account_number"},
                                                               {"advisor_notes", "notes"},
                                                               {"advisor_qualification", "qualification"},
                                                               {"advisor_text_rigid", "text_rigid"},
                                                               {"advisor_text_pliable", "text_pliable"},
                                                               {"advisor_text_orthok", "text_orthok"},
                                                               {"advisor_text_scleral", "text_scleral"},
                                                               {"advisor_scleral", "scleral"},
                                                               {"advisor_VOK", "VOK"},
                                                               {"advisor_quorel_progressive", "quorel_progressive"}};
    for (const auto& [target, member] : userMembers)
      user[target] = member ? MemberText(userData, member) : std::string();
    user["current_user"] = nullptr;
    result["user"] = std::move(user);

    // Both eyes are written, but only the one measured receives the keratometry; the other gets
    // the plain defaults.
    for (char letter : {'r', 'l'}) {
      const bool topographyEye = (letter == 'r') == rightEye;
      json eye = json::object();
      eye["eye_other_data"] = otherData;  // once: the table's own column of that name is not written again
      for (const json& column : columns) {
        if (!column.is_object()) continue;
        std::string name = MemberText(column, "FieldName");
        if (name.empty() || name == "eye_other_data") continue;
        // A column without an integer type gets -1, which leads to the default case of the switch.
        int type = column.contains("FieldType") && column["FieldType"].is_number_integer()
                       ? column["FieldType"].get<int>()
                       : -1;
        json value;
        // Names are tested before types, so a special column keeps its value whatever type the
        // table declares. A radius of 0 or less cannot be turned into a power and gives null.
        if (name == "eye_eyelid_tone")
          value = -1;
        else if (name == "eye_dvo")
          value = 12;
        else if (topographyEye && name == "eye_k_flat_axe")
          value = Patient.KFlatAxe;
        else if (topographyEye && name == "eye_k_flat")
          value = Patient.KFlat > 0 ? FloatJson(RadiusToPower(Patient.KFlat, KeratometricIndex)) : json(nullptr);
        else if (topographyEye && name == "eye_k_steep")
          value = Patient.KSteep > 0 ? FloatJson(RadiusToPower(Patient.KSteep, KeratometricIndex)) : json(nullptr);
        else if (topographyEye && name == "eye_k_flat_excentricity" && !std::isnan(ef))
          value = FloatJson(ef);
        else if (topographyEye && name == "eye_k_steep_excentricity" && !std::isnan(es))
          value = FloatJson(es);
        else
          switch (type) {
            // Defaults by column type, with eye_eye as the one text column that gets a value. A
            // type not listed here gives 1.
            case 1: value = name == "eye_eye" ? (letter == 'r' ? "od" : "og") : ""; break;
            case 3: value = 0; break;
            case 5: value = false; break;
            case 6: value = nullptr; break;
            case 14: value = 0; break;
            case 39: value = ""; break;
            default: value = 1; break;
          }
        eye[name] = std::move(value);
      }
      result[letter == 'r' ? "eyer" : "eyel"] = std::move(eye);
    }

    // The complete record travels along as compressed exchange XML, so the receiver does not
    // depend on the few values copied into the columns.
    json topography = {{"topography_id", 0},
                       {"eye_id", 0},
                       {"position", 0},
                       {"topography", CompressString(LXmlStr())},
                       {"topograph_id", int(Source)},
                       {"eye_eye", rightEye ? "od" : "og"}};
    result[rightEye ? "topos_right" : "topos_left"] = json::array({std::move(topography)});
    // The other side gets an empty list, so both members exist whichever eye was measured.
    result[rightEye ? "topos_left" : "topos_right"] = json::array();

    // Both sides get the same three blank rows. The type letter goes with the member that is
    // filled: "I" with the integer, "T" with the text.
    for (const char* side : {"eye_lens_right", "eye_lens_left"}) {
      json lenses = json::array();
      lenses.push_back({{"eyes_lens_number", 0},
                        {"eyes_lens_field_name", "model_id"},
                        {"eyes_lens_value_int", 0},
                        {"eyes_lens_value_float", nullptr},
                        {"eyes_lens_value_text", ""},
                        {"eyes_lens_type", "I"}});
      for (const char* field : {"material", "material_color"})
        lenses.push_back({{"eyes_lens_number", 0},
                          {"eyes_lens_field_name", field},
                          {"eyes_lens_value_int", nullptr},
                          {"eyes_lens_value_float", nullptr},
                          {"eyes_lens_value_text", ""},
                          {"eyes_lens_type", "T"}});
      result[side] = std::move(lenses);
    }
    result["version"] = Sources.ProgramVersion();
    return result;
  } catch (const std::exception& e) {
    ShowError("", &e);
    return std::nullopt;
  }
}

// TMS-4 library -----------------------------------------------------------------------------------------------

void TEyeValues::LoadChem() {
  // The path goes in holding the default location, so the library call starts from that value.
  std::string path = TmsDefaultExamPath();
  ReadTmsExamPath(path);
  Chem = path;
}

// The library fills a local structure, and the record is changed only after success, so a failed
// read keeps the previous patient. LoadPatient2 works the same way.
void TEyeValues::LoadPatient() {
  TMS_patient p;
  if (!ReadTmsPatient(p)) return;
  Patient.LastName = p.LastName;
  Patient.FirstName = p.FirstName;
  Patient.DOB = p.DOB;
  Patient.SEX = p.SEX;
  Patient.ID = p.ID;
  Patient.Address = p.Address;
  Patient.City = p.City;
  Patient.ZipCode = p.ZipCode;
  Patient.Phone = p.Phone;
  Patient.Remarks = p.Remarks;
  Patient.Eye = p.Eye;
  Patient.KFlat = float(p.KFlat);
  Patient.KSteep = float(p.KSteep);
  Patient.KFlatAxe = p.KFlatAxe;
}

void TEyeValues::LoadPatient2() {
  TMS_patient2 e;
  if (!ReadTmsExam(e)) return;
  Patient2.Exam = e.Exam;
  Patient2.Date = e.Date;
  Patient2.Time = e.Time;
  Patient2.VerTms = e.VerTms;
  Patient2.VerDll = e.VerDll;
  Patient2.RateTms1 = e.RateTms1;
  Patient2.RateTms2 = e.RateTms2;
  Patient2.RateTms3 = e.RateTms3;
  Patient2.RateTms2N = e.RateTms2N;
  Patient2.PupState = e.PupState;
  Patient2.PupRadius = e.PupRadius;
  Patient2.PupilX = e.PupilX;
  Patient2.PupilY = e.PupilY;
  Patient2.PupilD = e.PupilD;
}

void TEyeValues::LoadPatient3() { ReadTms4(Patient3.RateTms4); }
// The grid readers get the record's own grid and write into it directly, with no local copy in
// between as in LoadPatient.
void TEyeValues::LoadHeights() { ReadTmsHeights(Heights); }
void TEyeValues::LoadRadius() { ReadTmsRadius(Radius); }
void TEyeValues::LoadPower() { ReadTmsPower(Pow); }
void TEyeValues::LoadIRoc() { ReadTmsRoc(Iroc); }
void TEyeValues::LoadDio() { ReadTmsDio(Dio); }
void TEyeValues::LoadRng() { ReadTmsRng(Rng); }
void TEyeValues::LoadPupille() { ReadTmsPupil(Pupille); }

void TEyeValues::LoadCrc() {
  // Starts from the present values, so an entry the reader leaves alone keeps its old checksum.
  std::int32_t raw[10] = {Crc.Patient, Crc.Patient2, Crc.Stats, Crc.Pupil, Crc.Height,
                          Crc.Radius,  Crc.Diopter,  Crc.Ring,  Crc.Power, Crc.Iroc};
  if (!ReadTmsCrc(raw)) return;
  // The values are assigned by position, so the array has to follow the order in which TCrc
  // declares its members.
  Crc = {raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7], raw[8], raw[9]};
}

void TEyeValues::LoadStats() {
  // Unlike LoadCrc, this starts from zeros: after a successful read, an index the reader did not
  // set becomes 0.
  float raw[20] = {};
  if (!ReadTmsStats(raw)) return;
  TStats& s = Stats;
  // Same order as the list written under Stats in the exchange XML.
  float* fields[20] = {&s.simk1, &s.a1,  &s.simk2, &s.a2,  &s.mink, &s.a3,  &s.cyl, &s.acp, &s.sri, &s.sai,
                       &s.cai,   &s.sdp, &s.dsi,   &s.osi, &s.csi,  &s.kci, &s.iai, &s.faa, &s.cip, &s.cia};
  for (int i = 0; i < 20; ++i) *fields[i] = raw[i];
}

// Loads the parts one after another. Source is set last, so after an exception it still has its
// former value, although some parts may already be replaced. Only exceptions count as failure
// here: a reader that merely returns false leaves its part unchanged and the loading goes on.
void TEyeValues::LoadAll() {
  try {
    LoadChem();
    LoadPatient();
    LoadPatient2();
    LoadHeights();
    LoadRadius();
    LoadPatient3();
    LoadCrc();
    LoadPower();
    LoadIRoc();
    LoadPupille();
    LoadStats();
    LoadDio();
    LoadRng();
    Source = toTms4;
  } catch (const std::exception&) {
    // The caller sees one translated message; the original reason is not passed on.
    throw std::runtime_error(TranslateConstant("GetTopographieError"));
  }
}

// Tells whether there is an exam to load. It is more than a query: unless the map window is
// visible, it overwrites Chem and, when the read succeeds, Patient.
bool TEyeValues::Usable() {
  try {
    if (IsWindowVisibleByCaption("Single Map")) return true;
    LoadChem();
    LoadPatient();
    std::error_code ec;
    // The variant with an error code reports an unreadable path as false instead of throwing.
    return !Chem.empty() && fs::is_regular_file(Chem + ".tms", ec);
  } catch (...) {
    return false;
  }
}

// The client's own sources of the import object: the server through the client services, a new eye data object,
// the program's version.
namespace {

class TClientImportSources : public IImportJSONSources {
 public:
  nlohmann::ordered_json TableStructure(const std::string& TableName) override {
    return ClientServices().TableStructure(TableName);
  }
  nlohmann::ordered_json UserData(std::int32_t UserId) override { return ClientServices().UserData(UserId); }
  std::string NewEyeOtherData(TTopographs KeraTopograph) override {
    // A fresh eye with only its topograph set, so the text holds the defaults of a new eye and
    // nothing from this record.
    TEyeData eye;
    eye.KeraTopograph = KeraTopograph;
    return eye.ImplodedOtherDataText();
  }
  std::string ProgramVersion() override { return GetProgramVersion(); }
};

}  // namespace

// The form for everyday use: it supplies the client's own sources. The other overload takes them
// as a parameter, so the object can be built from different ones.
std::optional<nlohmann::ordered_json> TEyeValues::AsImportJSON(std::int32_t UserId) const {
  TClientImportSources sources;
  return AsImportJSON(UserId, sources);
}
