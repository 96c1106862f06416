#pragma once
// Small text helpers of the main window: FormatText, which the core units share (UnitCommonTypes).
#include "UnitCommonTypes.h"
