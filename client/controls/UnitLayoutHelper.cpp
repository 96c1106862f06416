/*
 * Treats the radio buttons under a container as one choice: it attaches a change handler to them,
 * reads the tag of the checked one and checks one by tag. A handler lives in a named child object
 * of its button, so it is found again by that name and goes when the button does.
 */
#include "UnitLayoutHelper.h"

#include "UnitWidgetTags.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace {

const char* const HandlerObjectName = "TLayoutHelperOnChange";

// Comparing meta-objects rejects subclasses, which findChildren lets through.
bool IsExactlyRadio(const QObject* o) { return o->metaObject() == &QRadioButton::staticMetaObject; }

}  // namespace

void TLayoutHelper::CommonAssignRadioButtonOnChange(QWidget* Layout, TNotifyEvent Handler) {
  for (QRadioButton* r : Layout->findChildren<QRadioButton*>()) {
    if (!IsExactlyRadio(r)) continue;
    // One handler per button, as the original's single change event: the connection lives in a
    // small child object, replaced (and so disconnected) by the next assignment.
    delete r->findChild<QObject*>(QLatin1String(HandlerObjectName), Qt::FindDirectChildrenOnly);
    // The old handler is already gone here, so an empty Handler amounts to clearing.
    if (!Handler) continue;
    auto* holder = new QObject(r);
    holder->setObjectName(QLatin1String(HandlerObjectName));
    // The holder is the connection's context, so deleting it disconnects. The toggled signal comes
    // for unchecking too: moving the choice within an exclusive group calls Handler for both
    // buttons.
    QObject::connect(r, &QRadioButton::toggled, holder, [r, Handler](bool) { Handler(r); });
  }
}

void TLayoutHelper::AssignRadioButtonOnChange(QWidget* Layout, TNotifyEvent Handler) {
  CommonAssignRadioButtonOnChange(Layout, std::move(Handler));
}

void TLayoutHelper::ClearRadioButtonOnChange(QWidget* Layout) { CommonAssignRadioButtonOnChange(Layout, nullptr); }

int TLayoutHelper::RadioButtonItemindex(const QWidget* Layout) {
  for (QRadioButton* r : Layout->findChildren<QRadioButton*>())
    if (IsExactlyRadio(r) && r->isChecked()) return ControlTag(r);
  return -1;
}

void TLayoutHelper::CheckRadioButtonByTag(QWidget* Layout, int Tag) {
  const QList<QRadioButton*> radios = Layout->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  if (Tag == -1) {
    // Exclusive buttons refuse to be unchecked one by one: lift the exclusivity meanwhile.
    for (QRadioButton* r : radios) {
      QButtonGroup* g = r->group();
      // Both kinds of exclusivity are saved before they are lifted, so that each button and group
      // gets back its own setting.
      const bool groupExclusive = g && g->exclusive();
      const bool autoExclusive = r->autoExclusive();
      if (groupExclusive) g->setExclusive(false);
      r->setAutoExclusive(false);
      r->setChecked(false);
      r->setAutoExclusive(autoExclusive);
      if (groupExclusive) g->setExclusive(true);
    }
    return;
  }
  for (QRadioButton* r : radios) {
    if (ControlTag(r) == Tag) {
      // Checking emits toggled if the state changes, so assigned handlers run; a button already
      // checked stays silent.
      r->setChecked(true);
      return;
    }
  }
}
