/*
 * Exercises TEditNumeric, a line editor for float values, once with a decimal comma and once with
 * a decimal point. The tests drive it through its setters or through simulated keys and focus
 * events, then read back its text, value, colours, hint and Change signals. Four bounds form two
 * nested ranges: a value outside the inner one turns the text red, and one outside the outer one
 * makes it bold as well. Expected texts that the editor formats itself are spelled with a point
 * and go through N, which puts in the separator of the current run.
 */
#include "EditNumerique.h"
#include "StationSeparator.h"
#include "UnitWidgetTags.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Serves both as the empty value and as a bound that is not set.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The bounds go from the lowest to the highest: the outer range is lowMax to highMax and the inner
// one lowMin to highMin. With 6.5, 7.0, 8.5, 9.5 the value 9.0 is inside the outer range only.
void SetBounds(TEditNumeric& e, float lowMax, float lowMin, float highMin, float highMax, float step, int decimals) {
  e.SetLowMaxBound(lowMax);
  e.SetLowMinBound(lowMin);
  e.SetHighMinBound(highMin);
  e.SetHighMaxBound(highMax);
  e.SetValueStep(step);
  e.SetDecimals(decimals);
}

// Sends the focus-out event straight to the editor, so a test can trigger the work done on leaving
// without showing a window or moving the real focus.
void Leave(TEditNumeric& e) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&e, &out);
}

// Types a text as the practitioner would, key by key.
void Type(TEditNumeric& e, const char* text) {
  for (const char* c = text; *c; ++c) QTest::keyClick(&e, *c);
}

using EditNumeric = StationSeparatorTest;

}  // namespace

TEST_P(EditNumeric, ColourFollowsTheTwoRanges) {
  TEditNumeric e;
  // Bounds belong to their range: 7.0 stays black and 9.5 is red without bold, while 6.0 and 10.0
  // lie beyond the outer range and are bold too. NaN is coloured like a value outside both.
  SetBounds(e, 6.5f, 7.0f, 8.5f, 9.5f, 0.05f, 2);
  struct Case {
    float value;
    bool red, bold;
  } cases[] = {{8.0f, false, false}, {9.0f, true, false},  {10.0f, true, true}, {6.7f, true, false},
               {6.0f, true, true},   {7.0f, false, false}, {9.5f, true, false}, {NaN, true, true}};
  for (const Case& c : cases) {
    e.SetValue(c.value);
    EXPECT_EQ(e.IsRed(), c.red) << c.value;
    EXPECT_EQ(e.IsBold(), c.bold) << c.value;
    EXPECT_EQ(e.palette().color(QPalette::Text), c.red ? QColor(Qt::red) : QColor(Qt::black)) << c.value;
    EXPECT_EQ(e.font().bold(), c.bold) << c.value;
  }
  // An empty editor left by the practitioner counts as no value: red and bold.
  e.SetValue(8.0f);
  e.clear();
  Leave(e);
  EXPECT_TRUE(e.IsRed());
  EXPECT_TRUE(e.IsBold());
}

TEST_P(EditNumeric, ValueIsWrittenOnTheStepGridWithTheStationSeparator) {
  TEditNumeric e;
  SetBounds(e, 6.5f, 7.0f, 8.0f, 9.5f, 0.05f, 2);
  // 7.37 is 7.4 steps of 0.05 above 7.00, so it goes to the seventh step, 7.35. The next value,
  // 7.375, lies midway between 7.35 and 7.40 and is expected on the lower one.
  e.SetValue(7.37f);
  EXPECT_EQ(e.text(), N("7.35"));
  e.SetValue(7.375f);
  EXPECT_EQ(e.text(), N("7.35"));
  e.SetValue(NaN);
  EXPECT_EQ(e.text(), QString());
  EXPECT_TRUE(e.IsNull());

  // A range that spans 0 anchors the grid at 0; so does an unset lower bound.
  SetBounds(e, -3.0f, -3.0f, 3.0f, 3.0f, 0.25f, 2);
  // -1.3 is -5.2 steps of 0.25 from 0; the nearest whole step is -5, hence -1.25.
  e.SetValue(-1.3f);
  EXPECT_EQ(e.text(), N("-1.25"));
  SetBounds(e, NaN, NaN, NaN, NaN, 0.25f, 2);
  e.SetValue(1.3f);
  EXPECT_EQ(e.text(), N("1.25"));

  // No step: the value as it is, with the decimals asked for; tiny negatives show no sign.
  SetBounds(e, 0, 0, 0, 0, 0, 3);
  // Rounded to three decimals this is zero, and a plain number format could still print it as
  // "-0.000".
  e.SetValue(-0.0001f);
  EXPECT_EQ(e.text(), N("0.000"));
  e.SetDecimals(0);
  e.SetValue(199.6f);
  EXPECT_EQ(e.text(), QStringLiteral("200"));
}

