/*
 * Turns the two eyes of a record, with the practitioner's and wearer's data, into a lens order and
 * carries it out. The data goes from the eyes to a JSON order (BuildOrder), then to a flat row of
 * texts (FillReportRow), which is printed or written as a text file and sent; the clipboard text
 * is made straight from the eyes. TOrderFlow keeps the tracks and ties these steps together, while
 * the free functions keep no state between calls. Confirm does not check the lenses, so Validate
 * has to be called before it with the same tracks. The flow remembers a sent order, so that
 * confirming again does not send it twice.
 */
#include "UnitOrder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "TextHelpers.h"
#include "UnitClientModuleVusk.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitFtp.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitMath.h"

using json = nlohmann::ordered_json;

namespace {

// Every occurrence of What, compared without case, replaced by With.
std::string ReplaceAllNoCase(std::string Text, std::string_view What, std::string_view With) {
  // Lowers byte by byte, which keeps the length, so a position found in the lowered copy is valid
  // in the original. The cast is needed because tolower is undefined for negative char values.
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string what = lower(std::string(What));
  const std::string text = lower(Text);
  std::string result;
  std::size_t from = 0;
  // Searches the lowered copy but cuts from the original, so the text around a match keeps its
  // case. In "X vokm 2" the match is at 2, "X " and the replacement are added, and the search goes
  // on at 6. What must not be empty, or the position would never advance.
  for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + What.size())
    result += Text.substr(from, at - from) + std::string(With);
  result += Text.substr(from);
  return result;
}

std::string Text(const json& Object, const char* Member) {
  // A missing member, a null or a number all read as an empty text. FillReportRow relies on this
  // for the null members of an eye without a lens.
  if (!Object.is_object()) return {};
  const auto it = Object.find(Member);
  return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An eye whose lens can be ordered: a model and a printable result.
bool HasOrderedLens(const TEyeData& Eye) { return Eye.Model() != lmUnknown && !Eye.StrResult(rPrint, false).empty(); }

std::string MaterialText(const TEyeData& Eye) {
  return MaterialColorText(StrToRecMaterial(Eye.GetDataText(EyeKey::material, "")),
                           StrToRecColor(Eye.GetDataText(EyeKey::material_color, "")));
}

// The practitioner's advice text for the eye's lens family; empty for an eye without a model.
std::string FamilyAdvice(const TEyeData& Eye, const json& User) {
  if (Eye.Model() == lmUnknown) return {};
  // The first family that matches decides, and a lens of none of the three gets no advice.
  if (Eye.IsRigid()) return Text(User, "text_rigid");
  if (Eye.IsFlexible()) return Text(User, "text_pliable");
  if (Eye.IsOrthoK()) return Text(User, "text_orthok");
  return {};
}

// The address's own line breaks continue the file's indented block.
std::string IndentedLines(std::string_view S) {
  std::string out;
  for (std::size_t i = 0; i < S.size(); ++i) {
    // CRLF becomes a line feed and a tab: "A\r\nB" gives "A\n\tB". The extra step skips the line
    // feed already handled; a carriage return or line feed standing alone is copied as it is.
    if (S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n') {
      out += "\n\t";
      ++i;
    } else {
      out += S[i];
    }
  }
  return out;
}

}  // namespace

// Full years between the birth date and Today, or -1 when the text is no date or gives one not
// after MinDateTime. Callers have to test for the negative value before comparing ages.
int AgeInYears(const std::string& BirthDate, TDateTime Today) {
  TDateTime birth = 0;
  try {
    birth = TextToDate(BirthDate);
  } catch (const std::exception&) {
    return -1;
  }
  if (birth <= MinDateTime) return -1;
  int by, bm, bd, ty, tm, td;
  DecodeDate(birth, by, bm, bd);
  DecodeDate(Today, ty, tm, td);
  int age = ty - by;
  // Takes a year off while this year's birthday is still to come: born in September and asked in
  // June, 18 calendar years apart, gives 17. On the birthday itself the year counts.
  if (tm < bm || (tm == bm && td < bd)) --age;
  return age;
}

