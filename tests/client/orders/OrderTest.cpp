// The order's rules without widgets: model names, validation, the order object and its two text forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "ClientCoreTestSupport.h"
#include "FakeClientServices.h"
#include "UnitCaptions.h"
#include "UnitDMReport.h"
#include "UnitEyeData.h"
#include "UnitFormatSettings.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitOrder.h"
#include "UnitTranslations.h"

using nlohmann::ordered_json;

namespace {

// A fixed current date, handed to the calls that work out an age, so the expected texts do not
// drift with the clock. Against it, 17/12/2010 is one day short of sixteen and gives 15, while
// 16/12/2009 is a birthday today and gives 17.
const TDateTime Today = EncodeDate(2026, 12, 16);

// An ortho-k first lens as the frames leave it: model, material and the parameters StrResult prints.
void OrthoK(TEyeData& Eye, bool Toric = false) {
  Eye.SetDataInteger("model_id", lmVOKM);
  Eye.SetDataText("material", "matXO2");
  Eye.SetDataFloat("CZ", 8.4F);
  // This is the one parameter that differs between the plain and the toric lens. The model number
  // stays the same, so the toric name expected in the tests has to come from CZ and CZs being
  // unequal.
  Eye.SetDataFloat("CZs", Toric ? 8.2F : 8.4F);
  Eye.SetDataFloat("PZ", 7.6F);
  Eye.SetDataFloat("PZs", 7.6F);
  Eye.SetDataFloat("A", 0.0F);
  Eye.SetDataFloat("M", 3.0F);
  Eye.SetDataFloat("diameter", 11.0F);
  Eye.SetDataFloat("KeratometryMerFlat", 7.8F);
  Eye.SetDataFloat("KeratometryMerSteep", 7.7F);
  Eye.SetDataFloat("EccentricityMerFlat", 0.5F);
  Eye.SetDataFloat("EccentricityMerSteep", 0.5F);
  Eye.KeraAxe = 10;
}

// Loads the lens catalogue and the material table before every test, and puts fake client services
// in place for as long as the fixture lives.
class Orders : public ::testing::Test {
 protected:
  void SetUp() override {
    LensCatalog.Load();
    BuildMaterialsTable();
  }
  FakeClientServices Services;
  // Declared after Services on purpose: members are built in order and destroyed in reverse, so
  // the scope is gone before the object it refers to.
  TClientServicesScope Scope{Services};
};

}  // namespace

// The birth date is accepted day first or in ISO form, and an unreadable or empty one gives a name
// without an age suffix. The rows pin 15 as Enfant, 17 and 24 as Jeune, and 26 as no suffix. The
// myopia control text comes after the age suffix.
TEST_F(Orders, ModelNameTakesTheToricFormTheAgeAndMyopiaControl) {
  struct Case {
    bool Toric;
    const char* Birth;
    bool Myopia;
    const char* Expected;
  } cases[] = {
      {false, "", false, "VOKM"},
      {true, "", false, "VOKT"},
      {false, "17/12/2010", false, "VOKM Enfant"},  // 15 years old
      {false, "16/12/2009", false, "VOKM Jeune"},   // 17 today
      {false, "2001-12-17", false, "VOKM Jeune"},   // ISO form, 24 years old
      {false, "16/12/2000", false, "VOKM"},         // 26 today
      {false, "no date", false, "VOKM"},
      {true, "01/01/2015", true, "VOKT Enfant - Contrôle de la myopie"},
  };
  for (const Case& c : cases) {
    TEyeData eye;
    OrthoK(eye, c.Toric);
    eye.SetDataBoolean("MyopiaControl", c.Myopia);
    const std::string name = OrderModelName(eye, c.Birth, Today);
    EXPECT_NE(name.find(c.Expected), std::string::npos) << c.Birth << " -> " << name;
    // The expected text must also end the name, so an unwanted suffix fails the row: "VOKM Jeune"
    // against "VOKM" leaves ten characters where four are expected. The check above has to come
    // first, because a failed find returns npos and makes this subtraction meaningless.
    EXPECT_EQ(name.size() - name.find(c.Expected), std::string(c.Expected).size()) << name;
  }
}

