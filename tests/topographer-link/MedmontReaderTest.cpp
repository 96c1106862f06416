// The Medmont reader with a minimal ".mxf" from the fixture generator and our keratometry library from dist/.
#include "LinkTestSupport.h"
#include "TopographerFixtures.h"

#include "UnitMedmont.h"

#include <pugixml.hpp>

#include <thread>

namespace fs = std::filesystem;
using fixtures::TMxfFixture;

namespace {

// Tests the Medmont reader from its parts up to whole imports. The plain tests cover the
// conversion of a pupil outline to 256 radii and the examination date text; the fixture tests
// cover the curvature map file and then MedmontImport, whose XML is loaded into TEyeValues and
// compared with what the generated export held. With no file given, the import searches the
// exchange folder under the private home, so SetUp must have redirected the data folder first.
// Failures are compared by their message, since that text is what reaches the user.
class MedmontReader : public TPrivateHome {
 protected:
  std::vector<std::string> Log;
  // The two parts are joined with " - ", the form in which the tests look up a progress line in
  // Log.
  TLogPair Progress() {
    return [this](const std::string& A, const std::string& B) { Log.push_back(A + " - " + B); };
  }
  // The check on the result is non-fatal and an exception is not caught here, so an import that
  // throws fails the calling test directly.
  std::string Import(const std::optional<fs::path>& File) {
    std::string xml;
    EXPECT_EQ(MedmontImport(xml, Progress(), File, TESSALUNE_DIST_DIR), 1);
    return xml;
  }
  std::string ImportError(const std::optional<fs::path>& File) {
    std::string xml;
    try {
      MedmontImport(xml, Progress(), File, TESSALUNE_DIST_DIR);
    } catch (const std::exception& e) {
      return e.what();
    }
    // Returned only when nothing was thrown, so a comparison with the expected message fails with
    // a readable value.
    return "no error";
  }
};

std::vector<TPointF> Points(const std::vector<fixtures::TOutlinePoint>& P) {
  std::vector<TPointF> out;
  for (const auto& p : P) out.push_back({float(p.X), float(p.Y)});
  return out;
}

}  // namespace

TEST(MedmontPupil, CircleAroundTheCentreGivesItsRadiusEverywhere) {
  // The 256 samples are 360 / 256 = 1.40625 degrees apart and hold micrometres, so a radius of 2.0
  // is expected as 2000. Passing the circle's own centre as the origin shows that it is subtracted
  // before the radii are taken.
  const TPupille p = CartesianToPolarCoordinates(Points(fixtures::CircleOutline(0.1, -0.2, 2.0, 20)), {0.1f, -0.2f});
  for (int k = 0; k < 256; ++k)
    EXPECT_NEAR(p[std::size_t(k)], 2000, 30) << k;  // chords of a 20-gon lie inside the circle
  // Steps of 64 samples are the four quarter turns. The last argument turns the outline by the
  // angle of sample k, for example pi / 2 for k = 64, so that a point lies on that direction and
  // the result can be compared exactly.
  for (int k = 0; k < 256; k += 64) {
    const TPupille exact =
        CartesianToPolarCoordinates(Points(fixtures::CircleOutline(0, 0, 2.0, 20, k * std::numbers::pi / 128)), {0, 0});
    EXPECT_EQ(exact[std::size_t(k)], 2000) << k;  // a sample on a point takes its radius
  }
}

TEST(MedmontPupil, OffCentreOutlineFollowsTheCircle) {
  // A circle of radius 2 around (0.5, 0), seen from the origin: r(t) = 0.5 cos t + sqrt(4 - 0.25 sin^2 t).
  const TPupille p = CartesianToPolarCoordinates(Points(fixtures::CircleOutline(0.5, 0, 2.0, 90)), {0, 0});
  for (int k = 0; k < 256; ++k) {
    const double t = k * std::numbers::pi / 128;
    // The formula gives 2500 at k = 0, about 1936 at k = 64 and 1500 at k = 128. An outline read
    // around its own centre instead of the origin would give 2000 throughout and fail.
    const double r = 0.5 * std::cos(t) + std::sqrt(4 - 0.25 * std::sin(t) * std::sin(t));
    EXPECT_NEAR(p[std::size_t(k)], r * 1000, 5) << k;
  }
}

