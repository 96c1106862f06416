// Uses of a topography: colour maps, the keratometry grid files and the library call, the record import object.

#include "TopographyFixtures.h"
#include "UnitCallEcc.h"
#include "UnitCompress.h"
#include "FakeClientServices.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitFileInfos.h"
#include "UnitEyeValues.h"
#include "UnitTranslations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Keeps each message with its type in the order shown and answers no to every question, so no test
// waits for a user.
class TRecordingDialogs : public IDialogs {
 public:
  std::vector<std::pair<std::string, TMsgDlgType>> Shown;
  void ShowMessage(const std::string& Text, TMsgDlgType Type) override { Shown.emplace_back(Text, Type); }
  bool AskYesNo(const std::string&) override { return false; }
};

// Each test gets its own temporary folder (TMPDIR) and records the dialogs it shows.
class TopographyUses : public ::testing::Test {
 protected:
  fs::path Tmp;
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> Previous;
  // Empty when TMPDIR was not set; TearDown relies on that to choose between unsetting and
  // restoring it.
  std::string OldTmp;

  void SetUp() override {
    // The process id and the test name keep tests running side by side out of each other's
    // folders. The path must be worked out before TMPDIR is changed, because temp_directory_path
    // reads that variable.
    Tmp = fs::temp_directory_path() / ("tessalune-uses-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Tmp);
    // Copied into a string at once, since the pointer from getenv may no longer be valid after
    // setenv.
    if (const char* t = std::getenv("TMPDIR")) OldTmp = t;
    ::setenv("TMPDIR", Tmp.c_str(), 1);
    Previous = SetDialogs(Dialogs);
  }
  void TearDown() override {
    // The dialogs, the library folder and TMPDIR outlive the fixture, so each is reset here;
    // otherwise a later test would inherit this one's settings.
    SetDialogs(Previous);
    SetDefaultKeratometryFolder("");
    if (OldTmp.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", OldTmp.c_str(), 1);
    fs::remove_all(Tmp);
  }
  // Counts regular files at any depth and ignores folders, so 0 means that the code under test
  // removed every temporary file it wrote.
  std::size_t FilesLeft() const {
    std::size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(Tmp)) n += e.is_regular_file();
    return n;
  }
};

// Grid cells are integers in units of 0.00001, so a G of 30 is stored as 3000000.
std::unique_ptr<TEyeValues> UniformIroc(double G) {
  auto v = std::make_unique<TEyeValues>();
  v->Iroc.fill(std::int32_t(std::lround(G * 100000)));
  return v;
}

// Turns a pixel back into its palette index, which makes a failed expectation readable. Gives -1
// when the colour is not one of the 26 in the palette.
int ColourAt(const TRgbaImage& Image, int X, int Y) {
  for (int i = 0; i < 26; ++i)
    if (MapPaletteColor(i) == Image.Pixel(X, Y)) return i;
  return -1;
}

// A synthetic cornea for the library: conic sections of the given apical radius and eccentricity,
// rings 0.15 mm apart.
void FillCornea(TEyeValues& V, double R0, double E) {
  // p is the shape factor of the conic, 0.75 for an eccentricity of 0.5. The sagitta formula below
  // has no division by zero at the centre and needs R0 * R0 >= p * r * r. With R0 = 7.8 the
  // outermost ring, r = 4.95, gives a height of about 1.71, so the root stays real.
  double p = 1 - E * E;
  for (int k = 0; k < 256; ++k)
    for (int n = 0; n < 34; ++n) {
      double r = n * 0.15;
      double z = r * r / (R0 + std::sqrt(R0 * R0 - p * r * r));
      // Radius takes the ring's distance from the axis, not a radius of curvature. Both grids run
      // ring by ring within a semi-meridian, hence 34 * k + n.
      V.Radius[34 * k + n] = std::int32_t(std::lround(r * 100000));
      V.Heights[34 * k + n] = std::int32_t(std::lround(z * 100000));
    }
}

}  // namespace

