#include "UnitWidgetTags.h"

#include <QHash>
#include <QVariant>

int ControlTag(const QObject* control) { return control ? control->property(WidgetTags::Tag).toInt() : 0; }

void SetControlTag(QObject* control, int tag) { control->setProperty(WidgetTags::Tag, tag); }

namespace {

// The tab orders given, by control. They are read at every keystroke (Enter looks for the next control, the lens
// frames give their orders again at each change), and a dynamic property read by name first goes through every
// property of the control's classes; the property is still set, for whoever looks at the control. A control leaves
// the table when it is destroyed, which may be after the program's statics are gone: the table is never freed.
QHash<const QObject*, int>& TabOrders() {
  static auto* orders = new QHash<const QObject*, int>();
  return *orders;
}

}  // namespace

std::optional<int> ControlTabOrder(const QObject* control) {
  const auto& orders = TabOrders();
  const auto it = control ? orders.constFind(control) : orders.constEnd();
  if (it == orders.constEnd()) return std::nullopt;
  return *it;
}

void SetControlTabOrder(QObject* control, int order) {
  control->setProperty(WidgetTags::TabOrder, order);
  auto& orders = TabOrders();
  if (!orders.contains(control))
    QObject::connect(control, &QObject::destroyed, [control] { TabOrders().remove(control); });
  orders.insert(control, order);
}