TEST(MedmontPupil, WrapAroundAndPointCounts) {
  // Four points at 45, 135, 225 and 315 degrees with radii 1 to 4, given out of order.
  auto at = [](double deg, double r) {
    const double a = deg * std::numbers::pi / 180;
    return TPointF{float(r * std::cos(a)), float(r * std::sin(a))};
  };
  // The shuffled order matters: neighbours must be found by angle, not by position in the list.
  const std::vector<TPointF> four = {at(225, 3), at(45, 1), at(315, 4), at(135, 2)};
  const TPupille p = CartesianToPolarCoordinates(four, {0, 0});
  // The radius is interpolated linearly over the angle, so the gap from 315 to 45 degrees is taken
  // as 90 degrees across zero: (4 + 1) / 2 = 2.5.
  EXPECT_EQ(p[0], 2500);    // 0 degrees: halfway between 315 (4) and 45 (1)
  EXPECT_EQ(p[64], 1500);   // 90 degrees
  // Sample 249 lies 35.16 degrees past 315, a fraction of 0.390625 of the gap: 4 - 3 x 0.390625 =
  // 2.828.
  EXPECT_EQ(p[249], 2828);  // 350.16 degrees, above the last point: towards the first
  // From the other side of zero the fraction is 67.5 / 90 = 0.75, so 4 - 3 x 0.75 = 1.75.
  EXPECT_EQ(p[16], 1750);   // 22.5 degrees, below the first point

  // One point or none leaves nothing to interpolate between, and the result is an all-zero pupil
  // rather than an exception.
  EXPECT_EQ(CartesianToPolarCoordinates({at(10, 1)}, {0, 0}), TPupille{});
  EXPECT_EQ(CartesianToPolarCoordinates({}, {0, 0}), TPupille{});
  const TPupille many = CartesianToPolarCoordinates(Points(fixtures::CircleOutline(0, 0, 3.0, 64)), {0, 0});
  for (int k = 0; k < 256; ++k) EXPECT_NEAR(many[std::size_t(k)], 3000, 5) << k;

  // A garbled outline whose radii no 32-bit integer holds once in micrometres: no radius, rather than a wrapped one.
  const TPupille huge = CartesianToPolarCoordinates({at(45, 3e8), at(135, 2), at(225, 2), at(315, 2)}, {0, 0});
  // 3e8 x 1000 is 3e11, far above the 32-bit limit of 2147483647. The zero stays local: the point
  // at 135 degrees still gives its own radius.
  EXPECT_EQ(huge[32], 0);     // 45 degrees
  EXPECT_EQ(huge[96], 2000);  // 135 degrees
}

TEST(MedmontDates, ExamDateTextTable) {
  // The input is month first and the result day first, with any time of day dropped. Missing,
  // empty or differently shaped text falls back to 1 January 2000 instead of failing the import.
  EXPECT_EQ(ReadExamDateText(std::string("12/31/1980")), "31/12/1980");
  EXPECT_EQ(ReadExamDateText(std::string("12/31/1980 00:00:00")), "31/12/1980");
  EXPECT_EQ(ReadExamDateText(std::nullopt), "01/01/2000");
  EXPECT_EQ(ReadExamDateText(std::string("")), "01/01/2000");
  EXPECT_EQ(ReadExamDateText(std::string("1980-12-31")), "01/01/2000");
}

