/*
 * Checks how method calls become HTTP requests and how answers become results again, by calling
 * the envelope functions directly with no server in between. The method table comes first, since
 * encoding and decoding both work from its entries. One list of cases then goes through both
 * directions, and separate tests hold the refusals: a status for a bad request,
 * std::invalid_argument for arguments that do not fit. The last tests cover duplicate members,
 * result and error bodies, and the percent coding of path segments.
 */
#include <gtest/gtest.h>

#include <set>

#include "RestEnvelope.h"

using nlohmann::ordered_json;

namespace {

// One call beside its exact wire form. The same case is encoded and decoded, so Path and Body must
// be written just as the encoder writes them, down to the order of members.
struct CodecCase {
  std::string_view Method;
  std::vector<ordered_json> Arguments;
  TRestVerb Verb;
  std::string Path;  // after the prefix
  std::string Body;
};

// Plain arguments become path segments, and a slash inside one is written %2F so that it does not
// split the segment. A JSON argument moves to the body and the method name is then quoted with
// %22. When another argument follows the JSON one, both go into _parameters: 9, {"comment":"c"},
// true gives the path ending /9 and a body holding the last two.
std::vector<CodecCase> CodecCases() {
  return {
      {"Version", {}, rvGet, "Version", ""},
      {"GetWearerRecord", {12, -1}, rvGet, "GetWearerRecord/12/-1", ""},
      {"LockRecord", {7, 3}, rvGet, "LockRecord/7/3", ""},
      {"TableStructure", {"eyes"}, rvGet, "TableStructure/eyes", ""},
      {"TableStructure", {"a b/\"é%"}, rvGet, "TableStructure/a%20b%2F%22%C3%A9%25", ""},
      {"SetWearerRecord",
       {ordered_json{{"record_id", 0}, {"og", {{"eye_id", 0}}}}},
       rvPost,
       "%22SetWearerRecord%22",
       R"({"record_id":0,"og":{"eye_id":0}})"},
      {"UpdateRecordNotes", {5, ordered_json{{"notes", "x"}}}, rvPost, "%22UpdateRecordNotes%22/5", R"({"notes":"x"})"},
      {"FullRecordForExport",
       {9, ordered_json{{"comment", "c"}}, true},
       rvPost,
       "%22FullRecordForExport%22/9",
       R"({"_parameters":[{"comment":"c"},true]})"},
      {"UsersFromAccountNumber",
       {ordered_json{{"AccountNumber", "A1"}}},
       rvPost,
       "%22UsersFromAccountNumber%22",
       R"({"AccountNumber":"A1"})"},
  };
}

}  // namespace

TEST(RestMethods, TableHoldsTheFortyMethodsOnce) {
  const auto methods = RestMethods();
  ASSERT_EQ(methods.size(), 40u);
  std::set<std::string_view> names;
  for (size_t i = 0; i < methods.size(); ++i) {
    // Numbers follow the position in the table, starting at 1, so an entry put in the middle
    // shifts all those after it.
    EXPECT_EQ(methods[i].Number, static_cast<int>(i + 1));
    EXPECT_TRUE(names.insert(methods[i].Name).second) << methods[i].Name;
    // POST exactly for the methods that carry a JSON argument.
    EXPECT_EQ(methods[i].Verb == rvPost, methods[i].FirstJsonArgument() < methods[i].Arguments.size())
        << methods[i].Name;
    EXPECT_EQ(methods[i].Open, methods[i].Name == "Version") << methods[i].Name;
  }
  int withoutResult = 0;
  for (const auto& m : methods) withoutResult += m.HasResult() ? 0 : 1;
  EXPECT_EQ(withoutResult, 6);
  // Lookup ignores case and gives a pointer to the table entry, or null for an unknown name.
  EXPECT_EQ(FindRestMethod("getwearerrecord"), FindRestMethod("GetWearerRecord"));
  EXPECT_EQ(FindRestMethod("NoSuchMethod"), nullptr);
}

TEST(RestEnvelope, EncodesAndDecodesEveryCase) {
  for (const auto& c : CodecCases()) {
    SCOPED_TRACE(std::string(c.Method));
    const auto& method = RestMethod(c.Method);
    const TRestRequest request = EncodeRestRequest(method, c.Arguments);
    EXPECT_EQ(request.Verb, c.Verb);
    EXPECT_EQ(request.Path, std::string(RestPathPrefix) + c.Path);
    EXPECT_EQ(request.Body, c.Body);
    const TRestCall call = DecodeRestRequest(request.Verb, request.Path, request.Body);
    // Compares addresses: the decoded call must point at the very table entry that RestMethod
    // returned, not at a copy.
    ASSERT_EQ(call.Method, &method);
    EXPECT_EQ(call.Arguments, c.Arguments);
  }
}

