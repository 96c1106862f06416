// A value shown as text beside the editors draws as a label draws it, and a new value leaves the layouts as
// they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "ValueText.h"

namespace {

QImage Drawn(QWidget& W) { return W.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Counts the requests to measure again that reach the watched widget.
class TLayoutRequests : public QObject {
 public:
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) ++Count;
    return false;
  }
};

TEST(ValueText, DrawsEachTextAsALabelDoesEnabledOrNot) {
  QLabel label;
  TValueText value;
  for (QWidget* w : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&value)}) w->resize(205, 14);
  for (const char* text : {"-0.72 / 106°", "-1.25 / 5°", "", "0.00"}) {
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(std::string(text) + (enabled ? " enabled" : " disabled"));
      label.setText(QString::fromUtf8(text));
      value.setText(QString::fromUtf8(text));
      label.setEnabled(enabled);
      value.setEnabled(enabled);
      EXPECT_EQ(value.text(), label.text());
      EXPECT_TRUE(Drawn(value) == Drawn(label));
    }
  }
  EXPECT_EQ(value.sizeHint().height(), QLabel().sizeHint().height()) << "one line, as an empty label";
}

TEST(ValueText, ANewTextRepaintsItAndLeavesTheLayoutsAsTheyAre) {
  QWidget window;
  auto* grid = new QGridLayout(&window);
  auto* caption = new QLabel(QStringLiteral("Astig. interne"));
  auto* value = new TValueText;
  grid->addWidget(caption, 0, 0);
  grid->addWidget(value, 0, 1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  TLayoutRequests requests;
  window.installEventFilter(&requests);
  const QRect before = value->geometry();
  for (const char* text : {"-0.44 / 110°", "-12.75 / 180°", ""}) {
    value->setText(QString::fromUtf8(text));
    QApplication::processEvents();
    EXPECT_EQ(value->geometry(), before) << text;
  }
  EXPECT_EQ(requests.Count, 0);
  // The same change on a label has the window measure again: what the value text is there to spare.
  caption->setText(QStringLiteral("Astigmatisme interne"));
  QApplication::processEvents();
  EXPECT_GT(requests.Count, 0);
}

}  // namespace
