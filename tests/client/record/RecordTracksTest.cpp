// Tracks and topographies of the record editor: the follow-up rules without widgets, then the tab, follow-up
// and topography flows of the editor against the real server of build/dist, with stand-in lens frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ClientCoreTestSupport.h"
#include "EditNumerique.h"
#include "RecordTestSupport.h"
#include "ServerProcess.h"
#include "StandInFrames.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitCompress.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitEyeValues.h"
#include "UnitFormViewTopography.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "WhenModal.h"
#include "UnitMaterials.h"
#include "UnitPictureClickable.h"
#include "UnitRecord.h"
#include "RecordTracks.h"
#include "UnitWindows1252.h"

using nlohmann::ordered_json;
using L = TRecordTracksLogic;

namespace {

// Stands for "no float stored". NaN is unequal to itself, so the checks below test for it with
// std::isnan; a plain comparison with an expected NaN would fail.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Called at the start of each logic test that needs lens models and once by the fixture. The
// static flag makes repeated calls cheap, so tests can run alone or in any order within one
// process.
void LoadCatalogOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  LensCatalog.Load();
  BuildMaterialsTable();
}

// --- StartNewFollowUp

using TValue = std::variant<float, std::int32_t, std::string>;

// One row of the follow-up table: a single key set on a fresh eye of the given model, and where
// its value must be found once StartNewFollowUp has run. The type of the literal in the row
// selects the float, integer or text store.
struct TMoveCase {
  TModel Model;
  std::string Key;              // set before
  TValue Before;                // its value
  std::string OldKey;           // where it must be afterwards ("" when it must not move)
  std::optional<TValue> After;  // the key's own value afterwards (nullopt: unchanged)
};

// One of the three get_if calls matches, so a single setter runs. A row must therefore spell its
// type exactly: std::int32_t(3) goes to the integer store and 0.3F to the float store, even under
// the same key.
void Put(TEyeData& Eye, const std::string& Key, const TValue& V) {
  if (const auto* f = std::get_if<float>(&V)) Eye.SetDataFloat(Key, *f);
  if (const auto* i = std::get_if<std::int32_t>(&V)) Eye.SetDataInteger(Key, *i);
  if (const auto* t = std::get_if<std::string>(&V)) Eye.SetDataText(Key, *t);
}

::testing::AssertionResult Holds(const TEyeData& Eye, const std::string& Key, const TValue& V) {
  if (const auto* f = std::get_if<float>(&V)) {
    const float got = Eye.GetDataFloat(Key, NaN);  // a float set to NaN is no longer stored
    // An expected NaN accepts an absent or reset value. Other floats are compared exactly, which
    // suits the table because its values are moved or kept, not computed.
    if ((std::isnan(*f) && std::isnan(got)) || got == *f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Key << " float " << got << " instead of " << *f;
  }
  if (const auto* i = std::get_if<std::int32_t>(&V)) {
    // Presence is tested before the value, so a missing key gets its own message instead of
    // showing up as the default -12345.
    if (!Eye.DataIntegerExists(Key)) return ::testing::AssertionFailure() << Key << " has no integer";
    const int got = Eye.GetDataInteger(Key, -12345);
    if (got == *i) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Key << " integer " << got << " instead of " << *i;
  }
  const auto& t = std::get<std::string>(V);
  const std::string got = Eye.GetDataText(Key, "<none>");
  if (got == t) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Key << " text \"" << got << "\" instead of \"" << t << "\"";
}

}  // namespace