TEST_P(EditNumeric, EveryValueWrittenReadsBackEqual) {
  TEditNumeric e;
  SetBounds(e, -5000, -5000, 5000, 5000, 0, 2);
  // Values of a thousand and more are included because a thousands separator would break the
  // reading back.
  for (float v : {1234.5f, -1234.25f, 1000.0f, 0.5f, 4999.99f}) {
    e.SetValue(v);
    EXPECT_FALSE(e.text().contains(QLatin1Char(' '))) << e.text().toStdString();
    EXPECT_FLOAT_EQ(e.Value(), v) << e.text().toStdString();
  }
  e.SetValue(1234.5f);
  EXPECT_EQ(e.text(), N("1234.50"));
}

// Either separator is accepted whatever the station's own is. Text that is not a plain decimal
// number, such as "1e5" or "1.2.3", reads as 0, whereas empty or blank text reads as NaN; callers
// can thus tell a missing value from an unreadable one only by IsNull or NaN.
TEST_P(EditNumeric, ValueReadsBothSeparatorsWithoutSignals) {
  TEditNumeric e;
  QSignalSpy changed(&e, &QLineEdit::textChanged);
  QSignalSpy reported(&e, &TEditNumeric::Change);
  struct Case {
    const char* text;
    float value;
  } cases[] = {{"7.5", 7.5f},   {"7,5", 7.5f}, {"-1,25", -1.25f}, {"7,", 7.0f},   {",5", 0.5f},
               {"-", 0.0f},     {"abc", 0.0f}, {" 7.5 ", 7.5f},   {"+3", 3.0f},   {"-0,75", -0.75f},
               {"1.2.3", 0.0f}, {"1e5", 0.0f}, {"- 5", 0.0f},     {"7.5x", 0.0f}, {"\xd9\xa3", 0.0f}};
  for (const Case& c : cases) {
    e.setText(QString::fromUtf8(c.text));
    // setText has just emitted textChanged itself; clearing the spy leaves only what reading the
    // value might emit.
    changed.clear();
    EXPECT_FLOAT_EQ(e.Value(), c.value) << c.text;
    EXPECT_EQ(e.text(), QString::fromUtf8(c.text)) << "reading rewrote the text";
    EXPECT_EQ(changed.count(), 0);
  }
  e.setText(QString());
  EXPECT_TRUE(std::isnan(e.Value()));
  e.setText(QStringLiteral("   "));
  EXPECT_TRUE(e.IsNull());
  // This spy is never cleared, so it covers the whole test: neither setText nor reading may raise
  // Change.
  EXPECT_EQ(reported.count(), 0);
}

