// Server methods of the installation, the practitioners and the wearers.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <optional>
#include <span>

#include "ServerMethodsCommon.h"
#include "UnitSettings.h"
#include "RegistryStore.h"
#include "RestEnvelope.h"

using nlohmann::ordered_json;
using namespace std::string_view_literals;

namespace {

// The practitioner members read by InsertOrUpdateUser and written by GetUserData, in this order; each is the
// column "advisor_" + name.
constexpr std::array<std::string_view, 19> UserMembers{
    "firstname",    "lastname",    "postal_code",    "city",    "country",       "phone",
    "phone2",       "mail",        "account_number", "notes",   "qualification", "text_rigid",
    "text_pliable", "text_orthok", "text_scleral",   "scleral", "VOK",           "quorel_progressive",
    "preferences"};

std::string UserColumns(std::string_view separator, std::string_view suffix) {
  std::string out;
  for (auto m : UserMembers) {
    if (!out.empty()) out += separator;
    out += "advisor_" + std::string(m) + std::string(suffix);
  }
  return out;
}

// The practitioner's display name, "last first (phone)", NULL members as "".
std::string DisplayName(const TSQLiteStatement& q, int last, int first, int phone) {
  return TextOrEmpty(q, last) + " " + TextOrEmpty(q, first) + " (" + TextOrEmpty(q, phone) + ")";
}

// LIKE pattern of a typed name: its own "%", "_" and "\" match only themselves; the method adds the wildcard.
std::string PrefixPattern(std::string_view typed) {
  std::string out;
  for (char c : LowerAscii(typed)) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// The field-type code of a column as the client knows them: 1 char(n), 3 integer, 5 boolean, 6 real,
// 14 auto-increment key, 39 text.
std::pair<int, int> FieldTypeAndSize(std::string decl, bool autoIncrement) {
  decl = LowerAscii(decl);
  if (autoIncrement) return {14, 4};
  if (decl.find("char") != std::string::npos) {
    int size = 0;
    if (auto open = decl.find('('); open != std::string::npos)
      std::from_chars(decl.data() + open + 1, decl.data() + decl.size(), size);
    return {1, size};
  }
  if (decl.find("bool") != std::string::npos) return {5, 2};
  if (decl.find("int") != std::string::npos) return {3, 4};
  if (decl.find("real") != std::string::npos || decl.find("floa") != std::string::npos ||
      decl.find("doub") != std::string::npos)
    return {6, 8};
  return {39, 0};
}

// The installation's user mode, the setting "AdvisorType" of the server station: 0 maker staff, 1 optician,
// 2 ophthalmologist. Unset or unreadable it is 1: a missing setting never grants the maker's mode.
int ConfiguredAdvisorType() {
  constexpr int Default = 1;
  try {
    const TRegistryKeyValues values = TRegistryStore::CurrentUser().ReadKey(SettingsKey);
    auto it = values.Values().find("AdvisorType");
    if (it == values.Values().end()) return Default;
    int value = -1;
    if (it->second.Type == TRegistryDataType::rdInteger) {
      value = it->second.Integer;
    } else {
      const std::string& t = it->second.Text;
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
      if (ec != std::errc() || p != t.data() + t.size()) return Default;
    }
    return value >= 0 && value <= 2 ? value : Default;
  } catch (const std::exception&) {
    return Default;
  }
}

// Handlers: unpack the envelope's arguments, call the data module, pack its answer.
std::optional<ordered_json> AdvisorType(TServerMethodsVusk&, const std::vector<ordered_json>&) {
  return ordered_json(ConfiguredAdvisorType());
}

std::optional<ordered_json> GetOptionalVisibilities(TServerMethodsVusk& m, const std::vector<ordered_json>&) {
  return m.DModData.GetOptionalVisibilities();
}

std::optional<ordered_json> TableStructure(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.TableStructure(a.at(0).get<std::string>());
}

std::optional<ordered_json> InsertOrUpdateUser(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.InsertOrUpdateUser(a.at(0));
}

std::optional<ordered_json> DeleteUser(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  m.DModData.DeleteUser(IntegerArgument(a, 0));
  return std::nullopt;
}

std::optional<ordered_json> GetUserData(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.UserData(IntegerArgument(a, 0));
}

std::optional<ordered_json> GetUsersList(TServerMethodsVusk& m, const std::vector<ordered_json>&) {
  return m.DModData.GetListUsers();
}

std::optional<ordered_json> UsersLike(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.UsersLike(a.at(0));
}

std::optional<ordered_json> UsersFromAccountNumber(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.UsersFromAccountNumber(a.at(0));
}

std::optional<ordered_json> AdvisorExist(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return ordered_json(m.DModData.CountById(IntegerArgument(a, 0), 0));
}

std::optional<ordered_json> ExistWearer(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.ExistWearer(a.at(0));
}

std::optional<ordered_json> InsertOrUpdateWearer(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.InsertOrUpdateWearer(a.at(0));
}

std::optional<ordered_json> DeleteWearer(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  m.DModData.DeleteWearer(IntegerArgument(a, 0));
  return std::nullopt;
}

std::optional<ordered_json> GetWearerData(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.WearerData(IntegerArgument(a, 0));
}

std::string GetWearersListText(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.GetWearersList(IntegerArgument(a, 0));
}
std::optional<ordered_json> GetWearersList(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return ordered_json::parse(GetWearersListText(m, a));
}

std::optional<ordered_json> WearersLike(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.WearersLike(a.at(0));
}

std::optional<ordered_json> WearersLikeList(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return m.DModData.WearersLikeList(a.at(0));
}

std::optional<ordered_json> WearerExist(TServerMethodsVusk& m, const std::vector<ordered_json>& a) {
  return ordered_json(m.DModData.CountById(IntegerArgument(a, 0), 1));
}

constexpr std::array<TServerMethodEntry, 18> Entries{{
    {"AdvisorType", &AdvisorType},
    {"InsertOrUpdateUser", &InsertOrUpdateUser},
    {"DeleteUser", &DeleteUser},
    {"GetUserData", &GetUserData},
    {"GetUsersList", &GetUsersList},
    {"ExistWearer", &ExistWearer},
    {"InsertOrUpdateWearer", &InsertOrUpdateWearer},
    {"DeleteWearer", &DeleteWearer},
    {"GetWearerData", &GetWearerData},
    {"GetWearersList", &GetWearersList, &GetWearersListText},
    {"GetOptionalVisibilities", &GetOptionalVisibilities},
    {"AdvisorExist", &AdvisorExist},
    {"WearerExist", &WearerExist},
    {"WearersLike", &WearersLike},
    {"UsersLike", &UsersLike},
    {"TableStructure", &TableStructure},
    {"UsersFromAccountNumber", &UsersFromAccountNumber},
    {"WearersLikeList", &WearersLikeList},
}};

}  // namespace

std::span<const TServerMethodEntry> ServerMethodsUsersEntries() { return Entries; }

std::string TodayAsRecordDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &local);
  return text;
}

