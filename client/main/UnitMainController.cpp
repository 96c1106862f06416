/*
 * Drives the practitioner, wearer and record lists and the life of one open record, reaching the
 * server through FRest, dialogs and station services through FParts, and the window through the
 * View callbacks. Work starts in OnEnabledServer, which settles the current practitioner, loads
 * the tables and then fills the lists; OnDisabledServer goes back to waiting. The lists depend on
 * each other in order: ReloadUsers sets the filter that LoadWearers asks with, and LoadWearers
 * empties the records, so LoadWearerRecords has to follow it when a wearer stays selected.
 * OpenRecord and CloseRecordSteps share FRecordOpen, FPreviousRecord and FLockHeld to know what
 * must be stored and unlocked.
 */
#include "UnitMainController.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "UnitAdvisorPreferences.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitLens.h"
#include "UnitLog.h"
#include "UnitMainTexts.h"
#include "UnitMaterials.h"
#include "UnitServerProbe.h"
#include "UnitVars.h"
#include "UnitXmlUtils.h"

using json = nlohmann::ordered_json;

namespace {

// The presence check comes first because operator[] on a const json has undefined behaviour for a
// missing key. The result is a reference into Object, so Object must outlive it.
const json& Member(const json& Object, const char* Name) {
  if (!Object.is_object() || !Object.contains(Name)) throw ServerAnswerFault(std::string("\"") + Name + "\" missing");
  return Object[Name];
}

// A number written as 3.0 is a float to the JSON library and is refused here, as are null and
// text.
std::int32_t IntMember(const json& Object, const char* Name) {
  const json& v = Member(Object, Name);
  if (!v.is_number_integer()) throw ServerAnswerFault(std::string("\"") + Name + "\" is no integer");
  return v.get<std::int32_t>();
}

// Runs the action and reports it afterwards, even when it throws.
template <class F>
void Notifying(const std::function<void()>& Event, F&& Action) {
  // The event is raised from a destructor, so it runs on a normal return and during unwinding
  // alike. Destructors are noexcept by default: an Event that throws would end the program. E is a
  // reference, so Event must live until Action is done.
  struct TAfter {
    const std::function<void()>& E;
    ~TAfter() {
      if (E) E();
    }
  } after{Event};
  Action();
}

}  // namespace

// Two levels of failure: a missing or non-integer "record_id" or a missing "eyes" throws to the
// caller, while eyes that are there but cannot be decoded give a marked row that keeps its id.
TRecordRow RecordRow(const json& Element) {
  TRecordRow row;
  row.RecordId = IntMember(Element, "record_id");
  TEyeData left, right;
  const json& eyes = Member(Element, "eyes");
  try {
    JsonToRecord(eyes, left, right);
  } catch (const ERecordJsonError& e) {
    // A record that cannot be read is still listed, marked, so that the others show and it can be deleted.
    Logger().LogWarn("record " + std::to_string(row.RecordId) + ": " + e.what());
    row.Text1 = TranslateConstant("UnreadableRecord");
    row.Text2 = e.what();
    return row;
  }
  // Date and position are taken from the right eye for the whole record. Position 0 reads as the
  // first lenses; Position 2 gives the optimization text filled with "2".
  row.Text1 =
      right.FollowUpDateDisplay() + " - " +
      (right.Position == 0 ? TranslateConstant("FirstLenses")
                           : FormatText(TranslateConstant("OptimizationNumber"), {std::to_string(right.Position)}));
  row.Text2 =
      FormatText(TranslateConstant("RecordRowEyes"), {right.StrResult(rView, false), left.StrResult(rView, false)});
  return row;
}

