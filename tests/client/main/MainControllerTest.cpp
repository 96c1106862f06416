// The main window's flows without a display: grouping, the practitioners combo, lock bookkeeping, the
// failed opening, the refused wearer save, the hand-over of received topographies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "ClientCoreTestSupport.h"
#include "MainTestSupport.h"
#include "UnitLens.h"
#include "UnitEyeValues.h"
#include "UnitMainController.h"

using json = nlohmann::ordered_json;

namespace {

// One row as the server lists wearers. It repeats the practitioner's id and name with every
// wearer, which is what lets the grouping build its headers; the birth date is the same for all.
json WearerJson(int User, const char* UserName, int Id, const char* Last, const char* First) {
  return json{{"user_id", User},           {"user_name", UserName},   {"wearer_id", Id},
              {"wearer_firstname", First}, {"wearer_lastname", Last}, {"wearer_birthdate", "03/02/2001"}};
}

// Drives the real controller with its surroundings replaced: Rest plays the server and lists the
// calls it received, Hooks plays the dialogs and windows, and Log collects in order what the hooks
// and the fake editor did. A test first prepares Settings, Rest and Hooks, then calls Make or
// Working, and finally compares Log, the lock calls or the dialogs shown. Each Make replaces the
// controller, so a reference from an earlier call must not be used after it.
class MainControllerTest : public ::testing::Test {
 protected:
  MainControllerTest() : Config("XDG_CONFIG_HOME", Home.Path.string()), Data("XDG_DATA_HOME", Home.Path.string()) {
    Rest.Users = {{"Martin Anne (01)", 1}, {"Roux Paul (02)", 2}, {"Blanc Eve (03)", 3}};
    // Wearers of two practitioners give five rows: header, 10, 11, header, 12. Row 1 is therefore
    // the wearer Durand, the one the tests select with SelectWearer(1).
    Rest.Wearers["wearers"] = json::array({WearerJson(1, "Martin Anne", 10, "Durand", "Lea"),
                                           WearerJson(1, "Martin Anne", 11, "Petit", "Jules"),
                                           WearerJson(2, "Roux Paul", 12, "Morel", "Ines")});
    Rest.Records["records"] = json::array();
    // FailInit is read when an editor is created, so a test can switch it between two openings of
    // the same controller.
    Hooks.CreateRecordEditor = [this] { return std::make_unique<TFakeEditor>(Log, FailInit); };
    Hooks.LoadAdvisorPreferences = [this](std::int32_t Id) { Log.push_back("Prefs " + std::to_string(Id)); };
    Hooks.LoadCatalogs = [this] { Log.push_back("Catalogs"); };
    Hooks.SetBusy = [this](bool Busy) {
      Log.push_back(Busy ? "Busy" : "Free");
      return true;
    };
  }
  // A controller over the parts of the script as it is now; the parts of earlier ones stay while they may run.
  TMainController& Make() {
    Parts.push_back(std::make_unique<TScriptedMainParts>(Hooks));
    // The new controller is built before the old one is destroyed, and the old one's parts are
    // still in the vector while that happens.
    Controller = std::make_unique<TMainController>(Rest, Settings, Parts.back()->Parts());
    return *Controller;
  }
  // Working with practitioner 2 as the last user.
  TMainController& Working() {
    // The last user has to be in the settings before the server is announced, since that is when
    // the controller picks its practitioner.
    Settings.SetPrevAdvisor(2);
    auto& c = Make();
    c.OnEnabledServer();
    return c;
  }
  // A record JSON row for the records list: a fake editor never reads it, the controller only needs its id.
  void GiveRecords(std::vector<int> Ids) {
    json records = json::array();
    std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
    json eyes = json::parse(in);
    // The record level as the server answers it.
    for (const char* member : {"record_notes", "record_print_date", "record_export_date"}) eyes[member] = "";
    eyes["advisor_id"] = 2;
    // All records carry the same eyes and differ only in their id, so expectations can name a
    // record by number alone.
    for (int id : Ids) records.push_back(json{{"record_id", id}, {"eyes", eyes}});
    Rest.Records["records"] = records;
  }

  // Order matters here: Home exists before Config and Data point the two XDG folders into it, and
  // both are in place before Settings is constructed, so the settings start out with the
  // redirected folders.
  TTempDir Home;
  TScopedEnv Config, Data;
  TScopedDialogs Dialogs;
  TFakeRest Rest;
  TSettings Settings;
  TMainScript Hooks;
  std::vector<std::string> Log;
  bool FailInit = false;
  // Declared before Controller, so that on destruction the controller goes first and the parts it
  // works with afterwards.
  std::vector<std::unique_ptr<TScriptedMainParts>> Parts;
  std::unique_ptr<TMainController> Controller;
};

}  // namespace

