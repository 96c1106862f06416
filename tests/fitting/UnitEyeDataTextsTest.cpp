/*
 * Pins the exact texts that TEyeData produces for lens values, result lines, parameter grids and
 * dates. A test fills an eye under string keys, calls one of the text methods and compares the
 * whole string or row, so spaces and order count. Number separators, date format and language are
 * process-wide: the fixture sets the formats before a test and puts formats and language back
 * afterwards. Most labels are expected through TranslateConstant, which checks the choice of key
 * rather than its wording; where a translated word is spelled out, the language in force matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "FakeClientServices.h"
#include "UnitEyeData.h"
#include "UnitFormatSettings.h"
#include "UnitLens.h"
#include "UnitTranslations.h"

namespace {

constexpr float NaN = TEyeData::NaN;
// A no-break space ties a label to its value, while plain spaces separate parameters. Typing an
// ordinary space in an expectation looks the same but fails the comparison.
const std::string NB = "\u00A0";

// Keeps the rows in the order they are added. Tests fill the same grid several times and then
// count rows, so they depend on FillGrid clearing it first.
class RecordingGrid : public IGridSink {
 public:
  std::vector<std::pair<std::string, std::string>> Rows;
  void ClearRows() override { Rows.clear(); }
  void AddRow(const std::string& Column0, const std::string& Column1) override { Rows.emplace_back(Column0, Column1); }
};

class TextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model numbers used below are resolved through this catalog, so it is loaded before a
    // test touches an eye.
    LensCatalog.Load();
    // FormatSettings gives access to the shared settings themselves, so the copy has to be taken
    // before the assignments that follow.
    Saved = FormatSettings();
    FormatSettings().DecimalSeparator = '.';
    FormatSettings().DateSeparator = '/';
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  }
  // Undoes the shared state even after a failed check. Without the return to French, a test that
  // switched to English would break later ones that spell out "Oui" or "Axe".
  void TearDown() override {
    FormatSettings() = Saved;
    SetTranslationLanguage(LanguageFrench);
  }

  // The folder is set before the language, so that the switch to English finds its texts in the
  // source tree.
  static void English() {
    SetLanguageFolder(TESSALUNE_SOURCE_DIR "/resources/languages");
    SetTranslationLanguage(LanguageEnglish);
  }

  // Cylinder, axis and addition stay unset, since model 3 does not show them and the expected text
  // must not mention them.
  static void Rigid3(TEyeData& Eye) {
    Eye.SetDataInteger("model_id", 3);  // the catalog shows r0, diameter and sphere
    Eye.SetDataFloat("r0", 7.8F);
    Eye.SetDataFloat("diameter", 9.6F);
    Eye.SetDataFloat("sphere", -2.5F);
  }

  // Geometry 0 brings in the steep values CZs and PZs; with Geometry 1 they disappear from texts
  // and grid. Position keeps its default, which the tests treat as a first lens, and 1 turns it
  // into a follow-up.
  static void ToricOrthoK(TEyeData& Eye) {
    Eye.SetDataInteger("model_id", 31);
    Eye.SetDataInteger("Geometry", 0);
    Eye.SetDataFloat("CZ", 7.79F);
    Eye.SetDataFloat("CZs", 7.58F);
    Eye.SetDataFloat("M", 3.31F);
    Eye.SetDataFloat("A", 0.88F);
    Eye.SetDataFloat("PZ", 7.85F);
    Eye.SetDataFloat("PZs", 7.6F);
    Eye.SetDataFloat("diameter", 10.6F);
  }

  TFormatSettings Saved;
  FakeClientServices Services;
  // Declared after Services on purpose: members are destroyed in reverse order, so the scope ends
  // while the fake it refers to still exists.
  TClientServicesScope Scope{Services};
};

}  // namespace

TEST_F(TextsTest, ValueFormats) {
  EXPECT_EQ(TEyeData::FormatLensValue(true, 1.25F), "+1.25");
  // The first argument asks for a plus sign on positive values; zero gets no sign.
  EXPECT_EQ(TEyeData::FormatLensValue(true, 0), "0.00");
  EXPECT_EQ(TEyeData::FormatLensValue(true, -2.5F), "-2.50");
  EXPECT_EQ(TEyeData::FormatLensValue(false, 1.25F), "1.25");
  EXPECT_EQ(TEyeData::FormatLensValue(false, NaN), "\u2026");
  // Halves go to the even neighbour: 90.5 gives 90 and 91.5 gives 92. Rounding halves upwards
  // would give 91 for the first.
  EXPECT_EQ(TEyeData::FormatAxisValue(90.5F), "90");
  EXPECT_EQ(TEyeData::FormatAxisValue(91.5F), "92");
  EXPECT_EQ(TEyeData::FormatAxisValue(NaN), "\u2026");
  // The separator is looked up at each call, so changing the setting shows at once.
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(TEyeData::FormatLensValue(true, 1.25F), "+1,25");
}

TEST_F(TextsTest, AdditionText) {
  struct Case {
    int Model;
    float Add;
    const char* Expected;
  };
  // The class depends on the model as well as the number: 2.0 is P2 for model 19, HIGH for 26 and
  // the plain "2.00" for 11. Neighbouring values fix the borders, so for model 27 an addition of
  // 2.25 is still P2 and 2.5 is P3. A missing addition gives an empty text, not an ellipsis.
  const Case cases[] = {
      {19, 1.75F, "P1"}, {19, 2.0F, "P2"},   {27, 1.5F, "P1"},   {27, 2.25F, "P2"}, {27, 2.5F, "P3"}, {29, 3, "P3"},
      {26, 1.5F, "LOW"}, {26, 2.0F, "HIGH"}, {33, 1.75F, "LOW"}, {11, 2, "2.00"},   {19, NaN, ""},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.SetDataInteger("model_id", c.Model);
    eye.SetDataFloat("add", c.Add);
    EXPECT_EQ(eye.AdditionText(false), c.Expected) << c.Model << " " << c.Add;
  }
  // The previous lens: its own value and the classes of its own model.
  TEyeData eye;
  // The two models write additions differently, so a mix-up shows: reading old_add with the
  // current model 11 would give "2.50" instead of "P3".
  eye.SetDataInteger("model_id", 11);
  eye.SetDataInteger("old_model_id", 27);
  eye.SetDataFloat("add", 1.0F);
  eye.SetDataFloat("old_add", 2.5F);
  EXPECT_EQ(eye.AdditionText(true), "P3");
  EXPECT_EQ(eye.AdditionText(false), "1.00");
  eye.SetDataInteger("model_id", 27);
  eye.SetDataInteger("old_model_id", 11);
  EXPECT_EQ(eye.AdditionText(true), "2.50");
}

// The shown name depends on the model: M appears under the key H for model 32 but stays M for 7,
// and rp2 gets the "Exc" prefix for model 7 while r0 does not.
TEST_F(TextsTest, ParameterDisplayNames) {
  TEyeData eye;
  eye.SetDataInteger("model_id", 32);
  EXPECT_EQ(eye.GetParameterDisplayName("M"), TranslateConstant("H"));
  EXPECT_EQ(eye.GetParameterDisplayName("r1"), TranslateConstant("r1"));
  eye.SetDataInteger("model_id", 7);
  EXPECT_EQ(eye.GetParameterDisplayName("M"), TranslateConstant("M"));
  EXPECT_EQ(eye.GetParameterDisplayName("rp2"), TranslateConstant("Exc") + " " + TranslateConstant("rp2"));
  EXPECT_EQ(eye.GetParameterDisplayName("r0"), TranslateConstant("r0"));
}

TEST_F(TextsTest, RigidResultTextsForScreenAndOrder) {
  TEyeData eye;
  Rigid3(eye);
  // The text starts with one space and puts two between parameters. Behind "JOV AS XL - " this
  // leaves two spaces after the dash, which is expected.
  const std::string main = " r0" + NB + "7.80  \u00D8" + NB + "9.60  Sph" + NB + "-2.50";
  EXPECT_EQ(eye.StrResult(rView, false), "JOV AS XL - " + main);
  EXPECT_EQ(eye.StrResult(rPrint, false), main);

  // The screen form only says that complementary parameters exist, while the order form lists them
  // with their values. r2 is stored too, yet must not reach the order because the model does not
  // offer it.
  eye.SetDataFloat("r1Optional", 0.1F);
  eye.SetDataFloat("r2Optional", 0.2F);  // not offered for this model
  EXPECT_EQ(eye.StrResult(rView, false),
            "JOV AS XL - " + main + " ( " + TranslateConstant("WithComplementaryParameters") + " )");
  EXPECT_EQ(eye.StrResult(rPrint, false), main + " ( " + eye.GetParameterDisplayName("r1") + " 0.10 )");

  // Every main parameter, a missing value, axes and the soft addition class.
  TEyeData soft;
  // The cylinder is left unset and must appear as an ellipsis in its place instead of being
  // dropped. The axis 92.5 rounds to the even 92, and the addition 2.5 becomes P3.
  soft.SetDataInteger("model_id", 29);  // W5TT shows r0, diameter, sphere, cylinder, axeext and add
  soft.SetDataFloat("r0", 8.6F);
  soft.SetDataFloat("diameter", 14.2F);
  soft.SetDataFloat("sphere", 1.25F);
  soft.SetDataFloat("axeext", 92.5F);
  soft.SetDataFloat("add", 2.5F);
  EXPECT_EQ(soft.StrResult(rPrint, false), " r0" + NB + "8.60  \u00D8" + NB + "14.20  Sph" + NB + "+1.25  Cyl" + NB +
                                               "\u2026  Axe" + NB + "92 \u00B0  Add P3");

  // The previous lens reads the "old_" values.
  TEyeData followUp;
  // Current and previous values are both present. No old_sphere is stored, so an ellipsis is
  // expected; falling back to the current sphere would show -2.50.
  Rigid3(followUp);
  followUp.SetDataInteger("old_model_id", 3);
  followUp.SetDataFloat("old_r0", 7.9F);
  followUp.SetDataFloat("old_diameter", 9.3F);
  EXPECT_EQ(followUp.StrResult(rPrint, true), " r0" + NB + "7.90  \u00D8" + NB + "9.30  Sph" + NB + "\u2026");
}

TEST_F(TextsTest, AxisNamesOnScreenInTheInterfaceLanguageAndFrenchInTheOrder) {
  SetLanguageFolder(TESSALUNE_SOURCE_DIR "/resources/languages");
  TEyeData eye;
  eye.SetDataInteger("model_id", 8);  // JOV Bitorique: r0, r'0, both axes, diameter, sphere and cylinder
  eye.SetDataFloat("r0", 7.8F);
  eye.SetDataFloat("rp0", 7.4F);
  eye.SetDataFloat("axeint", 180);
  eye.SetDataFloat("diameter", 10.2F);
  eye.SetDataFloat("sphere", -1);
  eye.SetDataFloat("cylinder", -1.5F);
  eye.SetDataFloat("axeext", 90);
  // The last row is the deciding one: with English active, the order form must still say "Axe
  // int." and "Axe", while the screen form changes to "Int. axis" and "Axis".
  const struct {
    std::uint32_t Language;
    TResult Form;
    std::string Name, AxisInt, Axis;
  } cases[] = {
      {LanguageFrench, rView, "JOV Bitorique - ", "Axe int.", "Axe"},
      {LanguageEnglish, rView, "JOV Bitorique - ", "Int. axis", "Axis"},
      {LanguageFrench, rPrint, "", "Axe int.", "Axe"},
      {LanguageEnglish, rPrint, "", "Axe int.", "Axe"},
  };
  for (const auto& c : cases) {
    SetTranslationLanguage(c.Language);
    EXPECT_EQ(eye.StrResult(c.Form, false), c.Name + " r0" + NB + "7.80  r'0" + NB + "7.40  " + c.AxisInt + NB +
                                                "180 \u00B0  \u00D8" + NB + "10.20  Sph" + NB + "-1.00  Cyl" + NB +
                                                "-1.50  " + c.Axis + NB + "90 \u00B0")
        << c.Language << " " << int(c.Form);
  }
}

TEST_F(TextsTest, OptionalParametersReachTheOrderUnderTheirStoredNames) {
  Services.SetMakerMode(true);  // Diameter1 and Prism are offered in the maker's own mode
  TEyeData eye;
  eye.SetDataInteger("model_id", 10);  // JOV DS TE: r0, diameter, sphere, cylinder, axeext
  eye.SetDataFloat("r0", 7.8F);
  eye.SetDataFloat("diameter", 9.5F);
  eye.SetDataFloat("sphere", -1);
  eye.SetDataFloat("cylinder", -1.25F);
  eye.SetDataFloat("axeext", 180);
  eye.SetDataFloat("Diameter1Optional", 0.2F);
  eye.SetDataFloat("PrismOptional", 1);
  eye.SetDataFloat("TcOptional", 0);  // 0 does not count
  const std::string text = eye.StrResult(rPrint, false);
  // The closing bracket belongs to the searched text, so it also proves that Tc, stored as 0, is
  // not listed after Prism.
  EXPECT_NE(text.find(" ( " + TranslateConstant("Diameter1") + " 0.20 " + TranslateConstant("Prism") + " 1.00 )"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  Axe" + NB + "180 \u00B0"), std::string::npos) << text;

  // The grid is less strict than the order text: Tc has a row here although its value is 0. With
  // an empty title there is no title row, and the names start at r0.
  RecordingGrid grid;
  eye.FillGrid(grid, "");
  std::vector<std::string> names;
  for (const auto& row : grid.Rows) names.push_back(row.first);
  EXPECT_EQ(names, (std::vector<std::string>{TranslateConstant("r0"), TranslateConstant("diameter"),
                                             TranslateConstant("sphere"), TranslateConstant("cylinder"),
                                             TranslateConstant("axeext"), TranslateConstant("Diameter1"),
                                             TranslateConstant("Prism"), TranslateConstant("Tc")}));
}

TEST_F(TextsTest, OrthoKeratologyResultTexts) {
  TEyeData eye;
  ToricOrthoK(eye);
  // Flat and steep values are joined by an asterisk, as in 7.79*7.58, and three spaces separate
  // the parameters, against two for rigid and soft lenses.
  const std::string body = " " + TranslateConstant("CZ") + NB + "7.79*7.58   M" + NB + "3.31   " +
                           TranslateConstant("A") + NB + "0.88   " + TranslateConstant("PZ") + NB +
                           "7.85*7.60   \u00D8" + NB + "10.60";
  EXPECT_EQ(eye.StrResult(rView, false), "VOKM - " + body);
  EXPECT_EQ(eye.StrResult(rPrint, false), body + " " + TranslateConstant("OrthoKPackFirstStep"));

  // On screen these two values only add the note about complementary parameters, here without
  // spaces inside the brackets, unlike the rigid text.
  eye.SetDataFloat("ZOF", 5.4F);
  eye.SetDataFloat("ZOS", 5.2F);
  EXPECT_EQ(eye.StrResult(rView, false),
            "VOKM - " + body + " (" + TranslateConstant("WithComplementaryParameters") + ")");
  // As a follow-up the order loses the first-step pack text and lists ZOF and ZOS as diameters
  // labelled ZOH and ZOV.
  eye.Position = 1;
  EXPECT_EQ(eye.StrResult(rPrint, false),
            body + "   \u00D8" + NB + "ZOH" + NB + "5.40   \u00D8" + NB + "ZOV" + NB + "5.20");

  // A spherical lens of type H: no steep values, the letter H.
  TEyeData h;
  h.SetDataInteger("model_id", 32);
  h.SetDataInteger("Geometry", 1);
  h.SetDataFloat("CZ", 8.1F);
  h.SetDataFloat("M", -3.06F);
  h.Position = 1;
  EXPECT_EQ(h.StrResult(rPrint, false), " " + TranslateConstant("CZ") + NB + "8.10   H" + NB + "-3.06   " +
                                            TranslateConstant("A") + NB + "\u2026   " + TranslateConstant("PZ") + NB +
                                            "\u2026   \u00D8" + NB + "\u2026");

  // CZ is the one value this text cannot do without: a missing A or PZ gives an ellipsis, but a
  // missing CZ empties the whole line.
  TEyeData noCZ;
  noCZ.SetDataInteger("model_id", 31);
  EXPECT_EQ(noCZ.StrResult(rView, false), "");
  // The current model is required even when the previous lens is asked for, so a complete old lens
  // still gives an empty text.
  TEyeData noModel;
  noModel.SetDataInteger("old_model_id", 3);
  noModel.SetDataFloat("old_r0", 7.8F);
  EXPECT_EQ(noModel.StrResult(rView, true), "");
}

TEST_F(TextsTest, ParameterGrid) {
  TEyeData eye;
  ToricOrthoK(eye);
  eye.SetDataInteger("MyopiaControl", 1);
  RecordingGrid grid;
  eye.FillGrid(grid, "VOKM");
  // Unlike the result line, the grid gives the steep values rows of their own. The title takes the
  // first row with an empty second cell, and the flag is written as a French word.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"VOKM", ""},
      {TranslateConstant("CZ"), "7.79"},
      {TranslateConstant("CZs"), "7.58"},
      {TranslateConstant("M"), "3.31"},
      {TranslateConstant("A"), "0.88"},
      {TranslateConstant("PZ"), "7.85"},
      {TranslateConstant("PZs"), "7.60"},
      {TranslateConstant("diameter"), "10.60"},
      {TranslateConstant("MyopiaControl"), "Oui"},
  };
  EXPECT_EQ(grid.Rows, expected);

  eye.Position = 1;
  eye.SetDataInteger("Geometry", 1);
  eye.SetDataFloat("DiaZOVMes", 5.1F);
  eye.FillGrid(grid, "");
  // Without title, CZs and PZs the diameter moves up to row 4, and three follow-up rows come after
  // it, which makes eight. ASSERT stops the test here if the count is wrong, before the rows are
  // indexed.
  ASSERT_EQ(grid.Rows.size(), 8u);
  EXPECT_EQ(grid.Rows[4].first, TranslateConstant("diameter"));
  EXPECT_EQ(grid.Rows[5], std::make_pair(TranslateConstant("DiaZOHMes"), std::string()));
  EXPECT_EQ(grid.Rows[6], std::make_pair(TranslateConstant("DiaZOVMes"), std::string("5.10")));
  EXPECT_EQ(grid.Rows[7], std::make_pair(TranslateConstant("PrismStabilization"), std::string("Non")));

  TEyeData rigid;
  rigid.SetDataInteger("model_id", 9);  // JOV AS XL TE: r0, diameter, sphere, cylinder, axeext
  rigid.SetDataFloat("r0", 7.8F);
  rigid.SetDataFloat("axeext", 1234.4F);
  rigid.SetDataFloat("r1Optional", 0.05F);
  rigid.FillGrid(grid, "JOV AS XL TE");
  // Title, five main parameters and the r1 offset make seven rows. A missing value leaves its cell
  // empty here, where the result text would show an ellipsis.
  ASSERT_EQ(grid.Rows.size(), 7u);
  EXPECT_EQ(grid.Rows[1], std::make_pair(TranslateConstant("r0"), std::string("7.80")));
  EXPECT_EQ(grid.Rows[3], std::make_pair(TranslateConstant("sphere"), std::string()));
  EXPECT_EQ(grid.Rows[5].first, TranslateConstant("axeext"));
  // The axis cell holds the bare number from FloatToText0, without the degree sign of the result
  // text.
  EXPECT_EQ(grid.Rows[5].second, FloatToText0(1234.4F));
  EXPECT_EQ(grid.Rows[6], std::make_pair(rigid.GetParameterDisplayName("r1"), std::string("0.05")));
}

TEST_F(TextsTest, EnglishParameterGridSaysYesAndNo) {
  English();
  TEyeData eye;
  ToricOrthoK(eye);
  RecordingGrid grid;
  eye.FillGrid(grid, "");
  // The flag was never set and still gets a row, reading as "No". A first lens ends with myopia
  // control, a follow-up with prism stabilisation.
  EXPECT_EQ(grid.Rows.back(), std::make_pair(std::string("Myopia control"), std::string("No")));
  eye.Position = 1;
  eye.SetDataInteger("PrismStabilization", 1);
  eye.FillGrid(grid, "");
  EXPECT_EQ(grid.Rows.back(), std::make_pair(std::string("Prism stabilisation"), std::string("Yes")));
}

TEST_F(TextsTest, RecordAndFollowUpDates) {
  const char* savedTz = std::getenv("TZ");
  // Copied at once because setenv may change the storage that getenv points to. Afterwards the
  // pointer serves only to tell whether TZ was set.
  const std::string saved = savedTz ? savedTz : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // Paris, without needing the zone files
  tzset();

  struct Case {
    const char* Creation;
    const char* FollowUp;  // nullptr: no "creation_date"
    const char* Record;
    const char* Shown;
  };
  // In the first row 23:30 UTC plus one hour of winter time is 00:30 on 6 March. The record date
  // depends on CreationDate alone; the follow-up date prefers "creation_date" and falls back to
  // the record date when that is absent, empty or unreadable.
  const Case cases[] = {
      // Late evening UTC is already the next day in Paris: the local date is shown.
      {"2019-03-05T23:30:00.000+00:00", nullptr, "06/03/2019", "06/03/2019"},
      {"2019-03-05T10:00:00.000+01:00", nullptr, "05/03/2019", "05/03/2019"},
      {"05/03/2019", nullptr, "05/03/2019", "05/03/2019"},
      {"not a date", nullptr, "", ""},
      {"", nullptr, "", ""},
      {"05/03/2019", "", "05/03/2019", "05/03/2019"},
      {"05/03/2019", "2020-01-02T10:00:00.000+01:00", "05/03/2019", "02/01/2020"},
      {"05/03/2019", "07/04/2020", "05/03/2019", "07/04/2020"},
      {"05/03/2019", "garbage", "05/03/2019", "05/03/2019"},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    eye.CreationDate = c.Creation;
    if (c.FollowUp != nullptr) eye.SetDataText("creation_date", c.FollowUp);
    EXPECT_EQ(eye.CreationDateDisplay(), c.Record) << c.Creation;
    EXPECT_EQ(eye.FollowUpDateDisplay(), c.Shown) << c.Creation << " / " << (c.FollowUp ? c.FollowUp : "-");
  }

  // A variable that was not set is removed rather than set to an empty text, since the C library
  // can treat an empty TZ as UTC instead of the system's zone. The tzset call then applies the
  // restored value for later tests.
  if (savedTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
