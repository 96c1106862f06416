/*
 * Turns a .tzr file or a topography into one JSON object, settles who it belongs to, and sends it
 * to the server as a single request. TFormImportRecord::Execute drives the order: MakerMode is
 * set, TImportRecordFlow::Load reads the source and preselects both choices, the dialog feeds
 * changes back through SelectWearer and SelectUser, and Import adds the chosen ids and posts.
 * JsRec carries the object from Load to Import unchanged but for those additions. Reading a file
 * unpacks, parses and probes the embedded data before the server is asked for anything, so a bad
 * file fails early.
 */
#include "UnitImportRecord.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <istream>
#include <streambuf>
#include <fstream>
#include <sstream>

#include "QtText.h"
#include "UnitCaptions.h"
#include "ServerRefusal.h"
#include "UnitClientModuleVusk.h"
#include "UnitCommonTypes.h"
#include "UnitCompress.h"
#include "UnitDateUtils.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitEyeValues.h"
#include "UnitFileInfos.h"
#include "UnitMainTexts.h"
#include "UnitWindows1252.h"
#include "ui_UnitImportRecord.h"

#include <zlib.h>

using json = nlohmann::ordered_json;

namespace {

// A member shown as text: a text as it is, a number as written, nothing for null or a missing member.
std::string Text(const json& Object, const char* Name) {
  if (!Object.is_object()) return {};
  const auto it = Object.find(Name);
  if (it == Object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A number 12 gives "12"; anything else that is no text, a boolean for instance, also comes out
  // as its JSON form.
  return it->dump();
}

// The result refers into Record, so it holds only while Record lives and gains no members.
const json& Part(const json& Record, const char* Name) {
  const auto it = Record.find(Name);
  if (it == Record.end() || !it->is_object())
    throw ETzrFileError(FormatText(TranslateConstant("TzrMissingPart"), {Name}));
  return *it;
}

// The first two numbers of a version text; nothing when either is missing or no number.
std::optional<std::pair<long, long>> VersionHead(const std::string& Version) {
  // "2.10.3" gives 2 and 10: the first round reads up to the dot at 1, the second starts at 2 and
  // stops at the dot at 4. What follows is never looked at, so "2.10beta.1" is refused but
  // "2.10.beta" passes.
  long parts[2] = {0, 0};
  size_t at = 0;
  for (int k = 0; k < 2; ++k) {
    const size_t end = std::min(Version.find('.', at), Version.size());
    // An empty part is no number, and at most nine digits keep std::stol within a 32-bit long, so
    // it cannot throw.
    if (end == at || end - at > 9) return std::nullopt;
    for (size_t i = at; i < end; ++i)
      if (Version[i] < '0' || Version[i] > '9') return std::nullopt;
    parts[k] = std::stol(Version.substr(at, end - at));
    // "5" alone has no second part. Leaving here also keeps the next start within the text.
    if (k == 0 && end == Version.size()) return std::nullopt;
    at = end + 1;
  }
  return std::pair{parts[0], parts[1]};
}

// The default topography reader of the flow. An id other than 0 or 1 gives nothing, which Load
// turns into an exception.
std::optional<json> ReadTopography(std::int32_t TopographId, const std::string& Filename, std::int32_t AdvisorId) {
  TEyeValues values;
  if (TopographId == 0) {
    values.LdXMLFromText(Filename, true);
  } else if (TopographId == 1) {
    values.LoadAll();
    // The examination is stamped with the moment it was taken over.
    const TDateTime now = Now();
    // The moment is split into its whole part and its fraction: 45000.75 gives Date 45000 and Time
    // 0.75.
    values.Patient2.Date = std::floor(now);
    values.Patient2.Time = now - std::floor(now);
  } else {
    return std::nullopt;
  }
  return values.AsImportJSON(AdvisorId);
}

// -1 stands for a missing or non-integer identifier; Import takes any negative one as an
// incomplete answer.
std::int32_t AnswerId(const json& Answer, const char* Name) {
  const auto it = Answer.find(Name);
  if (it == Answer.end() || !it->is_number_integer()) return -1;
  return it->get<std::int32_t>();
}

}  // namespace

namespace {

// Unpacks a .tzr stream block by block into UTF-8 text for the parser, so that a file near the cap is never held
// as a whole text beside its parsed record. Stream faults are raised from here while the parser reads.
class TTzrTextBuffer : public std::streambuf {
 public:
  // Packed is viewed, not copied: its bytes must outlive the buffer. When inflateInit fails the
  // constructor throws, so the destructor does not run on a stream that was never started.
  TTzrTextBuffer(std::string_view Packed, std::size_t Limit) : FLimit(Limit) {
    if (inflateInit(&FZ) != Z_OK) throw EZDecompressionError(TranslateConstant("DecompressionCannotStart"));
    // ReadTzrFile refuses files over the cap, far below what avail_in can count.
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.data()));
    FZ.avail_in = static_cast<uInt>(Packed.size());
  }
  ~TTzrTextBuffer() override { inflateEnd(&FZ); }
  // The zlib state is owned through raw pointers; a copy would release it a second time.
  TTzrTextBuffer(const TTzrTextBuffer&) = delete;
  TTzrTextBuffer& operator=(const TTzrTextBuffer&) = delete;

