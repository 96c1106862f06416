/*
 * Lets a test run the main window's logic with no network, no blocking dialog and no real editor.
 * The test fills public fields or a TMainScript with the answers it wants, drives the window or
 * its controller, then reads back what was logged. TFakeRest and TFakeEditor log a call before
 * they throw, so a failed call still shows in the log. TScopedDialogs swaps the program-wide
 * dialogs and puts the earlier ones back. TScriptedMainParts turns the script's optional functions
 * into the four interfaces the window asks for.
 */
#pragma once
// Fakes of the main window's tests: a server that records calls, a record editor that records its calls, and
// dialogs that answer as told.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QWidget>

#include "UnitDialogs.h"
#include "UnitMainController.h"

// Answers come straight from the public fields. The deletions are only noted: Wearers and Records
// stay as they are, so a reload returns the deleted entry until the test changes the field itself.
class TFakeRest : public IMainRest {
 public:
  // One entry per noted call, the name followed by its ids: LockRecord(5, 2) gives "Lock 5 2". The
  // reads other than WearersList() leave no entry.
  std::vector<std::string> Calls;
  std::vector<std::pair<std::string, std::int32_t>> Users;
  json Wearers = json{{"wearers", json::array()}};
  json Records = json{{"records", json::array()}};
  bool Maker = false;
  bool FailWearers = false;

  void FillUsers(const TAdvisorData& AdvisorData) override {
    for (const auto& [name, id] : Users) AdvisorData(name, id);
  }
  json WearersList(std::int32_t UserId) override {
    // Noted before the failure below, so a test can count the attempts as well as the successes.
    Calls.push_back("WearersList " + std::to_string(UserId));
    if (FailWearers) throw std::runtime_error("GetWearersList: no connection");
    return Wearers;
  }
  json WearerData(std::int32_t WearerId) override {
    return json{{"wearer_firstname", "Lina"}, {"wearer_lastname", "Roux"}};
  }
  json GetWearerRecords(std::int32_t WearerId) override { return Records; }
  // One answer for whatever record is asked about; a test overwrites it before the call.
  TRecordHolder Holder{false, {}, {}, false, true};
  TRecordHolder RecordHolder(std::int32_t) override { return Holder; }
  void LockRecord(std::int32_t RecordId, std::int32_t UserId) override {
    Calls.push_back("Lock " + std::to_string(RecordId) + " " + std::to_string(UserId));
  }
  void UnLockRecord(std::int32_t RecordId) override { Calls.push_back("UnLock " + std::to_string(RecordId)); }
  void DeleteWearer(std::int32_t WearerId) override { Calls.push_back("DeleteWearer " + std::to_string(WearerId)); }
  void DeleteRecord(std::int32_t RecordId) override { Calls.push_back("DeleteRecord " + std::to_string(RecordId)); }
  // Maker drives both this answer and AdvisorType(), so the two cannot disagree.
  bool IsOstrevane() override { return Maker; }
  TAdvisorType AdvisorType() override { return Maker ? TAdvisorType::atOstrevane : TAdvisorType::atOptician; }

  // The lock and unlock calls only.
  std::vector<std::string> LockCalls() const {
    std::vector<std::string> out;
    // Both prefixes are needed, as "UnLock 5" does not start with "Lock". Order is kept, and
    // "DeleteRecord 5" is dropped.
    for (const auto& c : Calls)
      if (c.starts_with("Lock") || c.starts_with("UnLock")) out.push_back(c);
    return out;
  }
};

// The log belongs to the test and is held by reference: it can still be read after the editor is
// destroyed, and it must outlive the editor.
class TFakeEditor : public IRecordEditor {
 public:
  explicit TFakeEditor(std::vector<std::string>& Log, bool FailInit = false) : FLog(Log), FFailInit(FailInit) {}
  // The widget is a member, while Qt deletes the children of a destroyed parent. The editor must
  // therefore go before any parent its widget was given.
  QWidget* Widget() override { return &FWidget; }
  void Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, std::int32_t Side) override {
    // Init(4, 9, ...) gives "Init 4 9"; the user and the side are not noted.
    FLog.push_back("Init " + std::to_string(WearerId) + " " + std::to_string(RecId));
    if (FFailInit) throw std::runtime_error("cannot load the record");
  }
  bool SaveRecord(bool ReadEditors) override {
    FLog.push_back("Save");
    if (ThrowOnSave) throw std::runtime_error("the server refused the record");
    return true;
  }
  bool ThrowOnSave = false;
  void DirectImport(const std::string& FilePath) override {
    FLog.push_back("DirectImport");
    if (ThrowOnImport) throw std::runtime_error("not a topography");
  }
  bool ThrowOnImport = false;

 private:
  std::vector<std::string>& FLog;
  bool FFailInit;
  QWidget FWidget;
};

class TAnsweringDialogs : public IDialogs {
 public:
  // Questions are accepted unless the test sets this to false beforehand.
  bool Answer = true;
  // Messages, yes/no questions and choices all land here in the order they came, with nothing to
  // tell them apart but their text.
  std::vector<std::string> Shown;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string& Text) override {
    Shown.push_back(Text);
    return Answer;
  }
  int Choice = 0;
  int AskChoice(const std::string& Text, const std::vector<std::string>&, int) override {
    Shown.push_back(Text);
    return Choice;
  }
};