ordered_json TDModData::GetOptionalVisibilities() {
  auto q = GetQuery("select * from visibilities", &FDConnReferentiel());
  ordered_json rows = ordered_json::array();
  int flags = 0;
  while (q.Step()) {
    ordered_json row = ordered_json::object();
    flags = 0;
    for (int i = 0; i < q.ColumnCount(); ++i) {
      const std::string name = q.ColumnName(i);
      if (name == "id") continue;
      if (name == "lens_id") {
        row[name] = q.Int(i);
        continue;
      }
      row[name] = !q.IsNull(i) && q.Int(i) != 0;
      ++flags;
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty())
    for (int i = 0; i < q.ColumnCount(); ++i)
      if (q.ColumnName(i) != "id" && q.ColumnName(i) != "lens_id") ++flags;
  return ordered_json{{"visibilities", std::move(rows)}, {"Nombre", flags}};
}

ordered_json TDModData::TableStructure(const std::string& Tablename) {
  try {
    // The name travels as one quoted identifier: it can name a table and nothing else.
    if (Tablename.find('\0') != std::string::npos) return ordered_json::object();
    std::string quoted;
    for (char c : Tablename) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    auto q = GetQuery("SELECT * from \"" + quoted + "\" limit 1");
    ordered_json fields = ordered_json::array();
    for (int i = 0; i < q.ColumnCount(); ++i) {
      const std::string column = q.ColumnName(i);
      int notNull = 0, primaryKey = 0, autoIncrement = 0;
      const char* decl = nullptr;
      const char* collation = nullptr;
      if (sqlite3_table_column_metadata(FDConnection1().Handle(), nullptr, Tablename.c_str(), column.c_str(), &decl,
                                        &collation, &notNull, &primaryKey, &autoIncrement) != SQLITE_OK)
        autoIncrement = 0;
      const auto [type, size] = FieldTypeAndSize(q.ColumnDeclType(i), autoIncrement != 0);
      fields.push_back(ordered_json{{"FieldName", column}, {"FieldType", type}, {"DataSize", size}});
    }
    return fields;
  } catch (const std::exception&) {
    return ordered_json::object();
  }
}

namespace {

// A missing "id" fails the call itself; an "id" that is no integer is refused in the answer, as any other member.
void RequireIdMember(const ordered_json& Object) {
  if (!Object.is_object() || !Object.contains("id")) throw std::runtime_error("the member id is missing");
}

}  // namespace

ordered_json TDModData::InsertOrUpdateUser(const ordered_json& User) {
  RequireIdMember(User);
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    const int64_t id = JSONRequiredInteger(User, "id");
    std::vector<TSQLValue> values;
    for (auto m : UserMembers) values.emplace_back(JSONOptionalText(User, m));
    if (id == 0) {
      std::string marks;
      for (size_t i = 0; i < UserMembers.size(); ++i) marks += i ? ", ?" : "?";
      FDConnection1().Execute("INSERT INTO advisors (" + UserColumns(", ", "") + ") VALUES (" + marks + ")", values);
      answer["user_id"] = LastInsertId("advisors");
    } else {
      values.emplace_back(id);
      FDConnection1().Execute("UPDATE advisors SET " + UserColumns(", ", " = ?") + " WHERE advisor_id = ?", values);
      answer["user_id"] = id;
    }
  });
  return answer;
}

