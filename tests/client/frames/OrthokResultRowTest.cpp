// The result rows of both orthokeratology frames: the editors the named accessors find, read-only with the
// results' formats, their captions of M, and the Tab key going through a row from left to right.

#include "LensFramesFixture.h"

#include <QLabel>
#include <QRadioButton>

#include <array>
#include <string_view>
#include <vector>

#include "OrthokResultRow.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"

namespace {

class OrthokResultRowTest : public LensFramesFixture {};

struct RowCase {
  const TOrthokResultRow* Row;
  const char* Suffix;
  const char* LabelName;
  // The editors from left to right.
  std::array<std::string_view, 6> TabOrder;
};

void ExpectRow(QWidget& Frame, const RowCase& c) {
  SCOPED_TRACE(std::string("row ") + c.Suffix);
  const std::array<TEditNumeric*, 6> editors = c.Row->Editors();
  for (std::size_t i = 0; i < editors.size(); ++i) {
    const std::string name = "Edit" + std::string(TOrthokResultRow::Names[i]) + c.Suffix;
    TEditNumeric* e = editors[i];
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(Frame.findChild<TEditNumeric*>(QString::fromStdString(name)), e) << name;
    EXPECT_TRUE(e->isReadOnly()) << name;
    EXPECT_EQ(e->Decimals(), 2) << name;
    EXPECT_FLOAT_EQ(e->LowMinBound(), -100) << name;
    EXPECT_FLOAT_EQ(e->HighMaxBound(), 100) << name;
    const std::string_view result = TOrthokResultRow::Names[i];
    EXPECT_EQ(e->Unit(), result == "M"   ? QStringLiteral("D")
                         : result == "A" ? QString()
                                         : QStringLiteral("mm"))
        << name;
  }
  EXPECT_EQ(c.Row->LabelM->objectName(), QString::fromLatin1(c.LabelName));

  // Tab from the first editor reaches the others in their order on the screen.
  const auto editor = [&](std::string_view Name) {
    for (std::size_t i = 0; i < editors.size(); ++i)
      if (TOrthokResultRow::Names[i] == Name) return editors[i];
    return static_cast<TEditNumeric*>(nullptr);
  };
  editor(c.TabOrder[0])->setFocus(Qt::TabFocusReason);
  for (std::size_t i = 1; i < c.TabOrder.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor(c.TabOrder[i])) << "after " << c.TabOrder[i - 1];
  }
}

TEST_F(OrthokResultRowTest, EachFrameShowsItsRowsNamedReadOnlyAndInTabOrder) {
  Measure(lmVOKM);
  {
    TFrameOrthokFirst frame;
    Wire(frame);
    frame.resize(780, 640);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The steep meridian's parameters are shown for a toric lens.
    Click(frame.RadioButtonGeometryToric);
    ExpectRow(frame, {&frame.Results, "", "LabelM_A", {"M", "CZ", "PZ", "A", "CZs", "PZs"}});
  }
  TFrameOrthokN frame;
  Wire(frame);
  frame.resize(780, 1040);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const std::array<std::string_view, 6> columns = TOrthokResultRow::Names;
  for (const RowCase& c :
       {RowCase{&frame.Results1, "1", "LabelM1", columns}, RowCase{&frame.Results2, "2", "LabelM2", columns},
        RowCase{&frame.Results, "", "LabelM", columns}})
    ExpectRow(frame, c);
}

}  // namespace