TEST_F(MedmontReader, CurvatureMapTable) {
  const fs::path map = Home / "map.txt";
  // Builds one line of 29 numbers: the given one and 28 eights, separated by single spaces and
  // ended by CR LF.
  auto line = [](const std::string& first) {
    std::string l = first;
    for (int i = 1; i < 29; ++i) l += " 8";
    return l + "\r\n";
  };
  std::string good;
  // One line for each of the 256 directions; the fourth starts with a zero radius to exercise the
  // division guard.
  for (int k = 0; k < 256; ++k) good += line(k == 3 ? "0" : "7.5");
  fixtures::WriteBytes(map, good);
  TCrossed rows;
  ReadCurvatureFile(map, rows);
  // The table is turned round against the file: the first index is the ring, the second the
  // direction. It has 34 rings although a line holds 29 numbers, so rings 29 to 33 stay zero.
  ASSERT_EQ(rows.size(), 34u);
  EXPECT_FLOAT_EQ(rows[0][0], 4500000);  // 337.5 / 7.5 x 100000
  EXPECT_FLOAT_EQ(rows[1][0], 4218750);
  EXPECT_EQ(rows[0][3], 0);  // a radius of 0: no data, never infinity
  EXPECT_EQ(rows[29][0], 0);
  EXPECT_EQ(rows[33][255], 0);

  // Each text breaks one rule of the format: a single space as separator, numbers only, at most 29
  // per line, at most 256 lines. The third case strips the two line-end characters before it
  // appends another number.
  const std::pair<const char*, std::string> bad[] = {
      {"two spaces", "7.5  8\r\n"},
      {"not a number", "7.5 abc\r\n"},
      {"thirty numbers", line("7.5").substr(0, line("7.5").size() - 2) + " 9\r\n"},
      {"257 lines", good + "7.5\r\n"},
  };
  for (const auto& [name, text] : bad) {
    SCOPED_TRACE(name);
    fixtures::WriteBytes(map, text);
    EXPECT_THROW(ReadCurvatureFile(map, rows), std::runtime_error);
  }
  EXPECT_THROW(ReadCurvatureFile(Home / "missing.txt", rows), std::runtime_error);
}