// Table test of the move to the "old_" keys. Each row gets its own eye, so one key cannot
// influence another, and the same key may appear under two families with different outcomes: CZ
// stays 8.1 on the rigid lens but becomes NaN on the ortho-k one.
TEST(RecordTracksLogic, StartNewFollowUpMovesTheLensWornAndResetsTheVisitPerFamily) {
  LoadCatalogOnce();
  const std::vector<TMoveCase> cases = {
      // Every family: model, material, tint and the main parameters.
      {lmVOKM, "model_id", std::int32_t(31), "old_model_id", std::nullopt},
      {lmJovDS, "material", std::string("Boston XO"), "old_material", std::nullopt},
      {lmIku, "material_color", std::string("bleu"), "old_material_color", std::nullopt},
      {lmJovDS, "r0", 7.8F, "old_r0", std::nullopt},
      {lmIku, "diameter", 14.2F, "old_diameter", std::nullopt},
      {lmVOKM, "VL", 0.8F, "", NaN},
      {lmJovDS, "AR_Sph", -0.25F, "", NaN},
      {lmVOKM, "WearerSatisfaction", std::int32_t(3), "", std::int32_t(0)},
      // Rigid and soft: the optional parameters, under the keys the eye stores.
      {lmJovDS, "r1Optional", 0.3F, "old_r1Optional", 0.3F},
      {lmIku, "TcOptional", 0.12F, "old_TcOptional", 0.12F},
      {lmJovDS, "SlabOffOptional", 1.5F, "old_SlabOffOptional", 1.5F},
      // Rigid lenses keep their ortho-k style measures untouched.
      {lmJovDS, "ZOF", 5.5F, "", 5.5F},
      {lmJovDS, "CZ", 8.1F, "old_CZ", 8.1F},
      // Ortho-k: the lens is computed again.
      {lmVOKM, "CZ", 8.4F, "old_CZ", NaN},
      {lmVOKM, "PZs", 7.2F, "old_PZs", NaN},
      {lmVOKM, "CZ1", 8.5F, "", NaN},
      {lmVOKM, "diameter2", 10.6F, "", NaN},
      {lmVOKM, "Geometry", std::int32_t(2), "old_Geometry", std::int32_t(2)},
      {lmVOKM, "SelectedResults", std::int32_t(2), "", std::int32_t(0)},
      {lmVOKM, "BioLensDiameter", std::int32_t(1), "", std::int32_t(0)},
      // Ortho-k measures of three kinds.
      {lmVOKM, "TLTCtrMes", 3.5F, "old_TLTCtrMes", NaN},
      {lmVOKM, "Center", 0.5F, "old_Center", NaN},
      {lmVOKM, "ZOS", 6.0F, "old_ZOS", NaN},
      {lmVOKM, "NbNights", 7.0F, "old_NbNights", NaN},
      {lmVOKM, "HalosComplain", std::int32_t(1), "old_HalosComplain", std::int32_t(-1)},
      {lmVOKM, "BioMobility", std::int32_t(2), "old_BioMobility", std::int32_t(-1)},
      {lmVOKM, "ControlHour", std::string("08:30"), "old_ControlHour", std::string("")},
      {lmVOKM, "TopographyAnalysisKPS", std::int32_t(1), "old_TopographyAnalysisKPS", std::int32_t(-1)},
      {lmVOKM, "TopographyAnalysisGeometry", std::int32_t(0), "old_TopographyAnalysisGeometry", std::int32_t(-1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key + " / model " + std::to_string(c.Model));
    TEyeData eye;
    // The model comes first because it decides the lens family, and with it which keys are moved,
    // reset or left alone.
    eye.SetDataInteger("model_id", c.Model);
    // For the model_id row the model set just above is already the value to move. Writing Before
    // as well would be redundant, and the row's 31 holds only while lmVOKM has that number.
    if (c.Key != "model_id") Put(eye, c.Key, c.Before);
    L::StartNewFollowUp(eye, 5, 6);
    if (!c.OldKey.empty()) {
      EXPECT_TRUE(Holds(eye, c.OldKey, c.Before));
    }
    // Without After, nothing is checked on the key itself. Rows that must prove a value stayed in
    // place repeat it, as r1Optional does with 0.3 before and 0.3 after.
    if (c.After) {
      EXPECT_TRUE(Holds(eye, c.Key, *c.After));
    }
  }
}

// Counterpart of the table: with nothing but a model on the eye, the move must not invent "old_"
// values. The two numbers passed to StartNewFollowUp come back as SCALE_VL and SCALE_VP in each
// family.
TEST(RecordTracksLogic, StartNewFollowUpLeavesAbsentKeysAbsentAndSetsTheScales) {
  LoadCatalogOnce();
  for (TModel model : {lmVOKM, lmJovDS, lmIku}) {
    SCOPED_TRACE(model);
    TEyeData eye;
    eye.SetDataInteger("model_id", model);
    L::StartNewFollowUp(eye, 5, 6);
    EXPECT_TRUE(Holds(eye, "SCALE_VL", std::int32_t(5)));
    EXPECT_TRUE(Holds(eye, "SCALE_VP", std::int32_t(6)));
    // Absent lens values do not appear under "old_" (the previous lens had none).
    for (const char* k : {"old_r0", "old_CZ", "old_r1Optional", "old_TLTCtrMes", "old_Center"})
      EXPECT_TRUE(std::isnan(eye.GetDataFloat(k, NaN))) << k;
    // The reset to -1 seen in the table applies to a key that was present. TopographyAnalysisKPS
    // goes from 1 to -1 there, but here, where it was not set, it must stay absent.
    for (const char* k : {"old_HalosComplain", "old_TopographyAnalysisKPS", "TopographyAnalysisKPS"})
      EXPECT_FALSE(eye.DataIntegerExists(k)) << k;
    EXPECT_EQ(eye.GetDataText("old_ControlHour", "<none>"), "<none>");
  }
  // The family of each model is what the table above assumes.
  TEyeData e;
  // LensType gives 2 for the ortho-k model, 0 for the rigid one and 1 for the soft one. If the
  // catalogue moved one of these models to another family, the table's expectations would no
  // longer apply, and this check would point to the cause.
  e.SetDataInteger("model_id", lmVOKM);
  EXPECT_EQ(e.LensType(), 2);
  e.SetDataInteger("model_id", lmJovDS);
  EXPECT_EQ(e.LensType(), 0);
  e.SetDataInteger("model_id", lmIku);
  EXPECT_EQ(e.LensType(), 1);
}

// The rules behind the "+" tab, checked without a window: the texts of the two tab bars, and which
// warning, refusal or question comes before a new follow-up.
TEST(RecordTracksLogic, TabTextsAndTheQuestionsOfANewFollowUp) {
  LoadCatalogOnce();
  EXPECT_EQ(L::FollowUpTabText(2), "Suivi 2");
  // The number is that of the follow-ups, so 2 gives four tabs: the first lens, two follow-ups and
  // "+". The flag selects the short first text, which the flow tests find on the bar of the
  // disabled eye.
  EXPECT_EQ(L::TabTexts(2, false), (std::vector<std::string>{"Première lentille", "Suivi 1", "Suivi 2", "+"}));
  EXPECT_EQ(L::TabTexts(0, true), (std::vector<std::string>{"1ère lent.", "+"}));

  TEyeData orthok, rigid, none;
  orthok.SetDataInteger("model_id", lmVOKM);
  rigid.SetDataInteger("model_id", lmJovDS);
  // The call with 2 gives no warning and the one with 4 does. In the flow test the warning
  // likewise comes when the bar holds four tabs, which are the first lens, two follow-ups and "+".
  auto q = L::FollowUpQuestions(2, false, orthok, orthok);
  EXPECT_FALSE(q.ThirdFollowUpWarning);
  EXPECT_FALSE(q.OrthoKOnly);
  EXPECT_EQ(q.Question, TranslateConstant("NewLensMsg"));
  // An eye without a model does not block the follow-up. It puts a warning line in front of the
  // usual question, and both are asked as one text.
  q = L::FollowUpQuestions(2, false, none, orthok);
  EXPECT_EQ(q.Question, TranslateConstant("NewLensMsgWarning") + "\n" + TranslateConstant("NewLensMsg"));
  EXPECT_TRUE(L::FollowUpQuestions(4, false, orthok, rigid).ThirdFollowUpWarning);
  // Two rigid eyes are refused. The refusal is lifted either by the flag or by one ortho-k eye of
  // the two, as the next two checks show.
  EXPECT_TRUE(L::FollowUpQuestions(3, false, rigid, rigid).OrthoKOnly);
  EXPECT_FALSE(L::FollowUpQuestions(3, true, rigid, rigid).OrthoKOnly);
  EXPECT_FALSE(L::FollowUpQuestions(3, false, rigid, orthok).OrthoKOnly);
}

// A follow-up may be deleted when the last order is strictly older than its creation, or when
// there was no order. Both dates are accepted as day/month/year or ISO, and a date that cannot be
// read leads to a refusal, so doubt keeps the follow-up.
TEST(RecordTracksLogic, DeleteButtonDateTable) {
  struct TCase {
    const char* Order;
    const char* Created;
    bool Allowed;
  } cases[] = {
      {"", "16/12/2026", true},                               // never ordered
      {"01/12/2026", "16/12/2026", true},                     // ordered before the follow-up
      {"16/12/2026", "16/12/2026", false},                    // the same day
      {"20/12/2026", "16/12/2026", false},                    // ordered since
      {"2026-12-01T10:00:00.000+01:00", "16/12/2026", true},  // an ISO order date
      {"01/12/2026", "2026-12-16T09:00:00.000Z", true},       // an ISO creation date
      {"2026-12-20", "2026-12-16", false},
      {"pas une date", "16/12/2026", false},  // unreadable: kept, no exception
      {"31/02/2026", "16/12/2026", false},
      {"01/12/2026", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Order) + " / " + c.Created);
    // Starts as the opposite of the expected answer. If the call threw, the value would stay wrong
    // and the row would fail on the comparison too.
    bool allowed = !c.Allowed;
    EXPECT_NO_THROW(allowed = L::DeleteFollowUpAllowed(c.Order, c.Created));
    EXPECT_EQ(allowed, c.Allowed);
  }
  // The result has three outcomes: a date rewritten as day/month/year, an empty text for an empty
  // input, and no value for a text that is not a date. Callers must keep the last two apart, since
  // an empty order date allows the deletion and an unreadable one forbids it.
  EXPECT_EQ(L::NormalisedDate("2026-12-05"), "05/12/2026");
  EXPECT_EQ(L::NormalisedDate(""), "");
  EXPECT_FALSE(L::NormalisedDate("bientôt"));

  // An eye at a follow-up uses the follow-up's creation date, else the record's.
  TEyeData eye;
  // The record dates from 10 January and the order from 1 June, so the order came later and
  // deletion is refused. Once the follow-up's own date of 16 December is set, the same order lies
  // before it and deletion is allowed.
  eye.CreationDate = "2026-01-10T08:00:00.000Z";
  eye.LastOrderDate = "01/06/2026";
  EXPECT_FALSE(L::DeleteFollowUpAllowed(eye));
  eye.SetDataText("creation_date", "16/12/2026");
  EXPECT_TRUE(L::DeleteFollowUpAllowed(eye));
}

