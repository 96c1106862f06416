#include "UnitEyeDataJson.h"
#include "TextHelpers.h"
#include "UnitWindows1252.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <array>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "UnitEyeData.h"
#include "UnitJSONObjectHelper.h"

using nlohmann::ordered_json;

// ---------------------------------------------------------------- writer

std::string FloatToJsonText(float Value) {
  if (!std::isfinite(Value)) return "null";
  if (Value == 0.0F) return "0";  // also -0
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

namespace {

// A text that goes between quotes as it stands: no quote, backslash, control or non-ASCII byte.
bool IsPlainText(std::string_view Text) {
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

// The text is written into a buffer kept larger than its content (FLength bytes): most values are a few bytes
// long, and appending each to a string costs more than writing it.
char* TJsonWriter::Room(std::size_t Count) {
  if (FLength + Count > FText.size()) FText.resize(std::max<std::size_t>(2 * FText.size(), FLength + Count + 4096));
  return FText.data() + FLength;
}

void TJsonWriter::Put(char C) {
  *Room(1) = C;
  ++FLength;
}

void TJsonWriter::Put(std::string_view Text) {
  std::memcpy(Room(Text.size()), Text.data(), Text.size());
  FLength += Text.size();
}

const std::string& TJsonWriter::Text() {
  FText.resize(FLength);
  return FText;
}

void TJsonWriter::BeforeValue() {
  // A value follows its member name at once; only the root value stands alone.
  FAfterName = false;
}

void TJsonWriter::StartObject() {
  BeforeValue();
  Put('{');
  FHasMembers.push_back(false);
}

void TJsonWriter::EndObject() {
  Put('}');
  if (!FHasMembers.empty()) FHasMembers.pop_back();
}

void TJsonWriter::Name(std::string_view MemberName) {
  const bool comma = !FHasMembers.empty() && FHasMembers.back();
  if (!FHasMembers.empty()) FHasMembers.back() = true;
  if (IsPlainText(MemberName)) {  // key names: the comma, the quoted name and the colon at once
    char* at = Room(MemberName.size() + 4);
    if (comma) *at++ = ',';
    *at++ = '"';
    std::memcpy(at, MemberName.data(), MemberName.size());
    at += MemberName.size();
    *at++ = '"';
    *at++ = ':';
    FLength = static_cast<std::size_t>(at - FText.data());
  } else {
    if (comma) Put(',');
    String(MemberName);
    Put(':');
  }
  FAfterName = true;
}

void TJsonWriter::Integer(long long Value) {
  BeforeValue();
  char* at = Room(24);
  FLength = static_cast<std::size_t>(std::to_chars(at, at + 24, Value).ptr - FText.data());
}

void TJsonWriter::Float(float Value) {
  BeforeValue();
  if (!std::isfinite(Value) || Value == 0.0F) {
    Put(FloatToJsonText(Value));
    return;
  }
  char* at = Room(64);
  FLength = static_cast<std::size_t>(std::to_chars(at, at + 64, Value, std::chars_format::fixed).ptr - FText.data());
}

void TJsonWriter::Boolean(bool Value) {
  BeforeValue();
  Put(Value ? std::string_view("true") : std::string_view("false"));
}

void TJsonWriter::String(std::string_view Value) {
  BeforeValue();
  if (IsPlainText(Value)) {  // key names and most texts: nothing to escape
    char* at = Room(Value.size() + 2);
    *at++ = '"';
    std::memcpy(at, Value.data(), Value.size());
    at[Value.size()] = '"';
    FLength += Value.size() + 2;
    return;
  }
  // The library's escaping; bytes that are not UTF-8 become U+FFFD rather than failing the write.
  Put(ordered_json(std::string(Value)).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

void TJsonWriter::Null() {
  BeforeValue();
  Put("null");
}

void WriteFloatOrNull(TJsonWriter& Writer, std::string_view MemberName, float Value) {
  Writer.Name(MemberName);
  if (std::isnan(Value))
    Writer.Null();
  else
    Writer.Float(Value);
}

namespace {

constexpr float NaN = TEyeData::NaN;

const char* SideKey(TEyeSide Side) { return Side == esRight ? "od" : "og"; }

void WriteEyeObject(TJsonWriter& Writer, const TEyeData& Eye) {
  Writer.StartObject();
  Eye.WriteEyeJson(Writer);
  Writer.EndObject();
}

}  // namespace

std::string TEyeData::RecordToJsonText(const TEyeData& Other) const {
  TJsonWriter writer;
  writer.StartObject();
  writer.Name("record_id");
  writer.Integer(RecordId);
  writer.Name("wearer_id");
  writer.Integer(WearerId);
  writer.Name("user_id");
  writer.Integer(UserId);
  writer.Name("record_name");
  writer.String("");
  writer.Name("record_creation_date");  // the server sets the date
  writer.String("");
  const TEyeData& right = EyeSide == esRight ? *this : Other;
  const TEyeData& left = EyeSide == esRight ? Other : *this;
  writer.Name("od");
  WriteEyeObject(writer, right);
  writer.Name("og");
  WriteEyeObject(writer, left);
  writer.EndObject();
  return writer.Text();
}

ordered_json TEyeData::RecordToJson(const TEyeData& Other) const {
  return ordered_json::parse(RecordToJsonText(Other));
}

void TEyeData::WriteEyeJson(TJsonWriter& Writer) const {
  auto integer = [&](std::string_view Name, long long Value) {
    Writer.Name(Name);
    Writer.Integer(Value);
  };
  auto text = [&](std::string_view Name, std::string_view Value) {
    Writer.Name(Name);
    Writer.String(Value);
  };
  auto real = [&](std::string_view Name, float Value) { WriteFloatOrNull(Writer, Name, Value); };

  integer("eye_id", EyeId);
  integer("record_id", RecordId);
  text("eye_eye", SideKey(EyeSide));
  real("eye_sphere", RefraSPH);
  real("eye_cylinder", RefraCYL);
  real("eye_cylinder_axe", RefraAXE);
  real("eye_addition", RefraADD);
  real("eye_dvo", RefraDVO);
  Writer.Name("eye_distant_dominant");
  Writer.Boolean(RefraDom);
  integer("eye_glass_eye_distance", 0);
  real("eye_k_flat", KeraKf);
  real("eye_k_flat_excentricity", KeraEf);
  real("eye_k_flat_axe", KeraAxe);
  real("eye_k_steep", KeraKs);
  real("eye_k_steep_excentricity", KeraEs);
  text("eye_keratometry_note", "");
  real("eye_cornea_diameter", BioCor);
  real("eye_dhiv", BioDHIV);
  real("eye_eyelid_aperture", BioOuv);
  real("eye_pupil_diameter", BioPup);
  real("eye_lower_pupil_height", BioH);
  real("eye_upper_eyelid_overlap", BioSup);
  real("eye_lower_eyelid_overlap", BioInf);
  real("eye_eyelid_tone", static_cast<float>(BioEylidTone));
  text("eye_previous_lens_brand", "");
  real("eye_previous_lens_bend_radius_flat", OldRO);
  real("eye_previous_lens_bend_radius_steep", Oldrp0);
  real("eye_previous_lens_diameter", OldOmega);
  real("eye_previous_lens_sphere", OldSPH);
  real("eye_previous_lens_cylinder", OldCYL);
  real("eye_previous_lens_cylinder_axe", OldAXE);
  real("eye_previous_lens_addition", OldAdd);
  text("eye_previous_lens_name", OldName);
  text("eye_previous_lens_note", "");
  integer("eyes_lens_number", Position);
  text("eye_other_data", ImplodedOtherDataText());

  Writer.Name("lens");
  Writer.StartObject();
  for (const auto& [key, value] : DataInteger) {
    Writer.Name(key);
    Writer.StartObject();
    integer("V", value);
    text("T", "I");
    Writer.EndObject();
  }
  // A key held by more than one dictionary is written once, with the value of the first group: the reader
  // refuses a key given twice in "lens", and a parsed document would keep the later value.
  for (const auto& [key, value] : DataFloat) {
    if (DataInteger.contains(key)) continue;
    Writer.Name(key);
    Writer.StartObject();
    real("V", value);
    text("T", "F");
    Writer.EndObject();
  }
  for (const auto& [key, value] : DataText) {
    if (DataInteger.contains(key) || DataFloat.contains(key)) continue;
    Writer.Name(key);
    Writer.StartObject();
    text("V", value);
    text("T", "T");
    Writer.EndObject();
  }
  Writer.EndObject();
}

std::string TEyeData::ImplodedOtherDataText() const {
  TJsonWriter writer;
  writer.StartObject();
  writer.Name("keratopograph");
  writer.Integer(KeraTopograph);
  writer.Name("refrascalevl");
  writer.Integer(RefraScaleVL);
  writer.Name("refrascalevp");
  writer.Integer(RefraScaleVP);
  // Here a missing acuity is the four-letter string "null", not JSON null: the stored records carry it so.
  auto acuity = [&](std::string_view Name, float Value) {
    writer.Name(Name);
    if (std::isnan(Value))
      writer.String("null");
    else
      writer.Float(Value);
  };
  acuity("refravisualacuitymonovl", RefraVisualAcuityMonoVL);
  acuity("refravisualacuitymonovp", RefraVisualAcuityMonoVP);
  acuity("refravisualacuitybinovl", RefraVisualAcuityBinoVL);
  acuity("refravisualacuitybinovp", RefraVisualAcuityBinoVP);
  writer.EndObject();
  return writer.Text();
}

ordered_json TEyeData::ImplodedOtherData() const { return ordered_json::parse(ImplodedOtherDataText()); }

// ---------------------------------------------------------------- reader

// The reader walks the text once with the JSON library's event parser and fills fresh eyes directly, with no
// document in between (a record carries some 500 lens values; building a document for them costs more than
// the whole read). Members are looked up by name, in any order; the first occurrence of a key wins, except
// in a "lens" object, where a second occurrence fails the read. A parsed document is walked into the same
// events, so both forms are read by one reader with one depth limit.

namespace {

[[noreturn]] void Fail(std::string_view Where, std::string_view What) {
  throw ERecordJsonError("record JSON: " + std::string(Where) + ": " + std::string(What));
}

std::string Path(std::string_view Where, std::string_view Name) {
  return std::string(Where) + ".\"" + std::string(Name) + "\"";
}

// One value as the event parser delivers it.
struct TValue {
  enum TType : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Object, Array } Type = Null;
  bool B = false;
  std::int64_t I = 0;
  std::uint64_t U = 0;
  double F = 0;
  std::string S;

  const char* TypeName() const {
    static constexpr const char* names[] = {"null",   "boolean", "number", "number",
                                            "number", "string",  "object", "array"};
    return names[Type];
  }
  bool IsNumber() const { return Type == Integer || Type == Unsigned || Type == Float; }
};

// The conversions name the member only when they fail: Where is a callable that builds its path.
// An integer; an integral number written with a fraction (-1.0) is accepted, a fraction is not.
template <class TWhere>
std::int32_t AsInteger(const TValue& Value, const TWhere& Where) {
  constexpr auto min = std::numeric_limits<std::int32_t>::min();
  constexpr auto max = std::numeric_limits<std::int32_t>::max();
  switch (Value.Type) {
    case TValue::Integer:
      if (Value.I < min || Value.I > max) Fail(Where(), "integer out of range");
      return static_cast<std::int32_t>(Value.I);
    case TValue::Unsigned:
      if (Value.U > static_cast<std::uint64_t>(max)) Fail(Where(), "integer out of range");
      return static_cast<std::int32_t>(Value.U);
    case TValue::Float:
      if (Value.F != std::trunc(Value.F) || Value.F < min || Value.F > max) Fail(Where(), "an integer is expected");
      return static_cast<std::int32_t>(Value.F);
    default: Fail(Where(), std::string("an integer is expected, not ") + Value.TypeName());
  }
}

template <class TWhere>
float AsFloat(const TValue& Value, const TWhere& Where) {
  switch (Value.Type) {
    case TValue::Null: return NaN;
    case TValue::Integer: return static_cast<float>(Value.I);
    case TValue::Unsigned: return static_cast<float>(Value.U);
    case TValue::Float: return static_cast<float>(Value.F);
    default: Fail(Where(), std::string("a number is expected, not ") + Value.TypeName());
  }
}

template <class TWhere>
std::string AsString(TValue& Value, const TWhere& Where) {
  if (Value.Type != TValue::String) Fail(Where(), std::string("a string is expected, not ") + Value.TypeName());
  return std::move(Value.S);
}

template <class TWhere>
bool AsBoolean(const TValue& Value, const TWhere& Where) {
  if (Value.Type != TValue::Boolean) Fail(Where(), std::string("a boolean is expected, not ") + Value.TypeName());
  return Value.B;
}

// The members of an eye object that the reader reads, and where each goes.
struct TEyeMember {
  std::string_view Name;
  char Kind;  // 'I' integer, 'F' float, 'B' boolean, 'S' string, 'O' other-data text, 'L' lens object
  float TEyeData::*Float = nullptr;
  std::int32_t TEyeData::*Integer = nullptr;
  bool TEyeData::*Boolean = nullptr;
  std::string TEyeData::*Text = nullptr;
};

const std::array<TEyeMember, 31>& EyeMembers() {
  static const std::array<TEyeMember, 31> members{{
      {"eye_id", 'I', nullptr, &TEyeData::EyeId},
      {"eye_sphere", 'F', &TEyeData::RefraSPH},
      {"eye_cylinder", 'F', &TEyeData::RefraCYL},
      {"eye_cylinder_axe", 'F', &TEyeData::RefraAXE},
      {"eye_addition", 'F', &TEyeData::RefraADD},
      {"eye_dvo", 'F', &TEyeData::RefraDVO},
      {"eye_distant_dominant", 'B', nullptr, nullptr, &TEyeData::RefraDom},
      {"eye_k_flat", 'F', &TEyeData::KeraKf},
      {"eye_k_flat_excentricity", 'F', &TEyeData::KeraEf},
      {"eye_k_flat_axe", 'F', &TEyeData::KeraAxe},
      {"eye_k_steep", 'F', &TEyeData::KeraKs},
      {"eye_k_steep_excentricity", 'F', &TEyeData::KeraEs},
      {"eye_cornea_diameter", 'F', &TEyeData::BioCor},
      {"eye_dhiv", 'F', &TEyeData::BioDHIV},
      {"eye_eyelid_aperture", 'F', &TEyeData::BioOuv},
      {"eye_pupil_diameter", 'F', &TEyeData::BioPup},
      {"eye_lower_pupil_height", 'F', &TEyeData::BioH},
      {"eye_upper_eyelid_overlap", 'F', &TEyeData::BioSup},
      {"eye_lower_eyelid_overlap", 'F', &TEyeData::BioInf},
      {"eye_eyelid_tone", 'I', nullptr, &TEyeData::BioEylidTone},
      {"eye_previous_lens_bend_radius_flat", 'F', &TEyeData::OldRO},
      {"eye_previous_lens_bend_radius_steep", 'F', &TEyeData::Oldrp0},
      {"eye_previous_lens_diameter", 'F', &TEyeData::OldOmega},
      {"eye_previous_lens_sphere", 'F', &TEyeData::OldSPH},
      {"eye_previous_lens_cylinder", 'F', &TEyeData::OldCYL},
      {"eye_previous_lens_cylinder_axe", 'F', &TEyeData::OldAXE},
      {"eye_previous_lens_addition", 'F', &TEyeData::OldAdd},
      {"eye_previous_lens_name", 'S', nullptr, nullptr, nullptr, &TEyeData::OldName},
      {"eye_other_data", 'O'},
      {"eyes_lens_number", 'I', nullptr, &TEyeData::Position},
      {"lens", 'L'},
  }};
  return members;
}

int EyeMemberIndex(std::string_view Name) {
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> map;
    for (std::size_t i = 0; i < EyeMembers().size(); ++i) map.emplace(EyeMembers()[i].Name, static_cast<int>(i));
    return map;
  }();
  const auto it = index.find(Name);
  return it == index.end() ? -1 : it->second;
}

constexpr std::array<std::string_view, 6> RecordMembers{
    "record_id", "wearer_id", "record_creation_date", "record_print_date", "record_export_date", "advisor_id"};
constexpr std::array<std::string_view, 2> SideKeys{"og", "od"};

// Containers nested deeper than this are refused: nothing of a record is that deep, and a document this deep
// would exhaust the stack of any recursive walk.
constexpr std::size_t MaxDepth = JsonNestingLimit;

class TRecordReader : public nlohmann::json_sax<ordered_json> {
 public:
  // The eyes read (index 0 "og", 1 "od"), each only when its member was present.
  std::unique_ptr<TEyeData> Eyes[2];

  void Finish(bool NeedLeft, bool NeedRight) {
    if (!FDone) Fail("record", "is not an object");
    for (std::size_t i = 0; i < RecordMembers.size(); ++i)
      if (!FRecordSeen[i]) Fail("record", "member \"" + std::string(RecordMembers[i]) + "\" is missing");
    const bool needed[2] = {NeedLeft, NeedRight};
    for (int side = 0; side < 2; ++side) {
      if (needed[side] && !Eyes[side]) Fail("record", "member \"" + std::string(SideKeys[side]) + "\" is missing");
      if (!Eyes[side]) continue;
      TEyeData& eye = *Eyes[side];
      eye.RecordId = FRecordId;
      eye.WearerId = FWearerId;
      eye.CreationDate = FCreationDate;
      eye.LastPrintDate = FPrintDate;
      eye.LastOrderDate = FExportDate;
      eye.UserId = FAdvisorId;
      eye.EyeSide = side == 0 ? esLeft : esRight;
    }
  }

  bool null() override {
    CheckDepth();
    return Scalar(TValue{});
  }
  bool boolean(bool Value) override {
    CheckDepth();
    TValue v;
    v.Type = TValue::Boolean;
    v.B = Value;
    return Scalar(std::move(v));
  }
  bool number_integer(number_integer_t Value) override {
    CheckDepth();
    TValue v;
    v.Type = TValue::Integer;
    v.I = Value;
    return Scalar(std::move(v));
  }
  bool number_unsigned(number_unsigned_t Value) override {
    CheckDepth();
    TValue v;
    v.Type = TValue::Unsigned;
    v.U = Value;
    return Scalar(std::move(v));
  }
  bool number_float(number_float_t Value, const string_t& Token) override {
    CheckDepth();
    // A number too small for a double comes as 0; like one too large, it has no value here.
    if (Value == 0 && Token.find_first_of("123456789") < Token.find_first_of("eE"))
      throw ERecordJsonError("record JSON: " + Where() + "not JSON: the number " + Token + " is out of range");
    TValue v;
    v.Type = TValue::Float;
    v.F = Value;
    return Scalar(std::move(v));
  }
  bool string(string_t& Value) override {
    CheckDepth();
    TValue v;
    v.Type = TValue::String;
    v.S.assign(Value);  // a copy: taking the parser's buffer would make it grow one anew for the next token
    return Scalar(std::move(v));
  }
  bool binary(binary_t&) override { return true; }

  bool key(string_t& Value) override {
    CheckDepth();
    if (FSkip == 0) FKey.swap(Value);  // the parser fills its buffer anew for every token
    return true;
  }

  bool start_object(std::size_t) override {
    CheckDepth();
    ++FDepth;
    if (FSkip > 0) {
      ++FSkip;
      return true;
    }
    if (FContexts.empty()) {
      if (FDone) Fail("record", "is not one object");
      FContexts.push_back(Root);
      return true;
    }
    switch (FContexts.back()) {
      case Root: {
        const int side = FKey == "og" ? 0 : FKey == "od" ? 1 : -1;
        if (side >= 0 && !Eyes[side]) {
          StartEye(side);
          return true;
        }
        if (side < 0 && RecordIndex(FKey) >= 0 && !FRecordSeen[RecordIndex(FKey)]) Structured(TValue::Object);
        break;
      }
      case Eye: {
        const int member = EyeMemberIndex(FKey);
        if (member >= 0 && !Seen(member)) {
          if (EyeMembers()[member].Kind == 'L') {
            MarkSeen(member);
            FSkippedKeys.clear();
            FLensNames.clear();
            FContexts.push_back(Lens);
            return true;
          }
          Structured(TValue::Object);
        }
        break;
      }
      case Lens: StartEntry(); return true;
      case Entry: Structured(TValue::Object); break;
    }
    FSkip = 1;  // a value nobody reads, or the later occurrence of a key
    return true;
  }

  bool end_object() override {
    --FDepth;
    if (FSkip > 0) {
      --FSkip;
      return true;
    }
    const TContext context = FContexts.back();
    FContexts.pop_back();
    if (context == Entry) EndEntry();
    if (context == Eye) EndEye();
    if (context == Root) FDone = true;
    return true;
  }

  bool start_array(std::size_t) override {
    CheckDepth();
    ++FDepth;
    if (FSkip > 0) {
      ++FSkip;
      return true;
    }
    if (FContexts.empty()) Fail("record", "is not an object");
    Structured(TValue::Array);
    FSkip = 1;
    return true;
  }

  bool end_array() override {
    --FDepth;
    --FSkip;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& Error) override {
    throw ERecordJsonError("record JSON: " + Where() + "not JSON: " + Error.what());
  }

  // Where the reader is, for a failure of the text itself (a number out of range in a lens value): the member
  // whose value was being read, or nothing before the first member.
  std::string Where() const {
    if (FKey.empty() || FContexts.empty()) return {};
    switch (FContexts.back()) {
      case Root: return Path("record", FKey) + ": ";
      case Eye: return Path(EyeWhere(), FKey) + ": ";
      case Lens: return Path(Path(EyeWhere(), "lens"), FKey) + ": ";
      case Entry: return Path(Path(Path(EyeWhere(), "lens"), FEntryName), FKey) + ": ";
    }
    return {};
  }

 private:
  enum TContext : std::uint8_t { Root, Eye, Lens, Entry };

  // A container is refused once it has content at a depth beyond the limit; an empty one holds nothing.
  void CheckDepth() const {
    if (FDepth > MaxDepth)
      throw ERecordJsonError("record JSON: nested deeper than " + std::to_string(MaxDepth) + " levels");
  }

  static int RecordIndex(std::string_view Name) {
    for (std::size_t i = 0; i < RecordMembers.size(); ++i)
      if (RecordMembers[i] == Name) return static_cast<int>(i);
    return -1;
  }

  bool Seen(int Member) const { return (FEyeSeen >> Member) & 1U; }
  void MarkSeen(int Member) { FEyeSeen |= std::uint64_t{1} << Member; }

  std::string EyeWhere() const { return "\"" + std::string(SideKeys[FSide]) + "\""; }

  void StartEye(int Side) {
    FSide = Side;
    Eyes[Side] = std::make_unique<TEyeData>(false);
    // The dictionaries hold what the lens object holds, and nothing else.
    Eyes[Side]->DataFloat.clear();
    Eyes[Side]->DataInteger.clear();
    Eyes[Side]->DataText.clear();
    FEyeSeen = 0;
    FContexts.push_back(Eye);
  }

  void EndEye() {
    const auto& members = EyeMembers();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (Seen(static_cast<int>(i))) continue;
      // An eye without other data reads as one with an empty object of them.
      if (members[i].Kind == 'O') {
        Eyes[FSide]->ExplodeOtherData({});
        continue;
      }
      Fail(EyeWhere(), "member \"" + std::string(members[i].Name) + "\" is missing");
    }
    FSide = -1;
  }

  void StartEntry() {
    FEntryName = FKey;
    FEntryHasV = FEntryHasT = false;
    FContexts.push_back(Entry);
  }

  void EntryValue(TValue&& Value) {
    if (FKey == "V" && !FEntryHasV) {
      FEntryV = std::move(Value);
      FEntryHasV = true;
    } else if (FKey == "T" && !FEntryHasT) {
      FEntryT = std::move(Value);
      FEntryHasT = true;
    }
  }

  void EndEntry() {
    auto where = [&] { return Path(Path(EyeWhere(), "lens"), FEntryName); };
    if (!FEntryHasT) Fail(where(), "member \"T\" is missing");
    if (!FEntryHasV) Fail(where(), "member \"V\" is missing");
    const std::string tag = AsString(FEntryT, [&] { return Path(where(), "T"); });
    TEyeData& eye = *Eyes[FSide];
    auto valueWhere = [&] { return Path(where(), "V"); };
    // The dictionaries were empty when this lens object began, so a name one of them holds already was given
    // before in it. The writer gives the names of each group in order, so the insertions go at the end.
    // Every name of this lens object so far, whatever its tag, as views of the dictionaries' keys (which stay
    // where they are) and of the skipped names: one look-up tells a name given twice.
    auto twice = [&] { Fail(Path(EyeWhere(), "lens"), "key \"" + FEntryName + "\" is given twice"); };
    auto add = [&](auto& Dictionary, auto&& Value) {
      const std::size_t before = Dictionary.size();
      const auto it = Dictionary.emplace_hint(Dictionary.end(), FEntryName, std::forward<decltype(Value)>(Value));
      if (Dictionary.size() == before || !FLensNames.insert(it->first).second) twice();
    };
    if (SameText(tag, "I")) {
      add(eye.DataInteger, AsInteger(FEntryV, valueWhere));
    } else if (SameText(tag, "F")) {
      add(eye.DataFloat, AsFloat(FEntryV, valueWhere));
    } else if (SameText(tag, "T")) {
      add(eye.DataText, AsString(FEntryV, valueWhere));
    } else {
      // Not ours: skipped, but the name still counts for duplicates.
      if (!FLensNames.insert(*FSkippedKeys.insert(FEntryName).first).second) twice();
    }
  }

  // An object or an array where a member of ours is expected: the member is of the wrong type.
  void Structured(TValue::TType Type) {
    TValue value;
    value.Type = Type;
    if (FContexts.empty()) Fail("record", "is not an object");
    if (FContexts.back() == Entry) {
      EntryValue(std::move(value));
      return;
    }
    Scalar(std::move(value));
  }

  bool Scalar(TValue&& Value) {
    if (FSkip > 0) return true;
    if (FContexts.empty()) Fail("record", "is not an object");
    switch (FContexts.back()) {
      case Root: {
        if (FKey == "og" || FKey == "od") {
          if (!Eyes[FKey == "og" ? 0 : 1]) Fail("\"" + FKey + "\"", "is not an object");
          break;
        }
        const int index = RecordIndex(FKey);
        if (index < 0 || FRecordSeen[index]) break;
        FRecordSeen[index] = true;
        auto where = [&] { return Path("record", FKey); };
        switch (index) {
          case 0: FRecordId = AsInteger(Value, where); break;
          case 1: FWearerId = AsInteger(Value, where); break;
          case 2: FCreationDate = AsString(Value, where); break;
          case 3: FPrintDate = AsString(Value, where); break;
          case 4: FExportDate = AsString(Value, where); break;
          default: FAdvisorId = AsInteger(Value, where); break;
        }
        break;
      }
      case Eye: {
        const int index = EyeMemberIndex(FKey);
        if (index < 0 || Seen(index)) break;
        MarkSeen(index);
        const TEyeMember& member = EyeMembers()[index];
        auto where = [&] { return Path(EyeWhere(), member.Name); };
        TEyeData& eye = *Eyes[FSide];
        switch (member.Kind) {
          case 'I': eye.*member.Integer = AsInteger(Value, where); break;
          case 'F': eye.*member.Float = AsFloat(Value, where); break;
          case 'B': eye.*member.Boolean = AsBoolean(Value, where); break;
          case 'S': eye.*member.Text = AsString(Value, where); break;
          case 'O': try { eye.ExplodeOtherData(AsString(Value, where));
            } catch (const ERecordJsonError& e) {
              // Which eye's other data cannot be read.
              const std::string what = e.what();
              const std::string head = "record JSON: ";
              throw ERecordJsonError(head + EyeWhere() + "." +
                                     (what.starts_with(head) ? what.substr(head.size()) : what));
            }
            break;
          default: Fail(where(), std::string("is not an object but ") + Value.TypeName());
        }
        break;
      }
      case Lens: Fail(Path(Path(EyeWhere(), "lens"), FKey), std::string("is not an object but ") + Value.TypeName());
      case Entry: EntryValue(std::move(Value)); break;
    }
    return true;
  }

  std::vector<TContext> FContexts;
  std::size_t FDepth = 0;
  int FSkip = 0;
  bool FDone = false;
  std::string FKey;
  int FSide = -1;
  std::uint64_t FEyeSeen = 0;
  std::unordered_set<std::string> FSkippedKeys;
  std::unordered_set<std::string_view> FLensNames;
  std::string FEntryName;
  TValue FEntryV, FEntryT;
  bool FEntryHasV = false, FEntryHasT = false;
  bool FRecordSeen[RecordMembers.size()] = {};
  std::int32_t FRecordId = 0, FWearerId = 0, FAdvisorId = 0;
  std::string FCreationDate, FPrintDate, FExportDate;
};

// Reads a record text into fresh eyes; throws ERecordJsonError naming what was wrong.
void ReadRecordText(std::string_view Text, bool NeedLeft, bool NeedRight, TRecordReader& Reader) {
  // The library would skip a byte order mark; a record text never has one.
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") throw ERecordJsonError("record JSON: not JSON: a byte order mark");
  try {
    ordered_json::sax_parse(Text.begin(), Text.end(), &Reader);
  } catch (const ordered_json::exception& e) {
    // The lexer's own failures (a number beyond a double) come as exceptions of the library.
    throw ERecordJsonError("record JSON: " + Reader.Where() + "not JSON: " + e.what());
  }
  Reader.Finish(NeedLeft, NeedRight);
}

// A text of a document as the text reader would have it: bytes that are not UTF-8 become U+FFFD, as when the
// document is written out.
const std::string& DocumentText(const std::string& Text, std::string& Replaced) {
  if (IsUtf8(Text)) return Text;
  Replaced = ordered_json::parse(ordered_json(Text).dump(-1, ' ', false, ordered_json::error_handler_t::replace))
                 .get<std::string>();
  return Replaced;
}

// Hands a parsed value to the reader as the events of its text, without recursion, so that the reader's depth
// limit holds for a document however deep it is.
void FeedValue(const ordered_json& Value, TRecordReader& Reader) {
  struct TFrame {
    const ordered_json* Container;
    ordered_json::const_iterator Next;
  };
  std::vector<TFrame> frames;
  std::string text, replaced;
  const std::string noToken;
  auto value = [&](const ordered_json& V) {
    using nlohmann::detail::value_t;
    switch (V.type()) {
      case value_t::object:
        Reader.start_object(V.size());
        frames.push_back({&V, V.cbegin()});
        break;
      case value_t::array:
        Reader.start_array(V.size());
        frames.push_back({&V, V.cbegin()});
        break;
      case value_t::null: Reader.null(); break;
      case value_t::boolean: Reader.boolean(V.get<bool>()); break;
      case value_t::number_integer: Reader.number_integer(V.get<std::int64_t>()); break;
      case value_t::number_unsigned: Reader.number_unsigned(V.get<std::uint64_t>()); break;
      case value_t::number_float: {
        // A value with no number form is written as null.
        const double number = V.get<double>();
        if (std::isfinite(number))
          Reader.number_float(number, noToken);
        else
          Reader.null();
        break;
      }
      case value_t::string:
        text = DocumentText(V.get_ref<const std::string&>(), replaced);
        Reader.string(text);
        break;
      case value_t::binary: Fail("record", "holds binary data, which has no JSON form");
      case value_t::discarded: Fail("record", "holds a value the JSON parser discarded");
    }
  };
  value(Value);
  while (!frames.empty()) {
    TFrame& frame = frames.back();
    if (frame.Next == frame.Container->cend()) {
      if (frame.Container->is_object())
        Reader.end_object();
      else
        Reader.end_array();
      frames.pop_back();
      continue;
    }
    const auto member = frame.Next++;
    if (frame.Container->is_object()) {
      text = DocumentText(member.key(), replaced);
      Reader.key(text);
    }
    value(*member);  // may open a frame: the reference above is not used after this
  }
}

}  // namespace

void TEyeData::ExplodeOtherData(std::string_view Data) {
  ordered_json other = ordered_json::object();
  // Empty (or missing) other data is an empty object: its values keep their defaults.
  if (Data.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    try {
      other = ordered_json::parse(Data, [](int Depth, ordered_json::parse_event_t Event, ordered_json&) {
        if (JsonOpensTooDeep(Depth, Event))
          throw ERecordJsonError("record JSON: \"eye_other_data\": " + JsonNestingLimitText());
        return true;
      });
    } catch (const ordered_json::exception& e) {
      // Any failure of the library: a number out of range as well as a syntax error.
      throw ERecordJsonError(std::string("record JSON: \"eye_other_data\" is not JSON: ") + e.what());
    }
  }
  // A value the text leaves out must not keep what another position of the record held before.
  KeraTopograph = 1;  // older records have no "keratopograph": they came from the TMS-4
  RefraScaleVL = -1;
  RefraScaleVP = -1;
  RefraVisualAcuityMonoVL = NaN;
  RefraVisualAcuityMonoVP = NaN;
  RefraVisualAcuityBinoVL = NaN;
  RefraVisualAcuityBinoVP = NaN;
  if (!other.is_object()) return;
  for (const auto& [name, value] : other.items()) {
    if (value.is_number_integer()) {
      const bool inRange = value.is_number_unsigned()
                               ? value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                               : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                     value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
      if (inRange) {
        const auto v = static_cast<std::int32_t>(value.get<std::int64_t>());
        if (SameText(name, "keratopograph")) KeraTopograph = v;
        if (SameText(name, "refrascalevl")) RefraScaleVL = v;
        if (SameText(name, "refrascalevp")) RefraScaleVP = v;
      }
    }
    if (value.is_number()) {
      const float v = value.get<float>();
      if (SameText(name, "refravisualacuitymonovl")) RefraVisualAcuityMonoVL = v;
      if (SameText(name, "refravisualacuitymonovp")) RefraVisualAcuityMonoVP = v;
      if (SameText(name, "refravisualacuitybinovl")) RefraVisualAcuityBinoVL = v;
      if (SameText(name, "refravisualacuitybinovp")) RefraVisualAcuityBinoVP = v;
    }
  }
}

void ReadEyeJson(const ordered_json& Eye, std::string_view Side, TEyeData& EyeData, const ordered_json& Record) {
  if (Side != "og" && Side != "od") throw ERecordJsonError("record JSON: the side is \"og\" or \"od\"");
  // The record-level members around this one eye object, read by the one reader.
  TRecordReader reader;
  std::string key;
  reader.start_object(static_cast<std::size_t>(-1));
  if (Record.is_object())
    for (std::string_view name : RecordMembers)
      if (const auto it = Record.find(name); it != Record.end()) {
        reader.key(key.assign(name));
        FeedValue(*it, reader);
      }
  reader.key(key.assign(Side));
  FeedValue(Eye, reader);
  reader.end_object();
  reader.Finish(Side == "og", Side == "od");
  EyeData.TakeRecordValues(*reader.Eyes[Side == "og" ? 0 : 1]);
}

void TEyeData::TakeRecordValues(TEyeData& Source) {
  RecordId = Source.RecordId;
  WearerId = Source.WearerId;
  CreationDate = std::move(Source.CreationDate);
  LastPrintDate = std::move(Source.LastPrintDate);
  LastOrderDate = std::move(Source.LastOrderDate);
  UserId = Source.UserId;
  EyeSide = Source.EyeSide;
  EyeId = Source.EyeId;
  RefraSPH = Source.RefraSPH;
  RefraCYL = Source.RefraCYL;
  RefraAXE = Source.RefraAXE;
  RefraADD = Source.RefraADD;
  RefraDVO = Source.RefraDVO;
  RefraDom = Source.RefraDom;
  KeraKf = Source.KeraKf;
  KeraEf = Source.KeraEf;
  KeraAxe = Source.KeraAxe;
  KeraKs = Source.KeraKs;
  KeraEs = Source.KeraEs;
  BioCor = Source.BioCor;
  BioDHIV = Source.BioDHIV;
  BioOuv = Source.BioOuv;
  BioPup = Source.BioPup;
  BioH = Source.BioH;
  BioSup = Source.BioSup;
  BioInf = Source.BioInf;
  BioEylidTone = Source.BioEylidTone;
  OldName = std::move(Source.OldName);
  OldRO = Source.OldRO;
  Oldrp0 = Source.Oldrp0;
  OldOmega = Source.OldOmega;
  OldSPH = Source.OldSPH;
  OldCYL = Source.OldCYL;
  OldAXE = Source.OldAXE;
  OldAdd = Source.OldAdd;
  KeraTopograph = Source.KeraTopograph;
  RefraScaleVL = Source.RefraScaleVL;
  RefraScaleVP = Source.RefraScaleVP;
  RefraVisualAcuityMonoVL = Source.RefraVisualAcuityMonoVL;
  RefraVisualAcuityMonoVP = Source.RefraVisualAcuityMonoVP;
  RefraVisualAcuityBinoVL = Source.RefraVisualAcuityBinoVL;
  RefraVisualAcuityBinoVP = Source.RefraVisualAcuityBinoVP;
  Position = Source.Position;
  DataFloat.swap(Source.DataFloat);
  DataInteger.swap(Source.DataInteger);
  DataText.swap(Source.DataText);
}

void JsonToRecord(const ordered_json& Record, TEyeData& LeftEye, TEyeData& RightEye) {
  if (!Record.is_object()) Fail("record", "is not an object");
  // Both eyes are read before either is changed.
  TRecordReader reader;
  FeedValue(Record, reader);
  reader.Finish(true, true);
  LeftEye.TakeRecordValues(*reader.Eyes[0]);
  RightEye.TakeRecordValues(*reader.Eyes[1]);
}

void JsonTextToRecord(std::string_view RecordText, TEyeData& LeftEye, TEyeData& RightEye) {
  // Both eyes are read before either is changed.
  TRecordReader reader;
  ReadRecordText(RecordText, true, true, reader);
  LeftEye.TakeRecordValues(*reader.Eyes[0]);
  RightEye.TakeRecordValues(*reader.Eyes[1]);
}

namespace {
template <class TInput>
ordered_json ParseRecordJsonInput(TInput&& Text, std::vector<std::string>* Duplicates) {
  // One frame per open object or array, indexed by its depth. The library does not report the end of an object
  // it was told to discard, so the stack is brought back to the depth of every event instead.
  struct TFrame {
    std::string Name;
    std::unordered_set<std::string> Keys;
  };
  std::vector<TFrame> frames;
  std::string pendingName;
  // Far more values than a whole exported record holds; a few kilobytes of packed text could otherwise unfold
  // into a document of hundreds of megabytes.
  constexpr std::size_t MaxValues = 1'000'000;
  std::size_t values = 0;
  auto callback = [&](int Depth, ordered_json::parse_event_t Event, ordered_json& Parsed) -> bool {
    using Ev = ordered_json::parse_event_t;
    if (JsonOpensTooDeep(Depth, Event)) throw ERecordJsonError("record JSON: " + JsonNestingLimitText());
    if (Event != Ev::key && Event != Ev::object_end && Event != Ev::array_end && ++values > MaxValues)
      throw ERecordJsonError("record JSON: more than " + std::to_string(MaxValues) + " values");
    const auto depth = static_cast<std::size_t>(Depth < 0 ? 0 : Depth);
    switch (Event) {
      case Ev::object_start:
      case Ev::array_start:
        frames.resize(depth);
        frames.push_back(TFrame{pendingName, {}});
        pendingName.clear();
        return true;
      case Ev::key: {
        if (depth == 0) return true;
        frames.resize(depth);
        TFrame& frame = frames.back();
        const std::string key = Parsed.get<std::string>();
        pendingName = key;
        if (!frame.Keys.insert(key).second) {
          if (frame.Name == "lens") throw ERecordJsonError("record JSON: \"lens\": key \"" + key + "\" is given twice");
          if (Duplicates != nullptr) Duplicates->push_back((frame.Name.empty() ? "(root)" : frame.Name) + ": " + key);
          return false;  // the first occurrence wins
        }
        return true;
      }
      case Ev::object_end:
      case Ev::array_end: pendingName.clear(); return true;
      case Ev::value: return true;
    }
    return true;
  };
  try {
    return ordered_json::parse(std::forward<TInput>(Text), callback);
  } catch (const ordered_json::exception& e) {
    // Any failure of the library (a number beyond a double as well as a syntax error). The member whose value
    // could not be read (a number out of range), when there is one.
    std::string where;
    for (std::size_t i = 1; i < frames.size(); ++i)
      if (!frames[i].Name.empty()) where += "\"" + frames[i].Name + "\".";
    if (!pendingName.empty()) where += "\"" + pendingName + "\": ";
    if (!where.empty() && where.back() == '.') where.back() = ':', where += ' ';
    throw ERecordJsonError("record JSON: " + where + "not JSON: " + e.what());
  }
}
}  // namespace

ordered_json ParseRecordJsonText(std::string_view Text, std::vector<std::string>* Duplicates) {
  return ParseRecordJsonInput(Text, Duplicates);
}

ordered_json ParseRecordJsonText(std::istream& Text, std::vector<std::string>* Duplicates) {
  return ParseRecordJsonInput(Text, Duplicates);
}