// The catalogue name with its additions in a fixed order: the toric spelling, the age group, then
// myopia control for an ortho-k lens.
std::string OrderModelName(const TEyeData& Eye, const std::string& BirthDate, TDateTime Today) {
  std::string name = LensCatalog.GetName(Eye.Model());
  if (Eye.IsVokToric()) {
    if (Eye.Model() == lmVOKM) name = ReplaceAllNoCase(name, "VOKM", "VOKT");
    if (Eye.Model() == lmVOKH) name = ReplaceAllNoCase(name, "VOKH", "VOKH T");
  }
  const int age = AgeInYears(BirthDate, Today);
  // 16 is still a child, 17 and 25 are both teens, and 26 adds nothing. An unknown age of -1 fails
  // both tests and adds nothing either.
  if (age >= 0 && age < 17)
    name += " " + TranslateConstant("Child");
  else if (age >= 17 && age <= 25)
    name += " " + TranslateConstant("Teen");
  if (Eye.IsOrthoK() && Eye.GetDataBoolean(EyeKey::MyopiaControl, false))
    name += " - " + TranslateConstant("MyopiaControl");
  return name;
}

// Checks the pair before an order and empties the advice lists of both eyes first. A missing
// material refuses the order for everyone; the later checks give a message that IsOstrevane turns
// into a mere notice.
TOrderValidation ValidateOrder(TEyeData& Right, TEyeData& Left, bool IsOstrevane) {
  Right.AdviceOrErrors.clear();
  Left.AdviceOrErrors.clear();
  // An eye without a model needs no material. This return comes before IsOstrevane is looked at,
  // so nothing overrides it.
  for (const TEyeData* eye : {&Right, &Left})
    if (eye->Model() != lmUnknown && eye->GetDataText(EyeKey::material, "").empty())
      return {false, TranslateConstant("CommandErrorMaterial")};

  std::string message;
  // One message at most: when both rotations are above 20 the left eye is the one named. A
  // rotation message also skips the lens checks below.
  if (GreaterThanEps(Left.GetDataFloat(EyeKey::BioValuesRotation, TEyeData::NaN), 20))
    message = TranslateConstant("CommandErrorRotationUp20L");
  else if (GreaterThanEps(Right.GetDataFloat(EyeKey::BioValuesRotation, TEyeData::NaN), 20))
    message = TranslateConstant("CommandErrorRotationUp20R");
  if (message.empty()) {
    // An eye without a lens has nothing to check: the other eye may be ordered alone.
    for (auto [eye, key] : {std::pair{&Right, "CommandErrorDataRight"}, std::pair{&Left, "CommandErrorDataLeft"}}) {
      // The right eye is checked first, and the first eye that fails ends the loop, so its advice
      // is the one shown.
      if (eye->Model() == lmUnknown || eye->IsLensValid()) continue;
      message = TranslateConstant(key);
      const std::string advices = eye->GetAdvices();
      if (!advices.empty()) message += "\n" + advices;
      break;
    }
  }
  // Ok and Message are independent: with IsOstrevane set an order may go on and still carry a
  // message, which the caller has to show.
  return {IsOstrevane || message.empty(), message};
}

