// The fitting dialogs are made anew at every opening of a record: their schematic pictures are drawn once per
// process and size, and the picture kept is the one a fresh drawing gives.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmapCache>

#include <functional>

#include "UnitSchematicPicture.h"

namespace {

TEST(SchematicPicturesKept, DrawnOncePerNameAndSizeAndTheSameAsAFreshDrawing) {
  struct Case {
    const char* Name;
    std::function<QPixmap(int)> Draw;
  };
  const Case cases[] = {
      {"a drawing of the resources", [](int Size) { return SchematicPicture("RedRingComplete", Size, Size); }},
      {"a name with no drawing", [](int Size) { return SchematicPicture("NoSuchPicture", Size, Size); }},
      {"a decentred ring", [](int Size) { return DecenteringDegreePicture(2, 4, Size, Size); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QPixmapCache::clear();
    const QPixmap first = c.Draw(110);
    const QPixmap again = c.Draw(110);
    EXPECT_EQ(again.cacheKey(), first.cacheKey()) << "drawn again";
    const QPixmap other = c.Draw(80);
    EXPECT_NE(other.cacheKey(), first.cacheKey());
    EXPECT_EQ(other.size(), QSize(80, 80));
    QPixmapCache::clear();
    const QPixmap fresh = c.Draw(110);
    EXPECT_NE(fresh.cacheKey(), first.cacheKey());
    EXPECT_EQ(fresh.toImage(), first.toImage());
  }
  // Another degree or direction is another picture.
  EXPECT_NE(DecenteringDegreePicture(1, 4, 110, 110).toImage(), DecenteringDegreePicture(2, 4, 110, 110).toImage());
  EXPECT_NE(DecenteringDegreePicture(2, 3, 110, 110).toImage(), DecenteringDegreePicture(2, 4, 110, 110).toImage());
}

}  // namespace