// Only the last extension counts: "scan.TZR" matches, "scan.tzr.bak" does not. The lambda takes
// unsigned char because std::tolower is undefined for negative values, which a plain char can hold
// for non-ASCII bytes.
bool IsRecordFile(const std::string& Path) {
  std::string ext = std::filesystem::path(Path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".tzr";
}

std::string RecordFileArgument(const std::vector<std::string>& Arguments) {
  for (const std::string& argument : Arguments)
    if (IsRecordFile(argument)) return argument;
  return {};
}

bool IsAdvancedModeArgument(const std::vector<std::string>& Arguments, const std::string& AccessCode) {
  if (Arguments.empty() || AccessCode.empty()) return false;
  const std::string& given = Arguments[0];
  // Constant time over the code: every byte is looked at whatever the first difference.
  unsigned char diff = given.size() == AccessCode.size() ? 0 : 1;
  // The loop's length depends on the code alone, and an argument that is too short is read as 0
  // beyond its end. Bits are only ever added to diff, so a length difference cannot be undone:
  // "abc" given for the code "ab" matches in both compared bytes, yet diff stays 1 and the answer
  // is false.
  for (std::size_t i = 0; i < AccessCode.size(); ++i)
    diff |= static_cast<unsigned char>(AccessCode[i] ^ (i < given.size() ? given[i] : 0));
  return diff == 0;
}

void TProgramData::LoadAdvisorPreferences(std::int32_t UserId) { AdvisorPreferences.Load(UserId); }
void TProgramData::BuildMaterials() { BuildMaterialsTable(); }
void TProgramData::LoadCatalogs() { LensCatalog.Load(); }

// Rest, Settings and the four services inside Parts are kept as references: their owners must
// outlive the controller.
TMainController::TMainController(IMainRest& Rest, TSettings& Settings, TMainParts Parts)
    : FRest(Rest), FSettings(Settings), FParts(Parts) {}

TMainController::~TMainController() = default;

std::string TMainController::Caption() const { return FRecordOpen ? CaptionBase + " - " + FWearerLabel : CaptionBase; }

// Empty until the server has told the user mode once; a later failed question leaves the last
// known mode in place.
std::string TMainController::MakerGroupText() const {
  return FAdvisorType ? FormatText(TranslateConstant("MakerGroupHeader"), {AdvisorTypeToText(*FAdvisorType)})
                      : std::string();
}

// The record rows are rebuilt from the kept JSON elements, without asking the server. Their number
// and order stay the same, so FSelectedRecord remains valid. No view event is raised here: the
// caller has to redraw.
void TMainController::LanguageChanged() {
  if (!FUsers.empty() && FUsers.front().Id == 0) FUsers.front().Text = TranslateConstant("AllUsers");
  FRecords.clear();
  for (const json& r : FRecordElements) FRecords.push_back(RecordRow(r));
}

// Lists, selections and an open record are left as they are, so that OnEnabledServer can pick up
// from them.
void TMainController::OnDisabledServer() {
  FWorking = false;
  FServerStateKey = "WaitServer";
  Changed(View.StateChanged);
}

// Runs each time the server is found, not just at the start. A failure to get the user mode is
// merely logged; any standard exception in the later steps is shown and leads back to the waiting
// state.
void TMainController::OnEnabledServer() {
  FWorking = true;
  try {
    FAdvisorType = FRest.AdvisorType();
  } catch (const std::exception& e) {
    Logger().LogWarn(std::string("AdvisorType: ") + e.what());
  }
  Changed(View.StateChanged);
  // Set before ReloadUsers, which compares the answer's ids with it: for the current name, and in
  // maker mode to decide which practitioner is listed at all.
  FCurrentUserId = FSettings.PrevAdvisor();
  try {
    ReloadUsers();
    FParts.Data.BuildMaterials();
    // One entry means that just "all users" is there, so no practitioner is known yet and one must
    // be chosen or created.
    if (FUsers.size() <= 1) {
      FCurrentUserId = 0;
      const std::int32_t chosen = FParts.Dialogs.SelectAdvisor(0);
      FSettings.SetPrevAdvisor(chosen);
      FSettings.Save();
      // The chosen id has to be current before the second ReloadUsers, otherwise maker mode would
      // filter the new practitioner out again. If the list is still without one, the program is
      // asked to quit.
      FCurrentUserId = chosen;
      if (chosen != 0) FParts.Data.LoadAdvisorPreferences(chosen);
      ReloadUsers();
      if (FUsers.size() <= 1) {
        ShowInformation(TranslateConstant("TsNeedUserMsg"));
        FParts.Station.Terminate();
        return;
      }
    }
    FCurrentUserId = FSettings.PrevAdvisor();
    // Starting at begin() + 1 is valid because at least two entries exist from here on; it skips
    // the "all users" entry. A stored id that no longer exists falls back to the first
    // practitioner, and the filter entry then stays as ReloadUsers left it.
    const auto found = std::find_if(FUsers.begin() + 1, FUsers.end(),
                                    [&](const TUserEntry& u) { return FCurrentUserId != 0 && u.Id == FCurrentUserId; });
    if (found != FUsers.end()) {
      FCurrentUserName = found->Text;
      FSelectedUser = static_cast<int>(found - FUsers.begin());
    } else {
      FCurrentUserId = FUsers[1].Id;
      FCurrentUserName = FUsers[1].Text;
    }
    FParts.Data.LoadAdvisorPreferences(FCurrentUserId);
    FSettings.SetPrevAdvisor(FCurrentUserId);
    // ReloadUsers has already raised this event, but the current practitioner and the selected
    // entry may have changed since.
    Changed(View.UsersChanged);
    Changed(View.StateChanged);
    // The catalog has to be there before the records are loaded, since RecordRow needs it for the
    // result summaries.
    FParts.Data.LoadCatalogs();
    LoadWearers();
    // Back after the server was gone, the wearer selected before stays selected: its records are shown with it.
    LoadWearerRecords();
    // The exchange empties the member before the import starts, so the same file is not imported
    // again when the server comes back after an interruption, or when this import fails.
    if (!RecordFileAtStart.empty()) DropFile(std::exchange(RecordFileAtStart, {}));
  } catch (const std::exception& e) {
    ShowError(FormatText(TranslateConstant("ActivateFailed"), {e.what()}));
    OnDisabledServer();
  }
}

// The selection is remembered by id, because positions may shift: with ids 0, 5, 9 and index 2
// selected, an answer of 0, 3, 5, 9 selects index 3. An id that is gone falls back to index 0, the
// "all users" entry. UsersChanged is raised even when the server call throws.
void TMainController::ReloadUsers(std::int32_t GivenId) {
  Notifying(View.UsersChanged, [&] {
    std::int32_t toSelect = 0;
    if (FUsers.size() >= 2) toSelect = FUsers[std::max(FSelectedUser, 0)].Id;
    FUsers.clear();
    FSelectedUser = -1;
    if (GivenId != 0) {
      FCurrentUserId = GivenId;
      toSelect = GivenId;
    }
    FUsers.push_back({TranslateConstant("AllUsers"), 0});
    FSelectedUser = 0;
    FMakerMode = FRest.IsOstrevane();
    // In maker mode only the current practitioner is listed, which is why FCurrentUserId, or
    // GivenId in its place, must be set before this call.
    FRest.FillUsers([&](const std::string& Name, std::int32_t Id) {
      if (!FMakerMode || Id == FCurrentUserId) FUsers.push_back({Name, Id});
    });
    for (std::size_t i = 0; i < FUsers.size(); ++i)
      if (FUsers[i].Id == toSelect) FSelectedUser = static_cast<int>(i);
    for (const TUserEntry& u : FUsers)
      if (u.Id != 0 && u.Id == FCurrentUserId) FCurrentUserName = u.Text;
  });
}

// Raises no event; callers follow it with a list load or an event of their own.
void TMainController::ClearWearerSelection() {
  FSelectedWearer = -1;
  CurrentWearer = 0;
  FWearerLabel.clear();
  FWearerButtons = false;
}

// Header rows are skipped because their Id is a practitioner's and could equal a wearer's.
int TMainController::WearerRowOf(std::int32_t WearerId) const {
  for (std::size_t i = 0; i < FWearers.size(); ++i)
    if (!FWearers[i].Header && FWearers[i].Id == WearerId) return static_cast<int>(i);
  return -1;
}

// Without a wearer to select, the id of the wearer selected so far is taken before the rows are
// dropped, and looked up again in the new rows. If it is not found, label and buttons are cleared
// too. The records end up empty in either case.
void TMainController::LoadWearers(std::int32_t WearerToSelect) {
  std::int32_t select = WearerToSelect > 0 ? WearerToSelect : 0;
  if (select == 0 && FSelectedWearer >= 0 && FSelectedWearer < static_cast<int>(FWearers.size()) &&
      !FWearers[FSelectedWearer].Header)
    select = FWearers[FSelectedWearer].Id;
  FWearers.clear();
  FRecords.clear();
  FRecordElements.clear();
  FSelectedRecord = -1;
  FSelectedWearer = -1;
  const std::int32_t user =
      FSelectedUser >= 0 && FSelectedUser < static_cast<int>(FUsers.size()) ? FUsers[FSelectedUser].Id : 0;
  try {
    FWearers = FRest.WearerRows(user);
  } catch (const std::exception& e) {
    // An empty list would read as "no wearers": say the list could not be loaded.
    FWearers.clear();
    ShowError(TranslateConstant("LoadWearersFailedMsg"), &e);
  }
  FSelectedWearer = select > 0 ? WearerRowOf(select) : -1;
  if (FSelectedWearer < 0) ClearWearerSelection();
  Changed(View.WearersChanged);
  Changed(View.RecordsChanged);
}

// With no wearer row selected, the records list is just emptied. Otherwise label and buttons are
// set before the server is asked, so they hold even when the answer fails.
void TMainController::LoadWearerRecords() {
  FRecords.clear();
  FRecordElements.clear();
  FSelectedRecord = -1;
  if (FSelectedWearer < 0 || FSelectedWearer >= static_cast<int>(FWearers.size()) || FWearers[FSelectedWearer].Header) {
    Changed(View.RecordsChanged);
    return;
  }
  Notifying(View.RecordsChanged, [&] {
    FWearerLabel = FWearers[FSelectedWearer].Text;
    FWearerButtons = true;
    try {
      // The answer is held in a local because records refers into it during the loop.
      const json answer = FRest.GetWearerRecords(FWearers[FSelectedWearer].Id);
      const json& records = Member(answer, "records");
      if (!records.is_array()) throw ServerAnswerFault("\"records\" is no array");
      for (const json& r : records) {
        // RecordRow may throw, so it runs before the element is kept: FRecords and FRecordElements
        // stay equal in length and order, which LanguageChanged relies on. Rows read before a
        // faulty element remain listed.
        FRecords.push_back(RecordRow(r));
        FRecordElements.push_back(r);
      }
    } catch (const std::exception& e) {
      ShowError({}, &e);
    }
    // The last row is preselected: four records select index 3.
    if (!FRecords.empty()) FSelectedRecord = static_cast<int>(FRecords.size()) - 1;
  });
}

// Changes the filter of the wearers list only; the current practitioner, under whom new records
// are opened, stays the same.
void TMainController::SelectUser(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FUsers.size())) return;
  FSelectedUser = Index;
  LoadWearers();
  // A wearer still in the new list stays selected: its records are shown with it.
  LoadWearerRecords();
}