TEST(RecordTracksLogic, TopographyJsonKeyOrderAndPayloadRoundTripWithCodePageBytes) {
  // Every character of Windows-1252 between 0x80 and 0x9F, in a name that travels in the compressed XML.
  const std::string name = "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ";
  const TEyeValues topo = MedmontTopography("OS", name);
  const std::string text = L::TopographyJsonText(12, 3, topo);
  // ordered_json keeps the keys in the order of the text, which the comparison below depends on.
  // The default nlohmann json type would sort them by name and hide a changed order.
  const ordered_json j = ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"topography_id", "eye_id", "position", "topography", "eye", "topograph_id"}));
  EXPECT_EQ(j["topography_id"], 0);
  EXPECT_EQ(j["eye_id"], 12);
  EXPECT_EQ(j["position"], 3);
  EXPECT_EQ(j["eye"], "OS");
  EXPECT_EQ(j["topograph_id"], static_cast<int>(toMedmont));
  // The name is searched for in the same encoding as the source literal. It is found only if each
  // character survived both the conversion for the compressed payload and the way back.
  const std::string xml = DecompressString(j["topography"].get<std::string>());
  EXPECT_NE(xml.find("<LastName>" + name + "</LastName>"), std::string::npos);
  EXPECT_NE(xml.find("<Eye>OS</Eye>"), std::string::npos);
  // The second half of the round trip: the reader used for stored topographies gets the very
  // object that the writer produced, so a change to one side of the format without the other fails
  // here.
  TEyeValues back;
  L::LoadStoredTopography(j, back);
  EXPECT_EQ(back.Patient.LastName, name);
  EXPECT_EQ(back.Patient.Eye, "OS");
  EXPECT_FLOAT_EQ(back.Patient.KFlat, 45.0F);
}

TEST(RecordTracksLogic, TheExchangeXmlReaderExpandsNoEntity) {
  // The name serves as a placeholder: its ten characters are replaced by an entity reference,
  // which gives a document that is well formed apart from the name under test.
  std::string xml = TopographyExchangeXml(MedmontTopography("OD", "NOMPATIENT"), EncodeDate(2026, 12, 16));
  const auto at = xml.find("NOMPATIENT");
  ASSERT_NE(at, std::string::npos);
  xml.replace(at, 10, "&xxe;");
  // The root is located after the replacement, because an earlier position might no longer fit the
  // changed text. The DOCTYPE goes directly in front of it, since XML requires the declaration
  // before the root element.
  const auto root = xml.find("<Dossier");
  ASSERT_NE(root, std::string::npos);
  xml.insert(root, "<!DOCTYPE Dossier [<!ENTITY xxe SYSTEM \"file:///etc/passwd\"><!ENTITY big \"DEVELOPPE\">]>");
  TEyeValues v;
  EXPECT_NO_THROW(v.LdXMLFromText(xml, false));
  // On a Unix system the file named by the entity has "root" in its content, so finding that word
  // in the name would mean the file had been read.
  EXPECT_EQ(v.Patient.LastName.find("root"), std::string::npos);
  EXPECT_EQ(v.Patient.LastName.find("DEVELOPPE"), std::string::npos);
  // Ignoring the entity must not cost the rest of the document: the fields around the name are
  // still read.
  EXPECT_EQ(v.Patient.Eye, "OD");
}

TEST(RecordTracksLogic, EyeSwitchAndPatientChecks) {
  // OD is the right eye and OS the left. A topography that names no eye counts as matching, so the
  // editor asks nothing about sides for it.
  EXPECT_TRUE(L::IsOtherEye(esLeft, "OD"));
  EXPECT_TRUE(L::IsOtherEye(esRight, "OS"));
  EXPECT_FALSE(L::IsOtherEye(esRight, "OD"));
  EXPECT_FALSE(L::IsOtherEye(esLeft, "OS"));
  EXPECT_FALSE(L::IsOtherEye(esLeft, ""));

  const ordered_json wearer = {
      {"wearer_lastname", "Bernard"}, {"wearer_firstname", "Lucie"}, {"wearer_birthdate", "1990-04-05"}};
  TPatient p = MedmontTopography("OD").Patient;
  EXPECT_FALSE(L::IsOtherPatient(p, wearer));
  // Upper case and a surrounding space must not make another patient, since topograph software and
  // the record may write the same name differently.
  p.LastName = " BERNARD ";
  EXPECT_FALSE(L::IsOtherPatient(p, wearer));
  p.FirstName = "Paul";
  EXPECT_TRUE(L::IsOtherPatient(p, wearer));
  p.FirstName = "Lucie";
  p.DOB = EncodeDate(1990, 4, 6);
  EXPECT_TRUE(L::IsOtherPatient(p, wearer));
  // The date is a count of days with the time as its fraction, so adding 0.5 means noon of the
  // same day. Only whole days may be compared.
  p.DOB = EncodeDate(1990, 4, 5) + 0.5;  // the time of day does not count
  EXPECT_FALSE(L::IsOtherPatient(p, wearer));
  EXPECT_TRUE(L::IsOtherPatient(TPatient{}, wearer));
  ordered_json stored = wearer;
  // The stored birth date may be ISO or day/month/year. When it cannot be read the patient counts
  // as another one, which leads to a question instead of a silent import.
  stored["wearer_birthdate"] = "05/04/1990";
  EXPECT_FALSE(L::IsOtherPatient(MedmontTopography("OD").Patient, stored));
  stored["wearer_birthdate"] = "n'importe";
  EXPECT_TRUE(L::IsOtherPatient(MedmontTopography("OD").Patient, stored));
}

TEST(RecordTracksLogic, KeratometryForTheEditorsInMillimetresAndDioptres) {
  const TEyeValues topo = MedmontTopography("OD");
  // With the flag set, dioptres become millimetres by 337.5 / K: 45 D gives 7.5 mm and 46 D about
  // 7.34 mm. The axis and the eccentricities given by the caller are passed on without conversion.
  auto k = L::KeratometryForEditors(topo, 0.5F, 0.4F, true);
  EXPECT_FLOAT_EQ(k.Kf, 7.5F);
  EXPECT_FLOAT_EQ(k.Ks, 337.5F / 46.0F);
  EXPECT_FLOAT_EQ(k.Axe, 10.0F);
  EXPECT_FLOAT_EQ(k.Ef, 0.5F);
  // Without the flag the topography's own dioptres come through unchanged, as the fields expect
  // them when the editor shows dioptres.
  k = L::KeratometryForEditors(topo, 0.5F, 0.4F, false);
  EXPECT_FLOAT_EQ(k.Kf, 45.0F);
  EXPECT_FLOAT_EQ(k.Ks, 46.0F);
}

// --- The flows against the real server

