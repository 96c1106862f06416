#pragma once
// The settings of the station, and the program's one settings object.
#include "UnitSettings.Linux.h"

class TSettings : public TSettingsLinux {};

// The program's settings. Nothing loads them by itself: each program's start-up calls Load.
TSettings& Settings();