void TMainController::SelectWearer(int Row) {
  if (Row == -1) {
    // Nothing highlighted: nothing for the wearer's buttons to act on.
    ClearWearerSelection();
    LoadWearerRecords();
    Changed(View.StateChanged);
    return;
  }
  // A click on a header row is ignored and leaves the earlier selection standing.
  if (Row < 0 || Row >= static_cast<int>(FWearers.size()) || FWearers[Row].Header) return;
  FSelectedWearer = Row;
  LoadWearerRecords();
}

void TMainController::SelectRecord(int Row) {
  if (Row >= -1 && Row < static_cast<int>(FRecords.size())) FSelectedRecord = Row;
}

// 0 stands for no wearer, also when a header row is selected; the actions test for it before they
// do anything.
std::int32_t TMainController::SelectedWearerId() const {
  if (FSelectedWearer < 0 || FSelectedWearer >= static_cast<int>(FWearers.size()) || FWearers[FSelectedWearer].Header)
    return 0;
  return FWearers[FSelectedWearer].Id;
}

std::int32_t TMainController::SelectedRecordId() const {
  if (FSelectedRecord < 0 || FSelectedRecord >= static_cast<int>(FRecords.size())) return 0;
  return FRecords[FSelectedRecord].RecordId;
}

// Moves the filter to the current practitioner. If that id is not in the list, the filter stays
// where it is.
void TMainController::SelectCurrentUserEntry() {
  for (std::size_t i = 0; i < FUsers.size(); ++i)
    if (FUsers[i].Id == FCurrentUserId) FSelectedUser = static_cast<int>(i);
  Changed(View.UsersChanged);
}