namespace {

// Reads a whole bar in order, "+" included, so one comparison covers the texts, their order and
// their number.
std::vector<std::string> TabTextsOf(const QTabBar* Tabs) {
  std::vector<std::string> texts;
  for (int i = 0; i < Tabs->count(); ++i) texts.push_back(Tabs->tabText(i).toStdString());
  return texts;
}

// A picture without topography: the neutral empty frame with its short text, nothing dark.
void ExpectNoTopography(QLabel* Picture) {
  EXPECT_TRUE(Picture->pixmap().isNull());
  EXPECT_EQ(Picture->text().toStdString(), TranslateConstant("NoTopography"));
  const QImage shown = Picture->grab().toImage();
  // An empty pixmap says nothing about the background, so the widget is rendered and read at two
  // points near its edges. Lightness runs from 0 to 255, and above 200 means a light frame.
  EXPECT_GT(shown.pixelColor(shown.width() / 2, 4).lightness(), 200);
  EXPECT_GT(shown.pixelColor(4, shown.height() - 5).lightness(), 200);
}

// Drives a real editor against a real server. The server, its database and its folder are shared
// by the suite, while module, dialogs, frames and editor are new for each test. The database
// therefore keeps the rows of earlier tests, and each test works on its own practitioner, wearer
// and record.
class RecordTracks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartSuiteServer(Home, Server, Ready);
    LoadCatalogOnce();
  }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }
  void SetUp() override {
    // The server was started once for the suite, and an assertion there could not stop the
    // individual tests. Checking here ends each of them at once, with the server's error output as
    // the explanation.
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    ConnectModule(Module, *Server);
    Config().SetInstallation(TPartnerInstallation{});
    // The scripted dialogs replace the application's, so that questions are answered from a list
    // instead of waiting for a user. The previous ones are kept because the setting outlives the
    // test.
    PreviousDialogs = SetDialogs(Dialogs);
    // A fatal assertion inside a helper returns from that helper only. The wrapper stops SetUp
    // too, so no editor is built without a wearer.
    ASSERT_NO_FATAL_FAILURE(AddPractitionerAndWearer(Module, UserId, WearerId));
    Editor = std::make_unique<TFrameRecord>(Frames);
    Editor->resize(1400, 900);
    Editor->show();
  }
  // Reverse order of the setup: the editor goes first, while the module pointer and the scripted
  // dialogs are still in place, and the global settings are put back afterwards.
  void TearDown() override {
    Editor.reset();
    ClientModuleVusk = nullptr;
    SetDialogs(PreviousDialogs);
  }

  // Both eyes of a new record get a first lens of that model, stored.
  void NewRecordWith(TModel Model) {
    // Record id 0 asks for a new record. The real id is known only after the first save and is
    // picked up at the end.
    Editor->Init(WearerId, 0, UserId, 1);
    // Each pass fills the eye on display, and the closing click stores it and swaps sides. After
    // two passes both eyes are filled and the right one is active again, which the assertion after
    // the loop confirms and the tests rely on.
    for (int i = 0; i < 2; ++i) {
      TEyeData* eye = Editor->GetEyeEnabled();
      eye->RefraSPH = -2.5F;
      eye->RefraCYL = -0.5F;
      eye->RefraAXE = 180;
      eye->KeraKf = 7.8F;
      eye->KeraKs = 7.65F;
      eye->KeraAxe = 10;
      eye->KeraEf = 0.55F;
      eye->KeraEs = 0.45F;
      eye->BioDHIV = 11.6F;
      eye->BioPup = 4;
      eye->SetDataInteger("model_id", Model);
      // The values were written to the eye object, not typed. Displaying the eye brings the fields
      // in line with it before the click that saves.
      Editor->DisplayEye();
      Editor->RectangleDisabledClick();  // saves, shows the other eye
    }
    ASSERT_EQ(Editor->ActiveSide(), esRight);
    RecordId = Editor->GetEyeEnabled()->RecordId;
  }
  // Changes the tab through the bar's own signal, as a click would. Qt emits nothing when the
  // index is already the current one, so choosing the tab on display has no effect.
  void ClickTab(int Index) { Named<QTabBar>(*Editor, "TabControlEnabledEye")->setCurrentIndex(Index); }
  void ClickPlus() { ClickTab(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count() - 1); }
  // Asks the server, not the editor, so it shows what was really stored. Position -1 requests the
  // last track: 0 for a first fitting alone, 2 after two follow-ups.
  int LastStoredPosition() {
    TEyeData left, right;
    JsonToRecord(Module.GetWearerRecord(RecordId, -1), left, right);
    return right.Position;
  }
  // A topography file as the topography channel delivers it.
  std::string TopographyFile(const TEyeValues& Topography) {
    // The counter gives each file of a test its own name. It starts again with the next test,
    // which may overwrite older files in the shared folder because each file is imported by the
    // test that wrote it.
    const auto path = Home->Path / ("topo-" + std::to_string(++FileCount) + ".xml");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the editor opens the path. Binary mode keeps the encoded bytes as they are.
    std::ofstream(path, std::ios::binary) << TopographyExchangeXml(Topography, EncodeDate(2026, 12, 16));
    return path.string();
  }
  // Runs SQL on the server's database with the sqlite3 program (a trigger makes the server refuse a write).
  void Sql(const std::string& Statement) {
    // The statement sits between double quotes for the shell, so SQL texts must use single quotes
    // and the statement must hold no double quote, dollar sign or backtick.
    const std::string command = "sqlite3 '" + Server->DatabaseFile().string() + "' \"" + Statement + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  TClientModuleVusk Module;
  // Scripts one test's dialogs: Answers holds the replies to coming questions, Asked the questions
  // put and Shown the plain messages. Asked and Shown grow until cleared, which is why tests clear
  // them before counting again.
  std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
  std::shared_ptr<IDialogs> PreviousDialogs;
  TStandInRecordParts Frames;
  int UserId = 0, WearerId = 0, RecordId = 0, FileCount = 0;
  // Declared last and so destroyed first, before the frames and the module, even when TearDown has
  // not released it.
  std::unique_ptr<TFrameRecord> Editor;
};

}  // namespace

TEST_F(RecordTracks, CreateTwoFollowUpsThenTheThirdWarningDeclinedKeepsTheTrackShown) {
  NewRecordWith(lmVOKM);
  // Taken before the follow-up, because the ortho-k reset clears the key on the new track. If the
  // model gave no CZ there is nothing to compare, and the check on old_CZ is skipped.
  const float cz = Editor->GetEyeEnabled()->GetDataFloat("CZ", NaN);

  Dialogs->Answers = {true};
  ClickPlus();
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_EQ(Dialogs->Asked[0], TranslateConstant("NewLensMsg"));
  EXPECT_EQ(TabTextsOf(Named<QTabBar>(*Editor, "TabControlEnabledEye")),
            (std::vector<std::string>{"Première lentille", "Suivi 1", "+"}));
  EXPECT_EQ(TabTextsOf(Named<QTabBar>(*Editor, "TabControlDisabledEye")),
            (std::vector<std::string>{"1ère lent.", "Suivi 1", "+"}));
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->currentIndex(), 1);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlDisabledEye")->currentIndex(), 1);
  // PrevTab is the tab to return to when a change is refused, so it has to follow each successful
  // change.
  EXPECT_EQ(Editor->PrevTab, 1);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 1);
  EXPECT_EQ(Editor->GetEyeDisabled()->Position, 1);
  EXPECT_EQ(LastStoredPosition(), 1);
  EXPECT_EQ(Editor->GetEyeEnabled()->GetDataInteger("old_model_id", -1), lmVOKM);
  if (!std::isnan(cz)) {
    EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->GetDataFloat("old_CZ", NaN), cz);
  }
  EXPECT_FALSE(Named<QPushButton>(*Editor, "ButtonDeleteSuivi")->isHidden());

  Dialogs->Answers = {true};
  ClickPlus();
  EXPECT_EQ(TabTextsOf(Named<QTabBar>(*Editor, "TabControlEnabledEye")),
            (std::vector<std::string>{"Première lentille", "Suivi 1", "Suivi 2", "+"}));
  EXPECT_EQ(LastStoredPosition(), 2);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 2);

  // A third one: the warning first; No keeps follow-up 2 shown.
  Dialogs->Asked.clear();
  Dialogs->Answers = {false};
  ClickPlus();
  // One question means that No to the warning ends the matter: the usual question about the new
  // lens must not follow.
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_NE(Dialogs->Asked[0].find("3eme suivi"), std::string::npos);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count(), 4);
  // The click had already moved the bar to "+". Both bars have to be put back on follow-up 2, or
  // the tab would no longer match the track on display.
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->currentIndex(), 2);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlDisabledEye")->currentIndex(), 2);
  EXPECT_EQ(Editor->PrevTab, 2);
  EXPECT_EQ(LastStoredPosition(), 2);

  // Tab clicks still work: the first fitting, then follow-up 1.
  ClickTab(0);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 0);
  EXPECT_EQ(Editor->PrevTab, 0);
  EXPECT_TRUE(Named<QPushButton>(*Editor, "ButtonDeleteSuivi")->isHidden());
  ClickTab(1);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 1);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlDisabledEye")->currentIndex(), 1);

  // The reopened record shows its last follow-up.
  Editor->SaveRecord(true);
  Editor->Init(WearerId, RecordId, UserId, 1);
  EXPECT_EQ(TabTextsOf(Named<QTabBar>(*Editor, "TabControlEnabledEye")),
            (std::vector<std::string>{"Première lentille", "Suivi 1", "Suivi 2", "+"}));
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->currentIndex(), 2);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 2);
  // The text after << is evaluated only when the check fails. Here that means the list is not
  // empty, so front() has an element to return.
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
}