// A missing material stops the order even for the maker, while a rotation above 20 stops it for
// everyone except the maker. When both lenses turn too far, the left one is reported.
TEST_F(Orders, ValidationChecksMaterialThenRotationThenRange) {
  struct Case {
    bool RightMaterial, LeftMaterial;
    // NAN stands for an eye without a rotation value. It does not count as too large: with 20.5 on
    // the right and NAN on the left, the message names the right lens.
    float RightRotation, LeftRotation;
    bool Maker;
    // Ok and Message are separate results. The maker's rotation row has Ok true together with a
    // message, so a caller cannot take a non-empty message as a refusal.
    bool Ok;
    const char* Message;
  } cases[] = {
      {true, false, NAN, NAN, false, false, "Merci de renseigner le matériau"},
      {true, false, NAN, NAN, true, false, "Merci de renseigner le matériau"},  // the maker too
      {true, true, 20.0F, 20.0F, false, true, ""},                              // exactly 20 passes
      {true, true, 20.5F, 20.5F, false, false, "La rotation de la lentille gauche"},
      {true, true, 20.5F, NAN, false, false, "La rotation de la lentille droite"},
      {true, true, 20.5F, NAN, true, true, "La rotation de la lentille droite"},  // shown, but the maker goes on
  };
  for (const Case& c : cases) {
    // Fresh eyes for each row, so a material cleared by one row does not reach the next.
    TEyeData right, left;
    OrthoK(right);
    OrthoK(left);
    right.KeraAxe = left.KeraAxe = 10;
    if (!c.RightMaterial) right.SetDataText("material", "");
    if (!c.LeftMaterial) left.SetDataText("material", "");
    right.SetDataFloat("BioValuesRotation", c.RightRotation);
    left.SetDataFloat("BioValuesRotation", c.LeftRotation);
    const TOrderValidation v = ValidateOrder(right, left, c.Maker);
    EXPECT_EQ(v.Ok, c.Ok) << c.Message << " / " << v.Message;
    // rfind with position 0 tests for a prefix, which lets the rows leave out the rest of the
    // message. An empty prefix matches every text, so the passing row rests on Ok.
    EXPECT_EQ(v.Message.rfind(c.Message, 0), 0U) << v.Message;
  }
}

TEST_F(Orders, AnEyeWithoutALensIsNotCheckedAndLeavesNullMembers) {
  TEyeData right, left;
  OrthoK(left);
  left.KeraAxe = 10;
  // The right eye has no model and no material, yet validation passes. The material is thus
  // required of an eye that carries a lens, not of both eyes.
  EXPECT_TRUE(ValidateOrder(right, left, false).Ok);

  const ordered_json user = {{"firstname", "Anne"}, {"lastname", "Martin"},       {"postal_code", "69001"},
                             {"city", "Lyon"},      {"country", "France"},        {"phone", "0472000000"},
                             {"mail", "a@m.fr"},    {"account_number", "C-1042"}, {"text_orthok", "Porter la nuit"}};
  const ordered_json wearer = {
      {"wearer_firstname", "Léa"}, {"wearer_lastname", "Petit"}, {"wearer_birthdate", "2001-02-03"}};
  const ordered_json order = BuildOrder(right, left, user, wearer, Today);
  // ordered_json keeps insertion order, so walking the members checks their sequence as well as
  // their names.
  std::vector<std::string> keys;
  for (auto it = order.begin(); it != order.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"advisor_adress", "advisor_phone", "advisor_mail", "advisor_account",
                                            "wearer_firstname", "wearer_lastname", "wearer_birthdate", "er_advice",
                                            "el_advice", "er_model", "er_material", "er_results", "el_model",
                                            "el_material", "el_results"}));
  // The address is one text of three lines: last name before first name, then postal code and
  // city, then country, joined by CR LF.
  EXPECT_EQ(order["advisor_adress"], "Martin Anne\r\n69001 Lyon\r\nFrance");
  // The members of the missing lens exist and hold null. Reading an absent key through operator[]
  // on a const json is undefined, so code that reads a const order relies on their presence.
  EXPECT_TRUE(order["er_model"].is_null());
  EXPECT_TRUE(order["er_material"].is_null());
  EXPECT_TRUE(order["er_results"].is_null());
  // Born on 2001-02-03, the wearer is 25 on the fixed date, which still takes the Jeune suffix.
  EXPECT_EQ(order["el_model"], "VOKM Jeune");
  // Unlike the lens members, a missing advice is an empty string and not null. The left eye takes
  // its advice from text_orthok because its lens is an ortho-k one.
  EXPECT_EQ(order["er_advice"], "");
  EXPECT_EQ(order["el_advice"], "Porter la nuit");

  // Two lenses of one family give the advice once, on the left.
  OrthoK(right);
  const ordered_json both = BuildOrder(right, left, user, wearer, Today);
  EXPECT_EQ(both["er_advice"], "");
  EXPECT_EQ(both["el_advice"], "Porter la nuit");

  // The row is filled from the first order, whose right eye is null, and this is what leaves
  // RightEyeOK false. The partner name is put before the model here, not in the order itself.
  const TReportRow row = FillReportRow(order, TAdvisorType::atOptician, "Ostrevane", "1.0.0");
  EXPECT_FALSE(row.RightEyeOK);
  EXPECT_TRUE(row.LeftEyeOK);
  EXPECT_EQ(row["el_model"], "Ostrevane VOKM Jeune");
  EXPECT_EQ(row["trad_account"], "N° de compte");
  // For this advisor type both the account number and its label come out blank, although the order
  // still holds the number.
  const TReportRow ophthalmologist = FillReportRow(order, TAdvisorType::atOphtalmologist, "Ostrevane", "1.0.0");
  EXPECT_EQ(ophthalmologist["advisor_account"], "");
  EXPECT_EQ(ophthalmologist["trad_account"], "");
}

