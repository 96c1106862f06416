/*
 * Carries the calls of the core's widget interfaces to Qt controls held by guarded pointers, so a
 * destroyed control turns calls into no-ops. A frame layout finds controls by name and keeps one
 * adapter for each layout, combo or label it hands out. A refilled combo collects its items
 * between Clear and Commit and is rebuilt only if they differ. Tab orders are stored on the
 * controls first, then read back from a parent's children to build the focus chain.
 */
#include "UnitWidgetSinks.h"

#include "EditNumerique.h"
#include "QtText.h"
#include "UnitComboboxHelper.h"
#include "UnitSearcher.h"
#include "UnitVars.h"
#include "UnitWidgetTags.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The first control of kind T with that name, depth first.
template <typename T>
T* FindOfKind(const QWidget* parent, const QString& name) {
  if (name.isEmpty()) return nullptr;
  // The kind is part of the match, so a control of another kind with the same name is passed over
  // and the walk goes on, where TSearcher would throw.
  return qobject_cast<T*>(FindControl(parent, [&](const QWidget* w) {
    return qobject_cast<const T*>(w) && w->objectName().compare(name, Qt::CaseInsensitive) == 0;
  }));
}

// One adapter per control; an adapter left by a destroyed control (whose address may come back) is
// replaced.
template <typename Sink, typename W>
Sink* CachedSink(std::map<const QWidget*, std::unique_ptr<Sink>>& cache, W* w) {
  if (!w) return nullptr;
  auto& slot = cache[w];
  // Widget() turns null when the control dies, so a new control at the same address fails this
  // test. Replacing the adapter deletes the old one, and pointers handed out for the dead control
  // end with it.
  if (!slot || slot->Widget() != w) slot = std::make_unique<Sink>(w);
  return slot.get();
}

}  // namespace

// ---- combo ----

TComboSink::TComboSink(QComboBox* Combo) : FCombo(Combo) {}

void TComboSink::Clear() {
  if (FCombo) FCombo->clear();
}

void TComboSink::AddItem(const std::string& Text, int Tag, float TagFloat, const std::string& TagString) {
  if (FCombo) AddComboItem(FCombo, QString::fromStdString(Text), Tag, TagFloat, QString::fromStdString(TagString));
}

int TComboSink::Count() const { return FCombo ? FCombo->count() : 0; }

std::string TComboSink::ItemText(int Index) const {
  return FCombo && Index >= 0 && Index < FCombo->count() ? FCombo->itemText(Index).toStdString() : std::string();
}

int TComboSink::ItemTag(int Index) const { return FCombo ? ComboTagOfIndex(FCombo, Index) : -1; }

float TComboSink::ItemTagFloat(int Index) const {
  // Index -1 is no item here (not the selected one, as in ComboTagFloat).
  if (!FCombo || Index < 0) return std::numeric_limits<float>::quiet_NaN();
  return ComboTagFloat(FCombo, Index);
}

std::string TComboSink::ItemTagString(int Index) const {
  if (!FCombo || Index < 0) return std::string();
  return ComboTagString(FCombo, Index).toStdString();
}

int TComboSink::ItemIndex() const { return FCombo ? FCombo->currentIndex() : -1; }

void TComboSink::SetItemIndex(int Index) {
  // An index outside the list clears the selection.
  if (FCombo) FCombo->setCurrentIndex(Index >= 0 && Index < FCombo->count() ? Index : -1);
}

bool TComboSink::SetChangeEventsEnabled(bool Enabled) {
  if (!FCombo) return true;
  // blockSignals returns whether signals were blocked before; negated, that is the previous
  // enabled state, which a caller can pass back later to restore it. Disabling a combo that was
  // not blocked returns true.
  return !FCombo->blockSignals(!Enabled);
}

void TComboSink::SetEnabled(bool Enabled) {
  if (FCombo) FCombo->setEnabled(Enabled);
}

bool TComboSink::Enabled() const { return FCombo && FCombo->isEnabled(); }

// ---- combo refilled ----

TComboRefillSink::TComboRefillSink(QComboBox* Combo) : FCombo(Combo) {}

TComboRefillSink::~TComboRefillSink() { Commit(); }

