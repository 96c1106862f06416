// Data-module methods whose failure paths only a failing statement reaches: a trigger makes one fail.
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "UnitDModData.h"

using nlohmann::ordered_json;

namespace {

class ServerMethodsDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Data.InitializeDatasource().Status, isOpened);
    User = Data.InsertOrUpdateUser({{"id", 0}, {"lastname", "L"}, {"firstname", "F"}}).at("user_id");
    Wearer = Data.InsertOrUpdateWearer({{"id", 0}, {"advisor_id", User}}).at("wearer_id");
    ordered_json eye{{"eye_id", 0},
                     {"eye_keratometry_note", ""},
                     {"eye_previous_lens_brand", ""},
                     {"eye_previous_lens_note", ""},
                     {"eye_previous_lens_name", ""},
                     {"eye_other_data", ""},
                     {"eye_distant_dominant", false},
                     {"eye_eyelid_tone", -1},
                     {"eye_glass_eye_distance", 0},
                     {"eyes_lens_number", 1},
                     {"lens", {{"model_id", {{"V", 1}, {"T", "I"}}}}}};
    for (const char* f : {"eye_sphere",
                          "eye_cylinder",
                          "eye_cylinder_axe",
                          "eye_addition",
                          "eye_k_flat",
                          "eye_k_flat_axe",
                          "eye_k_flat_excentricity",
                          "eye_k_steep",
                          "eye_k_steep_excentricity",
                          "eye_eyelid_aperture",
                          "eye_pupil_diameter",
                          "eye_cornea_diameter",
                          "eye_dhiv",
                          "eye_lower_pupil_height",
                          "eye_upper_eyelid_overlap",
                          "eye_lower_eyelid_overlap",
                          "eye_previous_lens_bend_radius_flat",
                          "eye_previous_lens_bend_radius_steep",
                          "eye_previous_lens_diameter",
                          "eye_previous_lens_sphere",
                          "eye_previous_lens_cylinder",
                          "eye_previous_lens_addition",
                          "eye_previous_lens_cylinder_axe",
                          "eye_dvo"})
      eye[f] = nullptr;
    ordered_json record{{"record_id", 0}, {"wearer_id", Wearer}, {"record_name", "R"}};
    record["og"] = eye;
    record["og"]["eye_eye"] = "og";
    record["od"] = eye;
    record["od"]["eye_eye"] = "od";
    Saved = Data.SetWearerRecord(record);
    ASSERT_FALSE(Saved.contains("error")) << Saved.dump();
    const auto t = Data.InsertOrUpdateTopography({{"topography_id", 0},
                                                  {"eye_id", Saved["eye_id_R"]},
                                                  {"position", 1},
                                                  {"topography", "old"},
                                                  {"eye", "OD"},
                                                  {"topograph_id", 3}});
    ASSERT_TRUE(t.contains("topography_id")) << t.dump();
  }
  int64_t Count(const std::string& sql) { return Data.FDConnection1().QueryInt(sql); }

  TTempFolder Folder;
  TDModData Data{Folder.Path.string(), {}};
  int64_t User = 0, Wearer = 0;
  ordered_json Saved;
};

}  // namespace

TEST_F(ServerMethodsDataTest, FailedTopographyInsertKeepsTheOldOne) {
  Data.FDConnection1().Execute(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON topographies WHEN NEW.topography = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto answer = Data.InsertOrUpdateTopography({{"topography_id", 0},
                                                     {"eye_id", Saved["eye_id_R"]},
                                                     {"position", 1},
                                                     {"topography", "boom"},
                                                     {"eye", "OD"},
                                                     {"topograph_id", 3}});
  EXPECT_EQ(answer, (ordered_json{{"error", "refused"}}));
  EXPECT_EQ(Data.LoadTopography(Saved["eye_id_R"], 1)["topography"], "old");
  EXPECT_FALSE(Data.FDConnection1().InTransaction());
}

TEST_F(ServerMethodsDataTest, DeleteFollowUpIsAllOrNothing) {
  Data.FDConnection1().Execute(
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON topographies BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto answer = Data.DeleteFollowUp(Saved["record_id"], 1);
  EXPECT_EQ(answer, (ordered_json{{"error", "refused"}}));
  EXPECT_EQ(Count("SELECT count(*) FROM eyes_lens WHERE eyes_lens_number = 1"), 2) << "the lens values stay";
  EXPECT_EQ(Count("SELECT count(*) FROM topographies"), 1);
  Data.FDConnection1().Execute("DROP TRIGGER refuse");
  EXPECT_EQ(Data.DeleteFollowUp(Saved["record_id"], 1), (ordered_json{{"success", true}}));
  EXPECT_EQ(Count("SELECT count(*) FROM eyes_lens WHERE eyes_lens_number = 1"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM topographies"), 0);
}

TEST_F(ServerMethodsDataTest, CaughtFailuresLeaveNoTransactionOpen) {
  Data.FDConnection1().Execute(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON eyes_lens BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ordered_json record = Data.GetWearerRecord(Saved["record_id"], 1);
  record["og"]["lens"] = {{"x", {{"V", 1}, {"T", "I"}}}};
  const auto answer = Data.SetWearerRecord(record);
  EXPECT_EQ(answer["error"], "SetWearerRecord: refused");
  EXPECT_EQ(answer["eye_id_L"], Saved["eye_id_L"]);
  EXPECT_FALSE(Data.FDConnection1().InTransaction());
  EXPECT_EQ(Count("SELECT count(*) FROM eyes_lens WHERE eyes_lens_number = 1"), 2) << "the old values stay";
}
