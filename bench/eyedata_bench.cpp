// Eye data figures: writing and reading back the record JSON of a fully populated record (target 0.3 ms), and
// the validity check plus the result text of a lens (target 0.1 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "FakeClientServices.h"
#include "UnitClientServices.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitLens.h"

namespace {

// The client's answers as the rules see them, the optional parameters shown; no server behind them.
struct TBenchServices : FakeClientServices {
  // These settings take effect only while a TClientServicesScope has the object installed, so the
  // two lens checks open that scope before they create their eye.
  TBenchServices() {
    Preferences.OptionalParameters = true;
    RecordOpen = false;
  }
};

// Every field and every known key set: about 260 lens values per eye.
void Populate(TEyeData& Eye, int Seed, TEyeSide Side) {
  // The seed keeps the two eyes of a record apart: seed 1 gives EyeId 101 and a sphere of -3.25,
  // seed 2 gives 102 and -4.25. The user, wearer and record ids stay the same, since both eyes
  // belong to one record.
  const float s = static_cast<float>(Seed);
  Eye.EyeSide = Side;
  Eye.KeraTopograph = 2;
  Eye.EyeId = 100 + Seed;
  Eye.UserId = 7;
  Eye.WearerId = 42;
  Eye.RecordId = 1234;
  Eye.Position = 3;
  Eye.RefraSPH = -2.25F - s;
  Eye.RefraCYL = -0.75F;
  Eye.RefraAXE = 175;
  Eye.RefraADD = 1.5F;
  Eye.RefraScaleVL = 1;
  Eye.RefraVisualAcuityMonoVL = 0.8F;
  Eye.KeraKf = 7.81F;
  Eye.KeraEf = 0.52F;
  Eye.KeraAxe = 5;
  Eye.KeraKs = 7.61F;
  Eye.KeraEs = 0.45F;
  Eye.BioCor = 11.7F;
  Eye.BioDHIV = 11.9F;
  Eye.BioEylidTone = 2;
  Eye.OldName = "Ancienne lentille";
  Eye.OldRO = 7.9F;
  Eye.OldOmega = 9.6F;
  // One counter runs through the three loops, so numbering carries on from the floats to the
  // integers and then the texts. With seed 1 the first float is 1 + 1/3 and the third is 2. These
  // are running numbers rather than a plausible lens: they suit the JSON figures, not the validity
  // check.
  int i = 0;
  for (std::string_view key : EyeFloatKeys) Eye.SetDataFloat(key, s + static_cast<float>(++i) / 3);
  for (std::string_view key : EyeIntegerKeys) Eye.SetDataInteger(key, ++i);
  for (std::string_view key : EyeTextKeys) Eye.SetDataText(key, "texte " + std::to_string(++i));
}

// The record level as the server answers it, around the eye objects the client wrote.
std::string ServerShape(const TEyeData& Left, const TEyeData& Right) {
  // One call on the right eye, given the left, yields both eye objects and the shared ids. The
  // at() calls below throw if a key is absent, so a renamed key stops the run instead of
  // shortening the text.
  const nlohmann::ordered_json written = Right.RecordToJson(Left);
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["record_id"] = written.at("record_id");
  record["wearer_id"] = written.at("wearer_id");
  record["record_name"] = "";
  record["record_creation_date"] = "05/03/2019";
  record["record_print_date"] = "";
  record["record_export_date"] = "";
  // The one id whose key differs between the two shapes: written as user_id, answered as
  // advisor_id.
  record["advisor_id"] = written.at("user_id");
  record["og"] = written.at("og");
  record["od"] = written.at("od");
  return record.dump();
}

// The text read is not the one just written: the answer has another record level, so it is built
// once, untimed, and each round adds one write to one read.
void BM_RecordJsonWriteAndRead(benchmark::State& State) {
  LensCatalog.Load();
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  const std::string answer = ServerShape(left, right);
  // Created outside the loop, so their construction is not timed and every round after the first
  // overwrites eyes already filled.
  TEyeData readLeft(true), readRight(true);
  for (auto _ : State) {
    std::string text = right.RecordToJsonText(left);
    benchmark::DoNotOptimize(text);
    JsonTextToRecord(answer, readLeft, readRight);
    benchmark::ClobberMemory();
  }
  // Size of the answer that is read, not of the text written.
  State.counters["bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(BM_RecordJsonWriteAndRead)->Unit(benchmark::kMicrosecond);

void BM_RecordJsonWrite(benchmark::State& State) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  for (auto _ : State) {
    // A new string each round, so its allocation and release are part of the figure.
    std::string text = right.RecordToJsonText(left);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RecordJsonWrite)->Unit(benchmark::kMicrosecond);

// Same seeds and same answer as the combined case, so the two can be compared directly.
void BM_RecordJsonRead(benchmark::State& State) {
  LensCatalog.Load();
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  const std::string answer = ServerShape(left, right);
  TEyeData readLeft(true), readRight(true);
  for (auto _ : State) {
    JsonTextToRecord(answer, readLeft, readRight);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RecordJsonRead)->Unit(benchmark::kMicrosecond);

// A rigid toric lens with optional parameters (the longest rigid check) and its order text.
void BM_IsLensValidAndStrResultRigid(benchmark::State& State) {
  LensCatalog.Load();
  TBenchServices services;
  // Declared before the scope so that it is destroyed after it; the eye, declared last, goes
  // first.
  TClientServicesScope scope(services);
  TEyeData eye;
  eye.SetDataInteger("model_id", lmQuorelDSTE);
  eye.KeraAxe = 5;
  eye.KeraKf = 7.8F;
  eye.KeraKs = 7.7F;
  eye.KeraEf = 0.5F;
  eye.KeraEs = 0.45F;
  eye.RefraADD = 2;
  eye.UpdateAdjustKeratometry(true);
  // The first element fixes the list's type and the bare braces after it rely on that, so one
  // element must keep its explicit std::pair if the list is reordered.
  for (auto [key, value] : {std::pair{"r0", 7.8F},
                            {"diameter", 9.5F},
                            {"sphere", -2.25F},
                            {"cylinder", -1.25F},
                            {"axeext", 180.0F},
                            {"add", 2.0F},
                            {"r1Optional", 0.1F},
                            {"HVIOptional", -0.2F}})
    eye.SetDataFloat(key, value);
  // Kept outside the loop so the last verdict reaches the "valid" counter. A 0 there means the
  // figure was taken on a rejected lens; the text is produced either way.
  bool valid = false;
  for (auto _ : State) {
    valid = eye.IsLensValid();
    std::string text = eye.StrResult(rPrint, false);
    benchmark::DoNotOptimize(text);
  }
  State.counters["valid"] = valid ? 1 : 0;
}
BENCHMARK(BM_IsLensValidAndStrResultRigid)->Unit(benchmark::kMicrosecond);

void BM_IsLensValidAndStrResultOrthoK(benchmark::State& State) {
  LensCatalog.Load();
  TBenchServices services;
  TClientServicesScope scope(services);
  TEyeData eye;
  eye.SetDataInteger("model_id", lmVOKM);
  eye.SetDataInteger("Geometry", 0);
  eye.KeraAxe = 5;
  eye.KeraKf = 7.8F;
  eye.KeraKs = 7.6F;
  eye.KeraEf = 0.5F;
  eye.KeraEs = 0.45F;
  eye.UpdateAdjustKeratometry(true);
  // These values belong together with the keratometry above; after changing one, check that the
  // counter still reports 1.
  for (auto [key, value] : {std::pair{"CZ", 7.79F},
                            {"CZs", 7.58F},
                            {"M", 3.31F},
                            {"A", 0.88F},
                            {"PZ", 7.85F},
                            {"PZs", 7.6F},
                            {"diameter", 10.6F},
                            {"ZOF", 5.4F},
                            {"ZOS", 5.2F}})
    eye.SetDataFloat(key, value);
  bool valid = false;
  for (auto _ : State) {
    valid = eye.IsLensValid();
    std::string text = eye.StrResult(rPrint, false);
    benchmark::DoNotOptimize(text);
  }
  State.counters["valid"] = valid ? 1 : 0;
}
BENCHMARK(BM_IsLensValidAndStrResultOrthoK)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The floor of the read: the JSON library's event parser over the same text, doing nothing with the events.
struct NullSax : nlohmann::json_sax<nlohmann::ordered_json> {
  // Returning true tells the parser to carry on; false from any handler would end the parse early
  // and make the floor too low.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// Parses the same text as BM_RecordJsonRead, so the gap between the two figures is what filling
// the eyes costs beyond parsing.
void BM_JsonLibraryEventsOnly(benchmark::State& State) {
  TEyeData left, right;
  Populate(left, 1, esLeft);
  Populate(right, 2, esRight);
  const std::string answer = ServerShape(left, right);
  for (auto _ : State) {
    NullSax sax;
    benchmark::DoNotOptimize(nlohmann::ordered_json::sax_parse(answer.begin(), answer.end(), &sax));
  }
}
BENCHMARK(BM_JsonLibraryEventsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
