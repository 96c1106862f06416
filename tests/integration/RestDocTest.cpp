// docs/rest.md stays true: its method table is the table of rest/, and its examples, run in order against a
// fresh server, give the answers it shows.
#include <ctime>

#include "ServerMethodsFixture.h"
#include "TextHelpers.h"

using nlohmann::ordered_json;

namespace {

// Reads the method table and the request and answer examples out of docs/rest.md and holds them
// against the running code. ReadDoc parses the file into a TDoc. One test compares the table row
// by row with RestMethods; the other sends the examples to one server and compares each answer
// with Matches. The examples share that server's database, so their order in the document matters:
// a later one may rely on what an earlier one stored.
struct TDocExample {
  std::string Title;
  TRestVerb Verb = rvGet;
  std::string Path, Body;
  // Stands when no "Answer (HTTP ...):" line follows the title.
  int Status = 200;
  std::string Answer;
};

struct TDoc {
  std::vector<std::vector<std::string>> Table;  // rows of the method table, cells trimmed
  std::vector<TDocExample> Examples;
};

// Walks the file line by line, with `example` carrying the title, request and status forward until
// a json block completes it. A file that cannot be opened gives an empty TDoc, which then fails
// the size check against RestMethods.
TDoc ReadDoc() {
  std::ifstream in(std::string(TESSALUNE_SOURCE_DIR) + "/docs/rest.md");
  TDoc doc;
  std::string line;
  bool inTable = false;
  TDocExample example;
  std::string block, fence;
  bool inBlock = false;
  while (std::getline(in, line)) {
    if (inBlock) {
      if (line == "```") {
        inBlock = false;
        if (fence == "http") {
          const auto eol = block.find('\n');
          const std::string first = block.substr(0, eol);
          example.Verb = first.starts_with("POST ") ? rvPost : rvGet;
          example.Path = first.substr(first.find(' ') + 1);
          example.Body = eol == std::string::npos ? "" : block.substr(eol + 1);
          // Each block line was stored with a newline added, so the last one is dropped to give
          // the body exactly as written.
          if (!example.Body.empty() && example.Body.back() == '\n') example.Body.pop_back();
        } else if (fence == "json") {
          example.Answer = block;
          // Pushes a copy; title, request and status stay in `example` until the next "### "
          // heading resets them.
          doc.Examples.push_back(example);
        }
        continue;
      }
      block += line + "\n";
      continue;
    }
    if (line.starts_with("```")) {
      inBlock = true;
      fence = line.substr(3);
      block.clear();
      continue;
    }
    if (line.starts_with("| # | method |")) {
      inTable = true;
      continue;
    }
    if (inTable) {
      // The line that ends the table still falls through to the checks below, so it may itself be
      // a heading.
      if (!line.starts_with("|")) {
        inTable = false;
      } else if (!line.starts_with("|---")) {
        std::vector<std::string> cells;
        // Dropping the leading bar makes the number cell 0; the closing bar adds no empty cell, so
        // "| 1 | A | GET | none | B |" gives five.
        std::stringstream s(line.substr(1));
        std::string cell;
        while (std::getline(s, cell, '|')) cells.push_back(Trim(cell));
        doc.Table.push_back(cells);
      }
    }
    if (line.starts_with("### ")) {
      example = TDocExample{};
      example.Title = line.substr(4);
    }
    // The prefix is 13 characters long and stoi stops at the bracket: "Answer (HTTP 404):" gives
    // 404.
    if (line.starts_with("Answer (HTTP ") && line.ends_with("):")) example.Status = std::stoi(line.substr(13));
  }
  return doc;
}

std::string ArgumentsText(const TRestMethod& m) {
  if (m.Arguments.empty()) return "none";
  std::string out;
  for (const auto& a : m.Arguments)
    out += (out.empty() ? "" : ", ") + std::string(a.Name) + ": " + std::string(RestKindName(a.Kind));
  return out;
}

// The documented answer matches the live one; "..." ends an array whose further elements are not shown, and a
// member "..." marks an object of which only the members shown are compared.
bool Matches(const ordered_json& doc, const ordered_json& live, std::string& where) {
  if (doc.is_object() && doc.contains("...")) {
    if (!live.is_object()) return false;
    for (const auto& [k, v] : doc.items()) {
      if (k == "...") continue;
      // The path grows from the inside out as calls return: "id." becomes "0.id." and then
      // "records.0.id.".
      if (!live.contains(k) || !Matches(v, live[k], where)) return where = k + "." + where, false;
    }
    return true;
  }
  if (doc.is_object()) {
    // Equal sizes keep both iterators in range; they advance together, so member order counts
    // here, unlike in the "..." case above.
    if (!live.is_object() || doc.size() != live.size()) return false;
    auto l = live.begin();
    for (auto d = doc.begin(); d != doc.end(); ++d, ++l)
      if (d.key() != l.key() || !Matches(d.value(), l.value(), where)) return where = d.key() + "." + where, false;
    return true;
  }
  if (doc.is_array() && !doc.empty() && doc.back() == "...") {
    // The marker itself is not counted: [1, "..."] accepts [1] as well as [1, 2, 3].
    if (!live.is_array() || live.size() < doc.size() - 1) return false;
    for (size_t i = 0; i + 1 < doc.size(); ++i)
      if (!Matches(doc[i], live[i], where)) return where = std::to_string(i) + "." + where, false;
    return true;
  }
  if (doc.is_array()) {
    if (!live.is_array() || doc.size() != live.size()) return false;
    for (size_t i = 0; i < doc.size(); ++i)
      if (!Matches(doc[i], live[i], where)) return where = std::to_string(i) + "." + where, false;
    return true;
  }
  return doc == live;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &local);
  return text;
}

}  // namespace