json BuildOrder(const TEyeData& Right, const TEyeData& Left, const json& User, const json& Wearer, TDateTime Today) {
  json order = json::object();
  // Three lines joined by CRLF, the separator that DrawSheet splits at and IndentedLines looks
  // for. Empty parts still leave their line.
  order["advisor_adress"] = Text(User, "lastname") + " " + Text(User, "firstname") + "\r\n" +
                            Text(User, "postal_code") + " " + Text(User, "city") + "\r\n" + Text(User, "country");
  order["advisor_phone"] = Text(User, "phone");
  order["advisor_mail"] = Text(User, "mail");
  order["advisor_account"] = Text(User, "account_number");
  order["wearer_firstname"] = Text(Wearer, "wearer_firstname");
  order["wearer_lastname"] = Text(Wearer, "wearer_lastname");
  const std::string birth = Text(Wearer, "wearer_birthdate");
  order["wearer_birthdate"] = birth;
  const std::string rightAdvice = FamilyAdvice(Right, User);
  const std::string leftAdvice = FamilyAdvice(Left, User);
  // The same advice for both eyes is kept once, under the left eye.
  order["er_advice"] = SameText(rightAdvice, leftAdvice) ? std::string() : rightAdvice;
  order["el_advice"] = leftAdvice;
  for (auto [eye, prefix] : {std::pair{&Right, "er_"}, std::pair{&Left, "el_"}}) {
    const bool ordered = HasOrderedLens(*eye);
    const std::string p = prefix;
    // An eye that is not ordered gets null in its three members instead of losing them, so the
    // order has the same members in all cases. FillReportRow later reads the null model as "no
    // lens for this eye".
    order[p + "model"] = ordered ? json(OrderModelName(*eye, birth, Today)) : json(nullptr);
    order[p + "material"] = ordered ? json(MaterialText(*eye)) : json(nullptr);
    order[p + "results"] = ordered ? json(eye->StrResult(rPrint, false)) : json(nullptr);
  }
  // The members in the order the maker reads them.
  json sorted = json::object();
  // ordered_json keeps members in the order they are added, so copying them by this list sets the
  // order. A member set above but not listed here is lost, so a new one has to be added in both
  // places.
  for (const char* key : {"advisor_adress", "advisor_phone", "advisor_mail", "advisor_account", "wearer_firstname",
                          "wearer_lastname", "wearer_birthdate", "er_advice", "el_advice", "er_model", "er_material",
                          "er_results", "el_model", "el_material", "el_results"})
    sorted[key] = order[key];
  return sorted;
}

const std::string& TReportRow::operator[](std::string_view Name) const {
  // Unknown names give a reference to this shared empty text, so reading never adds a field, and
  // the reference stays valid after the call.
  static const std::string empty;
  const auto it = Fields.find(Name);
  return it == Fields.end() ? empty : it->second;
}

// Rewrites the translated captions and leaves the order's data alone, so it can be called again
// after a language change, as the preview does. AccountShown has to be set before the call.
void SetReportCaptions(TReportRow& Row) {
  const std::pair<const char*, const char*> captions[] = {
      {"trad_tel", "PhoneNumber"},    {"trad_mail", "AccountMail"},   {"trad_account", "AccountNumber"},
      {"trad_title", "CommandTitle"}, {"trad_right_eye", "RightEye"}, {"trad_left_eye", "LeftEye"},
      {"trad_model", "model"},        {"trad_material", "material"},  {"trad_characteristics", "characteristics"},
      {"trad_birthdate", "birthdate"}};
  // Without AccountShown the account caption stays unset and reads as empty, which is how
  // DrawSheet knows to leave the line out.
  for (auto [field, key] : captions)
    if (std::string_view(field) != "trad_account" || Row.AccountShown) Row.Fields[field] = TranslateConstant(key);
}

TReportRow FillReportRow(const json& Order, TAdvisorType AdvisorType, const std::string& PartnerName,
                         const std::string& Version) {
  TReportRow row;
  auto member = [&](const char* key) { return Text(Order, key); };
  // A model text is what marks an eye as ordered; these flags decide whether DrawSheet shows the
  // eye's block.
  row.LeftEyeOK = !member("el_model").empty();
  row.RightEyeOK = !member("er_model").empty();
  for (const char* key : {"advisor_adress", "advisor_phone", "advisor_mail", "advisor_account", "er_advice",
                          "el_advice", "wearer_firstname", "wearer_lastname", "wearer_birthdate", "el_material",
                          "er_material", "er_model", "el_model", "er_results", "el_results"})
    row.Fields[key] = member(key);
  // Only a model that is there gets the partner's name. Without the test an eye with no lens would
  // carry the bare name as its model.
  for (const char* key : {"er_model", "el_model"})
    if (!row.Fields[key].empty()) row.Fields[key] = PartnerName + " " + row.Fields[key];
  row.AccountShown = AdvisorType != TAdvisorType::atOphtalmologist;
  // For an ophthalmologist the number is emptied in the row itself, so it is missing from the
  // order file as well as from the sheet.
  if (!row.AccountShown) row.Fields["advisor_account"].clear();
  SetReportCaptions(row);
  row.Fields["soft_version"] = Version;
  return row;
}

