/*
 * Checks how a practitioner's preferences are read from stored JSON, written back and offered in
 * combo boxes, with fakes standing for the server and the widgets. The fixture puts its fake
 * services in force around each test, because a load consults them for the maker's mode and, when
 * given a user id, for the stored user. Preference objects are largely compared through the JSON
 * they write, so the writer is pinned to a literal text first and then serves as the yardstick for
 * the loads.
 */
#include <gtest/gtest.h>

#include <map>

#include "ClientCoreTestSupport.h"
#include "FakeClientServices.h"
#include "FakeWidgets.h"
#include "UnitAdvisorPreferences.h"
#include "UnitFormatSettings.h"
#include "UnitLens.h"
#include "UnitCommonTypes.h"

using nlohmann::ordered_json;

namespace {

// The client services as the preferences see them: a user mode and the server's stored users.
FakeClientServices MakerServices() {
  FakeClientServices services;
  // Outside the maker's mode a load turns the optional parameters off, and the round trip of a
  // stored "true" could not succeed.
  services.SetMakerMode(true);
  services.RecordOpen = false;
  return services;
}

// Compared as an exact string, so member order and number format count as well as values. The
// diameter is NaN in memory and 0 here. The acuity scales default to 9, which differs from the 255
// they take when a stored text lacks them.
const std::string DefaultsText =
    R"({"topograph":4,"optionalparameters":false,"visualacuityscalevl":9,"visualacuityscalevp":9,)"
    R"("parallelbitoricinput":255,"preferedlensrigiduni":3,"firstintentiondiameter":0,)"
    R"("defaultmaterialrigiduni":15,"defaultmaterialrigidunicolorog":0,"defaultmaterialrigidunicolorod":0,)"
    R"("preferedlensrigidmulti":11,"progressivequoreldiameter":false,"defaultmaterialrigidmulti":15,)"
    R"("defaultmaterialrigidmulticolorog":0,"defaultmaterialrigidmulticolorod":0,"defaultmaterialflexible":15,)"
    R"("myopiacontrol":false,"defaultmaterialorthok":15,"defaultmaterialorthokcolorog":0,)"
    R"("defaultmaterialorthokcolorod":0,"preferedlensvokmyopia":-1})";

class AdvisorPreferences : public ::testing::Test {
 protected:
  // Declared before the scope, which is initialised from it and is destroyed first.
  FakeClientServices Services = MakerServices();
  TClientServicesScope Scope{Services};

  // Gives all twenty-one members a value of their own after the defaults. The two colours of each
  // pair differ, so a swap between OG and OD would show in the written text.
  static TClientAdvisorPreferences Custom() {
    TClientAdvisorPreferences p;
    p.SetDefault();
    p.Topograph = 3;
    p.OptionalParameters = true;
    p.VisualAcuityScaleVL = TVisualAcuityScale::Monoyer;
    p.VisualAcuityScaleVP = TVisualAcuityScale::Parinaud;
    p.ParallelBitoricInput = 1;
    p.PreferedLensRigidUni = 4;
    p.FirstIntentionDiameter = 10.2f;
    p.DefaultMaterialRigidUni = static_cast<TRecMaterials>(2);
    p.DefaultMaterialRigidUniColorOG = colV;
    p.DefaultMaterialRigidUniColorOD = colBF;
    p.PreferedLensRigidMulti = 16;
    p.ProgressiveQuorelDiameter = true;
    p.DefaultMaterialRigidMulti = static_cast<TRecMaterials>(3);
    p.DefaultMaterialRigidMultiColorOG = colG;
    p.DefaultMaterialRigidMultiColorOD = colVC;
    p.DefaultMaterialFlexible = static_cast<TRecMaterials>(5);
    p.MyopiaControl = true;
    p.DefaultMaterialOrthok = static_cast<TRecMaterials>(7);
    p.DefaultMaterialOrthokColorOG = colBC;
    p.DefaultMaterialOrthokColorOD = colIN;
    p.PreferedLensVOKMyopia = 36;
    return p;
  }
};

}  // namespace

TEST_F(AdvisorPreferences, DefaultsWriteTheTwentyOneMembersInOrder) {
  TClientAdvisorPreferences p;
  // An empty text means that nothing was stored and gives the defaults; it is not treated as
  // broken JSON.
  p.Load(std::string());
  EXPECT_EQ(p.AsJSON().dump(), DefaultsText);
  EXPECT_TRUE(std::isnan(p.FirstIntentionDiameter));
  EXPECT_EQ(p.AsJSON().size(), 21u);
}

