/*
 * Checks the adapters that let code work on Qt controls through small interfaces. Controls are
 * found by name and kind, then read or changed through their sink, and the tests compare the
 * result with the real widget. Scoped objects hold back repaints or combo signals until the
 * outermost one ends. The last tests cover focus order and refilling a combo without needless
 * rebuilding.
 */
#include "EditNumerique.h"
#include "StationSeparator.h"
#include "UnitVars.h"
#include "UnitWidgetSinks.h"
#include "UnitWidgetTags.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <vector>

namespace {

// A lens frame in small: a parameter layout with an editor, a combo and a caption.
struct Frame {
  QWidget root;
  QWidget* parameters = new QWidget(&root);
  TEditNumeric* r0 = new TEditNumeric(parameters);
  QComboBox* models = new QComboBox(parameters);
  QLabel* caption = new QLabel(parameters);
  // The label sits where a combo search would pass, so looking for a combo under its name must
  // give null.
  QLabel* sameNameAsCombo = new QLabel(&root);
  Frame() {
    parameters->setObjectName("FlowLayoutParameters");
    r0->setObjectName("EditNumericR0");
    models->setObjectName("ComboBoxModels");
    caption->setObjectName("LabelR0");
    sameNameAsCombo->setObjectName("LabelModels");
  }
};

}  // namespace

TEST(WidgetSinks, FrameLayoutFindsControlsOfTheKindAskedFor) {
  Frame f;
  TFrameLayout frame(&f.root);
  IFrameLayout* params = frame.FindLayout("flowlayoutparameters");
  ASSERT_NE(params, nullptr);
  // Repeated searches return the same pointer, whatever the case of the name.
  EXPECT_EQ(params, frame.FindLayout("FLOWLAYOUTPARAMETERS"));  // one adapter per control
  INumericEditor* r0 = params->FindNumericEditor("editnumericr0");
  // The editor itself implements the interface, so the pointer found is the widget's own base and
  // no separate adapter.
  EXPECT_EQ(r0, static_cast<INumericEditor*>(f.r0));
  EXPECT_EQ(frame.FindNumericEditor("LabelR0"), nullptr);  // a label under that name is no editor
  EXPECT_EQ(frame.FindCombo("LabelModels"), nullptr);
  ASSERT_NE(frame.FindLabel("labelr0"), nullptr);
  frame.FindLabel("labelr0")->SetText("r0 (mm)");
  EXPECT_EQ(f.caption->text(), QStringLiteral("r0 (mm)"));
  EXPECT_EQ(frame.FindLayout("Nothing"), nullptr);

  params->SetVisible(false);
  EXPECT_FALSE(params->Visible());
  // The root is not shown, so isHidden is used: it reports the explicit hide rather than what is
  // on the screen.
  EXPECT_TRUE(f.parameters->isHidden());
  {
    TLayoutUpdate update(frame);
    EXPECT_FALSE(f.root.updatesEnabled());
  }
  EXPECT_TRUE(f.root.updatesEnabled());
}

TEST(WidgetSinks, ComboSinkCarriesTheThreeTags) {
  QComboBox combo;
  TComboSink sink(&combo);
  sink.AddItem("Décimale", 0, 2.0f, "dec");
  // NaN marks an item without a float tag, because 0 could be a real value.
  sink.AddItem("Monoyer", 1, std::nanf(""), "");
  EXPECT_EQ(sink.Count(), 2);
  EXPECT_EQ(sink.ItemText(0), "Décimale");
  EXPECT_EQ(sink.ItemTag(1), 1);
  EXPECT_FLOAT_EQ(sink.ItemTagFloat(0), 2.0f);
  EXPECT_TRUE(std::isnan(sink.ItemTagFloat(1)));
  EXPECT_EQ(sink.ItemTagString(0), "dec");
  EXPECT_TRUE(std::isnan(sink.ItemTagFloat(-1)));
  sink.SetItemIndex(1);
  EXPECT_EQ(sink.ItemIndex(), 1);
  // An index past the end clears the selection instead of leaving it at 1.
  sink.SetItemIndex(7);
  EXPECT_EQ(sink.ItemIndex(), -1);

  QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
  {
    // Holds nest: the end of the inner one must not release the signals while the outer one lasts.
    TComboChangesHeld outer(sink);
    {
      TComboChangesHeld inner(sink);
      sink.SetItemIndex(0);
    }
    sink.SetItemIndex(1);  // still held by the outer scope
  }
  EXPECT_EQ(changed.count(), 0);
  // The selection goes from 1 to 0 outside the holds, so exactly this change is counted.
  sink.SetItemIndex(0);
  EXPECT_EQ(changed.count(), 1);
  sink.Clear();
  EXPECT_EQ(sink.Count(), 0);
  sink.SetEnabled(false);
  EXPECT_FALSE(sink.Enabled());
}

TEST(WidgetSinks, AdaptersOfDestroyedControlsDoNothing) {
  auto* combo = new QComboBox;
  auto* label = new QLabel;
  TComboSink c(combo);
  TLabelSink l(label);
  delete combo;
  delete label;
  // With the controls gone, writes are ignored and reads give neutral values, 0 and an empty text.
  c.AddItem("x", 1, 0.0f, "");
  EXPECT_EQ(c.Count(), 0);
  l.SetText("x");
  EXPECT_EQ(l.Text(), "");
}