void TComboRefillSink::Commit() {
  // Without a Clear since the last commit there is nothing staged, so repeated calls do no harm.
  if (!FStaging) return;
  FStaging = false;
  QComboBox* combo = FCombo.Widget();
  if (!combo) return;
  bool same = combo->count() == static_cast<int>(FItems.size());
  for (int i = 0; same && i < combo->count(); ++i) {
    const TItem& item = FItems[std::size_t(i)];
    // NaN never equals itself, so two NaN tags are matched explicitly below; otherwise such an
    // item would force a rebuild every time.
    const float tagFloat = FCombo.ItemTagFloat(i);
    same = FCombo.ItemText(i) == item.Text && FCombo.ItemTag(i) == item.Tag &&
           FCombo.ItemTagString(i) == item.TagString &&
           (tagFloat == item.TagFloat || (std::isnan(tagFloat) && std::isnan(item.TagFloat)));
  }
  if (!same) {
    FCombo.Clear();
    for (const TItem& item : FItems) FCombo.AddItem(item.Text, item.Tag, item.TagFloat, item.TagString);
  }
  // Needed in both cases: a rebuild may have made the first item current, and an unchanged combo
  // still has its old selection.
  FCombo.SetItemIndex(FIndex);
}

// From here until Commit, reads and writes go to the staged list. If the combo holds A and B with
// B selected, then Clear, the same A and B, and SetItemIndex(1) leave it untouched at Commit: the
// items match and index 1 is already current.
void TComboRefillSink::Clear() {
  FStaging = true;
  FItems.clear();
  FIndex = -1;
}

void TComboRefillSink::AddItem(const std::string& Text, int Tag, float TagFloat, const std::string& TagString) {
  if (!FStaging) {
    FCombo.AddItem(Text, Tag, TagFloat, TagString);
    return;
  }
  // As a combo does, the first item of an empty list becomes the selection (unless it shows a placeholder).
  if (FItems.empty() && FCombo.Widget() && FCombo.Widget()->placeholderText().isEmpty()) FIndex = 0;
  FItems.push_back({Text, Tag, TagFloat, TagString});
}

int TComboRefillSink::Count() const { return FStaging ? static_cast<int>(FItems.size()) : FCombo.Count(); }

std::string TComboRefillSink::ItemText(int Index) const {
  if (!FStaging) return FCombo.ItemText(Index);
  return Staged(Index) ? FItems[std::size_t(Index)].Text : std::string();
}

int TComboRefillSink::ItemTag(int Index) const {
  if (!FStaging) return FCombo.ItemTag(Index);
  return Staged(Index) ? FItems[std::size_t(Index)].Tag : -1;
}

float TComboRefillSink::ItemTagFloat(int Index) const {
  if (!FStaging) return FCombo.ItemTagFloat(Index);
  return Staged(Index) ? FItems[std::size_t(Index)].TagFloat : std::numeric_limits<float>::quiet_NaN();
}

std::string TComboRefillSink::ItemTagString(int Index) const {
  if (!FStaging) return FCombo.ItemTagString(Index);
  return Staged(Index) ? FItems[std::size_t(Index)].TagString : std::string();
}

int TComboRefillSink::ItemIndex() const { return FStaging ? FIndex : FCombo.ItemIndex(); }

void TComboRefillSink::SetItemIndex(int Index) {
  if (!FStaging) {
    FCombo.SetItemIndex(Index);
    return;
  }
  // Checked against the items staged so far, so the items must come before the selection: with two
  // staged, index 2 becomes -1.
  FIndex = Staged(Index) ? Index : -1;
}

bool TComboRefillSink::SetChangeEventsEnabled(bool Enabled) {
  // Given back: the combo takes its new state while its changes are still held.
  if (Enabled) Commit();
  return FCombo.SetChangeEventsEnabled(Enabled);
}

void TComboRefillSink::SetEnabled(bool Enabled) {
  // This ends the refill too: items added afterwards go straight to the combo.
  Commit();
  FCombo.SetEnabled(Enabled);
}

bool TComboRefillSink::Enabled() const { return FCombo.Enabled(); }

// ---- tab order ----

TTabOrderSink::TTabOrderSink(QWidget* Control) : FControl(Control) {}

namespace {

// The focus chain of a parent's children that have a tab order, in that order.
void ChainByTabOrder(QWidget* Parent) {
  std::vector<std::pair<int, QWidget*>> ordered;
  for (QObject* o : Parent->children())
    if (o->isWidgetType())
      if (const auto order = ControlTabOrder(o)) ordered.emplace_back(*order, static_cast<QWidget*>(o));
  // Stable, so siblings with equal orders stay in child order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Each call places the second widget after the first, so the pairs must be linked in ascending
  // order: 0 to 1, then 1 to 2.
  for (std::size_t i = 1; i < ordered.size(); ++i) QWidget::setTabOrder(ordered[i - 1].second, ordered[i].second);
}

}  // namespace

