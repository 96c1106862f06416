// The library call: where it looks, its three messages, and the order of the results.

#include "UnitCallEcc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Returns the text of the error the call throws, or "no error" when it returns normally. An
// exception not derived from std::runtime_error passes through and fails the test.
std::string MessageOf(const std::string& Folder) {
  // Starting at 7, five untouched outputs would sum to 35 and fail the check for 0 in the handler.
  float theta = 7, kf = 7, ks = 7, ef = 7, es = 7;
  try {
    CallComputeKeratometry(1, "a", "b", "", "", theta, kf, ks, ef, es, Folder);
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(theta + kf + ks + ef + es, 0.0f) << "outputs are zeroed before anything can fail";
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(CallComputeKeratometry, TheThreeMessages) {
  fs::path empty = fs::temp_directory_path() / ("tessalune-noecc-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  EXPECT_EQ(MessageOf(empty.string()), "La dll de calcul n'est pas présente.");

  // A text file under the library's name gets past the presence check, so the loading itself has
  // to fail.
  std::ofstream(empty / KeratometryLibraryName) << "not a library";
  EXPECT_EQ(MessageOf(empty.string()), "Le chargement du module de calcul d'excentricité a échoué.");
  fs::remove_all(empty);

  EXPECT_EQ(MessageOf(ECC_WITHOUT_ENTRY_DIR), "Le chargement de la fonction de calcul d'excentricité a échoué.");
}

TEST(CallComputeKeratometry, EmptyFolderMeansTheProgramsOwnFolderNeverTheCurrentDirectory) {
  // The test program's folder holds no library; the current directory does, and must not be used.
  fs::path cwd = fs::current_path();
  fs::current_path(TESSALUNE_DIST_DIR);
  EXPECT_EQ(MessageOf(""), "La dll de calcul n'est pas présente.");
  fs::current_path(cwd);

  SetDefaultKeratometryFolder(TESSALUNE_DIST_DIR);
  EXPECT_EQ(DefaultKeratometryFolder(), TESSALUNE_DIST_DIR);
  // Another message, or none, will do here: it shows that the folder just set is the one searched.
  EXPECT_NE(MessageOf(""), "La dll de calcul n'est pas présente.");
  SetDefaultKeratometryFolder("");
}

TEST(CallComputeKeratometry, LinkProgramUsesItsOwnFolderOrTheParent) {
  fs::path parent = fs::temp_directory_path() / ("tessalune-link-" + std::to_string(::getpid()));
  fs::create_directories(parent / "medmont");
  EXPECT_EQ(KeratometryFolderOwnOrParent((parent / "medmont").string()), parent.string());
  // The file's name alone decides, as "x" is no loadable library: with it in place the own folder
  // wins over the parent.
  std::ofstream(parent / "medmont" / KeratometryLibraryName) << "x";
  EXPECT_EQ(KeratometryFolderOwnOrParent((parent / "medmont").string()), (parent / "medmont").string());
  fs::remove_all(parent);
}
