// The installation, practitioner and wearer methods of the real server, through HTTP and the client codec.
#include "ServerMethodsFixture.h"

using nlohmann::ordered_json;

namespace {

// Shared is reached here from lambdas that capture nothing, so it is no member of one test. The
// tests therefore give their rows telling last names and compare ids, so that rows of other tests
// do not disturb them.
class UsersMethodsTest : public ServerMethodsTest {};

// The order counts: GetUserData is expected to answer "ID" and then these members exactly so, and
// the lists of keys are compared as vectors.
const std::vector<std::string> UserMembers{
    "firstname",    "lastname",    "postal_code",    "city",    "country",       "phone",
    "phone2",       "mail",        "account_number", "notes",   "qualification", "text_rigid",
    "text_pliable", "text_orthok", "text_scleral",   "scleral", "VOK",           "quorel_progressive",
    "preferences"};

// ordered_json keeps the members in the order they were received, so comparing this list catches a
// missing, an added and a moved member alike. A null answer gives an empty list.
std::vector<std::string> Keys(const ordered_json& o) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : o.items()) keys.push_back(k);
  return keys;
}

// Takes both forms of an entry, an object holding "advisor_id" or the bare number. The order of
// the answer is kept, so the comparisons below check it too. An answer without "advisors_id"
// throws.
std::vector<int64_t> AdvisorIds(const ordered_json& answer) {
  std::vector<int64_t> ids;
  for (const auto& e : answer.at("advisors_id"))
    ids.push_back(e.is_object() ? e.at("advisor_id").get<int64_t>() : e.get<int64_t>());
  return ids;
}

}  // namespace

// The integers 0 and 2 and the text "2" are taken as they are. A missing setting, 7 and "admin"
// all fall back to 1.
TEST_F(UsersMethodsTest, AdvisorTypeFollowsTheSettingAndIsOpticianWhenUnset) {
  struct Case {
    std::string Name;
    std::function<void()> Set;
    int Expected;
  };
  const std::vector<Case> cases{
      {"unset", [] { Shared->DeleteStored("AdvisorType"); }, 1},
      {"maker staff", [] { Shared->SetStoredInteger("AdvisorType", 0); }, 0},
      {"ophthalmologist", [] { Shared->SetStoredInteger("AdvisorType", 2); }, 2},
      {"as a text", [] { Shared->SetStoredText("AdvisorType", "2"); }, 2},
      {"out of range", [] { Shared->SetStoredInteger("AdvisorType", 7); }, 1},
      {"not a number", [] { Shared->SetStoredText("AdvisorType", "admin"); }, 1},
  };
  // Each case overwrites the setting of the one before; the first deletes it, so the run does not
  // depend on what was stored earlier.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set();
    EXPECT_EQ(Call("AdvisorType"), c.Expected);
  }
  // The last case leaves the text "admin" stored; removing it gives the next user of the settings
  // an unset value again.
  Shared->DeleteStored("AdvisorType");
}

