/*
 * Checks that a picture made clickable gets a tip, a hand cursor and a single click handler, and
 * that a reset takes them away.
 */
#include "StationSeparator.h"
#include "UnitPictureClickable.h"

#include <QTest>

TEST(PictureClickable, HintCursorAndOneHandler) {
  TClickablePicture fluo, topo;
  fluo.setObjectName("ImageFluoOD");
  topo.setObjectName("ImageTopoOD");
  fluo.resize(100, 100);
  int first = 0, second = 0;
  MakePictureClickable(&fluo, [&] { ++first; });
  MakePictureClickable(&topo, [] {});
  // The object names, set before the pictures are made clickable, are what sets the two apart
  // here.
  EXPECT_EQ(fluo.toolTip(), QString::fromUtf8("Cliquer pour sélectionner un angle, double-cliquer pour agrandir."));
  EXPECT_EQ(topo.toolTip(), QString::fromUtf8("Cliquer pour agrandir."));
  EXPECT_EQ(fluo.cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(&fluo, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(first, 1);

  MakePictureClickable(&fluo, [&] { ++second; });  // replaces the handler
  QTest::mouseClick(&fluo, Qt::LeftButton, {}, QPoint(50, 50));
  // The old counter stays at 1, so the second handler replaced the first instead of joining it.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  ResetPictureClickable(&fluo);
  QTest::mouseClick(&fluo, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(fluo.toolTip().isEmpty());
  EXPECT_EQ(fluo.cursor().shape(), Qt::ArrowCursor);
}
