// The widget-free flows of the practitioner, wearer and practitioner-list dialogs.
#include <gtest/gtest.h>

#include <cmath>

#include "PeopleTestSupport.h"
#include "UnitFormAdvisorSelectionFlow.h"
#include "UnitFormAdvisorsFlow.h"
#include "UnitFormWearerFlow.h"

using nlohmann::ordered_json;

namespace {

// Fields that pass every required check, so a test can blank some of them and know the cause of a
// refusal. Mail and the dates are left empty, as they are not required.
TAdvisorFields Complete() {
  TAdvisorFields f;
  f.Lastname = "Durand";
  f.Firstname = "Anne";
  f.Phone = "01 23 45 67 89";
  f.AccountNumber = "C-1001";
  f.PostalCode = "69003";
  f.City = "Lyon";
  f.Country = "France (metropole)";
  return f;
}

}  // namespace

// The check stops at the first problem in a fixed order. With phone and last name both blank, the
// last name is reported although the row lists the phone first.
TEST(AdvisorsFlow, TheRequiredFieldsAreCheckedInOrder) {
  struct Case {
    // Pointers to members let a row name the fields to blank, and the loop applies them to a fresh
    // complete set.
    std::vector<std::string TAdvisorFields::*> Empty;
    std::optional<TAdvisorField> Field;
    const char* Key;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, nullptr},
      {{&TAdvisorFields::Lastname}, TAdvisorField::Lastname, "UserLastNameNeeded"},
      {{&TAdvisorFields::Phone, &TAdvisorFields::Lastname}, TAdvisorField::Lastname, "UserLastNameNeeded"},
      {{&TAdvisorFields::Phone}, TAdvisorField::Phone, "UserPhoneNeeded"},
      {{&TAdvisorFields::City, &TAdvisorFields::AccountNumber}, TAdvisorField::AccountNumber, "UserAccountNeeded"},
      {{&TAdvisorFields::City, &TAdvisorFields::PostalCode}, TAdvisorField::PostalCode, "UserPostalCodeNeeded"},
      {{&TAdvisorFields::City}, TAdvisorField::City, "UserCityNeeded"},
      // Not required: first name, country, mail.
      {{&TAdvisorFields::Firstname, &TAdvisorFields::Country, &TAdvisorFields::Mail}, std::nullopt, nullptr},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TAdvisorFields f = Complete();
    // Blanks only count as empty.
    for (auto member : cases[i].Empty) f.*member = " \t ";
    const auto problem = CheckAdvisorFields(f);
    // Fatal, because the expected field is dereferenced below whenever a problem was returned.
    ASSERT_EQ(problem.has_value(), cases[i].Field.has_value()) << "case " << i;
    if (problem) {
      EXPECT_EQ(problem->Field, *cases[i].Field) << "case " << i;
      EXPECT_STREQ(problem->MessageKey, cases[i].Key) << "case " << i;
      // The flow returns a key, not a text, so the key must also have a translation to show.
      EXPECT_FALSE(TranslateConstant(problem->MessageKey).empty());
    }
  }
}

