#include "UnitClientWiring.h"

#include <QFileDialog>
#include <QPushButton>

#include "UnitFormAdvisorSelection.h"
#include "UnitExportRecord.h"
#include "UnitFormAdvisors.h"
#include "UnitFormPrint.h"
#include "UnitFormSettings.h"
#include "UnitFormWearer.h"
#include "UnitFlexibleN.h"
#include "UnitFrameRecord.h"
#include "UnitImportRecord.h"
#include "UnitMultImport.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitRecord.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitRigidN.h"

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

// The five lens frames: family 0 rigid, 1 soft, 2 orthokeratology; track 0 the first lens, 1 every follow-up.
std::unique_ptr<TFrameLens> MakeLensFrame(int LensType, int Track) {
  if (LensType == 2) {
    if (Track == 0) return std::make_unique<TFrameOrthokFirst>();
    return std::make_unique<TFrameOrthokN>();
  }
  if (Track == 0) return std::make_unique<TFrameRigidFlexibleFirst>();
  if (LensType == 1) return std::make_unique<TFrameFlexibleN>();
  return std::make_unique<TFrameRigidN>();
}

}  // namespace

void WireClientFeatures(TMainHooks& Hooks) {
  SetLensFrameFactory(MakeLensFrame);
  Hooks.CreateRecordEditor = [] { return std::make_unique<TRecordEditor>(); };
  Hooks.EditWearer = [](std::int32_t UserId, std::int32_t& WearerId) { return TFormWearer::Execute(WearerId, UserId); };
  Hooks.EditAdvisor = [](std::int32_t UserId) { return TFormAdvisors::Execute(UserId); };
  Hooks.SelectAdvisor = [](std::int32_t ActiveId) {
    bool reload = false;
    TFormAdvisorSelection::Execute(ActiveId, reload);
    return ActiveId;
  };
  Hooks.EditSettings = [] { (void)ExecuteSettingsDialog(); };

  // The record exchange file: import (a .tzr file or a topography without an open record), export, and the
  // maker's conversion of a file to its JSON text.
  Hooks.ImportRecord = [](TMainImportKind Kind, std::int32_t UserId, const std::string& Path,
                          std::int32_t TopographerId) -> std::optional<TImportResult> {
    const TImportType type =
        Kind == TMainImportKind::itTessaluneFile ? TImportType::itTessaluneFile : TImportType::itTopograph;
    TImportResult result;
    if (!TFormImportRecord::Execute(type, UserId, result.UserId, result.WearerId, result.RecordId, TopographerId, Path))
      return std::nullopt;
    return result;
  };
  Hooks.ExportRecord = [](std::int32_t RecordId, const std::string& WearerName) {
    TFormExportRecord::Execute(WearerName, RecordId);
  };
  TFormPrint::ExportRecord() = [](const std::string& WearerText, std::int32_t RecordId, QWidget* Parent) {
    TFormExportRecord::Execute(WearerText, RecordId, Parent);
  };
  Hooks.ConvertTzr = [] {
    const QString file = QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                                      QStringLiteral("Fichier données Tessalune (*.tzr)"));
    if (!file.isEmpty()) TFormImportRecord::Extract(file.toStdString());
  };
  // Last: it takes the record import dialog as it is set above.
  Hooks.ImportFromSource = [ImportRecord = Hooks.ImportRecord](std::int32_t UserId) {
    return TFormMultiImport::InteractiveImport(UserId, ImportRecord);
  };
}
