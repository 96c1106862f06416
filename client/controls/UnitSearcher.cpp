/*
 * Searches a widget tree recursively, testing each control before its descendants; the search by
 * name is the same walk with a caseless comparison.
 */
#include "UnitSearcher.h"

QWidget* FindControl(const QWidget* Parent, const std::function<bool(const QWidget*)>& Match) {
  if (!Parent) return nullptr;
  for (QObject* o : Parent->children()) {
    if (!o->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(o);
    if (Match(w)) return w;
    if (QWidget* found = FindControl(w, Match)) return found;
  }
  return nullptr;
}

QWidget* FindControlByName(const QWidget* Parent, const QString& Name, bool Prefix) {
  // An empty prefix would match every control, and an empty whole name the first unnamed one.
  if (Name.isEmpty()) return nullptr;
  return FindControl(Parent, [&](const QWidget* w) {
    const QString n = w->objectName();
    return Prefix ? n.startsWith(Name, Qt::CaseInsensitive) : n.compare(Name, Qt::CaseInsensitive) == 0;
  });
}