 protected:
  // Called by the stream when the converted text is used up. It unpacks until a block yields
  // bytes, makes them the new read area and returns the first without consuming it.
  int_type underflow() override {
    while (!FEnded) {
      unsigned char block[64 * 1024];
      FZ.next_out = block;
      FZ.avail_out = sizeof block;
      const int rc = inflate(&FZ, Z_NO_FLUSH);
      // The last bytes may arrive together with Z_STREAM_END, so the end is only noted here and
      // the block is still delivered below. Input used up while the output block has room left
      // means the stream was cut short; with a full output block zlib may still hold more, so the
      // loop goes on.
      if (rc == Z_STREAM_END)
        FEnded = true;
      else if (rc == Z_BUF_ERROR || (rc == Z_OK && FZ.avail_in == 0 && FZ.avail_out != 0))
        throw EZDecompressionError(TranslateConstant("DecompressionIncomplete"));
      else if (rc != Z_OK)
        throw EZDecompressionError(
            FormatText(TranslateConstant("DecompressionFailed"),
                       {FZ.msg != nullptr ? FZ.msg : TranslateConstant("DecompressionCorrupt")}));
      // With 1536 bytes of room left in the 65536 byte block, 64000 were produced.
      const std::size_t produced = sizeof block - FZ.avail_out;
      FTotal += produced;
      // The limit counts unpacked bytes before their conversion to UTF-8 and is checked block by
      // block, so a small file that unpacks to a huge text is stopped at most one block past it.
      if (FTotal > FLimit)
        throw EZDecompressionError(
            FormatText(TranslateConstant("DecompressionTooLarge"), {std::to_string(FLimit >> 20)}));
      // Nothing to hand out: returning now would need a first character. The loop tries again, or
      // ends when the stream has ended.
      if (produced == 0) continue;
      // Windows-1252 has one byte per character, so a block border cannot split one and each block
      // converts on its own. FText must stay a member because the read area points into it until
      // the next call.
      FText = Windows1252ToUtf8({reinterpret_cast<const char*>(block), produced});
      setg(FText.data(), FText.data(), FText.data() + FText.size());
      // to_int_type keeps a byte above 127 from turning negative and being taken for the end of
      // the text.
      return traits_type::to_int_type(FText.front());
    }
    return traits_type::eof();
  }

 private:
  z_stream FZ{};
  std::size_t FLimit;
  std::size_t FTotal = 0;
  bool FEnded = false;
  std::string FText;
};

}  // namespace

