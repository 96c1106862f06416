/*
 * Fills the main window's hooks with callables that open the client's dialogs, and sets the
 * factories for lens frames and fitting dialogs. An editor made by CreateRecordEditor forwards the
 * main window's calls to a TFrameRecord and passes the frame's wish to close back through OnQuit.
 * The import hook has to be set before the import-source hook, which keeps its own copy of it.
 */
#include "UnitClientWiring.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPushButton>

#include <utility>

#include "UnitFormAdvisorSelection.h"
#include "UnitExportRecord.h"
#include "UnitFormAdvisors.h"
#include "UnitFormPrint.h"
#include "UnitFormSettings.h"
#include "UnitFormWearer.h"
#include "UnitFormWearerImpressions.h"
#include "UnitFrameLens.h"
#include "UnitFrameRecord.h"
#include "UnitImportRecord.h"
#include "UnitMultImport.h"
#include "UnitRecord.h"
#include "UnitRecordFittingDialogs.h"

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
    // One closing path serves both the save button and the frame's own close request. The notes
    // close first, while the frame still exists, and OnQuit is looked up at the time of the call,
    // so a handler given after construction is reached.
    auto quit = [this] {
      FFrame->CloseNotes();
      if (OnQuit) OnQuit();
    };
    QObject::connect(FFrame->ButtonSave, &QPushButton::clicked, FFrame, quit);
    FFrame->OnRequestClose = quit;
  }
  // The frame goes in the destructor body, before the members are destroyed, so its OrderDialog
  // pointer to FOrders stays valid as long as the frame lives.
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
  SetLensFrameFactory(MakeRecordLensFrame);
  SetFittingDialogsFactory([] { return std::make_unique<TRecordFittingDialogs>(); });
  // The wearer-impressions window serves the whole program.
  if (!FormWearerImpressions) {
    FormWearerImpressions = new TFormWearerImpressions;
    // A widget has to be destroyed while the application object still lives, hence aboutToQuit.
    // The exchange clears the global before the delete, so code run during the destruction finds
    // null there.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                     [] { delete std::exchange(FormWearerImpressions, nullptr); });
  }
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
    // A false return drops whatever ids were filled in so far, and the caller gets an empty
    // result.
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
    // A cancelled file dialog gives an empty name, and then nothing is converted.
    if (!file.isEmpty()) TFormImportRecord::Extract(file.toStdString());
  };
  // Last: it takes the record import dialog as it is set above.
  Hooks.ImportFromSource = [ImportRecord = Hooks.ImportRecord](std::int32_t UserId) {
    return TFormMultiImport::InteractiveImport(UserId, ImportRecord);
  };
}