void TTabOrderSink::SetTabOrder(int TabOrder) {
  if (!FControl) return;
  // Stored before chaining, because ChainByTabOrder reads the orders back from the children.
  SetControlTabOrder(FControl, TabOrder);
  if (QWidget* parent = FControl->parentWidget()) ChainByTabOrder(parent);
}

void SetWidgetTabOrders(const QList<QWidget*>& Controls) {
  // Lens frames set the same orders again at every change. When every control already has its order, each
  // control's chaining would give its parent the same chain again: once per parent gives the same focus chain.
  bool unchanged = true;
  // A null entry still uses up its position: in a list of a, null, b, the control b must have
  // order 2.
  for (qsizetype i = 0; i < Controls.size() && unchanged; ++i)
    unchanged = !Controls[i] || ControlTabOrder(Controls[i]) == std::optional<int>(int(i));
  if (unchanged) {
    std::vector<QWidget*> parents;
    for (QWidget* w : Controls)
      if (QWidget* parent = w ? w->parentWidget() : nullptr)
        if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
    for (QWidget* parent : parents) ChainByTabOrder(parent);
    return;
  }
  std::vector<TTabOrderSink> sinks;
  sinks.reserve(static_cast<std::size_t>(Controls.size()));
  for (QWidget* w : Controls) sinks.emplace_back(w);
  // Addresses are taken only once the sinks are all in place, since a growing vector would move
  // them.
  std::vector<ITabOrderSink*> pointers;
  for (TTabOrderSink& s : sinks) pointers.push_back(&s);
  SetTabOrders(pointers);
}

void SetStyleSheetIfChanged(QWidget* Widget, const QString& Sheet) {
  if (Widget && Widget->styleSheet() != Sheet) Widget->setStyleSheet(Sheet);
}

// ---- label ----

TLabelSink::TLabelSink(QLabel* Label) : FLabel(Label) {}

void TLabelSink::SetText(const std::string& Text) {
  if (FLabel) FLabel->setText(QString::fromStdString(Text));
}

std::string TLabelSink::Text() const { return FLabel ? FLabel->text().toStdString() : std::string(); }

void TLabelSink::SetVisible(bool Visible) {
  if (FLabel) FLabel->setVisible(Visible);
}

bool TLabelSink::Visible() const {
  // The control's own flag, as the original reads it, whether or not its window is shown.
  return FLabel && !FLabel->isHidden();
}

// ---- frame layout ----

TFrameLayout::TFrameLayout(QWidget* Container) : FContainer(Container) {}

TFrameLayout::~TFrameLayout() {
  // Destroyed in the middle of an update, the layout still gives the container its earlier
  // painting state back.
  if (FUpdateDepth > 0 && FContainer) FContainer->setUpdatesEnabled(FUpdatesWereEnabled);
}

void TFrameLayout::BeginUpdate() {
  // Only the outermost pair touches the container: two nested pairs take the depth through 1, 2,
  // 1, 0, saving the state at the first step and restoring it at the last. A container whose
  // updates were already off therefore stays off.
  if (FUpdateDepth++ == 0 && FContainer) {
    FUpdatesWereEnabled = FContainer->updatesEnabled();
    FContainer->setUpdatesEnabled(false);
  }
}

void TFrameLayout::EndUpdate() {
  // A surplus EndUpdate is ignored, so the depth never goes negative.
  if (FUpdateDepth == 0) return;
  if (--FUpdateDepth == 0 && FContainer) FContainer->setUpdatesEnabled(FUpdatesWereEnabled);
}

void TFrameLayout::SetVisible(bool Visible) {
  if (FContainer) FContainer->setVisible(Visible);
}

// A container that is not itself hidden counts as visible even inside a hidden parent.
bool TFrameLayout::Visible() const { return FContainer && !FContainer->isHidden(); }

IFrameLayout* TFrameLayout::FindLayout(std::string_view Name) {
  // Every control is a QWidget, so the first one with that name is taken, whatever its kind. The
  // nested layout counts its own updates.
  return CachedSink(FLayouts, FindOfKind<QWidget>(FContainer, Q(Name)));
}

INumericEditor* TFrameLayout::FindNumericEditor(std::string_view Name) {
  // The editor implements the interface itself, so no adapter is cached and the pointer is valid
  // only as long as the control.
  return FindOfKind<TEditNumeric>(FContainer, Q(Name));
}

IComboSink* TFrameLayout::FindCombo(std::string_view Name) {
  return CachedSink(FCombos, FindOfKind<QComboBox>(FContainer, Q(Name)));
}

ILabelSink* TFrameLayout::FindLabel(std::string_view Name) {
  return CachedSink(FLabels, FindOfKind<QLabel>(FContainer, Q(Name)));
}