// Gives a record only after three checks: the bytes unpack and parse, the other data of both eyes
// can be read, and so can their topographies. Missing eyes or topographies are accepted here; the
// parts an import cannot do without are checked by Load.
json ReadTzrBytes(std::string_view Bytes) {
  json record;
  try {
    // The parser pulls the text through the buffer, so unpacking faults surface during parsing.
    // They are caught first to be reported as an unreadable file rather than as unreadable
    // content.
    TTzrTextBuffer buffer(Bytes, DecompressionLimit);
    std::istream text(&buffer);
    record = ParseRecordJsonText(text);
  } catch (const EZDecompressionError& e) {
    throw ETzrFileError(FormatText(TranslateConstant("TzrUnreadableFile"), {e.what()}));
  } catch (const std::exception& e) {
    throw ETzrFileError(FormatText(TranslateConstant("TzrUnreadableContent"), {e.what()}));
  }
  if (!record.is_object()) throw ETzrFileError(TranslateConstant("TzrNotAnObject"));
  // Other data no reader can hold would be stored as it is, and the record could no longer be opened.
  for (const char* side : {"eyer", "eyel"}) {
    const auto eye = record.find(side);
    if (eye == record.end() || !eye->is_object()) continue;
    const auto other = eye->find("eye_other_data");
    if (other == eye->end() || !other->is_string()) continue;
    try {
      // The probe is thrown away; what counts is whether reading into it throws. The record keeps
      // the original text.
      TEyeData probe(false);
      probe.ExplodeOtherData(other->get_ref<const std::string&>());
    } catch (const ERecordJsonError& e) {
      throw ETzrFileError(FormatText(TranslateConstant("TzrUnreadableData"), {side, e.what()}));
    }
  }
  // The same for a topography: stored as it is, it would stand in the record for good with nothing to read.
  for (const char* side : {"topos_right", "topos_left"}) {
    const auto topos = record.find(side);
    if (topos == record.end() || !topos->is_array()) continue;
    for (std::size_t i = 0; i < topos->size(); ++i) {
      const json& topo = (*topos)[i];
      const auto text = topo.is_object() ? topo.find("topography") : topo.end();
      // The object test must come first: for an entry that is no object, text is just a
      // placeholder iterator. Entries without a topography text are left as they are.
      if (!topo.is_object() || text == topo.end() || !text->is_string()) continue;
      try {
        TEyeValues probe;
        // The stored text is compressed. The unpacked XML itself is passed with false, where
        // ReadTopography passes a file name with true.
        probe.LdXMLFromText(DecompressString(text->get_ref<const std::string&>()), false);
      } catch (const std::exception& e) {
        // Entries are counted from one in the message: index 0 is reported as 1.
        throw ETzrFileError(
            FormatText(TranslateConstant("TzrUnreadableTopography"), {side, std::to_string(i + 1), e.what()}));
      }
    }
  }
  return record;
}

// Checks the size before reading, so an oversized file never gets into memory. An empty file
// passes here and fails in ReadTzrBytes as an incomplete stream.
json ReadTzrFile(const std::filesystem::path& File) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(File, ec);
  if (ec) throw ETzrFileError(FormatText(TranslateConstant("FileUnreadableReason"), {File.string(), ec.message()}));
  // A zlib stream never shrinks its content much below the packed size: a file beyond the limit cannot fit it.
  if (size > DecompressionLimit)
    throw ETzrFileError(
        FormatText(TranslateConstant("FileTooLarge"), {File.string(), std::to_string(DecompressionLimit >> 20)}));
  std::ifstream in(File, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Covers a file that could not be opened as well as one that failed while being read.
  if (!in) throw ETzrFileError(FormatText(TranslateConstant("FileUnreadable"), {File.string()}));
  try {
    // The temporary string lives until the call returns, long enough for the view taken of it.
    return ReadTzrBytes(bytes.str());
  } catch (const ETzrFileError& e) {
    // The same exception type is thrown again with the file's name in front, so callers still need
    // to catch only ETzrFileError.
    throw ETzrFileError(File.filename().string() + " : " + e.what());
  }
}

bool ImportVersionAccepted(const std::string& FileVersion, const std::string& OwnVersion) {
  const auto file = VersionHead(FileVersion), own = VersionHead(OwnVersion);
  if (!file || !own) return false;
  // The parts compare as numbers: program 2.9 refuses a file of 2.10, since 9 is less than 10,
  // while program 3.0 accepts it whatever the second part.
  return own->first > file->first || (own->first == file->first && own->second >= file->second);
}

