#include "EditNumerique.h"
#include "StationSeparator.h"
#include "UnitLayoutHelper.h"
#include "UnitTabControlHelper.h"
#include "UnitWidgetTags.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QRadioButton* Radio(QWidget* parent, const char* group, int tag) {
  auto* r = new QRadioButton(parent);
  r->setProperty(WidgetTags::GroupName, QString::fromLatin1(group));
  SetControlTag(r, tag);
  return r;
}

// A three-tab wizard; tab 1 holds one input of every kind and two radio groups.
struct Wizard {
  QTabWidget tabs;
  QWidget* page0 = new QWidget;
  QWidget* page1 = new QWidget;
  QWidget* page2 = new QWidget;
  QLineEdit* name = new QLineEdit(page1);
  TEditNumeric* value = new TEditNumeric(page1);
  QComboBox* combo = new QComboBox(page1);
  QWidget* groups = new QWidget(page1);  // the radio buttons sit one level down
  QRadioButton* g1a = Radio(groups, "Eyelid", 1);
  QRadioButton* g1b = Radio(groups, "eyelid", 2);
  QRadioButton* g2a = Radio(groups, "Tone", 3);
  QRadioButton* g2b = Radio(groups, "TONE", 4);
  QLineEdit* hidden = new QLineEdit(page1);
  Wizard() {
    new QLineEdit(page0);  // tab 0 is never checked
    tabs.addTab(page0, "0");
    tabs.addTab(page1, "1");
    tabs.addTab(page2, "2");
    combo->addItems({"a", "b"});
    combo->setEditable(true);
    hidden->hide();
    // Two groups by name under one parent: Qt's exclusivity per parent is off here.
    g1a->setAutoExclusive(false);
    g1b->setAutoExclusive(false);
    g2a->setAutoExclusive(false);
    g2b->setAutoExclusive(false);
  }
  void FillAllButTone() {
    name->setText("Dupont");
    value->setText("7,5");
    combo->setCurrentIndex(1);
    g1b->setChecked(true);
  }
};

}  // namespace

TEST(TabControlHelper, TabFilledOnAPageThatIsNotCurrent) {
  Wizard w;
  w.tabs.setCurrentIndex(0);
  w.tabs.show();
  EXPECT_FALSE(TTabControlHelper::TabFilled(&w.tabs, 1));
  w.FillAllButTone();
  // One radio group has a checked button, the other none.
  EXPECT_FALSE(TTabControlHelper::TabFilled(&w.tabs, 1));
  w.g2b->setChecked(true);
  EXPECT_TRUE(TTabControlHelper::TabFilled(&w.tabs, 1));
  EXPECT_EQ(w.tabs.currentIndex(), 0);                    // checking does not switch tabs
  EXPECT_TRUE(TTabControlHelper::TabFilled(&w.tabs, 2));  // no inputs

  // Each kind of input, emptied in turn.
  w.name->setText("  ");
  EXPECT_FALSE(TTabControlHelper::TabFilled(&w.tabs, 1));
  w.name->setText("Dupont");
  w.value->clear();
  EXPECT_FALSE(TTabControlHelper::TabFilled(&w.tabs, 1));
  w.value->setText("7");
  w.combo->setCurrentIndex(-1);
  EXPECT_FALSE(TTabControlHelper::TabFilled(&w.tabs, 1));
  w.combo->setCurrentIndex(0);
  EXPECT_TRUE(TTabControlHelper::TabFilled(&w.tabs, 1));
  // An input hidden inside a hidden container does not count.
  auto* box = new QWidget(w.page1);
  new QLineEdit(box);
  box->hide();
  EXPECT_TRUE(TTabControlHelper::TabFilled(&w.tabs, 1));
}

TEST(TabControlHelper, NextTabAndAllTabs) {
  Wizard w;
  w.tabs.setCurrentIndex(1);
  EXPECT_FALSE(TTabControlHelper::NextTabAllowed(&w.tabs));
  EXPECT_FALSE(TTabControlHelper::AllTabsFilled(&w.tabs));
  w.FillAllButTone();
  w.g2a->setChecked(true);
  EXPECT_TRUE(TTabControlHelper::NextTabAllowed(&w.tabs));
  EXPECT_TRUE(TTabControlHelper::AllTabsFilled(&w.tabs));  // tab 0's empty edit is not checked
  w.tabs.setCurrentIndex(2);
  EXPECT_FALSE(TTabControlHelper::NextTabAllowed(&w.tabs));  // the last tab
  QTabWidget single;
  single.addTab(new QWidget, "only");
  EXPECT_TRUE(TTabControlHelper::AllTabsFilled(&single));
}

TEST(TabControlHelper, RadioGroupAssigned) {
  Wizard w;
  EXPECT_FALSE(RadioGroupAssigned(w.g1a, w.page1));
  w.g1b->setChecked(true);
  EXPECT_TRUE(RadioGroupAssigned(w.g1a, w.page1));  // "Eyelid" and "eyelid" are one group
  EXPECT_TRUE(RadioGroupAssigned(w.g1b, w.page1));
  EXPECT_FALSE(RadioGroupAssigned(w.g2a, w.page1));
  EXPECT_FALSE(RadioGroupAssigned(w.g1a, w.page2));  // the checked one is under another tab
}

TEST(LayoutHelper, RadioButtonsByTag) {
  QWidget layout;
  auto* a = Radio(&layout, "", 1);
  auto* b = Radio(&layout, "", 2);
  auto* nested = new QWidget(&layout);
  auto* c = Radio(nested, "", 3);
  EXPECT_EQ(TLayoutHelper::RadioButtonItemindex(&layout), -1);
  c->setChecked(true);
  EXPECT_EQ(TLayoutHelper::RadioButtonItemindex(&layout), 3);  // the whole tree counts
  TLayoutHelper::CheckRadioButtonByTag(&layout, 2);
  EXPECT_TRUE(b->isChecked());
  EXPECT_EQ(TLayoutHelper::RadioButtonItemindex(&layout), 2);
  TLayoutHelper::CheckRadioButtonByTag(&layout, 3);  // not a direct child: nothing happens
  EXPECT_TRUE(b->isChecked());
  TLayoutHelper::CheckRadioButtonByTag(&layout, -1);
  EXPECT_FALSE(a->isChecked());
  EXPECT_FALSE(b->isChecked());
  EXPECT_TRUE(b->autoExclusive());  // exclusivity comes back
  TLayoutHelper::CheckRadioButtonByTag(&layout, 1);
  EXPECT_TRUE(a->isChecked());
}

TEST(LayoutHelper, OneChangeHandlerPerButton) {
  QWidget layout;
  auto* a = Radio(&layout, "", 1);
  auto* b = Radio(&layout, "", 2);
  int first = 0, second = 0;
  QObject* lastSender = nullptr;
  TLayoutHelper::AssignRadioButtonOnChange(&layout, [&](QObject* s) {
    ++first;
    lastSender = s;
  });
  a->setChecked(true);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(lastSender, a);
  TLayoutHelper::AssignRadioButtonOnChange(&layout, [&](QObject*) { ++second; });
  b->setChecked(true);  // a unchecks, b checks: two changes, for the new handler only
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  TLayoutHelper::ClearRadioButtonOnChange(&layout);
  a->setChecked(true);
  EXPECT_EQ(second, 2);
}