// The follow-up's question for the time of the check-up is on the band of the follow-up only.
TEST_F(RecordTracks, TheCheckUpTimeRemarkStaysWithTheFollowUp) {
  NewRecordWith(lmVOKM);
  const QString remark = QString::fromStdString(TranslateConstant("ControlHourRequired"));
  // A first fitting has no check-up, so the remark must be absent before the follow-up exists. The
  // test then leaves the follow-up and returns, since a band that was not rebuilt at each tab
  // change would keep the old text.
  EXPECT_FALSE(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().contains(remark));
  Dialogs->Answers = {true};
  ClickPlus();
  ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
  EXPECT_TRUE(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().contains(remark))
      << Named<QLabel>(*Editor, "LabelInfoMarquee")->text().toStdString();
  ClickTab(0);
  ASSERT_EQ(Editor->GetEyeEnabled()->Position, 0);
  EXPECT_FALSE(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().contains(remark))
      << Named<QLabel>(*Editor, "LabelInfoMarquee")->text().toStdString();
  ClickTab(1);
  EXPECT_TRUE(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().contains(remark));
}

TEST_F(RecordTracks, RigidLensesOutsideTheMakersModeGetNoFollowUpAndThePreviousTabComesBack) {
  NewRecordWith(lmJovDS);
  // A precondition of the case: in the maker's mode the ortho-k restriction is lifted and the
  // click would lead to a question instead.
  ASSERT_FALSE(Module.IsOstrevane());
  ClickPlus();
  EXPECT_TRUE(Dialogs->Asked.empty());
  ASSERT_EQ(Dialogs->Shown.size(), 1u);
  EXPECT_EQ(Dialogs->Shown[0], TranslateConstant("InfoFollowUpOrthoKOnly"));
  // The refusal comes before anything is created: there is still the first lens and "+", the bar
  // is back on tab 0, and the server holds no further track.
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count(), 2);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->currentIndex(), 0);
  EXPECT_EQ(Editor->PrevTab, 0);
  EXPECT_EQ(LastStoredPosition(), 0);
}

TEST_F(RecordTracks, DeletingTheLastFollowUpRemovesItOnTheServerThenItsTab) {
  NewRecordWith(lmVOKM);
  // One answer for each of the two clicks on "+"; the warning about a third follow-up is not
  // reached yet.
  Dialogs->Answers = {true, true};
  ClickPlus();
  ClickPlus();
  ASSERT_EQ(LastStoredPosition(), 2);
  ASSERT_FALSE(Named<QPushButton>(*Editor, "ButtonDeleteSuivi")->isHidden());

  Dialogs->Asked.clear();
  Dialogs->Answers = {true};
  Named<QPushButton>(*Editor, "ButtonDeleteSuivi")->click();
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_EQ(Dialogs->Asked[0], TranslateConstant("ConfirmFollowUpDelete"));
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
  EXPECT_EQ(TabTextsOf(Named<QTabBar>(*Editor, "TabControlEnabledEye")),
            (std::vector<std::string>{"Première lentille", "Suivi 1", "+"}));
  EXPECT_EQ(TabTextsOf(Named<QTabBar>(*Editor, "TabControlDisabledEye")),
            (std::vector<std::string>{"1ère lent.", "Suivi 1", "+"}));
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->currentIndex(), 1);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 1);
  // Follow-up 2 is gone for good (the save of the tab change ran before the deletion), follow-up 1 stays.
  EXPECT_EQ(LastStoredPosition(), 1);
  // Saving once more proves that the editor dropped the deleted track. If it still held follow-up
  // 2, this save would bring it back on the server.
  Editor->SaveRecord(true);
  EXPECT_EQ(LastStoredPosition(), 1);

  // A declined confirmation changes nothing.
  Dialogs->Answers = {false};
  Named<QPushButton>(*Editor, "ButtonDeleteSuivi")->click();
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count(), 3);
  EXPECT_EQ(LastStoredPosition(), 1);
}

TEST_F(RecordTracks, ADeletionTheServerRefusesKeepsTheTab) {
  NewRecordWith(lmVOKM);
  Dialogs->Answers = {true, true};
  ClickPlus();
  ClickPlus();
  ASSERT_EQ(LastStoredPosition(), 2);
  // Follow-up 2 has a topography; the server refuses to remove it, so the follow-up stays whole.
  Editor->DirectImport(TopographyFile(MedmontTopography("OD")));
  ASSERT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
  // RAISE(ABORT) makes SQLite fail the statement with the given text. The test later looks for
  // that text in the message, which shows that the server's reason reaches the user.
  Sql("CREATE TRIGGER refuse_delete BEFORE DELETE ON topographies BEGIN SELECT RAISE(ABORT, 'suppression refusee'); "
      "END;");
  Dialogs->Answers = {true};
  Named<QPushButton>(*Editor, "ButtonDeleteSuivi")->click();
  // Dropped before the assertions, because the database is shared by the suite. A fatal assertion
  // would otherwise leave the trigger behind and break the deletions of later tests.
  Sql("DROP TRIGGER refuse_delete;");
  ASSERT_EQ(Dialogs->Shown.size(), 1u) << Dialogs->Shown[0] << " / " << Dialogs->Shown.back();
  // rfind with position 0 can match only at the beginning, so a result of 0 means that the message
  // opens with the editor's own sentence; the server's reason comes after it.
  EXPECT_EQ(Dialogs->Shown[0].rfind(TranslateConstant("DeleteFollowUpFailedMsg"), 0), 0u) << Dialogs->Shown[0];
  EXPECT_NE(Dialogs->Shown[0].find("suppression refusee"), std::string::npos) << Dialogs->Shown[0];
  EXPECT_EQ(TabTextsOf(Named<QTabBar>(*Editor, "TabControlEnabledEye")),
            (std::vector<std::string>{"Première lentille", "Suivi 1", "Suivi 2", "+"}));
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlDisabledEye")->count(), 4);
  EXPECT_EQ(LastStoredPosition(), 2);
  // The kept follow-up can still be shown.
  ClickTab(2);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 2);
}

TEST_F(RecordTracks, ADeletionWhoseSaveOfTheShownTrackFailsDeletesNothing) {
  NewRecordWith(lmVOKM);
  Dialogs->Answers = {true, true};
  ClickPlus();
  ClickPlus();
  ASSERT_EQ(LastStoredPosition(), 2);
  // Saving a track rewrites its lens values: refused here, so the tab change before the deletion fails.
  Sql("CREATE TRIGGER refuse_save BEFORE DELETE ON eyes_lens BEGIN SELECT RAISE(ABORT, 'enregistrement refuse'); "
      "END;");
  Dialogs->Answers = {true};
  // Deleting first moves to the previous tab, and that saves the track on display. The trigger
  // makes this save fail, so the deletion must not be sent at all.
  Named<QPushButton>(*Editor, "ButtonDeleteSuivi")->click();
  Sql("DROP TRIGGER refuse_save;");
  ASSERT_EQ(Dialogs->Shown.size(), 1u) << Dialogs->Shown[0] << " / " << Dialogs->Shown.back();
  EXPECT_NE(Dialogs->Shown[0].find("enregistrement refuse"), std::string::npos) << Dialogs->Shown[0];
  // Both bars, the eye on display and the server must agree on follow-up 2 again; a half-finished
  // tab change would show one track and save into another.
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count(), 4);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->currentIndex(), 2);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlDisabledEye")->currentIndex(), 2);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 2);
  EXPECT_EQ(LastStoredPosition(), 2);
}