TEST_F(AdvisorPreferences, RoundTripKeepsEveryStoredField) {
  const TClientAdvisorPreferences p = Custom();
  const std::string text = p.AsJSON().dump();
  // The float must be written in its short form: widened to double, 10.2f would read 10.199999809.
  EXPECT_NE(text.find(R"("firstintentiondiameter":10.2,)"), std::string::npos) << text;
  TClientAdvisorPreferences q;
  q.Load(text);
  EXPECT_EQ(q.AsJSON().dump(), text);
  EXPECT_FLOAT_EQ(q.FirstIntentionDiameter, 10.2f);
  EXPECT_TRUE(q.OptionalParameters);

  // Outside the maker's mode the optional parameters are never on, whatever was stored.
  Services.SetMakerMode(false);
  // The mode takes effect during a load, so the same text is loaded again; until then q still
  // holds true.
  q.Load(text);
  EXPECT_FALSE(q.OptionalParameters);
}

TEST_F(AdvisorPreferences, AbsentOptionalMembersTakeTheirDefaults) {
  ordered_json js = Custom().AsJSON();
  for (const char* key : {"visualacuityscalevl", "visualacuityscalevp", "preferedlensvokmyopia",
                          "defaultmaterialrigidunicolorog", "defaultmaterialorthokcolorod"})
    js.erase(key);
  TClientAdvisorPreferences p;
  p.DefaultMaterialRigidUniColorOG = colVC;  // left by an earlier practitioner
  p.Load(js.dump());
  // No scale: none (255), which no scale list offers.
  EXPECT_EQ(static_cast<int>(p.VisualAcuityScaleVL), 255);
  EXPECT_EQ(static_cast<int>(p.VisualAcuityScaleVP), 255);
  EXPECT_EQ(p.PreferedLensVOKMyopia, -1);
  EXPECT_EQ(p.DefaultMaterialRigidUniColorOG, colB) << "a text load starts afresh";
  EXPECT_EQ(p.DefaultMaterialOrthokColorOD, colB);
  // The other colour of the pair was not erased: a default fills only the member that is absent.
  EXPECT_EQ(p.DefaultMaterialOrthokColorOG, colBC);

  // Loading an object directly keeps a colour it does not name.
  TClientAdvisorPreferences q;
  q.DefaultMaterialRigidUniColorOG = colVC;
  q.Load(js);
  EXPECT_EQ(q.DefaultMaterialRigidUniColorOG, colVC);
}

TEST_F(AdvisorPreferences, AMissingOrWrongRequiredMemberIsNamedAndChangesNothing) {
  const TClientAdvisorPreferences before = Custom();
  for (const char* key :
       {"topograph", "optionalparameters", "parallelbitoricinput", "preferedlensrigiduni", "firstintentiondiameter",
        "preferedlensrigidmulti", "progressivequoreldiameter", "myopiacontrol", "defaultmaterialrigiduni",
        "defaultmaterialrigidmulti", "defaultmaterialflexible", "defaultmaterialorthok"}) {
    ordered_json js = Custom().AsJSON();
    js.erase(key);
    // Starts from non-default values, so a load that reset the object before noticing the missing
    // member would be caught by the comparison below.
    TClientAdvisorPreferences p = before;
    try {
      p.Load(js);
      ADD_FAILURE() << key;
    } catch (const EAdvisorPreferencesError& e) {
      // The detail names the member for the technician, while the message itself is the general
      // translated one.
      EXPECT_EQ(e.Detail, std::string("preferences: the member \"") + key + "\" is missing");
      EXPECT_EQ(std::string(e.what()), TranslateConstant("AdvisorPreferencesUnreadable"));
    }
    EXPECT_EQ(p.AsJSON(), before.AsJSON()) << key;
  }
  ordered_json js = Custom().AsJSON();
  // A member of the wrong type is refused like a missing one, and so is a text cut off in the
  // middle.
  js["myopiacontrol"] = "yes";
  TClientAdvisorPreferences p;
  EXPECT_THROW(p.Load(js), EAdvisorPreferencesError);
  EXPECT_THROW(p.Load(std::string(R"({"topograph":)")), EAdvisorPreferencesError);
}

