// The record exchange file (.tzr): its bytes, the version gate, the file name, the practitioner and wearer matching,
// and export and import between two real servers, the export also to a loopback FTPS server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <sys/stat.h>

#include "FakeClientServices.h"
#include "FtpServerFixture.h"
#include "ServerProcess.h"
#include "TopographyFixtures.h"
#include "UnitClientModuleVusk.h"
#include "UnitCompress.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeValues.h"
#include "UnitExportRecord.h"
#include "UnitFileInfos.h"
#include "UnitFtp.h"
#include "UnitImportRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitWindows1252.h"
#include "WhenModal.h"

using nlohmann::ordered_json;

namespace {

// Lower-case hexadecimal, two digits per byte: 0x78 gives digits[7] and digits[8], so "78". The
// loop variable is unsigned because a signed char from 0x80 up would shift to a negative index.
std::string Hex(const std::string& Bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : Bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A wearer name with an accent of the code page and letters it lacks (Polish, Japanese, a musical symbol).
const std::string ForeignName = "Łukasz 東京 𝄞";

// A stored topography of that eye, its patient named with the letters above.
std::string StoredTopography(const std::string& Eye) {
  return CompressString("<Dossier><Patient><LastName>topo-" + Eye + "-é-" + ForeignName +
                        "</LastName></Patient></Dossier>");
}

// Records messages and questions in one list, in the order they come, and answers each question
// with Answer at once, so no modal box stops a test.
class TCaptureDialogs : public IDialogs {
 public:
  std::vector<std::string> Shown;
  bool Answer = true;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string& Text) override {
    Shown.push_back(Text);
    return Answer;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The file's bytes.

TEST(TzrFile, TinyFileHasItsGoldenBytesAndReadsBack) {
  // An ordered_json keeps its keys in the order of insertion. The golden bytes depend on that
  // order, so moving a key here changes them.
  const ordered_json record = {
      {"commentaire", "Léa"}, {"wearer", {{"wearer_lastname", "Łukasz"}}}, {"version", "2.3.0.0"}};
  const std::string bytes = TzrFileBytes(record);
  // Raw zlib stream at the best level (header 78 da), holding pure ASCII: the accents travel as \u escapes.
  EXPECT_EQ(ZDecompressBytes(bytes),
            R"({"commentaire":"L\u00e9a","wearer":{"wearer_lastname":"\u0141ukasz"},"version":"2.3.0.0"})");
  // This pins the compressed form itself. Another zlib implementation can pack the same text
  // differently and fail here, although the file would still read back.
  EXPECT_EQ(Hex(bytes),
            "78daab564acecfcd4dcd2b49cc2c4a55b252f28929353048b54c54d2512a4f4d2c4a2d52b2aa86b2e273128b4bf2127341ca80aa0c"
            "4d0c4bb3138bab946a7594ca528b8a33f3f38012467ac67a067a064ab5004f601cf7");
  EXPECT_EQ(ReadTzrBytes(bytes), record);
}

// The literal is broken after \xE9 because a hexadecimal escape takes in the hex digits that
// follow, and the "a" of the name would become part of it.
TEST(TzrFile, RawCodePageCharactersOfOlderFilesReadToo) {
  // "Léa" with é as the single byte 0xE9, and one of the five bytes the code page leaves undefined.
  const std::string text =
      "{\"commentaire\":\"L\xE9"
      "a \x81\",\"version\":\"2.3.0.0\"}";
  // Compressed directly and not through TzrFileBytes, which would write the accents as escapes and
  // leave no raw byte to read. The byte E9 becomes é, and the undefined 81 becomes U+0081, in
  // UTF-8 C2 81.
  const ordered_json record = ReadTzrBytes(ZCompressBytes(text));
  EXPECT_EQ(record["commentaire"], "Léa \xC2\x81");
}

// Each kind of damage must end in ETzrFileError; another exception type would escape the catch and
// fail the test. Flipping bits in the last byte touches only the checksum, so the data unpacks and
// the final comparison fails. The number 1e400 is valid JSON text but too large for a double, and
// the message has to name the eye and the field that hold it.
TEST(TzrFile, CorruptTruncatedAndOversizedStreamsAreClearErrors) {
  const std::string good = TzrFileBytes(ordered_json{{"version", "2.3.0.0"}});
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {"empty", "", "incomplètes"},
      {"no zlib", "PK\x03\x04 not a tzr at all", "Le fichier n'est pas un dossier Tessalune lisible"},
      {"cut short", good.substr(0, good.size() / 2), "incomplètes"},
      {"bad checksum", good.substr(0, good.size() - 1) + char(good.back() ^ 0x55), "Le fichier n'est pas"},
      {"over the cap", ZCompressBytes(std::string(DecompressionLimit + 1, ' ')), "64"},
      {"no JSON", ZCompressBytes("Dossier: Petit"), "Le contenu du dossier n'est pas lisible"},
      {"no object", ZCompressBytes("[1,2]"), "n'est pas un objet"},
      {"other data no reader can hold",
       ZCompressBytes(R"({"eyel":{"eye_other_data":"{}"},"eyer":{"eye_other_data":"{\"refrascalevl\":1e400}"}})"),
       R"(Le dossier porte une donnée illisible ("eyer"."eye_other_data")"},
      {"other data that is no JSON", ZCompressBytes(R"({"eyel":{"eye_other_data":"{oops"}})"),
       R"(Le dossier porte une donnée illisible ("eyel"."eye_other_data")"},
      {"a lens value beyond a double", ZCompressBytes(R"({"eye_lens_right":[{"eyes_lens_value":1e400}]})"),
       R"("eyes_lens_value": not JSON)"},
  };
  for (const TCase& c : cases) {
    try {
      (void)ReadTzrBytes(c.Bytes);
      ADD_FAILURE() << c.Name << " was read";
    } catch (const ETzrFileError& e) {
      // Only a fragment is looked for, so the rest of the wording may change; the name of the case
      // tells which input failed.
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << c.Name << ": " << e.what();
    }
  }
}

TEST(TzrFile, AStreamThatUnpacksToTheCapIsRead) {
  // Streamed into the parser: the unpacked text is never held whole beside the record.
  const std::string comment(DecompressionLimit - 64, 'x');
  // The key, quotes and braces add 18 characters to the comment, so the unpacked text is
  // DecompressionLimit - 64 + 18, which is 46 bytes under the cap.
  const ordered_json record = ReadTzrBytes(ZCompressBytes("{\"commentaire\":\"" + comment + "\"}"));
  EXPECT_EQ(record.at("commentaire").get_ref<const std::string&>().size(), comment.size());
}

TEST(TzrFile, AFileLargerThanTheCapIsRefusedBeforeReading) {
  TTempDir dir;
  const auto file = dir.Path / "big..tzr";
  { std::ofstream create(file); }
  // The file is stretched without writing its content. The zeros in it are no zlib stream either,
  // so the expected size message shows that the size was judged before the bytes were.
  std::filesystem::resize_file(file, DecompressionLimit + 1);
  try {
    (void)ReadTzrFile(file);
    ADD_FAILURE() << "read";
  } catch (const ETzrFileError& e) {
    EXPECT_NE(std::string(e.what()).find("dépasse la taille admise"), std::string::npos) << e.what();
  }
  // A missing file is reported with the same exception type, so a caller needs one handler for
  // both.
  EXPECT_THROW((void)ReadTzrFile(dir.Path / "missing.tzr"), ETzrFileError);
}

TEST(TzrFile, TheMakersExtractWritesTheJsonTextBesideTheFile) {
  TTempDir dir;
  const ordered_json record = {{"commentaire", "Léa " + ForeignName}, {"version", "2.3.0.0"}};
  TExportRecordFlow::WriteFile(dir.Path / "C-1_Martin..tzr", record);
  const auto target = ExtractTzr(dir.Path / "C-1_Martin..tzr");
  EXPECT_EQ(target.filename(), "C-1_Martin.ext.txt");  // no trailing dot
  EXPECT_EQ(ReadAll(target), record.dump());           // UTF-8 text
  TExportRecordFlow::WriteFile(dir.Path / "plain.tzr", record);
  // The text "ext.txt" is joined directly to the name without its extension: "plain.tzr" gives
  // "plainext.txt", while "C-1_Martin..tzr" keeps its first dot and gives "C-1_Martin.ext.txt".
  EXPECT_EQ(ExtractTzr(dir.Path / "plain.tzr").filename(), "plainext.txt");
}

// ---------------------------------------------------------------------------------------------
// The version gate and the file name.

TEST(TzrFile, VersionGateComparesTheFirstTwoNumbers) {
  struct TCase {
    std::string File, Own;
    bool Accepted;
  };
  const std::vector<TCase> cases = {
      {"2.3.0.0", "2.2.9", false},    {"2.3.0.0", "1.9", false},      {"2.3.0.0", "2.3.5.0", true},
      {"2.3.0.0", "2.4.0.0", true},   {"2.3.0.0", "3.0.0.0", true},   {"2.3.0.0", "2.3.0.0", true},
      {"2.3.9.9", "2.3.0.0", true},   {"2.10.0.0", "2.9.0.0", false}, {"", "2.3.0.0", false},
      {"abc", "2.3.0.0", false},      {"2", "2.3.0.0", false},        {"2.x.0.0", "2.3.0.0", false},
      {" 2.3.0.0", "2.3.0.0", false}, {"2..0.0", "2.3.0.0", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(ImportVersionAccepted(c.File, c.Own), c.Accepted) << c.File << " in " << c.Own;
}

TEST(TzrFile, TheFileNameIsOnePathComponentEndingInTwoDots) {
  // The entries carry path separators, a drive colon, double dots and accents. The explicit length
  // 5 keeps the zero byte inside the third name, where a plain literal would end at it.
  const std::vector<std::string> lastNames = {"Petit/../../etc", "C:\\Windows", std::string("Nul\0l", 5), "..",
                                              "Léa Ōno",         "a:b/c"};
  for (const std::string& last : lastNames) {
    const ordered_json record = {{"record", {{"record_creation_date", "2026-12-16T10:00:00.000Z"}}},
                                 {"wearer", {{"wearer_lastname", last}, {"wearer_firstname", "../x"}}},
                                 {"user",
                                  {{"advisor_account_number", "C/1"},
                                   {"advisor_lastname", ".."},
                                   {"advisor_firstname", "A"},
                                   {"advisor_phone", "01:02"}}}};
    const std::string name = TExportRecordFlow::FileName(record);
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find(':'), std::string::npos);
    EXPECT_EQ(name.find('\\'), std::string::npos);
    EXPECT_EQ(name.find('\0'), std::string::npos);
    EXPECT_EQ(name.substr(name.size() - 5), "..tzr");
    EXPECT_EQ(name.find(".."), name.size() - 5);  // the only double dot is the one before the extension
    // With a separator left in the name, filename() would return only the last part and differ
    // from the whole.
    EXPECT_EQ(std::filesystem::path(name).filename().string(), name);
    EXPECT_EQ(FtpRemoteFileName(name), name);  // the upload sends it as it stands
  }
}

// ---------------------------------------------------------------------------------------------
// Against real servers.

namespace {

// Runs a server process in a temporary home of its own and connects a client module to it, so two
// objects act as two separate installations. The helpers create data through that client module,
// as the application would.
class TRealServer {
 public:
  TRealServer() : Process(Home.Path) {
    Process.Start();
    // Kept in a field because a constructor cannot hold a fatal gtest assertion; each test asserts
    // Ready before it uses the server.
    Ready = Process.WaitReady();
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Process.Port();
    Module.DSRestConnection1.Key = Process.Key();
  }
  // The destructor body runs before the members are destroyed, so the process has been stopped
  // when its home folder is removed.
  ~TRealServer() { (void)Process.Stop(); }

  std::int32_t NewUser(const std::string& First, const std::string& Last, const std::string& Phone,
                       const std::string& Account) {
    ordered_json user = {{"id", 0},        {"firstname", First},        {"lastname", Last}, {"city", "Lyon"},
                         {"phone", Phone}, {"account_number", Account}, {"mail", ""}};
    // An id of 0 asks for a new entry, and the call writes the assigned id back into the JSON,
    // which is why the object is not const and is read afterwards.
    EXPECT_TRUE(Module.AddOrUpdateUser(user));
    return user["id"].get<std::int32_t>();
  }
  std::int32_t NewWearer(std::int32_t User, const std::string& First, const std::string& Last,
                         const std::string& Birth) {
    ordered_json wearer = {{"id", 0},
                           {"advisor_id", User},
                           {"wearer_firstname", First},
                           {"wearer_lastname", Last},
                           {"wearer_birthdate", Birth},
                           {"wearer_notes", "allergie é"}};
    EXPECT_TRUE(Module.AddOrUpdateWearer(wearer));
    return wearer["id"].get<std::int32_t>();
  }
  // A record of one ortho-k track with a topography on each eye; returns the record id.
  std::int32_t NewRecord(std::int32_t User, std::int32_t Wearer) {
    TEyeData left, right;
    left.EyeSide = esLeft;
    right.EyeSide = esRight;
    for (TEyeData* eye : {&left, &right}) {
      eye->SetDataInteger("model_id", lmVOKM);
      eye->SetDataText("material", "matXO2");
      eye->SetDataFloat("CZ", 8.4F);
      eye->SetDataFloat("diameter", 11.0F);
      eye->UserId = User;
      eye->WearerId = Wearer;
      eye->Position = 0;
    }
    // One call stores both eyes as one record, and its answer brings the record id and the two eye
    // ids.
    const ordered_json saved = Module.ServerMethodsVuskClient().SetWearerRecord(left.RecordToJson(right));
    const std::int32_t record = saved.at("record_id").get<std::int32_t>();
    // A topography hangs on an eye id, so it can be saved only after the record. The right eye
    // goes with OD, the left with OS, and each gets a text naming its side, so swapped eyes would
    // show.
    for (auto [eye, side] : {std::pair{"eye_id_R", "OD"}, std::pair{"eye_id_L", "OS"}})
      Module.SaveTopography({{"topography_id", 0},
                             {"eye_id", saved.at(eye)},
                             {"position", 0},
                             {"topography", StoredTopography(side)},
                             {"eye", side},
                             {"topograph_id", 3}});
    return record;
  }
  // Adds up the wearers of each listed practitioner, so an installation without practitioners
  // counts 0.
  int WearerCount() {
    int n = 0;
    Module.FillUsers([&](const std::string&, std::int32_t Id) { n += int(Module.WearersList(Id)["wearers"].size()); });
    return n;
  }

  // Declared before Process, which is constructed with this path; members are initialised in the
  // order of declaration, whatever the constructor lists.
  TTempDir Home;
  TServerProcess Process;
  bool Ready = false;
  TClientModuleVusk Module;
};

// Removes the ids that each server assigns for itself, so that records from two installations can
// be compared whole. It works on a copy, and the caller still has the ids in its own object.
ordered_json WithoutIds(ordered_json record) {
  for (const char* k : {"record_id", "wearer_id", "advisor_id"}) record.erase(k);
  for (const char* side : {"og", "od"})
    if (record.contains(side))
      for (const char* k : {"eye_id", "record_id"}) record[side].erase(k);
  return record;
}

class RecordExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    LensCatalog.Load();
    BuildMaterialsTable();
    // SetDialogs hands back the dialogs in use before. They are restored in TearDown, so the
    // recorder does not stay active for other tests.
    PreviousDialogs = SetDialogs(Dialogs);
  }
  void TearDown() override { SetDialogs(PreviousDialogs); }

  // A .tzr file as another installation wrote it: the given practitioner and wearer.
  std::filesystem::path FileOf(const ordered_json& User, const ordered_json& Wearer, const std::string& Version) {
    // The record has no eyes, which is enough for Load and the matching, while the server refuses
    // to store it. The ids 5 and 6 belong to the installation that wrote the file and mean nothing
    // here.
    ordered_json record = {{"commentaire", "pour vous"},
                           {"record",
                            {{"record_id", 5},
                             {"wearer_id", 6},
                             {"record_name", "Dossier"},
                             {"record_creation_date", "2026-12-01T09:00:00.000Z"},
                             {"record_notes", ""},
                             {"record_print_date", ""},
                             {"record_export_date", ""}}},
                           {"wearer", Wearer},
                           {"user", User},
                           {"version", Version}};
    // A running number gives each file its own name, so several flows in one test do not overwrite
    // each other's file.
    const auto file = Files.Path / ("f" + std::to_string(++FileCount) + "..tzr");
    TExportRecordFlow::WriteFile(file, record);
    return file;
  }
  static ordered_json User(const std::string& First, const std::string& Last, const std::string& Phone,
                           const std::string& Account) {
    return {{"advisor_firstname", First},
            {"advisor_lastname", Last},
            {"advisor_phone", Phone},
            {"advisor_account_number", Account}};
  }
  // The birth date is the one the tests give their wearers on the server, so a match depends on
  // the names passed in.
  static ordered_json Wearer(const std::string& First, const std::string& Last) {
    return {{"wearer_firstname", First}, {"wearer_lastname", Last}, {"wearer_birthdate", "03/02/2001"}};
  }

  FakeClientServices Services;
  // Declared after Services because it refers to them; it is also destroyed first.
  TClientServicesScope Scope{Services};
  std::shared_ptr<TCaptureDialogs> Dialogs = std::make_shared<TCaptureDialogs>();
  std::shared_ptr<IDialogs> PreviousDialogs;
  TTempDir Files;
  int FileCount = 0;
};

}  // namespace

// Exports from one server, imports into an empty second one and compares both sides. The foreign
// letters run through the wearer's name, the comment and the topographies, so a loss at one of
// these places shows.
TEST_F(RecordExchange, RoundTripBetweenTwoInstallationsKeepsWearerRecordAndTopographies) {
  TRealServer practice, maker;
  ASSERT_TRUE(practice.Ready && maker.Ready);
  const std::int32_t user = practice.NewUser("Anne", "Martin", "0472", "C-1042");
  const std::int32_t wearer = practice.NewWearer(user, "Léa", ForeignName, "03/02/2001");
  const std::int32_t record = practice.NewRecord(user, wearer);

  TExportRecordFlow exportFlow(practice.Module, record);
  exportFlow.Version = "2.3.0.0";
  const auto file = Files.Path / "export..tzr";
  exportFlow.SaveTo(file, "à refaire " + ForeignName);
  // Pure ASCII inside: nothing of the names can be lost to the code page.
  const std::string inside = ZDecompressBytes(ReadAll(file));
  // The cast matters: where char is signed, bytes from 0x80 up are negative, and the comparison
  // without it would hold for them as well.
  EXPECT_TRUE(std::all_of(inside.begin(), inside.end(), [](char c) { return (unsigned char)c < 0x80; }));
  // A question mark is what a lossy conversion to the code page would typically leave in place of
  // a letter it lacks.
  EXPECT_EQ(inside.find('?'), std::string::npos);

  TImportRestModule rest(maker.Module);
  TImportRecordFlow flow(rest, TImportType::itTessaluneFile, 0, 0, file.string());
  flow.OwnVersion = "2.3.5.0";
  flow.Load();
  EXPECT_FALSE(flow.VersionRefused);
  EXPECT_EQ(flow.WearerText, "Léa " + ForeignName + " (03/02/2001)");
  EXPECT_EQ(flow.AdvisorText, "Martin Anne (0472)");
  EXPECT_EQ(flow.Comment, "à refaire " + ForeignName);
  ASSERT_EQ(flow.Users.size(), 1U);  // an empty installation: only "create the practitioner"
  EXPECT_EQ(flow.Users[0].Text, "Importer l'utilisateur - Martin Anne (0472)");
  EXPECT_EQ(flow.UserIndex, 0);
  ASSERT_EQ(flow.Wearers.size(), 1U);
  EXPECT_EQ(flow.WearerIndex, 0);

  TImportedRecord ids;
  std::string error;
  ASSERT_TRUE(flow.Import(flow.Comment, ids, error)) << error;
  EXPECT_GT(ids.RecordId, 0);

  const ordered_json wearerBack = maker.Module.WearerData(ids.WearerId);
  const ordered_json wearerThere = practice.Module.WearerData(wearer);
  for (const char* k : {"wearer_firstname", "wearer_lastname", "wearer_birthdate", "wearer_notes"})
    EXPECT_EQ(wearerBack[k], wearerThere[k]) << k;
  EXPECT_EQ(wearerBack["wearer_lastname"], ForeignName);

  auto recordBack = WithoutIds(maker.Module.GetWearerRecord(ids.RecordId, 0));
  auto recordThere = WithoutIds(practice.Module.GetWearerRecord(record, 0));
  // The import appends the comment to the notes after " | ". The exported notes were empty, so the
  // text starts with the separator. This is the one intended difference, so the notes are taken
  // out before the records are compared whole.
  EXPECT_EQ(recordBack["record_notes"], " | à refaire " + ForeignName);
  recordBack.erase("record_notes");
  recordThere.erase("record_notes");
  EXPECT_EQ(recordBack, recordThere);

  // Read again because WithoutIds has removed the eye ids, which are needed to fetch the
  // topographies.
  const auto back = maker.Module.GetWearerRecord(ids.RecordId, 0);
  for (auto [side, name] : {std::pair{"od", "OD"}, std::pair{"og", "OS"}}) {
    const auto topo = maker.Module.LoadTopography(back[side]["eye_id"].get<std::int32_t>(), 0);
    EXPECT_EQ(topo["topography"], StoredTopography(name));
  }
}

// Walks through the preselection: the matches found for the file's wearer come first, then the
// file's practitioner, then the current one. The maker's mode adds the account number and ends in
// "create the practitioner" instead of the current one.
TEST_F(RecordExchange, MatchingTableOfWearersAndPractitioners) {
  TRealServer server;
  ASSERT_TRUE(server.Ready);
  const std::int32_t anne = server.NewUser("Anne", "Martin", "0102", "A-1");
  const std::int32_t paul = server.NewUser("Paul", "Durand", "0203", "A-2");
  const std::string anneText = "Martin Anne (0102)", paulText = "Durand Paul (0203)";
  // One wearer at Paul's, one at both practitioners'.
  const std::int32_t once = server.NewWearer(paul, "Une", "Fois", "03/02/2001");
  const std::int32_t twiceAnne = server.NewWearer(anne, "Deux", "Fois", "03/02/2001");
  const std::int32_t twicePaul = server.NewWearer(paul, "Deux", "Fois", "03/02/2001");
  TImportRestModule rest(server.Module);
  // The last argument is the practitioner open in the program at the time of the import, the
  // fallback when the file names nobody known. The version is set before Load, which already
  // applies the gate.
  auto load = [&](const ordered_json& user, const ordered_json& wearer, std::int32_t current) {
    auto flow = std::make_unique<TImportRecordFlow>(rest, TImportType::itTessaluneFile, current, 0,
                                                    FileOf(user, wearer, "2.3.0.0").string());
    flow->OwnVersion = "2.3.0.0";
    flow->Load();
    return flow;
  };

  {  // No match: a new wearer; the practitioner whose text is the file's is preselected.
    // Users has three entries: the create item, then Durand and Martin. The account "X" exists
    // nowhere, so Paul is found by name and phone and goes before Anne, who is the current one.
    auto flow = load(User("Paul", "Durand", "0203", "X"), Wearer("Personne", "Inconnue"), anne);
    ASSERT_EQ(flow->Users.size(), 3U);
    EXPECT_EQ(flow->Users[0].Text, "Importer l'utilisateur - Durand Paul (0203)");
    EXPECT_EQ(flow->Users[2].Text, anneText);  // the server's practitioners by name
    ASSERT_EQ(flow->Wearers.size(), 1U);
    EXPECT_EQ(flow->WearerIndex, 0);
    EXPECT_EQ(flow->Users[flow->UserIndex].Id, paul);
    EXPECT_TRUE(flow->UsersEnabled);
  }
  {  // No match and a practitioner unknown here: the current practitioner outside the maker's mode...
    auto flow = load(User("Zoé", "Neuve", "", "X"), Wearer("Personne", "Inconnue"), anne);
    EXPECT_EQ(flow->Users[flow->UserIndex].Id, anne);
    // ...and "create the practitioner" in it.
    auto maker = std::make_unique<TImportRecordFlow>(
        rest, TImportType::itTessaluneFile, anne, 0,
        FileOf(User("Zoé", "Neuve", "", "X"), Wearer("P", "I"), "2.3.0.0").string());
    // The mode has to be set before Load, because Load makes the preselection.
    maker->MakerMode = true;
    maker->OwnVersion = "2.3.0.0";
    maker->Load();
    EXPECT_EQ(maker->UserIndex, 0);
    // The id 0 marks the item that creates the practitioner instead of using a stored one.
    EXPECT_EQ(maker->Users[0].Id, 0);
  }
  {  // One match: preselected, with its own practitioner, which cannot be changed.
    // The file and the program both say Anne, but the wearer found belongs to Paul. The stored
    // wearer wins, and the list is locked so that the record cannot go to a practitioner who does
    // not have this wearer.
    auto flow = load(User("Anne", "Martin", "0102", "A-1"), Wearer("Une", "Fois"), anne);
    ASSERT_EQ(flow->Wearers.size(), 2U);
    EXPECT_EQ(flow->Wearers[1].Text, "[" + std::to_string(once) + "] Une Fois (03/02/2001)");
    EXPECT_EQ(flow->WearerIndex, 1);
    EXPECT_EQ(flow->Users[flow->UserIndex].Id, paul);
    EXPECT_FALSE(flow->UsersEnabled);
    flow->SelectWearer(0);  // back to a new wearer: any practitioner, the file's one first
    EXPECT_TRUE(flow->UsersEnabled);
    EXPECT_EQ(flow->Users[flow->UserIndex].Id, anne);
  }
  {  // Two matches: each keeps its own practitioner's text; the one of the file's practitioner is preselected.
    auto flow = load(User("Paul", "Durand", "0203", "A-2"), Wearer("Deux", "Fois"), anne);
    ASSERT_EQ(flow->Wearers.size(), 3U);
    EXPECT_EQ(flow->Wearers[1].Id, twiceAnne);
    EXPECT_EQ(flow->Wearers[2].Id, twicePaul);
    // Both lists run parallel to Wearers. Position 0 belongs to the new wearer and holds an empty
    // text and the id 0, so an index into Wearers can be used for them without an offset.
    EXPECT_EQ(flow->UsersLabel, (std::vector<std::string>{"", anneText, paulText}));
    EXPECT_EQ(flow->UsersID, (std::vector<std::int32_t>{0, anne, paul}));
    EXPECT_EQ(flow->WearerIndex, 2);
    EXPECT_EQ(flow->Users[flow->UserIndex].Id, paul);
    flow->SelectWearer(1);
    EXPECT_EQ(flow->Users[flow->UserIndex].Id, anne);
    // A file practitioner that is neither: the first match.
    auto other = load(User("Zoé", "Neuve", "", "X"), Wearer("Deux", "Fois"), paul);
    // Paul is the current practitioner here and has the second match, yet the first is chosen: the
    // current practitioner does not decide between matches.
    EXPECT_EQ(other->WearerIndex, 1);
    EXPECT_EQ(other->Users[other->UserIndex].Id, anne);
  }
  {  // The maker's mode: one account match is preselected though the names differ.
    const std::int32_t third = server.NewUser("Jean", "Tiers", "0304", "A-9");
    auto flow = std::make_unique<TImportRecordFlow>(
        rest, TImportType::itTessaluneFile, anne, 0,
        FileOf(User("Jean-Marc", "Tiers-Nom", "9999", "A-9"), Wearer("Personne", "Inconnue"), "2.3.0.0").string());
    flow->MakerMode = true;
    flow->OwnVersion = "2.3.0.0";
    flow->Load();
    // The file gives other names and another phone than the server has, so only the account number
    // can have led to this practitioner.
    EXPECT_EQ(flow->Users[flow->UserIndex].Id, third);
    // Two account matches: the first practitioner UsersLike names.
    const std::int32_t first = server.NewUser("Eve", "Un", "", "A-7");
    (void)server.NewUser("Eve", "Deux", "", "A-7");
    auto two = std::make_unique<TImportRecordFlow>(
        rest, TImportType::itTessaluneFile, anne, 0,
        FileOf(User("Personne", "Autre", "", "A-7"), Wearer("Personne", "Inconnue"), "2.3.0.0").string());
    two->MakerMode = true;
    two->OwnVersion = "2.3.0.0";
    two->Load();
    // The expected one is "Un", who was created first, although "Deux" comes before it by name.
    EXPECT_EQ(two->Users[two->UserIndex].Id, first);
    // Outside the maker's mode the account number does not count.
    auto plain = load(User("Jean-Marc", "Tiers-Nom", "9999", "A-9"), Wearer("Personne", "Inconnue"), anne);
    EXPECT_EQ(plain->Users[plain->UserIndex].Id, anne);
  }
}

TEST_F(RecordExchange, ANewerFileIsRefusedWithTheCompatibilityText) {
  TRealServer server;
  ASSERT_TRUE(server.Ready);
  TImportRestModule rest(server.Module);
  // The null stands for a file without a version entry. The text "%s" has to appear unchanged in
  // the message, so the version must not be taken for part of a format.
  for (const ordered_json& version :
       {ordered_json("2.4.0.0"), ordered_json(nullptr), ordered_json("abc"), ordered_json("%s")}) {
    ordered_json record = {
        {"record", {{"record_creation_date", ""}}}, {"wearer", Wearer("A", "B")}, {"user", User("C", "D", "", "")}};
    if (!version.is_null()) record["version"] = version;
    // The same file is written anew in each round; the flow of the earlier round is already gone.
    const auto file = Files.Path / "v..tzr";
    TExportRecordFlow::WriteFile(file, record);
    TImportRecordFlow flow(rest, TImportType::itTessaluneFile, 0, 0, file.string());
    flow.OwnVersion = "2.3.5.0";
    flow.Load();
    EXPECT_TRUE(flow.VersionRefused);
    const std::string shown = version.is_string() ? version.get<std::string>() : "?";
    EXPECT_EQ(flow.RefusalText, "Le dossier que vous tentez d'importer est dans une version (" + shown +
                                    ") incompatible avec votre installation (2.3.5.0). Import impossible.");
    TImportedRecord ids;
    std::string error;
    // Import has to check the refusal itself, since a caller could call it after Load in spite of
    // VersionRefused.
    EXPECT_FALSE(flow.Import("", ids, error));
    EXPECT_EQ(server.WearerCount(), 0);

    // The dialog: the refusal shown, the choices hidden, only "Annuler" left.
    TFormImportRecord form(flow);
    EXPECT_FALSE(form.Text1->isHidden());
    EXPECT_EQ(form.Text1->text().toStdString(), flow.RefusalText);
    EXPECT_TRUE(form.Rectangle1->isHidden());
    EXPECT_TRUE(form.Rectangle2->isHidden());
    EXPECT_FALSE(form.ButtonImport->isEnabled());
  }
}

TEST_F(RecordExchange, ACorruptFileImportsNothingAndTheDialogSaysWhy) {
  TRealServer server;
  ASSERT_TRUE(server.Ready);
  const auto file = Files.Path / "corrupt..tzr";
  // The first 12 bytes keep the start of a proper stream and cut off the rest.
  WriteAll(file, TzrFileBytes({{"version", "2.3.0.0"}}).substr(0, 12));
  TClientModuleVusk* previous = ClientModuleVusk;
  // Execute works through this global pointer. It is put back before the assertions that may leave
  // the test, as it would otherwise point at a server object that no longer exists.
  ClientModuleVusk = &server.Module;
  // The value -1 is no stored id, so a later -1 shows that the failed import did not write to its
  // output arguments.
  std::int32_t user = -1, wearer = -1, record = -1;
  EXPECT_FALSE(TFormImportRecord::Execute(TImportType::itTessaluneFile, 0, user, wearer, record, 0, file.string()));
  ClientModuleVusk = previous;
  ASSERT_EQ(Dialogs->Shown.size(), 1U);
  EXPECT_NE(Dialogs->Shown[0].find("corrupt..tzr : Le fichier n'est pas un dossier Tessalune lisible"),
            std::string::npos)
      << Dialogs->Shown[0];
  EXPECT_EQ(user, -1);
  EXPECT_EQ(server.WearerCount(), 0);
}

// A topography that would stand unreadable in the record: the file is refused like unreadable other data, and the
// server stores nothing.
TEST_F(RecordExchange, AFileWithAnUnreadableTopographyImportsNothingAndTheDialogSaysWhich) {
  TRealServer practice, server;
  ASSERT_TRUE(practice.Ready && server.Ready);
  const std::int32_t user = practice.NewUser("Anne", "Martin", "0472", "C-1042");
  const std::int32_t record = practice.NewRecord(user, practice.NewWearer(user, "Léa", "Petit", "03/02/2001"));
  // Starts from a complete export of a stored record, so the topography replaced below is the only
  // thing wrong with the file.
  const ordered_json exported =
      practice.Module.ServerMethodsVuskClient().FullRecordForExport(record, ordered_json{{"comment", ""}}, true);
  ASSERT_EQ(exported.at("topos_left").size(), 1U);
  const struct {
    const char* Name;
    std::string Topography;
  } cases[] = {
      {"no zlib stream", "<Dossier>pas compressé</Dossier>"},
      {"past the unpacking bound", CompressString(std::string(DecompressionLimit + 1, ' '))},
  };
  TClientModuleVusk* previous = ClientModuleVusk;
  ClientModuleVusk = &server.Module;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ordered_json bad = exported;
    bad["topos_left"][0]["topography"] = c.Topography;
    // The program's own version passes the gate, so the refusal can only come from the topography.
    bad["version"] = GetProgramVersion();
    const auto file = Files.Path / ("f" + std::to_string(++FileCount) + "..tzr");
    TExportRecordFlow::WriteFile(file, bad);
    // The recorder is shared by the cases; without clearing it the second case would count two
    // messages.
    Dialogs->Shown.clear();
    std::int32_t u = -1, w = -1, r = -1;
    EXPECT_FALSE(TFormImportRecord::Execute(TImportType::itTessaluneFile, 0, u, w, r, 0, file.string()));
    ASSERT_EQ(Dialogs->Shown.size(), 1U);
    // The message counts from 1, so the damaged entry at index 0 is called number 1.
    EXPECT_NE(Dialogs->Shown[0].find("topographie illisible (\"topos_left\" n° 1"), std::string::npos)
        << Dialogs->Shown[0];
    EXPECT_EQ(r, -1);
    EXPECT_EQ(server.WearerCount(), 0);
  }
  ClientModuleVusk = previous;
}

