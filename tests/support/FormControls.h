// A control of the record editor's own form, by its name, for the tests and benches that work it as a practitioner
// does: the editor keeps its controls to itself, and the lens frame it holds names some of its controls alike.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <stdexcept>
#include <utility>
#include <string>

template <class W>
W* Named(const QObject& Editor, const char* Name) {
  const auto* frames = Editor.findChild<QObject*>(QStringLiteral("FramesContainer"));
  const auto inFrames = [frames](const QObject* o) {
    for (; o && frames; o = o->parent())
      if (o == frames) return true;
    return false;
  };
  for (W* w : Editor.findChildren<W*>(QString::fromLatin1(Name)))
    if (!inFrames(w)) return w;
  throw std::logic_error(std::string("the record editor has no ") + Name);
}

// The example eye as a practitioner types it into the record editor: the sphere first, then (after an addition,
// when a test gives one) the other measures in this order.
inline constexpr const char* ExampleSphere = "-3.00";
inline constexpr std::array<std::pair<const char*, const char*>, 9> ExampleMeasuresAfterSphere{{
    {"NbRefraCYL", "-0.50"},
    {"NbRefraAXE", "180"},
    {"NbKeraKf", "7.80"},
    {"NbKeraAxe", "10"},
    {"NbKeraKs", "7.65"},
    {"NbKeraEf", "0.55"},
    {"NbKeraEs", "0.45"},
    {"NbBioDHIV", "11.6"},
    {"NbBioPup", "4"},
}};
