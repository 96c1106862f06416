// The TMS-4 binding end to end against our stand-in library and an examination file.

#include "UnitEyeValues.h"
#include "UnitTmsDirctCall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class Tms4StandIn : public ::testing::Test {
 protected:
  fs::path Dir, Exam;
  // Empty when the variable was not set at all, so that TearDown can unset it again instead of
  // leaving an empty value.
  std::optional<std::string> SavedConfigHome;
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("tessalune-tms4-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    Exam = Dir / "exam1.tms";
    ::setenv("TESSALUNE_TMS4_EXAM", Exam.c_str(), 1);
    // The station's settings of a private home: the library path and exam path settings start absent.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) SavedConfigHome = config;
    ::setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    UnloadTmsDll();
    SetTmsDllPath(TMS4_LIBRARY);
    // An empty text takes back the program's own choice, so the lookup falls to the station's
    // setting or the built-in path.
    SetTmsDefaultExamPath("");
  }
  void TearDown() override {
    UnloadTmsDll();
    SetTmsDllPath("");
    SetTmsDefaultExamPath("");
    ::unsetenv("TESSALUNE_TMS4_EXAM");
    if (SavedConfigHome)
      ::setenv("XDG_CONFIG_HOME", SavedConfigHome->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(Dir);
  }

  // Count whole numbers rising from Start, with blanks between: Numbers(3, 5) gives "5 6 7".
  static std::string Numbers(int Count, int Start) {
    std::ostringstream s;
    for (int i = 0; i < Count; ++i) s << (i ? " " : "") << Start + i;
    return s.str();
  }

  // KFlat is a parameter so that a test can leave it empty and make the loading fail. KSteep is
  // written with a decimal comma, 44,5, and must still be read as 44.5.
  void WriteExam(const std::string& KFlat = "43.25") {
    std::ofstream out(Exam, std::ios::binary);
    out << "# examination\n"
        << "LastName=Dupont-Moretti de la Grande Rivière du Nord\n"  // longer than its 30 bytes
        << "FirstName=H\xE9l\xE8ne\n"                                // Windows-1252
        << "DOB=1975/04/23\nSEX=0\nID=A12\nAddress=3 rue des Lilas\nCity=Dole\nZipCode=39100\nPhone=0384\n"
        << "Remarks=RAS\nEye=OS\nKFlat=" << KFlat << "\nKSteep=44,5\nKFlatAxe=172\n"
        << "Exam=7\nExamDate=2024/05/06\nExamTime=14:07:30\nVerTms=4.1\nVerDll=2.0\n"
        << "RateTms1=1\nRateTms2=2\nRateTms3=3\nRateTms2N=4\nPupState=5\n"
        << "PupRadius=1.5\nPupilX=0.25\nPupilY=-0.25\nPupilD=3\nRateTms4=44\n";
    const char* grids[] = {"Heights", "Radius", "Power", "Iroc", "Dio", "Rng"};
    // Each grid starts at its own hundred thousand, so a value tells both its grid and its cell:
    // Radius is the second, and its last cell holds 200000 + 8703 = 208703. A swapped or shifted
    // grid shows at once.
    for (int g = 0; g < 6; ++g) out << grids[g] << "=" << Numbers(8704, (g + 1) * 100000) << "\n";
    out << "Pupil=" << Numbers(256, 2000) << "\nCrc=" << Numbers(10, 1) << "\n";
    out << "Stats=40.5 1 41.5 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n";
  }
};

}  // namespace

TEST_F(Tms4StandIn, LoadAllReadsTheWholeExamination) {
  WriteExam();
  TEyeValues v;
  // Starts from another source, so that the change to toTms4 can be seen.
  v.Source = toMedmont;
  v.LoadAll();
  EXPECT_EQ(v.Source, toTms4);
  // The path comes back without the .tms extension of the file.
  EXPECT_EQ(v.Chem, (Dir / "exam1").string());
  // Exactly 30 bytes: the cut falls just before the è of "Rivière".
  EXPECT_EQ(v.Patient.LastName, "Dupont-Moretti de la Grande Ri");
  EXPECT_EQ(v.Patient.FirstName, "Hélène");
  EXPECT_EQ(v.Patient.DOB, EncodeDate(1975, 4, 23));
  EXPECT_EQ(v.Patient.Eye, "OS");
  EXPECT_EQ(v.Patient.KFlat, 43.25f);
  EXPECT_EQ(v.Patient.KSteep, 44.5f);
  EXPECT_EQ(v.Patient.KFlatAxe, 172);
  EXPECT_EQ(v.Patient.City, "Dole");
  EXPECT_EQ(v.Patient2.Exam, 7);
  EXPECT_EQ(v.Patient2.Date, EncodeDate(2024, 5, 6));
  EXPECT_NEAR(v.Patient2.Time, EncodeTime(14, 7, 30, 0), 1e-9);
  EXPECT_EQ(v.Patient2.VerTms, "4.1");
  EXPECT_EQ(v.Patient2.RateTms2N, 4);
  EXPECT_EQ(v.Patient2.PupilY, -0.25f);
  EXPECT_EQ(v.Patient3.RateTms4, 44);
  EXPECT_EQ(v.Heights[0], 100000);
  EXPECT_EQ(v.Radius[8703], 208703);
  EXPECT_EQ(v.Pow[1], 300001);
  EXPECT_EQ(v.Iroc[2], 400002);
  EXPECT_EQ(v.Dio[3], 500003);
  EXPECT_EQ(v.Rng[4], 600004);
  EXPECT_EQ(v.Pupille[255], 2255);
  EXPECT_EQ(v.Crc.Iroc, 10);
  EXPECT_EQ(v.Stats.simk1, 40.5f);
  EXPECT_EQ(v.Stats.cia, 18);
  EXPECT_TRUE(v.Usable());
}