TEST_F(AdvisorPreferences, EachPractitionerStartsFromTheDefaults) {
  Services.Users[1] = {{"id", 1}, {"preferences", Custom().AsJSON().dump()}};
  // An empty text and, for user 3, no preferences member at all must both lead to the defaults.
  Services.Users[2] = {{"id", 2}, {"preferences", ""}};
  Services.Users[3] = {{"id", 3}, {"lastname", "Sans préférences"}};
  TClientAdvisorPreferences p;
  p.Load(1);
  EXPECT_EQ(p.AsJSON(), Custom().AsJSON());
  p.Load(2);
  EXPECT_EQ(p.AsJSON().dump(), DefaultsText);
  // Brings the non-default values back, so that the load of user 3 has something to clear.
  p.Load(1);
  p.Load(3);
  EXPECT_EQ(p.AsJSON().dump(), DefaultsText) << "nothing of the practitioner before";
  // Four loads make four calls: user 1 is fetched again the second time, not remembered.
  EXPECT_EQ(Services.UserDataCalls, 4);
}

TEST_F(AdvisorPreferences, FirstIntentionDiametersOfLensThree) {
  LensCatalog.Load();
  TFormatSettings& fs = FormatSettings();
  // The format settings are shared by reference, so the separator is put back right after the fill
  // and does not leak into other tests.
  const char saved = fs.DecimalSeparator;
  fs.DecimalSeparator = ',';
  FakeCombo combo;
  // A leftover item that the fill has to remove: the expected list below has no "old".
  combo.AddItem("old", 0, 0, "");
  TClientAdvisorPreferences::FillComboFirstIntentionDiameter(combo);
  fs.DecimalSeparator = saved;
  std::vector<std::string> texts;
  for (const auto& item : combo.Items) texts.push_back(item.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"", "9,00", "9,30", "9,60", "9,90", "10,20", "10,50", "10,80"}));
  EXPECT_TRUE(std::isnan(combo.Items[0].TagFloat));
  EXPECT_FLOAT_EQ(combo.Items[7].TagFloat, 10.8f);
  EXPECT_TRUE(combo.ChangeEvents) << "change notifications restored";

  TClientAdvisorPreferences p;
  p.SetDefault();
  // No preferred diameter is NaN, which equals nothing, itself included, yet it has to find the
  // blank first item.
  EXPECT_EQ(p.GetIndexFirstIntention(combo), 0);
  p.FirstIntentionDiameter = 10.2f;
  // The blank item is 0 and 9,00 is 1; four steps of 0,30 further, 10,20 is 5. The 11.1 tried next
  // lies beyond the last item, 10,80, and gives -1.
  EXPECT_EQ(p.GetIndexFirstIntention(combo), 5);
  p.FirstIntentionDiameter = 11.1f;
  EXPECT_EQ(p.GetIndexFirstIntention(combo), -1);
}

TEST_F(AdvisorPreferences, ModelAndNotationCombos) {
  LensCatalog.Load();
  FakeCombo combo;
  TClientAdvisorPreferences::FillComboPreferedLensRigidUni(combo);
  ASSERT_EQ(combo.Count(), 2);
  // The tag carries the model number that the preference stores, and the text is the catalogue's
  // name for it.
  EXPECT_EQ(combo.Items[0].Tag, 3);
  EXPECT_EQ(combo.Items[0].Text, LensCatalog.GetName(static_cast<TModel>(3)));
  EXPECT_FALSE(combo.Items[0].Text.empty());
  EXPECT_EQ(combo.Items[1].Tag, 4);
  TClientAdvisorPreferences::FillComboPreferedLensRigidMulti(combo);
  EXPECT_EQ(combo.Items.at(0).Tag, 11);
  EXPECT_EQ(combo.Items.at(1).Tag, 16);
  TClientAdvisorPreferences::FillComboPreferedLensVOKMyopia(combo);
  EXPECT_EQ(combo.Items.at(0).Tag, 31);
  EXPECT_EQ(combo.Items.at(1).Tag, 36);

  // A selection left from before, which the next fill must clear to -1.
  combo.Index = 1;
  TClientAdvisorPreferences::FillComboParallelBitoricInput(combo);
  ASSERT_EQ(combo.Count(), 2);
  EXPECT_EQ(combo.Items[0].Text, "R0 7.80 r’0 7.40 axe 180° Ø 10.20 sph -1.00 cyl -1.00  axe 90°");
  EXPECT_EQ(combo.Items[1].Tag, 1);
  EXPECT_EQ(combo.Index, -1);

  TClientAdvisorPreferences::FillComboTopographs(combo);
  ASSERT_EQ(combo.Count(), 5);
  // Tag 4 is also the default topograph, so new preferences start on the entry for no topographer.
  EXPECT_EQ(combo.Items[4].Tag, 4);
  EXPECT_EQ(combo.Items[4].Text, "Pas de topographe");
}