TEST_F(Orders, OrderFileAndClipboardTextsAreByteExact) {
  TEyeData right, left;
  OrthoK(left);
  // Written out by hand instead of through BuildOrder, so the test depends on the text layout
  // alone. The spaces around el_results are deliberate.
  const ordered_json order = {{"advisor_adress", "Martin Anne\r\n69001 Lyon\r\nFrance"},
                              {"advisor_phone", "0472000000"},
                              {"advisor_mail", "a@m.fr"},
                              {"advisor_account", "C-1042"},
                              {"wearer_firstname", "Léa"},
                              {"wearer_lastname", "Petit"},
                              {"wearer_birthdate", "2001-02-03"},
                              {"er_advice", ""},
                              {"el_advice", ""},
                              {"er_model", nullptr},
                              {"er_material", nullptr},
                              {"er_results", nullptr},
                              {"el_model", "VOKM"},
                              {"el_material", "XO2"},
                              {"el_results", "  CZ 8.40 "}};
  // Inside the address each CR LF becomes LF and a tab, while the fields themselves end in CR LF.
  // The null right eye keeps its heading and three empty tabbed lines, and "  CZ 8.40 " is trimmed
  // to "CZ 8.40". The material stands before the model.
  const std::string text = OrderFileText(FillReportRow(order, TAdvisorType::atOptician, "Ostrevane", "1.2.3"));
  EXPECT_EQ(text,
            "Utilisateur\r\n\tMartin Anne\n\t69001 Lyon\n\tFrance\r\n\t0472000000\r\n\ta@m.fr\r\n\tC-1042\r\n"
            "\nPorteur\r\n\tPetit\r\n\tLéa\r\n\t2001-02-03\r\n"
            "\nOeil droit\r\n\t\r\n\t\r\n\t\r\n"
            "\nOeil gauche\r\n\tXO2\r\n\tOstrevane VOKM\r\n\tCZ 8.40\n\n"
            "Tessalune version 1.2.3\r\n");

  // The clipboard text works from the eye data instead of an order. It leaves out the eye without
  // a lens altogether, where the file keeps an empty section, and it puts the model before the
  // material.
  const std::string clip = OrderClipboardText(right, left, "2001-02-03", "Ostrevane", "1.2.3", Today);
  const std::string results = left.StrResult(rPrint, false);
  // Without this check, an empty result would make the comparison below pass with no parameters in
  // the text.
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(clip, "Oeil gauche\r\n\tModèle = Ostrevane VOKM Jeune\r\n\tMatériau = XO2\r\n\tParamètres = " + results +
                      "\r\n\r\nTessalune version 1.2.3\r\n");
}