void TMainController::AddWearer() {
  std::int32_t id = 0;
  if (!FParts.Dialogs.EditWearer(FCurrentUserId, id)) return;
  // A save the server refused leaves no wearer: nothing to open a record for.
  if (id <= 0) return;
  try {
    const json w = FRest.WearerData(id);
    FWearerLabel = w.value("wearer_firstname", std::string()) + " " + w.value("wearer_lastname", std::string());
  } catch (const std::exception& e) {
    Logger().LogWarn(std::string("WearerData: ") + e.what());
  }
  // The label is saved over LoadWearers, which clears it when the new wearer is not among the
  // loaded rows; the caption of the opened record needs it.
  const std::string label = FWearerLabel;
  FParts.Data.LoadAdvisorPreferences(FCurrentUserId);
  // The filter moves to the current practitioner first, so that LoadWearers asks for the list the
  // new wearer was created under.
  SelectCurrentUserEntry();
  LoadWearers(id);
  FWearerLabel = label;
  OpenRecord(id, 0, 1, FCurrentUserId, false);
}

void TMainController::UpdateWearer() {
  std::int32_t id = SelectedWearerId();
  if (id == 0) return;
  const int row = FSelectedWearer;
  if (!FParts.Dialogs.EditWearer(FCurrentUserId, id)) return;
  LoadWearers(id);
  if (row < static_cast<int>(FWearers.size()) && !FWearers[row].Header) FSelectedWearer = row;
  Changed(View.WearersChanged);
  LoadWearerRecords();
}

