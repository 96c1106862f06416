// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the test fixtures and their
// generators, kept small: run from the fuzz build as  fuzz_make_seeds <source folder>.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "RegistryStore.h"
#include "RestEnvelope.h"
#include "TopographerFixtures.h"
#include "UnitCompress.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitKeratron.h"
#include "UnitLens.h"
#include "UnitSettings.Linux.h"
#include "UnitTopographySender.h"
#include "UnitWindows1252.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Set by main before the first Seed call; every seed path is built on it.
fs::path Corpus;

void Seed(const std::string& Target, const std::string& Name, const std::string& Bytes) {
  const fs::path folder = Corpus / Target;
  fs::create_directories(folder);
  fixtures::WriteBytes(folder / Name, Bytes);
}

// A file that cannot be opened gives an empty string, not an error, so a wrong source folder shows
// up as empty seeds rather than as a failure here.
std::string ReadFile(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The reverse of fuzz::SplitParts. The separator goes before every part but the first, so an empty
// part keeps its place: "a", "" and "c" become "a", two separators in a row, "c".
std::string Join(const std::vector<std::string>& Parts) {
  std::string out;
  for (std::size_t i = 0; i < Parts.size(); ++i) out += (i ? std::string(fuzz::PartSeparator) : "") + Parts[i];
  return out;
}

// Elements "<Tag-n>...</Tag-n>" kept only for n up to Keep.
std::string KeepNumbered(const std::string& Xml, const std::string& Tag, int Keep) {
  const std::string open = "<" + Tag + "-", close = "</" + Tag + "-";
  std::string out;
  std::size_t pos = 0;
  // Text between the elements is copied unchanged. An element runs to the '>' of the first closing
  // tag with the same Tag, whatever its number, so elements of one Tag must not be nested in each
  // other.
  for (std::size_t at; (at = Xml.find(open, pos)) != std::string::npos;) {
    const std::size_t end = Xml.find('>', Xml.find(close, at)) + 1;
    out.append(Xml, pos, at - pos);
    // atoi stops at the first character that is not a digit: for "<P-12>" it reads 12, and with
    // Keep 8 the element is dropped.
    if (std::atoi(Xml.c_str() + at + open.size()) <= Keep) out.append(Xml, at, end - at);
    pos = end;
  }
  out.append(Xml, pos);
  return out;
}

// The grids of an exchange document cut to a few blocks of a few rings, and the Keratron intermediate elements
// (which the exchange reader passes over) left out but for the patient, so that the document stays small.
std::string ThinGrids(std::string Xml) {
  for (const char* name : {"PUP", "ZLB", "XLB", "ALB", "TLB"}) {
    const std::size_t at = Xml.find(std::string("<") + name + ">");
    const std::string close = std::string("</") + name + ">";
    if (at != std::string::npos) Xml.erase(at, Xml.rfind(close) + close.size() - at);  // holds its own "<name ...>"
  }
  // The innermost call runs first: blocks numbered above 4 go with all they hold, then lines above
  // 4 and P elements above 8 are taken out of what is left.
  return KeepNumbered(KeepNumbered(KeepNumbered(Xml, "Block", 4), "Line", 4), "P", 8);
}

// The packet with only its first Rows rows.
std::string FirstRows(const std::string& Packet, int Rows) {
  std::istringstream in(Packet);
  std::string line, out;
  int rows = 0;
  // Only a line that begins with "<ROW " reaches rows++, so header and closing lines are kept
  // without being counted. With Rows 3 the counter passes at 0, 1 and 2, and later rows are
  // dropped.
  while (std::getline(in, line))
    if (line.rfind("<ROW ", 0) != 0 || rows++ < Rows) out += line + "\n";
  return out;
}

// Seeds the single-file and whole-set targets from two fixtures, and appends one thinned exchange
// document per fixture to ExchangeXmls, which TextSeeds writes out later.
void KeratronSeeds(std::vector<std::string>& ExchangeXmls) {
  fixtures::TKeratronFixture small;
  small.NRings = 2;
  fixtures::TKeratronFixture odd = small;
  odd.Nom = "Jos\xE9";  // the station's code page
  odd.NRings = 0;
  odd.PupSize = 1100;
  int n = 0;
  for (const auto* fixture : {&small, &odd}) {
    const std::vector<std::string> parts = {fixture->PatBytes(),   fixture->PupBytes(),   fixture->RingBytes(0),
                                            fixture->RingBytes(1), fixture->RingBytes(2), fixture->RingBytes(3)};
    // The byte k put before the contents is what the keratron_file target takes modulo 6 to pick
    // its reader, so parts must stay in the order of KeratronFileNodes: 0 for ".Pat" up to 5 for
    // ".TLB".
    for (std::size_t k = 0; k < 6; ++k)
      Seed("keratron_file", std::to_string(n) + "-" + KeratronFileNodes[k], char(k) + parts[k]);
    Seed("keratron_set", "exam-" + std::to_string(n), Join(parts));
    // Each fixture gets its own folder, so the files of one examination do not mix with those of
    // the other.
    const fs::path folder = fuzz::ScratchFolder() / ("keratron" + std::to_string(n));
    const TKeratronExport e = ReadKeratronFiles(fixture->Write(folder));
    ExchangeXmls.push_back(ThinGrids(BuildKeratronExchangeXml(e, 45000.5)));
    ++n;
  }
}

// The bare and no-exam variants start as copies of the full fixture, so each differs from it only
// in the fields set after the copy.
void MedmontSeeds() {
  fixtures::TMxfFixture full;
  full.Outline = fixtures::CircleOutline(0.1, -0.2, 2.0, 8);
  Seed("medmont_mxf", "full.mxf", full.Text());
  fixtures::TMxfFixture bare = full;
  bare.WithMiddleName = bare.WithBirthDate = bare.WithSex = false;
  bare.EyeType = "Right";
  bare.FlatK = "n/a";
  Seed("medmont_mxf", "bare.mxf", bare.Text());
  fixtures::TMxfFixture noExam = full;
  noExam.WithExam = false;
  Seed("medmont_mxf", "no-exam.mxf", noExam.Text());
}

void RecordJsonSeeds(const fs::path& Source) {
  const std::string fresh = ReadFile(Source / "tests/fixtures/eyedata/fresh-record.json");
  TEyeData left(true), right(true);
  right.EyeSide = esRight;
  left.RefraSPH = -2.25F;
  left.KeraKf = 7.8F;
  left.OldName = "Ancienne \"été\"";
  left.SetDataFloat("SomeKey", 1.5F);
  left.SetDataInteger("model_id", 3);
  left.SetDataText("notes", "texte é");
  // The record level the server answers with around the eyes the client wrote.
  const ordered_json written = right.RecordToJson(left);
  // Built by hand around the two eyes taken from RecordToJson. ordered_json keeps insertion order,
  // so the members are written in the order they are assigned here.
  ordered_json record = ordered_json::object();
  record["record_id"] = 12;
  record["wearer_id"] = 4;
  record["record_name"] = "";
  record["record_creation_date"] = "05/03/2019";
  record["record_notes"] = "";
  record["record_print_date"] = "06/03/2019";
  record["record_export_date"] = "";
  record["advisor_id"] = 7;
  record["og"] = written.at("og");
  record["od"] = written.at("od");
  for (const char* target : {"record_json_text", "record_json_parsed"}) {
    Seed(target, "fresh.json", fresh);
    Seed(target, "server.json", record.dump());
  }
  // Other data holding a number beyond a double: the reader refuses the record rather than throwing past it.
  ordered_json overflow = record;
  // The largest double is about 1.8e308. The number sits inside a string value, so the outer
  // document still parses, and 1e400 is met only when that inner text is parsed in turn.
  overflow["og"]["eye_other_data"] = R"({"refravisualacuitymonovl":1e400})";
  for (const char* target : {"record_json_text", "record_json_parsed"})
    Seed(target, "other-data-1e400.json", overflow.dump());
}

// Writes one seed per REST method, named after it, with a fixed sample value for each argument
// according to its kind.
void RestSeeds() {
  for (const TRestMethod& method : RestMethods()) {
    std::vector<ordered_json> arguments;
    for (const TRestArgument& a : method.Arguments) {
      switch (a.Kind) {
        case rkInteger: arguments.emplace_back(7); break;
        // A non-ASCII letter and a slash, neither of which can stand unescaped inside one segment
        // of a URL path.
        case rkText: arguments.emplace_back("t\xC3\xA9xte/1"); break;
        case rkBoolean: arguments.emplace_back(true); break;
        case rkObject: arguments.push_back(ordered_json{{"id", 1}, {"name", "x"}}); break;
        default: arguments.push_back(ordered_json::array({1, "a", nullptr})); break;
      }
    }
    const TRestRequest request = EncodeRestRequest(method, arguments);
    // Layout of a rest_request input: '1' for POST or '0' for any other verb, the path, a line
    // break, then the body. The hand-written "deep-body" seed in TextSeeds follows the same
    // layout.
    Seed("rest_request", std::string(method.Name),
         std::string(1, request.Verb == rvPost ? '1' : '0') + request.Path + "\n" + request.Body);
  }
}

void SettingsSeeds() {
  // The variable is set before the settings object exists, so that Load and Save work on a store
  // in the scratch folder and not on the user's own. It stays set for the rest of the run.
  const fs::path home = fuzz::ScratchFolder() / "config";
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  TSettingsLinux settings;
  settings.Load();
  settings.SetMasterIP("192.168.1.20");
  settings.SetPort(45987);
  settings.SetProxyHost("proxy");
  settings.Save();
  // Reads back the store file that Save has just written, so the seed has the real on-disk form.
  Seed("settings_store", "saved.json", ReadFile(home / "Ostrevane/HKEY_CURRENT_USER.json"));
  // AppType is text where the store format shows an integer, and Port is 99999999999, beyond the
  // 32-bit maximum of 2147483647.
  Seed("settings_store", "wrong-type.json",
       R"({"Software\\Ostrevane\\Tessalune":{"AppType":{"type":"string","value":"1"},)"
       R"("Port":{"type":"integer","value":99999999999}}})");
}

void TextSeeds(const fs::path& Source, const std::vector<std::string>& ExchangeXmls) {
  // The same documents feed both the reader of the XML and the sender.
  for (std::size_t i = 0; i < ExchangeXmls.size(); ++i) {
    Seed("exchange_xml", "keratron-" + std::to_string(i) + ".xml", ExchangeXmls[i]);
    Seed("topography_sender", "keratron-" + std::to_string(i) + ".xml", ExchangeXmls[i]);
  }
  const std::string small =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Topography provenance=\"medmont\">"
      "<Patient><LastName>Mart\xC3\xADn \xE2\x82\xAC \xE4\xB8\xAD</LastName></Patient></Topography>";
  Seed("topography_sender", "small.xml", small);
  // Two frames back to back in one input, so the receiver has to find where the first one ends.
  Seed("topography_receiver", "two-messages", TopographyMessageFrame(small) + TopographyMessageFrame("<a/>"));
  Seed("topography_receiver", "empty-message", TopographyMessageFrame(""));
  // The explicit length 8 covers the four raw bytes and the four characters of "<a/>".
  Seed("topography_receiver", "too-large", std::string("\x7f\xff\xff\xff<a/>", 8));
  // The document alone is far longer than 20 bytes, so this input ends in the middle of a message.
  Seed("topography_receiver", "cut-short", TopographyMessageFrame(small).substr(0, 20));

  const std::string lng = ReadFile(Source / "resources/languages/English.lng");
  // Cuts at the first line break at or after offset 1500, and the + 1 keeps that break, so the
  // last line is whole. Without such a break, npos + 1 wraps to 0 and the seed is empty.
  Seed("language_file", "english-head.lng", lng.substr(0, lng.find('\n', 1500) + 1));
  // Holds a byte order mark, a comment, a foreign section, a line without '=', a repeated key and
  // an empty key. The doubled backslashes put the two characters \n in the file, not a line break.
  Seed("language_file", "faults.lng",
       "\xEF\xBB\xBF; comment\r\n[Other]\r\nA=1\r\n[Constants]\r\nKey = Text \\n line \\\\ end\r\nno equals\r\n"
       "Key=again\r\n=empty key\r\n");

  const std::string lenses = ReadFile(Source / "resources/catalog/LENSES.xml");
  const std::string visibilities = ReadFile(Source / "resources/catalog/VISIBILITIES.xml");
  // The order matters: the catalog target passes the first part as lenses and the second as
  // visibilities.
  Seed("catalog_packets", "three-rows", Join({FirstRows(lenses, 3), FirstRows(visibilities, 3)}));

  // Nesting just beyond the readers' limit, with a member after the deep one.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  Seed("record_json_text", "deep.json", R"({"og":{"eye_other_data":"x"},"a":)" + deep + R"(,"b":1})");
  // %22 is the URL escape of a double quote, so the method name stands in quotes in the path.
  Seed("rest_request", "deep-body",
       "1/datasnap/rest/TServerMethodsVusk/%22SetWearerRecord%22\n{\"a\":" + deep + ",\"b\":1}");
  // The nested arrays stand where the store expects an object with a type and a value, and a
  // second key follows them.
  Seed("settings_store", "deep.json", R"({"K":{"AppType":)" + deep + R"(},"L":{}})");

  // .tzr files as the export writes them: the record JSON, non-ASCII as escapes, in the code page, packed.
  const ordered_json tzr = {
      {"version", "4.2.0.0"},
      {"commentaire", "pour avis"},
      {"user",
       {{"advisor_lastname", "Martin"},
        {"advisor_firstname", "Anne"},
        {"advisor_phone", "0102"},
        {"advisor_account_number", "A-7"}}},
      {"wearer", {{"wearer_firstname", "L\u00e9a"}, {"wearer_lastname", "Durand"}, {"wearer_birthdate", "05/03/1990"}}},
      {"record", {{"record_creation_date", "05/03/2019"}, {"record_notes", ""}}}};
  Seed("tzr_import", "record.tzr", ZCompressBytes(Utf8ToWindows1252(tzr.dump(-1, ' ', true))));
  // Without the escapes the accented letter of the first name reaches the conversion as UTF-8 and
  // becomes the single byte E9.
  Seed("tzr_import", "code-page.tzr", ZCompressBytes(Utf8ToWindows1252(tzr.dump())));
  // An array and a null stand where the full record has the objects "user" and "wearer".
  Seed("tzr_import", "old-version.tzr", ZCompressBytes(R"({"version":"x","user":[],"wearer":null})"));

  int n = 0;
  // Mixes several date orders and separators with a day that does not exist (31/02/2019), a date
  // inside other text, and text with no date.
  for (const char* text : {"2019-03-05T14:07:00.000+01:00", "2019-03-05T13:07:00Z", "2019/03/05", "05.03.2019",
                           "05/03/2019 10:00", "n\xC3\xA9 le 05-03-2019", "31/02/2019", "abc", "1980-03-05"})
    Seed("text_to_date", std::to_string(n++), text);
  // Names restart at 0 because these seeds go to another target's folder.
  n = 0;
  // Covers a decimal comma, repeated commas, an exponent beyond a double (1e999), hexadecimal, a
  // trailing unit and "nan".
  for (const char* text : {" -0,25 ", "7.85", "1,234,5", "1e3", "1e999", "+3", "0x10", "7.5mm", "nan", "-.5E-3"})
    Seed("numeric_parsers", std::to_string(n++), text);
}

}  // namespace

// Corpus has to be set before any seeding step, and KeratronSeeds has to run before TextSeeds,
// which writes the documents collected in exchange. A wrong argument count returns 2 before
// anything is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <source folder>\n");
    return 2;
  }
  const fs::path source = argv[1];
  Corpus = source / "fuzz/corpus";
  LensCatalog.Load();
  std::vector<std::string> exchange;
  KeratronSeeds(exchange);
  MedmontSeeds();
  RecordJsonSeeds(source);
  RestSeeds();
  SettingsSeeds();
  TextSeeds(source, exchange);
  return 0;
}