TEST_F(RecordTracks, AFollowUpWhoseSaveOfTheShownTrackFailsKeepsWhatWasTyped) {
  NewRecordWith(lmVOKM);
  // NewRecordWith stored 4 here, so a 6 at the end can only be the unsaved entry. An eye reloaded
  // from the server after the failure would show 4.
  Editor->GetEyeEnabled()->BioPup = 6;  // typed, not yet saved
  Editor->DisplayEye();
  Sql("CREATE TRIGGER refuse_save BEFORE DELETE ON eyes_lens BEGIN SELECT RAISE(ABORT, 'enregistrement refuse'); "
      "END;");
  Dialogs->Answers = {true};
  ClickPlus();
  Sql("DROP TRIGGER refuse_save;");
  // The user agreed to the new follow-up, but the current track is saved before it is created.
  // When that fails there is one message, no new tab and no new track on the server.
  ASSERT_EQ(Dialogs->Shown.size(), 1u);
  EXPECT_NE(Dialogs->Shown[0].find("enregistrement refuse"), std::string::npos) << Dialogs->Shown[0];
  EXPECT_EQ(TabTextsOf(Named<QTabBar>(*Editor, "TabControlEnabledEye")),
            (std::vector<std::string>{"Première lentille", "+"}));
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->currentIndex(), 0);
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 0);
  EXPECT_EQ(Editor->GetEyeEnabled()->BioPup, 6);
  EXPECT_EQ(LastStoredPosition(), 0);
}

TEST_F(RecordTracks, AFirstFittingImportInMillimetresLocksTheKeratometryAndItsDeletionUnlocksIt) {
  NewRecordWith(lmVOKM);
  ASSERT_TRUE(Editor->IsMeasureUnitMm);
  ASSERT_TRUE(Named<TEditNumeric>(*Editor, "NbKeraKf")->isEnabled());
  ExpectNoTopography(Named<TClickablePicture>(*Editor, "ImageEnabled"));
  ExpectNoTopography(Named<TClickablePicture>(*Editor, "ImageDisabled"));
  EXPECT_EQ(Named<QPushButton>(*Editor, "ButtonImportTopo")->text(), QStringLiteral("Importer"));
  EXPECT_EQ(Named<QPushButton>(*Editor, "ButtonDeleteTopo")->text(), QStringLiteral("Effacer"));
  EXPECT_EQ(Named<QPushButton>(*Editor, "ButtonDeleteSuivi")->text(), QStringLiteral("X"));
  // The editor's import button reads from the Tomey software; here the file of the channel stands in.
  Editor->DirectImport(TopographyFile(MedmontTopography("OD")));
  EXPECT_TRUE(Dialogs->Asked.empty()) << Dialogs->Asked.front();
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
  // Used up to the reopening below. From there on the eye is fetched from the editor again, since
  // Init loads the record anew.
  TEyeData& eye = *Editor->GetEyeEnabled();
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbKeraKf")->Value(), 7.5F);
  // 337.5 / 46 is about 7.337, and the tolerance of 0.01 leaves room for the rounding of the
  // field.
  EXPECT_NEAR(Named<TEditNumeric>(*Editor, "NbKeraKs")->Value(), 337.5F / 46.0F, 0.01F);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbKeraAxe")->Value(), 10.0F);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbKeraEf")->Value(), 0.5F);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbKeraEs")->Value(), 0.4F);
  EXPECT_FLOAT_EQ(eye.KeraKf, 7.5F);
  EXPECT_TRUE(eye.HasTopo);
  EXPECT_EQ(eye.KeraTopograph, static_cast<int>(toMedmont));
  // Values measured by the topograph may not be typed over, so the fields stay locked for as long
  // as the eye has its topography.
  EXPECT_FALSE(Named<TEditNumeric>(*Editor, "NbKeraKf")->isEnabled());
  EXPECT_FALSE(Named<TEditNumeric>(*Editor, "NbKeraKs")->isEnabled());
  EXPECT_FALSE(Editor->TopoR0.Patient.Eye.empty());
  EXPECT_EQ(Named<TClickablePicture>(*Editor, "ImageEnabled")->pixmap().width(), 496);
  // A click on the picture shows it enlarged, titled as the editor names it.
  {
    // Has to exist before the click: a modal window keeps the click from returning until it is
    // closed, so the callback must already be waiting. Seen then proves that the window came up,
    // as the checks inside it would otherwise be skipped unnoticed.
    TWhenModal<TFormViewTopography> viewer([](TFormViewTopography& v) {
      EXPECT_EQ(v.windowTitle(), QStringLiteral("Topographie"));
      v.close();
    });
    QTest::mouseClick(Named<TClickablePicture>(*Editor, "ImageEnabled"), Qt::LeftButton);
    EXPECT_TRUE(viewer.Seen);
  }
  // Reads the stored copy back from the server. A reply holding "error" is how a missing
  // topography shows, and the tests below use it to prove that nothing is stored.
  const ordered_json stored = Module.LoadTopography(eye.EyeId, 0);
  ASSERT_FALSE(stored.contains("error")) << stored.dump();
  TEyeValues back;
  L::LoadStoredTopography(stored, back);
  EXPECT_EQ(back.Patient.LastName, "Bernard");

  // Opened again: the stored topography is back, the editors locked.
  Editor->SaveRecord(true);
  Editor->Init(WearerId, RecordId, UserId, 1);
  EXPECT_TRUE(Editor->GetEyeEnabled()->HasTopo);
  EXPECT_FALSE(Editor->GetEyeDisabled()->HasTopo);
  EXPECT_EQ(Editor->TopoR0.Patient.LastName, "Bernard");
  EXPECT_FALSE(Named<TEditNumeric>(*Editor, "NbKeraKf")->isEnabled());

  Dialogs->Answers = {true};
  // A click on a disabled Qt button does nothing, so the button is enabled first to make sure the
  // deletion is reached.
  Named<QPushButton>(*Editor, "ButtonDeleteTopo")->setEnabled(true);
  Named<QPushButton>(*Editor, "ButtonDeleteTopo")->click();
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_EQ(Dialogs->Asked[0], TranslateConstant("ConfirmDeleteTopographyMsg"));
  // The deletion has to clear four places together: the flag on the eye, the lock on the fields,
  // the topography in memory and the row on the server.
  EXPECT_FALSE(Editor->GetEyeEnabled()->HasTopo);
  EXPECT_TRUE(Named<TEditNumeric>(*Editor, "NbKeraKf")->isEnabled());
  EXPECT_TRUE(Editor->TopoR0.Patient.Eye.empty());
  EXPECT_TRUE(Module.LoadTopography(Editor->GetEyeEnabled()->EyeId, 0).contains("error"));
  ExpectNoTopography(Named<TClickablePicture>(*Editor, "ImageEnabled"));
  // The eyes change sides: both pictures are empty frames again.
  Editor->RectangleDisabledClick();
  ExpectNoTopography(Named<TClickablePicture>(*Editor, "ImageEnabled"));
  ExpectNoTopography(Named<TClickablePicture>(*Editor, "ImageDisabled"));
}