void TMainController::DeleteWearer() {
  const std::int32_t id = SelectedWearerId();
  if (id == 0 || !Confirm(TranslateConstant("DeleteWearerMsg"))) return;
  // A refusal by the server is thrown to the caller before any list is touched. Once deleted, the
  // selection is cleared first so that LoadWearers does not look for the old id.
  FRest.DeleteWearer(id);
  ClearWearerSelection();
  LoadWearers();
}

void TMainController::CreateRecord() {
  const std::int32_t id = SelectedWearerId();
  if (id != 0) OpenRecord(id, 0, 1, FCurrentUserId, false);
}

// A lock held by this same station raises no question. Errors of the server calls made here go to
// the caller, with no record opened.
void TMainController::OpenSelectedRecord() {
  const std::int32_t record = SelectedRecordId();
  const std::int32_t wearer = SelectedWearerId();
  if (record == 0 || wearer == 0 || FRecordOpen) return;
  const TRecordHolder holder = FRest.RecordHolder(record);
  bool readOnly = false;
  if (holder.Locked && !holder.ThisStation) {
    // Two stations changing one record would each store over the other: the practitioner decides, knowing where.
    const std::string who = holder.Advisor.find_first_not_of(' ') == std::string::npos ? "?" : holder.Advisor;
    const std::string text =
        (holder.StationName.empty() ? FormatText(TranslateConstant("RecordOpenByElsewhere"), {who})
                                    : FormatText(TranslateConstant("RecordOpenBy"), {who, holder.StationName})) +
        "\n" + TranslateConstant("RecordOpenQuestion");
    const int choice = AskChoice(text,
                                 {TranslateConstant("RecordOpenReadOnly"), TranslateConstant("RecordOpenAnyway"),
                                  TranslateConstant("RecordOpenCancel")},
                                 0);
    // Choices 0 (read-only) and 1 (anyway) go on; any other answer leaves the record closed.
    if (choice != 0 && choice != 1) return;
    readOnly = choice == 0;
  }
  // A record only read takes no lock; one changed anyway takes this station's own lock, when the server keeps one
  // per station (else the lock is the holder's, and this station's close must leave it).
  const bool lock = !readOnly && holder.CanHoldOwnLock;
  // Locked before the editor reads the record. If locking throws, FPreviousRecord is still
  // unchanged.
  if (lock) FRest.LockRecord(record, FCurrentUserId);
  // Kept for a read-only opening too: CloseQuery uses it to select the record again. Whether to
  // unlock is decided by FLockHeld, not by this id.
  FPreviousRecord = record;
  OpenRecord(wearer, record, 1, FCurrentUserId, lock, readOnly);
}

