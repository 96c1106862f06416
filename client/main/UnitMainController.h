#pragma once
// The flows of the main window without widgets: the current practitioner, the practitioners filter, the grouped
// wearers list, the records list, the opening and closing of a record with its lock bookkeeping, the waiting and
// working states and the hand-over of received topographies. TFormMain wires its widgets to this class; the
// tests drive it with a fake server and fake dialogs.
//
// The dialogs and the record editor of other features reach this class only through the interfaces of
// TMainParts and IRecordEditor, so the window builds without them; the program gives its own (ClientWiring).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitClientModuleVusk.h"
#include "UnitCommonTypes.h"
#include "UnitSettings.h"

class QWidget;
struct TWearerRow;

// What the main window asks of the server. TMainRestModule passes it to ClientModuleVusk.
class IMainRest {
 public:
  using json = nlohmann::ordered_json;
  virtual ~IMainRest() = default;
  virtual void FillUsers(const TAdvisorData& AdvisorData) = 0;
  virtual json WearersList(std::int32_t UserId) = 0;
  // The rows of the wearers list; by default grouped from WearersList's answer.
  virtual std::vector<TWearerRow> WearerRows(std::int32_t UserId);
  virtual json WearerData(std::int32_t WearerId) = 0;
  virtual json GetWearerRecords(std::int32_t WearerId) = 0;
  // Who holds the record's lock; by default nobody (a server that keeps no locks).
  virtual TRecordHolder RecordHolder(std::int32_t RecordId) {
    (void)RecordId;
    return TRecordHolder{false, {}, {}, false, true};
  }
  virtual void LockRecord(std::int32_t RecordId, std::int32_t UserId) = 0;
  virtual void UnLockRecord(std::int32_t RecordId) = 0;
  virtual void DeleteWearer(std::int32_t WearerId) = 0;
  virtual void DeleteRecord(std::int32_t RecordId) = 0;
  virtual bool IsOstrevane() = 0;
  virtual TAdvisorType AdvisorType() = 0;
};

class TMainRestModule : public IMainRest {
 public:
  explicit TMainRestModule(TClientModuleVusk& Module) : FModule(Module) {}
  void FillUsers(const TAdvisorData& AdvisorData) override { FModule.FillUsers(AdvisorData); }
  json WearersList(std::int32_t UserId) override { return FModule.WearersList(UserId); }
  // Read from the answer's text: the long list never becomes a tree.
  std::vector<TWearerRow> WearerRows(std::int32_t UserId) override;
  json WearerData(std::int32_t WearerId) override { return FModule.WearerData(WearerId); }
  json GetWearerRecords(std::int32_t WearerId) override { return FModule.GetWearerRecords(WearerId); }
  TRecordHolder RecordHolder(std::int32_t RecordId) override { return FModule.RecordHolder(RecordId); }
  void LockRecord(std::int32_t RecordId, std::int32_t UserId) override { FModule.LockRecord(RecordId, UserId); }
  void UnLockRecord(std::int32_t RecordId) override { FModule.UnLockRecord(RecordId); }
  void DeleteWearer(std::int32_t WearerId) override { FModule.DeleteWearer(WearerId); }
  void DeleteRecord(std::int32_t RecordId) override { (void)FModule.DeleteRecord(RecordId); }
  bool IsOstrevane() override { return FModule.IsOstrevane(); }
  TAdvisorType AdvisorType() override { return FModule.AdvisorType(); }

 private:
  TClientModuleVusk& FModule;
};

// The record editor as the main window uses it (TFrameRecord of the record feature).
class IRecordEditor {
 public:
  virtual ~IRecordEditor() = default;
  // The widget put into the window's client area.
  virtual QWidget* Widget() = 0;
  // Loads the record (RecId 0: a new record) of that wearer for that practitioner; throws when it cannot.
  virtual void Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, std::int32_t Side) = 0;
  // Reads the editors into the eyes (ReadEditors) and stores the record; throws when the server refuses. False
  // when nothing was stored because values stored from another station since this one read them were kept (the
  // practitioner chose to reload them): the record stays open on them.
  virtual bool SaveRecord(bool ReadEditors) = 0;
  // The next Init opens the record to read only: nothing is typed into it and nothing of it is stored.
  bool ReadOnly = false;
  // Imports a topography exchange XML file into the open record.
  virtual void DirectImport(const std::string& FilePath) = 0;
  // The close button "Fermer le dossier" calls this.
  std::function<void()> OnQuit;
};