// Writes the row as labelled blocks of tabbed lines. The translated captions of the row are not
// used, so the text does not change with the interface language.
std::string OrderFileText(const TReportRow& Row) {
  // The maker's reader finds the blocks by these French labels, whatever the station's language.
  const std::string user = "Utilisateur", wearer = "Porteur", rightEye = "Oeil droit", leftEye = "Oeil gauche",
                    version = "Tessalune version";
  const std::string crlf = "\r\n";
  std::string t;
  t += user + crlf;
  t += "\t" + IndentedLines(Row["advisor_adress"]) + crlf;
  t += "\t" + Row["advisor_phone"] + crlf;
  t += "\t" + Row["advisor_mail"] + crlf;
  t += "\t" + Row["advisor_account"] + crlf;
  // A bare line feed stands before the heading while the lines end in CRLF, which leaves a blank
  // line between blocks. WriteOrderFile keeps this mix byte for byte.
  t += "\n" + wearer + crlf;
  t += "\t" + Row["wearer_lastname"] + crlf;
  t += "\t" + Row["wearer_firstname"] + crlf;
  t += "\t" + Row["wearer_birthdate"] + crlf;
  t += "\n" + rightEye + crlf;
  // Material comes before model here, the other way round from the printed sheet. An eye without a
  // lens keeps its heading and three lines holding just the tab, so the block does not change its
  // line count.
  t += "\t" + Row["er_material"] + crlf;
  t += "\t" + Row["er_model"] + crlf;
  t += "\t" + Trim(Row["er_results"]) + crlf;
  t += "\n" + leftEye + crlf;
  t += "\t" + Row["el_material"] + crlf;
  t += "\t" + Row["el_model"] + crlf;
  t += "\t" + Trim(Row["el_results"]) + "\n\n";
  t += version + " " + Row["soft_version"] + crlf;
  return t;
}

std::string OrderClipboardText(const TEyeData& Right, const TEyeData& Left, const std::string& BirthDate,
                               const std::string& PartnerName, const std::string& Version, TDateTime Today) {
  const std::string crlf = "\r\n";
  std::string t;
  // Unlike the order file, the clipboard text uses translated labels and leaves out an eye without
  // an orderable lens. With no such lens on either side the version line is all that remains.
  for (auto [eye, heading] : {std::pair{&Right, "RightEye"}, std::pair{&Left, "LeftEye"}}) {
    if (!HasOrderedLens(*eye)) continue;
    t += TranslateConstant(heading) + crlf;
    t += "\t" + TranslateConstant("model") + " = " + PartnerName + " " + OrderModelName(*eye, BirthDate, Today) + crlf;
    t += "\t" + TranslateConstant("material") + " = " + MaterialText(*eye) + crlf;
    t += "\t" + TranslateConstant("parameters") + " = " + eye->StrResult(rPrint, false) + crlf;
    t += crlf;
  }
  t += TranslateConstant("SoftVersion") + " " + Version + crlf;
  return t;
}

// Writes the text to a new private temporary file and returns its path; the caller has to delete
// it. On failure the file is removed here and an exception names the path.
std::filesystem::path WriteOrderFile(const std::string& Text) {
  std::filesystem::path path = CreatePrivateTempFile("order");
  // Binary mode keeps the line ends as they were composed, with no translation on any platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << Text;
  // Closing flushes what is still buffered, so a full disk shows up in the test below and not
  // after it.
  out.close();
  if (!out) {
    std::error_code ec;
    // The error code version does not throw, so a failed removal cannot replace the message about
    // the failed write.
    std::filesystem::remove(path, ec);
    std::string message = TranslateConstant("FileNotWritten");
    if (const auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path.string());
    throw std::runtime_error(message);
  }
  return path;
}

