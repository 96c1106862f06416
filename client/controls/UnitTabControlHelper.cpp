#include "UnitTabControlHelper.h"

#include "EditNumerique.h"
#include "UnitWidgetTags.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>

namespace {

QString PointerName(const void* p) { return QStringLiteral("@%1").arg(reinterpret_cast<quintptr>(p), 0, 16); }

template <typename F>
void ForEachRadio(const QWidget* root, F&& f) {
  for (QRadioButton* r : root->findChildren<QRadioButton*>()) f(r);
}

// Walks the visible controls under Page; stops and gives False at the first input not filled.
bool ControlsFilled(const QWidget* Page, const QWidget* w, QSet<QString>& groupsSeen) {
  for (QObject* o : w->children()) {
    if (!o->isWidgetType()) continue;
    auto* c = static_cast<QWidget*>(o);
    if (!c->isVisibleTo(Page)) continue;
    if (auto* n = qobject_cast<TEditNumeric*>(c)) {
      if (n->IsNull()) return false;
      continue;  // its own children are its spin buttons
    }
    if (c->metaObject() == &QLineEdit::staticMetaObject) {
      if (static_cast<QLineEdit*>(c)->text().trimmed().isEmpty()) return false;
      continue;
    }
    if (auto* combo = qobject_cast<QComboBox*>(c)) {
      if (combo->currentIndex() < 0) return false;
      continue;  // an editable combo's own line edit is not an input of the page
    }
    if (qobject_cast<QAbstractSpinBox*>(c)) continue;
    if (auto* r = qobject_cast<QRadioButton*>(c)) {
      const QString g = RadioGroupName(r).toCaseFolded();
      if (!groupsSeen.contains(g)) {
        groupsSeen.insert(g);
        if (!RadioGroupAssigned(r, Page)) return false;
      }
      continue;
    }
    if (!ControlsFilled(Page, c, groupsSeen)) return false;
  }
  return true;
}

}  // namespace

QString RadioGroupName(const QRadioButton* Button) {
  const QVariant g = Button->property(WidgetTags::GroupName);
  if (g.isValid() && !g.toString().isEmpty()) return g.toString();
  if (const QButtonGroup* bg = Button->group()) return bg->objectName().isEmpty() ? PointerName(bg) : bg->objectName();
  return PointerName(Button->parent());
}

bool RadioGroupAssigned(const QRadioButton* Button, const QWidget* TabItem) {
  if (Button->isChecked()) return true;
  const QString group = RadioGroupName(Button);
  bool found = false;
  ForEachRadio(TabItem, [&](QRadioButton* r) {
    if (!found && r != Button && r->isChecked() && RadioGroupName(r).compare(group, Qt::CaseInsensitive) == 0)
      found = true;
  });
  return found;
}

bool TTabControlHelper::TabFilled(const QTabWidget* Tabs, int Index) {
  // Visibility is judged against the page itself, so a page that is not shown can be checked
  // without switching to it (and without the tab-change signals a switch would send).
  const QWidget* page = Tabs->widget(Index);
  if (!page) return true;
  QSet<QString> groupsSeen;
  return ControlsFilled(page, page, groupsSeen);
}

bool TTabControlHelper::NextTabAllowed(const QTabWidget* Tabs) {
  const int current = Tabs->currentIndex();
  return current < Tabs->count() - 1 && TabFilled(Tabs, current);
}

bool TTabControlHelper::AllTabsFilled(const QTabWidget* Tabs) {
  for (int i = 1; i < Tabs->count(); ++i)
    if (!TabFilled(Tabs, i)) return false;
  return true;
}
