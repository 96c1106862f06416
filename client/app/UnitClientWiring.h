#pragma once
// The features of the client plugged into the main window: the record editor with its order dialog, the
// practitioner, wearer, practitioner-choice and settings dialogs, the record import and export, the import-source
// dialog.

#include "UnitMainController.h"

// Replaces the hooks of those features in Hooks by the real ones.
void WireClientFeatures(TMainHooks& Hooks);
