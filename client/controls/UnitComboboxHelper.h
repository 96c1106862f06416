#pragma once

#include <QString>

class QComboBox;
class QListWidget;

// Combo boxes and list views handled by the tags their items carry (item-data roles of
// UnitWidgetTags.h): an integer tag, a float tag (NaN when none) and a text tag.

// Purpose of a list view item; headers and footers are never selected by tag.
enum class TListItemPurpose { None = 0, Header = 1, Footer = 2 };

void AddComboItem(QComboBox* Combo, const QString& Text, int Tag);
void AddComboItem(QComboBox* Combo, const QString& Text, int Tag, float TagFloat, const QString& TagString = QString());
// The integer tag at Index; -1 for index -1 or an index with no item.
int ComboTagOfIndex(const QComboBox* Combo, int Index);
// The index of the first item with that integer tag, -1 when none.
int ComboIndexOfTag(const QComboBox* Combo, int Tag);
// The float tag at Index (-1: the selected item); NaN when there is no such item.
float ComboTagFloat(const QComboBox* Combo, int Index);
// The text tag at Index (-1: the selected item); empty when there is no such item.
QString ComboTagString(const QComboBox* Combo, int Index);
// Selects the first item with that tag; -1 clears the selection; an unknown tag changes nothing.
void SelectComboTag(QComboBox* Combo, int Tag);
// Selects the first item whose text tag equals Text exactly; none changes nothing.
void SelectComboTagString(QComboBox* Combo, const QString& Text);
// In a combo kept in decreasing order of float tags: selects the item nearest to Value, nothing when
// Value lies above the first tag or below the last one (by more than 0.001), or is NaN.
void SelectNearestTagFloat(QComboBox* Combo, float Value);

// The integer tag at Index (-1: the selected item); 0 when there is none.
int ListViewTag(const QListWidget* List, int Index);
// Selects the first ordinary item (not a header or footer) with that tag.
void SelectListViewTag(QListWidget* List, int Tag);