TEST_F(UsersMethodsTest, PractitionerWithFourMembersReadsBackTheRestEmpty) {
  const auto answer =
      Call("InsertOrUpdateUser",
           {{{"id", 0}, {"firstname", "Anne"}, {"lastname", "Martin"}, {"city", "Lyon"}, {"phone", "0102"}}});
  // Id 0 asks for a new row, whose id comes back as the only member. The test stops here if it is
  // missing, since the rest needs it.
  ASSERT_EQ(Keys(answer), std::vector<std::string>{"user_id"});
  const int64_t id = answer["user_id"];
  const auto data = Call("GetUserData", {id});
  // The answer spells the id "ID", while InsertOrUpdateUser takes it as "id".
  std::vector<std::string> expectedKeys{"ID"};
  expectedKeys.insert(expectedKeys.end(), UserMembers.begin(), UserMembers.end());
  EXPECT_EQ(Keys(data), expectedKeys);
  EXPECT_EQ(data["ID"], id);
  // Four of the 19 members were sent; the other 15 must be there as empty texts, neither null nor
  // left out.
  for (const auto& m : UserMembers) {
    const std::string expected = m == "firstname"  ? "Anne"
                                 : m == "lastname" ? "Martin"
                                 : m == "city"     ? "Lyon"
                                 : m == "phone"    ? "0102"
                                                   : "";
    EXPECT_EQ(data[m], expected) << m;
  }
  // An update writes every member; one that names no row answers its id and changes nothing.
  ordered_json update{{"id", id},        {"lastname", "Martin-Roux"},  {"firstname", "Anne"}, {"city", "Nice"},
                      {"phone", "0203"}, {"preferences", "{\"a\":1}"}, {"notes", nullptr}};
  // The null in "notes" is accepted in an update, and "preferences" is a text that happens to hold
  // JSON: it must come back as the same text, not as an object.
  EXPECT_EQ(Call("InsertOrUpdateUser", {update}), (ordered_json{{"user_id", id}}));
  EXPECT_EQ(Call("GetUserData", {id})["lastname"], "Martin-Roux");
  EXPECT_EQ(Call("GetUserData", {id})["preferences"], "{\"a\":1}");
  update["id"] = 999999;
  EXPECT_EQ(Call("InsertOrUpdateUser", {update}), (ordered_json{{"user_id", 999999}}));
  // An unknown id is no error: the answer holds the id alone, which also proves that the update
  // just before inserted no row.
  EXPECT_EQ(Call("GetUserData", {999999}), (ordered_json{{"ID", 999999}}));
  EXPECT_TRUE(Call("AdvisorExist", {id}).get<bool>());
  EXPECT_FALSE(Call("AdvisorExist", {999999}).get<bool>());
}

TEST_F(UsersMethodsTest, PractitionerFailuresTakeTheirTwoForms) {
  // Without "id": the REST layer's error (HTTP error status, {"error": ...}).
  auto raw = C().Raw("InsertOrUpdateUser", {{{"firstname", "X"}}});
  // Raw gives the status and the body as they came, where Call would throw ERestError for such an
  // answer.
  EXPECT_EQ(raw.Status, 500);
  EXPECT_NE(ordered_json::parse(raw.Body).at("error").get<std::string>().find("id"), std::string::npos) << raw.Body;
  // With "id" but a member that is no text: caught into "error".
  const auto answer = Call("InsertOrUpdateUser", {{{"id", 0}, {"firstname", 12}}});
  // This failure travels as an ordinary result, so Call does not throw and the caller has to look
  // for "error" itself.
  EXPECT_EQ(Keys(answer), std::vector<std::string>{"error"});
  // A practitioner who still has wearers cannot be deleted; one without can.
  const int64_t busy = NewUser("Occupé", "Paul");
  NewWearer(busy, "Léa", "Petit");
  EXPECT_THROW(Call("DeleteUser", {busy}), ERestError);
  // The refusal must leave the practitioner in place, not only report an error.
  EXPECT_TRUE(Call("AdvisorExist", {busy}).get<bool>());
  const int64_t idle = NewUser("Libre", "Marc");
  // A default ordered_json is null: a deletion that succeeds answers no value.
  EXPECT_EQ(Call("DeleteUser", {idle}), ordered_json());
  EXPECT_FALSE(Call("AdvisorExist", {idle}).get<bool>());
}

// By plain bytes "zdupont" would come last, after the three names with a capital Z. Lower-cased,
// it goes between "zbernard" and "zmartin".
TEST_F(UsersMethodsTest, UsersListSortsByLowerCasedNames) {
  const int64_t b = NewUser("Zbernard", "Luc", "1");
  const int64_t d = NewUser("zdupont", "Jean", "2");
  const int64_t m = NewUser("Zmartin", "Anne", "3");
  // Equals the row before it once lower-cased and is created later, so only its phone "0" can put
  // it ahead of the phone "3".
  const int64_t m2 = NewUser("ZMARTIN", "anne", "0");
  std::vector<int64_t> order;
  const auto users = Call("GetUsersList");
  for (const auto& u : users["users"]) {
    ASSERT_EQ(Keys(u), (std::vector<std::string>{"id", "Fullname"}));
    const int64_t id = u["id"];
    // The list holds every practitioner, so only the four made here are kept, in the order they
    // were listed.
    if (id == b || id == d || id == m || id == m2) order.push_back(id);
    if (id == d) {
      EXPECT_EQ(u["Fullname"], "zdupont Jean (2)");
    }
  }
  EXPECT_EQ(order, (std::vector<int64_t>{b, d, m2, m}));  // equal lower-cased names: by phone
}