TEST_F(Orders, TheOrderFileIsPrivate) {
  const std::filesystem::path file = WriteOrderFile("é\r\n");
  struct stat st {};
  // Has to be fatal, since the mode read next means nothing if stat failed.
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(ReadAll(file), "é\r\n");
  std::filesystem::remove(file);
}

namespace {

// Stores every pair through the float setter. Integer and text members such as model_id and
// material need their own setters and are set apart.
void Values(TEyeData& Eye, std::initializer_list<std::pair<const char*, float>> Values) {
  for (auto [key, value] : Values) Eye.SetDataFloat(key, value);
}

// The four kinds of lens the maker receives, as their frames leave them.
void OrthoKFollowUp(TEyeData& Eye) {
  Eye.SetDataInteger("model_id", lmVOKM);
  Eye.SetDataText("material", "matXO2");
  Eye.Position = 1;
  Values(
      Eye,
      {{"CZ", 7.75F}, {"CZs", 7.75F}, {"M", 3.75F}, {"A", 0.0F}, {"PZ", 7.85F}, {"PZs", 7.85F}, {"diameter", 11.0F}});
}
void ToricOrthoKFirstLens(TEyeData& Eye) {
  Eye.SetDataInteger("model_id", lmVOKM);
  Eye.SetDataText("material", "matXO2");
  Eye.SetDataInteger("Geometry", 0);
  // In the expected file the first step pack is named for this lens, with Position 0, and not for
  // the follow-up lens with Position 1.
  Eye.Position = 0;
  // CZ and CZs differ, as do PZ and PZs, so the file shows them as pairs such as 7,79*7,58. ZOF
  // and ZOS appear there as the ZOH and ZOV diameters.
  Values(Eye, {{"CZ", 7.79F},
               {"CZs", 7.58F},
               {"M", 3.31F},
               {"A", 0.88F},
               {"PZ", 7.85F},
               {"PZs", 7.6F},
               {"diameter", 10.6F},
               {"ZOF", 6.2F},
               {"ZOS", 6.4F}});
}
void RigidMultifocal(TEyeData& Eye) {
  Eye.SetDataInteger("model_id", lmQuorelDS);
  Eye.SetDataText("material", "matXO2");
  Values(Eye, {{"r0", 7.8F}, {"diameter", 9.6F}, {"sphere", -2.5F}, {"add", 2.0F}});
}
void SoftMultifocalToric(TEyeData& Eye) {
  Eye.SetDataInteger("model_id", lmW5TT);
  Eye.SetDataText("material", "matXO2");
  // The addition of 2.5 is expected as "P3" for this soft lens, where the rigid one prints its 2.0
  // as "2,00". The positive sphere gets an explicit plus sign.
  Values(
      Eye,
      {{"r0", 8.6F}, {"diameter", 14.2F}, {"sphere", 1.25F}, {"cylinder", -0.75F}, {"axeext", 170.0F}, {"add", 2.5F}});
}

// Adds the language files and a decimal comma to the order fixture. Both the format settings and
// the interface language are shared by the whole process, so TearDown puts them back for the tests
// that follow.
class OrderFile : public Orders {
 protected:
  void SetUp() override {
    // GoogleTest calls the most derived SetUp, so the catalogue and the materials stay unloaded
    // unless the base version is called here.
    Orders::SetUp();
    SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
    ASSERT_TRUE(RegisterEnglishLanguageFile());
    // The copy must be taken before the separator changes, because FormatSettings() gives access
    // to the shared object itself.
    Saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';  // a French station, whatever its interface language
  }
  void TearDown() override {
    FormatSettings() = Saved;
    SetInterfaceLanguage(LanguageFrench);
  }
  TFormatSettings Saved;
};

}  // namespace