TEST(TopographyMap, ColourBands) {
  struct Case {
    double G;
    int FirstFitting;
    int Difference;
  };
  // The same value goes through both scales. The difference index comes out as 14 minus the value
  // rounded half to even, held within 0 to 25: 11.5 and 12.5 both round to 12 and give 2, -1.5
  // rounds to -2 and gives 16, and -12 would give 26 but stops at 25. The values 100 and
  // DifferenceNoData get 25 instead of the 0 that 98.1 gets.
  const Case cases[] = {
      {43.5, 15, 0},  {11.5, 25, 2},
      {98.0, 1, 0},   {98.1, 0, 0},
      {0, 25, 14},    {0.5, 25, 14},
      {-0.5, 25, 14}, {-11, 25, 25},
      {14, 24, 0},    {13.5, 24, 0},
      {12.5, 24, 2},  {-12, 25, 25},
      {100, 0, 25},   {DifferenceNoData, 0, 25},
      {42.25, 16, 0}, {53.46, 9, 0},
      {-1.5, 25, 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstFittingColorIndex(c.G), c.FirstFitting) << c.G;
    EXPECT_EQ(DifferenceColorIndex(c.G), c.Difference) << c.G;
  }
  EXPECT_EQ(MapPaletteColor(0), 0xFFECE8F7u);
  EXPECT_EQ(MapPaletteColor(25), 0xFF020028u);
}

TEST(TopographyMap, PixelsToSemiMeridians) {
  // Right of the centre lies semi-meridian 255 (the angle pi maps to 256, clamped), above it 64, left 128, below 192.
  struct Case {
    int X, Y, SemiMeridian;
  };
  const Case cases[] = {{300, 248, 255}, {248, 200, 64}, {200, 248, 128}, {248, 300, 192}};
  for (const auto& c : cases) {
    // One semi-meridian is set to 60 on a background of 30, so a pixel shows colour 8 only if the
    // picture maps it to exactly that semi-meridian. Image rows grow downwards, which is why y =
    // 200 lies above the centre.
    auto v = UniformIroc(30);                                                 // colour 21
    for (int n = 0; n < 34; ++n) v->Iroc[34 * c.SemiMeridian + n] = 6000000;  // colour 8
    TRgbaImage image = v->GetPicture(496, false, v->Iroc);
    EXPECT_EQ(ColourAt(image, c.X, c.Y), 8) << c.SemiMeridian;
  }
  auto v = UniformIroc(30);
  for (int n = 0; n < 34; ++n) v->Iroc[n] = 6000000;  // semi-meridian 0 is not what the right of the centre shows
  EXPECT_EQ(ColourAt(v->GetPicture(496, false, v->Iroc), 300, 248), 21);
}

TEST(TopographyMap, DiscOfThirtyThreeRingsAndItsCorners) {
  auto v = UniformIroc(30);
  TRgbaImage first = v->GetPicture(496, false, v->Iroc);
  TBlocks earlier;
  // 29.50 everywhere, so the difference to the uniform 30 is +0.5, a tie that shows which way the
  // rounding goes.
  earlier.fill(2950000);
  TRgbaImage diff = v->GetPicture(496, true, earlier);
  ASSERT_EQ(first.Width(), 496);
  ASSERT_EQ(first.Height(), 496);
  // 33 rings of 496 / 68 pixels: 240.7 pixels from the centre.
  EXPECT_EQ(ColourAt(first, 248 + 240, 248), 21);
  EXPECT_EQ(ColourAt(first, 248 + 241, 248), 25);
  EXPECT_EQ(ColourAt(diff, 248 + 240, 248), 14);  // +0.5 rounds to the even 14
  EXPECT_EQ(ColourAt(diff, 248 + 241, 248), 25);
  // The corners are about 350 pixels from the centre, well outside the disc, and must get the
  // no-data colour in both kinds of picture.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{495, 0}, std::pair{0, 495}, std::pair{495, 495}}) {
    EXPECT_EQ(ColourAt(first, x, y), 25);
    EXPECT_EQ(ColourAt(diff, x, y), 25);
  }
  // A size of 0 gives an empty image rather than an error.
  EXPECT_TRUE(v->GetPicture(0, false, v->Iroc).IsEmpty());
}