std::filesystem::path ExtractTzr(const std::filesystem::path& TzrFile) {
  // Reading comes before the target is opened, so an unreadable file neither creates a target nor
  // empties an existing one.
  const json record = ReadTzrFile(TzrFile);
  std::filesystem::path target = TzrFile;
  // The extension goes with its dot and the new ending brings none: "a.tzr" gives "aext.txt".
  target.replace_extension();
  target += "ext.txt";
  const std::string text = record.dump();
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the rest; testing the stream only afterwards also catches a write that fails
  // at that point, such as on a full disk.
  out.close();
  if (!out) throw std::runtime_error(FormatText(TranslateConstant("FileNotWritten"), {target.string()}));
  return target;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::int32_t>> TImportRestModule::Users() {
  std::vector<std::pair<std::string, std::int32_t>> users;
  // The callback fills a local by reference, so FillUsers has to make its calls before it returns.
  FModule.FillUsers([&](const std::string& Fullname, std::int32_t Id) { users.emplace_back(Fullname, Id); });
  return users;
}

std::vector<std::int32_t> TImportRestModule::UsersFromAccountNumber(const std::string& Account) {
  return FModule.UsersFromAccountNumber(Account);
}

std::vector<std::int32_t> TImportRestModule::UsersLike(const std::string& Account, const std::string& Lastname,
                                                       const std::string& Firstname, const std::string& Phone) {
  return FModule.UsersFromParameters(Account, Lastname, Firstname, Phone);
}

json TImportRestModule::WearersLike(const std::string& Firstname, const std::string& Lastname,
                                    const std::string& Birthdate) {
  return FModule.WearersLike(Firstname, Lastname, Birthdate);
}

json TImportRestModule::AddFullImport(const json& Record) { return FModule.AddFullImport(Record); }

// ---------------------------------------------------------------------------------------------

TImportRecordFlow::TImportRecordFlow(IImportRest& Rest, TImportType ImportType, std::int32_t AdvisorId,
                                     std::int32_t TopographId, std::string Filename)
    : OwnVersion(GetProgramVersion()),
      TopographyImport(ReadTopography),
      FRest(Rest),
      FImportType(ImportType),
      FAdvisorId(AdvisorId),
      FTopographId(TopographId),
      FFilename(std::move(Filename)) {}

// Returns the first match. Id 0 finds the new practitioner item, which exists for a .tzr file
// only; for a topography it gives -1.
int TImportRecordFlow::UserIndexOf(std::int32_t Id) const {
  for (size_t i = 0; i < Users.size(); ++i)
    if (Users[i].Id == Id) return static_cast<int>(i);
  return -1;
}

// Compares whole texts. The new practitioner item cannot match AdvisorText, because it carries a
// caption and " - " in front of it.
int TImportRecordFlow::UserIndexOfText(const std::string& Text) const {
  for (size_t i = 0; i < Users.size(); ++i)
    if (Users[i].Text == Text) return static_cast<int>(i);
  return -1;
}

// MakerMode, OwnVersion and TopographyImport must be set before this call, as they steer the
// matching, the version gate and the reading. The order inside matters too: practitioners are
// listed before the server's matches are looked up in that list, and the version gate stands
// before the wearer query.
void TImportRecordFlow::Load() {
  std::string account;
  if (FImportType == TImportType::itTessaluneFile) {
    JsRec = ReadTzrFile(FFilename);
    // No real account number: outside the maker's mode practitioners match by name or phone only.
    account = "truc";
  } else if (FImportType == TImportType::itTopograph) {
    std::optional<json> record =
        TopographyImport ? TopographyImport(FTopographId, FFilename, FAdvisorId) : std::nullopt;
    if (!record) throw std::runtime_error(TranslateConstant("NoTopographyRead"));
    JsRec = std::move(*record);
  } else {
    throw std::logic_error(TranslateConstant("ErrorUnknownImportType"));
  }
  // These refer into JsRec, so nothing may be added to it or assigned to it while they are in use
  // below.
  const json &wearer = Part(JsRec, "wearer"), &record = Part(JsRec, "record"), &user = Part(JsRec, "user");

  Comment = Text(JsRec, "commentaire");
  WearerText = Text(wearer, "wearer_firstname") + " " + Text(wearer, "wearer_lastname") + " (" +
               Text(wearer, "wearer_birthdate") + ")";
  RecordText = Text(record, "record_creation_date");
  AdvisorText =
      Text(user, "advisor_lastname") + " " + Text(user, "advisor_firstname") + " (" + Text(user, "advisor_phone") + ")";

  Users.clear();
  if (FImportType == TImportType::itTessaluneFile)
    Users.push_back({TranslateConstant("ImportNewUser") + " - " + AdvisorText, 0});
  for (auto& [name, id] : FRest.Users()) Users.push_back({name, id});

  // Positions in Users, not ids; -1 means no match. They are reset so that a second Load does not
  // keep the matches of the first.
  FAccountUser = FLikeUser = -1;
  if (MakerMode) {
    account = Text(user, "advisor_account_number");
    const std::vector<std::int32_t> ids = FRest.UsersFromAccountNumber(account);
    // Several practitioners under one account number decide nothing. A single one missing from the
    // list gives -1, and the search for a similar one below takes over.
    if (ids.size() == 1) FAccountUser = UserIndexOf(ids[0]);
  }
  if (FAccountUser < 0) {
    const std::vector<std::int32_t> ids = FRest.UsersLike(account, Text(user, "advisor_lastname"),
                                                          Text(user, "advisor_firstname"), Text(user, "advisor_phone"));
    // The first practitioner the server returns is taken, however many there are.
    if (!ids.empty()) FLikeUser = UserIndexOf(ids[0]);
  }
  // The account match goes before the similar one, and item 0 is the last resort. With no account
  // match and a similar one at 3, the result is 3.
  UserIndex = FAccountUser >= 0 ? FAccountUser : FLikeUser >= 0 ? FLikeUser : UserIndexOf(0);
  // A topography has no "new practitioner" item: it goes to the current practitioner unless one matched.
  if (UserIndex < 0) UserIndex = UserIndexOf(FAdvisorId);

  // contains must be asked first: the brackets would add a missing member, and in an ordered_json
  // an addition can move the other members away from under the references taken above.
  const std::string fileVersion =
      JsRec.contains("version") && JsRec["version"].is_string() ? JsRec["version"].get<std::string>() : std::string();
  Wearers.clear();
  UsersID.clear();
  UsersLabel.clear();
  WearerIndex = -1;
  UsersEnabled = true;
  // A refused file leaves the wearer lists empty and WearerIndex at -1, and the server is not
  // asked for wearers. A missing version counts as refused.
  VersionRefused = !ImportVersionAccepted(fileVersion, OwnVersion);
  if (VersionRefused) {
    // The second "%s" is looked for after the first one's text: a "%s" inside the file's version stays as it is.
    RefusalText = TranslateConstant("ImportRecordCompatibilityError");
    size_t at = 0;
    for (const std::string& part : {fileVersion.empty() ? std::string("?") : fileVersion, OwnVersion}) {
      at = RefusalText.find("%s", at);
      if (at == std::string::npos) break;
      RefusalText.replace(at, 2, part);
      at += part.size();
    }
    return;
  }

  // Wearers, UsersID and UsersLabel run in parallel: every item added to one needs its counterpart
  // in the others, as SelectWearer and the preselection use one index for all three.
  Wearers.push_back({TranslateConstant("ImportNewWearer") + " - " + WearerText, 0});
  UsersID.push_back(0);
  UsersLabel.emplace_back();
  const json matches = FRest.WearersLike(Text(wearer, "wearer_firstname"), Text(wearer, "wearer_lastname"),
                                         Text(wearer, "wearer_birthdate"));
  RaiseOnServerError(matches, "WearersLike");
  const json& list = matches.at("wearers_list");
  for (const json& match : list) {
    const std::int32_t wearerId = match.at("wearer_id").get<std::int32_t>();
    const std::int32_t userId = match.at("advisor_id").get<std::int32_t>();
    // All matches show the name from the file; the id in front tells them apart, as in "[12] "
    // before the same text.
    Wearers.push_back({"[" + std::to_string(wearerId) + "] " + WearerText, wearerId});
    UsersID.push_back(userId);
    // This match's own practitioner, never the one an earlier match left selected.
    const int item = UserIndexOf(userId);
    // A practitioner missing from the list leaves an empty label, which never equals AdvisorText,
    // as that always contains its brackets.
    UsersLabel.push_back(item < 0 ? std::string() : Users[item].Text);
  }
  int selected = 0;
  // Any match is preferred to creating a wearer. With three matches of which only the third
  // belongs to the file's practitioner, 3 is selected; if none does, 1.
  if (Wearers.size() > 1) {
    selected = 1;
    for (size_t i = 1; i < Wearers.size(); ++i)
      if (UsersLabel[i] == AdvisorText) {
        selected = static_cast<int>(i);
        break;
      }
  }
  // Comes last, because it may replace the practitioner chosen above by the one that goes with the
  // selected wearer.
  SelectWearer(selected);
}

void TImportRecordFlow::SelectWearer(int Index) {
  // An index outside the list becomes -1, which is then handled like item 0, a new wearer.
  WearerIndex = Index >= 0 && Index < static_cast<int>(Wearers.size()) ? Index : -1;
  UsersEnabled = true;
  if (WearerIndex <= 0) {
    // A new wearer: the practitioner the account number named, else the one whose text is the file's, else the
    // first the server found alike, else the default (a new practitioner in the maker's mode, the current one
    // otherwise and for a topography).
    int item = FAccountUser;
    // Each step runs only while the earlier ones found nothing, so the order is the priority.
    if (item < 0) item = UserIndexOfText(AdvisorText);
    if (item < 0) item = FLikeUser;
    if (item < 0)
      item = MakerMode && FImportType == TImportType::itTessaluneFile ? UserIndexOf(0) : UserIndexOf(FAdvisorId);
    // When nothing was found the present practitioner stays selected.
    if (item >= 0) UserIndex = item;
    return;
  }
  if (const int item = UserIndexOf(UsersID[WearerIndex]); item >= 0) UserIndex = item;
  // The wearer keeps its practitioner.
  UsersEnabled = false;
}

void TImportRecordFlow::SelectUser(int Index) {
  // -1 is accepted as no choice; any other index outside the list is ignored and the choice stays.
  if (Index >= -1 && Index < static_cast<int>(Users.size())) UserIndex = Index;
}

// May be called again after a failure: the added members are overwritten, not doubled. Result is
// meaningful only when this returns true. Exceptions of the server call pass through to the
// caller.
bool TImportRecordFlow::Import(const std::string& MemoText, TImportedRecord& Result, std::string& Error) {
  Error.clear();
  // The gate holds here as well as on the dialog's button, so no caller can send a refused record.
  if (VersionRefused) {
    Error = RefusalText;
    return false;
  }
  // Positions become ids here, and 0 asks the server to create one. A topography with no
  // practitioner selected goes to the current one instead.
  std::int32_t targetUser = UserIndex >= 0 ? Users[UserIndex].Id : 0;
  if (UserIndex < 0 && FImportType == TImportType::itTopograph) targetUser = FAdvisorId;
  JsRec["target_user"] = targetUser;
  // Both item 0 and -1 mean a new wearer and give 0.
  JsRec["target_wearer"] = WearerIndex > 0 ? Wearers[WearerIndex].Id : 0;
  JsRec["commentaire"] = MemoText;
  JsImportResult = FRest.AddFullImport(JsRec);
  if (JsImportResult.is_object() && JsImportResult.contains("error")) {
    Error = Text(JsImportResult, "error");
    // An error member that is null or empty still has to produce a message for the user.
    if (Error.empty()) Error = "AddFullImport";
    return false;
  }
  Result.UserId = AnswerId(JsImportResult, "advisor_id");
  Result.WearerId = AnswerId(JsImportResult, "wearer_id");
  Result.RecordId = AnswerId(JsImportResult, "record_id");
  // An answer with a practitioner and a wearer but no record_id leaves RecordId at -1 and is
  // reported with its full text.
  if (Result.UserId < 0 || Result.WearerId < 0 || Result.RecordId < 0) {
    Error = FormatText(TranslateConstant("ImportIncompleteAnswer"), {JsImportResult.dump()});
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

TFormImportRecord::TFormImportRecord(TImportRecordFlow& Flow, QWidget* Parent)
    : QDialog(Parent), FUi(std::make_unique<Ui::FormImportRecord>()), FFlow(Flow) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // These pointers are shortcuts to widgets that belong to the dialog; they are not to be deleted.
  EditRecord = FUi->EditRecord;
  EditWearer = FUi->EditWearer;
  EditAdvisor = FUi->EditAdvisor;
  MemoComment = FUi->MemoComment;
  LabelComboWearers = FUi->LabelComboWearers;
  ComboBoxWearers = FUi->ComboBoxWearers;
  LabelComboUsers = FUi->LabelComboUsers;
  ComboBoxUsers = FUi->ComboBoxUsers;
  Rectangle1 = FUi->Rectangle1;
  Rectangle2 = FUi->Rectangle2;
  ButtonImport = FUi->ButtonImport;
  ButtonCancel = FUi->ButtonCancel;
  Text1 = FUi->Text1;
  // The refusal's own text replaces this one whenever the label shows; a language change leaves it alone.
  Text1->setText(TrKey("ImportVersionDifference"));

  // Filled before the signals are connected, so the first display does not call back into the
  // flow.
  ShowFlow();
  // A change of wearer can change the practitioner and lock that choice, so everything is shown
  // again. A change of practitioner affects nothing else and is merely recorded.
  connect(ComboBoxWearers, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (FShowing) return;
    FFlow.SelectWearer(Index);
    ShowFlow();
  });
  connect(ComboBoxUsers, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (!FShowing) FFlow.SelectUser(Index);
  });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonImport, &QPushButton::clicked, this, &TFormImportRecord::ButtonImportClick);
}