// A practitioner is found by account, by phone, or by first and last name together; one that fits
// several of these is listed once.
TEST_F(UsersMethodsTest, UsersLikeIsAUnionWithoutDuplicatesAndSkipsEmptyCriteria) {
  const int64_t byAccount = NewUser("Ulike", "Account", "9001", "ACC-77");
  const int64_t byNames = NewUser("Ulike", "Names", "9002");
  const int64_t byBoth = NewUser("Ulike", "Both", "9003", "ACC-77");
  // Has neither phone nor account, so it would be found by every search with an empty criterion if
  // empty values were compared.
  const int64_t noPhone = NewUser("Ulike", "NoPhone", "", "");
  struct Case {
    std::string Name;
    ordered_json Infos;
    std::vector<int64_t> Expected;
  };
  // In the first case the account finds the first and third practitioner and the names find the
  // second, yet they are expected in order of creation, not grouped by criterion. In the second,
  // the third practitioner fits both phone and account and still appears once.
  const std::vector<Case> cases{
      {"account or names",
       {{"Firstname", "Names"}, {"Phone", ""}, {"Lastname", "Ulike"}, {"Account", "ACC-77"}},
       {byAccount, byNames, byBoth}},
      {"phone and account of one",
       {{"Firstname", "x"}, {"Phone", "9003"}, {"Lastname", "y"}, {"Account", "ACC-77"}},
       {byAccount, byBoth}},
      {"empty account and phone match nobody",
       {{"Firstname", "x"}, {"Phone", ""}, {"Lastname", "y"}, {"Account", ""}},
       {}},
      {"names with an empty phone",
       {{"Firstname", "NoPhone"}, {"Phone", ""}, {"Lastname", "Ulike"}, {"Account", ""}},
       {noPhone}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AdvisorIds(Call("UsersLike", {c.Infos})), c.Expected);
  }
  EXPECT_EQ(AdvisorIds(Call("UsersFromAccountNumber", {{{"AccountNumber", "ACC-77"}}})),
            (std::vector<int64_t>{byAccount, byBoth}));
  EXPECT_EQ(Call("UsersFromAccountNumber", {{{"AccountNumber", "none"}}}),
            (ordered_json{{"advisors_id", ordered_json::array()}}));
  // The practitioner created with an empty account must not be found here either.
  EXPECT_EQ(Call("UsersFromAccountNumber", {{{"AccountNumber", ""}}}),
            (ordered_json{{"advisors_id", ordered_json::array()}}));
  // Required members: the REST error.
  EXPECT_THROW(Call("UsersLike", {{{"Firstname", "x"}}}), ERestError);
  // An array where the object is expected fails in the same way as an object without its required
  // member.
  EXPECT_THROW(Call("UsersFromAccountNumber", {ordered_json::array()}), ERestError);
}