TEST(RestDocTest, MethodTableIsTheTableOfRest) {
  const TDoc doc = ReadDoc();
  const auto methods = RestMethods();
  ASSERT_EQ(doc.Table.size(), methods.size());
  for (size_t i = 0; i < methods.size(); ++i) {
    const auto& m = methods[i];
    const auto& row = doc.Table[i];
    SCOPED_TRACE(std::string(m.Name));
    // Guards row[4]; further cells are allowed and not compared.
    ASSERT_GE(row.size(), 5u);
    EXPECT_EQ(row[0], std::to_string(m.Number));
    EXPECT_EQ(row[1], m.Name);
    EXPECT_EQ(row[2], m.Verb == rvGet ? "GET" : "POST");
    EXPECT_EQ(row[3], ArgumentsText(m));
    EXPECT_EQ(row[4], RestKindName(m.Result));
  }
}

TEST(RestDocTest, ExamplesAreWhatTheServerAnswers) {
  const TDoc doc = ReadDoc();
  std::set<std::string> shown;
  TRunningServer server;
  ASSERT_TRUE(server.Start()) << server.Failure;
  const std::string today = Today();
  for (const auto& e : doc.Examples) {
    SCOPED_TRACE(e.Title);
    // The request is one the client codec would send: decoding it names the method of the title.
    TRestCall call;
    ASSERT_NO_THROW(call = DecodeRestRequest(e.Verb, e.Path, e.Body));
    // Compares just the length of the method name, so the title may go on after it.
    EXPECT_EQ(e.Title.substr(e.Title.find(' ') + 1).substr(0, call.Method->Name.size()), call.Method->Name);
    EXPECT_EQ(e.Title.substr(0, e.Title.find(' ')), std::to_string(call.Method->Number));
    EXPECT_EQ(EncodeRestRequest(*call.Method, call.Arguments).Path, e.Path);
    shown.insert(std::string(call.Method->Name));

    const auto answer = server.Client->RawPath(e.Verb, e.Path, e.Body);
    EXPECT_EQ(answer.Status, e.Status) << answer.Body.substr(0, 400);
    ordered_json documented, live;
    ASSERT_NO_THROW(documented = ordered_json::parse(e.Answer));
    ASSERT_NO_THROW(live = ordered_json::parse(answer.Body));
    // The version text itself is not compared, just that it is a string.
    if (call.Method->Name == "Version") {
      EXPECT_TRUE(DecodeRestAnswer(*call.Method, answer.Status, answer.Body)->is_string());
      continue;
    }
    // Dates of the day the examples were written stand for today's.
    std::string body = answer.Body;
    const std::string written = "16/12/2026";
    for (size_t p = 0; (p = body.find(today, p)) != std::string::npos; p += written.size())
      body.replace(p, today.size(), written);
    live = ordered_json::parse(body);
    std::string where;
    EXPECT_TRUE(Matches(documented, live, where)) << "at " << where << "\nlive: " << live.dump().substr(0, 2000);
    if (e.Status == 200) {
      EXPECT_NO_THROW((void)DecodeRestAnswer(*call.Method, answer.Status, answer.Body));
    }
  }
  // A method added to RestMethods without an example in the document fails here.
  for (const auto& m : RestMethods()) EXPECT_TRUE(shown.count(std::string(m.Name))) << m.Name << " has no example";
}
