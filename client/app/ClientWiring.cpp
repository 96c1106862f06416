#include "ClientWiring.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <utility>

#include "Processes.h"
#include "UnitAdvisorPreferences.h"
#include "UnitCaptions.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitDialogs.h"
#include "UnitExportRecord.h"
#include "UnitFormAdvisorSelection.h"
#include "UnitFormAdvisors.h"
#include "UnitFormNotes.h"
#include "UnitFormPrint.h"
#include "UnitFormSettings.h"
#include "UnitFormWearer.h"
#include "UnitFormWearerImpressions.h"
#include "UnitFrameLens.h"
#include "UnitFrameRecord.h"
#include "UnitImportRecord.h"
#include "UnitLens.h"
#include "UnitMain.h"
#include "UnitMarqueeBand.h"
#include "UnitMaterials.h"
#include "UnitMultImport.h"
#include "UnitRecord.h"
#include "UnitRecordFittingDialogs.h"
#include "UnitServerProbe.h"
#include "UnitStartup.h"

namespace {

class TOrderDialog : public IOrderDialog {
 public:
  explicit TOrderDialog(IOrderSheetPreview& Preview) : FPreview(Preview) {}
  bool Execute(std::int32_t RecordId, int TrackCount, TOrderDates& Dates) override {
    return TFormPrint::Execute(RecordId, TrackCount, Dates, FPreview);
  }

 private:
  IOrderSheetPreview& FPreview;
};

// The record editor the main window shows; OpenEditor points at it while it exists, for the closing steps.
class TRecordEditor : public IRecordEditor {
 public:
  TRecordEditor(std::shared_ptr<TFrameRecord*> OpenEditor, IOrderSheetPreview& Preview)
      : FOrders(Preview), FFrame(new TFrameRecord), FOpenEditor(std::move(OpenEditor)) {
    *FOpenEditor = FFrame;
    FFrame->OrderDialog = &FOrders;
    // "Fermer le dossier" and the end of an order close the record the way the window's close does.
    auto quit = [this] {
      if (OnQuit) OnQuit();
    };
    QObject::connect(FFrame->ButtonSave, &QPushButton::clicked, FFrame, quit);
    FFrame->OnRequestClose = quit;
  }
  ~TRecordEditor() override {
    if (*FOpenEditor == FFrame) *FOpenEditor = nullptr;
    delete FFrame;
  }
  QWidget* Widget() override { return FFrame; }
  void Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, std::int32_t Side) override {
    // A notes window still open belongs to the record shown so far: stored and closed before another loads.
    FFrame->CloseNotes();
    FFrame->ReadOnlyRecord = ReadOnly;
    FFrame->Init(WearerId, RecId, UserId, Side);
  }
  bool SaveRecord(bool ReadEditors) override { return FFrame->SaveRecord(ReadEditors); }
  void DirectImport(const std::string& FilePath) override { FFrame->DirectImport(FilePath); }

 private:
  TOrderDialog FOrders;
  TFrameRecord* FFrame;
  std::shared_ptr<TFrameRecord*> FOpenEditor;
};

}  // namespace

TMainHooks ProgramHooks(TClientModuleVusk& Module, TSettings& Settings) {
  // The print preview dialog holds no state: one serves every order of the program.
  static TPrintPreviewDialog preview;
  return ProgramHooks(Module, Settings, preview);
}

TMainHooks ProgramHooks(TClientModuleVusk& Module, TSettings& Settings, IOrderSheetPreview& OrderPreview) {
  SetLensFrameFactory(MakeRecordLensFrame);
  SetFittingDialogsFactory([] { return std::make_unique<TRecordFittingDialogs>(); });
  // The wearer-impressions window serves the whole program.
  if (!FormWearerImpressions) {
    FormWearerImpressions = new TFormWearerImpressions;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                     [] { delete std::exchange(FormWearerImpressions, nullptr); });
  }

  TMainHooks Hooks;
  auto openEditor = std::make_shared<TFrameRecord*>(nullptr);
  Hooks.CreateRecordEditor = [openEditor, &OrderPreview] {
    return std::make_unique<TRecordEditor>(openEditor, OrderPreview);
  };
  // Every way a record closes comes here first: its notes are stored and their window closed (the next record
  // must not inherit it), and the remarks of the message band go.
  Hooks.BeforeRecordClose = [openEditor] {
    if (TFrameRecord* frame = *openEditor) frame->CloseNotes();
    if (IInfoMarquee* band = InfoMarquee()) band->Clear(true);
  };
  Hooks.EditWearer = [](std::int32_t UserId, std::int32_t& WearerId) { return TFormWearer::Execute(WearerId, UserId); };
  Hooks.EditAdvisor = [](std::int32_t UserId) { return TFormAdvisors::Execute(UserId); };
  Hooks.SelectAdvisor = [](std::int32_t ActiveId) {
    bool reload = false;
    TFormAdvisorSelection::Execute(ActiveId, reload);
    return ActiveId;
  };
  Hooks.EditSettings = [] { (void)ExecuteSettingsDialog(); };
  // "Voir les notes" of a record row: the notes window, modal; its text is stored as it closes, and it stays open
  // with the text while the server cannot store it.
  Hooks.EditRecordNotes = [&Module](std::int32_t RecordId) {
    TFormNotes notes(QApplication::activeWindow());
    notes.SetTextNotes(Module.GetRecordNotes(RecordId));
    notes.StoreOnClose = [&Module, RecordId](const std::string& Text) { Module.UpdateRecordNotes(RecordId, Text); };
    notes.exec();
  };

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
    const QString file = QFileDialog::getOpenFileName(nullptr, QString(), QString(), TrKey("OpenDialog1Filter"));
    if (!file.isEmpty()) TFormImportRecord::Extract(file.toStdString());
  };
  // Last of the imports: it takes the record import dialog as it is set above.
  Hooks.ImportFromSource = [ImportRecord = Hooks.ImportRecord](std::int32_t UserId) {
    return TFormMultiImport::InteractiveImport(UserId, ImportRecord);
  };

  Hooks.LoadAdvisorPreferences = [](std::int32_t UserId) { AdvisorPreferences.Load(UserId); };
  Hooks.BuildMaterials = [] { BuildMaterialsTable(); };
  Hooks.LoadCatalogs = [] { LensCatalog.Load(); };

  Hooks.StartServer = [] { return StartServerProgram(); };
  Hooks.IsServerRunning = [&Settings] { return ServerAnswersVersion(RestPort(Settings)); };
  Hooks.OpenRemoteAssistance = [&Settings] {
    const std::string program = Settings.ReadStoredText(RemoteAssistanceValueName);
    if (program.empty() || !SpawnDetached({program})) ShowInformation(TranslateConstant("RemoteAssistanceMissing"));
  };
  // The marker belongs to the program for the hand-over of a received topography.
  Hooks.SetBusy = [](bool Busy) { return SetBusyMutex(Busy, QCoreApplication::instance()); };
  // The main window closes as its version dialog's "Quitter" closes it, even with a record open.
  Hooks.Terminate = [] {
    QTimer::singleShot(0, qApp, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TFormMain*>(w)) {
          main->Controller().ForceClose = true;
          main->close();
        }
    });
  };
  return Hooks;
}