TEST(WearerGrouping, AHeaderEachTimeThePractitionerChanges) {
  struct TCase {
    const char* Name;
    json Wearers;
    std::vector<std::string> Rows;  // "H:" headers, "W:" wearers
  };
  // The rows keep the order of the answer and are not gathered by practitioner: 1, 2, 1 gives
  // Martin a second header, six rows for three wearers.
  const std::vector<TCase> cases = {
      {"empty", json::array(), {}},
      {"one practitioner",
       json::array({WearerJson(1, "Martin", 10, "Durand", "Lea"), WearerJson(1, "Martin", 11, "Petit", "Jules")}),
       {"H:Martin", "W:Durand Lea", "W:Petit Jules"}},
      {"alternating practitioners",
       json::array({WearerJson(1, "Martin", 10, "A", "a"), WearerJson(2, "Roux", 11, "B", "b"),
                    WearerJson(1, "Martin", 12, "C", "c")}),
       {"H:Martin", "W:A a", "H:Roux", "W:B b", "H:Martin", "W:C c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> rows;
    for (const TWearerRow& r : GroupWearers(json{{"wearers", c.Wearers}}))
      rows.push_back((r.Header ? "H:" : "W:") + r.Text);
    EXPECT_EQ(rows, c.Rows);
  }
  const auto rows = GroupWearers(json{{"wearers", json::array({WearerJson(4, "X", 9, "Y", "Z")})}});
  // Id means the practitioner on a header row and the wearer on a wearer row.
  EXPECT_EQ(rows[0].Id, 4);
  EXPECT_EQ(rows[1].Id, 9);
  EXPECT_EQ(rows[1].Detail, "03/02/2001");
  EXPECT_THROW(GroupWearers(json{{"users", json::array()}}), std::runtime_error);
  EXPECT_THROW(GroupWearers(json{{"wearers", json::array({json{{"user_id", 1}}})}}), std::runtime_error);
}

TEST(WearerGrouping, TheAnswerTextReadIntoRows) {
  // Rows as "H:<id>:<text>" and "W:<id>:<text>|<detail>"; a failure as "!" and its message.
  const std::string w10 = R"({"user_id":1,"user_name":"Martin","wearer_id":10,"wearer_firstname":"Lea",)"
                          R"("wearer_lastname":"Durand","wearer_birthdate":"03/02/2001"})";
  const std::string w11 = R"({"user_id":1,"user_name":"Martin","wearer_id":11,"wearer_firstname":"Jules",)"
                          R"("wearer_lastname":"Petit","wearer_birthdate":"04/05/1990"})";
  const std::string w12 = R"({"user_id":2,"user_name":"Roux","wearer_id":12,"wearer_firstname":"Ines",)"
                          R"("wearer_lastname":"Morel","wearer_birthdate":""})";
  // Wraps raw rows into a whole answer, so that a case can also hold text that no JSON library
  // would write, such as a repeated member or a broken ending.
  auto list = [](const std::string& Rows) { return R"({"result":[{"wearers":[)" + Rows + "]}]}"; };
  struct TCase {
    const char* Name;
    std::string Answer;
    std::vector<std::string> Rows;
  };
  // Faults have a rank: broken JSON or a wrong number of values is reported even when an earlier
  // row was already faulty. Within a row, the first of two wearer_id members counts, so 8 wins
  // over 99; null becomes empty text and numbers become their text. The practitioner's name is
  // required only where a header starts, which is why a second row of user 1 may lack it.
  const std::vector<TCase> cases = {
      {"two practitioners",
       list(w10 + "," + w11 + "," + w12),
       {"H:1:Martin", "W:10:Durand Lea|03/02/2001", "W:11:Petit Jules|04/05/1990", "H:2:Roux", "W:12:Morel Ines|"}},
      {"empty list", list(""), {}},
      {"unicode names",
       list(R"({"wearer_birthdate":"01/01/2000","wearer_lastname":"Ñúñez \u00e9\ud83d\ude00","user_id":3,)"
            R"("wearer_firstname":"李","wearer_id":7,"user_name":"Hélène \"H\""})"),
       {"H:3:Hélène \"H\"", "W:7:Ñúñez é😀 李|01/01/2000"}},
      {"null, number and extra members",
       list(R"({"user_id":4,"user_name":null,"wearer_id":8,"wearer_firstname":42,"wearer_lastname":"A",)"
            R"("wearer_birthdate":1.5,"notes":{"a":[1,{"b":2}]},"wearer_id":99})"),
       {"H:4:", "W:8:A 42|1.5"}},
      {"a name only where a header needs it",
       list(w10 + R"(,{"user_id":1,"wearer_id":5,"wearer_firstname":"B","wearer_lastname":"C","wearer_birthdate":""})"),
       {"H:1:Martin", "W:10:Durand Lea|03/02/2001", "W:5:C B|"}},
      {"member missing",
       list(w10 + R"(,{"user_id":1,"wearer_id":5,"wearer_firstname":"B","wearer_birthdate":""})"),
       {"!\"wearer_lastname\" missing"}},
      {"id as text", list(R"({"user_id":"1","user_name":"M"})"), {"!\"user_id\" is no integer"}},
      {"name as object", list(R"({"user_id":1,"user_name":{"x":1}})"), {"!\"user_name\" is no text"}},
      {"float id", list(R"({"user_id":1.0})"), {"!\"user_id\" is no integer"}},
      {"row no object", list(w10 + ",[1]"), {"!\"user_id\" missing"}},
      {"no wearers", R"({"result":[{"users":[]}]})", {"!\"wearers\" missing"}},
      {"wearers no array", R"({"result":[{"wearers":{}}]})", {"!\"wearers\" is no array"}},
      {"malformed JSON", list(w10).substr(0, 60), {"!GetWearersList: the answer is not JSON"}},
      {"malformed JSON after a faulty row",
       list(R"({"user_id":"x"},{"user_id":)"),
       {"!GetWearersList: the answer is not JSON"}},
      {"invalid UTF-8",
       list(R"({"user_id":1,"user_name":"M)"
            "\xff"
            R"("})"),
       {"!GetWearersList: the answer is not JSON"}},
      {"too deep", list(std::string(600, '[') + std::string(600, ']')), {"!GetWearersList: the answer is not JSON"}},
      {"no result", R"({"wearers":[]})", {"!GetWearersList: the answer has no \"result\" array"}},
      {"result no array", R"({"result":{"wearers":[]}})", {"!GetWearersList: the answer has no \"result\" array"}},
      {"two values", R"({"result":[{"wearers":[{"user_id":"x"}]},1]})", {"!GetWearersList: the answer holds no value"}},
      {"value no object", R"({"result":[[]]})", {"!GetWearersList: the answer must be an object"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> rows;
    try {
      for (const TWearerRow& r : WearerRowsFromAnswer(c.Answer))
        rows.push_back((r.Header ? "H:" : "W:") + std::to_string(r.Id) + ":" + r.Text +
                       (r.Header ? "" : "|" + r.Detail));
    } catch (const std::exception& e) {
      // A failure yields no rows at all, not those before the faulty one: the call throws before
      // the loop has a first row.
      rows = {std::string("!") + e.what()};
    }
    EXPECT_EQ(rows, c.Rows);
  }
}

TEST(MainArguments, DroppedFilesAndTheAccessCode) {
  // Only the last extension counts, in upper or lower case: "a.tzr.txt" is refused, and so is a
  // file merely named "tzr".
  const std::vector<std::pair<std::string, bool>> drops = {{"/tmp/a.tzr", true}, {"/tmp/a.TZR", true},
                                                           {"/tmp/a.Tzr", true}, {"/tmp/a.xml", false},
                                                           {"/tmp/tzr", false},  {"/tmp/a.tzr.txt", false}};
  for (const auto& [path, expected] : drops) EXPECT_EQ(IsRecordFile(path), expected) << path;

  const std::string code = "1234abcdefghi5678";
  // The match is exact and case-sensitive; one character more or less, or another argument before
  // the code, is enough to refuse it.
  const std::vector<std::pair<std::vector<std::string>, bool>> args = {
      {{}, false},
      {{code}, true},
      {{"1234ABCDEFGHI5678"}, false},
      {{"other", code}, false},
      {{code + "x"}, false},
      {{code.substr(0, 16)}, false},
  };
  for (const auto& [argv, expected] : args)
    EXPECT_EQ(IsAdvancedModeArgument(argv, code), expected) << (argv.empty() ? "none" : argv[0]);
  // No code configured: nothing opens the advanced mode, not even an empty argument.
  EXPECT_FALSE(IsAdvancedModeArgument({""}, ""));
}

TEST_F(MainControllerTest, PractitionersComboByUserMode) {
  for (bool maker : {false, true}) {
    SCOPED_TRACE(maker ? "maker" : "optician");
    Rest.Maker = maker;
    auto& c = Working();
    std::vector<std::string> entries;
    for (const auto& u : c.Users()) entries.push_back(u.Text);
    if (maker)
      EXPECT_EQ(entries, (std::vector<std::string>{"Tous les utilisateurs", "Roux Paul (02)"}));
    else
      EXPECT_EQ(entries, (std::vector<std::string>{"Tous les utilisateurs", "Martin Anne (01)", "Roux Paul (02)",
                                                   "Blanc Eve (03)"}));
    EXPECT_EQ(c.CurrentUserId(), 2);
    EXPECT_EQ(c.CurrentUserName(), "Roux Paul (02)");
    // The selection is an index into the entries, not an id: practitioner 2 stands at index 2 in
    // the optician's list and at index 1 in the maker's shorter one.
    EXPECT_EQ(c.Users()[c.SelectedUser()].Id, 2);
    EXPECT_EQ(c.MakerMode(), maker);
  }
}

TEST_F(MainControllerTest, EnabledServerLoadsEverythingAndPicksTheFirstUserWhenTheLastIsGone) {
  // No user has id 99, so the controller falls back to the first in the list and stores that
  // choice, as PrevAdvisor shows afterwards.
  Settings.SetPrevAdvisor(99);
  auto& c = Make();
  c.OnEnabledServer();
  EXPECT_TRUE(c.Working());
  EXPECT_EQ(c.CurrentUserId(), 1);
  EXPECT_EQ(c.SelectedUser(), 0);  // the combo still shows every practitioner's wearers
  EXPECT_EQ(Settings.PrevAdvisor(), 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"Prefs 1", "Catalogs"}));
  // Three wearers and two headers; the 0 in the call below asks for the wearers of every
  // practitioner.
  EXPECT_EQ(c.Wearers().size(), 5u);
  EXPECT_EQ(Rest.Calls.back(), "WearersList 0");
  c.OnDisabledServer();
  EXPECT_FALSE(c.Working());
  EXPECT_EQ(c.ServerStateText(), "Connexion en cours... Veuillez démarrer le poste principal.");
}