// Needs an existing FFrameRecord. The save comes before the unlock, so the lock covers it; when
// the save throws or returns false, the lock and FLockHeld stay as they were.
bool TMainController::CloseRecordSteps() {
  FParts.Dialogs.BeforeRecordClose();
  if (!FFrameRecord->SaveRecord(true)) return false;
  if (FPreviousRecord != 0 && FLockHeld) FRest.UnLockRecord(FPreviousRecord);
  FLockHeld = false;
  return true;
}

// Works in two stages. First a shown record is closed and an editor made ready; a failure there
// leaves a record that could not be stored on screen. Then the state is switched and Init loads
// the new record; a failure there undoes the switch. In both stages a lock the caller took for
// RecordId is given back.
bool TMainController::OpenRecord(std::int32_t WearerId, std::int32_t RecordId, std::int32_t Side, std::int32_t UserId,
                                 bool LockedHere, bool ReadOnly) {
  try {
    // Another record opened over the shown one (an import): the shown one is closed first, as any close does.
    // When it cannot be stored it stays open, with what was typed in it (or with what another station stored).
    if (FRecordOpen && FFrameRecord) {
      if (!CloseRecordSteps()) {
        if (LockedHere) FRest.UnLockRecord(RecordId);
        return false;
      }
      FRecordOpen = false;
      // Without a lock taken by the caller, FPreviousRecord would still name the record just
      // closed.
      if (!LockedHere) FPreviousRecord = 0;
    }
    // One editor serves successive openings. OnRecordQuit is looked up when the button is pressed,
    // so the window may set it after the editor was made.
    if (!FFrameRecord) {
      FFrameRecord = FParts.Dialogs.CreateRecordEditor();
      FFrameRecord->OnQuit = [this] {
        if (OnRecordQuit) OnRecordQuit();
      };
    }
  } catch (const std::exception& e) {
    ShowError({}, &e);
    if (LockedHere) {
      // A failing unlock is only logged: the first error has been shown already, and this one must
      // not escape to the caller.
      try {
        FRest.UnLockRecord(RecordId);
      } catch (const std::exception& u) {
        Logger().LogError(std::string("UnLockRecord: ") + u.what());
      }
      FPreviousRecord = 0;
    }
    return false;
  }
  FRecordOpen = true;
  FOpenWearerId = WearerId;
  FLockHeld = LockedHere;
  if (View.ContentChanged) View.ContentChanged(true);
  Changed(View.StateChanged);
  try {
    // Has to precede Init, which opens the record according to this flag.
    FFrameRecord->ReadOnly = ReadOnly;
    FFrameRecord->Init(WearerId, RecordId, UserId, Side);
    return true;
  } catch (const std::exception& e) {
    ShowError({}, &e);
  }
  // The editor could not load the record: the lists come back, the lock it took goes, and the next opening
  // builds a new editor.
  FRecordOpen = false;
  FLockHeld = false;
  if (View.ContentChanged) View.ContentChanged(false);
  // Destroyed after ContentChanged(false), so that the window can take the editor's widget out
  // while it still exists.
  FFrameRecord.reset();
  if (LockedHere) {
    try {
      FRest.UnLockRecord(RecordId);
    } catch (const std::exception& e) {
      Logger().LogError(std::string("UnLockRecord: ") + e.what());
    }
  }
  FPreviousRecord = 0;
  Changed(View.StateChanged);
  return false;
}

