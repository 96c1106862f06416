/*
 * Checks that a pair of eyes survives the trip into record JSON and back, and that bad input is
 * refused without leaving an eye half changed. The usual path: Populate fills two eyes from a
 * seed, RecordToJson writes them, ServerShape wraps the eye objects in the server's record level,
 * and a reader fills two other eyes, which Snapshot turns into text for comparison. The failure
 * cases damage such a good record in one place and expect ERecordJsonError. The tests share no
 * state beyond the lens catalog, loaded before each of them, and the golden file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitLens.h"

using nlohmann::ordered_json;

namespace {

// NaN stands for a number that is not set. It is unequal even to itself, so the checks below use
// std::isnan or compare written text.
constexpr float NaN = TEyeData::NaN;

// Trailing line ends are cut so that a final newline in the stored file does not count against the
// compact text. A file that cannot be opened gives an empty string, which then fails the golden
// comparison.
std::string ReadFixture(const std::string& Name) {
  std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/" + Name);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Every field and every known dictionary key set, with distinct values (a few NaN among them).
void Populate(TEyeData& Eye, int Seed, TEyeSide Side) {
  const float s = static_cast<float>(Seed);
  Eye.EyeSide = Side;
  Eye.KeraTopograph = 2;
  // The seed goes into the identifier so that a test can tell which eye it reads: seed 1 gives
  // 101, seed 2 gives 102.
  Eye.EyeId = 100 + Seed;
  // The user, wearer and record identifiers do not depend on the seed, because a record holds them
  // once for both eyes.
  Eye.UserId = 7;
  Eye.WearerId = 42;
  Eye.RecordId = 1234;
  Eye.Position = 3;
  Eye.RefraSPH = -2.25F - s;
  Eye.RefraCYL = -0.75F;
  Eye.RefraAXE = 175;
  Eye.RefraADD = 1.5F;
  Eye.RefraDVO = 13.5F;
  Eye.RefraDom = Side == esRight;
  Eye.RefraScaleVL = 1;
  Eye.RefraScaleVP = 6;
  Eye.RefraVisualAcuityMonoVL = 0.8F;
  Eye.RefraVisualAcuityMonoVP = NaN;
  Eye.RefraVisualAcuityBinoVL = 1.25F;
  Eye.RefraVisualAcuityBinoVP = 1;
  // Seed 1 gives 7.81 and seed 2 gives 7.82. The failure cases search the text for 7.82 to hit the
  // right eye, so changing this formula breaks them.
  Eye.KeraKf = 7.8F + s / 100;
  Eye.KeraEf = 0.52F;
  Eye.KeraAxe = 5;
  Eye.KeraKs = 7.61F;
  Eye.KeraEs = -0.05F;
  Eye.BioCor = 11.7F;
  Eye.BioDHIV = 11.9F;
  Eye.BioOuv = 10.1F;
  Eye.BioPup = 3.3F;
  Eye.BioH = 5.2F;
  Eye.BioSup = 1.1F;
  Eye.BioInf = NaN;
  Eye.BioEylidTone = 2;
  // Quotes, a backslash and accented letters force the writer to escape and the reader to undo it.
  Eye.OldName = "Ancienne lentille \"été\" \\ n°2";
  Eye.OldRO = 7.9F;
  Eye.Oldrp0 = 7.7F;
  Eye.OldOmega = 9.6F;
  Eye.OldSPH = -3;
  Eye.OldCYL = NaN;
  Eye.OldAXE = 0;
  Eye.OldAdd = 0.0001F;
  int i = 0;
  // The counter runs on through the three loops, so the values within a dictionary differ and a
  // mix-up of keys shows. Multiples of 7 give NaN: the key at index 6 is the first (i = 7), which
  // a later test looks up. With seed 1 the first key holds 1 + 1/3.
  for (std::string_view key : EyeFloatKeys) Eye.SetDataFloat(key, (++i % 7 == 0) ? NaN : s + static_cast<float>(i) / 3);
  for (std::string_view key : EyeIntegerKeys) Eye.SetDataInteger(key, ++i - 200);
  for (std::string_view key : EyeTextKeys) Eye.SetDataText(key, "texte é \"" + std::to_string(++i) + "\"");
  // A key outside the known lists must be carried along too. It makes the float dictionary one
  // entry longer than EyeFloatKeys, which the tag count in a later test allows for.
  Eye.SetDataFloat("SomeKeyOfALaterVersion", 1e-7F);
}

// Everything of an eye that the record JSON carries, as one text.
std::string Snapshot(const TEyeData& Eye) {
  // Comparing text instead of fields lets an unset number match another unset number, since both
  // are written as null, and a mismatch prints the differing member.
  TJsonWriter writer;
  writer.StartObject();
  Eye.WriteEyeJson(writer);
  // Side, identifiers and dates are added so that a read which changes only one of these is
  // noticed as well.
  writer.Name("side");
  writer.Integer(Eye.EyeSide);
  writer.Name("ids");
  writer.String(std::to_string(Eye.RecordId) + "/" + std::to_string(Eye.WearerId) + "/" + std::to_string(Eye.UserId));
  writer.Name("dates");
  writer.String(Eye.CreationDate + "|" + Eye.LastPrintDate + "|" + Eye.LastOrderDate);
  writer.EndObject();
  return writer.Text();
}

// The record as the server answers it: its own record level around the eye objects the client wrote.
ordered_json ServerShape(const ordered_json& Written) {
  ordered_json record = ordered_json::object();
  record["record_id"] = Written.at("record_id");
  record["wearer_id"] = Written.at("wearer_id");
  record["record_name"] = "";
  record["record_creation_date"] = "05/03/2019";
  record["record_notes"] = "";
  record["record_print_date"] = "06/03/2019";
  record["record_export_date"] = "";
  // The client sends this identifier as "user_id", but it comes back under "advisor_id", and the
  // reader has to take it from there.
  record["advisor_id"] = Written.at("user_id");
  // The left eye goes first here, whereas the client writes "od" before "og". Tests that search
  // the dumped text for a member name therefore hit the left eye first.
  record["og"] = Written.at("og");
  record["od"] = Written.at("od");
  return record;
}

// Loading the catalog in SetUp, which runs before each test, means a test works the same when it
// is run alone.
class RecordJsonTest : public ::testing::Test {
 protected:
  void SetUp() override { LensCatalog.Load(); }
};

}  // namespace

TEST_F(RecordJsonTest, NumbersAreWrittenInTheirShortestFormWithoutExponent) {
  // The text is the shortest one that still names the same single: 7.8F is stored as about
  // 7.80000019, yet "7.8" is enough to get it back. Negative zero loses its sign, and NaN and
  // infinity become null because JSON has no number for them.
  const std::pair<float, const char*> cases[] = {
      {7.8F, "7.8"},         {1.0F, "1"},          {-0.25F, "-0.25"},
      {0.1F, "0.1"},         {1e-7F, "0.0000001"}, {123456.78F, "123456.78"},
      {12345.5F, "12345.5"}, {-0.0F, "0"},         {-1.0F, "-1"},
      {NaN, "null"},         {INFINITY, "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToJsonText(value), text) << value;
  // 1/3 has no finite decimal form, so this shows that enough digits are kept. 3.4e38 lies near
  // the top of the range and needs 39 digits without an exponent.
  for (float v : {7.8F, 0.1F, 1.0F / 3, 9.63F, -2.125F, 1e-7F, 3.4e38F})
    EXPECT_EQ(std::stof(FloatToJsonText(v)), v) << "a single read back equals the value written";
}

TEST_F(RecordJsonTest, FreshEyePairWritesTheGoldenCompactRecord) {
  TEyeData left(true);
  TEyeData right(true);
  // The side decides which object an eye is written to, not the eye the call is made on, so both
  // calls below must give the same golden text.
  right.EyeSide = esRight;
  const std::string golden = ReadFixture("fresh-record.json");
  EXPECT_EQ(left.RecordToJsonText(right), golden);
  EXPECT_EQ(right.RecordToJsonText(left), golden);
  EXPECT_EQ(left.RecordToJson(right), ordered_json::parse(golden));
  // Inside the other data an unset acuity is the text "null" in quotes, not a JSON null, and an
  // unset scale is -1. The reader has to accept exactly this form.
  EXPECT_EQ(left.ImplodedOtherData().dump(),
            R"({"keratopograph":0,"refrascalevl":-1,"refrascalevp":-1,"refravisualacuitymonovl":"null",)"
            R"("refravisualacuitymonovp":"null","refravisualacuitybinovl":"null","refravisualacuitybinovp":"null"})");
}

TEST_F(RecordJsonTest, EitherEyeWritesTheSameEyeObjectsAndItsOwnIdentifiers) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  // The user identifiers are made to differ so that the record level shows whose it is: the eye
  // the call is made on supplies 7 or 8, while both eye objects stay the same.
  right.UserId = 8;
  const ordered_json fromLeft = left.RecordToJson(right);
  const ordered_json fromRight = right.RecordToJson(left);
  EXPECT_EQ(fromLeft.at("od"), fromRight.at("od"));
  EXPECT_EQ(fromLeft.at("og"), fromRight.at("og"));
  EXPECT_EQ(fromLeft.at("od").at("eye_eye"), "od");
  EXPECT_EQ(fromLeft.at("og").at("eye_id"), 101);
  EXPECT_EQ(fromLeft.at("user_id"), 7);
  EXPECT_EQ(fromRight.at("user_id"), 8);
  // Member order of the record level and of the first members of an eye.
  std::vector<std::string> keys;
  for (const auto& item : fromLeft.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"record_id", "wearer_id", "user_id", "record_name", "record_creation_date",
                                            "od", "og"}));
  // The lens object: integers first, then floats (NaN as null), then texts.
  const ordered_json& lens = fromLeft.at("og").at("lens");
  // One letter per lens entry, in written order, turns the grouping into a string such as
  // "II...FF...TT", so that two searches can check the borders between the groups.
  std::string tags;
  for (const auto& item : lens.items()) tags += item.value().at("T").get<std::string>();
  EXPECT_EQ(tags.find_first_not_of('I'), EyeIntegerKeys.size());
  // The extra 1 is the key outside the known lists that Populate adds to the floats.
  EXPECT_EQ(tags.find_last_of('F') + 1, EyeIntegerKeys.size() + EyeFloatKeys.size() + 1);
  EXPECT_EQ(lens.at("model_id").dump(),
            R"({"V":)" + std::to_string(left.GetDataInteger("model_id", 0)) + R"(,"T":"I"})");
  // Index 6 is the seventh float key, the first one Populate sets to NaN.
  EXPECT_TRUE(lens.at(std::string(EyeFloatKeys[6])).at("V").is_null());
}

TEST_F(RecordJsonTest, FullyPopulatedPairSurvivesWriterServerAndReader) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  const ordered_json record = ServerShape(right.RecordToJson(left));

  TEyeData readLeft(true), readRight(true);
  readLeft.HasTopo = true;  // not part of the record JSON: stays
  JsonTextToRecord(record.dump(), readLeft, readRight);

  // The dates come from ServerShape and not from the written eyes, so the originals are given the
  // same ones before the comparison. Without this the snapshots would differ although the read was
  // right.
  for (TEyeData* eye : {&left, &right}) {
    eye->CreationDate = "05/03/2019";
    eye->LastPrintDate = "06/03/2019";
  }
  EXPECT_EQ(Snapshot(readLeft), Snapshot(left));
  EXPECT_EQ(Snapshot(readRight), Snapshot(right));
  EXPECT_EQ(readLeft.EyeSide, esLeft);
  EXPECT_EQ(readRight.EyeSide, esRight);
  EXPECT_TRUE(readLeft.HasTopo);
  EXPECT_NE(readLeft.UserMessages, nullptr);
  EXPECT_FLOAT_EQ(readLeft.RefraVisualAcuityBinoVL, 1.25F);
  EXPECT_TRUE(std::isnan(readLeft.RefraVisualAcuityMonoVP));
  // The lookup falls back to NaN, so a key lost on the way would fail here.
  EXPECT_FLOAT_EQ(readLeft.GetDataFloat("SomeKeyOfALaterVersion", NaN), 1e-7F);
  // The count shows that the reader added no text entries of its own.
  EXPECT_EQ(readLeft.DataText.size(), EyeTextKeys.size());
}

TEST_F(RecordJsonTest, AFailedReadLeavesBothEyesAsTheyWere) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  const std::string good = ServerShape(right.RecordToJson(left)).dump();

  // Only the first occurrence is changed. A search text that no longer occurs is reported as a
  // failure, since the case would otherwise run on the undamaged record.
  auto replaced = [&](const std::string& From, const std::string& To) {
    std::string text = good;
    const auto at = text.find(From);
    EXPECT_NE(at, std::string::npos) << From;
    if (at != std::string::npos) text.replace(at, From.size(), To);
    return text;
  };
  // Each entry breaks one rule of the reader. Inside the lens object a repeated key is an error,
  // even when the two entries carry different tags and would land in different dictionaries;
  // elsewhere in the record a repeated member is tolerated, as ReaderDetails shows. The order
  // matters: the check after the loop picks the entry at index 2.
  const std::pair<const char*, std::string> cases[] = {
      {"record without record_print_date", replaced(R"("record_print_date":"06/03/2019",)", "")},
      {"record without od", replaced(R"(,"od":)", R"(,"xx":)")},
      {"text for a number", replaced(R"("eye_k_flat":7.82,)", R"("eye_k_flat":"7.82",)")},
      {"eye without eye_dvo (right eye, read last)",
       [&] {
         // The damage sits in the eye read last. By then the left eye has been read without error,
         // so the case shows that it is not handed over before the right one succeeds too.
         ordered_json r = ordered_json::parse(good);
         r["od"].erase("eye_dvo");
         return r.dump();
       }()},
      {"other data that is not JSON", replaced(R"("eye_other_data":"{)", R"("eye_other_data":"{{)")},
      {"duplicate key in the lens object",
       replaced(R"("lens":{)", R"("lens":{"CZ":{"V":1,"T":"F"},"CZ":{"V":2,"T":"F"},)")},
      {"lens key given twice under two tags", replaced(R"("lens":{)", R"("lens":{"diameter":{"V":1,"T":"I"},)")},
      {"lens entry without V", replaced(R"("lens":{)", R"("lens":{"Foo":{"T":"F"},)")},
      {"integer tag with a text", replaced(R"("lens":{)", R"("lens":{"Foo":{"V":"x","T":"I"},)")},
      {"integer with a fraction", replaced(R"("eyes_lens_number":3)", R"("eyes_lens_number":3.5)")},
      {"not JSON at all", good.substr(0, good.size() / 2)},
  };
  for (const auto& [what, text] : cases) {
    TEyeData readLeft, readRight;
    // The targets hold other seeds and the opposite sides, so that even a partial overwrite by the
    // record would change their snapshot.
    Populate(readLeft, 5, esRight);
    Populate(readRight, 6, esLeft);
    const std::string beforeLeft = Snapshot(readLeft);
    const std::string beforeRight = Snapshot(readRight);
    EXPECT_THROW(JsonTextToRecord(text, readLeft, readRight), ERecordJsonError) << what;
    EXPECT_EQ(Snapshot(readLeft), beforeLeft) << what;
    EXPECT_EQ(Snapshot(readRight), beforeRight) << what;
  }

  // The error names what was wrong.
  TEyeData a, b;
  try {
    // Index 2 is the text given for a number, so the message has to name that member.
    JsonTextToRecord(cases[2].second, a, b);
    FAIL();
  } catch (const ERecordJsonError& e) {
    EXPECT_NE(std::string(e.what()).find("eye_k_flat"), std::string::npos) << e.what();
  }
}

TEST_F(RecordJsonTest, ReaderDetails) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  ordered_json record = ServerShape(right.RecordToJson(left));
  record["record_print_date"] = "";
  // A reference into the record: what is assigned through it replaces the left eye's lens object
  // in place.
  ordered_json& lens = record["og"]["lens"];
  lens = ordered_json::object();
  lens["small"] = {{"V", 2}, {"T", "i"}};    // tags compare without case
  lens["foreign"] = {{"V", 2}, {"T", "X"}};  // an unknown tag is dropped
  lens["none"] = {{"V", nullptr}, {"T", "f"}};
  lens["word"] = {{"V", "mot"}, {"T", "t"}};
  lens["tone"] = {{"V", -1.0}, {"T", "I"}};  // an integral number written with a fraction
  record["od"]["lens"] = ordered_json::object();

  TEyeData readLeft, readRight;
  JsonToRecord(record, readLeft, readRight);
  EXPECT_EQ(readLeft.LastPrintDate, "");
  EXPECT_EQ(readLeft.GetDataInteger("small", 0), 2);
  EXPECT_FALSE(readLeft.DataIntegerExists("foreign"));
  // The key must be there and hold NaN. GetDataFloat with NaN as its default could not tell this
  // from a missing key, so the dictionary is looked at directly.
  EXPECT_TRUE(readLeft.DataFloat.count("none") == 1 && std::isnan(readLeft.DataFloat.at("none")));
  EXPECT_EQ(readLeft.GetDataText("word", ""), "mot");
  // A number such as -1.0 counts as an integer because nothing is lost, whereas 3.5 is refused in
  // the failure cases above.
  EXPECT_EQ(readLeft.GetDataInteger("tone", 0), -1);
  // An empty lens object leaves all three dictionaries empty: no model, no material.
  EXPECT_TRUE(readRight.DataInteger.empty() && readRight.DataFloat.empty() && readRight.DataText.empty());
  EXPECT_EQ(readRight.Model(), lmUnknown);
  EXPECT_EQ(readRight.GetDataText("material", "none"), "none");
  EXPECT_EQ(readRight.UserId, 7);  // "advisor_id"
  EXPECT_EQ(readRight.CreationDate, "05/03/2019");

  // A duplicate outside the lens object: the first occurrence wins and is reported.
  std::string text = record.dump();
  const std::string other = R"("eye_other_data":)";
  const auto at = text.find(other);
  // A JSON document cannot hold the same member twice, so the duplicate is put into the text. It
  // lands before the left eye's own member: the first one says 3, the original after it says 2,
  // and 3 has to win.
  text.insert(at, other + R"("{\"keratopograph\":3}",)");
  std::vector<std::string> duplicates;
  const ordered_json parsed = ParseRecordJsonText(text, &duplicates);
  ASSERT_EQ(duplicates.size(), 1u);
  EXPECT_EQ(duplicates[0], "og: eye_other_data");
  JsonToRecord(parsed, readLeft, readRight);
  EXPECT_EQ(readLeft.KeraTopograph, 3);
  // Reset, so that the 3 expected next can only come from the second read.
  readLeft.KeraTopograph = 0;
  JsonTextToRecord(text, readLeft, readRight);  // the same straight from the text
  EXPECT_EQ(readLeft.KeraTopograph, 3);

  // One eye with the record-level members.
  TEyeData one;
  // The one-eye reader gets the eye object and its member name, and takes identifiers such as
  // RecordId from the whole record passed last.
  ReadEyeJson(record.at("od"), "od", one, record);
  EXPECT_EQ(one.EyeSide, esRight);
  EXPECT_EQ(one.EyeId, 102);
  EXPECT_EQ(one.RecordId, 1234);
  EXPECT_TRUE(one.DataInteger.empty());
  ordered_json broken = record.at("od");
  broken.erase("eyes_lens_number");
  // The value 9 is a marker: the record says 3, so a reader that wrote into the eye before
  // noticing the missing member would be caught.
  one.Position = 9;
  EXPECT_THROW(ReadEyeJson(broken, "od", one, record), ERecordJsonError);
  EXPECT_EQ(one.Position, 9);
}

TEST_F(RecordJsonTest, OtherDataText) {
  // A text and what must be in the eye after reading it. The three values cover an integer with a
  // default of 1, one with a default of -1 and a float with a default of NaN.
  struct Case {
    const char* Text;
    int Topograph, ScaleVL;
    float MonoVL;
  };
  // Member names match without regard to case. A value of the wrong type is passed over and leaves
  // the default: the 2.0 gives topograph 1, not 2. An array or a blank text acts like an empty
  // object.
  const Case cases[] = {
      {R"({})", 1, -1, NaN},  // older records have no "keratopograph": TMS-4
      {R"({"keratopograph":0,"refrascalevl":2,"refravisualacuitymonovl":1})", 0, 2, 1},
      {R"({"KeraTopograph":3,"RefraVisualAcuityMonoVL":0.63})", 3, -1, 0.63F},
      {R"({"refravisualacuitymonovl":"null"})", 1, -1, NaN},
      {R"({"keratopograph":2.0,"refrascalevl":"1"})", 1, -1, NaN},  // only integers set integers
      {R"([1,2])", 1, -1, NaN},
      {"", 1, -1, NaN},  // no other data at all: an empty object of them
      {" \r\n", 1, -1, NaN},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    // A value the text leaves out does not keep what another follow-up held.
    eye.KeraTopograph = 2;
    eye.RefraScaleVL = 4;
    eye.RefraVisualAcuityMonoVL = 0.5F;
    eye.ExplodeOtherData(c.Text);
    EXPECT_EQ(eye.KeraTopograph, c.Topograph) << c.Text;
    EXPECT_EQ(eye.RefraScaleVL, c.ScaleVL) << c.Text;
    // NaN never compares equal, so an expected NaN needs its own check.
    if (std::isnan(c.MonoVL))
      EXPECT_TRUE(std::isnan(eye.RefraVisualAcuityMonoVL)) << c.Text;
    else
      EXPECT_FLOAT_EQ(eye.RefraVisualAcuityMonoVL, c.MonoVL) << c.Text;
  }
  TEyeData eye;
  // The value 2 differs from the default 1, so the checks below tell an untouched eye from one
  // that was reset before the text was refused.
  eye.KeraTopograph = 2;
  EXPECT_THROW(eye.ExplodeOtherData("not json"), ERecordJsonError);
  EXPECT_EQ(eye.KeraTopograph, 2);
  // A number beyond a double is refused like any text that is not JSON, naming the member.
  try {
    eye.ExplodeOtherData(R"({"refravisualacuitymonovl":1e400})");
    ADD_FAILURE();
  } catch (const ERecordJsonError& e) {
    EXPECT_NE(std::string(e.what()).find("eye_other_data"), std::string::npos) << e.what();
  }
  EXPECT_EQ(eye.KeraTopograph, 2);
  // Nested far deeper than any other-data text, with a member after the deep one: refused, not a stack overflow.
  const std::string deep = R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"b":1})";
  EXPECT_THROW(eye.ExplodeOtherData(deep), ERecordJsonError);
  EXPECT_EQ(eye.KeraTopograph, 2);
  TEyeData left, right;
  EXPECT_THROW(ParseRecordJsonText(deep), ERecordJsonError);
  // A document of millions of values (a small packed file can unfold into one): refused before it is built.
  std::string many = "[0";
  // This makes 1,000,001 numbers in one flat array. Its nesting is a single level, so the depth
  // limit cannot be what refuses it.
  for (int i = 0; i < 1'000'000; ++i) many += ",0";
  EXPECT_THROW(ParseRecordJsonText(many + "]"), ERecordJsonError);
  EXPECT_EQ(ParseRecordJsonText(R"({"a":[1,2,3]})").at("a").size(), 3u);
  EXPECT_THROW(JsonTextToRecord(deep, left, right), ERecordJsonError);

  // Writing and reading have to agree with each other. The acuity that is not set goes out as the
  // text "null" and must come back as NaN.
  TEyeData set;
  set.KeraTopograph = 3;
  set.RefraScaleVP = 7;
  set.RefraVisualAcuityBinoVP = 0.8F;
  TEyeData back;
  back.ExplodeOtherData(set.ImplodedOtherDataText());
  EXPECT_EQ(back.KeraTopograph, 3);
  EXPECT_EQ(back.RefraScaleVP, 7);
  EXPECT_FLOAT_EQ(back.RefraVisualAcuityBinoVP, 0.8F);
  EXPECT_TRUE(std::isnan(back.RefraVisualAcuityMonoVL));
}

TEST_F(RecordJsonTest, ReaderTakesEveryJsonFormAndRefusesWhatIsNotJson) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  const std::string good = ServerShape(right.RecordToJson(left)).dump();
  const std::string name = R"("eye_previous_lens_name":)";
  const auto at = good.find(name) + name.size();
  // Finds the closing quote of the name by the comma after it. This works because the name from
  // Populate has no quote directly followed by a comma; a new name there must keep to that.
  const auto end = good.find("\",", at) + 1;
  // Puts raw JSON in place of the whole value, quotes included, so that a case can also supply
  // something that is not a string.
  auto withName = [&](const std::string& Json) { return good.substr(0, at) + Json + good.substr(end); };

  // Escapes, a surrogate pair, UTF-8 as it stands, blanks between tokens and an exponent where a float goes.
  {
    std::string text = withName(R"("a\"b\\c\/d\n\u00e9\ud83d\ude00 \t é")");
    const std::string spaced = " \n\t" + text + "\r\n ";
    TEyeData readLeft, readRight;
    JsonTextToRecord(spaced, readLeft, readRight);
    EXPECT_EQ(readLeft.OldName, "a\"b\\c/d\n\u00e9\U0001F600 \t \u00e9");
    std::string exponent = good;
    const std::string kf = R"("eye_k_flat":)";
    const auto from = exponent.find(kf) + kf.size();
    // 781E-2 is another spelling of 7.81, the value seed 1 gives the left eye, so only the
    // notation changes.
    exponent.replace(from, exponent.find(',', from) - from, "781E-2");
    JsonTextToRecord(exponent, readLeft, readRight);
    EXPECT_FLOAT_EQ(readLeft.KeraKf, 7.81F);
  }

  // Most entries put one malformed token where the left eye's lens name stands, and the rest spoil
  // the text as a whole. A raw tab inside a string is refused, although the escape \t was accepted
  // above. The 600 nested arrays exceed the depth limit even in a member that is otherwise
  // skipped.
  const std::pair<const char*, std::string> bad[] = {
      {"text after the value", good + "x"},
      {"two values", good + good},
      {"unterminated string", withName(R"("abc)")},
      {"unknown escape", withName(R"("a\qb")")},
      {"short unicode escape", withName(R"("\u00e")")},
      {"lone high surrogate", withName(R"("\ud83d")")},
      {"lone low surrogate", withName(R"("\ude00")")},
      {"control character", withName("\"a\tb\"")},
      {"invalid UTF-8", withName("\"a\xC3\"")},
      {"overlong UTF-8", withName("\"\xC0\xAF\"")},
      {"number with a leading zero", withName("01")},
      {"number ending in a point", withName("1.")},
      {"lone minus", withName("-")},
      {"bare word", withName("nul")},
      {"missing colon", withName(R"("x" "y")")},
      {"trailing comma", good.substr(0, good.size() - 1) + ",}"},
      {"empty text", ""},
      {"deep nesting in a member nobody reads",
       "{\"deep\":" + std::string(600, '[') + std::string(600, ']') + "," + good.substr(1)},
  };
  {
    // Nesting that stays within bounds in a member nobody reads is skipped.
    TEyeData readLeft, readRight;
    // Dropping the opening brace of the good text and writing a new one makes "deep" the first
    // member, so the reader has to get past it to reach the eyes.
    JsonTextToRecord("{\"deep\":" + std::string(100, '[') + std::string(100, ']') + "," + good.substr(1), readLeft,
                     readRight);
    EXPECT_EQ(readLeft.EyeId, 101);
  }
  for (const auto& [what, text] : bad) {
    TEyeData readLeft, readRight;
    readLeft.OldName = "kept";
    EXPECT_THROW(JsonTextToRecord(text, readLeft, readRight), ERecordJsonError) << what;
    EXPECT_EQ(readLeft.OldName, "kept") << what;
  }
}

TEST_F(RecordJsonTest, TextAndDocumentReadersShareOneDepthLimit) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  const ordered_json good = ServerShape(right.RecordToJson(left));

  // A member nobody reads, holding Levels nested arrays (the innermost empty): with the record object around
  // it, the deepest container with content is at depth Levels.
  auto nested = [](int Levels) {
    ordered_json value = ordered_json::array();
    ordered_json* inner = &value;
    // The loop starts at 1 because the outermost array exists already. The pointer stays valid, as
    // an array gets no further element after the one it now points to.
    for (int i = 1; i < Levels; ++i) inner = &inner->emplace_back(ordered_json::array());
    return value;
  };
  // 512 levels are the last accepted and 513 the first refused. 100000 shows that the check itself
  // copes with a depth at which plain recursion could exhaust the stack.
  for (const auto& [levels, readable] : {std::pair{512, true}, {513, false}, {100000, false}}) {
    ordered_json record = good;
    record["deep"] = nested(levels);
    TEyeData readLeft, readRight;
    readLeft.OldName = "kept";
    if (readable) {
      EXPECT_NO_THROW(JsonToRecord(record, readLeft, readRight)) << levels;
      EXPECT_EQ(readLeft.EyeId, 101);
    } else {
      EXPECT_THROW(JsonToRecord(record, readLeft, readRight), ERecordJsonError) << levels;
      EXPECT_EQ(readLeft.OldName, "kept");
    }
    if (levels <= 513) {  // the text form too (the deepest one is not written out: writing it recurses)
      TEyeData textLeft, textRight;
      if (readable)
        EXPECT_NO_THROW(JsonTextToRecord(record.dump(), textLeft, textRight)) << levels;
      else
        EXPECT_THROW(JsonTextToRecord(record.dump(), textLeft, textRight), ERecordJsonError) << levels;
    }
  }

  // Deep inside an eye object and inside a lens entry, through the one-eye reader as well.
  for (const char* member : {"eye_sphere", "lens"}) {
    ordered_json record = good;
    // The value of a lens entry lies two objects further down than an eye member, so the limit is
    // also tested along that path.
    if (std::string(member) == "lens")
      record["od"]["lens"]["model_id"]["V"] = nested(100000);
    else
      record["od"][member] = nested(100000);
    TEyeData readLeft, readRight, one;
    one.Position = 9;
    EXPECT_THROW(JsonToRecord(record, readLeft, readRight), ERecordJsonError) << member;
    EXPECT_THROW(ReadEyeJson(record.at("od"), "od", one, record), ERecordJsonError) << member;
    EXPECT_EQ(one.Position, 9);
  }
}

TEST_F(RecordJsonTest, ReaderEdgesOfTheJsonLibrary) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  const std::string good = ServerShape(right.RecordToJson(left)).dump();
  const std::string kf = R"("eye_k_flat":)";
  const auto from = good.find(kf) + kf.size();
  // Replaces the left eye's number up to the next comma with any spelling, including ones the
  // writer would never produce.
  auto withKf = [&](const std::string& Number) {
    return good.substr(0, from) + Number + good.substr(good.find(',', from));
  };

  // What the library would take but a record text never holds: a byte order mark, a number too small for a
  // double (it would read as 0).
  for (const std::string& text : {"\xEF\xBB\xBF" + good, withKf("1e-400"), withKf("0.5e-999")}) {
    TEyeData readLeft, readRight;
    EXPECT_THROW(JsonTextToRecord(text, readLeft, readRight), ERecordJsonError) << text.substr(0, 40);
  }
  // Zero in any form, a large integer as a float, a number too large for an integer.
  {
    TEyeData readLeft, readRight;
    // Zero times any power of ten is exactly zero, so this is accepted, while 1e-400 is refused
    // because it would silently turn into 0.
    JsonTextToRecord(withKf("0e-999"), readLeft, readRight);
    EXPECT_EQ(readLeft.KeraKf, 0);
    JsonTextToRecord(withKf("-0.0"), readLeft, readRight);
    EXPECT_EQ(readLeft.KeraKf, 0);
    // This is 2 to the power 64, one more than an unsigned 64-bit integer can hold. A float member
    // takes it as about 1.8446744e19.
    JsonTextToRecord(withKf("18446744073709551616"), readLeft, readRight);
    EXPECT_FLOAT_EQ(readLeft.KeraKf, 1.8446744e19F);
    ordered_json record = ordered_json::parse(good);
    // The largest unsigned 64-bit value does not fit the eye identifier and has to be refused, not
    // wrapped to some other number.
    record["og"]["eye_id"] = 18446744073709551615ULL;
    EXPECT_THROW(JsonToRecord(record, readLeft, readRight), ERecordJsonError);
  }

  // A document read as its text would be: bytes that are not UTF-8 become U+FFFD, a float with no number form
  // is null.
  ordered_json record = ordered_json::parse(good);
  // The byte C3 announces a two-byte character, but z cannot continue it. The byte alone is
  // replaced and z is kept. In a text the same kind of broken byte is refused, as the table of bad
  // texts shows.
  record["og"]["eye_previous_lens_name"] = "a\xC3z";
  record["og"]["eye_k_flat"] = std::numeric_limits<double>::infinity();
  TEyeData readLeft, readRight;
  JsonToRecord(record, readLeft, readRight);
  EXPECT_EQ(readLeft.OldName, "a\uFFFDz");
  EXPECT_TRUE(std::isnan(readLeft.KeraKf));
}

// A value of the text that no reader can hold names the eye and the member it sits in, for the record's row and
// the import's refusal.
TEST_F(RecordJsonTest, AnUnreadableValueNamesItsEyeAndMember) {
  // The golden record has the client's form without "record_print_date", whose absence is enough
  // for a refusal. The exception alone would therefore prove little; the place named in the
  // message shows that the unreadable value was found.
  const std::string golden = ReadFixture("fresh-record.json");
  // The first occurrence belongs to the right eye here, since the client writes "od" first. That
  // is why the expected places start with "od".
  auto replaced = [&](const std::string& From, const std::string& To) {
    std::string text = golden;
    const auto at = text.find(From);
    EXPECT_NE(at, std::string::npos) << From;
    return text.replace(at, From.size(), To);
  };
  // Where is the path the message must contain: the member names from the eye inwards, each in
  // quotes and joined by points.
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Where;
  };
  const std::vector<TCase> cases = {
      {"a lens value", replaced(R"("model_id":{"V":0,)", R"("model_id":{"V":1e400,)"), R"("od"."lens"."model_id"."V")"},
      {"an eye value", replaced(R"("eye_dvo":12,)", R"("eye_dvo":-1e999,)"), R"("od"."eye_dvo")"},
      {"the other data", replaced(R"(\"refrascalevl\":-1)", R"(\"refrascalevl\":1e400)"), R"("od"."eye_other_data")"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEyeData left, right;
    try {
      JsonTextToRecord(c.Text, left, right);
      ADD_FAILURE() << "read";
    } catch (const ERecordJsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Where), std::string::npos) << e.what();
    }
    if (std::string(c.Name) == "the other data") continue;  // a text value: the document itself parses
    // Parsing without filling any eye has to name the same place, because callers may stop at the
    // document.
    try {
      (void)ParseRecordJsonText(c.Text);
      ADD_FAILURE() << "parsed";
    } catch (const ERecordJsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Where), std::string::npos) << e.what();
    }
  }
}