TEST_F(UsersMethodsTest, WearersCrudAndTheirSearches) {
  const int64_t a = NewUser("Wcrud", "Anne");
  const int64_t other = NewUser("Wcrud", "Other");
  const int64_t w = NewWearer(a, "Élodie", "Wblanc", "1990-04-05");
  // Equality of ordered_json objects depends on the order of their members, so this fixes the
  // names, the values and the order at once. The notes were not given and read back as an empty
  // text.
  EXPECT_EQ(Call("GetWearerData", {w}), (ordered_json{{"id", w},
                                                      {"wearer_firstname", "Élodie"},
                                                      {"wearer_lastname", "Wblanc"},
                                                      {"wearer_birthdate", "1990-04-05"},
                                                      {"wearer_notes", ""},
                                                      {"advisor_id", a}}));
  // An update keeps the practitioner, whatever the member says.
  EXPECT_EQ(Call("InsertOrUpdateWearer", {{{"id", w},
                                           {"advisor_id", other},
                                           {"wearer_firstname", "Elodie"},
                                           {"wearer_lastname", "Wblanc"},
                                           {"wearer_birthdate", "1990-04-05"}}}),
            (ordered_json{{"wearer_id", w}}));
  // The update sent the other practitioner's id, and the wearer still belongs to the first.
  EXPECT_EQ(Call("GetWearerData", {w})["advisor_id"], a);
  EXPECT_EQ(Call("GetWearerData", {w})["wearer_notes"], "");
  EXPECT_EQ(Call("GetWearerData", {987654}), (ordered_json{{"id", 987654}}));
  EXPECT_THROW(Call("InsertOrUpdateWearer", {{{"wearer_lastname", "x"}}}), ERestError);
  // With "id" present the failure takes the other form: an unknown practitioner is reported inside
  // the result, while the missing "id" above throws.
  EXPECT_TRUE(Call("InsertOrUpdateWearer", {{{"id", 0}, {"advisor_id", 99999999}}}).contains("error"));

  // ExistWearer is exact; WearersLike ignores the case.
  EXPECT_EQ(Call("ExistWearer", {{{"Lastname", "Wblanc"}, {"Firstname", "Elodie"}}}), (ordered_json{{"exist", true}}));
  EXPECT_EQ(Call("ExistWearer", {{{"Lastname", "Wblanc"}, {"Firstname", "elodie"}}}), (ordered_json{{"exist", false}}));
  // A missing member is caught into "error" here, unlike in UsersLike, where it throws.
  EXPECT_TRUE(Call("ExistWearer", {{{"Lastname", "Wblanc"}}}).contains("error"));
  const ordered_json found{{"wearers_list", {{{"wearer_id", w}, {"advisor_id", a}}}}};
  // An empty birth date does not narrow the search. The first name lost its accent in the update
  // above, so only the case of plain letters is put to the test.
  EXPECT_EQ(Call("WearersLike", {{{"Birthdate", ""}, {"Lastname", "WBLANC"}, {"Firstname", "elodie"}}}), found);
  EXPECT_EQ(Call("WearersLike", {{{"Birthdate", "1990-04-05"}, {"Lastname", "wblanc"}, {"Firstname", "ELODIE"}}}),
            found);
  // The date is compared in the form in which it was stored; the same day written day first finds
  // nobody.
  EXPECT_EQ(Call("WearersLike", {{{"Birthdate", "05/04/1990"}, {"Lastname", "wblanc"}, {"Firstname", "elodie"}}}),
            (ordered_json{{"wearers_list", ordered_json::array()}}));
  EXPECT_TRUE(Call("WearerExist", {w}).get<bool>());

  // Deleting the wearer takes its records with it.
  const auto saved = NewRecord(w);
  EXPECT_EQ(Call("DeleteWearer", {w}), ordered_json());
  EXPECT_FALSE(Call("WearerExist", {w}).get<bool>());
  EXPECT_FALSE(Call("RecordExist", {saved["record_id"]}).get<bool>());
  // Counted in the database itself, because RecordExist says nothing about rows of eyes left
  // behind without their record.
  EXPECT_EQ(Shared->Count("SELECT count(*) FROM eyes WHERE record_id = ?", {saved["record_id"].get<int64_t>()}), 0);
}

