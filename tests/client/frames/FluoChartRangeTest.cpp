// The tear-film chart lays itself out again only for what changed: the value axis keeps its range (and so its
// layout and labels) while the lowest value moves within one graduation, and a series whose points are the same
// is not given them again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAreaSeries>
#include <QImage>
#include <QLineSeries>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>

#include <cmath>
#include <memory>
#include <vector>

#include "UnitFrameLens.h"

namespace {

// A profile from -5 to 5 mm whose lowest value (at the centre) is Lowest.
void Show(TFluoChartView& View, double Lowest, double Width = 5) {
  std::vector<double> x, y;
  for (int i = -50; i <= 50; ++i) {
    x.push_back(Width * i / 50.0);
    y.push_back(Lowest + std::abs(i) * 2.0);
  }
  View.SetSeries(x, y);
}

TEST(FluoChartRange, TheValueAxisMovesOnlyWhenTheLowestValueLeavesItsGraduation) {
  TFluoChartView view;
  view.resize(400, 250);
  view.show();
  auto* axis = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Vertical).first());
  ASSERT_NE(axis, nullptr);
  QSignalSpy ranges(axis, &QValueAxis::rangeChanged);
  struct Case {
    double Lowest;
    double Minimum;
    bool NewRange;
  };
  const Case cases[] = {
      {12, 0, false},                            // nothing below zero: from 0, the range it started with
      {-3, -50, true},                           // -13 lies in the graduation from -50
      {-25, -50, false},                         // -35: the same graduation
      {-39.5, -50, false}, {-40.5, -100, true},  // -50.5: below it
      {-41, -100, false},  {-89, -100, false},  {-12, -50, true}, {0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lowest);
    ranges.clear();
    Show(view, c.Lowest);
    EXPECT_DOUBLE_EQ(view.AxisMinimum(), c.Minimum);
    EXPECT_DOUBLE_EQ(view.AxisMaximum(), c.Minimum + 250);
    EXPECT_EQ(ranges.count(), c.NewRange ? 1 : 0);
  }
}

TEST(FluoChartRange, OnlyTheSeriesWhosePointsChangedAreReplaced) {
  TFluoChartView view;
  QList<QLineSeries*> lines;
  for (QAbstractSeries* s : view.chart()->series()) {
    if (auto* line = qobject_cast<QLineSeries*>(s)) lines << line;
    if (auto* area = qobject_cast<QAreaSeries*>(s)) lines << area->upperSeries() << area->lowerSeries();
  }
  ASSERT_EQ(lines.size(), 5);
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (QLineSeries* l : lines) spies.push_back(std::make_unique<QSignalSpy>(l, &QXYSeries::pointsReplaced));
  auto count = [&] {
    int n = 0;
    for (auto& spy : spies) {
      n += int(spy->count());
      spy->clear();
    }
    return n;
  };
  Show(view, -20);
  EXPECT_EQ(count(), 5) << "the first profile";
  Show(view, -20);
  EXPECT_EQ(count(), 0) << "the same profile again";
  Show(view, -18);
  EXPECT_EQ(count(), 3) << "new values at the same distances: the curve and its two fills, not the zero lines";
  Show(view, -18, 4.5);
  EXPECT_EQ(count(), 5) << "new distances";
  EXPECT_EQ(view.PointCount(), 101);
  view.ClearSeries();
  EXPECT_EQ(view.PointCount(), 0);
  for (auto& spy : spies) spy->clear();
  Show(view, -18, 4.5);
  EXPECT_EQ(count(), 5) << "after the chart was emptied";
}

// A keystroke repaints only what its new curve covers: what the window then shows must be the chart drawn whole,
// with no piece of an earlier curve, zero line or label left behind, for new values in the same range as for a
// new range (its labels, grid and zero line moved).
TEST(FluoChartRange, TheWindowShowsEachNewProfileAsTheWholeChartDrawnAnew) {
  TFluoChartView view;
  view.resize(400, 250);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const auto shown = [&] {
    QApplication::processEvents();
    // The offscreen platform answers with the window's backing store: the pixels the repaints left.
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto drawnAnew = [&] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  for (const double lowest : {-20.0, -25.0, -30.0, 5.0, -60.0, -62.0, -20.0}) {
    SCOPED_TRACE(lowest);
    Show(view, lowest);
    const QImage window = shown();
    const QImage fresh = drawnAnew();
    ASSERT_EQ(window.size(), fresh.size());
    EXPECT_TRUE(window == fresh);
  }
  Show(view, -20, 4);
  EXPECT_TRUE(shown() == drawnAnew()) << "new distances";
}

}  // namespace