// The file passes the dialog and fails only on the server. The refusal has to come back as false
// with the server's text, with the ids untouched and no wearer left behind.
TEST_F(RecordExchange, AServerRefusalGivesFalseWithItsMessage) {
  TRealServer server;
  ASSERT_TRUE(server.Ready);
  const std::int32_t anne = server.NewUser("Anne", "Martin", "0102", "A-1");
  // No eyes in the file: the server stops inside its transaction and answers "error".
  const auto file = FileOf(User("Anne", "Martin", "0102", "A-1"),
                           ordered_json{{"wearer_firstname", "Léa"},
                                        {"wearer_lastname", "Petit"},
                                        {"wearer_birthdate", "03/02/2001"},
                                        {"wearer_notes", ""}},
                           GetProgramVersion());
  TClientModuleVusk* previous = ClientModuleVusk;
  ClientModuleVusk = &server.Module;
  // Queued before Execute, which blocks in the dialog's own event loop; the timer fires there,
  // when the form is the active modal widget, and clicks the import.
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TFormImportRecord*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ComboBoxWearers->currentIndex(), 0);
    EXPECT_EQ(form->ComboBoxUsers->currentText().toStdString(), "Martin Anne (0102)");
    form->ButtonImport->click();
  });
  std::int32_t user = -1, wearer = -1, record = -1;
  EXPECT_FALSE(TFormImportRecord::Execute(TImportType::itTessaluneFile, anne, user, wearer, record, 0, file.string()));
  ClientModuleVusk = previous;
  ASSERT_EQ(Dialogs->Shown.size(), 1U);
  // The server's text names "eyel", the part absent from the file, so its own message reached the
  // practitioner.
  EXPECT_NE(Dialogs->Shown[0].find("eyel"), std::string::npos) << Dialogs->Shown[0];
  EXPECT_EQ(user, -1);
  EXPECT_EQ(server.WearerCount(), 0);
}

