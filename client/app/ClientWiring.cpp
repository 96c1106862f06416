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
#include "RecordFittingDialogs.h"
#include "UnitServerProbe.h"
#include "UnitStartup.h"

namespace {

// The record export dialog behind the order dialog's "Exporter".
class TRecordExportDialog : public IRecordExportDialog {
 public:
  void ExportRecord(const std::string& WearerText, std::int32_t RecordId, QWidget* Parent) override {
    TFormExportRecord::Execute(WearerText, RecordId, Parent);
  }
};

class TOrderDialog : public IOrderDialog {
 public:
  explicit TOrderDialog(IOrderSheetPreview& Preview) : FPreview(Preview) {}
  bool Execute(std::int32_t RecordId, int TrackCount, TOrderDates& Dates) override {
    return TFormPrint::Execute(RecordId, TrackCount, Dates, FPreview, FExport);
  }

 private:
  IOrderSheetPreview& FPreview;
  TRecordExportDialog FExport;
};

// The record editor the main window shows; OpenEditor points at it while it exists, for the closing steps.
class TRecordEditor : public IRecordEditor {
 public:
  TRecordEditor(IRecordParts& Parts, TFrameRecord*& OpenEditor, IOrderSheetPreview& Preview)
      : FOrders(Preview), FFrame(new TFrameRecord(Parts)), FOpenEditor(OpenEditor) {
    FOpenEditor = FFrame;
    FFrame->OrderDialog = &FOrders;
    // "Fermer le dossier" and the end of an order close the record the way the window's close does.
    auto quit = [this] {
      if (OnQuit) OnQuit();
    };
    QObject::connect(FFrame->ButtonSave, &QPushButton::clicked, FFrame, quit);
    FFrame->OnRequestClose = quit;
  }
  ~TRecordEditor() override {
    if (FOpenEditor == FFrame) FOpenEditor = nullptr;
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
  TFrameRecord*& FOpenEditor;
};

}  // namespace

// --- TProgramRecordParts

TProgramRecordParts::TProgramRecordParts() : FWearerImpressions(std::make_unique<TFormWearerImpressions>()) {}

TProgramRecordParts::~TProgramRecordParts() {
  // Parts kept to the process's exit (a screens program's) outlive the application, after which no window can be
  // destroyed any more: the exit takes it along.
  if (!QCoreApplication::instance()) (void)FWearerImpressions.release();
}

std::unique_ptr<TFrameLens> TProgramRecordParts::MakeLensFrame(int LensType, int Track) {
  return MakeRecordLensFrame(LensType, Track);
}

std::unique_ptr<ISharedFittingDialogs> TProgramRecordParts::MakeFittingDialogs() {
  return std::make_unique<TRecordFittingDialogs>(FWearerImpressions.get());
}

// --- TProgramRecordImport

std::optional<TImportResult> TProgramRecordImport::ImportRecord(TMainImportKind Kind, std::int32_t UserId,
                                                                const std::string& ImportPath,
                                                                std::int32_t TopographerId) {
  const TImportType type =
      Kind == TMainImportKind::itTessaluneFile ? TImportType::itTessaluneFile : TImportType::itTopograph;
  TImportResult result;
  if (!TFormImportRecord::Execute(type, UserId, result.UserId, result.WearerId, result.RecordId, TopographerId,
                                  ImportPath))
    return std::nullopt;
  return result;
}

// --- TProgramMainDialogs

TProgramMainDialogs::TProgramMainDialogs(TClientModuleVusk& Module, IRecordParts& RecordParts, IRecordImport& Import,
                                         IOrderSheetPreview& OrderPreview)
    : FModule(Module), FRecordParts(RecordParts), FImport(Import), FOrderPreview(OrderPreview) {}

std::unique_ptr<IRecordEditor> TProgramMainDialogs::CreateRecordEditor() {
  return std::make_unique<TRecordEditor>(FRecordParts, FOpenEditor, FOrderPreview);
}

// Every way a record closes comes here first: its notes are stored and their window closed (the next record must
// not inherit it), and the remarks of the message band go.
void TProgramMainDialogs::BeforeRecordClose() {
  if (FOpenEditor) FOpenEditor->CloseNotes();
  if (IInfoMarquee* band = InfoMarquee()) band->Clear(true);
}

bool TProgramMainDialogs::EditWearer(std::int32_t UserId, std::int32_t& WearerId) {
  return TFormWearer::Execute(WearerId, UserId);
}

bool TProgramMainDialogs::EditAdvisor(std::int32_t UserId) { return TFormAdvisors::Execute(UserId); }

std::int32_t TProgramMainDialogs::SelectAdvisor(std::int32_t ActiveId) {
  bool reload = false;
  TFormAdvisorSelection::Execute(ActiveId, reload);
  return ActiveId;
}

void TProgramMainDialogs::EditSettings() { (void)ExecuteSettingsDialog(); }

std::optional<TImportResult> TProgramMainDialogs::ImportFromSource(std::int32_t UserId) {
  return TFormMultiImport::InteractiveImport(UserId, FImport);
}

void TProgramMainDialogs::ExportRecord(std::int32_t RecordId, const std::string& WearerName) {
  TFormExportRecord::Execute(WearerName, RecordId);
}

// "Voir les notes" of a record row: the notes window, modal; its text is stored as it closes, and it stays open
// with the text while the server cannot store it.
void TProgramMainDialogs::EditRecordNotes(std::int32_t RecordId) {
  TFormNotes notes(QApplication::activeWindow());
  notes.SetTextNotes(FModule.GetRecordNotes(RecordId));
  notes.StoreOnClose = [this, RecordId](const std::string& Text) { FModule.UpdateRecordNotes(RecordId, Text); };
  notes.exec();
}

void TProgramMainDialogs::ConvertTzr() {
  const QString file = QFileDialog::getOpenFileName(nullptr, QString(), QString(), TrKey("OpenDialog1Filter"));
  if (!file.isEmpty()) TFormImportRecord::Extract(file.toStdString());
}

// --- TProgramStation

bool TProgramStation::StartServer() { return StartServerProgram(); }

bool TProgramStation::IsServerRunning() { return ServerAnswersVersion(RestPort(FSettings)); }

void TProgramStation::OpenRemoteAssistance() {
  const std::string program = FSettings.ReadStoredText(RemoteAssistanceValueName);
  if (program.empty() || !SpawnDetached({program})) ShowInformation(TranslateConstant("RemoteAssistanceMissing"));
}

// The marker belongs to the program for the hand-over of a received topography.
bool TProgramStation::SetBusy(bool Busy) { return SetBusyMutex(Busy, QCoreApplication::instance()); }

void TProgramStation::Terminate() {
  QTimer::singleShot(0, qApp, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* main = qobject_cast<TFormMain*>(w)) {
        main->Controller().ForceClose = true;
        main->close();
      }
  });
}

// --- TClientWiring

TClientWiring::TClientWiring(TClientModuleVusk& Module, TSettings& Settings)
    : FPrintPreview(std::make_unique<TPrintPreviewDialog>()),
      Dialogs(Module, RecordParts, Import, *FPrintPreview),
      Station(Settings) {}

TClientWiring::TClientWiring(TClientModuleVusk& Module, TSettings& Settings, IOrderSheetPreview& OrderPreview)
    : Dialogs(Module, RecordParts, Import, OrderPreview), Station(Settings) {}

TClientWiring::~TClientWiring() = default;
