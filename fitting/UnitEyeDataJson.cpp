#include "UnitEyeDataJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_set>

#include "UnitEyeData.h"

using nlohmann::ordered_json;

// ---------------------------------------------------------------- writer

std::string FloatToJsonText(float Value) {
  if (!std::isfinite(Value)) return "null";
  if (Value == 0.0F) return "0";  // also -0
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

void TJsonWriter::BeforeValue() {
  // A value follows its member name at once; only the root value stands alone.
  FAfterName = false;
}

void TJsonWriter::StartObject() {
  BeforeValue();
  FText += '{';
  FHasMembers.push_back(false);
}

void TJsonWriter::EndObject() {
  FText += '}';
  if (!FHasMembers.empty()) FHasMembers.pop_back();
}

void TJsonWriter::Name(std::string_view MemberName) {
  if (!FHasMembers.empty()) {
    if (FHasMembers.back()) FText += ',';
    FHasMembers.back() = true;
  }
  String(MemberName);
  FText += ':';
  FAfterName = true;
}

void TJsonWriter::Integer(long long Value) {
  BeforeValue();
  FText += std::to_string(Value);
}

void TJsonWriter::Float(float Value) {
  BeforeValue();
  FText += FloatToJsonText(Value);
}

void TJsonWriter::Boolean(bool Value) {
  BeforeValue();
  FText += Value ? "true" : "false";
}

void TJsonWriter::String(std::string_view Value) {
  BeforeValue();
  // The library's escaping; bytes that are not UTF-8 become U+FFFD rather than failing the write.
  FText += ordered_json(std::string(Value)).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void TJsonWriter::Null() {
  BeforeValue();
  FText += "null";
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

ordered_json TEyeData::RecordToJson(const TEyeData& Other) const { return ordered_json::parse(RecordToJsonText(Other)); }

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
  for (const auto& [key, value] : DataFloat) {
    Writer.Name(key);
    Writer.StartObject();
    real("V", value);
    text("T", "F");
    Writer.EndObject();
  }
  for (const auto& [key, value] : DataText) {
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

namespace {

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

[[noreturn]] void Fail(std::string_view Where, std::string_view What) {
  throw ERecordJsonError("record JSON: " + std::string(Where) + ": " + std::string(What));
}

const ordered_json& Member(const ordered_json& Object, std::string_view Where, std::string_view Name) {
  if (!Object.is_object()) Fail(Where, "is not an object");
  const auto it = Object.find(Name);
  if (it == Object.end()) Fail(Where, "member \"" + std::string(Name) + "\" is missing");
  return *it;
}

std::string Path(std::string_view Where, std::string_view Name) {
  return std::string(Where) + ".\"" + std::string(Name) + "\"";
}

// An integer member; an integral number written with a fraction (-1.0) is accepted, a fraction is not.
std::int32_t IntegerValue(const ordered_json& Value, std::string_view Where) {
  if (Value.is_number_integer()) {
    if (Value.is_number_unsigned()) {
      const auto v = Value.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) Fail(Where, "integer out of range");
      return static_cast<std::int32_t>(v);
    }
    const auto v = Value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      Fail(Where, "integer out of range");
    return static_cast<std::int32_t>(v);
  }
  if (Value.is_number_float()) {
    const double v = Value.get<double>();
    if (v != std::trunc(v) || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      Fail(Where, "an integer is expected");
    return static_cast<std::int32_t>(v);
  }
  Fail(Where, std::string("an integer is expected, not ") + Value.type_name());
}

float FloatValue(const ordered_json& Value, std::string_view Where) {
  if (Value.is_null()) return NaN;
  if (!Value.is_number()) Fail(Where, std::string("a number is expected, not ") + Value.type_name());
  return Value.get<float>();
}

std::string StringValue(const ordered_json& Value, std::string_view Where) {
  if (!Value.is_string()) Fail(Where, std::string("a string is expected, not ") + Value.type_name());
  return Value.get<std::string>();
}

bool BooleanValue(const ordered_json& Value, std::string_view Where) {
  if (!Value.is_boolean()) Fail(Where, std::string("a boolean is expected, not ") + Value.type_name());
  return Value.get<bool>();
}

std::int32_t ReadInteger(const ordered_json& Object, std::string_view Where, std::string_view Name) {
  return IntegerValue(Member(Object, Where, Name), Path(Where, Name));
}
float ReadFloat(const ordered_json& Object, std::string_view Where, std::string_view Name) {
  return FloatValue(Member(Object, Where, Name), Path(Where, Name));
}
std::string ReadString(const ordered_json& Object, std::string_view Where, std::string_view Name) {
  return StringValue(Member(Object, Where, Name), Path(Where, Name));
}

}  // namespace

void TEyeData::ExplodeOtherData(std::string_view Data) {
  ordered_json other;
  try {
    other = ordered_json::parse(Data);
  } catch (const ordered_json::parse_error& e) {
    throw ERecordJsonError(std::string("record JSON: \"eye_other_data\" is not JSON: ") + e.what());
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
  const std::string_view record = "record";
  EyeData.RecordId = ReadInteger(Record, record, "record_id");
  EyeData.WearerId = ReadInteger(Record, record, "wearer_id");
  EyeData.CreationDate = ReadString(Record, record, "record_creation_date");
  EyeData.LastPrintDate = ReadString(Record, record, "record_print_date");
  EyeData.LastOrderDate = ReadString(Record, record, "record_export_date");
  EyeData.UserId = ReadInteger(Record, record, "advisor_id");

  EyeData.EyeSide = Side == "og" ? esLeft : esRight;

  const std::string where = "\"" + std::string(Side) + "\"";
  if (!Eye.is_object()) Fail(where, "is not an object");
  EyeData.EyeId = ReadInteger(Eye, where, "eye_id");
  EyeData.RefraSPH = ReadFloat(Eye, where, "eye_sphere");
  EyeData.RefraCYL = ReadFloat(Eye, where, "eye_cylinder");
  EyeData.RefraAXE = ReadFloat(Eye, where, "eye_cylinder_axe");
  EyeData.RefraADD = ReadFloat(Eye, where, "eye_addition");
  EyeData.RefraDVO = ReadFloat(Eye, where, "eye_dvo");
  EyeData.KeraKf = ReadFloat(Eye, where, "eye_k_flat");
  EyeData.KeraEf = ReadFloat(Eye, where, "eye_k_flat_excentricity");
  EyeData.KeraAxe = ReadFloat(Eye, where, "eye_k_flat_axe");
  EyeData.KeraKs = ReadFloat(Eye, where, "eye_k_steep");
  EyeData.KeraEs = ReadFloat(Eye, where, "eye_k_steep_excentricity");
  EyeData.BioCor = ReadFloat(Eye, where, "eye_cornea_diameter");
  EyeData.BioDHIV = ReadFloat(Eye, where, "eye_dhiv");
  EyeData.BioOuv = ReadFloat(Eye, where, "eye_eyelid_aperture");
  EyeData.BioPup = ReadFloat(Eye, where, "eye_pupil_diameter");
  EyeData.BioH = ReadFloat(Eye, where, "eye_lower_pupil_height");
  EyeData.BioSup = ReadFloat(Eye, where, "eye_upper_eyelid_overlap");
  EyeData.BioInf = ReadFloat(Eye, where, "eye_lower_eyelid_overlap");
  EyeData.RefraDom = BooleanValue(Member(Eye, where, "eye_distant_dominant"), Path(where, "eye_distant_dominant"));
  EyeData.BioEylidTone = ReadInteger(Eye, where, "eye_eyelid_tone");
  EyeData.OldName = ReadString(Eye, where, "eye_previous_lens_name");
  EyeData.OldRO = ReadFloat(Eye, where, "eye_previous_lens_bend_radius_flat");
  EyeData.Oldrp0 = ReadFloat(Eye, where, "eye_previous_lens_bend_radius_steep");
  EyeData.OldOmega = ReadFloat(Eye, where, "eye_previous_lens_diameter");
  EyeData.OldSPH = ReadFloat(Eye, where, "eye_previous_lens_sphere");
  EyeData.OldCYL = ReadFloat(Eye, where, "eye_previous_lens_cylinder");
  EyeData.OldAXE = ReadFloat(Eye, where, "eye_previous_lens_cylinder_axe");
  EyeData.OldAdd = ReadFloat(Eye, where, "eye_previous_lens_addition");
  EyeData.ExplodeOtherData(ReadString(Eye, where, "eye_other_data"));
  EyeData.Position = ReadInteger(Eye, where, "eyes_lens_number");

  EyeData.DataFloat.clear();
  EyeData.DataInteger.clear();
  EyeData.DataText.clear();
  const ordered_json& lens = Member(Eye, where, "lens");
  const std::string lensWhere = Path(where, "lens");
  if (!lens.is_object()) Fail(lensWhere, "is not an object");
  for (const auto& [key, entry] : lens.items()) {
    const std::string entryWhere = Path(lensWhere, key);
    const std::string tag = StringValue(Member(entry, entryWhere, "T"), Path(entryWhere, "T"));
    const ordered_json& value = Member(entry, entryWhere, "V");
    const std::string valueWhere = Path(entryWhere, "V");
    bool added = true;
    if (SameText(tag, "I"))
      added = EyeData.DataInteger.emplace(key, IntegerValue(value, valueWhere)).second;
    else if (SameText(tag, "F"))
      added = EyeData.DataFloat.emplace(key, FloatValue(value, valueWhere)).second;
    else if (SameText(tag, "T"))
      added = EyeData.DataText.emplace(key, StringValue(value, valueWhere)).second;
    // Any other tag is not ours: the entry is skipped.
    if (!added) Fail(lensWhere, "key \"" + key + "\" is given twice");
  }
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
  // Read into fresh eyes and take the values over only when both eyes were read.
  auto left = std::make_unique<TEyeData>(false);
  auto right = std::make_unique<TEyeData>(false);
  ReadEyeJson(Member(Record, "record", "og"), "og", *left, Record);
  ReadEyeJson(Member(Record, "record", "od"), "od", *right, Record);
  LeftEye.TakeRecordValues(*left);
  RightEye.TakeRecordValues(*right);
}

void JsonTextToRecord(std::string_view RecordText, TEyeData& LeftEye, TEyeData& RightEye) {
  JsonToRecord(ParseRecordJsonText(RecordText), LeftEye, RightEye);
}

ordered_json ParseRecordJsonText(std::string_view Text, std::vector<std::string>* Duplicates) {
  // One frame per open object or array, indexed by its depth. The library does not report the end of an object
  // it was told to discard, so the stack is brought back to the depth of every event instead.
  struct TFrame {
    std::string Name;
    std::unordered_set<std::string> Keys;
  };
  std::vector<TFrame> frames;
  std::string pendingName;
  auto callback = [&](int Depth, ordered_json::parse_event_t Event, ordered_json& Parsed) -> bool {
    using Ev = ordered_json::parse_event_t;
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
      case Ev::array_end:
        pendingName.clear();
        return true;
      case Ev::value:
        return true;
    }
    return true;
  };
  try {
    return ordered_json::parse(Text, callback);
  } catch (const ordered_json::parse_error& e) {
    throw ERecordJsonError(std::string("record JSON: not JSON: ") + e.what());
  }
}
