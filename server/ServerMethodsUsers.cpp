// Server methods of the installation, the practitioners and the wearers.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>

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

ordered_json TDModData::InsertOrUpdateUser(const ordered_json& User) {
  const int64_t id = JSONRequiredInteger(User, "id");
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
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
  const int64_t id = JSONRequiredInteger(Wearer, "id");
  ordered_json answer = ordered_json::object();
  CatchIntoError(answer, "", [&] {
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

// The first eight bytes of a text as one number that orders as the bytes do (shorter texts padded with zeros): most
// comparisons of two names end on it.
uint64_t OrderPrefix(std::string_view text) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) key = key << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return key;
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
  // The list is the practitioner's most used screen: its text is written straight from the rows, in the order of
  // the display name "last first (phone)", then the wearer's lower-cased last and first names (NULL first, as
  // SQL orders them), then the wearer's id.
  try {
    struct TAdvisor {
      int64_t Id;
      std::string Name;  // the display name
      size_t Rank = 0;   // its place in the order of display names; equal names share it
    };
    std::vector<TAdvisor> advisors;
    {
      auto q = GetQuery("SELECT advisor_id, advisor_lastname, advisor_firstname, advisor_phone FROM advisors");
      while (q.Step()) advisors.push_back({q.Int(0), DisplayName(q, 1, 2, 3)});
    }
    std::vector<size_t> byName(advisors.size());
    for (size_t i = 0; i < byName.size(); ++i) byName[i] = i;
    std::sort(byName.begin(), byName.end(), [&](size_t a, size_t b) { return advisors[a].Name < advisors[b].Name; });
    for (size_t k = 1; k < byName.size(); ++k)
      advisors[byName[k]].Rank =
          advisors[byName[k - 1]].Rank + (advisors[byName[k]].Name == advisors[byName[k - 1]].Name ? 0 : 1);
    std::unordered_map<int64_t, size_t> advisorOf;
    for (size_t i = 0; i < advisors.size(); ++i) advisorOf.emplace(advisors[i].Id, i);

    // Each row keeps its sort keys and its JSON members after "user_name" in one text, so that reading, sorting
    // and writing 10,000 rows allocate next to nothing.
    struct TSpan {
      uint32_t At = 0, Size = 0;
    };
    struct TWearer {
      uint64_t FirstPrefix;
      int64_t Id;
      uint32_t Advisor;
      bool FirstNull;
      TSpan LastKey, FirstKey;  // lower-cased
      TSpan Members;
    };
    std::string texts;
    texts.reserve(FWearersListTexts);
    auto append = [&](std::string_view text) {
      const TSpan span{static_cast<uint32_t>(texts.size()), static_cast<uint32_t>(text.size())};
      texts.append(text);
      return span;
    };
    auto appendLower = [&](std::string_view text) {
      const TSpan span = append(text);
      for (char& c : std::span(texts).subspan(span.At, span.Size))
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return span;
    };
    char number[24];
    auto appendInteger = [&](std::string& out, int64_t n) {
      const auto end = std::to_chars(number, number + sizeof number, n).ptr;
      out.append(number, end);
    };
    auto view = [&](TSpan s) { return std::string_view(texts).substr(s.At, s.Size); };
    std::vector<TWearer> wearers;
    // Sorting moves these small keys, not the rows; most comparisons end on their first two members.
    struct TOrderKey {
      uint64_t Order;  // the practitioner's rank, then 0 for a NULL last name (NULL orders first), else 1
      uint64_t LastPrefix;
      uint32_t Row;
    };
    std::vector<TOrderKey> keys;
    wearers.reserve(FWearersListRows);
    keys.reserve(FWearersListRows);
    {
      // The whole practice is read without a condition to test on each row.
      constexpr std::string_view Columns =
          "SELECT advisor_id, wearer_id, wearer_firstname, wearer_lastname, wearer_birthdate FROM wearers";
      auto q = UserId == 0 ? GetQuery(Columns) : GetQuery(std::string(Columns) + " WHERE advisor_id = ?");
      if (UserId != 0) q.Bind(1, UserId);
      while (q.Step()) {
        if (q.IsNull(0)) continue;
        const auto advisor = advisorOf.find(q.Int(0));
        if (advisor == advisorOf.end()) continue;  // only wearers of a practitioner that exists
        if (texts.size() > std::numeric_limits<uint32_t>::max() / 2)
          throw std::length_error("the list of wearers is too long");
        // A NULL text has no pointer: one call per column tells both.
        const std::string_view first = q.TextView(2), last = q.TextView(3), birth = q.TextView(4);
        const bool lastNull = last.data() == nullptr;
        TWearer w{};
        w.Id = q.Int(1);
        w.Advisor = static_cast<uint32_t>(advisor->second);
        w.FirstNull = first.data() == nullptr;
        char id[24];
        const std::string_view idText(id, static_cast<size_t>(std::to_chars(id, id + sizeof id, w.Id).ptr - id));
        char shown[10];
        const bool plainDate = PlainIsoDateShown(birth, shown);
        auto put = [](char* to, std::string_view text) { return std::copy(text.begin(), text.end(), to); };
        size_t at;
        if (plainDate && RestJsonStringIsVerbatim(first) && RestJsonStringIsVerbatim(last)) {
          // The common row (names written as they are, a plain ISO birth date) takes one resize of the buffer.
          constexpr std::string_view Id = R"(,"wearer_id":)", First = R"(,"wearer_firstname":")",
                                     Last = R"(","wearer_lastname":")", Birth = R"(","wearer_birthdate":")",
                                     End = R"("})";
          const size_t keysAt = texts.size();
          at = keysAt + last.size() + first.size();
          texts.resize(at + Id.size() + idText.size() + First.size() + first.size() + Last.size() + last.size() +
                       Birth.size() + sizeof shown + End.size());
          char* to = texts.data() + keysAt;
          for (std::string_view name : {last, first})
            to = std::transform(name.begin(), name.end(), to,
                                [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
          w.LastKey = {static_cast<uint32_t>(keysAt), static_cast<uint32_t>(last.size())};
          w.FirstKey = {static_cast<uint32_t>(keysAt + last.size()), static_cast<uint32_t>(first.size())};
          for (std::string_view part :
               {Id, idText, First, first, Last, last, Birth, std::string_view(shown, sizeof shown), End})
            to = put(to, part);
        } else {
          if (!lastNull) w.LastKey = appendLower(last);
          if (!w.FirstNull) w.FirstKey = appendLower(first);
          at = texts.size();
          texts += R"(,"wearer_id":)"sv;
          texts += idText;
          texts += R"(,"wearer_firstname":)"sv;
          RestAppendJsonString(texts, first);
          texts += R"(,"wearer_lastname":)"sv;
          RestAppendJsonString(texts, last);
          texts += R"(,"wearer_birthdate":)"sv;
          RestAppendJsonString(texts,
                               plainDate ? std::string(shown, sizeof shown) : ShownBirthDate(std::string(birth)));
          texts += '}';
        }
        keys.push_back({static_cast<uint64_t>(advisors[advisor->second].Rank) << 1 | (lastNull ? 0u : 1u),
                        OrderPrefix(view(w.LastKey)), static_cast<uint32_t>(wearers.size())});
        w.FirstPrefix = OrderPrefix(view(w.FirstKey));
        w.Members = {static_cast<uint32_t>(at), static_cast<uint32_t>(texts.size() - at)};
        wearers.push_back(w);
      }
    }
    FWearersListRows = wearers.size();
    FWearersListTexts = texts.size();
    std::sort(keys.begin(), keys.end(), [&](const TOrderKey& x, const TOrderKey& y) {
      if (x.Order != y.Order) return x.Order < y.Order;
      if (x.LastPrefix != y.LastPrefix) return x.LastPrefix < y.LastPrefix;
      const TWearer &a = wearers[x.Row], &b = wearers[y.Row];
      if (const int c = view(a.LastKey).compare(view(b.LastKey)); c != 0) return c < 0;
      if (a.FirstNull != b.FirstNull) return a.FirstNull;
      if (a.FirstPrefix != b.FirstPrefix) return a.FirstPrefix < b.FirstPrefix;
      if (const int c = view(a.FirstKey).compare(view(b.FirstKey)); c != 0) return c < 0;
      return a.Id < b.Id;
    });

    // Each practitioner's members, written once.
    std::vector<std::string> heads(advisors.size());
    for (size_t i = 0; i < advisors.size(); ++i) {
      heads[i] = R"({"user_id":)";
      appendInteger(heads[i], advisors[i].Id);
      heads[i] += R"(,"user_name":)";
      RestAppendJsonString(heads[i], advisors[i].Name);
    }
    size_t size = 64;
    for (const auto& w : wearers) size += 1 + heads[w.Advisor].size() + w.Members.Size;
    std::string out;
    // Room for the envelope the answer puts around the rows too (EncodeRestResultText).
    out.reserve(size);
    out += R"({"wearers":[)";
    for (size_t i = 0; i < keys.size(); ++i) {
      const TWearer& w = wearers[keys[i].Row];
      if (i) out += ',';
      out += heads[w.Advisor];
      out += view(w.Members);
    }
    out += "]}";
    return out;
  } catch (const std::exception& e) {
    return ordered_json{{"error", e.what()}}.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  }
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