// Each case puts a text and a caret or selection into a new editor, sends one key and compares the
// text. A selection counts as already removed when the key is judged: with "-7" fully selected a
// minus is accepted and leaves "-", while with the caret at 0 and nothing selected it is refused.
TEST_P(EditNumeric, KeyFilter) {
  struct Case {
    const char* text;
    int caret;
    int selStart, selLength;  // selLength 0: no selection
    Qt::Key key;
    char typed;  // 0 for a key without a character
    int decimals;
    const char* expected;  // the text after the key
  } cases[] = {
      {"7,5", 3, 0, 0, Qt::Key_Comma, ',', 2, "7,5"},  // one separator only
      {"7.5", 3, 0, 0, Qt::Key_Comma, ',', 2, "7.5"},
      {"7,5", 1, 0, 0, Qt::Key_Period, '.', 2, "7,5"},
      {"7", 1, 0, 0, Qt::Key_Comma, ',', 2, "7,"},
      {"7", 1, 0, 0, Qt::Key_Period, '.', 2, "7."},
      {"7", 1, 0, 0, Qt::Key_Comma, ',', 0, "7"},  // no decimals: no separator
      {"7", 1, 0, 0, Qt::Key_A, 'a', 2, "7"},      // letters are filtered
      {"7", 1, 0, 0, Qt::Key_Space, ' ', 2, "7"},
      {"7", 1, 0, 0, Qt::Key_Minus, '-', 2, "7"},  // a sign after a digit
      {"7", 0, 0, 0, Qt::Key_Minus, '-', 2, "-7"},
      {"-7", 0, 0, 0, Qt::Key_Minus, '-', 2, "-7"},  // a second sign
      {"-7", 0, 0, 2, Qt::Key_Minus, '-', 2, "-"},   // replaces the selection
      {"12", 2, 0, 0, Qt::Key_3, '3', 2, "123"},
      {"7,5", 0, 0, 3, Qt::Key_8, '8', 2, "8"},
      {"7,5", 1, 1, 1, Qt::Key_2, '2', 2, "725"},
      {"7", 1, 0, 0, Qt::Key_Backspace, 0, 2, ""},    // a field can be cleared
      {"-7", 2, 0, 0, Qt::Key_Backspace, 0, 2, "-"},  // a lone sign on the way
      {"7", 0, 0, 0, Qt::Key_Delete, 0, 2, ""},
      {"7,5", 3, 0, 0, Qt::Key_Backspace, 0, 2, "7,"},
      {"7,5", 0, 0, 3, Qt::Key_Delete, 0, 2, ""},
      {"", 0, 0, 0, Qt::Key_5, '5', 2, "5"},
      {"", 0, 0, 0, Qt::Key_Comma, ',', 2, ","},
      {",", 1, 0, 0, Qt::Key_5, '5', 2, ",5"},
  };
  for (const Case& c : cases) {
    TEditNumeric e;
    e.SetDecimals(c.decimals);
    e.setText(QString::fromLatin1(c.text));
    // A case with a selection ignores its caret column, since setSelection places the cursor
    // itself.
    if (c.selLength > 0)
      e.setSelection(c.selStart, c.selLength);
    else
      e.setCursorPosition(c.caret);
    // Printable keys are sent as characters so that the editor receives their text; Backspace and
    // Delete have none and go by key code.
    if (c.typed)
      QTest::keyClick(&e, c.typed);
    else
      QTest::keyClick(&e, c.key);
    EXPECT_EQ(e.text(), QString::fromLatin1(c.expected)) << "\"" << c.text << "\" + key " << c.key;
  }
}

// The colours must follow each key without waiting for the focus to leave. 8 is in the inner
// range, 1 is below 6.5 and 10 above 9.5, so both are bold; after two backspaces, 9 falls between
// 8.5 and 9.5 and is red only.
TEST_P(EditNumeric, TypingColoursFromTheNewText) {
  TEditNumeric e;
  SetBounds(e, 6.5f, 7.0f, 8.5f, 9.5f, 0.05f, 2);
  Type(e, "8");
  EXPECT_FALSE(e.IsRed());
  e.clear();
  Type(e, "1");
  EXPECT_TRUE(e.IsBold());
  Type(e, "0");  // 10
  EXPECT_TRUE(e.IsBold());
  QTest::keyClick(&e, Qt::Key_Backspace);
  QTest::keyClick(&e, Qt::Key_Backspace);
  Type(e, "9");
  EXPECT_TRUE(e.IsRed());
  EXPECT_FALSE(e.IsBold());
}

TEST_P(EditNumeric, PasteKeepsToTheFilterCharacters) {
  TEditNumeric e;
  e.SetDecimals(2);
  e.setText(QStringLiteral("7"));
  e.setCursorPosition(1);
  // insert takes the same path as pasted text. One bad character refuses the whole piece: the 5 is
  // not kept, and the text stays "7" instead of becoming "75".
  e.insert(QStringLiteral("x5"));
  EXPECT_EQ(e.text(), QStringLiteral("7"));
  e.insert(QStringLiteral(",5"));
  EXPECT_EQ(e.text(), QStringLiteral("7,5"));
}

TEST_P(EditNumeric, ClampOnSetAndOnLeaving) {
  TEditNumeric e;
  SetBounds(e, 0.0f, 0.0f, 8.5f, 10.0f, 0.05f, 2);
  // With the upper bound locked, 12 is held to 10.00; once the lock is off, at the end of the
  // test, the same 12 stays as it is.
  e.SetHighMaxLocked(true);
  e.SetValue(12.0f);
  EXPECT_EQ(e.text(), N("10.00"));
  EXPECT_TRUE(e.IsBold());  // coloured from 12, the value passed
  e.SetValue(-3.0f);
  EXPECT_EQ(e.text(), N("0.00"));

  // Emptied first, otherwise the typed digits would be added to the "0.00" already there.
  e.clear();
  Type(e, "12");
  Leave(e);
  EXPECT_EQ(e.text(), N("10.00"));
  EXPECT_TRUE(e.IsRed());
  EXPECT_FALSE(e.IsBold());  // coloured from 10, inside the accepted range

  e.SetHighMaxLocked(false);
  e.SetValue(12.0f);
  EXPECT_EQ(e.text(), N("12.00"));
}