// A server that answers the wearer search with its own "error" text.
class TRefusingWearerSearch : public IImportRest {
 public:
  std::vector<std::pair<std::string, std::int32_t>> Users() override { return {}; }
  std::vector<std::int32_t> UsersFromAccountNumber(const std::string&) override { return {}; }
  std::vector<std::int32_t> UsersLike(const std::string&, const std::string&, const std::string&,
                                      const std::string&) override {
    return {};
  }
  ordered_json WearersLike(const std::string&, const std::string&, const std::string&) override {
    // The refusal comes as an ordinary answer with an "error" member, not as an exception, so Load
    // has to look for it and raise it.
    return {{"error", "Base de données indisponible"}};
  }
  ordered_json AddFullImport(const ordered_json&) override { return ordered_json::object(); }
};

TEST_F(RecordExchange, TheServersRefusalOfTheWearerSearchReadsWithoutTheMethodName) {
  TRefusingWearerSearch rest;
  const auto file = FileOf(User("Anne", "Martin", "0102", "A-1"), Wearer("Léa", "Petit"), GetProgramVersion());
  TImportRecordFlow flow(rest, TImportType::itTessaluneFile, 1, 0, file.string());
  try {
    flow.Load();
    FAIL() << "the refusal was not raised";
  } catch (const EServerAnswerError& e) {
    // The exception keeps two texts: what() holds only the server's sentence for the practitioner,
    // and Detail also names the method that was called.
    EXPECT_STREQ(e.what(), "Base de données indisponible");
    EXPECT_NE(e.Detail.find("WearersLike"), std::string::npos) << e.Detail;
  }
}

