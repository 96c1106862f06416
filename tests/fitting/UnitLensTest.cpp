/*
 * Checks the lens catalogue against the maker's tables, then its lookups, its effect on editors
 * and its loading from XML packets. The expected values come from CSV files, whose compact range
 * cells are parsed here and compared column by column with the loaded rows. LensCatalog is one
 * object shared by the tests, so the fixture loads it afresh around each of them. Lookups that
 * depend on the maker mode run against fake client services that count the questions asked, and
 * the editor tests use a tree of fake widgets. An empty numeric cell is NaN throughout, which is
 * different from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "FakeClientServices.h"
#include "FakeWidgets.h"
#include "UnitFormatSettings.h"
#include "UnitLens.h"

namespace {

// Stands for an empty cell. It is unequal to everything, itself included, so expected numbers are
// compared through ExpectSame.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// ---- The maker's tables, read from their transcription in the compact notation ----------------------------

std::vector<std::vector<std::string>> ReadCsv(const std::string& Name) {
  std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/catalog/" + Name);
  EXPECT_TRUE(in.good()) << Name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // The first line that is neither blank nor a # comment holds the column titles and is dropped,
  // so comments may stand above it.
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    // getline yields no cell after a final semicolon, so a row whose last cell is empty comes out
    // one cell short. The callers check the cell count before they index.
    std::stringstream cellStream(line);
    std::string cell;
    while (std::getline(cellStream, cell, ';')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

double Number(const std::string& Text) { return Text == "NaN" ? NaN : std::stod(Text); }

struct TExpectedRange {
  double Min = NaN, Max = NaN, Step = NaN;
  std::string Note;  // the text in brackets: a default number or a preset text in quotes
};

// "min..max/step (note)", or "-" for a range whose cells are all empty.
TExpectedRange Range(const std::string& Text) {
  TExpectedRange range;
  if (Text == "-" || Text == "- (NaN)") return range;
  // No std::regex here: it makes GCC's sanitizer builds noisy.
  const std::size_t dots = Text.find("..");
  // The separators are sought from left to right, each after the one before. In "9..11.1/0.3
  // (9.6)" the dots are at 1, the slash at 7 and the blank at 11. The maximum is then the 7 - 1 -
  // 2 = 4 characters from 3, "11.1"; the step the 11 - 7 - 1 = 3 from 8, "0.3"; and the note the
  // 17 - 11 - 3 = 3 from 13, "9.6".
  const std::size_t slash = Text.find('/', dots == std::string::npos ? 0 : dots);
  const std::size_t blank = Text.find(' ', slash == std::string::npos ? 0 : slash);
  EXPECT_TRUE(dots != std::string::npos && slash != std::string::npos) << Text;
  // EXPECT_TRUE records the failure but goes on, so the function must leave here itself before a
  // missing position enters the arithmetic below.
  if (dots == std::string::npos || slash == std::string::npos) return range;
  range.Min = Number(Text.substr(0, dots));
  range.Max = Number(Text.substr(dots + 2, slash - dots - 2));
  range.Step = Number(Text.substr(slash + 1, blank == std::string::npos ? std::string::npos : blank - slash - 1));
  if (blank != std::string::npos) {
    EXPECT_EQ('(', Text[blank + 1]) << Text;
    EXPECT_EQ(')', Text.back()) << Text;
    range.Note = Text.substr(blank + 2, Text.size() - blank - 3);
  }
  return range;
}

// Strips one pair of surrounding quotes. Text without the pair, such as the empty note of a range
// with no preset, comes back unchanged.
std::string Unquoted(const std::string& Text) {
  return Text.size() >= 2 && Text.front() == '"' && Text.back() == '"' ? Text.substr(1, Text.size() - 2) : Text;
}

void ExpectSame(double Expected, double Actual, const char* What) {
  if (std::isnan(Expected))
    EXPECT_TRUE(std::isnan(Actual)) << What << " should be empty, is " << Actual;
  else
    EXPECT_EQ(Expected, Actual) << What;
}

void ExpectRange(const TExpectedRange& E, double Min, double Max, double Step, const char* What) {
  ExpectSame(E.Min, Min, (std::string(What) + " min").c_str());
  ExpectSame(E.Max, Max, (std::string(What) + " max").c_str());
  ExpectSame(E.Step, Step, (std::string(What) + " step").c_str());
}

class CatalogTest : public testing::Test {
 protected:
  // Each test starts from the full tables, and TearDown restores them because some tests change
  // the shared catalogue, for example by clearing it.
  void SetUp() override { LensCatalog.Load(); }
  void TearDown() override { LensCatalog.Load(); }
};

TEST_F(CatalogTest, EveryLensRowMatchesTheMakersTable) {
  const auto rows = ReadCsv("lenses.csv");
  ASSERT_EQ(36u, rows.size());
  ASSERT_EQ(36, LensCatalog.Count());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& c = rows[i];
    ASSERT_EQ(14u, c.size()) << "fixture row " << i + 1;
    const TLens& L = LensCatalog[static_cast<int>(i)];
    SCOPED_TRACE("lens " + c[0] + " " + c[1]);
    EXPECT_EQ(std::stoi(c[0]), L.lens_id);
    EXPECT_EQ(c[1], L.lens_name);
    EXPECT_EQ(std::stoi(c[2]), L.lens_type_id);
    EXPECT_EQ(std::stoi(c[3]), L.lens_ordinal);

    // Seven fixed positions, one for each property. The expected letter means true and any other
    // character false, so a letter in the wrong place reads as false.
    const std::string& flags = c[4];
    ASSERT_EQ(7u, flags.size());
    EXPECT_EQ(flags[0] == 'S', L.lens_for_sale);
    EXPECT_EQ(flags[1] == 'R', L.lens_rigid);
    EXPECT_EQ(flags[2] == 'M', L.lens_multifocal);
    EXPECT_EQ(flags[3] == 'I', L.lens_toric_intern);
    EXPECT_EQ(flags[4] == 'E', L.lens_toric_extern);
    EXPECT_EQ(flags[5] == 'A', L.lens_aspheric_clearance);
    EXPECT_EQ(flags[6] == 'O', L.lens_optimisation_only);

    const TExpectedRange diameter = Range(c[5]);
    ExpectRange(diameter, L.lens_diameter_min, L.lens_diameter_max, L.lens_diameter_step, "diameter");
    // For the diameter the note in brackets is a numeric default, and no note means an empty
    // default. For the two axes below, the note is a preset text in quotes.
    ExpectSame(diameter.Note.empty() ? NaN : Number(diameter.Note), L.lens_diameter_default, "diameter default");
    ExpectRange(Range(c[6]), L.lens_bend_radius_min, L.lens_bend_radius_max, L.lens_bend_radius_step, "radius");
    ExpectRange(Range(c[7]), L.lens_power_min, L.lens_power_max, L.lens_power_step, "power");
    // The fixture has no column for this default: it must be empty for each lens.
    ExpectSame(NaN, L.lens_power_default, "power default");
    ExpectRange(Range(c[8]), L.lens_addition_min, L.lens_addition_max, L.lens_addition_step, "addition");
    ExpectRange(Range(c[9]), L.lens_cylinder_intern_min, L.lens_cylinder_intern_max, L.lens_cylinder_intern_step,
                "internal cylinder");
    const TExpectedRange axisIntern = Range(c[10]);
    ExpectRange(axisIntern, L.lens_axis_intern_min, L.lens_axis_intern_max, L.lens_axis_intern_step, "internal axis");
    EXPECT_EQ(Unquoted(axisIntern.Note), L.lens_axis_intern_default);
    ExpectRange(Range(c[11]), L.lens_cylinder_extern_min, L.lens_cylinder_extern_max, L.lens_cylinder_extern_step,
                "external cylinder");
    const TExpectedRange axisExtern = Range(c[12]);
    ExpectRange(axisExtern, L.lens_axis_extern_min, L.lens_axis_extern_max, L.lens_axis_extern_step, "external axis");
    EXPECT_EQ(Unquoted(axisExtern.Note), L.lens_axis_extern_default);
    EXPECT_EQ("", L.lens_notes);

    const std::string& editors = c[13];
    ASSERT_EQ(8u, editors.size());
    EXPECT_EQ(editors[0] == 'r', L.lens_visibility_cr0);
    EXPECT_EQ(editors[1] == 'p', L.lens_visibility_crp0);
    EXPECT_EQ(editors[2] == 'd', L.lens_visibility_cdiameter);
    EXPECT_EQ(editors[3] == 'i', L.lens_visibility_caxeint);
    EXPECT_EQ(editors[4] == 's', L.lens_visibility_csphere);
    EXPECT_EQ(editors[5] == 'c', L.lens_visibility_ccylinder);
    EXPECT_EQ(editors[6] == 'e', L.lens_visibility_caxeext);
    EXPECT_EQ(editors[7] == 'a', L.lens_visibility_cadd);
  }
}

TEST_F(CatalogTest, EveryVisibilityRowMatchesTheMakersTable) {
  std::map<int, std::vector<std::string>> expected;
  for (const auto& c : ReadCsv("visibilities.csv")) {
    ASSERT_EQ(2u, c.size());
    std::vector<int> ids;
    // The first cell names the lenses either as an inclusive range, so "3 to 5" gives 3, 4 and 5,
    // or as a list separated by commas. The number after the word starts 4 characters on, the
    // length of " to ".
    const std::size_t to = c[0].find(" to ");
    if (to != std::string::npos) {
      for (int id = std::stoi(c[0].substr(0, to)); id <= std::stoi(c[0].substr(to + 4)); ++id) ids.push_back(id);
    } else {
      std::stringstream list(c[0]);
      std::string id;
      while (std::getline(list, id, ',')) ids.push_back(std::stoi(id));
    }
    std::vector<std::string> flags;
    // A cell of "none" leaves the list of flags empty, but its lenses still enter the map, so they
    // count towards the 35 and are checked for having no flag set.
    if (c[1] != "none") {
      std::stringstream list(c[1]);
      std::string flag;
      while (std::getline(list, flag, ',')) flags.push_back(flag.substr(flag.find_first_not_of(' ')));
    }
    for (int id : ids) expected[id] = flags;
  }
  ASSERT_EQ(35u, expected.size());

  const auto& rows = LensCatalog.SecondaryParameters();
  ASSERT_EQ(35u, rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TSecondaryParameters& row = rows[i];
    SCOPED_TRACE("visibility row " + std::to_string(i + 1));
    // The rows must come in order of lens number from 1 without a gap, so row index i belongs to
    // lens i + 1.
    EXPECT_EQ(static_cast<int>(i) + 1, row.Lens_id);
    ASSERT_EQ(17u, row.OptionalVisibility.size());
    const auto& set = expected[row.Lens_id];
    // Checks both directions: a listed parameter must be set and an unlisted one must be clear, so
    // a flag too many fails as well.
    for (int f = 0; f < OptionalParameterCount; ++f) {
      const bool listed = std::find(set.begin(), set.end(), OptionalParameterNames[f]) != set.end();
      EXPECT_EQ(listed, row.OptionalVisibility[f]) << OptionalParameterNames[f];
    }
  }
}

TEST_F(CatalogTest, LoadingAgainReplacesTheContent) {
  LensCatalog.Load();
  LensCatalog.Load();
  EXPECT_EQ(36, LensCatalog.Count());
  EXPECT_EQ(35u, LensCatalog.SecondaryParameters().size());
}

TEST_F(CatalogTest, TypeAndSubTypeOfAModel) {
  struct Case {
    int Id;
    int Type;
    TLensSubType SubType;
  };
  // 0 and 37 lie just outside the catalogue and give type 255 with lstUnknown. Lenses 33 to 36 do
  // not follow on from their neighbours: 33 belongs to type 1, 34 and 35 to type 0, and 36 to type
  // 2, so the type cannot be had from one range for each family.
  const Case cases[] = {{0, 255, lstUnknown},   {1, 0, lstLruSpheric},       {16, 0, lstQuorel},
                        {17, 1, lstLshSpheric}, {30, 1, lstLshMultiToric},   {31, 2, lstOrthokM},
                        {32, 2, lstOrthokH},    {33, 1, lstLshMultiSpheric}, {34, 0, lstLruSpheric},
                        {35, 0, lstQuorel},     {36, 2, lstOrthokM},         {37, 255, lstUnknown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    EXPECT_EQ(c.Type, LensCatalog.GetType(static_cast<TModel>(c.Id)));
    EXPECT_EQ(c.SubType, LensCatalog.GetSubType(static_cast<TModel>(c.Id)));
  }
  // Every family by its ranges of identifiers.
  for (int id = 1; id <= 36; ++id) {
    const int family = (id >= 17 && id <= 30) || id == 33 ? 1 : (id == 31 || id == 32 || id == 36) ? 2 : 0;
    EXPECT_EQ(family, LensCatalog.GetType(static_cast<TModel>(id))) << id;
  }
}

TEST_F(CatalogTest, NameAndCopyOfARowAndTheEmptyRecord) {
  EXPECT_EQ("VOKM", LensCatalog.GetName(lmVOKM));
  EXPECT_EQ("", LensCatalog.GetName(lmUnknown));
  // The literal is split after the two UTF-8 bytes of the accented letter, because f is a hex
  // digit and would be taken into the escape.
  EXPECT_EQ(
      "axe r\xc3\xa9"
      "fraction",
      LensCatalog.GetLens(lmLindrelTorique).lens_axis_intern_default);
  // An unknown model gives a record of zeros and empty texts. Its numbers are 0, not the NaN that
  // stands for an empty cell of a real row.
  const TLens none = LensCatalog.GetLens(lmUnknown);
  EXPECT_EQ(0, none.lens_id);
  EXPECT_EQ(0.0, none.lens_diameter_min);
  EXPECT_FALSE(none.lens_for_sale);
  EXPECT_EQ("", none.lens_name);
}

TEST_F(CatalogTest, CylinderTakesTheExternalColumnsOnlyWhenTheirStepIsANumber) {
  const TLens lindrelTorique = LensCatalog.GetLens(static_cast<TModel>(21));
  // Lookups by field name are compared with float tolerance, while the columns themselves are
  // compared exactly as doubles in the table test.
  EXPECT_FLOAT_EQ(-2.25f, lindrelTorique.GetMinByField("cylinder"));
  EXPECT_FLOAT_EQ(-0.75f, lindrelTorique.GetMaxByField("cylinder"));
  EXPECT_FLOAT_EQ(0.5f, lindrelTorique.GetStepByField("cylinder"));
  const TLens ikuT = LensCatalog.GetLens(static_cast<TModel>(23));
  EXPECT_FLOAT_EQ(-6.0f, ikuT.GetMinByField("cylinder"));
  EXPECT_FLOAT_EQ(0.25f, ikuT.GetStepByField("cylinder"));
}

TEST_F(CatalogTest, FieldOperationsMapTheEditorNames) {
  const TLens lens = LensCatalog.GetLens(static_cast<TModel>(8));
  EXPECT_FLOAT_EQ(9.0f, lens.GetMinByField("diameter"));
  EXPECT_FLOAT_EQ(8.6f, lens.GetMaxByField("rp0"));
  EXPECT_FLOAT_EQ(0.05f, lens.GetStepByField("r0"));
  EXPECT_FLOAT_EQ(4.0f, lens.GetMaxByField("sphere"));
  EXPECT_FLOAT_EQ(180.0f, lens.GetMaxByField("axeint"));
  EXPECT_FLOAT_EQ(1.0f, lens.GetStepByField("axeext"));
  // An empty column passes through as NaN, whereas a name that is not known gives 0, so callers
  // can tell the two apart.
  EXPECT_TRUE(std::isnan(lens.GetMinByField("add")));
  // Names are compared with case; anything else gives 0.
  EXPECT_EQ(0.0f, lens.GetMinByField("Diameter"));
  EXPECT_EQ(0.0f, lens.GetStepByField("r1"));
  // The range is the maximum less the minimum: with the minimum of 9.0 above, 2.1 means a maximum
  // of 11.1.
  EXPECT_FLOAT_EQ(2.1f, lens.GetRangeByField("diameter"));
}

TEST_F(CatalogTest, FieldHasUniqueValueOnlyForAZeroRange) {
  EXPECT_TRUE(LensCatalog.GetLens(static_cast<TModel>(14)).FieldHasUniqueValue("diameter"));
  EXPECT_FALSE(LensCatalog.GetLens(static_cast<TModel>(1)).FieldHasUniqueValue("diameter"));
  const TLens vokm = LensCatalog.GetLens(lmVOKM);
  // A field is unique when its range is 0. Where the bounds are empty the difference is NaN, which
  // is not equal to 0, so an empty field does not pass for one with a single value.
  for (const char* field : {"diameter", "r0", "rp0", "sphere", "cylinder", "axeint", "add", "axeext"})
    EXPECT_FALSE(vokm.FieldHasUniqueValue(field)) << field;
  // Both bounds of an unknown name are 0.
  EXPECT_TRUE(vokm.FieldHasUniqueValue("unknown"));
}

TEST_F(CatalogTest, MainEditorVisibilityByField) {
  const TLens lens = LensCatalog.GetLens(static_cast<TModel>(12));
  EXPECT_TRUE(lens.GetVisibilityByField("r0"));
  EXPECT_TRUE(lens.GetVisibilityByField("rp0"));
  EXPECT_TRUE(lens.GetVisibilityByField("axeint"));
  EXPECT_FALSE(lens.GetVisibilityByField("cylinder"));
  EXPECT_TRUE(lens.GetVisibilityByField("add"));
  EXPECT_FALSE(lens.GetVisibilityByField("Add"));
  // The suffix alone, with no parameter name before it, is not a field.
  EXPECT_FALSE(lens.GetVisibilityByField("optional"));
}

class OptionalVisibilityTest : public CatalogTest {
 protected:
  // Services must stay declared before Scope. Members are built in this order and destroyed in
  // reverse, so the object Scope was given is alive for as long as Scope is.
  FakeClientServices Services;
  TClientServicesScope Scope{Services};
};

TEST_F(OptionalVisibilityTest, MakerOnlyParametersAskTheModeOnlyWhenOffered) {
  const TLens jov = LensCatalog.GetLens(lmJovASEnfant);
  Services.SetMakerMode(true);
  EXPECT_TRUE(jov.GetVisibilityByField("Tcoptional"));
  // The count rises with each lookup, here to 1 and below to 2, so the mode is asked anew every
  // time and a change of mode takes effect at once. The suffix is accepted with a small or a
  // capital o.
  EXPECT_EQ(1, Services.ModeQuestions());
  Services.SetMakerMode(false);
  EXPECT_FALSE(jov.GetVisibilityByField("TcOptional"));
  EXPECT_EQ(2, Services.ModeQuestions());

  // Offered in every mode: no question.
  Services.ResetCounts();
  EXPECT_TRUE(jov.GetVisibilityByField("r1optional"));
  EXPECT_FALSE(jov.GetVisibilityByField("r2Optional"));
  // Maker-only but not offered for this lens: no question either.
  EXPECT_FALSE(jov.GetVisibilityByField("Prismoptional"));
  EXPECT_FALSE(jov.GetVisibilityByField("SlabOffoptional"));
  EXPECT_EQ(0, Services.ModeQuestions());
}

TEST_F(OptionalVisibilityTest, ThirdRadiusOfLens13IsForTheMakerOnly) {
  Services.SetMakerMode(false);
  EXPECT_FALSE(LensCatalog.GetOptionalVisibility(lmQuorelDSTE, "r3"));
  EXPECT_TRUE(LensCatalog.GetOptionalVisibility(lmQuorelDS, "r3"));
  Services.SetMakerMode(true);
  EXPECT_TRUE(LensCatalog.GetOptionalVisibility(lmQuorelDSTE, "r3"));
  EXPECT_TRUE(LensCatalog.GetOptionalVisibility(lmQuorelDS, "r3"));
  EXPECT_EQ(2, Services.ModeQuestions());  // lens 11 never asks
}

TEST_F(OptionalVisibilityTest, ALensWithoutARowOffersNothingAndAsksNothing) {
  // With the maker mode on, the mode cannot be what hides a parameter, so each false answer below
  // must come from the missing row.
  Services.SetMakerMode(true);
  for (std::string_view field : OptionalParameterNames)
    EXPECT_FALSE(LensCatalog.GetOptionalVisibility(lmVOKSendral, field)) << field;
  EXPECT_EQ(0, Services.ModeQuestions());
  EXPECT_FALSE(LensCatalog.GetOptionalVisibility(lmQuorelBitorique, "FpvVI"));
  EXPECT_TRUE(LensCatalog.GetOptionalVisibility(lmQuorelBitorique, "FpvVL"));
  EXPECT_FALSE(LensCatalog.GetOptionalVisibility(lmQuorelBitorique, "Unknown"));
}

// ---- Main parameter editors of a lens frame --------------------------------------------------------------------

struct FrameTree {
  // Owns the whole tree. The two maps hold plain pointers into it, under the names as spelled
  // here, so that tests can reach a widget without searching.
  FakeLayout Base{"LayoutMainParameters"};
  std::map<std::string, FakeLayout*> Layouts;
  std::map<std::string, FakeNumericEditor*> Editors;

  FrameTree() {
    // Names as the frames spell them; the search ignores case.
    const std::pair<const char*, const char*> pairs[] = {
        {"LayoutR0", "EditR0"},         {"LayoutRp0", "EditRp0"},
        {"LayoutAxeInt", "EditAxeInt"}, {"LayoutDiameter", "EditDiameter"},
        {"LayoutSphere", "EditSphere"}, {"LayoutCylinder", "EditCylinder"},
        {"LayoutAxeExt", "EditAxeExt"}, {"LayoutAdd", "EditAdd"}};
    FakeLayout& row = Base.AddLayout("FlowRow");  // the layouts sit one level down
    for (const auto& [layoutName, editorName] : pairs) {
      FakeLayout& layout = row.AddLayout(layoutName);
      FakeNumericEditor& editor = layout.AddEditor(editorName);
      // The accepted range gets known bounds, which the refresh must leave alone and fall back on
      // when a column is empty.
      editor.FLowMaxBound = -500;
      editor.FHighMaxBound = 500;
      // 99 is not an expected result in these tests, so a field that the refresh fails to write
      // shows up.
      editor.FLowMinBound = editor.FHighMinBound = editor.FValueStep = 99;
      Layouts[layoutName] = &layout;
      Editors[editorName] = &editor;
    }
  }
};

TEST_F(CatalogTest, RefreshHidesEveryMainEditorOfAnOrthokeratologyLens) {
  FrameTree frame;
  LensCatalog.GetLens(lmVOKM).RefreshMainParametersInterface(frame.Base);
  for (const auto& [name, layout] : frame.Layouts) EXPECT_FALSE(layout->Visible()) << name;
  for (const auto& [name, editor] : frame.Editors) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(editor->ShowHint());
    // With no range in the catalogue, the recommended bounds take the editor's accepted range and
    // the step becomes 0, so no NaN reaches the editor.
    EXPECT_EQ(-500.0f, editor->LowMinBound());
    EXPECT_EQ(500.0f, editor->HighMinBound());
    EXPECT_EQ(0.0f, editor->ValueStep());
  }
  // All changes belong to a single update, and the equal counts show that it was closed again.
  EXPECT_EQ(1, frame.Base.BeginUpdateCalls);
  EXPECT_EQ(1, frame.Base.EndUpdateCalls);
}

TEST_F(CatalogTest, RefreshBoundsTheEditorsOfABitoricLens) {
  FrameTree frame;
  LensCatalog.GetLens(lmJovBitorique).RefreshMainParametersInterface(frame.Base);
  for (const auto& [name, layout] : frame.Layouts) EXPECT_EQ(name != "LayoutAdd", layout->Visible()) << name;
  const FakeNumericEditor& cylinder = *frame.Editors["EditCylinder"];
  EXPECT_FLOAT_EQ(-4.0f, cylinder.LowMinBound());
  EXPECT_FLOAT_EQ(-0.75f, cylinder.HighMinBound());
  EXPECT_FLOAT_EQ(0.25f, cylinder.ValueStep());
  EXPECT_FLOAT_EQ(1.0f, frame.Editors["EditAxeExt"]->ValueStep());
  EXPECT_FLOAT_EQ(180.0f, frame.Editors["EditAxeExt"]->HighMinBound());
  const FakeNumericEditor& axisIntern = *frame.Editors["EditAxeInt"];
  // The layout of the internal axis is visible although the lens has no range for it, so
  // visibility and bounds are decided separately.
  EXPECT_EQ(0.0f, axisIntern.ValueStep());
  EXPECT_EQ(axisIntern.LowMaxBound(), axisIntern.LowMinBound());
  EXPECT_EQ(axisIntern.HighMaxBound(), axisIntern.HighMinBound());
  EXPECT_FLOAT_EQ(7.2f, frame.Editors["EditRp0"]->LowMinBound());
  EXPECT_FLOAT_EQ(11.1f, frame.Editors["EditDiameter"]->HighMinBound());
  // The accepted range stays as it was.
  EXPECT_EQ(-500.0f, cylinder.LowMaxBound());
  EXPECT_EQ(500.0f, cylinder.HighMaxBound());
}

TEST_F(CatalogTest, RefreshSkipsMissingLayoutsAndEditors) {
  FakeLayout base("Base");
  FakeLayout& sphere = base.AddLayout("LayoutSphere");  // without its editor
  // Hidden beforehand, so that being visible afterwards is the work of the refresh, even with no
  // editor inside.
  sphere.FVisible = false;
  FakeNumericEditor& stray = base.AddEditor("EditAdd");  // not inside a LayoutAdd
  LensCatalog.GetLens(lmQuorelDS).RefreshMainParametersInterface(base);
  EXPECT_TRUE(sphere.Visible());
  // An editor is looked for inside its own layout. This one has the right name but the wrong
  // place, and must stay untouched.
  EXPECT_FALSE(stray.ShowHint());
  EXPECT_EQ(0.0f, stray.ValueStep());
}

// ---- Reading packets ------------------------------------------------------------------------------------------

std::string LensPacket(const std::string& Attributes) {
  // The row brings the integers that a lens cannot do without, so a test adds just the attributes
  // it is about.
  return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA/><ROWDATA>"
         "<ROW lens_id=\"1\" lens_name=\"A\" lens_type_id=\"1\" lens_ordinal=\"1\" " +
         Attributes + "/></ROWDATA></DATAPACKET>";
}

const std::string OneVisibility =
    "<DATAPACKET Version=\"2.0\"><ROWDATA><ROW id=\"1\" lens_id=\"1\" r1=\"True\" Tc=\"TRUE\"/></ROWDATA>"
    "</DATAPACKET>";

TEST_F(CatalogTest, PacketCellsAcceptBothSeparatorsAndAnyCaseOfTrue) {
  // A catalogue of its own, so the shared one keeps the maker's tables.
  TALens catalog;
  // A comma and a point both mark decimals, so "9,00" and "9.00" read as 9. An empty text, "abc"
  // and "inf" all end as NaN, with no error. A flag is true for the word true in any case; "yes"
  // is false. The character reference 233 must come out as the UTF-8 bytes C3 A9.
  catalog.LoadFromPackets(LensPacket("lens_diameter_min=\"9,00\" lens_diameter_max=\"9.00\" lens_diameter_step=\"\" "
                                     "lens_power_min=\"abc\" lens_power_max=\"inf\" lens_for_sale=\"true\" "
                                     "lens_rigid=\"yes\" lens_axis_intern_default=\"axe r&#233;fraction\""),
                          OneVisibility);
  ASSERT_EQ(1, catalog.Count());
  const TLens& lens = catalog[0];
  EXPECT_EQ(9.0, lens.lens_diameter_min);
  EXPECT_EQ(9.0, lens.lens_diameter_max);
  EXPECT_TRUE(std::isnan(lens.lens_diameter_step));
  EXPECT_TRUE(std::isnan(lens.lens_power_min));
  EXPECT_TRUE(std::isnan(lens.lens_power_max));
  EXPECT_TRUE(std::isnan(lens.lens_addition_min));  // missing attribute
  EXPECT_TRUE(lens.lens_for_sale);
  EXPECT_FALSE(lens.lens_rigid);
  EXPECT_EQ(
      "axe r\xc3\xa9"
      "fraction",
      lens.lens_axis_intern_default);
  ASSERT_EQ(1u, catalog.SecondaryParameters().size());
  // Positions 0 and 10 are the two flags that OneVisibility sets, r1 and Tc. The last position,
  // 16, has no attribute there and reads as false.
  EXPECT_TRUE(catalog.SecondaryParameters()[0].OptionalVisibility[0]);
  EXPECT_TRUE(catalog.SecondaryParameters()[0].OptionalVisibility[10]);
  EXPECT_FALSE(catalog.SecondaryParameters()[0].OptionalVisibility[16]);
}

TEST_F(CatalogTest, AFailedLoadLeavesTheCatalogAsItWas) {
  // The first row is good and the second is not, so the load fails when it has already read
  // something, which must not reach the catalogue.
  const std::string badInteger =
      "<DATAPACKET><ROWDATA><ROW lens_id=\"1\" lens_type_id=\"1\" lens_ordinal=\"1\"/>"
      "<ROW lens_id=\"2\" lens_type_id=\"x\" lens_ordinal=\"1\"/></ROWDATA></DATAPACKET>";
  try {
    LensCatalog.LoadFromPackets(badInteger, OneVisibility);
    FAIL() << "a bad integer must stop the load";
  } catch (const EConvertError& e) {
    // The message names the table, the row counted from 1 and the column, enough to find the bad
    // cell.
    EXPECT_NE(std::string::npos, std::string(e.what()).find("LENSES row 2, lens_type_id")) << e.what();
  }
  EXPECT_EQ(36, LensCatalog.Count());

  // Read lenses, then a broken visibility packet: still nothing replaced.
  EXPECT_THROW(LensCatalog.LoadFromPackets(LensPacket(""), "<DATAPACKET><ROWDATA>"), std::runtime_error);
  EXPECT_THROW(LensCatalog.LoadFromPackets(LensPacket(""), "<DATAPACKET/>"), std::runtime_error);
  // Unlike the real columns, where an empty cell becomes NaN, the integers are required: an empty
  // lens_id here and a missing lens_ordinal below both stop the load.
  const std::string emptyInteger =
      "<DATAPACKET><ROWDATA><ROW lens_id=\"\" lens_type_id=\"1\" lens_ordinal=\"1\"/></ROWDATA></DATAPACKET>";
  EXPECT_THROW(LensCatalog.LoadFromPackets(emptyInteger, OneVisibility), EConvertError);
  const std::string noOrdinal = "<DATAPACKET><ROWDATA><ROW lens_id=\"1\" lens_type_id=\"1\"/></ROWDATA></DATAPACKET>";
  EXPECT_THROW(LensCatalog.LoadFromPackets(noOrdinal, OneVisibility), EConvertError);
  EXPECT_EQ(36, LensCatalog.Count());
  EXPECT_EQ(35u, LensCatalog.SecondaryParameters().size());
}

TEST_F(CatalogTest, GetMinMaxStepReloadsBeforeTheLookup) {
  // The catalogue is empty at this point, so the values found for lens 3 and the count of 36 prove
  // that GetMinMaxStep loaded it.
  LensCatalog.Clear();
  double vMin = -1, vMax = -1, vStep = -1;
  LensCatalog.GetMinMaxStep(3, vMin, vMax, vStep);
  EXPECT_EQ(9.0, vMin);
  EXPECT_EQ(11.1, vMax);
  EXPECT_EQ(0.3, vStep);
  EXPECT_EQ(36, LensCatalog.Count());
  // The outputs are set to -1 again because a number with no lens must leave them as they were;
  // values kept from lens 3 would be harder to tell from a result.
  vMin = vMax = vStep = -1;
  LensCatalog.GetMinMaxStep(99, vMin, vMax, vStep);
  EXPECT_EQ(-1, vMin);
  EXPECT_EQ(-1, vStep);
}

}  // namespace