TEST(TopographyMap, OuterRingsWithoutDataAndNegativeValues) {
  auto v = UniformIroc(30);
  // Ring 20 is left as the last one with a positive value. The rings after it hold both a 0 and
  // negative values, so both kinds of empty cell are tried.
  for (int k = 0; k < 256; ++k) {
    v->Iroc[34 * k + 10] = -3000000;  // inside the measured zone: drawn with its absolute value
    for (int n = 21; n < 34; ++n)
      v->Iroc[34 * k + n] = n == 25 ? 0 : -3000000;  // beyond the last positive ring: no data
  }
  TRgbaImage image = v->GetPicture(496, false, v->Iroc);
  // One ring is 496 / 68, about 7.29 pixels wide, so 73 pixels from the centre fall in ring 10 and
  // 197 in ring 27.
  int ring10 = 248 + 73, ring27 = 248 + 197;
  EXPECT_EQ(ColourAt(image, ring10, 248), 21);
  EXPECT_EQ(ColourAt(image, ring27, 248), 25);

  // A difference needs both cells: where the first fitting has no data it is the marker.
  TBlocks earlier;
  earlier.fill(3000000);
  // The earlier map is empty from ring 15 on. The pixel at 146 lies in ring 20, where the newer
  // map still holds 30, so only the missing earlier value can turn it into 25.
  for (int k = 0; k < 256; ++k)
    for (int n = 15; n < 34; ++n) earlier[34 * k + n] = 0;
  TRgbaImage diff = v->GetPicture(496, true, earlier);
  EXPECT_EQ(ColourAt(diff, ring10, 248), 14);  // |-30| - 30 = 0
  EXPECT_EQ(ColourAt(diff, 248 + 146, 248), 25);
}

TEST_F(TopographyUses, GridFileBytes) {
  TBlocks grid{};
  // Cells are written divided by 100000 with four decimals, right-aligned in nine characters:
  // 785000 becomes 7.8500 and -12 becomes -0.0001. Cell 34 is the first of the second
  // semi-meridian and so must open the second line.
  grid[0] = 785000;
  grid[1] = -12;
  grid[34] = 100000;
  std::string text = DATFileText(grid);
  EXPECT_EQ(text.rfind("   7.8500,  -0.0001,   0.0000,", 0), 0u);
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  // getline removes the line feed, so a carriage return left at the end shows that lines end in CR
  // LF. A line holds 34 numbers and 33 commas, with none after the last number.
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.back(), '\r');
    EXPECT_NE(line[line.size() - 2], ',');
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 33);
    if (count == 1) {
      EXPECT_EQ(line.rfind("   1.0000,", 0), 0u);
    }
    ++count;
  }
  EXPECT_EQ(count, 256);

  std::string path = TEyeValues::SaveArrayToDATFile(grid);
  // The file must lie in the folder that SetUp put into TMPDIR.
  EXPECT_TRUE(path.rfind(Tmp.string(), 0) == 0) << path;
  EXPECT_EQ(fs::path(path).filename().string().rfind("tmp", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read or write the file, since it holds examination data.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Opened as binary so that the line ends are compared byte for byte with the text.
  std::ifstream in(path, std::ios::binary);
  std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, text);
  fs::remove(path);
}

TEST_F(TopographyUses, KeratometryOfAMedmontTopographyIsItsOwn) {
  // This source brings its own keratometry, taken over from the patient fields. The library folder
  // does not exist, so any attempt to use the library would fail and show a dialog.
  auto v = MakePatternedTopography(toMedmont);
  SetDefaultKeratometryFolder((Tmp / "nowhere").string());
  float theta, kf, ks, ef, es;
  // False comes here with filled outputs and no message, so a caller cannot take the return value
  // alone as a sign that there is no keratometry.
  EXPECT_FALSE(v->CalculateKeratometry(3, theta, kf, ks, ef, es));
  EXPECT_EQ(theta, 172);
  EXPECT_EQ(kf, 43.25f);
  EXPECT_EQ(ks, 44.125f);
  EXPECT_EQ(ef, 0.55f);
  EXPECT_EQ(es, -0.125f);
  EXPECT_TRUE(Dialogs->Shown.empty());
}