// A topography belongs to the practitioner who is working, so the list offers no item to create
// one, and the preselection falls back to the current practitioner even in the maker's mode.
TEST_F(RecordExchange, ATopographyBecomesANewRecordOfTheCurrentPractitioner) {
  TRealServer server;
  ASSERT_TRUE(server.Ready);
  const std::int32_t paul = server.NewUser("Paul", "Durand", "0203", "A-2");
  const std::int32_t anne = server.NewUser("Anne", "Martin", "0102", "A-1");
  TClientModuleServices services(server.Module);
  // Replaces the fixture's fake services with ones that reach this server for the rest of the
  // test.
  TClientServicesScope scope(services);
  // An exchange-XML file as the link program leaves it.
  auto values = MakePatternedTopography(toMedmont);
  const auto xml = Files.Path / "received.xml";
  WriteAll(xml, TopographyExchangeXml(*values, Now()));

  TImportRestModule rest(server.Module);
  TImportRecordFlow flow(rest, TImportType::itTopograph, anne, 0, xml.string());
  flow.Load();
  EXPECT_FALSE(flow.VersionRefused);
  ASSERT_EQ(flow.Users.size(), 2U);  // no "create the practitioner" item
  EXPECT_EQ(flow.Users[flow.UserIndex].Id, anne);
  EXPECT_EQ(flow.WearerIndex, 0);
  TImportedRecord ids;
  std::string error;
  ASSERT_TRUE(flow.Import("", ids, error)) << error;
  EXPECT_EQ(ids.UserId, anne);
  const auto record = server.Module.GetWearerRecord(ids.RecordId, 0);
  // The exchange file holds one eye; its side decides under which key of the stored record the
  // topography must be found.
  const std::string side = values->Patient.Eye == "OD" ? "od" : "og";
  EXPECT_FALSE(server.Module.LoadTopography(record[side]["eye_id"].get<std::int32_t>(), 0).contains("error"));

  // A topography whose practitioner the server does not know, in the maker's mode too: the current practitioner,
  // never the first of the list.
  ordered_json unknown = flow.JsRec;
  unknown["user"]["advisor_lastname"] = "Inconnu";
  unknown["user"]["advisor_phone"] = "";
  TImportRecordFlow maker(rest, TImportType::itTopograph, anne, 0, "");
  maker.MakerMode = true;
  // The hook takes the place of reading a topography, so the empty path is not used and the
  // changed record reaches the matching directly.
  maker.TopographyImport = [&](std::int32_t, const std::string&, std::int32_t) { return unknown; };
  maker.Load();
  // Durand sorts before Martin, so index 0 is a stored practitioner here and not a create item. A
  // fallback to 0 would give the record to Paul.
  EXPECT_EQ(maker.Users[0].Id, paul);
  EXPECT_EQ(maker.Users[maker.UserIndex].Id, anne);

  // A reader number that names no reader reads nothing, and nothing is imported.
  TImportRecordFlow none(rest, TImportType::itTopograph, anne, 2, "");
  EXPECT_THROW(none.Load(), std::runtime_error);
}

