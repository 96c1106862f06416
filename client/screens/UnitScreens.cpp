/*
 * Collects window builders during static initialisation; the function static exists before its
 * first use.
 */
#include "UnitScreens.h"

std::vector<TScreen>& Screens() {
  static std::vector<TScreen> screens;
  return screens;
}

TScreenRegistrar::TScreenRegistrar(QString Name, std::function<std::unique_ptr<QWidget>()> Make) {
  Screens().push_back({std::move(Name), std::move(Make)});
}