TEST_F(TopographyUses, KeratometryThroughTheLibrary) {
  auto v = std::make_unique<TEyeValues>();
  v->Source = toTms4;
  FillCornea(*v, 7.8, 0.5);
  // Starting from 9 proves that a failed call writes the zeros itself instead of leaving the
  // outputs as they were.
  float theta = 9, kf = 9, ks = 9, ef = 9, es = 9;

  // No library: the error text, False, the outputs 0, and no temporary file left.
  SetDefaultKeratometryFolder((Tmp / "nowhere").string());
  EXPECT_FALSE(v->CalculateKeratometry(1, theta, kf, ks, ef, es));
  EXPECT_EQ(kf + ks + ef + es + theta, 0);
  ASSERT_EQ(Dialogs->Shown.size(), 1u);
  EXPECT_EQ(Dialogs->Shown[0].first, "Calcul de kératométrie impossible.");
  EXPECT_EQ(Dialogs->Shown[0].second, TMsgDlgType::mtInformation);
  EXPECT_EQ(FilesLeft(), 0u);

  // Our library computes it.
  SetDefaultKeratometryFolder(TESSALUNE_DIST_DIR);
  EXPECT_TRUE(v->CalculateKeratometry(1, theta, kf, ks, ef, es));
  // The result is in dioptres and 337.5 / kf turns it into millimetres: a radius of 7.8
  // corresponds to about 43.27.
  EXPECT_NEAR(337.5 / kf, 7.8, 0.01);
  EXPECT_NEAR(ef, 0.5, 0.02);
  EXPECT_EQ(FilesLeft(), 0u);

  // A library that fails (here: a topography without data) is reported, not passed on as a result.
  v->Heights.fill(0);
  EXPECT_FALSE(v->CalculateKeratometry(1, theta, kf, ks, ef, es));
  EXPECT_EQ(kf, 0);
  // Two messages in all, one from each failure; the successful call in between added none.
  EXPECT_EQ(Dialogs->Shown.size(), 2u);
  EXPECT_EQ(FilesLeft(), 0u);
}

namespace {

// Answers the import's questions from fixed data and checks that it asks for the right table and
// user. Tests replace Columns or User to play a bad answer.
class TFakeSources : public IImportJSONSources {
 public:
  nlohmann::ordered_json Columns = nlohmann::ordered_json::array();
  // The user covers three cases: a number where the import writes text, a null, and fields such as
  // the mail address that are missing altogether.
  nlohmann::ordered_json User = {
      {"firstname", "Anne"}, {"lastname", "Martin"}, {"city", "Lyon"}, {"VOK", 1}, {"phone", nullptr}};
  nlohmann::ordered_json TableStructure(const std::string& Name) override {
    EXPECT_EQ(Name, "eyes");
    return Columns;
  }
  nlohmann::ordered_json UserData(std::int32_t UserId) override {
    EXPECT_EQ(UserId, 17);
    return User;
  }
  std::string NewEyeOtherData(TTopographs Kera) override { return "{\"KeraTopograph\":" + std::to_string(Kera) + "}"; }
  std::string ProgramVersion() override { return "1.0.0.7"; }