// Defined here because the header only declares Ui::FormImportRecord, and unique_ptr needs the
// complete type to delete it.
TFormImportRecord::~TFormImportRecord() = default;

void TFormImportRecord::ShowFlow() {
  // Filling the combos emits their change signals; while the flag is set the handlers ignore them,
  // otherwise a half-filled combo would overwrite the flow's choice.
  FShowing = true;
  EditRecord->setText(Q(FFlow.RecordText));
  EditWearer->setText(Q(FFlow.WearerText));
  EditAdvisor->setText(Q(FFlow.AdvisorText));
  MemoComment->setPlainText(Q(FFlow.Comment));
  auto fill = [](QComboBox* Combo, const std::vector<TImportItem>& Items, int Index) {
    // Only Load fills the lists, and the dialog gets a loaded flow, so an equal count means the
    // items are already in place. Code that changes items while keeping their number would have to
    // refill here.
    if (Combo->count() != static_cast<int>(Items.size())) {
      Combo->clear();
      for (const TImportItem& item : Items) Combo->addItem(Q(item.Text), item.Id);
    }
    Combo->setCurrentIndex(Index);
  };
  fill(ComboBoxWearers, FFlow.Wearers, FFlow.WearerIndex);
  fill(ComboBoxUsers, FFlow.Users, FFlow.UserIndex);
  ComboBoxUsers->setEnabled(FFlow.UsersEnabled);
  const bool refused = FFlow.VersionRefused;
  Text1->setVisible(refused);
  if (refused) Text1->setText(Q(FFlow.RefusalText));
  for (QWidget* w : std::initializer_list<QWidget*>{Rectangle1, Rectangle2}) w->setVisible(!refused);
  ButtonImport->setEnabled(!refused);
  FShowing = false;
}

