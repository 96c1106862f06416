/*
 * Holds the program's one TSettings, built at the first call of Settings.
 */
#include "UnitSettings.h"

TSettings& Settings() {
  static TSettings settings;
  return settings;
}
