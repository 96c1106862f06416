// The wearers list read straight from the answer's text into its rows: one pass of the JSON reader, no tree of
// ten thousand small objects built and thrown away. The faults and their order are those of reading the tree:
// a text that is no JSON first, then the envelope, then the "wearers" member, then the first faulty row.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "RestEnvelope.h"
#include "UnitJSONObjectHelper.h"
#include "UnitMainController.h"

using json = nlohmann::ordered_json;

namespace {

// The members of a row that the list shows.
enum TField { fUserId, fUserName, fWearerId, fFirstName, fLastName, fBirthDate, fNone };

TField FieldOf(const std::string& Name) {
  switch (Name.size()) {
    case 7: return Name == "user_id" ? fUserId : fNone;
    case 9: return Name == "user_name" ? fUserName : Name == "wearer_id" ? fWearerId : fNone;
    case 15: return Name == "wearer_lastname" ? fLastName : fNone;
    case 16: return Name == "wearer_firstname" ? fFirstName : Name == "wearer_birthdate" ? fBirthDate : fNone;
    default: return fNone;
  }
}

// One member's value as the row reads it: a text, an integer (with its text), or another kind.
struct TSlot {
  enum TKind { kMissing, kNull, kText, kInteger, kFloat, kOther } Kind = kMissing;
  std::string Text;
  json::number_integer_t Signed = 0;
  json::number_unsigned_t Unsigned = 0;
  bool IsUnsigned = false;
};

std::runtime_error Missing(const char* Name) { return std::runtime_error(std::string("\"") + Name + "\" missing"); }

std::string TextOf(TSlot& Slot, const char* Name) {
  switch (Slot.Kind) {
    case TSlot::kMissing: throw Missing(Name);
    case TSlot::kNull: return {};
    case TSlot::kInteger: return Slot.IsUnsigned ? std::to_string(Slot.Unsigned) : std::to_string(Slot.Signed);
    case TSlot::kText:
    case TSlot::kFloat: return std::move(Slot.Text);
    case TSlot::kOther: break;
  }
  throw std::runtime_error(std::string("\"") + Name + "\" is no text");
}

std::int32_t IntegerOf(const TSlot& Slot, const char* Name) {
  if (Slot.Kind == TSlot::kMissing) throw Missing(Name);
  if (Slot.Kind != TSlot::kInteger) throw std::runtime_error(std::string("\"") + Name + "\" is no integer");
  return Slot.IsUnsigned ? static_cast<std::int32_t>(Slot.Unsigned) : static_cast<std::int32_t>(Slot.Signed);
}

class TWearerRowsReader {
 public:
  // Envelope: the text is a whole answer, {"result":[value]}; otherwise it is the value alone.
  explicit TWearerRowsReader(bool Envelope) : FEnvelope(Envelope) {}

  std::vector<TWearerRow> Rows(std::string_view Text) {
    FRows.reserve(Text.size() / 128 + 8);
    const bool parsed = json::sax_parse(Text.data(), Text.data() + Text.size(), this);
    if (!parsed || FTooDeep) throw ERestError(0, "GetWearersList: the answer is not JSON");
    if (FEnvelope) {
      if (FEnvelopeFault) throw ERestError(0, "GetWearersList: the answer has no \"result\" array");
      if (FResultValues != 1) throw ERestError(0, "GetWearersList: the answer holds no value");
      if (FValueNoObject) throw ERestError(0, "GetWearersList: the answer must be an object");
    }
    if (FValueFault) throw std::runtime_error(*FValueFault);
    if (FRowFault) throw std::runtime_error(*FRowFault);
    return std::move(FRows);
  }