void TDModData::DeleteUser(int64_t UserID) {
  FDConnection1().Execute("DELETE FROM advisors WHERE advisor_id = ?", {UserID});
}

ordered_json TDModData::UserData(int64_t UserID) {
  ordered_json answer{{"ID", UserID}};
  auto q = GetQuery("SELECT " + UserColumns(", ", "") + " FROM advisors WHERE advisor_id = ?");
  q.Bind(1, UserID);
  if (q.Step())
    for (size_t i = 0; i < UserMembers.size(); ++i)
      answer[std::string(UserMembers[i])] = TextOrEmpty(q, static_cast<int>(i));
  return answer;
}

ordered_json TDModData::GetListUsers() {
  auto q = GetQuery(
      "SELECT advisor_id, advisor_lastname, advisor_firstname, advisor_phone FROM advisors "
      "ORDER BY lower(advisor_lastname), lower(advisor_firstname), advisor_phone");
  ordered_json users = ordered_json::array();
  while (q.Step()) users.push_back(ordered_json{{"id", q.Int(0)}, {"Fullname", DisplayName(q, 1, 2, 3)}});
  return ordered_json{{"users", std::move(users)}};
}

ordered_json TDModData::UsersLike(const ordered_json& Infos) {
  const std::string first = JSONRequiredText(Infos, "Firstname");
  const std::string phone = JSONRequiredText(Infos, "Phone");
  const std::string last = JSONRequiredText(Infos, "Lastname");
  const std::string account = JSONRequiredText(Infos, "Account");
  // An empty account or phone is no criterion: it would match every practitioner who has none either.
  auto q = GetQuery(
      "SELECT advisor_id FROM advisors WHERE :a <> '' AND advisor_account_number = :a "
      "UNION "
      "SELECT advisor_id FROM advisors WHERE (advisor_lastname = :l AND advisor_firstname = :f) "
      "OR (:p <> '' AND advisor_phone = :p) "
      "ORDER BY 1");
  q.Bind(":a", account).Bind(":l", last).Bind(":f", first).Bind(":p", phone);
  ordered_json ids = ordered_json::array();
  while (q.Step()) ids.push_back(ordered_json{{"advisor_id", q.Int(0)}});
  return ordered_json{{"advisors_id", std::move(ids)}};
}

ordered_json TDModData::UsersFromAccountNumber(const ordered_json& AccountNumber) {
  const std::string account = JSONRequiredText(AccountNumber, "AccountNumber");
  // As in UsersLike, an empty account number names nobody.
  auto q =
      GetQuery("SELECT advisor_id FROM advisors WHERE :a <> '' AND advisor_account_number = :a ORDER BY advisor_id");
  q.Bind(":a", account);
  ordered_json ids = ordered_json::array();
  while (q.Step()) ids.push_back(q.Int(0));
  return ordered_json{{"advisors_id", std::move(ids)}};
}

