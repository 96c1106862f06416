#include "UnitSearcher.h"

QWidget* FindControlByName(const QWidget* Parent, const QString& Name, bool Prefix)
{
  if (!Parent || Name.isEmpty())
    return nullptr;
  for (QObject* o : Parent->children()) {
    if (!o->isWidgetType())
      continue;
    auto* w = static_cast<QWidget*>(o);
    const QString n = w->objectName();
    const bool match = Prefix ? n.startsWith(Name, Qt::CaseInsensitive) : n.compare(Name, Qt::CaseInsensitive) == 0;
    if (match)
      return w;
    if (QWidget* found = FindControlByName(w, Name, Prefix))
      return found;
  }
  return nullptr;
}
