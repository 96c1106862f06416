#include "UnitClientWiring.h"

#include <QPushButton>

#include "UnitFormAdvisorSelection.h"
#include "UnitFormAdvisors.h"
#include "UnitFormPrint.h"
#include "UnitFormSettings.h"
#include "UnitFormWearer.h"
#include "UnitFrameRecord.h"

namespace {

class TOrderDialog : public IOrderDialog {
 public:
  bool Execute(std::int32_t RecordId, int TrackCount, TOrderDates& Dates) override {
    return TFormPrint::Execute(RecordId, TrackCount, Dates);
  }
};

// The record editor as the main window drives it.
class TRecordEditor : public IRecordEditor {
 public:
  TRecordEditor() : FFrame(new TFrameRecord) {
    FFrame->OrderDialog = &FOrders;
    auto quit = [this] {
      FFrame->CloseNotes();
      if (OnQuit) OnQuit();
    };
    QObject::connect(FFrame->ButtonSave, &QPushButton::clicked, FFrame, quit);
    FFrame->OnRequestClose = quit;
  }
  ~TRecordEditor() override { delete FFrame; }
  QWidget* Widget() override { return FFrame; }
  void Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, std::int32_t Side) override {
    FFrame->Init(WearerId, RecId, UserId, Side);
  }
  void SaveRecord(bool ReadEditors) override { FFrame->SaveRecord(ReadEditors); }
  void DirectImport(const std::string& FilePath) override { FFrame->DirectImport(FilePath); }

 private:
  TOrderDialog FOrders;
  TFrameRecord* FFrame;
};

}  // namespace

void WireClientFeatures(TMainHooks& Hooks) {
  Hooks.CreateRecordEditor = [] { return std::make_unique<TRecordEditor>(); };
  Hooks.EditWearer = [](std::int32_t UserId, std::int32_t& WearerId) { return TFormWearer::Execute(WearerId, UserId); };
  Hooks.EditAdvisor = [](std::int32_t UserId) { return TFormAdvisors::Execute(UserId); };
  Hooks.SelectAdvisor = [](std::int32_t ActiveId) {
    bool reload = false;
    TFormAdvisorSelection::Execute(ActiveId, reload);
    return ActiveId;
  };
  Hooks.EditSettings = [] { (void)ExecuteSettingsDialog(); };
}
