/*
 * Checks the picture helpers on two-by-two images small enough to work out by hand. The image
 * cases run one helper and read single pixels back, with the alpha byte masked off or one channel
 * picked out. The grey and darker copies come back as new images, while the mask helper also
 * rewrites the image it is given.
 */
#include <gtest/gtest.h>

#include "operator/widgets/image_tools.h"

namespace ro730::widgets {
namespace {

QImage TwoByTwo(QRgb a, QRgb b, QRgb c, QRgb d) {
  // A new QImage starts with undefined contents, so all four pixels have to be set.
  QImage image(2, 2, QImage::Format_RGB32);
  image.setPixel(0, 0, a);
  image.setPixel(1, 0, b);
  image.setPixel(0, 1, c);
  image.setPixel(1, 1, d);
  return image;
}

TEST(ImageToolsTest, GreyCopyWeighsChannelsAndKeepsBlackForIcons) {
  QImage image = TwoByTwo(0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF0A141E);
  KeepRule keep;
  keep.keep_black = true;
  QImage grey = MakeGreyCopy(image, keep);
  EXPECT_EQ(grey.pixel(0, 0) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(grey.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);       // 0.299+0.587+0.114 of 255 stays 255
  EXPECT_EQ(qRed(grey.pixel(0, 1)), 76);                  // trunc(0.299 * 255)
  // 2.99 + 11.74 + 3.42 = 18.15, which is cut to 18.
  EXPECT_EQ(qGreen(grey.pixel(1, 1)), static_cast<int>(0.299 * 10 + 0.587 * 20 + 0.114 * 30));
}

TEST(ImageToolsTest, DarkerCopyKeepsTheKeyColour) {
  QImage image = TwoByTwo(0xFFFF00FF, 0xFFFFFFFF, 0xFF030303, 0xFF010101);
  KeepRule keep;
  keep.keep_key = true;
  keep.key = 0xFF00FF;  // magenta as 0x00BBGGRR
  QImage dark = MakeDarkerCopy(image, keep);
  EXPECT_EQ(dark.pixel(0, 0) & 0xFFFFFF, 0xFF00FFu);
  // The results are three quarters, cut to whole numbers: 255 gives 191, 3 gives 2 and 1 gives 0.
  EXPECT_EQ(qRed(dark.pixel(1, 0)), 191);
  EXPECT_EQ(qRed(dark.pixel(0, 1)), 2);
  EXPECT_EQ(qRed(dark.pixel(1, 1)), 0);
}

TEST(ImageToolsTest, MaskIsWhiteOnKeyAndKeyPixelsTurnBlack) {
  QImage image = TwoByTwo(0xFFFF00FF, 0xFF102030, 0xFFFF00FF, 0xFFFFFFFF);
  QImage mask = MakeTransparencyMask(&image, 0xFF00FF);
  EXPECT_EQ(mask.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(mask.pixel(1, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, 0x102030u);
}

// One step, limited by the channel that first reaches an end of 0..255, is added to all three
// channels, so their differences survive: +100 on (200, 100, 50) stops at +55 because of the 200,
// and -80 stops at -50 because of the 50.
TEST(ImageToolsTest, ShiftKeepsHueWithinRange) {
  struct Row {
    gdi::Colour in;
    int shade;
    gdi::Colour out;
  } rows[] = {
      {gdi::MakeColour(200, 100, 50), 100, gdi::MakeColour(255, 155, 105)},
      {gdi::MakeColour(200, 100, 50), 30, gdi::MakeColour(230, 130, 80)},
      {gdi::MakeColour(200, 100, 50), -80, gdi::MakeColour(150, 50, 0)},
      {gdi::MakeColour(200, 100, 50), -20, gdi::MakeColour(180, 80, 30)},
      {gdi::MakeColour(10, 20, 30), 0, gdi::MakeColour(10, 20, 30)},
  };
  for (const Row& r : rows) EXPECT_EQ(ShiftColour(r.in, r.shade), r.out) << r.shade;
}

}  // namespace
}  // namespace ro730::widgets