// The file the maker's order folder receives, as the order dialog writes it: the same French labels and the
// lens texts of the order sheet (the blank before each value a no-break space, three ordinary spaces before each
// ortho-k parameter), under the French and the English interface. Also run under a French locale
// (fr_FR.OrderFile.*).
TEST_F(OrderFile, TheMakersFileIsTheSameContractUnderEveryInterfaceLanguage) {
  const ordered_json user = {{"firstname", "Anne"}, {"lastname", "Martin"},      {"postal_code", "69001"},
                             {"city", "Lyon"},      {"country", "France"},       {"phone", "0472000000"},
                             {"mail", "a@m.fr"},    {"account_number", "C-1042"}};
  // This wearer is 36 on the fixed date, so the expected model names carry no age suffix.
  const ordered_json wearer = {
      {"wearer_firstname", "Léa"}, {"wearer_lastname", "Petit"}, {"wearer_birthdate", "03/02/1990"}};
  // Named so that the no-break space stays visible in the expected texts, where it would look like
  // an ordinary blank.
  const std::string nb = "\u00a0";
  const std::string head =
      "Utilisateur\r\n\tMartin Anne\n\t69001 Lyon\n\tFrance\r\n\t0472000000\r\n\ta@m.fr\r\n\tC-1042\r\n"
      "\nPorteur\r\n\tPetit\r\n\tLéa\r\n\t03/02/1990\r\n";
  // The partner and the version are asked of the program, so the expected text follows them when
  // they change.
  const std::string partner = OrderPartnerName(), tail = "\n\nTessalune version " + OrderProgramVersion() + "\r\n";
  struct TCase {
    const char* Name;
    std::uint32_t Language;
    // Functions instead of ready lenses, so the eyes are filled after the row's language has been
    // set.
    void (*Right)(TEyeData&);
    void (*Left)(TEyeData&);
    std::string Expected;
  };
  const std::string orthoKEyes = "\nOeil droit\r\n\tXO2\r\n\t" + partner + " VOKM\r\n\tK" + nb + "7,75   M" + nb +
                                 "3,75   A" + nb + "0,00   P" + nb + "7,85   \u00d8" + nb + "11,00\r\n" +
                                 "\nOeil gauche\r\n\tXO2\r\n\t" + partner + " VOKT\r\n\tK" + nb + "7,79*7,58   M" + nb +
                                 "3,31   A" + nb + "0,88   P" + nb + "7,85*7,60   \u00d8" + nb + "10,60   \u00d8" + nb +
                                 "ZOH" + nb + "6,20   \u00d8" + nb + "ZOV" + nb + "6,40 ";
  const std::string otherEyes = "\nOeil droit\r\n\tXO2\r\n\t" + partner + " Quorel Prog. DS\r\n\tr0" + nb +
                                "7,80  \u00d8" + nb + "9,60  Sph" + nb + "-2,50  Add 2,00\r\n" +
                                "\nOeil gauche\r\n\tXO2\r\n\t" + partner + " W5TT\r\n\tr0" + nb + "8,60  \u00d8" + nb +
                                "14,20  Sph" + nb + "+1,25  Cyl" + nb + "-0,75  Axe" + nb + "170 \u00b0  Add P3";
  // Between the two languages the pack name is the one text that changes. The rigid and soft rows
  // have no pack, and expect identical bytes under both.
  const std::vector<TCase> cases = {
      {"ortho-k, French", LanguageFrench, OrthoKFollowUp, ToricOrthoKFirstLens,
       head + orthoKEyes + "Pack première étape" + tail},
      {"ortho-k, English", LanguageEnglish, OrthoKFollowUp, ToricOrthoKFirstLens,
       head + orthoKEyes + "First step pack" + tail},
      {"rigid and soft, French", LanguageFrench, RigidMultifocal, SoftMultifocalToric, head + otherEyes + tail},
      {"rigid and soft, English", LanguageEnglish, RigidMultifocal, SoftMultifocalToric, head + otherEyes + tail},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetInterfaceLanguage(c.Language);
    TEyeData right, left;
    c.Right(right);
    c.Left(left);
    const std::filesystem::path file = TDMReport::GetPDFFile(BuildOrder(right, left, user, wearer, Today));
    EXPECT_EQ(ReadAll(file), c.Expected);
    std::filesystem::remove(file);
  }
}