// Typing alone reports nothing. Leaving rounds 7.37 to 7.35 and raises Change once, and another
// report needs new typing: neither a second leaving nor a value set by code counts.
TEST_P(EditNumeric, LeavingRoundsAndReportsOneChange) {
  TEditNumeric e;
  SetBounds(e, 6.5f, 7.0f, 8.0f, 9.5f, 0.05f, 2);
  QSignalSpy reported(&e, &TEditNumeric::Change);
  Type(e, "7.37");
  EXPECT_EQ(reported.count(), 0);
  Leave(e);
  EXPECT_EQ(e.text(), N("7.35"));
  EXPECT_EQ(reported.count(), 1);
  Leave(e);  // nothing typed since
  EXPECT_EQ(reported.count(), 1);
  e.SetValue(8.0f);  // set by code: no report
  Leave(e);
  EXPECT_EQ(reported.count(), 1);
}

TEST_P(EditNumeric, EnterMovesToTheNextTabOrder) {
  QWidget window;
  auto* box = new QVBoxLayout(&window);
  auto* a = new TEditNumeric(&window);
  auto* b = new TEditNumeric(&window);
  auto* c = new QLineEdit(&window);
  auto* d = new QLineEdit(&window);
  for (QWidget* w :
       {static_cast<QWidget*>(a), static_cast<QWidget*>(b), static_cast<QWidget*>(c), static_cast<QWidget*>(d)})
    box->addWidget(w);
  // The orders differ from the order of creation, so a move that merely followed the layout would
  // land on the wrong control.
  SetControlTabOrder(a, 2);
  SetControlTabOrder(b, 5);
  SetControlTabOrder(c, 3);
  SetControlTabOrder(d, 1);
  window.show();
  window.activateWindow();
  // focusWidget is only meaningful while the window is active, so the test stops here if
  // activation fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  a->setFocus();
  Type(*a, "7");
  QTest::keyClick(a, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), c);  // 3 is the smallest order above 2
  b->setFocus();
  // Key_Enter is the keypad's key; it has to act like Key_Return above.
  QTest::keyClick(b, Qt::Key_Enter);
  EXPECT_EQ(QApplication::focusWidget(), d);  // none above 5: the smallest of all
}

// Lens parameters each sit alone with their caption: Enter hands the value over and goes on to the next
// parameter shown, instead of staying put with the value still held.
TEST_P(EditNumeric, EnterInAnEditorAloneWithItsCaptionGoesOnToTheNextParameter) {
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  std::vector<TEditNumeric*> editors;
  // Every editor gets a container of its own, so it has no other editor among its siblings and the
  // search for the next one must reach beyond its parent.
  for (int k = 0; k < 3; ++k) {
    auto* layout = new QWidget(&window);
    auto* box = new QVBoxLayout(layout);
    box->addWidget(new QLabel(QStringLiteral("caption"), layout));
    auto* e = new TEditNumeric(layout);
    SetBounds(*e, 6.0f, 6.0f, 9.0f, 9.0f, 0.05f, 2);
    SetControlTabOrder(e, k);
    box->addWidget(e);
    row->addWidget(layout);
    editors.push_back(e);
  }
  // Only the container is hidden, not the editor itself, and an explicit hide outlasts the
  // window.show() below. Enter must therefore skip order 1 and go from 0 to 2.
  editors[1]->parentWidget()->hide();  // a parameter the model does not have
  QSignalSpy handedOver(editors[0], &TEditNumeric::Change);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  editors[0]->setFocus();
  Type(*editors[0], "7.93");
  QTest::keyClick(editors[0], Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), editors[2]);
  // 7.93 is 38.6 steps of 0.05 above 6.0, rounded to 39 steps: 7.95.
  EXPECT_FLOAT_EQ(editors[0]->Value(), 7.95f);
  // Enter also makes the editor lose the focus, yet the two together may report only one change.
  EXPECT_EQ(handedOver.count(), 1);
  QTest::keyClick(editors[2], Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), editors[0]);  // the last one goes back to the first

  // Alone in the whole window, Enter keeps the focus.
  QWidget lone;
  auto* only = new TEditNumeric(&lone);
  lone.show();
  lone.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&lone));
  only->setFocus();
  QTest::keyClick(only, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), only);
}