TEST_F(RecordTracks, AFirstFittingImportInDioptresTakesTheKeratometryAsItIs) {
  NewRecordWith(lmVOKM);
  Named<QComboBox>(*Editor, "ComboBoxSwitchEdit")->setCurrentIndex(1);
  ASSERT_FALSE(Editor->IsMeasureUnitMm);
  Editor->DirectImport(TopographyFile(MedmontTopography("OD")));
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbKeraKf")->Value(), 45.0F);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbKeraKs")->Value(), 46.0F);
  // The unit concerns the fields only. The eye keeps millimetres, so the 45 D on display is held
  // as 337.5 / 45 = 7.5.
  EXPECT_NEAR(Editor->GetEyeEnabled()->KeraKf, 7.5F, 1e-4);
  EXPECT_FALSE(Named<TEditNumeric>(*Editor, "NbKeraKf")->isEnabled());
}

TEST_F(RecordTracks, ARightEyeTopographyWhileTheLeftEyeIsActiveAsksThenSwitches) {
  NewRecordWith(lmVOKM);
  // NewRecordWith ends on the right eye; this click makes the left one active, so that the OD file
  // belongs to the other side.
  Editor->RectangleDisabledClick();
  ASSERT_EQ(Editor->ActiveSide(), esLeft);
  const std::string file = TopographyFile(MedmontTopography("OD"));

  Dialogs->Answers = {false};
  Editor->DirectImport(file);
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_EQ(Dialogs->Asked[0], TranslateConstant("ConfirmTopoImportSwitch"));
  EXPECT_EQ(Editor->ActiveSide(), esLeft);
  // After No, neither side may hold the topography: not the active eye, which it does not belong
  // to, and not the right one, which the user refused to switch to.
  EXPECT_TRUE(Editor->TopoR0.Patient.Eye.empty());
  EXPECT_TRUE(Editor->TopoL0.Patient.Eye.empty());

  Dialogs->Answers = {true};
  Editor->DirectImport(file);
  EXPECT_EQ(Editor->ActiveSide(), esRight);
  EXPECT_EQ(Editor->TopoR0.Patient.Eye, "OD");
  // After Yes, the side changes before the import, so the left eye stays without a topography.
  EXPECT_TRUE(Editor->TopoL0.Patient.Eye.empty());
  EXPECT_TRUE(Editor->GetEyeEnabled()->HasTopo);
  EXPECT_FALSE(Editor->GetEyeDisabled()->HasTopo);
}

TEST_F(RecordTracks, ATopographyOfAnotherPatientAsksBeforeItIsImported) {
  NewRecordWith(lmVOKM);
  // The eye matches the active side, so the single question can only be about the patient. It
  // names the person in the file, which lets the user judge the mismatch.
  const std::string file = TopographyFile(MedmontTopography("OD", "Durand", "Paul"));
  Dialogs->Answers = {false};
  Editor->DirectImport(file);
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_NE(Dialogs->Asked[0].find("Durand Paul"), std::string::npos) << Dialogs->Asked[0];
  EXPECT_FALSE(Editor->GetEyeEnabled()->HasTopo);
  EXPECT_TRUE(Module.LoadTopography(Editor->GetEyeEnabled()->EyeId, 0).contains("error"));

  Dialogs->Answers = {true};
  Editor->DirectImport(file);
  EXPECT_TRUE(Editor->GetEyeEnabled()->HasTopo);
  EXPECT_FALSE(Module.LoadTopography(Editor->GetEyeEnabled()->EyeId, 0).contains("error"));
}

TEST_F(RecordTracks, AFailedTopographySaveStopsTheImport) {
  NewRecordWith(lmVOKM);
  // Remembered to show that the import stops at the failed save. Were the keratometry applied
  // before the server's answer, the eye would keep values whose topography does not exist.
  const float kf = Editor->GetEyeEnabled()->KeraKf;
  Sql("CREATE TRIGGER refuse_topography BEFORE INSERT ON topographies BEGIN SELECT RAISE(ABORT, 'disque plein'); END;");
  Editor->DirectImport(TopographyFile(MedmontTopography("OD")));
  Sql("DROP TRIGGER refuse_topography;");
  ASSERT_EQ(Dialogs->Shown.size(), 1u);
  EXPECT_NE(Dialogs->Shown[0].find("disque plein"), std::string::npos) << Dialogs->Shown[0];
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->KeraKf, kf);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbKeraKf")->Value(), kf);
  EXPECT_FALSE(Editor->GetEyeEnabled()->HasTopo);
  EXPECT_TRUE(Named<TEditNumeric>(*Editor, "NbKeraKf")->isEnabled());
  EXPECT_TRUE(Editor->TopoR0.Patient.Eye.empty());
}

TEST_F(RecordTracks, AFollowUpTopographyGoesToTheFollowUpFrameAsADifferenceMap) {
  NewRecordWith(lmVOKM);
  // The first fitting's topography is the base that the follow-up's map is compared with, so it
  // has to be imported before the follow-up is created.
  Editor->DirectImport(TopographyFile(MedmontTopography("OD")));
  ASSERT_TRUE(Editor->GetEyeEnabled()->HasTopo);
  Dialogs->Answers = {true};
  ClickPlus();
  ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
  TEyeValues later = MedmontTopography("OD");
  // Shifts each value by the same amount, so that the second topography differs from the first and
  // there is a difference to draw.
  for (auto& v : later.Iroc) v += 50000;
  Editor->DirectImport(TopographyFile(later));
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
  EXPECT_EQ(Editor->TopoS.Patient.Eye, "OD");
  const TEyeData& eye = *Editor->GetEyeEnabled();
  EXPECT_FALSE(Module.LoadTopography(eye.EyeId, 1).contains("error"));
  TStandInFrame* followUp = nullptr;
  // Searches the frames made so far for the one of follow-up tracks (1) and the ortho-k family (2,
  // the value of LensType). With several matches the last one made is kept.
  for (TStandInFrame* f : Frames.Made)
    if (f->Track == 1 && f->Family == 2) followUp = f;
  ASSERT_NE(followUp, nullptr);
  EXPECT_EQ(followUp->Topography.width(), 496);
  // The first fitting's keratometry is untouched by a follow-up import.
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->KeraKf, 7.5F);
}

TEST_F(RecordTracks, TheImportButtonWithoutTheTomeySoftwareEndsAfterItsMessage) {
  NewRecordWith(lmVOKM);
  const float kf = Editor->GetEyeEnabled()->KeraKf;
  // No TMS-4 software on this station: the readiness check says so and nothing is read or stored.
  Named<QPushButton>(*Editor, "ButtonImportTopo")->click();
  ASSERT_EQ(Dialogs->Shown.size(), 1u);
  EXPECT_EQ(Dialogs->Shown[0], TranslateConstant("InstallTomeyMsg"));
  EXPECT_TRUE(Dialogs->Asked.empty());
  EXPECT_FALSE(Editor->GetEyeEnabled()->HasTopo);
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->KeraKf, kf);
  EXPECT_TRUE(Module.LoadTopography(Editor->GetEyeEnabled()->EyeId, 0).contains("error"));
  // The editor must be usable again after the early end; a layout left disabled would block the
  // record until it was reopened.
  EXPECT_TRUE(Editor->LayoutEnabled->isEnabled());
}

