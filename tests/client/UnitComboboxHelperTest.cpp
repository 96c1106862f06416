/*
 * Checks the lookups that tie combo and list entries to their integer, float and text tags. The
 * combo tests start from the same three falling values, then select by tag or read a tag back by
 * index. The list test does the same with header and footer rows, which must not be selected.
 */
#include "StationSeparator.h"
#include "UnitComboboxHelper.h"
#include "UnitWidgetTags.h"

#include <QComboBox>
#include <QListWidget>

#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

void FillDecreasing(QComboBox& c) {
  AddComboItem(&c, QStringLiteral("8.0"), 80, 8.0f, QStringLiteral("a"));
  AddComboItem(&c, QStringLiteral("7.9"), 79, 7.9f, QStringLiteral("b"));
  AddComboItem(&c, QStringLiteral("7.8"), 78, 7.8f, QStringLiteral("c"));
}

}  // namespace

TEST(ComboboxHelper, SelectNearestTagFloat) {
  // 7.86 goes to 7.9 (0.04 away, against 0.06 for 7.8), and 7.85, midway, goes to the lower value.
  // Just outside the list the end items are still taken: 8.0009 and 7.7991 select them, while 8.2
  // and 7.5 select nothing.
  struct Case {
    float value;
    int index;  // -1: nothing selected
  } cases[] = {{7.86f, 1},   {7.85f, 2}, {8.2f, -1}, {7.5f, -1},   {7.9004f, 1}, {8.0f, 0},
               {8.0009f, 0}, {7.8f, 2},  {7.83f, 2}, {7.7991f, 2}, {NaN, -1}};
  for (const Case& c : cases) {
    QComboBox combo;
    FillDecreasing(combo);
    // Starting from a selected item shows that a result of -1 comes from an active deselection.
    combo.setCurrentIndex(0);
    SelectNearestTagFloat(&combo, c.value);
    EXPECT_EQ(combo.currentIndex(), c.index) << c.value;
  }
  QComboBox empty;
  SelectNearestTagFloat(&empty, 7.0f);
  EXPECT_EQ(empty.currentIndex(), -1);
}

TEST(ComboboxHelper, TagsByIndex) {
  QComboBox c;
  FillDecreasing(c);
  AddComboItem(&c, QStringLiteral("plain"), 5);
  c.setCurrentIndex(-1);
  EXPECT_TRUE(std::isnan(ComboTagFloat(&c, -1)));  // nothing selected
  EXPECT_EQ(ComboTagString(&c, -1), QString());
  EXPECT_FLOAT_EQ(ComboTagFloat(&c, 1), 7.9f);
  EXPECT_TRUE(std::isnan(ComboTagFloat(&c, -2)));
  EXPECT_TRUE(std::isnan(ComboTagFloat(&c, 4)));
  EXPECT_TRUE(std::isnan(ComboTagFloat(&c, 3)));  // an item without a float tag
  // With a current item, -1 reads that item's float and text tags; ComboTagOfIndex below takes -1
  // as no item and returns -1.
  c.setCurrentIndex(2);
  EXPECT_FLOAT_EQ(ComboTagFloat(&c, -1), 7.8f);
  EXPECT_EQ(ComboTagString(&c, -1), QStringLiteral("c"));
  EXPECT_EQ(ComboTagOfIndex(&c, 3), 5);
  EXPECT_EQ(ComboTagOfIndex(&c, -1), -1);
  EXPECT_EQ(ComboTagOfIndex(&c, 9), -1);
  EXPECT_EQ(ComboIndexOfTag(&c, 79), 1);
  EXPECT_EQ(ComboIndexOfTag(&c, 42), -1);
}

TEST(ComboboxHelper, SelectByTag) {
  QComboBox c;
  FillDecreasing(c);
  AddComboItem(&c, QStringLiteral("again"), 79, 0.0f, QStringLiteral("b"));
  SelectComboTag(&c, 79);
  EXPECT_EQ(c.currentIndex(), 1);  // the first with that tag
  SelectComboTag(&c, 42);
  EXPECT_EQ(c.currentIndex(), 1);  // unknown: unchanged
  // -1 clears the selection, unlike an unknown tag such as 42.
  SelectComboTag(&c, -1);
  EXPECT_EQ(c.currentIndex(), -1);
  SelectComboTagString(&c, QStringLiteral("b"));
  EXPECT_EQ(c.currentIndex(), 1);
  SelectComboTagString(&c, QStringLiteral("B"));  // exact text only
  EXPECT_EQ(c.currentIndex(), 1);
  SelectComboTagString(&c, QStringLiteral("c"));
  EXPECT_EQ(c.currentIndex(), 2);
}

TEST(ComboboxHelper, ListViewTags) {
  QListWidget list;
  EXPECT_EQ(ListViewTag(&list, -1), 0);  // none
  auto add = [&](const char* text, int tag, TListItemPurpose purpose) {
    // Building the item with the list as parent appends it and gives the list ownership.
    auto* item = new QListWidgetItem(QString::fromLatin1(text), &list);
    item->setData(WidgetTags::TagRole, tag);
    item->setData(WidgetTags::PurposeRole, static_cast<int>(purpose));
  };
  add("header", 7, TListItemPurpose::Header);
  add("first", 3, TListItemPurpose::None);
  add("second", 7, TListItemPurpose::None);
  add("footer", 9, TListItemPurpose::Footer);
  SelectListViewTag(&list, 7);
  EXPECT_EQ(list.currentRow(), 2);  // the header with that tag is skipped
  EXPECT_EQ(ListViewTag(&list, -1), 7);
  EXPECT_EQ(ListViewTag(&list, 1), 3);
  // 0 stands for no item here, where the combo functions give -1 or NaN.
  EXPECT_EQ(ListViewTag(&list, 10), 0);
  SelectListViewTag(&list, 9);
  EXPECT_EQ(list.currentRow(), 2);  // only a footer has it
}
