#pragma once
// Plain stand-ins for the dialogs and the record editor that other features of the client provide: each hook
// here is replaced by the real one when that feature is wired in. They keep the program usable meanwhile.
#include <QWidget>

#include <cstdint>
#include <string>

#include "UnitMainController.h"

class QLabel;

class TPlaceholderRecordEditor : public IRecordEditor {
 public:
  TPlaceholderRecordEditor();
  ~TPlaceholderRecordEditor() override;
  QWidget* Widget() override { return FWidget; }
  void Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, std::int32_t Side) override;
  void SaveRecord(bool ReadEditors) override {}
  void DirectImport(const std::string& FilePath) override;

 private:
  QWidget* FWidget;
  QLabel* FTitle;
  QLabel* FImport;
};

// Whether a process named TessaluneServer runs, and its start from this program's folder.
bool IsServerProgramRunning();
bool StartServerProgram();
// The folder of the running program.
std::string ProgramFolder();

// The hooks of the main window with the plain stand-ins, over the program's REST module.
TMainHooks PlaceholderHooks(TClientModuleVusk& Module, TSettings& Settings, QWidget* Parent);