namespace {

// What another station may have stored as a topography: no zlib stream (through the server's own method), and a
// stream cut short written straight into the database file.
void StoreUnreadableTopographies(TClientModuleVusk& Module, std::int32_t RightEye, std::int32_t LeftEye,
                                 const std::function<void(const std::string&)>& Sql, std::int32_t Position) {
  // The server stores the payload without trying to read it, so plain text gets through. The fault
  // then shows only when the editor loads the topography.
  const ordered_json stored = Module.SaveTopography({{"topography_id", 0},
                                                     {"eye_id", RightEye},
                                                     {"position", Position},
                                                     {"topography", "<Dossier>pas compressé</Dossier>"},
                                                     {"eye", "OD"},
                                                     {"topograph_id", 3}});
  // A fatal assertion leaves only this function, which is why the callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_FALSE(stored.contains("error")) << stored.dump();
  const std::string xml = TopographyExchangeXml(MedmontTopography("OS"), EncodeDate(2026, 12, 16));
  std::string hex;
  // The first 40 bytes keep a valid beginning but lose the end of the stream. The bytes are taken
  // as unsigned, since a negative one would index outside the digits; 0x78, for example, becomes
  // "78".
  for (unsigned char c : ZCompressBytes(Utf8ToWindows1252(xml)).substr(0, 40)) {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // The hexadecimal literal carries arbitrary bytes through the shell and the SQL text, and the
  // cast stores them as text without changing them.
  Sql("INSERT INTO topographies (eye_id, position, topography, eye, topograph_id) VALUES (" + std::to_string(LeftEye) +
      ", " + std::to_string(Position) + ", CAST(X'" + hex + "' AS TEXT), 'OS', 3);");
}

}  // namespace

// A record whose stored topographies cannot be read opens without them, says so and offers their deletion; the
// rest of the record is edited and stored as usual, and the editor's own button deletes them too.
TEST_F(RecordTracks, AnUnreadableFirstFittingTopographyLeavesTheRecordUsableAndCanBeDeleted) {
  NewRecordWith(lmVOKM);
  // Read before the record is reopened, as they are needed later to ask the server about each eye,
  // whichever side is active then.
  const std::int32_t rightEye = Editor->GetEyeEnabled()->EyeId, leftEye = Editor->GetEyeDisabled()->EyeId;
  ASSERT_NO_FATAL_FAILURE(StoreUnreadableTopographies(
      Module, rightEye, leftEye, [this](const std::string& S) { Sql(S); }, 0));

  // Both eyes of the first fitting are read when the record opens, left before right, so there are
  // two questions. No keeps the topographies for the later steps.
  Dialogs->Answers = {false, false};
  ASSERT_NO_THROW(Editor->Init(WearerId, RecordId, UserId, 1));
  ASSERT_EQ(Dialogs->Asked.size(), 2u);
  for (const std::string& asked : Dialogs->Asked)
    EXPECT_NE(asked.find("ne peut pas être lue"), std::string::npos) << asked;
  EXPECT_NE(Dialogs->Asked[0].find("Oeil gauche, Première lentille"), std::string::npos) << Dialogs->Asked[0];
  EXPECT_NE(Dialogs->Asked[1].find("Oeil droit, Première lentille"), std::string::npos) << Dialogs->Asked[1];
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
  EXPECT_EQ(Editor->GetEyeEnabled()->RecordId, RecordId);
  EXPECT_FALSE(Editor->GetEyeEnabled()->HasTopo);
  EXPECT_FALSE(Editor->GetEyeDisabled()->HasTopo);
  ExpectNoTopography(Named<TClickablePicture>(*Editor, "ImageEnabled"));
  ExpectNoTopography(Named<TClickablePicture>(*Editor, "ImageDisabled"));
  // Since no topography could be loaded, the keratometry must remain open for typing.
  EXPECT_TRUE(Named<TEditNumeric>(*Editor, "NbKeraKf")->isEnabled());
  EXPECT_EQ(Editor->GetEyeEnabled()->GetDataInteger("model_id", -1), lmVOKM);

  // Edited and stored as any record.
  QApplication::setActiveWindow(Editor.get());
  // Typed keys reach a field only when its window has the focus, so the test waits for that before
  // it types.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
  Type(Named<TEditNumeric>(*Editor, "NbRefraSPH"), "-1.75");
  Type(Named<TEditNumeric>(*Editor, "NbKeraKf"), "7.85");
  Editor->SaveRecord(true);
  {
    TEyeData left, right;
    JsonToRecord(Module.GetWearerRecord(RecordId, -1), left, right);
    EXPECT_FLOAT_EQ(right.RefraSPH, -1.75F);
    EXPECT_FLOAT_EQ(right.KeraKf, 7.85F);
  }
  // The editor's delete button removes the right eye's; the other eye's is offered again at the next opening.
  Dialogs->Asked.clear();
  Dialogs->Answers = {true};
  // The eye has HasTopo false, yet the unreadable row is still on the server. The button has to
  // delete it all the same.
  Named<QPushButton>(*Editor, "ButtonDeleteTopo")->click();
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_EQ(Dialogs->Asked[0], TranslateConstant("ConfirmDeleteTopographyMsg"));
  EXPECT_TRUE(Module.LoadTopography(rightEye, 0).contains("error"));
  Dialogs->Asked.clear();
  Dialogs->Answers = {true};
  // Only the left eye's topography is left, so there is one question, and Yes deletes it. The
  // opening after that must ask nothing.
  Editor->Init(WearerId, RecordId, UserId, 1);
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_NE(Dialogs->Asked[0].find("Oeil gauche"), std::string::npos) << Dialogs->Asked[0];
  EXPECT_TRUE(Module.LoadTopography(leftEye, 0).contains("error"));
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
  Dialogs->Asked.clear();
  Editor->Init(WearerId, RecordId, UserId, 1);
  EXPECT_TRUE(Dialogs->Asked.empty()) << Dialogs->Asked.front();
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->RefraSPH, -1.75F);
}

// The same on a follow-up: told once per opening though the track is read again at each display.
TEST_F(RecordTracks, AnUnreadableFollowUpTopographyIsToldOnceAndCanBeDeleted) {
  NewRecordWith(lmVOKM);
  Dialogs->Answers = {true};
  ClickPlus();
  ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
  const std::int32_t rightEye = Editor->GetEyeEnabled()->EyeId;
  ASSERT_NO_FATAL_FAILURE(StoreUnreadableTopographies(
      Module, rightEye, Editor->GetEyeDisabled()->EyeId, [this](const std::string& S) { Sql(S); }, 1));
  Dialogs->Asked.clear();
  // One No for each eye. Unlike the first fitting, a follow-up's topography is read when its eye
  // is shown, so opening asks about the right eye alone.
  Dialogs->Answers = {false, false};
  Editor->Init(WearerId, RecordId, UserId, 1);
  ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_NE(Dialogs->Asked[0].find("Oeil droit, Suivi 1"), std::string::npos) << Dialogs->Asked[0];
  EXPECT_TRUE(Editor->TopoS.Patient.Eye.empty());
  // Leaving and returning reads the same topography again, but the user has already answered and
  // must not be asked a second time.
  ClickTab(0);
  ClickTab(1);
  Editor->RectangleDisabledClick();  // the left eye's: told once as well
  Editor->RectangleDisabledClick();
  ASSERT_EQ(Dialogs->Asked.size(), 2u);
  EXPECT_NE(Dialogs->Asked[1].find("Oeil gauche, Suivi 1"), std::string::npos) << Dialogs->Asked[1];
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
  EXPECT_EQ(Editor->GetEyeEnabled()->Position, 1);

  Dialogs->Asked.clear();
  Dialogs->Answers = {true, false};
  // Reopening forgets what has been told, so the right eye's question returns. This time Yes
  // removes the row from the server.
  Editor->Init(WearerId, RecordId, UserId, 1);
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_TRUE(Module.LoadTopography(rightEye, 1).contains("error"));
}
