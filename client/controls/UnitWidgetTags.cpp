#include "UnitWidgetTags.h"

#include <QVariant>

int ControlTag(const QObject* control) { return control ? control->property(WidgetTags::Tag).toInt() : 0; }

void SetControlTag(QObject* control, int tag) { control->setProperty(WidgetTags::Tag, tag); }

std::optional<int> ControlTabOrder(const QObject* control) {
  const QVariant v = control ? control->property(WidgetTags::TabOrder) : QVariant();
  if (!v.isValid()) return std::nullopt;
  return v.toInt();
}

void SetControlTabOrder(QObject* control, int order) { control->setProperty(WidgetTags::TabOrder, order); }
