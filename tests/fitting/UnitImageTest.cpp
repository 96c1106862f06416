/*
 * Tests the 32-bit pixel image: pixel access with its bounds, the byte layout behind it, the
 * conversion from hue, saturation and lightness, and the reuse of freed pixel memory by large
 * images.
 */
#include "UnitImage.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RgbaImage, PixelsAreArgbWordsInRowOrder) {
  TRgbaImage img(3, 2);
  EXPECT_EQ(img.Stride(), 12);
  EXPECT_EQ(img.Pixel(2, 1), AlphaColorOpaqueBlack);
  img.SetPixel(2, 1, MakeAlphaColor(0x12, 0x34, 0x56));
  img.SetPixel(3, 0, 0x11111111u);  // outside: ignored
  EXPECT_EQ(img.Pixel(2, 1), 0xFF123456u);
  EXPECT_EQ(img.Pixel(-1, 0), 0u);
  std::uint32_t word;
  // Row 1, column 2 starts at byte 1 * 12 + 2 * 4 = 20.
  std::memcpy(&word, img.Bits() + 1 * img.Stride() + 2 * 4, 4);
  EXPECT_EQ(word, 0xFF123456u);
  img.SetSize(-1, 5);
  EXPECT_TRUE(img.IsEmpty());
}

TEST(RgbaImage, HslToRgbTable) {
  struct Case {
    float H, S, L;
    TAlphaColor Expected;
  };
  // Hue runs from 0 to 1, so 1 is red again like 0. A half channel, 127.5, rounds up to 0x80.
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, 0xFFFF0000u}, {1.0f / 3, 1.0f, 0.5f, 0xFF00FF00u},  {2.0f / 3, 1.0f, 0.5f, 0xFF0000FFu},
      {1.0f, 1.0f, 0.5f, 0xFFFF0000u}, {0.5f, 0.0f, 0.5f, 0xFF808080u},      {0.3f, 1.0f, 0.0f, 0xFF000000u},
      {0.3f, 1.0f, 1.0f, 0xFFFFFFFFu}, {2.0f / 3, 1.0f, 0.25f, 0xFF000080u},
  };
  for (const auto& c : cases) EXPECT_EQ(HSLtoRGB(c.H, c.S, c.L), c.Expected) << c.H << " " << c.S << " " << c.L;
}

// The memory of a large image freed is that of the next image of its size, filled afresh; small images and
// copies keep their own.
TEST(RgbaImage, LargeImagesReuseTheMemoryOfFreedOnes) {
  const unsigned char* freed;
  {
    TRgbaImage first(400, 300, 0xFF112233u);
    // Kept for comparing addresses; nothing is read through it once the image is gone.
    freed = first.Bits();
  }
  TRgbaImage next(400, 300, 0xFF445566u);
  EXPECT_EQ(next.Bits(), freed);
  for (TAlphaColor c : next.Pixels()) ASSERT_EQ(c, 0xFF445566u);
  TRgbaImage copy = next;
  EXPECT_NE(copy.Bits(), next.Bits());
  EXPECT_EQ(copy, next);
  ReserveImageMemory(std::size_t(200) * 200 * 4, 2);
  // Both images are alive at once, so they must get separate blocks of 200 * 200 * 4 = 160000
  // bytes.
  TRgbaImage a(200, 200), b(200, 200);
  EXPECT_NE(a.Bits(), b.Bits());
  EXPECT_EQ(a.Pixel(199, 199), AlphaColorOpaqueBlack);
  EXPECT_EQ(b.Pixel(0, 0), AlphaColorOpaqueBlack);
}
