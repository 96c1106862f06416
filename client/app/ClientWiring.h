#pragma once
// The practitioner's program as it is shipped: the main window's parts wired to their features (the record
// editor with its order dialog and notes, the practitioner, wearer, practitioner-choice and settings dialogs,
// the record import and export, the import-source dialog, the server start, the busy marker), and the lens
// frames and fitting dialogs the record editor builds. main, the screens program and the end-to-end day build
// the main window from it; a test that replaces one part gives its own and keeps the program's others.

#include <memory>

#include "UnitMainController.h"
#include "UnitRecord.h"

class IOrderSheetPreview;
class TFormWearerImpressions;
class TFrameRecord;

// The record's parts of the program: the frames feature's lens frames (MakeRecordLensFrame) and fitting dialogs,
// and the program's one wearer-impressions window, made with the parts, which every record's dialogs show.
class TProgramRecordParts : public IRecordParts {
 public:
  TProgramRecordParts();
  ~TProgramRecordParts() override;
  TProgramRecordParts(const TProgramRecordParts&) = delete;
  TProgramRecordParts& operator=(const TProgramRecordParts&) = delete;
  std::unique_ptr<TFrameLens> MakeLensFrame(int LensType, int Track) override;
  std::unique_ptr<ISharedFittingDialogs> MakeFittingDialogs() override;
  TFormWearerImpressions& WearerImpressions() const { return *FWearerImpressions; }

 private:
  std::unique_ptr<TFormWearerImpressions> FWearerImpressions;
};

// The record import dialog (TFormImportRecord) on a .tzr file or a topography.
class TProgramRecordImport : public IRecordImport {
 public:
  std::optional<TImportResult> ImportRecord(TMainImportKind Kind, std::int32_t UserId, const std::string& ImportPath,
                                            std::int32_t TopographerId) override;
};

// The program's record editor (built from RecordParts) and dialogs. The order dialog shows its sheet in
// OrderPreview.
class TProgramMainDialogs : public IMainDialogs {
 public:
  TProgramMainDialogs(TClientModuleVusk& Module, IRecordParts& RecordParts, IRecordImport& Import,
                      IOrderSheetPreview& OrderPreview);
  std::unique_ptr<IRecordEditor> CreateRecordEditor() override;
  void BeforeRecordClose() override;
  bool EditWearer(std::int32_t UserId, std::int32_t& WearerId) override;
  bool EditAdvisor(std::int32_t UserId) override;
  std::int32_t SelectAdvisor(std::int32_t ActiveId) override;
  void EditSettings() override;
  std::optional<TImportResult> ImportFromSource(std::int32_t UserId) override;
  void ExportRecord(std::int32_t RecordId, const std::string& WearerName) override;
  void EditRecordNotes(std::int32_t RecordId) override;
  void ConvertTzr() override;

 private:
  TClientModuleVusk& FModule;
  IRecordParts& FRecordParts;
  IRecordImport& FImport;
  IOrderSheetPreview& FOrderPreview;
  // The record editor the main window shows, while it exists (for the closing steps).
  TFrameRecord* FOpenEditor = nullptr;
};

// The station's services: the server program of the client's folder, the REST port of the settings, the
// remote-assistance program of the settings, the program's busy marker.
class TProgramStation : public IStationServices {
 public:
  explicit TProgramStation(TSettings& Settings) : FSettings(Settings) {}
  bool StartServer() override;
  bool IsServerRunning() override;
  void OpenRemoteAssistance() override;
  bool SetBusy(bool Busy) override;
  // Every main window closes as its version dialog's "Quitter" closes it, even with a record open.
  void Terminate() override;

 private:
  TSettings& FSettings;
};

// The composition root over one REST module and one settings store; it outlives the windows built from it. Its
// record parts hold the program's wearer-impressions window. The order dialog shows its sheet in OrderPreview (which
// outlives the root); without one, in the print preview dialog.
class TClientWiring {
 public:
  TClientWiring(TClientModuleVusk& Module, TSettings& Settings);
  TClientWiring(TClientModuleVusk& Module, TSettings& Settings, IOrderSheetPreview& OrderPreview);
  ~TClientWiring();
  TClientWiring(const TClientWiring&) = delete;
  TClientWiring& operator=(const TClientWiring&) = delete;

  TMainParts MainParts() { return {Dialogs, Import, Data, Station}; }

 private:
  std::unique_ptr<IOrderSheetPreview> FPrintPreview;

 public:
  TProgramRecordParts RecordParts;
  TProgramRecordImport Import;
  TProgramMainDialogs Dialogs;
  TProgramData Data;
  TProgramStation Station;
};