// Checks the temporary file while it exists, the upload as it arrived, and that nothing stays
// behind after a success or a refused login.
TEST_F(RecordExchange, SendingToTheMakerUsesFtpsAndLeavesNoTemporaryFile) {
  TRealServer server;
  ASSERT_TRUE(server.Ready);
  const std::int32_t user = server.NewUser("Anne", "Martin", "0472", "C-1042");
  const std::int32_t record = server.NewRecord(user, server.NewWearer(user, "Léa", "Petit/Grand", "03/02/2001"));
  TFtpServer ftp(true, "maker", "secret");
  if (!ftp.Ready()) GTEST_SKIP() << "no TLS FTP server could be started";
  TPartnerData partner = BuiltInPartner(0);
  partner.FTPhost = "127.0.0.1:" + std::to_string(ftp.Port);
  partner.FTPusername = "maker";
  partner.FTPpassword = "secret";
  partner.FTPCAFile = ftp.Cert;
  // The lambda refers to the local partner and returns its present values, so changing the
  // password further down takes effect at the next send.
  const TPartnerSource previous = SetFtpPartnerSource([&] { return partner; });
  TTempDir runtime;
  // The temporary file is made under this folder, so an empty folder afterwards proves that it was
  // removed.
  TScopedEnv env("XDG_RUNTIME_DIR", runtime.Path.string());

  TExportRecordFlow flow(server.Module, record);
  std::string local;
  unsigned mode = 0;
  // Stands around the real transfer: the path and the mode must be noted now, because the file is
  // gone when Send returns.
  flow.SendFile = [&](const std::string& File, const std::string& Remote, std::string& Error) {
    local = File;
    struct stat st {};
    ::stat(File.c_str(), &st);
    mode = st.st_mode & 0777;
    SendRecordFile(File, Remote, Error);
  };
  std::string error;
  ASSERT_TRUE(flow.Send("urgent", error)) << error;
  // Only the owner may read or write the file, which holds a wearer's data while it waits for the
  // transfer.
  EXPECT_EQ(mode, 0600U);
  EXPECT_FALSE(std::filesystem::exists(local));
  EXPECT_TRUE(std::filesystem::is_empty(runtime.Path));
  std::vector<std::filesystem::path> sent;
  for (const auto& entry : std::filesystem::directory_iterator(ftp.Root / "Dossiers")) sent.push_back(entry.path());
  ASSERT_EQ(sent.size(), 1U);
  const std::string name = sent[0].filename().string();
  EXPECT_EQ(name.substr(name.size() - 5), "..tzr");
  // The slash in the wearer's name has become an underscore; as a separator it would have pointed
  // to another folder on the server.
  EXPECT_NE(name.find("Petit_Grand"), std::string::npos) << name;
  const ordered_json back = ReadTzrFile(sent[0]);
  EXPECT_EQ(back["commentaire"], "urgent");
  EXPECT_EQ(back["version"], GetProgramVersion());

  // A refused login: False with the transfer's error text, and still no file left.
  partner.FTPpassword = "wrong";
  EXPECT_FALSE(flow.Send("urgent", error));
  EXPECT_EQ(error, TranslateConstant("ErrorFTP"));
  EXPECT_TRUE(std::filesystem::is_empty(runtime.Path));
  // The source set above refers to a local variable, so the earlier one goes back before this
  // function ends.
  SetFtpPartnerSource(previous);
}