// The two kinds of import the main window starts (record import dialog).
enum class TMainImportKind { itTessaluneFile, itTopograph };

// What the record import dialogs leave: the practitioner, wearer and record to open.
struct TImportResult {
  std::int32_t UserId = 0;
  std::int32_t WearerId = 0;
  std::int32_t RecordId = 0;
};

// The record import dialog on a file: a .tzr file dropped or given, a received topography without an open record,
// the file of the import-source dialog.
class IRecordImport {
 public:
  virtual ~IRecordImport() = default;
  // A result when a record is to be opened.
  virtual std::optional<TImportResult> ImportRecord(TMainImportKind Kind, std::int32_t UserId,
                                                    const std::string& ImportPath, std::int32_t TopographerId) = 0;
};

// The record editor and the dialogs of other features that the main window opens.
class IMainDialogs {
 public:
  virtual ~IMainDialogs() = default;
  // A new record editor (the first opening and the one after a failed opening).
  virtual std::unique_ptr<IRecordEditor> CreateRecordEditor() = 0;
  // Clears the message band and closes the notes window when a record is closed.
  virtual void BeforeRecordClose() = 0;
  // The wearer dialog: WearerId 0 creates a wearer of UserId. True with the stored id in WearerId on OK.
  virtual bool EditWearer(std::int32_t UserId, std::int32_t& WearerId) = 0;
  // The practitioner dialog for that practitioner; True on OK.
  virtual bool EditAdvisor(std::int32_t UserId) = 0;
  // The practitioner choice dialog; the id it leaves (0: none).
  virtual std::int32_t SelectAdvisor(std::int32_t ActiveId) = 0;
  // The settings dialog (which stores the settings).
  virtual void EditSettings() = 0;
  // The import-source dialog ("Importer un dossier").
  virtual std::optional<TImportResult> ImportFromSource(std::int32_t UserId) = 0;
  // The export dialog for a record.
  virtual void ExportRecord(std::int32_t RecordId, const std::string& WearerName) = 0;
  // The notes window of a record (modal).
  virtual void EditRecordNotes(std::int32_t RecordId) = 0;
  // The maker's conversion of a record file to its JSON text.
  virtual void ConvertTzr() = 0;
};

// The tables the program loads before it works for a practitioner.
class IProgramData {
 public:
  virtual ~IProgramData() = default;
  // Loads AdvisorPreferences for that practitioner.
  virtual void LoadAdvisorPreferences(std::int32_t UserId) = 0;
  // Builds the table of materials and tints, before the practitioner choice: the practitioner dialog offers its
  // materials.
  virtual void BuildMaterials() = 0;
  // Loads the lens catalog.
  virtual void LoadCatalogs() = 0;
};

// The program's own tables: AdvisorPreferences, the materials table, the embedded lens catalog.
class TProgramData : public IProgramData {
 public:
  void LoadAdvisorPreferences(std::int32_t UserId) override;
  void BuildMaterials() override;
  void LoadCatalogs() override;
};

// The services of the station the main window asks for.
class IStationServices {
 public:
  virtual ~IStationServices() = default;
  // Starts TessaluneServer from the client's folder; False when it cannot be started.
  virtual bool StartServer() = 0;
  // Whether a TessaluneServer answers Version on the station's REST port.
  virtual bool IsServerRunning() = 0;
  // Starts the remote-assistance program of the settings.
  virtual void OpenRemoteAssistance() = 0;
  // Takes (True) or releases (False) the busy marker of the topography hand-over; True when it is held.
  virtual bool SetBusy(bool Busy) = 0;
  // Asks the window to quit the program.
  virtual void Terminate() = 0;
};

// What the main window is built from; the composition root (ClientWiring) gives the program's parts, a test its
// own.
struct TMainParts {
  IMainDialogs& Dialogs;
  IRecordImport& Import;
  IProgramData& Data;
  IStationServices& Station;
};

// One entry of the practitioners combo: entry 0 is "Tous les utilisateurs" with id 0.
struct TUserEntry {
  std::string Text;
  std::int32_t Id = 0;
};