// A date that begins as year-month-day is turned round and loses its time, so "2001-02-03 10:00"
// is listed as "03/02/2001". Other texts pass unchanged, even the bare number "2451545".
TEST_F(UsersMethodsTest, WearersListReformatsIsoBirthDatesOnly) {
  const int64_t a = NewUser("Wlist", "Birth", "77");
  struct Case {
    std::string Stored, Listed;
  };
  const std::vector<Case> cases{{"2001-02-03", "03/02/2001"}, {"2001-02-03 10:00", "03/02/2001"},
                                {"04/05/1990", "04/05/1990"}, {"garbage", "garbage"},
                                {"2451545", "2451545"},       {"", ""}};
  // The names L0, L1 and so on sort in the order of the cases, which lets the loop below pair row
  // i with case i. Beyond ten cases L10 would sort before L2 and break the pairing.
  for (size_t i = 0; i < cases.size(); ++i)
    NewWearer(a, "F" + std::to_string(i), "L" + std::to_string(i), cases[i].Stored);
  const auto list = Call("GetWearersList", {a})["wearers"];
  // Must stop the test on a mismatch: indexing a constant JSON array past its end is undefined.
  ASSERT_EQ(list.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& row = list[i];
    EXPECT_EQ(Keys(row), (std::vector<std::string>{"user_id", "user_name", "wearer_id", "wearer_firstname",
                                                   "wearer_lastname", "wearer_birthdate"}));
    EXPECT_EQ(row["user_name"], "Wlist Birth (77)");
    EXPECT_EQ(row["wearer_lastname"], "L" + std::to_string(i));
    EXPECT_EQ(row["wearer_birthdate"], cases[i].Listed) << cases[i].Stored;
  }
  // With 0, every practitioner's wearers: by the practitioner's display name, then the lower-cased wearer names.
  const int64_t first = NewUser("Wlist0", "Aa", "1");
  const int64_t second = NewUser("wlist0", "Bb", "1");
  // Its last name sorts first of the three, but its practitioner sorts second, so it has to come
  // last.
  const int64_t w1 = NewWearer(second, "x", "alpha");
  const int64_t w2 = NewWearer(first, "x", "beta");
  const int64_t w3 = NewWearer(first, "x", "Alpha");
  std::vector<int64_t> order;
  const auto all = Call("GetWearersList", {0});
  for (const auto& row : all["wearers"])
    if (row["user_id"] == first || row["user_id"] == second) order.push_back(row["wearer_id"]);
  // This is the reverse of the order of creation, so a list sorted by id could not pass.
  EXPECT_EQ(order, (std::vector<int64_t>{w3, w2, w1}));
  EXPECT_EQ(Call("GetWearersList", {123456789}), (ordered_json{{"wearers", ordered_json::array()}}));
}

TEST_F(UsersMethodsTest, WearersLikeListMatchesTypedLettersLiterally) {
  const int64_t a = NewUser("Wlike", "List");
  const int64_t dupont = NewWearer(a, "Jean", "Lkdupont");
  const int64_t dupond = NewWearer(a, "", "LKDUPOND");
  const int64_t percent = NewWearer(a, "Anne", "Lk50%_x");
  const int64_t plain = NewWearer(a, "Anne", "Lk50ab");
  // The entries name the wearer "id" here, where WearersLike names it "wearer_id".
  auto ids = [](const ordered_json& answer) {
    std::vector<int64_t> out;
    for (const auto& e : answer.at("wearers_list")) out.push_back(e.at("id"));
    return out;
  };
  struct Case {
    std::string Lastname, Firstname;
    std::vector<int64_t> Expected;
  };
  // With "je", Jean fits by his first letters and the other wearer by having no first name; with
  // "paul" only the latter is left. As a wildcard, "Lk50_" would find both names that begin with
  // "Lk50", and "%" would find everyone. The first two wearers are expected in order of creation,
  // though "lkdupond" sorts before "lkdupont".
  const std::vector<Case> cases{
      {"lkdupon", "", {dupont, dupond}},    // begins with the letters, any case; any first name
      {"lkdupon", "je", {dupont, dupond}},  // first names beginning so, or empty
      {"lkdupon", "paul", {dupond}},
      {"Lk50%", "", {percent}},  // "%" is a letter of the name, not a wildcard
      {"Lk50_", "", {}},
      {"Lk50%_", "anne", {percent}},
      {"%", "", {}},
      {"lk50a", "", {plain}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lastname + " / " + c.Firstname);
    EXPECT_EQ(ids(Call("WearersLikeList", {{{"Lastname", c.Lastname}, {"Firstname", c.Firstname}}})), c.Expected);
  }
  // 25,000 wildcards typed: a pattern beyond SQLite's limit once escaped, still compared letter for letter.
  const std::string wild(25000, '%');
  // Escaping doubles each "%", so the 25,000 become 50,000 characters; with "lk" before them the
  // pattern passes SQLite's default limit of 50,000 bytes.
  const int64_t wildName = NewWearer(a, "Anne", "Lk" + wild);
  EXPECT_EQ(ids(Call("WearersLikeList", {{{"Lastname", "lk" + wild}, {"Firstname", ""}}})),
            std::vector<int64_t>{wildName});
  // One "_" more than the stored name has: it would need a letter of its own, so nothing may be
  // found, and the long first name must not raise an error either.
  EXPECT_EQ(ids(Call("WearersLikeList", {{{"Lastname", "lk" + wild + "_"}, {"Firstname", std::string(25000, '_')}}})),
            std::vector<int64_t>{});
  const auto row = Call("WearersLikeList", {{{"Lastname", "lkdupont"}, {"Firstname", ""}}})["wearers_list"][0];
  EXPECT_EQ(row, (ordered_json{{"id", dupont}, {"Firstname", "Jean"}, {"Lastname", "Lkdupont"}}));
}

