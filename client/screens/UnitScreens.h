#pragma once
// The screens program's register: each feature adds the windows it wants rendered, in their typical states,
// from a source in its screens/ folder (TScreenRegistrar at namespace scope). The program renders each to
// <output folder>/<name>.png.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct TScreen {
  // File name without extension, e.g. "main-waiting".
  QString Name;
  // Builds the window in its state; the program shows it offscreen, lets it lay out, grabs it and deletes it.
  std::function<std::unique_ptr<QWidget>()> Make;
};

std::vector<TScreen>& Screens();

struct TScreenRegistrar {
  TScreenRegistrar(QString Name, std::function<std::unique_ptr<QWidget>()> Make);
};