TEST(AdvisorsFlow, TheUserJsonHasTheMembersInOrderWithIsoDatesAndThePreferencesAsText) {
  TAdvisorFields f = Complete();
  // One date is set and two are left empty, which shows both forms: an ISO text for VOK and an
  // empty string for the others.
  f.VOK = EncodeDate(2019, 3, 5);
  TClientAdvisorPreferences prefs;
  prefs.SetDefault();
  prefs.Topograph = 3;
  const ordered_json js = UserJson(12, f, prefs);
  std::vector<std::string> names;
  for (const auto& [name, value] : js.items()) names.push_back(name);
  const std::vector<std::string> expected = {"id",
                                             "firstname",
                                             "lastname",
                                             "postal_code",
                                             "city",
                                             "country",
                                             "account_number",
                                             "phone",
                                             "phone2",
                                             "mail",
                                             "notes",
                                             "qualification",
                                             "text_rigid",
                                             "text_pliable",
                                             "text_orthok",
                                             "text_scleral",
                                             "scleral",
                                             "quorel_progressive",
                                             "VOK",
                                             "preferences"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(js["id"], 12);
  EXPECT_EQ(js["scleral"], "");
  EXPECT_EQ(js["quorel_progressive"], "");
  const std::string vok = js["VOK"];
  // Eleven characters cover the date and the "T". The time of day is left open.
  EXPECT_EQ(vok.substr(0, 11), "2019-03-05T") << vok;
  // A TDateTime counts days and keeps the time in its fraction, so floor leaves the date alone.
  EXPECT_DOUBLE_EQ(std::floor(TextToDate(vok)), EncodeDate(2019, 3, 5));
  ASSERT_TRUE(js["preferences"].is_string());
  // The preferences are json stored as a string inside the json, so they need a second parse
  // before they can be compared.
  EXPECT_EQ(ordered_json::parse(js["preferences"].get<std::string>()), prefs.AsJSON());
}

TEST(AdvisorsFlow, LoadingAUserNeedsEveryMemberAndReadsTheDates) {
  TAdvisorFields f = Complete();
  f.Scleral = EncodeDate(2020, 11, 30);
  TClientAdvisorPreferences prefs;
  prefs.SetDefault();
  ordered_json user = UserJson(4, f, prefs);
  std::string text;
  // The date fields come back in the result. The preferences come back through text, still
  // unparsed, exactly as the user object held them.
  const TAdvisorFields back = FieldsFromUser(user, text);
  EXPECT_EQ(back.Lastname, "Durand");
  EXPECT_EQ(back.City, "Lyon");
  ASSERT_TRUE(back.Scleral);
  EXPECT_DOUBLE_EQ(*back.Scleral, EncodeDate(2020, 11, 30));
  // An empty date text is read as no date, so unset dates survive the round trip.
  EXPECT_FALSE(back.VOK);
  EXPECT_EQ(text, user["preferences"].get<std::string>());
  for (const char* member : {"preferences", "city", "VOK"}) {
    // Works on a copy with a single member removed, so each refusal has one possible cause.
    ordered_json without = user;
    without.erase(member);
    EXPECT_THROW(FieldsFromUser(without, text), EAdvisorUserError) << member;
  }
}

TEST(AdvisorsFlow, TheCountryList) {
  // Fatal, since the checks below index into the list.
  ASSERT_EQ(CountryList().size(), 218u);
  EXPECT_EQ(CountryName(0), "France (metropole)");
  EXPECT_EQ(CountryName(CountryCount - 1), "Zimbabwe");
  EXPECT_EQ(CountryName(33), "Antigua & Barbuda");
  EXPECT_EQ(CountryIndexContaining("Suisse"), 23);
  // The first name containing the text, with case.
  EXPECT_EQ(CountryName(CountryIndexContaining("ique")), "Martinique");
  EXPECT_EQ(CountryIndexContaining("suisse"), -1);
  // An empty text is contained in every name for std::string::find, so without its own rule this
  // search would return the first country.
  EXPECT_EQ(CountryIndexContaining(""), -1);
}

// The refusals are tried in the order only row, current user, linked wearers. The rows combine
// several causes, so the result shows which one wins.
TEST(AdvisorSelectionFlow, DeleteRefusalsInOrder) {
  const ordered_json none{{"wearers", ordered_json::array()}};
  const ordered_json some{{"wearers", ordered_json::array({ordered_json{{"wearer_id", 5}}})}};
  struct Case {
    std::vector<TUserRow> Rows;
    std::int32_t Active, Deleted;
    ordered_json Wearers;
    TAdvisorSelectionFlow::TDeleteCheck Check;
  };
  using C = TAdvisorSelectionFlow::TDeleteCheck;
  const std::vector<TUserRow> two = {{"A", 1}, {"B", 2}};
  // In the last row the json has no "wearers" member at all. That counts as no wearers, and the
  // deletion goes on to the confirmation.
  const std::vector<Case> cases = {
      {{{"A", 1}}, 1, 1, some, C::UniqueUser},  // the only row comes first, even when current and with wearers
      {two, 1, 1, some, C::CurrentUser},       {two, 1, 2, some, C::HasWearers},
      {two, 1, 2, none, C::Confirm},           {two, 0, 2, ordered_json::object(), C::Confirm},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TAdvisorSelectionFlow flow;
    flow.Rows = cases[i].Rows;
    flow.ActiveUserID = cases[i].Active;
    EXPECT_EQ(flow.CheckDelete(cases[i].Deleted, cases[i].Wearers), cases[i].Check) << "case " << i;
  }
  EXPECT_EQ(TAdvisorSelectionFlow::DeleteMessage(C::Confirm, "Durand Anne (01)"),
            "Supprimer l'utilisateur Durand Anne (01) ?");
  EXPECT_EQ(TAdvisorSelectionFlow::DeleteMessage(C::HasWearers, ""),
            "Des porteurs sont liés à cet utilisateur ! Suppression impossible !");
}

TEST(AdvisorSelectionFlow, SelectionRulesAndRemovalById) {
  TAdvisorSelectionFlow flow;
  // With no rows the answer asks to create a user first. With rows but no selection it asks to
  // select one, and an empty text means the selection can go ahead.
  EXPECT_EQ(flow.CheckSelect(), "CreateAndSelectUser");
  flow.Rows = {{"A", 10}, {"B", 20}, {"C", 30}};
  EXPECT_EQ(flow.CheckSelect(), "SelectUserMsg");
  // Selected is a position in Rows, not an identifier: position 2 is the row with id 30.
  flow.Selected = 2;
  EXPECT_EQ(flow.CheckSelect(), "");
  EXPECT_EQ(flow.SelectedId(), 30);
  // Removing another row keeps the selection on its practitioner.
  flow.RemoveRow(20);
  EXPECT_EQ(flow.SelectedId(), 30);
  // Removing the selected row clears the selection instead of passing it to a neighbour.
  flow.RemoveRow(30);
  EXPECT_EQ(flow.Selected, -1);
  // An unknown id changes nothing, and the row with id 10 remains.
  flow.RemoveRow(99);
  ASSERT_EQ(flow.Rows.size(), 1u);
  EXPECT_EQ(flow.Rows[0].Id, 10);
}

TEST(WearerFlow, TheBirthDateIsStoredDayFirstWithSlashes) {
  // Day and month are padded to two digits, and 5 March shows that the day comes first, since 3
  // May would give "03/05/2019".
  EXPECT_EQ(BirthdateText(EncodeDate(2019, 3, 5)), "05/03/2019");
  EXPECT_EQ(BirthdateText(EncodeDate(1950, 12, 31)), "31/12/1950");
}