TEST(RestEnvelope, DecodingToleratesTrailingSlashQueryAndLiteralQuotes) {
  // The trailing slash must not count as an empty argument, because Version takes none.
  auto call = DecodeRestRequest(rvGet, std::string(RestPathPrefix) + "Version/", "");
  EXPECT_EQ(call.Method->Name, "Version");
  // The query is cut off before the last segment is read as an integer, so "4?x=1" gives 4.
  call = DecodeRestRequest(rvGet, std::string(RestPathPrefix) + "DeleteRecord/4?x=1", "");
  EXPECT_EQ(call.Arguments.at(0), 4);
  call = DecodeRestRequest(rvPost, std::string(RestPathPrefix) + "\"ExistWearer\"", R"({"Lastname":"a"})");
  EXPECT_EQ(call.Method->Name, "ExistWearer");
}

TEST(RestEnvelope, RefusesBrokenRequestsWithTheirStatus) {
  const std::string p(RestPathPrefix);
  struct Bad {
    TRestVerb Verb;
    std::string Target;
    std::string Body;
    int Status;
  };
  // An unknown path or method gives 404, a known method with the wrong verb 405, and arguments
  // that are missing, surplus, of the wrong kind or unreadable 400. In t\xECl the raw byte opens a
  // three-byte UTF-8 sequence that the letter l cannot continue.
  const std::vector<Bad> cases = {
      {rvGet, "/other/Version", "", 404},
      {rvGet, p + "NoSuchMethod", "", 404},
      {rvPost, p + "Version", "", 405},
      {rvGet, p + "%22SetWearerRecord%22", "", 405},
      {rvGet, p + "DeleteRecord", "", 400},
      {rvGet, p + "DeleteRecord/1/2", "", 400},
      {rvGet, p + "DeleteRecord/abc", "", 400},
      {rvGet, p + "DeleteRecord/1.5", "", 400},
      {rvGet, p + "DeleteRecord/%zz", "", 400},
      {rvGet, p + "DeleteRecord/%4", "", 400},
      {rvGet, p + "TableStructure/t%E9", "", 400},  // Latin-1, not UTF-8
      {rvGet, p + "TableStructure/t\xECl", "", 400},
      {rvPost, p + "%22SetWearerRecord%22", "", 400},
      {rvPost, p + "%22SetWearerRecord%22", "{\"a\":", 400},
      {rvPost, p + "%22SetWearerRecord%22", "[1,2]", 400},
      {rvPost, p + "%22FullRecordForExport%22/1", R"({"comment":"c"})", 400},
      {rvPost, p + "%22FullRecordForExport%22/1", R"({"_parameters":[{"comment":"c"}]})", 400},
      {rvPost, p + "%22FullRecordForExport%22/1", R"({"_parameters":[{"comment":"c"},1]})", 400},
      {rvPost, p + "%22UpdateRecordNotes%22", R"({"notes":"x"})", 400},
      // Nested far deeper than any request, with a member after the deep one: refused, not a stack overflow.
      {rvPost, p + "%22SetWearerRecord%22",
       R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"b":1})", 400},
      // More values than any request holds, each of them tiny: refused before they are all built.
      {rvPost, p + "%22SetWearerRecord%22",
       [] {
         // Gives one element more than the limit. The outer value is an array, which alone would
         // earn 400 as [1,2] does above, so 413 shows that the count is enforced before the shape
         // is judged.
         std::string many = "[";
         for (std::size_t i = 0; i < RestRequestValueLimit; ++i) many += "{},";
         return many + "{}]";
       }(),
       413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target + " " + c.Body);
    try {
      (void)DecodeRestRequest(c.Verb, c.Target, c.Body);
      // Records the failure and lets the loop go on to the next case. An exception of a type other
      // than ERestError is not caught here and fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const ERestError& e) {
      EXPECT_EQ(e.Status, c.Status) << e.what();
      EXPECT_STRNE(e.what(), "");
    }
  }
}

TEST(RestEnvelope, EncodingRefusesArgumentsThatDoNotFit) {
  // In turn: an argument too few, text where an integer belongs, and an array where an object
  // belongs.
  EXPECT_THROW((void)EncodeRestRequest(RestMethod("GetWearerRecord"), {12}), std::invalid_argument);
  EXPECT_THROW((void)EncodeRestRequest(RestMethod("GetWearerRecord"), {12, "x"}), std::invalid_argument);
  EXPECT_THROW((void)EncodeRestRequest(RestMethod("SetWearerRecord"), {ordered_json::array()}), std::invalid_argument);
}