// One row of the wearers list: a header row per practitioner, then that practitioner's wearers.
struct TWearerRow {
  bool Header = false;
  std::string Text;
  std::string Detail;
  // The wearer id; for a header the practitioner's id.
  std::int32_t Id = 0;
};

// One row of the records list.
struct TRecordRow {
  std::int32_t RecordId = 0;
  std::string Text1;
  std::string Text2;
};

// The rows of a "wearers" answer, in the server's order, with a header each time the practitioner changes.
// A malformed answer (no "wearers" array, a member missing) throws, naming what is wrong.
std::vector<TWearerRow> GroupWearers(const nlohmann::ordered_json& Answer);
// The same rows read from the text of a whole GetWearersList answer, without building its tree; a text that is no
// JSON or breaks the envelope throws ERestError as the decoding of any other answer does.
std::vector<TWearerRow> WearerRowsFromAnswer(std::string_view AnswerText);
// The row of one element of a GetWearerRecords answer (needs the lens catalog for the result summaries).
TRecordRow RecordRow(const nlohmann::ordered_json& Element);
// Whether a dropped file is a record exchange file (".tzr", whatever its case).
bool IsRecordFile(const std::string& Path);
// Whether the program's arguments (without the program name) ask for the maker's advanced mode: the first one
// equals the access code exactly. An empty code never matches; the comparison takes the same time wherever
// the texts differ.
// The first argument naming a record file (.tzr), empty when none does.
std::string RecordFileArgument(const std::vector<std::string>& Arguments);
bool IsAdvancedModeArgument(const std::vector<std::string>& Arguments, const std::string& AccessCode);
// The settings store values of the maker's access code and of the remote-assistance program.
inline constexpr const char* MakerAccessCodeValueName = "MakerAccessCode";
inline constexpr const char* RemoteAssistanceValueName = "RemoteAssistanceProgram";

// Why the bytes received on the topography channel are no topography (an exchange document with its grids):
// the practitioner's message, or empty when they are one.
std::string TopographyMessageRefusal(std::string_view Bytes);

class TMainController {
 public:
  using json = nlohmann::ordered_json;

  TMainController(IMainRest& Rest, TSettings& Settings, TMainParts Parts);
  ~TMainController();

  // --- What the window shows
  struct TViewEvents {
    std::function<void()> UsersChanged;
    std::function<void()> WearersChanged;
    std::function<void()> RecordsChanged;
    // Waiting/working, the current practitioner, the caption, the maker items.
    std::function<void()> StateChanged;
    // The record editor went into the window (true) or out of it (false).
    std::function<void(bool RecordShown)> ContentChanged;
  } View;

  const std::vector<TUserEntry>& Users() const { return FUsers; }
  int SelectedUser() const { return FSelectedUser; }
  const std::vector<TWearerRow>& Wearers() const { return FWearers; }
  int SelectedWearer() const { return FSelectedWearer; }
  const std::vector<TRecordRow>& Records() const { return FRecords; }
  int SelectedRecord() const { return FSelectedRecord; }
  std::int32_t CurrentUserId() const { return FCurrentUserId; }
  const std::string& CurrentUserName() const { return FCurrentUserName; }
  const std::string& WearerLabel() const { return FWearerLabel; }
  bool Working() const { return FWorking; }
  bool RecordOpen() const { return FRecordOpen; }
  IRecordEditor* FrameRecord() const { return FFrameRecord.get(); }
  std::int32_t PreviousRecord() const { return FPreviousRecord; }
  bool ForceClose = false;
  // The maker's user mode, as last asked of the server.
  bool MakerMode() const { return FMakerMode; }
  bool AdvancedMode = false;
  std::string CaptionBase;
  std::string Caption() const;
  // "Mode avancé - " and the installation's user mode, refreshed when the server is found.
  std::string MakerGroupText() const;
  // The update, delete and create-record buttons.
  bool WearerButtonsEnabled() const { return FWearerButtons; }
  std::int32_t SelectedWearerId() const;
  std::int32_t SelectedRecordId() const;
  // The record editor's close button: the window asks itself to close.
  std::function<void()> OnRecordQuit;
  // The waiting text ("Connexion en cours..." at first, then WaitServer).
  std::string ServerStateText() const { return TranslateConstant(FServerStateKey); }
  // The file the next import reads.
  std::string ImportPath;
  // A record file the program was started with (a double-click on a .tzr file): imported once the server answers.
  std::string RecordFileAtStart;