// The server gone and back: the wearer the practitioner had selected stays selected, with its records.
TEST_F(MainControllerTest, TheServerBackKeepsTheSelectedWearerWithItsRecords) {
  GiveRecords({5, 7});
  auto& c = Working();
  c.SelectWearer(1);
  ASSERT_EQ(c.Records().size(), 2u);
  // Compared by id, since a row number would say nothing once the list has been loaded again.
  const std::int32_t wearer = c.SelectedWearerId();
  c.OnDisabledServer();
  c.OnEnabledServer();
  EXPECT_EQ(c.SelectedWearerId(), wearer);
  EXPECT_EQ(c.Records().size(), 2u);
}

TEST_F(MainControllerTest, NoPractitionerAndNoneCreatedEndsTheProgram) {
  Rest.Users.clear();
  bool terminated = false;
  // The selection dialog returns 0 when no practitioner was chosen or created; the controller then
  // has nobody to work for, says so and asks to terminate.
  Hooks.SelectAdvisor = [](std::int32_t) { return 0; };
  Hooks.Terminate = [&] { terminated = true; };
  auto& c = Make();
  c.OnEnabledServer();
  EXPECT_TRUE(terminated);
  EXPECT_EQ(Dialogs.Dialogs->Shown.back(), "Le programme ne peut fonctionner sans utilisateur.");
}