TEST(WidgetSinks, TabOrdersDriveTabAndEnter) {
  QWidget window;
  auto* box = new QVBoxLayout(&window);
  std::vector<TEditNumeric*> edits;
  for (int i = 0; i < 3; ++i) {
    edits.push_back(new TEditNumeric(&window));
    box->addWidget(edits.back());
  }
  // Orders given in the reverse of the creation order.
  TTabOrderSink s0(edits[2]), s1(edits[0]), s2(edits[1]);
  std::vector<ITabOrderSink*> sinks{&s0, &s1, &s2};
  // The order is the position in the list: edits[2] gets 0, edits[0] gets 1 and edits[1] gets 2.
  SetTabOrders(sinks);
  EXPECT_EQ(ControlTabOrder(edits[2]), 0);
  EXPECT_EQ(ControlTabOrder(edits[1]), 2);
  window.show();
  window.activateWindow();
  // Focus and key events need an active window, so the test stops here without one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edits[2]->setFocus();
  QTest::keyClick(edits[2], Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), edits[0]);
  QTest::keyClick(edits[0], Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), edits[1]);
  // Enter on the last editor wraps round to the first.
  QTest::keyClick(edits[1], Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), edits[2]);

  SetWidgetTabOrders({edits[0], edits[1], edits[2]});
  EXPECT_EQ(ControlTabOrder(edits[2]), 2);
  QTest::keyClick(edits[2], Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), edits[0]);

  // The same orders given again (as every change of a lens frame gives them) chain the focus again, whatever
  // changed the chain in between.
  QWidget::setTabOrder(edits[2], edits[1]);
  QWidget::setTabOrder(edits[1], edits[0]);
  // The numbers are the same as before, but the chain now runs backwards; skipping equal orders
  // would leave Tab following that reversed chain.
  SetWidgetTabOrders({edits[0], edits[1], edits[2]});
  edits[0]->setFocus();
  QTest::keyClick(edits[0], Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), edits[1]);
  QTest::keyClick(edits[1], Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), edits[2]);
}

// The models combo is refilled at every change of the record: the same list leaves the combo as it is, another one
// rebuilds it; either way the changes stay held and the selection is the one asked for.
TEST(WidgetSinks, ARefillRebuildsTheComboOnlyWhenItsItemsDiffer) {
  QComboBox combo;
  TComboSink plain(&combo);
  plain.AddItem("JOV OK", 31, 1.5f, "a");
  plain.AddItem("JOV OK H", 32, 2.5f, "b");
  combo.setCurrentIndex(1);
  // This spy sits on the model, an object of its own, so holding the combo's signals does not hide
  // a removal.
  QSignalSpy removed(combo.model(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
  // One refill as a caller does it: hold the changes, remember the selected tag, clear, add,
  // select. After Clear the sink must count 0 and then select its first item, as an emptied combo
  // would, even when the real rows are still in place.
  const auto refill = [&](std::vector<std::pair<std::string, int>> Items, int Select) {
    TComboRefillSink sink(&combo);
    // Declared after the sink, the hold ends first, while the sink it refers to still exists.
    TComboChangesHeld held(sink);
    const int tag = sink.ItemTag(sink.ItemIndex());
    sink.Clear();
    EXPECT_EQ(sink.Count(), 0);
    for (const auto& [text, t] : Items) sink.AddItem(text, t, t == 31 ? 1.5f : 2.5f, t == 31 ? "a" : "b");
    EXPECT_EQ(sink.ItemIndex(), 0) << "the first item of an empty list is selected";
    sink.SetItemIndex(Select);
    EXPECT_EQ(sink.ItemTag(Select), Items[std::size_t(Select)].second);
    return tag;
  };
  // 32 is the tag of the item selected before the refill, read before Clear.
  EXPECT_EQ(refill({{"JOV OK", 31}, {"JOV OK H", 32}}, 1), 32);
  EXPECT_EQ(removed.count(), 0) << "the same items were removed and added again";
  EXPECT_EQ(combo.currentIndex(), 1);
  // The items are equal and only the selection differs, so it moves without touching the rows.
  refill({{"JOV OK", 31}, {"JOV OK H", 32}}, 0);
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(combo.currentIndex(), 0);
  refill({{"JOV OK H", 32}}, 0);
  // Dropping one item makes the lists differ, and the old rows go in a single removal.
  EXPECT_EQ(removed.count(), 1);
  ASSERT_EQ(combo.count(), 1);
  EXPECT_EQ(plain.ItemTag(0), 32);
  EXPECT_FLOAT_EQ(plain.ItemTagFloat(0), 2.5f);
  EXPECT_EQ(plain.ItemTagString(0), "b");
  EXPECT_EQ(changed.count(), 0) << "a refill is no change of the practitioner";
  // After three refills the combo must be free to signal again.
  EXPECT_FALSE(combo.signalsBlocked());
}
