#pragma once
// Fakes of the main window's tests: a server that records calls, a record editor that records its calls, and
// dialogs that answer as told.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "UnitDialogs.h"
#include "UnitMainController.h"

class TFakeRest : public IMainRest {
 public:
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
    Calls.push_back("WearersList " + std::to_string(UserId));
    if (FailWearers) throw std::runtime_error("GetWearersList: no connection");
    return Wearers;
  }
  json WearerData(std::int32_t WearerId) override {
    return json{{"wearer_firstname", "Lina"}, {"wearer_lastname", "Roux"}};
  }
  json GetWearerRecords(std::int32_t WearerId) override { return Records; }
  TRecordHolder Holder{false, {}, {}, false, true};
  TRecordHolder RecordHolder(std::int32_t) override { return Holder; }
  void LockRecord(std::int32_t RecordId, std::int32_t UserId) override {
    Calls.push_back("Lock " + std::to_string(RecordId) + " " + std::to_string(UserId));
  }
  void UnLockRecord(std::int32_t RecordId) override { Calls.push_back("UnLock " + std::to_string(RecordId)); }
  void DeleteWearer(std::int32_t WearerId) override { Calls.push_back("DeleteWearer " + std::to_string(WearerId)); }
  void DeleteRecord(std::int32_t RecordId) override { Calls.push_back("DeleteRecord " + std::to_string(RecordId)); }
  bool IsOstrevane() override { return Maker; }
  TAdvisorType AdvisorType() override { return Maker ? TAdvisorType::atOstrevane : TAdvisorType::atOptician; }

  // The lock and unlock calls only.
  std::vector<std::string> LockCalls() const {
    std::vector<std::string> out;
    for (const auto& c : Calls)
      if (c.starts_with("Lock") || c.starts_with("UnLock")) out.push_back(c);
    return out;
  }
};

class TFakeEditor : public IRecordEditor {
 public:
  explicit TFakeEditor(std::vector<std::string>& Log, bool FailInit = false) : FLog(Log), FFailInit(FailInit) {}
  QWidget* Widget() override { return &FWidget; }
  void Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, std::int32_t Side) override {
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
  bool Answer = true;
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
  TScopedDialogs() : Dialogs(std::make_shared<TAnsweringDialogs>()), FOld(SetDialogs(Dialogs)) {}
  ~TScopedDialogs() { SetDialogs(FOld); }
  std::shared_ptr<TAnsweringDialogs> Dialogs;

 private:
  std::shared_ptr<IDialogs> FOld;
};