TEST_F(MainControllerTest, TheFirstPractitionerDialogComesWithTheMaterialsBuilt) {
  Rest.Users.clear();
  Hooks.BuildMaterials = [this] { Log.push_back("Materials"); };
  Hooks.SelectAdvisor = [this](std::int32_t) {
    Log.push_back("Select");
    // The hook also adds the new user to the server's list, so that the id it returns can be found
    // there.
    Rest.Users = {{"Martin Anne (01)", 1}};
    return 1;
  };
  auto& c = Make();
  c.OnEnabledServer();
  EXPECT_TRUE(c.Working());
  // Preferences are loaded twice on this path, against once when the practitioner was already
  // known; the materials come before the dialog.
  EXPECT_EQ(Log, (std::vector<std::string>{"Materials", "Select", "Prefs 1", "Prefs 1", "Catalogs"}));
}

TEST_F(MainControllerTest, LoadWearersShowsAServerFailureInsteadOfAnEmptyList) {
  auto& c = Working();
  // Set after Working has filled the list, so an empty list afterwards shows that the old rows
  // were dropped and not kept on screen.
  Rest.FailWearers = true;
  Dialogs.Dialogs->Shown.clear();
  c.LoadWearers();
  EXPECT_TRUE(c.Wearers().empty());
  ASSERT_EQ(Dialogs.Dialogs->Shown.size(), 1u);
  EXPECT_NE(Dialogs.Dialogs->Shown[0].find("La liste des porteurs n'a pas pu être chargée."), std::string::npos);
  EXPECT_NE(Dialogs.Dialogs->Shown[0].find("no connection"), std::string::npos);
}

TEST_F(MainControllerTest, HeadersAreNotSelectable) {
  auto& c = Working();
  c.SelectWearer(0);  // a header
  EXPECT_EQ(c.SelectedWearer(), -1);
  EXPECT_FALSE(c.WearerButtonsEnabled());
  c.SelectWearer(1);
  EXPECT_EQ(c.SelectedWearerId(), 10);
  EXPECT_EQ(c.WearerLabel(), "Durand Lea");
  EXPECT_TRUE(c.WearerButtonsEnabled());
}