TEST_F(Tms4StandIn, AnEmptyKeratometryTextFailsTheLoading) {
  WriteExam("");
  TEyeValues v;
  // A source other than toTms4, to show below that a failed loading does not change it, although
  // the exam path was already read.
  v.Source = toKeratron;
  try {
    v.LoadAll();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Une erreur est survenue à la récupération de la topographie.");
  }
  EXPECT_EQ(v.Source, toKeratron);
  EXPECT_EQ(v.Chem, (Dir / "exam1").string()) << "what was read before the error stays";
}

TEST_F(Tms4StandIn, ALibraryMissingEntriesLeavesThosePartsAsTheyWere) {
  WriteExam();
  // This library has no entries for the exam path, Pow, Dio and Stats, whose values stay at their
  // defaults, while the patient, Heights and Rng are still read.
  SetTmsDllPath(TMS4_PARTIAL_LIBRARY);
  TEyeValues v;
  v.LoadAll();
  EXPECT_EQ(v.Source, toTms4);
  EXPECT_EQ(v.Chem, DefaultTmsExamPath) << "no exam path entry: the default stays";
  EXPECT_EQ(v.Patient.KFlat, 43.25f);
  EXPECT_EQ(v.Heights[0], 100000);
  EXPECT_EQ(v.Pow[1], 0);
  EXPECT_EQ(v.Dio[3], 0);
  EXPECT_EQ(v.Stats.simk1, 0);
  EXPECT_EQ(v.Rng[4], 600004);
  std::string path = "unchanged";
  EXPECT_FALSE(ReadTmsExamPath(path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_FALSE(v.Usable()) << "the default exam path has no .tms file here";
}

TEST_F(Tms4StandIn, WithoutTheLibraryNothingLoads) {
  WriteExam();
  // Two paths that must not load: a full one that names no file, and a bare library name without a
  // folder.
  for (const std::string& path : {(Dir / "none.so").string(), std::string("libTmsDirct.so")}) {
    UnloadTmsDll();
    SetTmsDllPath(path);
    TEyeValues v;
    EXPECT_THROW(v.LoadAll(), std::runtime_error);
    EXPECT_FALSE(v.Usable());
    try {
      LoadTmsDll();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "DllTomeyUnavailable");
    }
  }
  // The next call tries again.
  SetTmsDllPath(TMS4_LIBRARY);
  TEyeValues v;
  EXPECT_NO_THROW(v.LoadAll());
}

TEST_F(Tms4StandIn, NoExaminationShown) {
  // SetUp named an examination file but nothing wrote it, so the library loads and has nothing to
  // give. Unlike the empty keratometry text, this raises no error.
  TEyeValues v;
  EXPECT_FALSE(v.Usable());
  std::string path = "kept";
  EXPECT_FALSE(ReadTmsExamPath(path));
  EXPECT_EQ(path, "kept");
  EXPECT_NO_THROW(v.LoadAll());  // every reader fails, which is no error
  EXPECT_EQ(v.Chem, DefaultTmsExamPath);
}

TEST_F(Tms4StandIn, LibraryAndExamPathComeFromTheStationsSettings) {
  WriteExam();
  // With no path from the program and no setting stored yet, the built-in paths show.
  SetTmsDllPath("");
  EXPECT_EQ(TmsDllPath(), "/opt/Tomey/CLapp/libTmsDirct.so");
  EXPECT_EQ(TmsDefaultExamPath(), "/opt/Tomey/Tms/NewExams/101");
  // The partial library is chosen on purpose: it cannot report an exam path, so the one from the
  // setting remains visible in Chem.
  Settings().WriteStoredText("TmsDllPath", TMS4_PARTIAL_LIBRARY);
  Settings().WriteStoredText("TmsExamPath", (Dir / "exam9").string());
  EXPECT_EQ(TmsDllPath(), TMS4_PARTIAL_LIBRARY);
  TEyeValues v;
  v.LoadAll();
  EXPECT_EQ(v.Patient.KFlat, 43.25f) << "the library of the setting is loaded";
  EXPECT_EQ(v.Chem, (Dir / "exam9").string()) << "no exam path entry: the exam path of the setting stays";
  // A path set by the program wins over the setting.
  SetTmsDefaultExamPath("/elsewhere/7");
  EXPECT_EQ(TmsDefaultExamPath(), "/elsewhere/7");
}