ordered_json TDModData::ExistWearer(const ordered_json& Infos) {
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    const std::string last = JSONRequiredText(Infos, "Lastname");
    const std::string first = JSONRequiredText(Infos, "Firstname");
    answer["exist"] =
        FDConnection1().QueryInt("SELECT count(*) FROM wearers WHERE wearer_firstname = ? AND wearer_lastname = ?",
                                 {first, last}) > 0;
  });
  return answer;
}

ordered_json TDModData::InsertOrUpdateWearer(const ordered_json& Wearer) {
  RequireIdMember(Wearer);
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
    const int64_t id = JSONRequiredInteger(Wearer, "id");
    const std::vector<TSQLValue> texts{
        JSONOptionalText(Wearer, "wearer_firstname"), JSONOptionalText(Wearer, "wearer_lastname"),
        JSONOptionalText(Wearer, "wearer_birthdate"), JSONOptionalText(Wearer, "wearer_notes")};
    if (id != 0) {
      auto values = texts;
      values.emplace_back(id);
      FDConnection1().Execute(
          "UPDATE wearers SET wearer_firstname = ?, wearer_lastname = ?, wearer_birthdate = ?, wearer_notes = ? "
          "WHERE wearer_id = ?",
          values);
      answer["wearer_id"] = id;
    } else {
      std::vector<TSQLValue> values{JSONRequiredInteger(Wearer, "advisor_id")};
      values.insert(values.end(), texts.begin(), texts.end());
      FDConnection1().Execute(
          "INSERT INTO wearers (advisor_id, wearer_firstname, wearer_lastname, wearer_birthdate, wearer_notes) "
          "VALUES (?, ?, ?, ?, ?)",
          values);
      answer["wearer_id"] = LastInsertId("wearers");
    }
  });
  return answer;
}

void TDModData::DeleteWearer(int64_t WearerID) {
  FDConnection1().Execute("DELETE FROM wearers WHERE wearer_id = ?", {WearerID});
}