// A successful close of a record also returns ForceClose, normally false: the first close request
// brings back the lists, and a second one, with no record open, closes the window. With ForceClose
// the answer is true even when storing failed.
bool TMainController::CloseQuery() {
  if (!FRecordOpen) return true;
  try {
    // The practitioner kept what another station stored: the record stays open on it, to be read first.
    if (!CloseRecordSteps()) return ForceClose;
    FRecordOpen = false;
    if (View.ContentChanged) View.ContentChanged(false);
    Changed(View.StateChanged);
    // When the list still shows the record's wearer, reloading the records is enough; after an
    // import or a changed selection the wearers are reloaded with that wearer selected.
    if (SelectedWearerId() == FOpenWearerId) {
      LoadWearerRecords();
    } else {
      LoadWearers(FOpenWearerId);
      LoadWearerRecords();
    }
    // Returns to the record that was open. If no row has its id, the last row chosen by
    // LoadWearerRecords stays selected.
    for (std::size_t i = 0; i < FRecords.size(); ++i)
      if (FRecords[i].RecordId == FPreviousRecord) FSelectedRecord = static_cast<int>(i);
    Changed(View.RecordsChanged);
  } catch (const std::exception& e) {
    // The program ends all the same: the event log keeps what it could not store.
    if (ForceClose)
      Logger().LogError("The program ends with the record " + std::to_string(FPreviousRecord) +
                        " open: what was typed in it since it was last stored could not be stored (" + e.what() + ")");
    ShowError({}, &e);
  }
  return ForceClose;
}

// A failure to save the settings is logged and does not hold up the closing.
void TMainController::FormClose() {
  FSettings.SetPrevAdvisor(FCurrentUserId);
  try {
    FSettings.Save();
  } catch (const std::exception& e) {
    Logger().LogError(e.what());
  }
}

void TMainController::DeleteSelectedRecord() {
  const std::int32_t record = SelectedRecordId();
  if (record == 0 || !Confirm(TranslateConstant("WarningDelRecord"))) return;
  try {
    FRest.DeleteRecord(record);
    LoadWearerRecords();
  } catch (const std::exception& e) {
    ShowError(TranslateConstant("DeleteRecordFailedMsg"), &e);
  }
}

void TMainController::ExportSelectedRecord() {
  if (const std::int32_t record = SelectedRecordId(); record != 0) FParts.Dialogs.ExportRecord(record, FWearerLabel);
}

void TMainController::EditSelectedRecordNotes() {
  if (const std::int32_t record = SelectedRecordId(); record != 0) FParts.Dialogs.EditRecordNotes(record);
}

void TMainController::EditCurrentUser() {
  if (FCurrentUserId != 0 && FParts.Dialogs.EditAdvisor(FCurrentUserId))
    FParts.Data.LoadAdvisorPreferences(FCurrentUserId);
}

void TMainController::ManageAdvisors() {
  const std::int32_t id = FParts.Dialogs.SelectAdvisor(FCurrentUserId);
  if (id == 0) return;
  FCurrentUserId = id;
  // Follows the change of FCurrentUserId because of the maker mode filter. ReloadUsers keeps the
  // old filter entry, so SelectCurrentUserEntry then moves it to the chosen practitioner, before
  // LoadWearers reads it.
  ReloadUsers();
  FParts.Data.LoadAdvisorPreferences(id);
  SelectCurrentUserEntry();
  Changed(View.StateChanged);
  LoadWearers();
  LoadWearerRecords();
  FSettings.SetPrevAdvisor(id);
  FSettings.Save();
}

// The old values are copied first because the dialog stores the new ones itself. A changed server
// puts the window into the waiting state; the result tells of the language alone.
bool TMainController::ManageSettings() {
  const std::string host = ServerHost(FSettings);
  const std::uint32_t language = FSettings.Language();
  const TAppType role = FSettings.AppType();
  const std::string master = FSettings.MasterIP();
  FParts.Dialogs.EditSettings();
  const std::string after = ServerHost(FSettings);
  // Host names are compared without regard to case: "Server1" and "SERVER1" count as the same. The
  // four-iterator form also copes with different lengths.
  const bool changed = !std::equal(host.begin(), host.end(), after.begin(), after.end(), [](char a, char b) {
    return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
  });
  if (changed) {
    // A station turned from slave into master needs a server of its own. If none runs and none can
    // be started, the former role and master address are put back.
    if (role == TAppType::atSlave && FSettings.AppType() == TAppType::atMaster && !FParts.Station.IsServerRunning()) {
      if (!FParts.Station.StartServer()) {
        FSettings.SetAppType(role);
        FSettings.SetMasterIP(master);
        ShowError(TranslateConstant("ServerNotFound"));
      }
    }
    OnDisabledServer();
  }
  return FSettings.Language() != language;
}