  TFakeSources() {
    // The type code decides what a column gets when the import has nothing for it; the tests
    // expect an empty text for 1 and 39, 0 for 14, false for 5 and 1 for 15. eye_eyelid_tone and
    // eye_dvo share their codes with other columns but have starting values of their own, -1 and
    // 12.
    const std::pair<const char*, int> columns[] = {{"eye_id", 14},
                                                   {"eye_eye", 1},
                                                   {"eye_other_data", 39},
                                                   {"eye_k_flat", 6},
                                                   {"eye_k_steep", 6},
                                                   {"eye_k_flat_axe", 3},
                                                   {"eye_k_flat_excentricity", 6},
                                                   {"eye_k_steep_excentricity", 6},
                                                   {"eye_eyelid_tone", 3},
                                                   {"eye_dvo", 6},
                                                   {"eye_code", 1},
                                                   {"eye_done", 5},
                                                   {"eye_count", 3},
                                                   {"eye_note", 39},
                                                   {"eye_blob", 15}};
    for (auto [name, type] : columns) Columns.push_back({{"FieldName", name}, {"FieldType", type}, {"DataSize", 4}});
  }
};

// ordered_json keeps the insertion order, so comparing this list checks the order of the keys as
// well as their presence. J must be an object, because array elements have no key.
std::vector<std::string> Keys(const nlohmann::ordered_json& J) {
  std::vector<std::string> keys;
  for (auto it = J.begin(); it != J.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace

TEST_F(TopographyUses, ImportObjectAroundALeftEyeTopography) {
  auto v = MakePatternedTopography(toMedmont);  // OS, keratometry from the examination
  TFakeSources sources;
  auto result = v->AsImportJSON(17, sources);
  ASSERT_TRUE(result.has_value());
  const auto& j = *result;
  EXPECT_EQ(Keys(j), (std::vector<std::string>{"commentaire", "record", "wearer", "user", "eyer", "eyel", "topos_left",
                                               "topos_right", "eye_lens_right", "eye_lens_left", "version"}));
  EXPECT_EQ(Keys(j["record"]),
            (std::vector<std::string>{"record_id", "wearer_id", "record_name", "record_creation_date", "record_notes",
                                      "record_print_date", "record_export_date"}));
  EXPECT_EQ(j["wearer"]["advisor_id"], 17);
  EXPECT_EQ(j["wearer"]["wearer_lastname"], "Dupont & Fils <Hélène>");
  EXPECT_EQ(j["wearer"]["wearer_birthdate"], FormatDateTime("dd/mm/yyyy", EncodeDate(1975, 4, 23)));
  EXPECT_TRUE(j["wearer"]["current_user"].is_null());
  // All 20 fields are present although the source supplied only five; those it lacks are filled
  // with an empty text, just like the null phone.
  EXPECT_EQ(j["user"].size(), 20u);
  EXPECT_EQ(j["user"]["advisor_firstname"], "Anne");
  EXPECT_EQ(j["user"]["advisor_VOK"], "1");
  EXPECT_EQ(j["user"]["advisor_phone"], "");
  EXPECT_EQ(j["user"]["advisor_phone2"], "");
  EXPECT_EQ(j["user"]["advisor_mail"], "");

  const auto& left = j["eyel"];
  const auto& right = j["eyer"];
  // The column stands third in the table but comes first in the eye object. The count below makes
  // sure that it is not written a second time when its turn in the table comes.
  EXPECT_EQ(Keys(left).front(), "eye_other_data");
  EXPECT_EQ(left["eye_other_data"], "{\"KeraTopograph\":3}");
  auto leftKeys = Keys(left);
  EXPECT_EQ(std::count(leftKeys.begin(), leftKeys.end(), "eye_other_data"), 1);
  EXPECT_EQ(left.size(), 15u);
  // Dioptres are converted to a radius in millimetres, so 43.25 becomes about 7.80.
  EXPECT_NEAR(left["eye_k_flat"].get<double>(), 337.5 / 43.25, 1e-5);
  EXPECT_NEAR(left["eye_k_steep"].get<double>(), 337.5 / 44.125, 1e-5);
  EXPECT_EQ(left["eye_k_flat_axe"], 172);
  // Compared exactly: a float 0.55 merely widened to double would be 0.5500000119 and fail, so the
  // import has to store the short decimal value.
  EXPECT_EQ(left["eye_k_flat_excentricity"].get<double>(), 0.55);
  EXPECT_EQ(left["eye_k_steep_excentricity"].get<double>(), -0.125);
  EXPECT_EQ(left["eye_eye"], "og");
  EXPECT_EQ(right["eye_eye"], "od");
  // The topography belongs to the left eye, so the right one keeps null for the measurements, but
  // 0 for the axis.
  for (const char* k : {"eye_k_flat", "eye_k_steep", "eye_k_flat_excentricity", "eye_k_steep_excentricity"})
    EXPECT_TRUE(right[k].is_null()) << k;
  EXPECT_EQ(right["eye_k_flat_axe"], 0);
  EXPECT_EQ(right["eye_id"], 0);
  EXPECT_EQ(right["eye_eyelid_tone"], -1);
  EXPECT_EQ(right["eye_dvo"], 12);
  EXPECT_EQ(right["eye_code"], "");
  EXPECT_EQ(right["eye_done"], false);
  EXPECT_EQ(right["eye_count"], 0);
  EXPECT_EQ(right["eye_note"], "");
  EXPECT_EQ(right["eye_blob"], 1);

  ASSERT_EQ(j["topos_left"].size(), 1u);
  EXPECT_TRUE(j["topos_right"].empty());
  const auto& topo = j["topos_left"][0];
  EXPECT_EQ(Keys(topo),
            (std::vector<std::string>{"topography_id", "eye_id", "position", "topography", "topograph_id", "eye_eye"}));
  EXPECT_EQ(topo["topograph_id"], 3);
  EXPECT_EQ(topo["eye_eye"], "og");
  // Reads the embedded topography back, which checks the XML and the compression together,
  // including negative grid cells and special characters in the name.
  TEyeValues back;
  back.LdXMLFromText(DecompressString(topo["topography"].get<std::string>()), false);
  EXPECT_EQ(back.Source, toMedmont);
  EXPECT_EQ(back.Iroc, v->Iroc);
  EXPECT_EQ(back.Patient.LastName, "Dupont & Fils <Hélène>");

  // A lens is described by a list of rows, one field in each. The third row has no integer value,
  // and that must be null rather than 0.
  ASSERT_EQ(j["eye_lens_left"].size(), 3u);
  EXPECT_EQ(j["eye_lens_left"][0]["eyes_lens_field_name"], "model_id");
  EXPECT_EQ(j["eye_lens_left"][0]["eyes_lens_value_int"], 0);
  EXPECT_TRUE(j["eye_lens_left"][2]["eyes_lens_value_int"].is_null());
  EXPECT_EQ(j["eye_lens_right"][2]["eyes_lens_type"], "T");
  EXPECT_EQ(j["version"], "1.0.0.7");
  EXPECT_TRUE(Dialogs->Shown.empty());
}

TEST_F(TopographyUses, ImportObjectWithoutKeratometryOrServerData) {
  auto v = MakePatternedTopography(toTms4);
  v->Patient.Eye = "OD";
  v->Patient.KFlat = 0;
  // Without the library this source gets no eccentricities. The radii still come from the patient
  // fields, so only the flat one, set to 0 above, is null.
  SetDefaultKeratometryFolder((Tmp / "nowhere").string());
  TFakeSources sources;
  auto result = v->AsImportJSON(17, sources);
  ASSERT_TRUE(result.has_value());
  const auto& right = (*result)["eyer"];
  EXPECT_TRUE(right["eye_k_flat"].is_null()) << "a keratometry of 0 has no radius";
  EXPECT_FALSE(right["eye_k_steep"].is_null());
  EXPECT_TRUE(right["eye_k_flat_excentricity"].is_null()) << "not computed is not 0";
  EXPECT_TRUE(right["eye_k_steep_excentricity"].is_null());
  EXPECT_EQ((*result)["topos_right"].size(), 1u);
  // The list of the examined eye comes first: position 6 is topos_right here, but topos_left for a
  // left eye.
  EXPECT_EQ(Keys(*result)[6], "topos_right");
  EXPECT_EQ(Dialogs->Shown.size(), 1u);  // the keratometry failure

  // A structure that is not an array is refused. The good columns are put back afterwards so that
  // the next call can fail only because of the user.
  sources.Columns = nlohmann::ordered_json::object();
  EXPECT_FALSE(v->AsImportJSON(17, sources).has_value());
  sources.Columns = TFakeSources().Columns;
  sources.User = {{"error", "no such user"}};
  EXPECT_FALSE(v->AsImportJSON(17, sources).has_value());
  // The first import showed one message. Each of the two refused ones showed two, the keratometry
  // failure and its own error, which makes 1 + 2 + 2 = 5 with the user error last.
  ASSERT_EQ(Dialogs->Shown.size(), 5u);
  EXPECT_NE(Dialogs->Shown[4].first.find("no such user"), std::string::npos);
  EXPECT_EQ(Dialogs->Shown[4].second, TMsgDlgType::mtError);
}

TEST_F(TopographyUses, ImportFailuresAreToldInTheInterfaceLanguage) {
  SetLanguageFolder(TESSALUNE_SOURCE_DIR "/resources/languages");
  const nlohmann::ordered_json noUser = {{"error", "no such user"}};
  // A user answer with an error text has it appended after a colon; an answer that is no object at
  // all, such as "x", ends the sentence with a full stop.
  const struct {
    std::uint32_t Language;
    bool Columns;
    nlohmann::ordered_json User;
    std::string Shown;
  } cases[] = {
      {LanguageFrench, true, noUser,
       "Erreur imprévue\r\nLes données du praticien 17 ne sont pas disponibles : no such user"},
      {LanguageFrench, true, "x", "Erreur imprévue\r\nLes données du praticien 17 ne sont pas disponibles."},
      {LanguageFrench, false, TFakeSources().User,
       "Erreur imprévue\r\nLa structure de la table \"eyes\" n'est pas disponible."},
      {LanguageEnglish, true, noUser,
       "Unexpected error\r\nThe data of practitioner 17 are not available: no such user"},
      {LanguageEnglish, true, "x", "Unexpected error\r\nThe data of practitioner 17 are not available."},
      {LanguageEnglish, false, TFakeSources().User,
       "Unexpected error\r\nThe structure of the \"eyes\" table is not available."},
  };
  // This source needs no library, so no keratometry message gets mixed in with the expected ones.
  auto v = MakePatternedTopography(toMedmont);
  for (const auto& c : cases) {
    SetTranslationLanguage(c.Language);
    TFakeSources sources;
    sources.User = c.User;
    // An empty array counts as a missing structure, just as a wrong type does.
    if (!c.Columns) sources.Columns = nlohmann::ordered_json::array();
    EXPECT_FALSE(v->AsImportJSON(17, sources).has_value());
    ASSERT_FALSE(Dialogs->Shown.empty());
    // Messages pile up over the cases, so only the last one belongs to the current case.
    EXPECT_EQ(Dialogs->Shown.back().first, c.Shown);
  }
  // The language is shared by the whole process, and other tests here expect French messages.
  SetTranslationLanguage(LanguageFrench);
}

TEST_F(TopographyUses, ImportObjectFromTheClientsOwnSources) {
  auto v = MakePatternedTopography(toMedmont);
  FakeClientServices services;
  services.TableStructureAnswer = TFakeSources().Columns;
  services.UserDataAnswer = {{"lastname", "Martin"}};
  // Declared after services, so it is destroyed first and the registration never outlives the
  // object it refers to. The import below is called without sources and therefore asks the
  // registered services.
  TClientServicesScope scope(services);
  auto result = v->AsImportJSON(17);
  ASSERT_TRUE(result.has_value());
  // The expected text is that of a new eye with only the topograph set. The right eye must carry
  // it too, although the topography is of the left one.
  TEyeData fresh;
  fresh.KeraTopograph = 3;
  EXPECT_EQ((*result)["eyer"]["eye_other_data"], fresh.ImplodedOtherDataText());
  EXPECT_EQ((*result)["user"]["advisor_lastname"], "Martin");
  EXPECT_EQ((*result)["version"], GetProgramVersion());
  EXPECT_EQ(services.LastTableName, "eyes");
  EXPECT_EQ(services.LastUserId, 17);

  // From here on the fake throws on server calls. The import must catch that, return nothing and
  // show the exception's text to the user.
  services.ServerError = "serveur injoignable";
  EXPECT_FALSE(v->AsImportJSON(17).has_value());
  ASSERT_FALSE(Dialogs->Shown.empty());
  EXPECT_NE(Dialogs->Shown.back().first.find("serveur injoignable"), std::string::npos);
}