ordered_json TDModData::WearerData(int64_t WearerID) {
  ordered_json answer{{"id", WearerID}};
  auto q = GetQuery(
      "SELECT wearer_firstname, wearer_lastname, wearer_birthdate, wearer_notes, advisor_id FROM wearers "
      "WHERE wearer_id = ?");
  q.Bind(1, WearerID);
  if (q.Step()) {
    for (int i = 0; i < 4; ++i) answer[q.ColumnName(i)] = TextOrEmpty(q, i);
    answer["advisor_id"] = q.Int(4);
  }
  return answer;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitsValue(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// The text starts like an ISO date: "dddd-dd-dd".
bool StartsLikeIsoDate(std::string_view stored) {
  if (stored.size() < 10 || stored[4] != '-' || stored[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(stored[i])) return false;
  return true;
}

// A plain ISO date of a real day ("2001-02-03") as day/month/year; false for any other text.
bool PlainIsoDateShown(std::string_view stored, char (&shown)[10]) {
  if (stored.size() != 10 || !StartsLikeIsoDate(stored)) return false;
  const int year = DigitsValue(stored.substr(0, 4));
  const int month = DigitsValue(stored.substr(5, 2));
  const int day = DigitsValue(stored.substr(8, 2));
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > Days[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  const char out[10] = {stored[8], stored[9], '/',       stored[5], stored[6],
                        '/',       stored[0], stored[1], stored[2], stored[3]};
  std::copy(std::begin(out), std::end(out), shown);
  return true;
}

}  // namespace

std::string TDModData::ShownBirthDate(const std::string& Stored) {
  // A birth date is shown as day/month/year when it is stored as an ISO date; any other text as stored. The plain
  // form of a real date is turned here; any other text starting like an ISO date goes through SQLite's strftime,
  // which reads times and normalises days beyond the month's end.
  if (!StartsLikeIsoDate(Stored)) return Stored;
  if (char shown[10]; PlainIsoDateShown(Stored, shown)) return std::string(shown, sizeof shown);
  const TSQLValue shown = FDConnection1().QueryValue("SELECT strftime('%d/%m/%Y', ?)", {Stored});
  if (const auto* text = std::get_if<std::string>(&shown)) return *text;
  return Stored;
}

std::string TDModData::GetWearersList(int64_t UserId) {
  try {
    // A commit of another connection (a tool on the file) moves the data version; this connection's own
    // changes reach the kept lists through the row hook.
    int64_t version = -1;
    if (auto q = GetQuery("PRAGMA data_version"); q.Step()) version = q.Int(0);
    if (version != FWearersListsVersion) {
      FWearersLists.clear();
      FWearersListsVersion = version;
    }
    if (const auto kept = FWearersLists.find(UserId); kept != FWearersLists.end()) return kept->second;
    std::string text = WriteWearersList(UserId);
    // Any id may be asked for: the lists kept stay few.
    constexpr size_t KeptLists = 64;
    if (FWearersLists.size() >= KeptLists) FWearersLists.clear();
    FWearersLists.emplace(UserId, text);
    return text;
  } catch (const std::exception& e) {
    return ordered_json{{"error", e.what()}}.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  }
}

std::string TDModData::WriteWearersList(int64_t UserId) {
  // The list is the practitioner's most used screen: its text is written straight from the rows, in the order of
  // the display name "last first (phone)", then the wearer's lower-cased last and first names (NULL first, as
  // SQL orders them), then the wearer's id. The index idx_wearers_list holds each practitioner's wearers in that
  // order with the columns the list shows, so the rows come sorted and are written as they come.
  struct TAdvisor {
    int64_t Id;
    std::string Name;  // the display name
    std::string Head;  // the row's first members: {"user_id":...,"user_name":"..."
  };
  std::vector<TAdvisor> advisors;
  {
    auto q = GetQuery(
        "SELECT advisor_id, advisor_lastname, advisor_firstname, advisor_phone FROM advisors "
        "WHERE :u = 0 OR advisor_id = :u");
    q.Bind(":u", UserId);
    char id[24];
    while (q.Step()) {
      TAdvisor a{q.Int(0), DisplayName(q, 1, 2, 3), R"({"user_id":)"};
      a.Head.append(id, std::to_chars(id, id + sizeof id, a.Id).ptr);
      a.Head += R"(,"user_name":)";
      RestAppendJsonString(a.Head, a.Name);
      advisors.push_back(std::move(a));
    }
  }
  std::sort(advisors.begin(), advisors.end(), [](const TAdvisor& a, const TAdvisor& b) { return a.Name < b.Name; });

  std::string out;
  out.reserve(FWearersListBytes);
  out += R"({"wearers":[)";
  bool firstRow = true;
  // One row: columns 1 to 4 of q are the wearer's id, first name, last name and birth date.
  auto write = [&](const std::string& head, const TSQLiteStatement& q) {
    // A NULL text has no pointer: one call per column tells both.
    const std::string_view first = q.TextView(2), last = q.TextView(3), birth = q.TextView(4);
    char id[24];
    const std::string_view idText(id, static_cast<size_t>(std::to_chars(id, id + sizeof id, q.Int(1)).ptr - id));
    char shown[10];
    const bool plainDate = PlainIsoDateShown(birth, shown);
    const std::string_view comma = firstRow ? ""sv : ","sv;
    firstRow = false;
    if (plainDate && RestJsonStringIsVerbatim(first) && RestJsonStringIsVerbatim(last)) {
      // The common row (names written as they are, a plain ISO birth date) takes one resize of the answer.
      constexpr std::string_view Id = R"(,"wearer_id":)", First = R"(,"wearer_firstname":")",
                                 Last = R"(","wearer_lastname":")", Birth = R"(","wearer_birthdate":")", End = R"("})";
      const std::string_view date(shown, sizeof shown);
      const std::array<std::string_view, 11> parts{comma, head, Id, idText, First, first, Last, last, Birth, date, End};
      const size_t at = out.size();
      size_t size = at;
      for (const auto part : parts) size += part.size();
      out.resize(size);
      char* to = out.data() + at;
      for (const auto part : parts) to = std::copy(part.begin(), part.end(), to);
      return;
    }
    out += comma;
    out += head;
    out += R"(,"wearer_id":)"sv;
    out += idText;
    out += R"(,"wearer_firstname":)"sv;
    RestAppendJsonString(out, first);
    out += R"(,"wearer_lastname":)"sv;
    RestAppendJsonString(out, last);
    out += R"(,"wearer_birthdate":)"sv;
    RestAppendJsonString(out, plainDate ? std::string(shown, sizeof shown) : ShownBirthDate(std::string(birth)));
    out += '}';
  };
  constexpr std::string_view OneAdvisor =
      "SELECT advisor_id, wearer_id, wearer_firstname, wearer_lastname, wearer_birthdate FROM wearers "
      "WHERE advisor_id = ? ORDER BY lower(wearer_lastname), lower(wearer_firstname), wearer_id";
  constexpr std::string_view SomeAdvisors =
      "SELECT advisor_id, wearer_id, wearer_firstname, wearer_lastname, wearer_birthdate FROM wearers "
      "WHERE advisor_id IN (SELECT value FROM json_each(?)) "
      "ORDER BY lower(wearer_lastname), lower(wearer_firstname), wearer_id";
  for (size_t group = 0; group < advisors.size();) {
    size_t end = group + 1;
    while (end < advisors.size() && advisors[end].Name == advisors[group].Name) ++end;
    if (end - group == 1) {
      auto q = GetQuery(OneAdvisor);
      q.Bind(1, advisors[group].Id);
      while (q.Step()) write(advisors[group].Head, q);
    } else {
      // Practitioners of the same display name: their wearers come in one order, merged by SQLite.
      std::string ids = "[";
      for (size_t i = group; i < end; ++i) ids += (i > group ? "," : "") + std::to_string(advisors[i].Id);
      ids += ']';
      auto q = GetQuery(SomeAdvisors);
      q.Bind(1, ids);
      while (q.Step()) {
        const int64_t advisor = q.Int(0);
        const auto a =
            std::find_if(advisors.begin() + static_cast<long>(group), advisors.begin() + static_cast<long>(end),
                         [&](const TAdvisor& x) { return x.Id == advisor; });
        write(a->Head, q);
      }
    }
    group = end;
  }
  out += "]}";
  FWearersListBytes = out.size() + 64;  // room for the envelope the answer puts around it (EncodeRestResultText)
  return out;
}

