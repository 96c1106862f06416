// A control of the record editor's own form, by its name, for the tests and benches that work it as a practitioner
// does: the editor keeps its controls to itself, and the lens frame it holds names some of its controls alike.
#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>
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
