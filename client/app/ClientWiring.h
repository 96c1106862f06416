#pragma once
// The practitioner's program as it is shipped: every hook of the main window wired to its feature (the record
// editor with its order dialog and notes, the practitioner, wearer, practitioner-choice and settings dialogs,
// the record import and export, the import-source dialog, the server start, the busy marker), and the lens
// frames and fitting dialogs the record editor builds. main, the screens program and the end-to-end day build
// the main window from it.

#include "UnitMainController.h"

class IOrderSheetPreview;

// Installs the record editor's lens-frame and fitting-dialog factories and the program's wearer-impressions
// window, and gives the main window's hooks over that REST module and those settings. The order dialog shows its
// sheet in OrderPreview (which outlives the hooks); without one, in the print preview dialog.
TMainHooks ProgramHooks(TClientModuleVusk& Module, TSettings& Settings);
TMainHooks ProgramHooks(TClientModuleVusk& Module, TSettings& Settings, IOrderSheetPreview& OrderPreview);