// Three values, 7.00 to 7.10, are listed one by one; the 31 values from 7.00 to 8.50 are given as
// a span with the step. Equal bounds show the single value, even with no step, crossed bounds show
// a marker, and an unset bound or a hint switched off gives an empty tool-tip.
TEST_P(EditNumeric, ToolTipListsOrSpansTheAllowedValues) {
  struct Case {
    float low, high, step;
    int decimals;
    bool showHint;
    const char* hint;
  } cases[] = {
      {7.0f, 7.1f, 0.05f, 2, true, "7.00  7.05  7.10"},
      {7.0f, 8.5f, 0.05f, 2, true, "7.00 \u2264 val \u2264 8.50 par 0.05"},
      {-200.0f, 200.0f, 10.0f, 0, true, "-200 \u2264 val \u2264 200 par 10"},
      {7.0f, 7.0f, 0.05f, 2, true, "7.00"},
      {7.0f, 7.0f, 0.0f, 2, true, "7.00"},
      {8.0f, 7.0f, 0.5f, 2, true, "<<<<>>>>"},
      {7.0f, 8.5f, 0.05f, 2, false, ""},
      {NaN, 8.5f, 0.05f, 2, true, ""},
  };
  for (const Case& c : cases) {
    TEditNumeric e;
    e.SetDecimals(c.decimals);
    // The hint is switched on before the bounds are known, so the setters that follow have to
    // build it.
    e.SetShowHint(c.showHint);
    e.SetLowMinBound(c.low);
    e.SetValueStep(c.step);
    e.SetHighMinBound(c.high);
    EXPECT_EQ(e.toolTip(), N(c.hint)) << c.hint;
    EXPECT_EQ(e.DisplayHint(), c.showHint);
  }
}

// The catalog sets the bounds and the step again at every showing of a lens: the same ones leave the editor as it
// is (not repainted), a new one builds its hint again.
TEST_P(EditNumeric, TheSameBoundsAgainLeaveTheEditorAsItIs) {
  QWidget window;
  auto* e = new TEditNumeric(&window);
  e->SetDecimals(2);
  SetBounds(*e, 6.5f, 7.0f, 8.5f, 9.5f, 0.05f, 2);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Delivers the paints caused by showing the window before the counter is attached.
  QApplication::processEvents();
  struct TPaints : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
      if (Event->type() == QEvent::Paint) ++Count;
      // Returning false lets the event go on to the editor; the filter only counts.
      return false;
    }
  } paints;
  e->installEventFilter(&paints);
  const QString hint = e->toolTip();
  e->SetShowHint(true);
  SetBounds(*e, 6.5f, 7.0f, 8.5f, 9.5f, 0.05f, 2);
  // Repaints asked for by update() are delivered here; without this call the count would be 0 even
  // if the setters had asked for one.
  QApplication::processEvents();
  EXPECT_EQ(paints.Count, 0);
  EXPECT_EQ(e->toolTip(), hint);
  EXPECT_TRUE(e->SpinEditVisible());

  e->SetValueStep(0.5f);
  EXPECT_NE(e->toolTip(), hint);
  // Both inner bounds are now 7.0, so there is nothing left to step through and the arrows go.
  e->SetHighMinBound(7.0f);
  EXPECT_FALSE(e->SpinEditVisible());
}

