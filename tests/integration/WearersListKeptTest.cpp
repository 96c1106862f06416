// The server keeps the wearers list of each practitioner between requests: after every method that writes, and
// after a write of another program on the database file, the list it answers is the one the tables give.
#include "ServerMethodsFixture.h"
#include "WearersListOracle.h"

using nlohmann::ordered_json;

namespace {

class WearersListKeptTest : public ServerMethodsTest {};

// Builds the JSON argument of InsertOrUpdateWearer. The table below passes Id 0 to make a wearer
// and reads the new wearer_id from the answer; an existing id changes that wearer. Every member is
// sent each time, so a caller repeats the values it means to keep.
ordered_json Wearer(int64_t Id, int64_t Advisor, const std::string& First, const std::string& Last,
                    const std::string& Birth) {
  return {{"id", Id},
          {"advisor_id", Advisor},
          {"wearer_firstname", First},
          {"wearer_lastname", Last},
          {"wearer_birthdate", Birth},
          {"wearer_notes", ""}};
}

}  // namespace

// Runs a table of writes one after another on the same database. Around each one the lists are
// asked for, then compared with what TreeBuiltWearersList makes from the tables, so a list kept
// from before the write shows up as a difference under the name of that write.
TEST_F(WearersListKeptTest, EveryWriteIsInTheNextList) {
  auto& c = C();
  // Practitioners whose lists are asked for: every one made here, all of them (0), and one that never exists.
  std::vector<int64_t> asked{0, 987654};
  // Makes a practitioner and adds the id to those whose lists are compared. The lambda returns the
  // id by value, so it stays good when the vector grows later.
  auto practitioner = [&](const std::string& Last, const std::string& First, const std::string& Phone) {
    return asked.emplace_back(NewUser(Last, First, Phone));
  };
  const int64_t martin = practitioner("Martin", "Anne", "0102");
  const int64_t petit = practitioner("Petit", "Louis", "0607");
  const int64_t lea = NewWearer(martin, "Léa", "Bernard");
  const int64_t hugo = NewWearer(martin, "Hugo", "Durand", "12/05/1980");
  const int64_t zoe = NewWearer(petit, "Zoé", "Moreau");
  const ordered_json record = NewRecord(lea);
  const ordered_json recordId = record["record_id"];
  // Filled in by the first two writes. The lambdas capture them by reference, so DeleteWearer and
  // DeleteUser see the ids made by then and not these zeros.
  int64_t newcomer = 0, lonely = 0;
  // Exports afresh at each call, so it works only while the record exists: both imports must stay
  // ahead of DeleteRecord in the table.
  auto exported = [&] { return c.Call("FullRecordForExport", {recordId, {{"comment", "copie"}}, true}); };

  struct TWrite {
    std::string Name;
    std::function<void()> Write;
  };
  // The order matters: entries use what earlier ones left behind, and the expectations after the
  // loop rest on the final names and phone.
  const std::vector<TWrite> writes{
      {"InsertOrUpdateUser, a new practitioner", [&] { lonely = practitioner("Aubert", "Marc", "0102"); }},
      {"InsertOrUpdateWearer, a new wearer",
       [&] {
         newcomer = c.Call("InsertOrUpdateWearer", {Wearer(0, petit, "Inès", "Adam", "2010-07-08")})["wearer_id"];
       }},
      {"InsertOrUpdateWearer, a new last name",
       [&] { c.Call("InsertOrUpdateWearer", {Wearer(hugo, martin, "Hugo", "Aaron", "12/05/1980")}); }},
      {"InsertOrUpdateWearer, a new birth date",
       [&] { c.Call("InsertOrUpdateWearer", {Wearer(zoe, petit, "Zoé", "Moreau", "1999-01-02")}); }},
      {"InsertOrUpdateUser, a new last name",
       [&] {
         c.Call("InsertOrUpdateUser",
                {{{"id", martin}, {"firstname", "Anne"}, {"lastname", "Zidane"}, {"city", "Lyon"}, {"phone", "0102"}}});
       }},
      {"InsertOrUpdateUser, a new phone",
       [&] {
         c.Call("InsertOrUpdateUser",
                {{{"id", petit}, {"firstname", "Louis"}, {"lastname", "Petit"}, {"city", "Lyon"}, {"phone", "0999"}}});
       }},
      {"AddFullImport, a new practitioner and wearer",
       [&] {
         auto in = exported();
         in["target_user"] = 0;
         in["target_wearer"] = 0;
         const auto ids = c.Call("AddFullImport", {in});
         // A failed ASSERT leaves only this lambda, not the test. It keeps an error answer from
         // reaching the next line, where a missing advisor_id could not be converted to an
         // integer.
         ASSERT_FALSE(ids.contains("error")) << ids.dump();
         asked.push_back(ids["advisor_id"]);
       }},
      {"AddFullImport, a new wearer of a practitioner",
       [&] {
         auto in = exported();
         in["target_user"] = petit;
         in["target_wearer"] = 0;
         ASSERT_FALSE(c.Call("AddFullImport", {in}).contains("error"));
       }},
      {"SetWearerRecord", [&] { NewRecord(zoe, "Second"); }},
      {"UpdateRecordNotes",
       [&] {
         c.Call("UpdateRecordNotes", {recordId, {{"notes", "revoir"}}});
       }},
      {"UpdateRecordDates",
       [&] {
         c.Call("UpdateRecordDates", {recordId, {{"LastExport", "01/02/2026"}, {"LastPrint", ""}}});
       }},
      {"InsertOrUpdateTopography",
       [&] {
         c.Call("InsertOrUpdateTopography", {{{"topography_id", 0},
                                              {"eye_id", record["eye_id_R"]},
                                              {"position", 0},
                                              {"topography", "x"},
                                              {"eye", "OD"},
                                              {"topograph_id", 3}}});
       }},
      {"DeleteTopography",
       [&] {
         c.Call("DeleteTopography", {record["eye_id_R"], 0});
       }},
      {"LockRecord",
       [&] {
         c.Call("LockRecord", {recordId, martin});
       }},
      {"UnLockRecord", [&] { c.Call("UnLockRecord", {recordId}); }},
      {"DeleteFollowUp",
       [&] {
         c.Call("DeleteFollowUp", {recordId, 1});
       }},
      {"InsertOrUpdateRecord",
       [&] {
         c.Call("InsertOrUpdateRecord", {{{"wearer_id", lea},
                                          {"record_id", 0},
                                          {"record_name", "Ancien"},
                                          {"Eyes", {{{"id", 0}, {"eye_side", "og"}, {"sphere", 1.5}}}}}});
       }},
      {"DeleteRecord", [&] { c.Call("DeleteRecord", {recordId}); }},
      {"DeleteWearer", [&] { c.Call("DeleteWearer", {newcomer}); }},
      {"DeleteUser, refused while wearers refer to it",
       [&] { EXPECT_THROW(c.Call("DeleteUser", {petit}), ERestError); }},
      {"DeleteUser", [&] { c.Call("DeleteUser", {lonely}); }},
      {"another program writes the file",
       [&] {
         // A connection of its own writes to the file without going through any server method, so
         // no call tells the server that its lists are out of date.
         TSQLiteDatabase db;
         db.Open(Shared->Server.DatabaseFile().string(), SQLITE_OPEN_READWRITE);
         // Waits up to 5000 ms for a lock held by another connection instead of failing at once as
         // busy.
         sqlite3_busy_timeout(db.Handle(), 5000);
         db.Execute("UPDATE wearers SET wearer_firstname = 'Éva' WHERE wearer_id = ?", {zoe});
         db.Execute("UPDATE advisors SET advisor_firstname = 'Luc' WHERE advisor_id = ?", {petit});
       }},
  };
  for (const TWrite& w : writes) {
    SCOPED_TRACE(w.Name);
    // Every list asked for once before the write, so that the server holds it.
    for (const int64_t user : asked) (void)c.Call("GetWearersList", {user});
    // The write may add to asked, so it runs between the two loops over it and never inside one. A
    // practitioner made here is compared in the second loop, without a list asked for beforehand.
    w.Write();
    const auto db = Shared->Database();
    for (const int64_t user : asked) {
      SCOPED_TRACE("practitioner " + std::to_string(user));
      const ordered_json expected = TreeBuiltWearersList(*db, user);
      EXPECT_EQ(c.Call("GetWearersList", {user}), expected);
      // And the same list asked again.
      EXPECT_EQ(c.Call("GetWearersList", {user}), expected);
    }
  }
  // The writes did reach the lists.
  const auto all = c.Call("GetWearersList", {petit})["wearers"];
  // Stops before all[0], which on a const empty array would be undefined behaviour.
  ASSERT_FALSE(all.empty());
  // Joins three steps: the last name Petit from the start, the phone 0999 from InsertOrUpdateUser
  // and the first name Luc from the other connection.
  EXPECT_EQ(all[0]["user_name"], "Petit Luc (0999)");
  EXPECT_TRUE(
      std::any_of(all.begin(), all.end(), [](const ordered_json& w) { return w["wearer_firstname"] == "Éva"; }));
}