TEST_F(UsersMethodsTest, TableStructureNamesOneTableOnly) {
  const auto eyes = Call("TableStructure", {"eyes"});
  ASSERT_TRUE(eyes.is_array());
  ASSERT_EQ(eyes.size(), 36u);
  EXPECT_EQ(eyes[0]["FieldName"], "eye_id");
  EXPECT_EQ(eyes[0]["FieldType"], 14);
  struct Field {
    size_t Index;
    std::string Name;
    int Type;
  };
  // Index is the position of the column in the answer, so a column added or moved ahead of one of
  // these makes the test fail.
  for (const auto& f : std::vector<Field>{{1, "record_id", 3},
                                          {2, "eye_eye", 1},
                                          {3, "eye_distant_dominant", 5},
                                          {4, "eye_sphere", 6},
                                          {15, "eye_keratometry_note", 39},
                                          {34, "eye_eyelid_tone", 3},
                                          {35, "eye_other_data", 39}}) {
    EXPECT_EQ(eyes[f.Index]["FieldName"], f.Name);
    EXPECT_EQ(eyes[f.Index]["FieldType"], f.Type) << f.Name;
    EXPECT_TRUE(eyes[f.Index]["DataSize"].is_number_integer());
  }
  EXPECT_EQ(eyes[2]["DataSize"], 2);
  // Only the exact name of a table counts. The last text is built with its length so that the zero
  // byte and the "x" stay in it; read as a C string it would end at "eyes" and name a real table.
  for (const std::string& bad :
       std::vector<std::string>{"no_such_table", "eyes\" limit 0; DROP TABLE wearers; --", "eyes\"",
                                "eyes; DROP TABLE wearers", "../eyes", std::string("eyes\0x", 6)}) {
    SCOPED_TRACE(bad);
    // An unknown name gives an empty object, while a known one gives an array; neither is an
    // error.
    EXPECT_EQ(Call("TableStructure", {bad}), ordered_json::object());
  }
  // Two of the names carry a DROP of this table, so its presence shows that none of that text was
  // run.
  EXPECT_EQ(Shared->Count("SELECT count(*) FROM sqlite_master WHERE name = 'wearers'"), 1);
}

TEST_F(UsersMethodsTest, OptionalVisibilitiesAre35LensesOf17Flags) {
  const auto v = Call("GetOptionalVisibilities");
  EXPECT_EQ(Keys(v), (std::vector<std::string>{"visibilities", "Nombre"}));
  EXPECT_EQ(v["Nombre"], 17);
  ASSERT_EQ(v["visibilities"].size(), 35u);
  // 18 names: the lens id and the 17 flags that "Nombre" announces.
  const std::vector<std::string> expected{"lens_id",   "r1",         "r2",        "r3",        "rp1",   "rp2",
                                          "rp3",       "Diameter1",  "Diameter2", "Diameter3", "Prism", "Tc",
                                          "Diametero", "Diameterao", "HVI",       "HVP",       "FpvVL", "SlabOff"};
  for (const auto& row : v["visibilities"]) {
    ASSERT_EQ(Keys(row), expected);
    // Starts at 1 to pass over "lens_id", the one member that is no flag.
    for (size_t i = 1; i < expected.size(); ++i) EXPECT_TRUE(row[expected[i]].is_boolean());
  }
  // Position 11 holds lens 12: the rows are expected in the order of their ids, which start at 1.
  EXPECT_EQ(v["visibilities"][11]["lens_id"], 12);
  EXPECT_TRUE(v["visibilities"][11]["r3"].get<bool>());
  EXPECT_TRUE(v["visibilities"][11]["rp3"].get<bool>());
}