// The import's practitioner becomes the current one and the filter, so that LoadWearers fetches
// the list its wearer belongs to. The record is opened without a lock, even when the wearer is not
// among the rows.
void TMainController::AfterImport(const TImportResult& Result) {
  ReloadUsers(Result.UserId);
  SelectCurrentUserEntry();
  LoadWearers(Result.WearerId);
  const int row = WearerRowOf(Result.WearerId);
  if (row >= 0) {
    FSelectedWearer = row;
    CurrentWearer = row;
    FWearerLabel = FWearers[row].Text;
    FWearerButtons = true;
  }
  Changed(View.WearersChanged);
  Changed(View.StateChanged);
  OpenRecord(Result.WearerId, Result.RecordId, 1, Result.UserId, false);
}

void TMainController::ImportFromSource() {
  if (const auto result = FParts.Dialogs.ImportFromSource(FCurrentUserId)) AfterImport(*result);
}

// Reads the file named by ImportPath, which the caller sets beforehand. An empty result opens
// nothing.
void TMainController::ImportRecord(TMainImportKind Kind, std::int32_t TopographerId) {
  if (const auto result = FParts.Import.ImportRecord(Kind, FCurrentUserId, ImportPath, TopographerId))
    AfterImport(*result);
}

void TMainController::DropFile(const std::string& Path) {
  if (IsRecordFile(Path)) {
    ImportPath = Path;
    ImportRecord(TMainImportKind::itTessaluneFile, 0);
  } else {
    ShowInformation(TranslateConstant("ErrorImportFormatTZR"));
  }
}

std::string TopographyMessageRefusal(std::string_view Bytes) {
  const std::string refused = TranslateConstant("TopographyRefusedNotOne");
  TXMLNodeCustom doc;
  doc.LoadFromString(DecodeXmlFileBytes(Bytes));
  // The root is the exchange document's (looked at in place: a message may be large).
  const std::string_view text(doc.Content);
  constexpr std::string_view root = "<Dossier";
  // The character after the name must end it, so "<Dossiers>" is refused. The size test comes
  // first and makes text[8] readable: the root name takes 8 characters, so at least 9 are
  // required.
  if (text.size() <= root.size() || text.substr(0, root.size()) != root ||
      (text[root.size()] != '>' && text[root.size()] != ' ' && text[root.size()] != '\t' && text[root.size()] != '\r' &&
       text[root.size()] != '\n'))
    return refused;
  // A topography holds at least one whole grid: 256 semi-meridians of 34 rings.
  for (const char* name : {"IRoc", "Heights", "Radius", "Power", "Dio", "Rng"}) {
    TXMLNodeCustom grid;
    if (!doc.GetNode(name, grid, true)) continue;
    std::size_t cells = 0;
    grid.ForEachNodeValue("Line-", [&](std::string_view) { ++cells; });
    if (cells == 256u * 34u) return {};
  }
  return refused;
}

// The clean-up object is built before anything can fail, so a refused file is deleted too. The
// check comes before the busy marker is taken, so a refusal never touches the marker.
void TMainController::ProcessReceivedTopography(const std::string& FilePath) {
  struct TCleanUp {
    const std::string& Path;
    IStationServices& Station;
    bool Busy = false;
    ~TCleanUp() {
      std::error_code ec;
      // The error_code form does not throw, as a destructor running during unwinding requires.
      std::filesystem::remove(Path, ec);
      try {
        // Busy is true only if SetBusy(true) reported the marker as held, so one this call did not
        // get is not released.
        if (Busy) Station.SetBusy(false);
      } catch (const std::exception& e) {
        Logger().LogError(std::string("The busy marker could not be released: ") + e.what());
      }
    }
  } cleanUp{FilePath, FParts.Station};
  {
    // The enclosing block closes the stream before the import opens the same file.
    std::ifstream in(FilePath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (const std::string refusal = TopographyMessageRefusal(bytes.str()); !refusal.empty())
      throw std::runtime_error(refusal);
  }
  cleanUp.Busy = FParts.Station.SetBusy(true);
  if (FRecordOpen && FFrameRecord) {
    FFrameRecord->DirectImport(FilePath);
  } else {
    ImportPath = FilePath;
    ImportRecord(TMainImportKind::itTopograph, 0);
  }
}
