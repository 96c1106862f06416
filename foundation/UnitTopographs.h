#pragma once
// The topographers a station can take a topography from. The identifier is what the settings, the stored
// topographies of a record and the menus use.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "UnitCommonTypes.h"

enum TTopographs : std::uint8_t { toOther = 0, toTms4 = 1, toKeratron = 2, toMedmont = 3, toNone = 4 };

struct TTopographInfo {
  TTopographs Kind;
  std::int32_t Id;
  const char* DisplayName;
  bool ImportMenu;  // carried in the table; no screen uses it
  bool Link;        // the settings dialog installs or removes this topographer's link program
};

inline constexpr std::array<TTopographInfo, 5> TopographTable{{
    {toOther, 0, "Autre", false, false},
    {toTms4, 1, "TMS-4", true, false},
    {toKeratron, 2, "Keratron", false, true},
    {toMedmont, 3, "Medmont", false, true},
    {toNone, 4, "Pas de topographe", false, false},
}};

// Replaces the items of a combo box with the display names of the table, each tagged with its identifier;
// the "Pas de topographe" row only when WithNone.
void FillComboTopographList(std::vector<TItemCombo>& Combo, bool WithNone);

// The translation key of a topographer's display name.
std::string TopographTextKey(std::int32_t Id);