// ---------------------------------------------------------------------------------------------

TOrderFlow::TOrderFlow(TClientModuleVusk& Module, std::int32_t RecordId, std::int32_t Positions)
    : FModule(Module), FRecordId(RecordId) {
  // A negative count gives no tracks, and a count above MaxOrderTracks is cut to it. Each track
  // costs one request, and an exception from it ends the construction.
  const std::int32_t tracks = std::clamp(Positions, 0, MaxOrderTracks);
  for (std::int32_t p = 0; p < tracks; ++p) {
    auto left = std::make_unique<TEyeData>();
    auto right = std::make_unique<TEyeData>();
    JsonToRecord(FModule.GetWearerRecord(RecordId, p), *left, *right);
    AddTrack(std::move(left), std::move(right));
  }
  // Has to follow the loop, because TakeInfos looks at the first track to decide whether the order
  // may be sent.
  TakeInfos(FModule.ExportOrPrintInfos(RecordId), FModule.AdvisorType());
}

TOrderFlow::TOrderFlow(TClientModuleVusk& Module, std::int32_t RecordId,
                       std::vector<std::pair<std::unique_ptr<TEyeData>, std::unique_ptr<TEyeData>>> Tracks, json Infos,
                       TAdvisorType AdvisorType)
    : FModule(Module), FRecordId(RecordId) {
  // Tracks beyond MaxOrderTracks are dropped, the same limit as in the other constructor.
  for (auto& [left, right] : Tracks)
    if (FLeft.size() < std::size_t(MaxOrderTracks)) AddTrack(std::move(left), std::move(right));
  TakeInfos(std::move(Infos), AdvisorType);
}

// One name per track, at the track's own index, so a position in the dialog's lists can be passed
// straight to Validate and Confirm. Track 0 is the first lens; track 2 reads as the follow-up
// text, "2" and the creation date of its left eye.
std::vector<std::string> TOrderFlow::TrackNames() const {
  std::vector<std::string> names;
  for (std::size_t p = 0; p < FLeft.size(); ++p)
    names.push_back(p == 0 ? TranslateConstant("FirstLens")
                           : TranslateConstant("FollowUp") + " " + std::to_string(p) + " - " +
                                 FLeft[p]->CreationDateDisplay());
  return names;
}

// The two vectors grow together, so the same index is the same track on both sides.
void TOrderFlow::AddTrack(std::unique_ptr<TEyeData> Left, std::unique_ptr<TEyeData> Right) {
  FLeft.push_back(std::move(Left));
  FRight.push_back(std::move(Right));
}

void TOrderFlow::TakeInfos(json Infos, TAdvisorType AdvisorType) {
  FInfos = std::move(Infos);
  FDates.LastOrderDate = Text(FInfos, "record_export_date");
  FDates.LastPrintDate = Text(FInfos, "record_print_date");
  FAdvisorType = AdvisorType;
  // An ophthalmologist may not send the order when either eye of the first track is an ortho-k
  // lens. The later tracks are not looked at, and for other types the flag keeps its initial
  // value.
  if (FAdvisorType == TAdvisorType::atOphtalmologist && !FLeft.empty())
    FCommandAllowed = !FLeft[0]->IsOrthoK() && !FRight[0]->IsOrthoK();
}

TOrderFlow::~TOrderFlow() = default;

std::string TOrderFlow::RecordText() const { return FLeft.empty() ? std::string() : FLeft[0]->CreationDateDisplay(); }

std::string TOrderFlow::WearerText() const {
  return Text(FInfos, "wearer_lastname") + ", " + Text(FInfos, "wearer_firstname") + " (" +
         Text(FInfos, "wearer_birthdate") + ")";
}

std::string TOrderFlow::LastCommandText() const {
  return FDates.LastOrderDate.empty() ? TranslateConstant("CommandNone")
                                      : TranslateConstant("CommandDate") + " " + FDates.LastOrderDate;
}

