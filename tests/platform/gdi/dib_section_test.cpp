/*
 * Checks colour conversion, the row size and pixel access of DibSection, and how a Dc behaves over
 * one. A 32-bit section receives the drawing itself. An 8-bit section stores palette indices,
 * which turn into colours when it is converted or drawn, and a Dc over it leaves them unchanged.
 */
#include "platform/gdi/dib_section.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"

namespace ro730::gdi {
namespace {

TEST(ColourTest, KeepsWindowsByteOrderAtTheApi) {
  Colour c = MakeColour(0x37, 0x37, 0xFF);
  EXPECT_EQ(c, 0xFF3737u);
  EXPECT_EQ(ToQColor(0xFF0000).blue(), 255);  // 0xFF0000 is pure blue
  EXPECT_EQ(ToQColor(0xFF0000).red(), 0);
  EXPECT_EQ(ToRgb32(0x0000FF), 0xFFFF0000u);
  EXPECT_EQ(FromRgb32(ToRgb32(0x123456)), 0x123456u);
}

TEST(DibSectionTest, EightBitPaletteAppliesWhenDrawn) {
  DibSection dib(4, 3, 8);
  ASSERT_TRUE(dib.IsValid());
  EXPECT_EQ(dib.RowBytes(), 4);
  dib.SetPaletteEntry(7, 0x00FF00);
  dib.SetPaletteEntry(300, 0x123456);  // ignored
  dib.SetPixelValue(2, 1, 7);
  dib.SetPixelValue(9, 9, 7);          // ignored
  EXPECT_EQ(dib.PixelValue(2, 1), 7u);
  QImage out = dib.ToImage();
  EXPECT_EQ(FromRgb32(out.pixel(2, 1)), 0x00FF00u);
  EXPECT_EQ(FromRgb32(out.pixel(0, 0)), 0u);
  // The stored index remains 7; the new palette entry recolours the pixel at the next conversion.
  dib.SetPaletteEntry(7, 0x0000FF);
  EXPECT_EQ(FromRgb32(dib.ToImage().pixel(2, 1)), 0x0000FFu);
}

TEST(DibSectionTest, RowBytesRoundToWords) {
  // Rows are padded to a multiple of 4 bytes: 5 become 8, while 5 * 4 = 20 needs no padding.
  EXPECT_EQ(DibSection(5, 2, 8).RowBytes(), 8);
  EXPECT_EQ(DibSection(5, 2, 32).RowBytes(), 20);
  EXPECT_FALSE(DibSection(5, 2, 24).IsValid());
  EXPECT_FALSE(DibSection(0, 2, 32).IsValid());
}

TEST(DibSectionTest, ThirtyTwoBitDibTakesDrawing) {
  DibSection dib(10, 10, 32);
  {
    Dc dc(&dib);
    dc.FillSolidRect({2, 2, 5, 5}, 0x0000FF);
  }
  EXPECT_EQ(dib.PixelValue(2, 2), 0x0000FFu);
  EXPECT_EQ(dib.PixelValue(5, 5), 0u);
}

TEST(DibSectionTest, DcOverEightBitDibLeavesItsIndicesAlone) {
  DibSection dib(3, 3, 8);
  dib.SetPaletteEntry(2, 0x0000FF);
  dib.Fill(2);
  {
    Dc dc(&dib);
    EXPECT_EQ(dc.GetPixel(1, 1), 0x0000FFu);  // drawn on a 32-bit copy with the palette applied
    // The fill lands in the 32-bit copy, so the section still holds index 2 afterwards.
    dc.FillSolidRect({0, 0, 3, 3}, 0x00FF00);
  }
  EXPECT_EQ(dib.BitsPerPixel(), 8);
  EXPECT_EQ(dib.PixelValue(1, 1), 2u);
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(0xFF000000u);
  Dc dc(&target);
  dc.DrawDib(1, 1, dib);
  EXPECT_EQ(dc.GetPixel(1, 1), 0x0000FFu);
  EXPECT_EQ(dc.GetPixel(0, 0), 0u);
}

}  // namespace
}  // namespace ro730::gdi
