/*
 * Checks the shared record type and the small helpers around it. Static assertions pin sizes and
 * enum numbers at build time. The tests then cover three areas: resetting and dumping a TValuesIN,
 * building an export file name from a JSON record, and converting dates, radii, axes and steps.
 * Two helpers in the unnamed namespace feed them: Singles lists the float fields the reset must
 * fill, and FullRecord supplies valid JSON that a test then spoils in one place. Expected values
 * are mostly kept in tables of rows, so a new case is usually one more row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "UnitCommonTypes.h"
#include "UnitTranslations.h"

using nlohmann::ordered_json;

// These run in the compiler, so an enum that grows past one byte stops the build before any test
// starts.
static_assert(sizeof(TLevel) == 1 && sizeof(TComputeMode) == 1 && sizeof(TAstigmatismRule) == 1 &&
              sizeof(TAppType) == 1 && sizeof(TMeasureUnit) == 1 && sizeof(TAdvisorType) == 1 && sizeof(TModel) == 1);
// Pins the numeric values themselves: inserting an enumerator ahead of one of these shifts it and
// breaks the build.
static_assert(leCritic == 4 && cmSelectedResults == 5 && arOblique == 2 && muDioptries == 2);
static_assert(static_cast<int>(TAppType::atSlave) == 2 && static_cast<int>(TAdvisorType::atOphtalmologist) == 2);
// The last comparison ties ModelCount to the highest model, so adding a model after lmVOKSendral
// means updating this line too.
static_assert(lmVOKM == 31 && lmW5M == 26 && lmJOVASDT == 34 && lmVOKSendral == ModelCount - 1);
// A member such as std::string would break this. The byte fill with memset in the Initialize test
// depends on the same property.
static_assert(std::is_trivially_copyable_v<TValuesIN>, "TValuesIN is copied whole");
static_assert(sizeof(TSpectrumArray) == 8704 * sizeof(float) && sizeof(TBlocks) == 8704 * 4 &&
              sizeof(TPupille) == 1024);

namespace {

// Marks a value as absent. NaN compares unequal even to itself, so the tests look for it with
// std::isnan and not with EXPECT_EQ.
const float NaN = std::nanf("");

// Gathers the float fields that Initialize must set to its fill value, so that one loop can check
// them. A new float field has to be added here or the reset test will not see it. KeraAxe, AxeOpt
// and OpticAxe are left out because they go to 0 whatever the fill, and TopoHeights because a
// reset keeps it.
std::vector<float> Singles(const TValuesIN& v) {
  const TValuesINOrthoK& o = v.OrthoK;
  const TValuesINRigid& r = v.Rigid;
  return {v.diameter,   v.MA,         v.CR,         v.CE,        v.Sph,       v.CRs,
          v.CEs,        v.Cyl,        o.TLTCtrMes,  o.TLTR1Mes,  o.TLTR1sMes, o.TLTR3Mes,
          o.TLTR3sMes,  o.TargSphMes, o.TargCylMes, o.DiaZOHMes, o.DiaZOVMes, o.aDZOHMes,
          o.aDZOVMes,   o.aSphMes,    o.aEpMes,     o.aK,        o.aM,        o.aP,
          o.aKs,        o.aC,         o.aPs,        o.aDiaT,     o.KMes,      o.Mmes,
          o.Pmes,       o.Ksmes,      o.Cmes,       o.Psmes,     r.r0,        r.rp0,
          r.axeint,     r.diameter,   r.sphere,     r.cylinder,  r.axeext,    r.add,
          r.r1,         r.r2,         r.r3,         r.rp1,       r.rp2,       r.rp3,
          r.Diameter1,  r.Diameter2,  r.Diameter3,  r.Prism,     r.Tc,        r.Diametero,
          r.Diameterao, r.HVI,        r.HVP,        r.FpvVL,     r.SlabOff,   r.AppliedDiffTLT};
}

// Parses a new object on each call, so a test can change or erase members without touching the
// next one. The creation date is day first: 05/03/2019 must appear as 2019-03-05 in a file name.
ordered_json FullRecord() {
  return ordered_json::parse(R"({
        "user": {"advisor_account_number": "123", "advisor_lastname": "AL", "advisor_firstname": "AF",
                 "advisor_phone": "0102"},
        "wearer": {"wearer_lastname": "WL", "wearer_firstname": "WF"},
        "record": {"record_creation_date": "05/03/2019"}})");
}

}  // namespace

TEST(UnitCommonTypes, InitializeGivesTheListedRecord) {
  // Two fills are needed: 0 alone could not tell a filled float from one that is simply zeroed.
  for (const float fill : {0.0f, NaN}) {
    for (const uint8_t geomBefore : {uint8_t(0), uint8_t(255)}) {
      auto v = std::make_unique<TValuesIN>();
      // Four 0x5A bytes read as a float of about 1.5e16, which is neither 0 nor NaN, so a field
      // the reset forgets shows up in the loop below.
      std::memset(static_cast<void*>(v.get()), 0x5A, sizeof(TValuesIN));  // anything before
      v->GeomDef = geomBefore;
      v->ComputeMode = cmMergedResults;
      // Fields the reset leaves alone need a real value here, since the 0x5A byte is not a valid
      // bool to read back later.
      v->UseTopoData = true;
      v->Model = lmVOKH;
      v->TopoHeights[3][4] = 1.5f;
      v->Initialize(fill);
      SCOPED_TRACE(::testing::Message() << "fill " << fill << ", GeomDef before " << int(geomBefore));
      for (const float f : Singles(*v)) {
        if (std::isnan(fill))
          EXPECT_TRUE(std::isnan(f));
        else
          EXPECT_EQ(f, fill);
      }
      EXPECT_EQ(v->KeraAxe, 0);
      EXPECT_EQ(v->OrthoK.AxeOpt, 0);
      EXPECT_EQ(v->OrthoK.OpticAxe, 0);
      EXPECT_FALSE(v->OrthoK.KMP || v->OrthoK.UseA2 || v->OrthoK.FixedDiaZO);
      EXPECT_EQ(v->Model, lmUnknown);
      // GeomDef must end at 1 from both 0 and 255, so the result cannot depend on what it held
      // before.
      EXPECT_EQ(v->GeomDef, 1);
      // From here three checks show what survives a reset: the compute mode, the topography switch
      // and the heights.
      EXPECT_EQ(v->ComputeMode, cmMergedResults);
      EXPECT_TRUE(v->UseTopoData);
      EXPECT_EQ(v->TopoHeights[3][4], 1.5f);
      EXPECT_TRUE(v->IsCR());
      EXPECT_FALSE(v->IsKmp());
    }
  }
}

// A NaN fill leaves the floats absent, so the short dump holds just the two floats set below plus
// the integers and booleans.
TEST(UnitCommonTypes, AsStringDumpsFieldsAndSkipsNaN) {
  auto v = std::make_unique<TValuesIN>();
  v->Initialize(NaN);
  v->KeraAxe = 12;
  v->CR = 7.8f;
  v->OrthoK.KMP = true;
  v->Rigid.r0 = 7.65f;
  const std::string hidden = v->AsString(false);
  // Floats are written with three decimals. Integers and booleans are written even at 0 or False,
  // because NaN is the sole mark of an absent value. The field order is part of the expected text.
  EXPECT_EQ(hidden,
            "UseTopoData = False;\nKeraAxe = 12;\nCR = 7.800;\nOrthoK.KMP = True;\nOrthoK.UseA2 = False;\n"
            "OrthoK.FixedDiaZO = False;\nOrthoK.AxeOpt = 0;\nOrthoK.OpticAxe = 0;\nRigid.r0 = 7.650;\n");
  const std::string shown = v->AsString(true);
  EXPECT_NE(shown.find("diameter = NAN;\nMA = NAN;\nCR = 7.800;"), std::string::npos);
  EXPECT_NE(shown.find("Rigid.AppliedDiffTLT = NAN;\n"), std::string::npos);
}

TEST(UnitCommonTypes, DiaZOx) {
  const TValuesINOrthoK o{};
  // The diameter follows the squared cosine of the angle, not a straight line: at 30 degrees it is
  // 6 * 0.75 + 5 * 0.25 = 5.75, where a linear mix would give 5.667. It repeats after 180 degrees.
  const struct { float ma, expected; } rows[] = {{0, 6}, {45, 5.5f}, {90, 5}, {135, 5.5f}, {180, 6}, {30, 5.75f}};
  for (const auto& r : rows) EXPECT_FLOAT_EQ(o.DiaZOx(6, 5, r.ma, true), r.expected) << "MA " << r.ma;
}

TEST(UnitCommonTypes, ExceptionsCarryTheirTranslatedTexts) {
  // The expected texts are French, so the language is chosen before any exception is built.
  SetTranslationLanguage(LanguageFrench);
  EXPECT_STREQ(EBadDataNameException().what(), "Ce nom ne correspond à aucune donnée en cours.");
  EXPECT_STREQ(EBeyondValuesException().what(), "Cette valeur dépasse les limites.");
  EXPECT_STREQ(EUnavailableForThisLensException().what(), "Cette valeur n'existe pas pour le suivi en cours.");
  EXPECT_STREQ(EOtherLensOnlyException().what(), "Cette valeur ne concerne pas les premières lentilles.");
  EXPECT_STREQ(EUnavailableResourceException("fluo.png").what(), "La ressource fluo.png demandée est introuvable.");
  // The name is text, never a format.
  EXPECT_STREQ(EUnavailableResourceException("%s%n%d").what(), "La ressource %s%n%d demandée est introuvable.");
  // The handler proves the base class: an exception not derived from std::runtime_error would
  // escape it and fail the test.
  try {
    throw EBeyondValuesException();
  } catch (const std::runtime_error& e) {
    SUCCEED();
  }
}

TEST(UnitCommonTypes, AdvisorTypeToText) {
  EXPECT_EQ(AdvisorTypeToText(TAdvisorType::atOstrevane), "Ostrevane");
  EXPECT_EQ(AdvisorTypeToText(TAdvisorType::atOptician), "Optician");
  EXPECT_EQ(AdvisorTypeToText(TAdvisorType::atOphtalmologist), "Ophtalmologist");
}

// The name joins account number, advisor names, phone, wearer names, creation date and export time
// with underscores. The export time is passed in, which keeps the result independent of the clock.
TEST(UnitCommonTypes, BuildExportFileName) {
  const TDateTime at = EncodeDateTime(2020, 4, 1, 14, 7, 0, 0);
  EXPECT_EQ(BuildExportFileName(FullRecord(), "txt", at), "123_AL_AF_0102_WL_WF_2019-03-05_2020-04-01-14-07.txt");

  // An ISO date with a time and an account number stored as a JSON number must give the same name
  // as the plain record.
  ordered_json iso = FullRecord();
  iso["record"]["record_creation_date"] = "2019-03-05T10:00:00.000+01:00";
  iso["user"]["advisor_account_number"] = 123;
  EXPECT_EQ(BuildExportFileName(iso, "tzr", at), "123_AL_AF_0102_WL_WF_2019-03-05_2020-04-01-14-07.tzr");

  // Names reach a local path and a remote FTP file: nothing but letters, digits, '-' and '_'.
  ordered_json hostile = FullRecord();
  // The six characters of "../../" each become an underscore, and the separator before the name
  // makes seven.
  hostile["user"]["advisor_lastname"] = "../../etc";
  hostile["user"]["advisor_firstname"] = "Hélène";
  hostile["user"]["advisor_phone"] = "01 02/03";
  hostile["wearer"]["wearer_lastname"] = "Lefèvre-Œillet\r\n";
  hostile["wearer"]["wearer_firstname"] = "Zoë\xC3";
  // The date parts are moved by position, not parsed: day 05, month 03 and year "../x" give
  // "___x-03-05". The replacement of forbidden characters must therefore cover the date as well.
  hostile["record"]["record_creation_date"] = "05/03/../x";
  const std::string name = BuildExportFileName(hostile, "txt", at);
  EXPECT_EQ(name, "123_______etc_Helene_01_02_03_Lefevre-OEillet___Zoe_____x-03-05_2020-04-01-14-07.txt");
  EXPECT_EQ(name.find('/'), std::string::npos);

  // Names of any length give a name a file system takes: at most 200 bytes, dates and extension kept, the
  // longest names shortened first.
  const std::string longName(300, 'N'), accented = [] {
    // Each é takes two bytes in UTF-8 but becomes a single e in the name, so this input shrinks
    // from 600 bytes to 300 before any shortening.
    std::string s;
    for (int i = 0; i < 300; ++i) s += "é";
    return s;
  }();
  // One name per row is far too long. Kept includes one letter of that name next to its
  // neighbours, so it is found only if the neighbours were not cut.
  const struct {
    std::string_view Member;
    std::string_view Object;
    std::string Value;
    std::string_view Kept;  // the short names around it, whole
  } longRows[] = {
      {"advisor_lastname", "user", longName, "N_AF_0102_WL_WF_"},
      {"advisor_firstname", "user", accented, "123_AL_e"},
      {"wearer_lastname", "wearer", longName, "123_AL_AF_0102_N"},
      {"wearer_firstname", "wearer", accented, "123_AL_AF_0102_WL_e"},
      {"advisor_account_number", "user", longName, "N_AL_AF_0102_WL_WF_"},
  };
  for (const auto& row : longRows) {
    SCOPED_TRACE(std::string(row.Member));
    ordered_json big = FullRecord();
    big[std::string(row.Object)][std::string(row.Member)] = row.Value;
    const std::string bounded = BuildExportFileName(big, "tzr", at);
    EXPECT_LE(bounded.size(), 200u);
    EXPECT_TRUE(bounded.ends_with("_2019-03-05_2020-04-01-14-07.tzr")) << bounded;
    EXPECT_NE(bounded.find(row.Kept), std::string::npos) << bounded;
    // Creating the file shows that the file system really takes the name. The unnamed stream
    // closes at the end of its statement, before the file is looked up and removed.
    const auto path = std::filesystem::temp_directory_path() / bounded;
    std::ofstream(path) << "x";
    EXPECT_TRUE(std::filesystem::exists(path)) << bounded;
    std::filesystem::remove(path);
  }
  ordered_json everyName = FullRecord();
  for (const char* m : {"advisor_lastname", "advisor_firstname", "advisor_phone", "advisor_account_number"})
    everyName["user"][m] = longName;
  for (const char* m : {"wearer_lastname", "wearer_firstname"}) everyName["wearer"][m] = longName;
  const std::string all = BuildExportFileName(everyName, "txt", at);
  // With all six names too long, the limit is used to the last byte.
  EXPECT_EQ(all.size(), 200u);
  EXPECT_TRUE(all.ends_with("_2019-03-05_2020-04-01-14-07.txt")) << all;
  // Shortened alike: six names within a byte of each other.
  std::istringstream parts(all);
  std::string part;
  // The dates and extension take 32 of the 200 bytes and the separators between names 5, leaving
  // 163 for six names: five of 27 and one of 28. The names hold no underscore, so splitting on it
  // gives them back whole.
  for (int i = 0; i < 6 && std::getline(parts, part, '_'); ++i) {
    EXPECT_GE(part.size(), 27u) << part;
    EXPECT_LE(part.size(), 28u) << part;
  }

  // A missing member or object must surface as the JSON library's own exception, not as a name
  // with a gap.
  ordered_json missing = FullRecord();
  missing["wearer"].erase("wearer_firstname");
  EXPECT_THROW(BuildExportFileName(missing, "txt", at), ordered_json::out_of_range);
  ordered_json noUser = FullRecord();
  noUser.erase("user");
  EXPECT_THROW(BuildExportFileName(noUser, "txt", at), ordered_json::out_of_range);
}

// Replacement works per character, not per byte: two Chinese characters are six bytes but give two
// underscores. A letter may also grow, as ß becomes ss, and a combining accent vanishes, leaving
// its base letter.
TEST(UnitCommonTypes, SafeFileNameComponent) {
  const struct {
    const char* in;
    const char* out;
  } rows[] = {
      {"Dupont_Jean-2", "Dupont_Jean-2"},
      {"ÀÉÎÕÜçñÿ", "AEIOUcny"},
      {"Straße Æble", "Strasse_AEble"},
      {"Łódź Škoda", "Lodz_Skoda"},
      {"e\xCC\x81", "e"},
      {"a/b\\c..d", "a_b_c__d"},
      {"\x01\x7F", "__"},
      {"漢字", "__"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(SafeFileNameComponent(r.in), r.out) << r.in;
}

// The answer is true when the second date is the later one. An empty first date gives true even
// against another empty one, and equal dates give false. The row across the new year would fail if
// the texts were compared as strings.
TEST(UnitCommonTypes, IsLaterDate) {
  const struct {
    const char *first, *second;
    bool later;
  } rows[] = {
      {"", "05/03/2019", true},           {"", "", true},
      {"05/03/2019", "", false},          {"05/03/2019", "05/03/2019", false},
      {"05/03/2019", "06/03/2019", true}, {"06/03/2019", "05/03/2019", false},
      {"31/12/2018", "01/01/2019", true},
  };
  for (const auto& r : rows) EXPECT_EQ(IsLaterDate(r.first, r.second), r.later) << r.first << " / " << r.second;
  // Either argument can raise the error: here the first has the wrong order of parts, and below
  // the second has an impossible day.
  EXPECT_THROW(IsLaterDate("2019-03-05", "05/03/2019"), EConvertError);
  EXPECT_THROW(IsLaterDate("05/03/2019", "32/03/2019"), EConvertError);
}

TEST(UnitCommonTypes, RadiusPowerAxisAndStep) {
  // Radius times power is constant for a given index: 7.5 * 45 = 337.5 here, and 8.6 * 50 = 430
  // with LensIndex.
  EXPECT_FLOAT_EQ(RadiusToPower(7.5f, KeratometricIndex), 45);
  EXPECT_FLOAT_EQ(PowerToRadius(45, KeratometricIndex), 7.5f);
  EXPECT_FLOAT_EQ(RadiusToPower(8.6f, LensIndex), 50);
  // A zero has no reciprocal, and the answer is NaN, not infinity.
  EXPECT_TRUE(std::isnan(RadiusToPower(0, KeratometricIndex)));
  EXPECT_TRUE(std::isnan(PowerToRadius(0, KeratometricIndex)));
  EXPECT_TRUE(std::isnan(RadiusToPower(NaN, KeratometricIndex)));

  // Both 0 and 180 are kept as they are. Other angles move by 180 until they fall within that
  // range, so 360 gives 180, -180 gives 0 and -370 gives 170.
  const struct {
    float in, out;
  } axes[] = {{-10, 170}, {190, 10},  {180, 180},  {360, 180},    {0, 0},
              {-180, 0},  {540, 180}, {-370, 170}, {45.5f, 45.5f}};
  for (const auto& a : axes) EXPECT_FLOAT_EQ(NormalizeAxis(a.in), a.out) << a.in;
  EXPECT_TRUE(std::isnan(NormalizeAxis(NaN)));
  EXPECT_TRUE(std::isnan(NormalizeAxis(INFINITY)));

  // Halfway cases go to the even multiple: 0.125 / 0.25 = 0.5 rounds to 0, while 0.375 / 0.25 =
  // 1.5 rounds to 2 steps, or 0.5.
  const struct {
    float value, step, nearest;
  } steps[] = {
      {7.37f, 0.05f, 7.35f}, {0.125f, 0.25f, 0},   {0.375f, 0.25f, 0.5f}, {-0.65f, 0.25f, -0.75f},
      {-0.125f, 0.25f, 0},   {10.3f, 0.2f, 10.4f}, {2, 0.25f, 2},
  };
  for (const auto& s : steps) {
    EXPECT_FLOAT_EQ(NearestStepMultiple(s.value, s.step), s.nearest) << s.value << " step " << s.step;
    // The remainder is signed and measured from the nearest multiple, not the one below: 10.3 with
    // step 0.2 leaves -0.1.
    EXPECT_NEAR(FloatMod(s.value, s.step), s.value - s.nearest, 1e-6) << s.value << " step " << s.step;
  }
  EXPECT_TRUE(std::isnan(NearestStepMultiple(1, 0)));
  EXPECT_TRUE(std::isnan(FloatMod(1, 0)));
}