// Goes through a refused question, a cancelled save dialog and a completed save on the same form,
// so the first two must leave it open and usable.
TEST_F(RecordExchange, TheExportDialogAsksBeforeSendingAndSavesWhereChosen) {
  TRealServer server;
  ASSERT_TRUE(server.Ready);
  const std::int32_t user = server.NewUser("Anne", "Martin", "0472", "C-1042");
  const std::int32_t record = server.NewRecord(user, server.NewWearer(user, "Léa", "Petit", "03/02/2001"));
  {
    TFormExportRecord form(server.Module, record);
    bool sent = false;
    form.Flow().SendFile = [&](const std::string&, const std::string&, std::string&) { sent = true; };
    Dialogs->Answer = false;
    form.ButtonSend->click();  // No: nothing sent, the dialog stays
    EXPECT_FALSE(sent);
    EXPECT_EQ(Dialogs->Shown.back(), "Voulez-vous envoyer ce dossier à Ostrevane ?");
    EXPECT_EQ(form.result(), 0);

    std::string proposed;
    // An empty path stands for a cancelled save dialog.
    form.AskSavePath = [&](const std::string& Name) {
      proposed = Name;
      return std::string();
    };
    form.ButtonExport->click();  // the save dialog cancelled: the dialog stays
    // The name starts with account, last name, first name and phone, joined by underscores. The
    // first 22 characters end within the phone number, after 047 of 0472.
    EXPECT_EQ(proposed.substr(0, 22), "C-1042_Martin_Anne_047");
    EXPECT_EQ(proposed.substr(proposed.size() - 5), "..tzr");
    EXPECT_EQ(form.result(), 0);

    const auto target = Files.Path / "chosen.tzr";
    form.AskSavePath = [&](const std::string&) { return target.string(); };
    // Typed after the form was built and after a cancelled export, so the comment has to be read
    // at the click that saves.
    form.MemoComment->setPlainText(QStringLiteral("à revoir"));
    form.ButtonExport->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ReadTzrFile(target)["commentaire"], "à revoir");
  }
}