ordered_json TDModData::WearersLike(const ordered_json& Infos) {
  const std::string birth = JSONRequiredText(Infos, "Birthdate");
  const std::string last = JSONRequiredText(Infos, "Lastname");
  const std::string first = JSONRequiredText(Infos, "Firstname");
  auto q = GetQuery(
      "SELECT wearer_id, advisor_id FROM wearers WHERE lower(wearer_firstname) = lower(:f) "
      "AND lower(wearer_lastname) = lower(:l) AND (:b = '' OR wearer_birthdate = :b) ORDER BY wearer_id");
  q.Bind(":f", first).Bind(":l", last).Bind(":b", birth);
  ordered_json list = ordered_json::array();
  while (q.Step()) list.push_back(ordered_json{{"wearer_id", q.Int(0)}, {"advisor_id", q.Int(1)}});
  return ordered_json{{"wearers_list", std::move(list)}};
}

ordered_json TDModData::WearersLikeList(const ordered_json& Infos) {
  const std::string last = JSONRequiredText(Infos, "Lastname");
  const std::string first = JSONRequiredText(Infos, "Firstname");
  // SQLite refuses LIKE patterns beyond 50,000 bytes (escaped wildcards count twice); a name whose pattern is
  // that long is compared as the same prefix directly.
  constexpr size_t LikeLimit = 40000;
  const std::string lastPattern = PrefixPattern(last), firstPattern = PrefixPattern(first);
  auto begins = [](std::string_view column, std::string_view parameter, const std::string& pattern) {
    return pattern.size() < LikeLimit
               ? "lower(" + std::string(column) + ") LIKE " + std::string(parameter) + " ESCAPE '\\'"
               : "substr(lower(" + std::string(column) + "), 1, length(" + std::string(parameter) +
                     ")) = " + std::string(parameter);
  };
  auto q = GetQuery("SELECT wearer_id, wearer_firstname, wearer_lastname FROM wearers WHERE " +
                    begins("wearer_lastname", ":l", lastPattern) + " AND (" +
                    begins("wearer_firstname", ":f", firstPattern) + " OR wearer_firstname = '') ORDER BY wearer_id");
  auto pattern = [](const std::string& typed, const std::string& pattern) {
    return pattern.size() < LikeLimit ? pattern : LowerAscii(typed);
  };
  q.Bind(":l", pattern(last, lastPattern)).Bind(":f", pattern(first, firstPattern));
  ordered_json list = ordered_json::array();
  while (q.Step())
    list.push_back(ordered_json{{"id", q.Int(0)}, {"Firstname", TextOrEmpty(q, 1)}, {"Lastname", TextOrEmpty(q, 2)}});
  return ordered_json{{"wearers_list", std::move(list)}};
}