// A record another station holds open: the practitioner is told who and where, and reads it only (no lock taken or
// removed), changes it anyway (this station's own lock, when the server keeps one per station) or leaves it.
TEST_F(MainControllerTest, ARecordOpenElsewhereIsReadOnlyOrChangedAnywayAfterTheQuestion) {
  struct TCase {
    const char* Name;
    int Choice;
    bool PerStation;
    bool Opens, ReadOnly;
    std::vector<std::string> Calls;
  };
  // Choice is the button answered: 0 reads only, 1 changes anyway, 2 leaves. Where the server
  // keeps a single lock for all stations, changing anyway takes no lock and removes none, so the
  // other station's lock survives.
  const std::vector<TCase> cases = {
      {"read only", 0, true, true, true, {}},
      {"changed anyway", 1, true, true, false, {"Lock 7 2", "UnLock 7"}},
      {"changed anyway on a server with one lock for all", 1, false, true, false, {}},
      {"left", 2, true, false, false, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    TScopedDialogs dialogs;
    dialogs.Dialogs->Choice = k.Choice;
    Rest.Calls.clear();
    // The fourth value tells whether the lock belongs to this station, the last whether the server
    // keeps one lock per station.
    Rest.Holder = TRecordHolder{true, "Anne Martin", k.PerStation ? "accueil" : "", false, k.PerStation};
    GiveRecords({5, 7});
    auto& c = Working();
    // No record is picked by hand: selecting the wearer preselects one, here 7, the last of the
    // two. In the calls, "Lock 7 2" is record 7 for practitioner 2.
    c.SelectWearer(1);
    c.OpenSelectedRecord();
    ASSERT_EQ(dialogs.Dialogs->Shown.size(), 1u);
    const std::string& asked = dialogs.Dialogs->Shown[0];
    EXPECT_NE(asked.find("Anne Martin"), std::string::npos) << asked;
    EXPECT_NE(asked.find(k.PerStation ? "sur le poste « accueil »" : "sur un autre poste"), std::string::npos) << asked;
    EXPECT_EQ(c.RecordOpen(), k.Opens);
    if (c.RecordOpen()) {
      EXPECT_EQ(c.FrameRecord()->ReadOnly, k.ReadOnly);
      EXPECT_FALSE(c.CloseQuery());
    }
    EXPECT_EQ(Rest.LockCalls(), k.Calls);
  }
  // This station's own lock (left by it earlier) asks nothing.
  TScopedDialogs dialogs;
  Rest.Calls.clear();
  Rest.Holder = TRecordHolder{true, "Anne Martin", "accueil", true, true};
  auto& c = Working();
  c.SelectWearer(1);
  c.OpenSelectedRecord();
  EXPECT_TRUE(dialogs.Dialogs->Shown.empty());
  EXPECT_FALSE(c.FrameRecord()->ReadOnly);
  EXPECT_FALSE(c.CloseQuery());
  EXPECT_EQ(Rest.LockCalls(), (std::vector<std::string>{"Lock 7 2", "UnLock 7"}));
  Rest.Holder = TRecordHolder{false, {}, {}, false, true};
}

// Only records opened from the list are locked; a close removes only the lock this station took for the record it
// closes (a new record closed after one from the list unlocks nothing more: that lock went with its own close).
TEST_F(MainControllerTest, LockBookkeeping) {
  struct TCase {
    const char* Name;
    std::function<void(TMainController&)> Open;
    std::vector<std::string> Calls;
  };
  const std::vector<TCase> cases = {
      {"opened from the list", [](TMainController& c) { c.OpenSelectedRecord(); }, {"Lock 7 2", "UnLock 7"}},
      {"new record after one from the list",
       [](TMainController& c) {
         c.OpenSelectedRecord();
         ASSERT_FALSE(c.CloseQuery());
         c.CreateRecord();
       },
       {"Lock 7 2", "UnLock 7"}},
      {"new record only", [](TMainController& c) { c.CreateRecord(); }, {}},
      {"imported record",
       [this](TMainController& c) {
         Hooks.ImportRecord = [](TMainImportKind, std::int32_t, const std::string&, std::int32_t) {
           // The last two values name the wearer and the record to open; the record comes from the
           // import and not from the list, so no lock is expected.
           return std::optional<TImportResult>(TImportResult{2, 10, 8});
         };
         // The controller made by Working was built on the script without this hook, so a new one
         // is needed.
         Make();
         Controller->OnEnabledServer();
         Controller->DropFile("/tmp/x.tzr");
       },
       {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    Rest.Calls.clear();
    GiveRecords({5, 7});
    auto& c = Working();
    c.SelectWearer(1);
    // *Controller is used instead of c from here on, because the import case replaces the
    // controller and c then refers to one that is gone.
    k.Open(*Controller);
    ASSERT_TRUE(Controller->RecordOpen());
    EXPECT_FALSE(Controller->CloseQuery());  // closing a record keeps the window open
    EXPECT_FALSE(Controller->RecordOpen());
    EXPECT_EQ(Rest.LockCalls(), k.Calls);
    (void)c;
  }
}

TEST_F(MainControllerTest, CloseSavesAndSelectsTheRecordAgain) {
  GiveRecords({5, 7});
  auto& c = Working();
  c.SelectWearer(1);
  c.SelectRecord(0);
  c.OpenSelectedRecord();
  EXPECT_EQ(c.Caption(), c.CaptionBase + " - Durand Lea");
  Log.clear();
  EXPECT_FALSE(c.CloseQuery());
  EXPECT_EQ(Log, (std::vector<std::string>{"Save"}));
  // Record 5 was chosen although 7 is the default, so finding 5 again proves the selection was
  // restored and not merely preset.
  EXPECT_EQ(c.SelectedRecordId(), 5);
  EXPECT_TRUE(c.CloseQuery());  // a second close request ends the program
  // With ForceClose set, one request is enough to end the program even while a record is open.
  c.ForceClose = true;
  c.OpenSelectedRecord();
  EXPECT_TRUE(c.CloseQuery());
}

TEST_F(MainControllerTest, ARecordOpenedOverTheShownOneClosesItFirstOrNotAtAll) {
  Hooks.BeforeRecordClose = [this] { Log.push_back("BeforeRecordClose"); };
  Hooks.ImportFromSource = [](std::int32_t) { return std::optional<TImportResult>(TImportResult{2, 10, 8}); };
  for (const bool saveFails : {false, true}) {
    SCOPED_TRACE(saveFails ? "the shown record cannot be stored" : "the shown record is stored");
    Rest.Calls.clear();
    GiveRecords({5, 7});
    auto& c = Working();
    c.SelectWearer(1);
    c.OpenSelectedRecord();
    ASSERT_TRUE(c.RecordOpen());
    // The cast holds because the fixture's hook creates no other kind of editor.
    static_cast<TFakeEditor*>(c.FrameRecord())->ThrowOnSave = saveFails;
    Log.clear();
    // "Importer un dossier" from the drawer while the record is shown.
    c.ImportFromSource();
    // A record is open in both cases, but not the same one: after a failed save it is still record
    // 7 with its lock held, after a good one it is the imported record 8, opened without a lock.
    EXPECT_TRUE(c.RecordOpen());
    if (saveFails) {
      EXPECT_EQ(Log, (std::vector<std::string>{"BeforeRecordClose", "Save"}));
      EXPECT_EQ(Rest.LockCalls(), (std::vector<std::string>{"Lock 7 2"}));
      EXPECT_EQ(Dialogs.Dialogs->Shown.size(), 1u);
    } else {
      EXPECT_EQ(Log, (std::vector<std::string>{"BeforeRecordClose", "Save", "Init 10 8"}));
      EXPECT_EQ(Rest.LockCalls(), (std::vector<std::string>{"Lock 7 2", "UnLock 7"}));
    }
    Dialogs.Dialogs->Shown.clear();
  }
}

TEST_F(MainControllerTest, AFailedOpeningRestoresTheListsAndReleasesItsLock) {
  GiveRecords({5, 7});
  FailInit = true;
  auto& c = Working();
  c.SelectWearer(1);
  std::vector<bool> content;
  c.View.ContentChanged = [&](bool Shown) { content.push_back(Shown); };
  c.OpenSelectedRecord();
  EXPECT_FALSE(c.RecordOpen());
  // The content is shown before the editor is initialised and taken back when that fails, hence
  // true and then false.
  EXPECT_EQ(content, (std::vector<bool>{true, false}));
  EXPECT_EQ(c.FrameRecord(), nullptr);
  EXPECT_EQ(c.PreviousRecord(), 0);
  // The lock is taken before the opening is known to succeed, so the failure path has to give it
  // back; otherwise the record would stay held by a station that does not show it.
  EXPECT_EQ(Rest.LockCalls(), (std::vector<std::string>{"Lock 7 2", "UnLock 7"}));
  EXPECT_TRUE(c.CloseQuery());
  // The next opening builds a new editor.
  FailInit = false;
  c.OpenSelectedRecord();
  EXPECT_TRUE(c.RecordOpen());
}

TEST_F(MainControllerTest, ANewWearerGetsANewRecordUnlessTheServerRefusedIt) {
  struct TCase {
    const char* Name;
    bool Ok;
    std::int32_t Id;
    bool Opened;
  };
  // Both conditions are needed: OK with id 0 opens nothing, and neither does a valid id after a
  // cancelled dialog.
  for (const TCase& k : {TCase{"saved", true, 11, true}, TCase{"refused", false, 0, false},
                         TCase{"refused but OK", true, 0, false}, TCase{"cancelled", false, 11, false}}) {
    SCOPED_TRACE(k.Name);
    Hooks.EditWearer = [&](std::int32_t UserId, std::int32_t& WearerId) {
      EXPECT_EQ(UserId, 2);
      WearerId = k.Id;
      return k.Ok;
    };
    Log.clear();
    auto& c = Working();
    c.AddWearer();
    EXPECT_EQ(c.RecordOpen(), k.Opened);
    if (k.Opened) {
      // Record id 0 asks the editor for a new record.
      EXPECT_EQ(Log.back(), "Init 11 0");
      // The list has wearer 11 as Petit Jules, so this label cannot come from the list row.
      EXPECT_EQ(c.WearerLabel(), "Lina Roux");
      EXPECT_EQ(c.SelectedWearerId(), 11);
    }
  }
}

TEST_F(MainControllerTest, DeletionsAskFirst) {
  GiveRecords({5});
  auto& c = Working();
  c.SelectWearer(1);
  // A refusal must leave the selection alone: the same record and wearer are deleted further down
  // without being selected again.
  Dialogs.Dialogs->Answer = false;
  c.DeleteSelectedRecord();
  c.DeleteWearer();
  EXPECT_EQ(std::count_if(Rest.Calls.begin(), Rest.Calls.end(), [](auto& s) { return s.starts_with("Delete"); }), 0);
  Dialogs.Dialogs->Answer = true;
  c.DeleteSelectedRecord();
  c.DeleteWearer();
  EXPECT_NE(std::find(Rest.Calls.begin(), Rest.Calls.end(), "DeleteRecord 5"), Rest.Calls.end());
  EXPECT_NE(std::find(Rest.Calls.begin(), Rest.Calls.end(), "DeleteWearer 10"), Rest.Calls.end());
}

TEST_F(MainControllerTest, DropOfAnotherFileIsRefused) {
  int imports = 0;
  Hooks.ImportRecord = [&](TMainImportKind Kind, std::int32_t, const std::string& Path, std::int32_t) {
    EXPECT_EQ(Kind, TMainImportKind::itTessaluneFile);
    EXPECT_EQ(Path, "/tmp/B.TZR");
    ++imports;
    // An empty result stands for an import that gave no record; the test only counts how often the
    // import was reached.
    return std::optional<TImportResult>();
  };
  auto& c = Working();
  c.DropFile("/tmp/a.xml");
  EXPECT_EQ(Dialogs.Dialogs->Shown.back(), "Format non supporté ! Merci de sélectionner un fichier .tzr !");
  c.DropFile("/tmp/B.TZR");
  EXPECT_EQ(imports, 1);
}

// A double-click on a .tzr file starts the client with the file: it is imported for the practitioner once the
// server answers, and only once.
TEST_F(MainControllerTest, ARecordFileGivenAtStartIsImportedOnceTheServerAnswers) {
  EXPECT_EQ(RecordFileArgument({"/home/anne/Durand.TZR"}), "/home/anne/Durand.TZR");
  EXPECT_EQ(RecordFileArgument({"code", "/tmp/notes.txt", "/tmp/a.tzr", "/tmp/b.tzr"}), "/tmp/a.tzr");
  EXPECT_EQ(RecordFileArgument({"code"}), "");
  std::vector<std::string> imports;
  Hooks.ImportRecord = [&](TMainImportKind Kind, std::int32_t User, const std::string& Path, std::int32_t) {
    EXPECT_EQ(Kind, TMainImportKind::itTessaluneFile);
    imports.push_back(std::to_string(User) + " " + Path);
    return std::optional<TImportResult>();
  };
  Settings.SetPrevAdvisor(2);
  auto& c = Make();
  c.RecordFileAtStart = RecordFileArgument({"/home/anne/Durand.tzr"});
  c.OnDisabledServer();
  EXPECT_TRUE(imports.empty());
  c.OnEnabledServer();
  EXPECT_EQ(imports, std::vector<std::string>{"2 /home/anne/Durand.tzr"});
  // A server lost and found again goes through the same start-up steps; the file must have been
  // forgotten after its first import.
  c.OnDisabledServer();
  c.OnEnabledServer();
  EXPECT_EQ(imports.size(), 1u);
}

// A received topography goes into the open record without a dialog, else through the import dialog; the file is
// deleted and the busy marker released whatever happens. What is no topography is refused and imports nothing.
TEST_F(MainControllerTest, ReceivedTopographyDispatchAndCleanUp) {
  std::vector<std::string> imports;
  Hooks.ImportRecord = [&](TMainImportKind Kind, std::int32_t, const std::string& Path, std::int32_t Topographer) {
    imports.push_back((Kind == TMainImportKind::itTopograph ? "topograph " : "file ") + std::to_string(Topographer));
    // The file has to outlive the import dialog; its deletion is checked only after the call has
    // returned.
    EXPECT_TRUE(std::filesystem::exists(Path));
    return std::optional<TImportResult>();
  };
  GiveRecords({5});
  auto& c = Working();
  // Writes to the same path on each call, so a file deleted by one step is there again for the
  // next. Without an argument it holds a topography that passes the check.
  auto file = [&](const std::string& Bytes = TEyeValues().LXmlStr()) {
    const auto path = Home.Path / "received.xml";
    WriteAll(path, Bytes);
    return path.string();
  };
  Log.clear();
  const std::string noRecord = file();
  c.ProcessReceivedTopography(noRecord);
  EXPECT_EQ(imports, std::vector<std::string>{"topograph 0"});
  EXPECT_EQ(c.ImportPath, noRecord);
  EXPECT_FALSE(std::filesystem::exists(noRecord));
  EXPECT_EQ(Log, (std::vector<std::string>{"Busy", "Free"}));

  c.SelectWearer(1);
  c.OpenSelectedRecord();
  Log.clear();
  const std::string open = file();
  c.ProcessReceivedTopography(open);
  EXPECT_EQ(Log, (std::vector<std::string>{"Busy", "DirectImport", "Free"}));
  EXPECT_EQ(imports.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(open));

  static_cast<TFakeEditor*>(c.FrameRecord())->ThrowOnImport = true;
  Log.clear();
  const std::string bad = file();
  // The exception of the editor reaches the caller, and still the marker is released and the file
  // removed before it does.
  EXPECT_THROW(c.ProcessReceivedTopography(bad), std::runtime_error);
  EXPECT_EQ(Log, (std::vector<std::string>{"Busy", "DirectImport", "Free"}));
  EXPECT_FALSE(std::filesystem::exists(bad));

  for (const std::string& bytes : {std::string("<Dossier/>"), std::string(), std::string("\x01garbage")}) {
    Log.clear();
    const std::string refused = file(bytes);
    EXPECT_THROW(c.ProcessReceivedTopography(refused), std::runtime_error);
    // The content is checked before the busy marker is set, so nothing is logged, not even a
    // release.
    EXPECT_TRUE(Log.empty());
    EXPECT_FALSE(std::filesystem::exists(refused));
  }
}

TEST(RecordRows, FirstFittingAndFollowUps) {
  std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
  json eyes = json::parse(in);
  for (const char* member : {"record_notes", "record_print_date", "record_export_date"}) eyes[member] = "";
  eyes["advisor_id"] = 1;
  eyes["record_creation_date"] = "12/03/2026";
  for (const auto& [position, text] :
       std::vector<std::pair<int, std::string>>{{0, "12/03/2026 - Premières lentilles"}, {2, "12/03/2026 - Suivi 2"}}) {
    json e = eyes;
    // Both eyes are put at the same position, which picks the wording: 0 is the first lenses, 2
    // the second follow-up.
    e["od"]["eyes_lens_number"] = position;
    e["og"]["eyes_lens_number"] = position;
    const TRecordRow row = RecordRow(json{{"record_id", 41}, {"eyes", e}});
    EXPECT_EQ(row.RecordId, 41);
    EXPECT_EQ(row.Text1, text);
    EXPECT_EQ(row.Text2, "OD : \nOG : ");  // no lens chosen yet
  }
  // A rigid lens on the right eye: its summary in the view form (names from the lens catalog).
  LensCatalog.Load();
  // Only the right eye gets a lens, so the left half of the summary must stay empty. The radius
  // 7.8 is expected as "7.80", with two decimals.
  eyes["od"]["lens"]["model_id"]["V"] = 17;
  eyes["od"]["lens"]["r0"] = json{{"V", 7.8}, {"T", "F"}};
  eyes["od"]["lens"]["diameter"] = json{{"V", 9.6}, {"T", "F"}};
  const TRecordRow rigid = RecordRow(json{{"record_id", 42}, {"eyes", eyes}});
  EXPECT_TRUE(rigid.Text2.starts_with("OD : Lindrel - ")) << rigid.Text2;
  EXPECT_NE(rigid.Text2.find("7.80"), std::string::npos) << rigid.Text2;
  EXPECT_TRUE(rigid.Text2.ends_with("\nOG : ")) << rigid.Text2;
  EXPECT_THROW(RecordRow(json{{"record_id", 41}}), std::runtime_error);
  // Other data beyond a double's range: the record is listed, marked, with what cannot be read.
  eyes["og"]["eye_other_data"] = R"({"refravisualacuitymonovl":1e400})";
  // 1e400 is beyond the largest double, about 1.8e308. It sits inside a text member, so the
  // surrounding JSON is intact and the row keeps its id; a record without eyes, above, throws
  // instead.
  const TRecordRow unreadable = RecordRow(json{{"record_id", 43}, {"eyes", eyes}});
  EXPECT_EQ(unreadable.RecordId, 43);
  EXPECT_EQ(unreadable.Text1, "Dossier illisible");
  EXPECT_NE(unreadable.Text2.find("eye_other_data"), std::string::npos) << unreadable.Text2;
}

// Secondary to master in the settings: the server is started; when it cannot be, the previous role comes back.
TEST_F(MainControllerTest, SettingsToMasterStartsTheServerOrGoesBack) {
  for (bool starts : {true, false}) {
    SCOPED_TRACE(starts ? "starts" : "fails");
    Settings.SetAppType(TAppType::atSlave);
    Settings.SetMasterIP("10.0.0.5");
    int started = 0;
    Hooks.EditSettings = [&] {
      Settings.SetAppType(TAppType::atMaster);
      Settings.SetMasterIP("");
    };
    // Reported as not running, so that the change of role has to start it.
    Hooks.IsServerRunning = [] { return false; };
    Hooks.StartServer = [&] {
      ++started;
      return starts;
    };
    auto& c = Working();
    Dialogs.Dialogs->Shown.clear();
    // The result is false in both rounds, so success has to be read from the stored role, the
    // address and the dialogs.
    EXPECT_FALSE(c.ManageSettings());
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(c.Working());  // probed again from the waiting state
    // A failed start restores role and address together; the role alone would leave a secondary
    // station without the master's address.
    EXPECT_EQ(Settings.AppType(), starts ? TAppType::atMaster : TAppType::atSlave);
    EXPECT_EQ(Settings.MasterIP(), starts ? "" : "10.0.0.5");
    EXPECT_EQ(Dialogs.Dialogs->Shown.size(), starts ? 0u : 1u);
  }
}