TEST_F(MedmontReader, ExportInTheExchangeFolderReadsBack) {
  const fs::path mxf = MedmontFolder() / "TessaluneExport.mxf";
  TMxfFixture f;
  f.Write(mxf);
  const std::string xml = Import(std::nullopt);
  TEyeValues v;
  v.LdXMLFromText(xml, false);

  // The birth date as its day number, and in ISO 8601 in "str".
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  const pugi::xml_node dob = doc.child("Dossier").child("Patient").child("DOB");
  // Day numbers count from 30 December 1899, which makes 31 December 1980 day 29586.
  EXPECT_STREQ(dob.child_value(), "29586");
  // The first 19 characters are the date and time to the second; whatever follows them is not
  // compared.
  EXPECT_EQ(std::string(dob.attribute("str").value()).substr(0, 19), "1980-12-31T00:00:00");

  EXPECT_EQ(v.Source, toMedmont);
  // The last name field carries the last and the middle name joined by a space.
  EXPECT_EQ(v.Patient.LastName, "Martin Claire");
  EXPECT_EQ(v.Patient.FirstName, "Anne");
  EXPECT_EQ(v.Patient.DOB, 29586);  // 31 December 1980
  EXPECT_EQ(v.Patient.SEX, 0);
  EXPECT_EQ(v.Patient.ID, "MM-0042");
  EXPECT_EQ(v.Patient.Remarks, "contr\xC3\xB4le annuel");
  EXPECT_EQ(v.Patient.Eye, "OS");
  EXPECT_FLOAT_EQ(v.Patient.KFlat, 42.5f);
  EXPECT_FLOAT_EQ(v.Patient.KSteep, 44.25f);
  EXPECT_EQ(v.Patient.KFlatAxe, 90);
  // The axes are whole degrees: 0.2 x 180 / pi is 11.46, kept as 11.
  EXPECT_EQ(v.Keratron.KSteepAxe, 11);  // 0.2 rad
  // The eccentricities the library fits to the zone keratometry.
  EXPECT_NEAR(v.Patient.EFlat, f.FlatE, 1e-4);
  EXPECT_NEAR(v.Patient.ESteep, f.SteepE, 1e-4);
  EXPECT_FLOAT_EQ(v.Patient.ScanningCentre.X, 0.1f);
  EXPECT_FLOAT_EQ(v.Patient.PupilCentre.Y, 0.1f);
  EXPECT_EQ(v.Patient.MovementScore, 3);
  EXPECT_FLOAT_EQ(v.Patient.DistanceScore, 0.75f);
  EXPECT_FLOAT_EQ(v.Patient.ApexDistance, 1.25f);
  // The expected power is computed from the apex radius and eccentricity that generated the
  // export, so both sides rest on the same surface.
  EXPECT_FLOAT_EQ(v.Patient.ZoneKeratometrics5mm.Steep1Power, float(TMxfFixture::ZonePower(f.SteepR0, f.SteepE, 5)));
  EXPECT_FLOAT_EQ(v.Patient.ZoneKeratometrics7mm.Flat2Angle, 280);
  // Stats holds angles in radians: 1.5707963 is pi / 2, matching the 90 degrees of KFlatAxe.
  EXPECT_FLOAT_EQ(v.Stats.a1, 1.5707963f);
  EXPECT_FLOAT_EQ(v.Stats.simk2, 44.25f);
  // The date is the moment of the import; a tolerance of 0.01 day allows about 14 minutes.
  EXPECT_NEAR(v.Patient2.Date, Now(), 0.01);
  for (int k = 0; k < 256; ++k) EXPECT_NEAR(v.Pupille[std::size_t(k)], 2000, 30) << k;
  // IRoc from the tangential map: rings 0 to 28, then 0; the other grids are zero.
  for (int k : {0, 77, 255}) {
    // This grid is flat, with 34 values per direction, so ring j of direction k is at 34 * k + j.
    // The value is in dioptres x 100000, which puts 42.5 D at 4250000.
    EXPECT_GT(v.Iroc[std::size_t(34 * k)], 4000000);  // about 42.5 D at the apex
    EXPECT_GT(v.Iroc[std::size_t(34 * k + 28)], 0);
    for (int j = 29; j < 34; ++j) EXPECT_EQ(v.Iroc[std::size_t(34 * k + j)], 0);
  }
  EXPECT_EQ(v.Heights, TBlocks{});
  EXPECT_EQ(v.Rng, TBlocks{});

  // The source stays, the map files are gone.
  EXPECT_TRUE(fs::exists(mxf));
  EXPECT_FALSE(fs::exists(MedmontFolder() / TangentialMapName));
  EXPECT_FALSE(fs::exists(MedmontFolder() / AxialMapName));
  EXPECT_EQ(Log.at(1), "medmont - 1 fichiers mxf");
}