  // The texts it composed follow the interface language (the first users entry, the records' rows).
  void LanguageChanged();

  // --- The two states (server probe)
  void OnEnabledServer();
  void OnDisabledServer();

  // --- Lists
  // Fills the practitioners combo; GivenId (not 0) becomes the current practitioner and the entry selected.
  void ReloadUsers(std::int32_t GivenId = 0);
  // Reloads the wearers of the selected practitioner entry; a server failure is shown and the list is emptied.
  void LoadWearers(std::int32_t WearerToSelect = 0);
  void LoadWearerRecords();
  void SelectUser(int Index);
  // Row -1: no wearer highlighted any more.
  void SelectWearer(int Row);
  void SelectRecord(int Row);

  // --- Actions
  void AddWearer();
  void UpdateWearer();
  void DeleteWearer();
  void CreateRecord();
  // Opens the selected record of the list (double-click, Enter): when another station holds it open, says who and
  // where and asks whether to open it read-only (no lock, nothing stored), change it anyway or leave it; then
  // locks it (this station's own lock) and opens it.
  void OpenSelectedRecord();
  void DeleteSelectedRecord();
  void ExportSelectedRecord();
  void EditSelectedRecordNotes();
  void EditCurrentUser();
  void ManageAdvisors();
  // The settings dialog and what follows it; True when the interface language changed.
  bool ManageSettings();
  void ImportFromSource();
  void OpenRemoteAssistance() { FParts.Station.OpenRemoteAssistance(); }
  void ConvertTzr() {
    if (AdvancedMode) FParts.Dialogs.ConvertTzr();
  }
  void ImportRecord(TMainImportKind Kind, std::int32_t TopographerId);
  // A file dropped on the drop area.
  void DropFile(const std::string& Path);
  // The close request of the window: True when the window may close. With a record open it closes the record.
  bool CloseQuery();
  // The window really closes: the last user is stored.
  void FormClose();

  // The hand-over of a received topography file, on the GUI thread: into the open record, else through the
  // record import dialog. The file is deleted and the busy marker released whatever happens; a failure throws,
  // and so does a file that is no topography (nothing is imported then).
  void ProcessReceivedTopography(const std::string& FilePath);

  // Opens a record in the editor (RecordId 0: a new record); False when the editor could not load it. LockedHere:
  // this station took the record's lock (removed at the close); ReadOnly: the record is only shown.
  bool OpenRecord(std::int32_t WearerId, std::int32_t RecordId, std::int32_t Side, std::int32_t UserId, bool LockedHere,
                  bool ReadOnly = false);

 private:
  void Changed(const std::function<void()>& Event) {
    if (Event) Event();
  }
  void AfterImport(const TImportResult& Result);
  // The closing of the shown record: its notes and the message band, its save, its unlock; throws what they throw.
  // False when the record stays open: its save kept values stored from another station (they are shown now).
  bool CloseRecordSteps();
  void ClearWearerSelection();
  void SelectCurrentUserEntry();
  int WearerRowOf(std::int32_t WearerId) const;

  IMainRest& FRest;
  TSettings& FSettings;
  TMainParts FParts;

  std::vector<TUserEntry> FUsers;
  int FSelectedUser = -1;
  std::vector<TWearerRow> FWearers;
  int FSelectedWearer = -1;
  std::vector<TRecordRow> FRecords;
  int FSelectedRecord = -1;
  std::int32_t FCurrentUserId = 0;
  std::string FCurrentUserName;
  std::string FWearerLabel;
  std::int32_t CurrentWearer = 0;
  bool FWorking = false;
  bool FMakerMode = false;
  bool FWearerButtons = false;
  std::optional<TAdvisorType> FAdvisorType;
  // The records answer's elements, for the rows to be written again in another language.
  std::vector<json> FRecordElements;
  bool FRecordOpen = false;
  std::int32_t FOpenWearerId = 0;
  std::int32_t FPreviousRecord = 0;
  // This station holds the lock of FPreviousRecord: the close removes it. A record opened read-only, or changed
  // anyway on a server that keeps one lock for all stations, holds none.
  bool FLockHeld = false;
  std::string FServerStateKey = "ServerState";
  std::unique_ptr<IRecordEditor> FFrameRecord;
};
