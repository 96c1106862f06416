/*
 * Checks the language files and the lookup of texts by key. The LanguageFiles tests parse text
 * directly and compare tables; the TranslationTest cases go through the current folder and
 * language, which are global state. Those cases choose the folder first, then the language, then
 * look up keys, and the fixture resets both afterwards. French is the fallback wherever an English
 * text can't be had.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "UnitCommonTypes.h"
#include "UnitTranslations.h"

namespace {

// Binary mode keeps line ends and the byte order mark as they are in the file. A file that can't
// be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::filesystem::path SourceLanguages = std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources/languages";

// Restores French and the shipped language folder after a test that switched them.
class TranslationTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too. The shipped folder is set again before the temporary one is
  // deleted, and Folder stays empty in tests that never called WriteEnglish, so nothing is removed
  // for them.
  void TearDown() override {
    SetTranslationLanguage(LanguageFrench);
    SetLanguageFolder(SourceLanguages);
    if (!Folder.empty()) std::filesystem::remove_all(Folder);
  }
  std::filesystem::path WriteEnglish(const std::string& text) {
    // ctest runs the cases as parallel processes: one folder each.
    const auto folder =
        std::filesystem::path(::testing::TempDir()) / ("tessalune-lng-" + std::to_string(getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test loads it.
    std::ofstream(folder / "English.lng", std::ios::binary) << text;
    Folder = folder;
    return folder;
  }
  std::filesystem::path Folder;
};

}  // namespace

TEST(LanguageFiles, EveryFrenchKeyHasAnEnglishText) {
  const TLanguageTable french = ParseLanguageText(ReadFile(SourceLanguages / "French.lng"));
  const TLanguageTable english = ParseLanguageText(ReadFile(SourceLanguages / "English.lng"));
  // Without this, an unreadable French file would give no keys and the loop would pass without
  // checking anything. Extra English keys aren't reported.
  ASSERT_FALSE(french.Keys.empty());
  for (const auto& key : french.Keys) EXPECT_TRUE(english.Constants.count(key)) << "English.lng lacks " << key;
}

TEST(LanguageFiles, ParseWithoutFaults) {
  // Both files grow by merges of several branches: a key added twice or a broken line shows here.
  for (const char* name : {"French.lng", "English.lng"}) {
    const TLanguageTable table = ParseLanguageText(ReadFile(SourceLanguages / name));
    // ADD_FAILURE doesn't stop the test, so one run lists the problems of both files.
    for (const auto& problem : table.Problems) ADD_FAILURE() << name << ": " << problem;
  }
}

TEST(LanguageFiles, CompiledFrenchTableIsTheSourceFile) {
  EXPECT_EQ(FrenchTable().Constants, ParseLanguageText(ReadFile(SourceLanguages / "French.lng")).Constants);
}

TEST(LanguageFiles, ParseFormat) {
  // Keys are trimmed but values aren't, hence the space before Deux. The first = splits the line,
  // so Eq holds x=y. \n becomes a line break and a double backslash a single one, while \t stays
  // as two characters. The A under [Other] is ignored, and of the two under [Constants] the first
  // wins and the second is reported.
  const TLanguageTable t = ParseLanguageText(
      "\xEF\xBB\xBF; comment\r\n[Other]\r\nA=no\r\n[Constants]\r\n"
      "A = Deux\\nlignes\r\n Back=a\\\\b\\t\r\nEq=x=y\r\nbroken line\r\n"
      "A=second\r\nEmpty=\r\n");
  EXPECT_EQ(t.Constants.at("A"), " Deux\nlignes");
  EXPECT_EQ(t.Constants.at("Back"), "a\\b\\t");
  EXPECT_EQ(t.Constants.at("Eq"), "x=y");
  EXPECT_EQ(t.Constants.at("Empty"), "");
  EXPECT_EQ(t.Keys, (std::vector<std::string>{"A", "Back", "Eq", "Empty"}));
  // Fatal, because the next lines index into Problems.
  ASSERT_EQ(t.Problems.size(), 2u);
  EXPECT_NE(t.Problems[0].find("line 8"), std::string::npos);
  EXPECT_NE(t.Problems[1].find("duplicate key A"), std::string::npos);
}

TEST_F(TranslationTest, AmpersandsAndMissingKeys) {
  const auto folder = WriteEnglish("[Constants]\nDouble=A && B\nSingle=A & B\nTriple=A &&& B\n");
  SetLanguageFolder(folder);
  SetTranslationLanguage(LanguageEnglish);
  // Runs of ampersands come out even: one becomes two, two stay two, three become four. An unknown
  // key is returned as its own text.
  const struct {
    const char* key;
    const char* shown;
  } cases[] = {
      {"Double", "A && B"},
      {"Single", "A && B"},
      {"Triple", "A &&&& B"},
      {"NoSuchConstant", "NoSuchConstant"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateConstant(c.key), c.shown) << c.key;
}

TEST_F(TranslationTest, LanguageSwitchAndFallbacks) {
  EXPECT_EQ(TranslateConstant("EBeyondValuesExceptionText"), "Cette valeur dépasse les limites.");
  const auto folder = WriteEnglish("[Constants]\nEBeyondValuesExceptionText=Out of range.\n");
  SetLanguageFolder(folder);
  // Both numbers must select the English file.
  for (uint32_t english : {2057u, 1033u}) {
    SetTranslationLanguage(english);
    EXPECT_EQ(TranslateConstant("EBeyondValuesExceptionText"), "Out of range.");
    // A key the English file lacks shows the French text.
    EXPECT_EQ(TranslateConstant("EOtherLensOnlyExceptionText"),
              "Cette valeur ne concerne pas les premières lentilles.");
  }
  SetTranslationLanguage(1031);  // no German texts: French
  EXPECT_EQ(TranslateConstant("EBeyondValuesExceptionText"), "Cette valeur dépasse les limites.");

  // This folder doesn't exist. Registering must fail with an error that names the file, and the
  // lookup must return to French, not keep the English text loaded from the earlier folder.
  SetLanguageFolder(folder / "missing");
  SetTranslationLanguage(LanguageEnglish);
  std::string error;
  EXPECT_FALSE(RegisterEnglishLanguageFile(&error));
  EXPECT_NE(error.find("English.lng"), std::string::npos);
  EXPECT_EQ(TranslateConstant("EBeyondValuesExceptionText"), "Cette valeur dépasse les limites.");
}

TEST_F(TranslationTest, ShippedEnglishFileBesideThePrograms) {
  SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
  // Stops here if the file can't be loaded, since the lookup below would then only show the French
  // fallback.
  ASSERT_TRUE(RegisterEnglishLanguageFile());
  SetTranslationLanguage(LanguageEnglish);
  EXPECT_EQ(TranslateConstant("EBadDataNameExceptionText"), "This name doesn't exist.");
}