TEST_F(MedmontReader, PatientFieldTable) {
  struct Case {
    const char* Name;
    // Runs before the export is written, on a fresh fixture, so a case changes only its own fields
    // and nothing carries over to the next.
    std::function<void(TMxfFixture&)> Change;
    std::function<void(const TEyeValues&)> Check;
  };
  // Absent fields must still give a complete import: no birth date becomes day 36526, no sex
  // becomes 0, the same as for a woman. The eye is recognised whatever its case, and an outline
  // cut to one point gives a zero pupil without failing the rest.
  const Case cases[] = {
      {"only the middle name",
       [](auto& f) {
         f.LastName = "";
         f.MiddleName = "B";
       },
       [](const TEyeValues& v) { EXPECT_EQ(v.Patient.LastName, "B"); }},
      {"no middle name", [](auto& f) { f.WithMiddleName = false; },
       [](const TEyeValues& v) { EXPECT_EQ(v.Patient.LastName, "Martin"); }},
      {"no birth date", [](auto& f) { f.WithBirthDate = false; },
       [](const TEyeValues& v) { EXPECT_EQ(v.Patient.DOB, 36526); }},  // 1 January 2000
      {"a man", [](auto& f) { f.Sex = "Male"; }, [](const TEyeValues& v) { EXPECT_EQ(v.Patient.SEX, 1); }},
      {"no sex", [](auto& f) { f.WithSex = false; }, [](const TEyeValues& v) { EXPECT_EQ(v.Patient.SEX, 0); }},
      {"LEFT", [](auto& f) { f.EyeType = "LEFT"; }, [](const TEyeValues& v) { EXPECT_EQ(v.Patient.Eye, "OS"); }},
      {"Right", [](auto& f) { f.EyeType = "Right"; }, [](const TEyeValues& v) { EXPECT_EQ(v.Patient.Eye, "OD"); }},
      {"a short outline gives a zero pupil", [](auto& f) { f.Outline.resize(1); },
       [](const TEyeValues& v) { EXPECT_EQ(v.Pupille, TPupille{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMxfFixture f;
    c.Change(f);
    // A file given by path is read from outside the exchange folder, and its extension may be in
    // capitals.
    const fs::path mxf = Home / "given" / "exam.MXF";
    f.Write(mxf);
    TEyeValues v;
    v.LdXMLFromText(Import(mxf), false);
    c.Check(v);
  }
}

// The steps depend on their order: the first import creates the folder, and only then can the
// second meet an existing but empty one and give the other message.
TEST_F(MedmontReader, FolderCasesKeepEverySource) {
  // Missing folder: created, and the folder error (not the import error) reaches the window.
  EXPECT_EQ(ImportError(std::nullopt),
            "Concordance incorrecte entre les param\xC3\xA8tres d\xC3\xA9"
            "finissant le dossier d'\xC3\xA9"
            "change pour Medmont");
  EXPECT_TRUE(fs::is_directory(MedmontFolder()));
  // No export.
  EXPECT_EQ(ImportError(std::nullopt), "Erreur lors de l'import Medmont!");

  // Two exports: the newest is read, none is deleted.
  TMxfFixture older, newer;
  older.FirstName = "Old";
  newer.FirstName = "New";
  older.Write(MedmontFolder() / "a.mxf");
  // Set after the write, which would otherwise refresh the time. The hour's gap makes the choice
  // independent of how finely the file system records times.
  fs::last_write_time(MedmontFolder() / "a.mxf", fs::file_time_type::clock::now() - std::chrono::hours(1));
  newer.Write(MedmontFolder() / "b.mxf");
  TEyeValues v;
  v.LdXMLFromText(Import(std::nullopt), false);
  EXPECT_EQ(v.Patient.FirstName, "New");
  EXPECT_TRUE(fs::exists(MedmontFolder() / "a.mxf"));
  EXPECT_TRUE(fs::exists(MedmontFolder() / "b.mxf"));
}

TEST_F(MedmontReader, GarbledExportsGiveTheImportError) {
  const fs::path mxf = Home / "given" / "exam.mxf";
  fs::create_directories(mxf.parent_path());
  // Whatever goes wrong inside the export, the caller gets the same message. With a single zone
  // there is one power for two unknowns, apex radius and eccentricity, so the fit cannot be made.
  const std::pair<const char*, std::string> cases[] = {
      {"not XML", "this is no export"},
      {"truncated", TMxfFixture{}.Text().substr(0, 900)},
      {"no examination",
       [] {
         TMxfFixture f;
         f.WithExam = false;
         return f.Text();
       }()},
      {"one zone keratometry only: no eccentricity can be fitted",
       [] {
         TMxfFixture f;
         f.ZoneDiameters = {5};
         return f.Text();
       }()},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    fixtures::WriteBytes(mxf, text);
    EXPECT_EQ(ImportError(mxf), "Erreur lors de l'import Medmont!");
    EXPECT_TRUE(fs::exists(mxf));
    // The map files are written beside the source during an import, so a failed run must leave
    // neither of them there.
    EXPECT_FALSE(fs::exists(mxf.parent_path() / TangentialMapName));
    EXPECT_FALSE(fs::exists(mxf.parent_path() / AxialMapName));
  }
  // The library missing from the folder given.
  TMxfFixture{}.Write(mxf);
  std::string xml;
  // The export is valid again at this point, so the only cause left for the exception is the
  // folder without the library.
  EXPECT_THROW(MedmontImport(xml, nullptr, mxf, (Home / "nolib").string()), std::runtime_error);
}