// Installs dialogs for a scope.
class TScopedDialogs {
 public:
  // Dialogs is declared before FOld, so it exists when SetDialogs() receives it; SetDialogs()
  // returns the dialogs it replaces.
  TScopedDialogs() : Dialogs(std::make_shared<TAnsweringDialogs>()), FOld(SetDialogs(Dialogs)) {}
  ~TScopedDialogs() { SetDialogs(FOld); }
  std::shared_ptr<TAnsweringDialogs> Dialogs;

 private:
  std::shared_ptr<IDialogs> FOld;
};

// The main window's parts as a test tells them, one function each. Where the test sets none the part does
// nothing or declines (no record editor: the opening fails), and the tables are the program's own.
struct TMainScript {
  std::function<std::unique_ptr<IRecordEditor>()> CreateRecordEditor;
  std::function<void()> BeforeRecordClose;
  // WearerId goes in and out by reference, so the function can hand back an id besides its yes or
  // no.
  std::function<bool(std::int32_t UserId, std::int32_t& WearerId)> EditWearer;
  std::function<bool(std::int32_t UserId)> EditAdvisor;
  std::function<std::int32_t(std::int32_t ActiveId)> SelectAdvisor;
  std::function<void()> EditSettings;
  std::function<std::optional<TImportResult>(std::int32_t UserId)> ImportFromSource;
  std::function<void(std::int32_t RecordId, const std::string& WearerName)> ExportRecord;
  std::function<void(std::int32_t RecordId)> EditRecordNotes;
  std::function<void()> ConvertTzr;
  std::function<std::optional<TImportResult>(TMainImportKind Kind, std::int32_t UserId, const std::string& ImportPath,
                                             std::int32_t TopographerId)>
      ImportRecord;
  std::function<void(std::int32_t UserId)> LoadAdvisorPreferences;
  std::function<void()> BuildMaterials;
  std::function<void()> LoadCatalogs;
  std::function<bool()> StartServer;
  std::function<bool()> IsServerRunning;
  std::function<void()> OpenRemoteAssistance;
  std::function<bool(bool Busy)> SetBusy;
  std::function<void()> Terminate;
};

// The parts of a script (a copy of it, taken as they are built).
class TScriptedMainParts final : public IMainDialogs,
                                 public IRecordImport,
                                 public IProgramData,
                                 public IStationServices {
 public:
  // Functions set on the test's script afterwards have no effect here. Lambdas that capture by
  // reference still reach the test's locals, which must outlive this object.
  explicit TScriptedMainParts(TMainScript Script) : S(std::move(Script)) {}
  // All four parts are this one object, so it must outlive the window built on them.
  TMainParts Parts() { return {*this, *this, *this, *this}; }

  std::unique_ptr<IRecordEditor> CreateRecordEditor() override {
    // Throwing makes the opening fail with a reason instead of passing on a null editor.
    if (!S.CreateRecordEditor) throw std::logic_error("no record editor");
    return S.CreateRecordEditor();
  }
  void BeforeRecordClose() override {
    if (S.BeforeRecordClose) S.BeforeRecordClose();
  }
  bool EditWearer(std::int32_t UserId, std::int32_t& WearerId) override {
    // The left operand guards the call: an empty std::function would throw std::bad_function_call.
    // An unset function thus reads as false, here and in the other bool methods.
    return S.EditWearer && S.EditWearer(UserId, WearerId);
  }
  bool EditAdvisor(std::int32_t UserId) override { return S.EditAdvisor && S.EditAdvisor(UserId); }
  std::int32_t SelectAdvisor(std::int32_t ActiveId) override { return S.SelectAdvisor ? S.SelectAdvisor(ActiveId) : 0; }
  void EditSettings() override {
    if (S.EditSettings) S.EditSettings();
  }
  std::optional<TImportResult> ImportFromSource(std::int32_t UserId) override {
    return S.ImportFromSource ? S.ImportFromSource(UserId) : std::nullopt;
  }
  void ExportRecord(std::int32_t RecordId, const std::string& WearerName) override {
    if (S.ExportRecord) S.ExportRecord(RecordId, WearerName);
  }
  void EditRecordNotes(std::int32_t RecordId) override {
    if (S.EditRecordNotes) S.EditRecordNotes(RecordId);
  }
  void ConvertTzr() override {
    if (S.ConvertTzr) S.ConvertTzr();
  }
  std::optional<TImportResult> ImportRecord(TMainImportKind Kind, std::int32_t UserId, const std::string& ImportPath,
                                            std::int32_t TopographerId) override {
    return S.ImportRecord ? S.ImportRecord(Kind, UserId, ImportPath, TopographerId) : std::nullopt;
  }
  void LoadAdvisorPreferences(std::int32_t UserId) override {
    // Unlike the other parts, an unset function here falls back to the real TProgramData, so code
    // that needs the tables works without any scripting.
    S.LoadAdvisorPreferences ? S.LoadAdvisorPreferences(UserId) : FTables.LoadAdvisorPreferences(UserId);
  }
  void BuildMaterials() override { S.BuildMaterials ? S.BuildMaterials() : FTables.BuildMaterials(); }
  void LoadCatalogs() override { S.LoadCatalogs ? S.LoadCatalogs() : FTables.LoadCatalogs(); }
  bool StartServer() override { return S.StartServer && S.StartServer(); }
  bool IsServerRunning() override { return S.IsServerRunning && S.IsServerRunning(); }
  void OpenRemoteAssistance() override {
    if (S.OpenRemoteAssistance) S.OpenRemoteAssistance();
  }
  bool SetBusy(bool Busy) override { return S.SetBusy && S.SetBusy(Busy); }
  void Terminate() override {
    if (S.Terminate) S.Terminate();
  }

 private:
  TMainScript S;
  TProgramData FTables;
};