TEST_P(EditNumeric, SpinButtonsStepTheValue) {
  TEditNumeric e;
  SetBounds(e, 6.5f, 7.0f, 8.5f, 9.5f, 0.05f, 2);
  EXPECT_TRUE(e.SpinEditVisible());  // shown with the tool-tip when the range is not a single value
  // isHidden is asked because the editor is never shown: isVisible would be false whatever the
  // state of the arrows.
  EXPECT_FALSE(e.SpEdit()->isHidden());
  QSignalSpy reported(&e, &TEditNumeric::Change);
  e.SetValue(7.0f);
  e.SpEdit()->UpButton()->click();
  EXPECT_EQ(e.text(), N("7.05"));
  e.SpEdit()->DownButton()->click();
  // From 7.05, two steps down give 6.95, below the inner range but still allowed. Unlike SetValue,
  // each click reports a change, three in all.
  e.SpEdit()->DownButton()->click();
  EXPECT_EQ(e.text(), N("6.95"));
  EXPECT_EQ(reported.count(), 3);
  e.clear();
  e.StepUp();  // an empty value counts as 0
  EXPECT_EQ(e.text(), N("0.05"));
  // A step of 0 turns StepUp into a call without effect.
  e.SetValueStep(0.0f);
  e.StepUp();
  EXPECT_EQ(e.text(), N("0.05"));

  // A read-only editor shows no arrows; taking input again brings them back.
  e.setReadOnly(true);
  EXPECT_TRUE(e.SpEdit()->isHidden());
  e.setReadOnly(false);
  EXPECT_FALSE(e.SpEdit()->isHidden());

  e.SetSpinEditVisible(false);
  EXPECT_TRUE(e.SpEdit()->isHidden());
  e.SetHighMinBound(e.LowMinBound());
  EXPECT_FALSE(e.SpinEditVisible());
}

// A null variant and an empty editor stand for each other. Numbers are written without padding or
// exponent: 7.3f gives 7.3, not the longer digits of its double, and 1e7 is written out. A text
// that is no number leaves the old value in place.
TEST_P(EditNumeric, VarValueAndIsNull) {
  TEditNumeric e;
  EXPECT_TRUE(e.VarValue().isNull());
  e.SetVarValue(QVariant(7.5));
  EXPECT_EQ(e.text(), N("7.5"));
  EXPECT_FLOAT_EQ(e.VarValue().toFloat(), 7.5f);
  e.SetVarValue(QVariant(7.3f));
  EXPECT_EQ(e.text(), N("7.3"));
  e.SetVarValue(QVariant(1e7));
  EXPECT_EQ(e.text(), QStringLiteral("10000000"));
  e.SetVarValue(QVariant(3));
  EXPECT_EQ(e.text(), QStringLiteral("3"));
  e.SetVarValue(QVariant(QStringLiteral("abc")));
  EXPECT_EQ(e.text(), QStringLiteral("3"));
  e.SetVarValue(QVariant());
  EXPECT_TRUE(e.IsNull());
  e.setText(QStringLiteral("4"));
  // The 4 is dropped although the argument is false.
  e.SetIsNull(false);
  EXPECT_TRUE(e.IsNull());
}

// 9.0 is inside the outer range, 6.5 to 9.5, but outside the inner one, 7.0 to 8.5; the flag true
// picks the outer range and false the inner. An empty value passes the plain checks and fails the
// Required ones.
TEST_P(EditNumeric, Validity) {
  TEditNumeric e;
  SetBounds(e, 6.5f, 7.0f, 8.5f, 9.5f, 0.05f, 2);
  e.SetValue(9.0f);
  EXPECT_TRUE(e.IsValidMax());
  EXPECT_FALSE(e.IsValidMin());
  EXPECT_TRUE(e.IsValid(true));
  EXPECT_FALSE(e.IsValidRequired(false));
  e.SetValue(NaN);
  EXPECT_TRUE(e.IsValidMax());
  EXPECT_TRUE(e.IsValidMin());
  EXPECT_FALSE(e.IsValidMaxRequired());
  EXPECT_FALSE(e.IsValidMinRequired());
  // Bounds that are all 0 mean no range, not a range holding only 0, so 42 is accepted.
  SetBounds(e, 0, 0, 0, 0, 0, 2);  // no range given: anything goes
  e.SetValue(42.0f);
  EXPECT_TRUE(e.IsValidRequired(true));
  EXPECT_TRUE(e.IsValidRequired(false));
}

TEST_P(EditNumeric, IsTheCoresNumericEditor) {
  TEditNumeric e;
  // The calls go through the interface and the results are read from the widget, which shows that
  // both reach the same state.
  INumericEditor& n = e;
  n.SetLowMinBound(7.0f);
  n.SetHighMinBound(8.0f);
  n.SetValueStep(0.05f);
  n.SetDecimals(2);
  n.SetValue(7.37f);
  EXPECT_EQ(e.text(), N("7.35"));
  EXPECT_FLOAT_EQ(n.Value(), 7.35f);
  n.SetShowHint(false);
  EXPECT_TRUE(e.toolTip().isEmpty());
}

// Runs each test above twice; the character becomes the fixture's separator and SeparatorName
// supplies the ending of the test's name.
INSTANTIATE_TEST_SUITE_P(Stations, EditNumeric, ::testing::Values(',', '.'), SeparatorName);