std::string TOrderFlow::LastPrintText() const {
  return FDates.LastPrintDate.empty() ? TranslateConstant("PrintNone")
                                      : TranslateConstant("PrintDate") + " " + FDates.LastPrintDate;
}

TOrderValidation TOrderFlow::Validate(int RightTrack, int LeftTrack) {
  return ValidateOrder(Right(RightTrack), Left(LeftTrack), FModule.IsOstrevane());
}

json TOrderFlow::Order(int RightTrack, int LeftTrack) {
  // The left eye's ids name both practitioner and wearer, also when the right eye comes from
  // another track. Their data is requested anew for each order, and a failure there is caught in
  // Confirm.
  const TEyeData& left = Left(LeftTrack);
  return BuildOrder(Right(RightTrack), left, FModule.UserData(left.UserId), FModule.WearerData(left.WearerId), Today());
}

std::string TOrderFlow::ClipboardText(int RightTrack, int LeftTrack) {
  // Takes the birth date from the infos loaded at construction, so copying needs no request for
  // the wearer's data.
  return OrderClipboardText(Right(RightTrack), Left(LeftTrack), Text(FInfos, "wearer_birthdate"), PartnerName, Version,
                            Today());
}

// Prints or sends the order, then stores the dates on the server. False with an empty Error means
// the sheet was closed without printing, and false with a text means a failure. True with a text
// means the order was made but its date was not stored, so the caller must not repeat it.
bool TOrderFlow::Confirm(int RightTrack, int LeftTrack, bool Print, std::string& Error) {
  Error.clear();
  const std::string today = FormatDateTime("dd/mm/yyyy", Today());
  try {
    if (Print) {
      const TReportRow row = FillReportRow(Order(RightTrack, LeftTrack), FAdvisorType, PartnerName, Version);
      // An unset PrintSheet counts as not printed.
      if (!PrintSheet || !PrintSheet(row)) return false;  // closed without printing: nothing to record
      // Set only once the sheet is printed, so a cancelled or failed print leaves the earlier date
      // in place.
      FDates.LastPrintDate = today;
    } else if (!FSent) {
      const TReportRow row = FillReportRow(Order(RightTrack, LeftTrack), FAdvisorType, PartnerName, Version);
      const std::filesystem::path file = WriteOrderFile(OrderFileText(row));
      std::string remote, sendError;
      try {
        // The remote name comes from the chosen right track's own record. A failure here passes
        // through the inner handler, which deletes the temporary file before the outer one turns
        // it into a message.
        remote = BuildExportFileName(FModule.FullRecordForExport(Right(RightTrack).RecordId, "", false), ".txt");
        if (SendOrder) SendOrder(file.string(), remote, sendError);
      } catch (...) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        throw;
      }
      std::error_code ec;
      // The file goes whether or not the sending worked, so SendOrder must be done with it when it
      // returns.
      std::filesystem::remove(file, ec);
      // An unset SendOrder counts as a failed sending. The practitioner sees the general text, as
      // the detail in sendError is not passed on.
      if (!SendOrder || !sendError.empty()) {
        Error = TranslateConstant("FailedSend");
        return false;
      }
      // From here on another Confirm of this flow skips the sending and goes straight to storing
      // the dates.
      FSent = true;
      FDates.LastOrderDate = today;
    }
  } catch (const std::exception& e) {
    Error = TranslateConstant("CreateCommandFailed") + "\r\n" + e.what();
    return false;
  }
  try {
    // Both dates go to the server each time, the one not touched here with the value it had when
    // the infos were loaded or last confirmed.
    FModule.UpdateRecordDates(FRecordId, FDates.LastPrintDate, FDates.LastOrderDate);
  } catch (const std::exception& e) {
    // The sheet is printed or the order with the maker: only its date is missing on the server.
    Error = TranslateConstant(Print ? "PrintedOrderDateNotRecorded" : "SentOrderDateNotRecorded") + "\r\n" + e.what();
    return true;
  }
  return true;
}