void TFormImportRecord::ButtonImportClick() {
  try {
    // A refusal returned as false closes the dialog too, with Stored false and the message in
    // Error, and Execute shows it. Only an exception leaves the dialog open for another try.
    Stored = FFlow.Import(MemoComment->toPlainText().toStdString(), Result, Error);
  } catch (const std::exception& e) {
    ShowError("", &e);
    return;
  }
  accept();
}

bool TFormImportRecord::Execute(TImportType ImportType, std::int32_t AdvisorId, std::int32_t& UserId,
                                std::int32_t& WearerId, std::int32_t& RecordId, std::int32_t TopographId,
                                const std::string& Filename, QWidget* Parent) {
  try {
    // The flow keeps a reference to rest and the form one to the flow, so they are created in this
    // order and destroyed in reverse.
    TImportRestModule rest(*ClientModuleVusk);
    TImportRecordFlow flow(rest, ImportType, AdvisorId, TopographId, Filename);
    flow.MakerMode = ClientModuleVusk->IsOstrevane();
    flow.Load();
    TFormImportRecord form(flow, Parent);
    if (form.exec() != QDialog::Accepted) return false;
    if (!form.Stored) {
      ShowError(form.Error);
      return false;
    }
    // The caller's ids are written only after a stored import; on cancel or failure they keep
    // their values.
    UserId = form.Result.UserId;
    WearerId = form.Result.WearerId;
    RecordId = form.Result.RecordId;
    return true;
  } catch (const std::exception& e) {
    ShowError("", &e);
    return false;
  }
}

void TFormImportRecord::Extract(const std::string& Filename) {
  // The written path is dropped, so success shows nothing.
  try {
    (void)ExtractTzr(Filename);
  } catch (const std::exception& e) {
    ShowError("", &e);
  }
}