TEST_F(RecordExchange, ANameTypedWithoutExtensionIsSavedAsATzrFile) {
  TRealServer server;
  ASSERT_TRUE(server.Ready);
  const std::int32_t user = server.NewUser("Anne", "Martin", "0472", "C-1043");
  const std::int32_t record = server.NewRecord(user, server.NewWearer(user, "Léa", "Petit", "03/02/2001"));
  TFormExportRecord form(server.Module, record);
  form.show();
  // The practitioner types a name of their own over the proposed one and confirms.
  TWhenModal<QFileDialog> save([&](QFileDialog& Dialog) {
    QWidget* name = QApplication::focusWidget();
    ASSERT_NE(name, nullptr);
    // Selects the proposed name, so that the typed path replaces it instead of being added to it.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QString::fromStdString((Files.Path / "Petit sans extension").string()));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(Dialog.isVisible());
  });
  form.ButtonExport->click();
  EXPECT_TRUE(save.Seen);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The file must exist only under the name with the extension, not additionally under the one
  // that was typed.
  EXPECT_FALSE(std::filesystem::exists(Files.Path / "Petit sans extension"));
  ASSERT_TRUE(std::filesystem::exists(Files.Path / "Petit sans extension.tzr"));
  // The exported file carries the record id of the server it came from, so it can be compared with
  // the number returned when the record was made.
  EXPECT_EQ(ReadTzrFile(Files.Path / "Petit sans extension.tzr")["record"]["record_id"], record);
}
