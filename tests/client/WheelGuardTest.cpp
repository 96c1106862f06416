// The wheel over the client's controls: without the focus a control keeps its value and the notch scrolls the
// view around it; with the focus it takes the notch as Qt has it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "EditNumerique.h"
#include "WheelSupport.h"

namespace {

// Puts a row of value controls in the middle of a long scrolled page and sends real-looking wheel
// notches at them, to see whether the control or the page reacts. The fixture builds the page and
// waits for an active window, since a widget reports the focus only there. One test parks the
// focus on a spare editor and compares a text snapshot of the controls around each notch; the
// other focuses a control first and expects its value to move while the scroll bar stays put.
class WheelGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    Combo = new QComboBox;
    Combo->addItems({"Non", "Oui", "Peut-être"});
    Slider = new QSlider(Qt::Horizontal);
    Slider->setRange(-10, 10);
    Spin = new QSpinBox;
    Spin->setRange(0, 100);
    // Mid-range, so a notch either way would show; at 0 a downward one would be lost against the
    // bound.
    Spin->setValue(50);
    Edit = new TEditNumeric;
    Edit->SetLowMaxBound(0);
    Edit->SetHighMaxBound(20);
    Edit->SetValueStep(0.25F);
    Edit->SetSpinEditVisible(true);
    Edit->SetValue(7.5F);
    Tabs = new QTabBar;
    Tabs->addTab("Première lentille");
    Tabs->addTab("Suivi 1");
    Other = new TEditNumeric;
    // The controls in the middle of a long page: the view can scroll both ways from each.
    layout->addSpacing(1000);
    for (QWidget* w : std::vector<QWidget*>{Combo, Slider, Spin, Edit, Tabs, Other}) layout->addWidget(w);
    layout->addSpacing(1000);
    // The scroll area takes ownership of the page, so the raw pointers below live as long as Area.
    Area.setWidget(content);
    Area.setWidgetResizable(true);
    Area.resize(300, 300);
    Area.show();
    QApplication::setActiveWindow(&Area);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Area));
  }

  // What each control holds, as text.
  std::vector<std::string> Values() const {
    return {Combo->currentText().toStdString(), std::to_string(Slider->value()), std::to_string(Spin->value()),
            Edit->text().toStdString(), std::to_string(Tabs->currentIndex())};
  }
  std::vector<QWidget*> Controls() const { return {Combo, Slider, Spin, Edit, Tabs}; }

  QScrollArea Area;
  QComboBox* Combo = nullptr;
  QSlider* Slider = nullptr;
  QSpinBox* Spin = nullptr;
  TEditNumeric* Edit = nullptr;
  QTabBar* Tabs = nullptr;
  TEditNumeric* Other = nullptr;
};

TEST_F(WheelGuardTest, AControlWithoutTheFocusKeepsItsValueAndTheNotchScrollsTheView) {
  // Other is absent from Controls() and Values(), so it can hold the focus without being one of
  // the controls tested.
  Other->setFocus();
  const std::vector<std::string> before = Values();
  for (QWidget* control : Controls()) {
    SCOPED_TRACE(control->metaObject()->className());
    for (int notches : {-1, 1}) {
      // Repeated for each notch, because the previous one has moved the view.
      Area.ensureWidgetVisible(control, 0, 100);
      const int scrolled = Area.verticalScrollBar()->value();
      QWidget* under = WheelAt(control, notches);
      // The pointer may be over an inner child of a composite control, which counts as the
      // control.
      ASSERT_TRUE(under == control || control->isAncestorOf(under)) << under->metaObject()->className();
      EXPECT_EQ(Values(), before);
      EXPECT_FALSE(control->hasFocus()) << "the notch gave the focus";
      if (notches < 0) {
        // One notch down is an angle delta of 120 * -1 = -120, which raises the scroll bar's
        // value.
        EXPECT_GT(Area.verticalScrollBar()->value(), scrolled);
      } else {
        EXPECT_LT(Area.verticalScrollBar()->value(), scrolled);
      }
    }
  }
}

TEST_F(WheelGuardTest, TheControlWithTheFocusTakesTheNotch) {
  struct TCase {
    QWidget* Control;
    std::function<bool()> Changed;
  };
  // The combo starts at index 0, so one notch down must land on exactly 1; the other two need only
  // leave 0 and 50.
  const std::vector<TCase> cases = {{Combo, [this] { return Combo->currentIndex() == 1; }},
                                    {Slider, [this] { return Slider->value() != 0; }},
                                    {Spin, [this] { return Spin->value() != 50; }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Control->metaObject()->className());
    Area.ensureWidgetVisible(c.Control, 0, 100);
    // Read before setFocus, so a scroll caused by taking the focus would fail the test too.
    const int scrolled = Area.verticalScrollBar()->value();
    c.Control->setFocus();
    ASSERT_TRUE(c.Control->hasFocus());
    WheelAt(c.Control);
    EXPECT_TRUE(c.Changed());
    EXPECT_EQ(Area.verticalScrollBar()->value(), scrolled);
  }
}

}  // namespace
