// Numbers the server is sent are taken only when they are what the member is: integers in range for ids,
// positions and foreign keys, singles within their range; anything else is an error that changes nothing.
#include "ServerMethodsFixture.h"

using nlohmann::ordered_json;

namespace {

class StrictNumbersTest : public ServerMethodsTest {};

// Json with one member's value replaced by Token as written, so that numbers the library would not write
// (2^63, 1e300, 1e400) travel as a client could send them.
std::string WithRawValue(ordered_json Json, const std::vector<std::string>& Path, const std::string& Token) {
  ordered_json* at = &Json;
  for (const auto& p : Path) at = &(*at)[p];
  *at = "@@raw@@";
  std::string text = Json.dump();
  text.replace(text.find("\"@@raw@@\""), 9, Token);
  return text;
}

const std::string P(RestPathPrefix);

}  // namespace

TEST_F(StrictNumbersTest, IntegersOutOfKindOrRangeAreRefusedAndChangeNothing) {
  const int64_t user = NewUser("Strict", "Anne");
  const int64_t wearer = NewWearer(user, "Léa", "Entier");
  const auto saved = NewRecord(wearer);
  const ordered_json userJson{{"id", user}, {"firstname", "Anne"}, {"lastname", "Changée"}};
  const ordered_json wearerJson{{"id", 0},
                                {"advisor_id", user},
                                {"wearer_firstname", "Léa"},
                                {"wearer_lastname", "Nouvelle"},
                                {"wearer_birthdate", "2001-02-03"},
                                {"wearer_notes", ""}};
  const ordered_json recordJson = SavedRecordJson(wearer, saved, 0);
  const ordered_json topography{{"topography_id", 0}, {"eye_id", saved["eye_id_R"]},
                                {"position", 0},      {"topography", "t"},
                                {"eye", "OD"},        {"topograph_id", 3}};
  struct Target {
    std::string Name, Method;
    ordered_json Json;
    std::vector<std::string> Member;
  };
  const std::vector<Target> targets{
      {"practitioner id", "InsertOrUpdateUser", userJson, {"id"}},
      {"wearer's practitioner", "InsertOrUpdateWearer", wearerJson, {"advisor_id"}},
      {"record id", "SetWearerRecord", recordJson, {"record_id"}},
      {"eye id", "SetWearerRecord", recordJson, {"og", "eye_id"}},
      {"eye integer member", "SetWearerRecord", recordJson, {"od", "eye_eyelid_tone"}},
      {"follow-up", "SetWearerRecord", recordJson, {"od", "eyes_lens_number"}},
      {"topography eye", "InsertOrUpdateTopography", topography, {"eye_id"}},
      {"topography position", "InsertOrUpdateTopography", topography, {"position"}},
  };
  const std::string before = DatabaseDigest(*Shared->Database());
  for (const auto& t : targets)
    for (const std::string token : {"1.9", "-0.5", "9223372036854775808", "1e300", "\"7\"", "true"}) {
      SCOPED_TRACE(t.Name + " = " + token);
      const auto answer = C().RawPath(rvPost, P + "%22" + t.Method + "%22", WithRawValue(t.Json, t.Member, token));
      const ordered_json body = ordered_json::parse(answer.Body);
      const ordered_json& error = answer.Status == 200 ? body["result"][0] : body;
      ASSERT_TRUE(error.contains("error")) << answer.Status << " " << answer.Body;
      const std::string text = error["error"].get<std::string>();
      EXPECT_NE(text.find(t.Member.back()), std::string::npos) << text;
      EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
    }
  EXPECT_EQ(DatabaseDigest(*Shared->Database()), before);
  // The largest integer is still taken as one.
  auto largest = userJson;
  largest["id"] = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(Call("InsertOrUpdateUser", {largest}), (ordered_json{{"user_id", std::numeric_limits<int64_t>::max()}}));
}

TEST_F(StrictNumbersTest, SinglesBeyondTheirRangeAndUnreadableNumbersAreRefused) {
  const int64_t user = NewUser("Strict", "Bruno");
  const int64_t wearer = NewWearer(user, "Léo", "Réel");
  const auto saved = NewRecord(wearer);
  const std::string before = DatabaseDigest(*Shared->Database());
  const ordered_json record = SavedRecordJson(wearer, saved, 0);
  for (const std::string token : {"1e39", "-1e39", "1e300"}) {
    SCOPED_TRACE(token);
    const auto answer =
        C().RawPath(rvPost, P + "%22SetWearerRecord%22", WithRawValue(record, {"og", "eye_sphere"}, token));
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    const std::string error = ordered_json::parse(answer.Body)["result"][0].value("error", "");
    EXPECT_NE(error.find("eye_sphere"), std::string::npos) << answer.Body;
    EXPECT_NE(error.find("single-precision"), std::string::npos) << answer.Body;
  }
  EXPECT_EQ(DatabaseDigest(*Shared->Database()), before);
  // A number the reader cannot hold is malformed JSON, in our own words.
  const auto answer =
      C().RawPath(rvPost, P + "%22SetWearerRecord%22", WithRawValue(record, {"og", "eye_sphere"}, "1e400"));
  EXPECT_EQ(answer.Status, 400) << answer.Body;
  const std::string error = ordered_json::parse(answer.Body).at("error").get<std::string>();
  EXPECT_TRUE(error.starts_with("malformed JSON")) << error;
  EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  EXPECT_EQ(DatabaseDigest(*Shared->Database()), before);
  // The edge of the range is kept, and read back.
  auto edge = record;
  edge["og"]["eye_sphere"] = 3.0e38;
  ASSERT_FALSE(Call("SetWearerRecord", {edge}).contains("error"));
  EXPECT_FLOAT_EQ(Call("GetWearerRecord", {saved["record_id"], 0})["og"]["eye_sphere"].get<float>(), 3.0e38f);
  // A whole-number column stored as a real reads back as 12.0; saved again as read, it is taken, a fraction is not.
  auto whole = edge;
  whole["og"]["eye_glass_eye_distance"] = 12.0;
  EXPECT_FALSE(Call("SetWearerRecord", {whole}).contains("error"));
  whole["og"]["eye_glass_eye_distance"] = 12.5;
  EXPECT_NE(Call("SetWearerRecord", {whole}).value("error", "").find("eye_glass_eye_distance"), std::string::npos);
}