TEST(RestEnvelope, DuplicateMembersKeepTheFirstAndAreListed) {
  const auto call = DecodeRestRequest(rvPost, std::string(RestPathPrefix) + "%22SetWearerRecord%22",
                                      R"({"a":1,"o":{"x":1,"x":2},"a":3,"l":[{"x":1},{"x":2}]})");
  EXPECT_EQ(call.Arguments.at(0).dump(), R"({"a":1,"o":{"x":1},"l":[{"x":1},{"x":2}]})");
  // Names are listed in the order the repeats are met, without their path: the inner x closes
  // before the second a arrives. The x in each element of l is no duplicate, since names are
  // compared within one object.
  EXPECT_EQ(call.DuplicateKeys, (std::vector<std::string>{"x", "a"}));
  // The later value of a duplicate is dropped whole, whatever it holds; members after it stay.
  const auto nested = DecodeRestRequest(rvPost, std::string(RestPathPrefix) + "%22SetWearerRecord%22",
                                        R"({"a":1,"a":{"b":[1,{"c":2,"c":3}],"a":[]},"d":[[],{"e":null}],"f":"g"})");
  EXPECT_EQ(nested.Arguments.at(0).dump(), R"({"a":1,"d":[[],{"e":null}],"f":"g"})");
  // The repeated c lies inside the dropped value of a, so it is not reported.
  EXPECT_EQ(nested.DuplicateKeys, (std::vector<std::string>{"a"}));
}

TEST(RestEnvelope, ResultsAndErrorsBothWays) {
  const auto& version = RestMethod("Version");
  const auto& lock = RestMethod("LockRecord");
  const auto& exist = RestMethod("AdvisorExist");
  const auto& save = RestMethod("SetWearerRecord");
  EXPECT_EQ(EncodeRestResult(version, ordered_json("4.0.3.0")), R"({"result":["4.0.3.0"]})");
  EXPECT_EQ(EncodeRestResult(lock, std::nullopt), R"({"result":[]})");
  EXPECT_EQ(EncodeRestResult(exist, ordered_json(true)), R"({"result":[true]})");
  // A caught failure is an ordinary object result.
  const ordered_json caught{{"eye_id_L", 4}, {"error", "SetWearerRecord: x"}};
  EXPECT_EQ(EncodeRestResult(save, caught), R"({"result":[{"eye_id_L":4,"error":"SetWearerRecord: x"}]})");
  EXPECT_EQ(EncodeRestError("boom"), R"({"error":"boom"})");

  EXPECT_EQ(DecodeRestAnswer(version, 200, R"({"result":["4.0.3.0"]})"), ordered_json("4.0.3.0"));
  EXPECT_EQ(DecodeRestAnswer(lock, 200, R"({"result":[]})"), std::nullopt);
  // An error member inside a 200 result comes back as an ordinary value; the caller has to look
  // for it, as nothing is thrown.
  EXPECT_EQ(DecodeRestAnswer(save, 200, EncodeRestResult(save, caught)), caught);
  try {
    (void)DecodeRestAnswer(exist, 500, R"({"error":"boom"})");
    ADD_FAILURE();
  } catch (const ERestError& e) {
    EXPECT_EQ(e.Status, 500);
    EXPECT_STREQ(e.what(), "boom");
  }
  // A body that is not JSON must still surface as ERestError, not as a parser exception.
  EXPECT_THROW((void)DecodeRestAnswer(exist, 401, "not json"), ERestError);
  // AdvisorExist promises a boolean, so an empty result, a number and a body without result are
  // all refused despite status 200. The same empty array is right for LockRecord, which has no
  // result.
  EXPECT_THROW((void)DecodeRestAnswer(exist, 200, R"({"result":[]})"), ERestError);
  EXPECT_THROW((void)DecodeRestAnswer(exist, 200, R"({"result":[3]})"), ERestError);
  EXPECT_THROW((void)DecodeRestAnswer(exist, 200, R"({"other":1})"), ERestError);
}

TEST(RestEnvelope, SegmentCodingRoundTripsEveryByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // Covers the zero byte and bytes that are not valid UTF-8 by themselves. Segment coding passes
  // them through; the UTF-8 refusal seen above belongs to DecodeRestRequest.
  EXPECT_EQ(RestDecodeSegment(RestEncodeSegment(all)), all);
  EXPECT_EQ(RestEncodeSegment("a-Z_0.~"), "a-Z_0.~");
  // A plus sign stays a plus, unlike in form encoding, where it stands for a space.
  EXPECT_EQ(RestDecodeSegment("a+b"), "a+b");
}