  // The reader's events.
  bool null() {
    (void)Scalar(TSlot::kNull);
    return true;
  }
  bool boolean(bool) {
    (void)Scalar(TSlot::kOther);
    return true;
  }
  bool number_integer(json::number_integer_t V) {
    if (TSlot* s = Scalar(TSlot::kInteger)) s->Signed = V, s->IsUnsigned = false;
    return true;
  }
  bool number_unsigned(json::number_unsigned_t V) {
    if (TSlot* s = Scalar(TSlot::kInteger)) s->Unsigned = V, s->IsUnsigned = true;
    return true;
  }
  bool number_float(json::number_float_t V, const std::string&) {
    if (TSlot* s = Scalar(TSlot::kFloat)) s->Text = json(V).dump();
    return true;
  }
  bool string(std::string& V) {
    if (TSlot* s = Scalar(TSlot::kText)) s->Text = std::move(V);
    return true;
  }
  bool binary(json::binary_t&) {
    (void)Scalar(TSlot::kOther);
    return true;
  }
  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& Name) {
    FNext = fNone;
    FNextTaken = false;
    switch (FFrames.empty() ? fIgnored : FFrames.back()) {
      case fEnvelope:
        if (Name == "result" && !FResultSeen) FResultSeen = FNextTaken = true;
        break;
      case fValue:
        if (Name == "wearers" && !FWearersSeen) FWearersSeen = FNextTaken = true;
        break;
      case fRow:
        // A member met twice keeps its first value.
        if ((FNext = FieldOf(Name)) != fNone && FRow[FNext].Kind != TSlot::kMissing) FNext = fNone;
        break;
      default: break;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum TFrame { fEnvelope, fResult, fValue, fWearers, fRow, fIgnored };

  // What the value arriving now is, from where it stands; the frame it opens when it is a container.
  TFrame Role(bool Object) {
    if (FFrames.empty()) {
      if (FEnvelope) {
        if (Object) return fEnvelope;
        FEnvelopeFault = true;
        return fIgnored;
      }
      if (Object) return fValue;
      FValueFault = "\"wearers\" missing";
      return fIgnored;
    }
    const bool taken = std::exchange(FNextTaken, false);
    switch (FFrames.back()) {
      case fEnvelope:
        if (!taken) return fIgnored;
        if (FOpening && !Object) return fResult;
        FEnvelopeFault = true;
        return fIgnored;
      case fResult:
        if (++FResultValues != 1) return fIgnored;
        if (FOpening && Object) return fValue;
        FValueNoObject = true;
        return fIgnored;
      case fValue:
        if (!taken) return fIgnored;
        if (FOpening && !Object) return fWearers;
        if (!FValueFault) FValueFault = "\"wearers\" is no array";
        return fIgnored;
      case fWearers:
        if (FOpening && Object) return fRow;
        RowFault(Missing("user_id").what());
        return fIgnored;
      case fRow:
        if (FNext != fNone) FRow[FNext].Kind = TSlot::kOther;  // an object or array where a scalar belongs
        FNext = fNone;
        return fIgnored;
      case fIgnored: break;
    }
    return fIgnored;
  }

  TSlot* Scalar(TSlot::TKind Kind) {
    if (!FFrames.empty() && FFrames.back() == fRow) {
      const TField f = std::exchange(FNext, fNone);
      if (f == fNone) return nullptr;
      FRow[f].Kind = Kind;
      return &FRow[f];
    }
    FOpening = false;
    (void)Role(false);
    return nullptr;
  }
  bool Open(bool Object) {
    if (FFrames.size() >= static_cast<std::size_t>(JsonNestingLimit)) {
      FTooDeep = true;
      return false;
    }
    FOpening = true;
    const TFrame frame = Role(Object);
    if (frame == fRow)
      for (TSlot& s : FRow) s.Kind = TSlot::kMissing;
    FFrames.push_back(frame);
    return true;
  }
  bool Close() {
    const TFrame frame = FFrames.back();
    FFrames.pop_back();
    if (frame == fEnvelope && !FResultSeen) FEnvelopeFault = true;
    if (frame == fValue && !FWearersSeen && !FValueFault) FValueFault = "\"wearers\" missing";
    if (frame == fRow) AddRow();
    return true;
  }

  void RowFault(const char* Text) {
    if (!FRowFault) FRowFault = Text;
  }
  // The header when the practitioner changes, then the wearer's row, read in the order the tree's reading did.
  void AddRow() {
    if (FRowFault) return;
    try {
      const std::int32_t user = IntegerOf(FRow[fUserId], "user_id");
      if (FRows.empty() || user != FPreviousUser)
        FRows.push_back({true, TextOf(FRow[fUserName], "user_name"), {}, user});
      FPreviousUser = user;
      std::string text = TextOf(FRow[fLastName], "wearer_lastname");
      text += ' ';
      text += TextOf(FRow[fFirstName], "wearer_firstname");
      std::string detail = TextOf(FRow[fBirthDate], "wearer_birthdate");
      FRows.push_back({false, std::move(text), std::move(detail), IntegerOf(FRow[fWearerId], "wearer_id")});
    } catch (const std::runtime_error& e) {
      RowFault(e.what());
    }
  }

  const bool FEnvelope;
  std::vector<TFrame> FFrames;
  bool FOpening = false;
  bool FNextTaken = false;
  TField FNext = fNone;
  TSlot FRow[fNone];
  bool FResultSeen = false, FWearersSeen = false, FTooDeep = false;
  bool FEnvelopeFault = false, FValueNoObject = false;
  int FResultValues = 0;
  std::optional<std::string> FValueFault, FRowFault;
  std::vector<TWearerRow> FRows;
  std::int32_t FPreviousUser = 0;
};

}  // namespace

std::vector<TWearerRow> WearerRowsFromAnswer(std::string_view AnswerText) {
  return TWearerRowsReader(true).Rows(AnswerText);
}

std::vector<TWearerRow> GroupWearers(const json& Answer) {
  return TWearerRowsReader(false).Rows(Answer.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::vector<TWearerRow> IMainRest::WearerRows(std::int32_t UserId) { return GroupWearers(WearersList(UserId)); }

std::vector<TWearerRow> TMainRestModule::WearerRows(std::int32_t UserId) {
  const std::string answer = FModule.ServerMethodsVuskClient().GetWearersListAnswer(UserId);
  try {
    return WearerRowsFromAnswer(answer);
  } catch (const std::exception& e) {
    // The practitioner is told the answer could not be read; what was wrong with it goes to the event log.
    throw ServerAnswerFault(std::string("GetWearersList: ") + e.what());
  }
}
