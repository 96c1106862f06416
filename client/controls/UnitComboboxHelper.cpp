/*
 * Finds, reads and selects combo and list items by the tags stored in their item data, so callers
 * need not know positions. The AddComboItem overloads write the roles that the lookups read back,
 * and the selecting functions search from the first item, so among duplicates the first one wins.
 * A missing integer tag reads as 0, while a missing float tag reads as NaN.
 */
#include "UnitComboboxHelper.h"

#include "UnitWidgetTags.h"

#include <QComboBox>
#include <QListWidget>

#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The item an index names: -1 is the selected one; nothing for anything else out of range.
int ResolveIndex(const QComboBox* Combo, int Index) {
  // With nothing selected currentIndex is itself -1, which the range test below turns into "no
  // item".
  if (Index == -1) Index = Combo->currentIndex();
  return Index >= 0 && Index < Combo->count() ? Index : -1;
}

}  // namespace

void AddComboItem(QComboBox* Combo, const QString& Text, int Tag) {
  Combo->addItem(Text);
  Combo->setItemData(Combo->count() - 1, Tag, WidgetTags::TagRole);
}

void AddComboItem(QComboBox* Combo, const QString& Text, int Tag, float TagFloat, const QString& TagString) {
  // The item must exist before its other roles can be set; it was appended, so it is the last one.
  AddComboItem(Combo, Text, Tag);
  const int i = Combo->count() - 1;
  Combo->setItemData(i, TagFloat, WidgetTags::TagFloatRole);
  Combo->setItemData(i, TagString, WidgetTags::TagStringRole);
}

int ComboTagOfIndex(const QComboBox* Combo, int Index) {
  // Here -1 does not stand for the selected item, unlike in the functions that go through
  // ResolveIndex.
  if (Index < 0 || Index >= Combo->count()) return -1;
  return Combo->itemData(Index, WidgetTags::TagRole).toInt();
}

int ComboIndexOfTag(const QComboBox* Combo, int Tag) {
  for (int i = 0; i < Combo->count(); ++i)
    if (Combo->itemData(i, WidgetTags::TagRole).toInt() == Tag) return i;
  return -1;
}

float ComboTagFloat(const QComboBox* Combo, int Index) {
  const int i = ResolveIndex(Combo, Index);
  if (i < 0) return NaN;
  const QVariant v = Combo->itemData(i, WidgetTags::TagFloatRole);
  // An invalid variant would convert to 0, which could pass for a real tag, so it is tested first.
  return v.isValid() ? v.toFloat() : NaN;
}

QString ComboTagString(const QComboBox* Combo, int Index) {
  const int i = ResolveIndex(Combo, Index);
  return i < 0 ? QString() : Combo->itemData(i, WidgetTags::TagStringRole).toString();
}

void SelectComboTag(QComboBox* Combo, int Tag) {
  // Handled before the search, so an item that carries the tag -1 cannot be selected through this
  // function.
  if (Tag == -1) {
    Combo->setCurrentIndex(-1);
    return;
  }
  const int i = ComboIndexOfTag(Combo, Tag);
  if (i >= 0) Combo->setCurrentIndex(i);
}

void SelectComboTagString(QComboBox* Combo, const QString& Text) {
  for (int i = 0; i < Combo->count(); ++i) {
    if (Combo->itemData(i, WidgetTags::TagStringRole).toString() == Text) {
      Combo->setCurrentIndex(i);
      return;
    }
  }
}

void SelectNearestTagFloat(QComboBox* Combo, float Value) {
  if (Combo->count() == 0 || std::isnan(Value)) {
    Combo->setCurrentIndex(-1);
    return;
  }
  // The first tag below Value ends the walk, which is why the order must be decreasing. With tags
  // 10, 5, 2 a value of 7 stops at 5 and picks it (distance 2 against 3), and 11 stops at the
  // first item and clears the selection. An item without a float tag gives NaN, fails both
  // comparisons and is passed over.
  for (int i = 0; i < Combo->count(); ++i) {
    // Tolerant comparisons on the widened values.
    const double tag = ComboTagFloat(Combo, i);
    const double value = Value;
    if (std::fabs(tag - value) <= 0.001) {
      Combo->setCurrentIndex(i);
      return;
    }
    if (value - tag > 0.001) {
      if (i == 0) {
        Combo->setCurrentIndex(-1);
        return;
      }
      const double previous = ComboTagFloat(Combo, i - 1);
      // A tie goes to the later (smaller) item.
      Combo->setCurrentIndex(std::fabs(previous - value) < std::fabs(tag - value) ? i - 1 : i);
      return;
    }
  }
  // Reached when no tag matched or lay below Value, as with 1 in a list that ends at 2.
  Combo->setCurrentIndex(-1);
}

int ListViewTag(const QListWidget* List, int Index) {
  if (Index == -1) Index = List->currentRow();
  const QListWidgetItem* item = Index >= 0 ? List->item(Index) : nullptr;
  return item ? item->data(WidgetTags::TagRole).toInt() : 0;
}

void SelectListViewTag(QListWidget* List, int Tag) {
  for (int i = 0; i < List->count(); ++i) {
    QListWidgetItem* item = List->item(i);
    // An item without a purpose role reads as 0, which is None, so ordinary items need not set it.
    const int purpose = item->data(WidgetTags::PurposeRole).toInt();
    if (purpose == static_cast<int>(TListItemPurpose::None) && item->data(WidgetTags::TagRole).toInt() == Tag) {
      List->setCurrentRow(i);
      return;
    }
  }
}
