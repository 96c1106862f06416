/*
 * Checks how the table of lens materials ends up as combo box entries, and how material and colour
 * codes turn into names and back. The fixture loads the lens catalogue and builds the table before
 * each test. The combo tests then fill a FakeCombo through TMaterials and compare its texts, tag
 * strings or selected index. Table, catalogue and language are global state, so a test that alters
 * the table relies on the next SetUp to restore it. The help file test runs without the fixture
 * and sets the language itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeClientServices.h"
#include "FakeWidgets.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitTranslations.h"

namespace {

using Texts = std::vector<std::string>;

class MaterialsTest : public testing::Test {
 protected:
  // Runs before every TEST_F, so a table cleared by one test is full again for the next.
  void SetUp() override {
    SetTranslationLanguage(LanguageFrench);
    LensCatalog.Load();
    BuildMaterialsTable();
  }
  // Must stay declared ahead of Scope: members are built in this order and destroyed in reverse,
  // so the services outlive the scope that refers to them.
  FakeClientServices Services;
  TClientServicesScope Scope{Services};
};

TEST_F(MaterialsTest, MaterialCombosFollowTheModelTheChildAndTheMode) {
  // Both lists hold the same eight materials. The vectors are compared element by element, so the
  // order in the combo is checked as well as the content.
  const Texts rigidA = {"Opt 125", "Opt 100", "Opt 65", "Opt 26", "XO2", "XO", "EO", "ES"};
  const Texts rigidB = {"Opt 65", "Opt 26", "Opt 100", "Opt 125", "ES", "EO", "XO", "XO2"};
  struct Case {
    int Model;
    bool Child, Maker;
    Texts Expected;
  };
  // Model 3 comes three times to flip one flag at a time: a child outside maker mode gets XO2
  // alone, while maker mode or an adult brings back all eight.
  const Case cases[] = {
      {3, true, false, {"XO2"}},  // a child's single-vision rigid lens outside the maker's mode
      {3, true, true, rigidA},
      {3, false, false, rigidA},
      {7, true, false, {"XO2"}},  // sub-type 2
      {11, true, false, rigidB},  // sub-type 3: every material
      {18, true, false, rigidA},  // soft sub-type: no restriction
      {17, false, false, {"Silikofilcon A 48%"}},
      {19, false, false, {"Hioxifilcon B 49% UV", "Definitive 74% SIHI"}},
      {28, false, false, {"Hioxifilcon B 49% UV", "Poly-Hema 38%"}},
      {31, true, false, {"Opt 100", "XO", "Opt 125", "XO2"}},
      {33, false, false, {"Balafilcon A 36%"}},
      {1, false, true, {}},
      {0, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.Model << " child " << c.Child << " maker " << c.Maker);
    // The fill call takes no maker argument. The mode reaches it through the services, so it has
    // to be set first.
    Services.SetMakerMode(c.Maker);
    FakeCombo combo;
    TMaterials::FillComboMaterials(combo, static_cast<TModel>(c.Model), c.Child, -1);
    EXPECT_EQ(c.Expected, combo.Texts());
  }
}

TEST_F(MaterialsTest, MaterialItemsCarryTheEnumeratorNameAndTheSelection) {
  FakeCombo combo;
  TMaterials::FillComboMaterials(combo, lmJovASXL, false, 4);
  EXPECT_EQ((Texts{"matOPT125", "matOPT100", "matOPT65", "matOPT26", "matXO2", "matXO", "matEO", "matES"}),
            combo.TagStrings());
  EXPECT_EQ(4, combo.ItemIndex());
  // Index 4 is the fifth entry, tagged "matXO2". The tag converts back to the enumerator, which
  // the displayed text "XO2" would not.
  EXPECT_EQ(matXO2, StrToRecMaterial(combo.ItemTagString(combo.ItemIndex())));
  TMaterials::FillComboMaterials(combo, lmJovASXL, false, -1);
  EXPECT_EQ(-1, combo.ItemIndex());
}

TEST_F(MaterialsTest, ColorCombosPerEye) {
  struct Case {
    int Model;
    TRecMaterials Material;
    bool Child, Maker;
    TEyeSide Eye;
    Texts Expected;
  };
  // The single colour per eye needs all four conditions: model 7, XO2, a child, and no maker mode.
  // The rows after the first two change one of them each and get the three colours back. For model
  // 31 the eye only changes the order: Violet leads on the right, Bleu on the left.
  const Case cases[] = {
      {7, matXO2, true, false, esLeft, {"Bleu"}},
      {7, matXO2, true, false, esRight, {"Violet"}},
      {7, matXO2, true, true, esRight, {"Bleu", "Bleu Clair", "Violet"}},
      {7, matXO2, false, false, esLeft, {"Bleu", "Bleu Clair", "Violet"}},
      {7, matXO, true, false, esLeft, {"Bleu", "Bleu Clair", "Violet"}},
      {4, matXO2, true, false, esLeft, {"Bleu", "Bleu Clair", "Violet"}},
      {31, matOPT125, false, false, esRight, {"Violet", "Bleu", "Bleu Clair", "Incolore"}},
      {31, matOPT125, false, false, esLeft, {"Bleu", "Violet", "Bleu Clair", "Incolore"}},
      {36, matXO, false, false, esLeft, {"Bleu", "Violet", "Bleu Clair"}},
      {11, matES, false, false, esLeft, {"Bleu Clair", "Bleu Foncé", "Gris", "Incolore", "Vert"}},
      {17, matSili48, false, false, esRight, {}},
      {17, matXO, false, false, esRight, {}},  // a material the model does not have
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.Model << " material " << int(c.Material) << " child " << c.Child
                                    << " maker " << c.Maker << " eye " << int(c.Eye));
    Services.SetMakerMode(c.Maker);
    FakeCombo combo;
    TMaterials::FillComboColors(combo, static_cast<TModel>(c.Model), c.Material, c.Child, 0, c.Eye);
    EXPECT_EQ(c.Expected, combo.Texts());
    // Index 0 is requested in every case, but an empty list has nothing to select and reads -1.
    EXPECT_EQ(c.Expected.empty() ? -1 : 0, combo.ItemIndex());
  }
}

TEST_F(MaterialsTest, ColorItemsCarryTheEnumeratorName) {
  FakeCombo combo;
  TMaterials::FillComboColors(combo, lmVOKM, matOPT100, false, -1, esRight);
  EXPECT_EQ((Texts{"colVI", "colB", "colBC"}), combo.TagStrings());
}

TEST_F(MaterialsTest, TheTableIsEmptyUntilBuiltAndRebuildsTheSame) {
  // Undoes the build done by SetUp. Filling from an empty table must give no items rather than
  // fail, even with index 0 requested.
  ClearMaterialsTable();
  EXPECT_TRUE(MaterialsTable().empty());
  FakeCombo combo;
  TMaterials::FillComboMaterials(combo, lmJovASXL, false, 0);
  EXPECT_EQ(0, combo.Count());
  TMaterials::FillComboColors(combo, lmJovASXL, matXO, false, 0, esLeft);
  EXPECT_EQ(0, combo.Count());

  BuildMaterialsTable();
  ASSERT_EQ(37u, MaterialsTable().size());
  // Taken as a value, not a reference, so the comparison below sets the first build against the
  // second instead of the table against itself.
  const auto first = MaterialsTable();
  BuildMaterialsTable();
  ASSERT_EQ(37u, MaterialsTable().size());
  for (int m = 0; m < 37; ++m) {
    // The row number equals the model number, which is what lets a model index the table directly.
    EXPECT_EQ(m, static_cast<int>(MaterialsTable()[m].Model));
    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(first[m].Materials.size(), MaterialsTable()[m].Materials.size());
    for (std::size_t i = 0; i < first[m].Materials.size(); ++i) {
      EXPECT_EQ(first[m].Materials[i].Material, MaterialsTable()[m].Materials[i].Material);
      EXPECT_EQ(first[m].Materials[i].ColorsRight, MaterialsTable()[m].Materials[i].ColorsRight);
    }
  }
  // Row 19 is model 19, and its second material is the one the combo test above shows as
  // "Definitive 74% SIHI".
  const TRecMaterial& defi = MaterialsTable()[19].Materials[1];
  EXPECT_EQ(matDefi74, defi.Material);
  EXPECT_EQ("Defi74", defi.TechCode);
  EXPECT_EQ("SIH", defi.OrderCode);
  EXPECT_FLOAT_EQ(1.43f, defi.RefractiveIndex);
  EXPECT_FLOAT_EQ(1.424f, RecMaterialConstant(matXO2).RefractiveIndex);
  EXPECT_EQ("X2", RecMaterialConstant(matXO2).OrderCode);
}

TEST_F(MaterialsTest, NameConversions) {
  EXPECT_EQ(15, matUnknown);
  // matUnknown is not the last enumerator, so it can't serve as an upper bound for valid
  // materials.
  EXPECT_EQ(16, matBala36);
  EXPECT_EQ("matXO2", RecMaterialToStr(matXO2));
  EXPECT_EQ("matBala36", RecMaterialToStr(matBala36));
  // 255 means "none" in both directions: it converts to an empty text, and a text that matches no
  // name converts to 255.
  EXPECT_EQ("", RecMaterialToStr(255));
  EXPECT_EQ(1, StrToRecMaterial("matXO2"));
  // The whole enumerator name is needed, prefix and case included, so neither "XO2" nor "matxo2"
  // is found.
  EXPECT_EQ(255, StrToRecMaterial("XO2"));
  EXPECT_EQ(255, StrToRecMaterial("matxo2"));
  EXPECT_EQ("colVC", RecColorToStr(colVC));
  EXPECT_EQ("", RecColorToStr(255));
  EXPECT_EQ(colVI, StrToRecColor("colVI"));
  EXPECT_EQ(255, StrToRecColor(""));
}

TEST_F(MaterialsTest, MaterialColorTextJoinsTheTranslatedNames) {
  // A part given as 255 is left out together with the joining space.
  EXPECT_EQ("Opt 100", MaterialColorText(matOPT100, 255));
  EXPECT_EQ("XO Bleu", MaterialColorText(matXO, colB));
  EXPECT_EQ("Bleu Foncé", MaterialColorText(255, colBF));
  EXPECT_EQ("", MaterialColorText(255, 255));
  EXPECT_EQ("matUnknown Vert", MaterialColorText(matUnknown, colV));  // no translation: the key itself
}

TEST(MaterialsHelp, FileFollowsTheLanguageSetting) {
  EXPECT_EQ(std::filesystem::path("/opt/t/MaterialsHelpFile_GB.pdf"), MaterialsHelpFile(1033, "/opt/t"));
  EXPECT_EQ(std::filesystem::path("/opt/t/MaterialsHelpFile_GB.pdf"), MaterialsHelpFile(2057, "/opt/t"));
  EXPECT_EQ(std::filesystem::path("/opt/t/MaterialsHelpFile_FR.pdf"), MaterialsHelpFile(1036, "/opt/t"));
  EXPECT_EQ(std::filesystem::path("/opt/t/MaterialsHelpFile_FR.pdf"), MaterialsHelpFile(3081, "/opt/t"));
  // The running program's folder and the interface language.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  SetTranslationLanguage(LanguageEnglish);
  // Without arguments the folder is that of the test executable, not the working directory. The
  // language is looked up on each call, as the second result after the switch to French shows.
  EXPECT_EQ(program.parent_path() / "MaterialsHelpFile_GB.pdf", MaterialsHelpFile());
  SetTranslationLanguage(LanguageFrench);
  EXPECT_EQ(program.parent_path() / "MaterialsHelpFile_FR.pdf", MaterialsHelpFile());
}

}  // namespace
