/*
 * Checks a bitmap kept as one memory block: a 40-byte header, a palette of four-byte entries, then
 * pixel rows padded to four bytes with the bottom row first. Layout is checked on the raw bytes,
 * and drawing, tinting, copying and painting through their visible results. A buffer has to be
 * allocated before the other calls have any effect. The first paint creates a surface that keeps
 * its palette from then on but takes the pixels anew at each paint.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "operator/widgets/dib_buffer.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

// Copies the four bytes instead of casting the pointer, which avoids alignment and aliasing
// trouble. The value comes out in the host's byte order, and the caller must keep at + 4 within
// the block.
std::uint32_t Word(const std::vector<std::uint8_t>& block, int at) {
  std::uint32_t v = 0;
  std::memcpy(&v, block.data() + at, 4);
  return v;
}

TEST(DibBufferTest, AllocateLaysOutHeaderPaletteAndPaddedRows) {
  // Row bytes are width times bits, rounded up to whole bytes and then to a multiple of 4: 9
  // pixels of 4 bits are 36 bits, 5 bytes, padded to 8. Depths up to 8 have 2^bits palette
  // entries, 24 and 32 have none. Width 0 still gets its header and palette.
  struct Row {
    int width, height, bits, row_bytes, palette;
  } rows[] = {
      {10, 3, 8, 12, 256}, {7, 2, 1, 4, 2}, {9, 2, 4, 8, 16}, {5, 1, 24, 16, 0}, {3, 4, 32, 12, 0}, {0, 5, 8, 0, 256},
  };
  for (const Row& r : rows) {
    CDibBuffer dib;
    ASSERT_NE(dib.Allocate(r.width, r.height, r.bits), nullptr) << r.bits;
    EXPECT_EQ(dib.RowBytes(), r.row_bytes) << r.width << "x" << r.bits;
    EXPECT_EQ(dib.PaletteSize(), r.palette);
    const auto& block = dib.Block();
    // For 10 x 3 at 8 bits this is 40 + 1024 + 36 = 1100 bytes. It is an ASSERT because the reads
    // below index straight into the block.
    ASSERT_EQ(block.size(), static_cast<std::size_t>(40 + 4 * r.palette + r.row_bytes * r.height));
    EXPECT_EQ(Word(block, 0), 40u);
    EXPECT_EQ(Word(block, 4), static_cast<std::uint32_t>(r.width));
    EXPECT_EQ(Word(block, 8), static_cast<std::uint32_t>(r.height));
    EXPECT_EQ(block[12] | block[13] << 8, 1);
    EXPECT_EQ(block[14] | block[15] << 8, r.bits);
    EXPECT_EQ(Word(block, 16), 0u);
    EXPECT_EQ(Word(block, 20), static_cast<std::uint32_t>(r.row_bytes * r.height));
    for (int at = 24; at < 40; at += 4) EXPECT_EQ(Word(block, at), 0u);
    EXPECT_EQ(dib.Bits(), block.data() + 40 + 4 * r.palette);
  }
}

TEST(DibBufferTest, RefusesImpossibleBlocksAndStaysEmpty) {
  CDibBuffer dib;
  EXPECT_EQ(dib.Allocate(-1, 4, 8), nullptr);
  EXPECT_EQ(dib.Allocate(4, 4, 7), nullptr);
  // At 4 bytes a pixel this would need 3,600,000,000 bytes, more than a signed 32-bit size can
  // hold.
  EXPECT_EQ(dib.Allocate(30000, 30000, 32), nullptr);
  EXPECT_TRUE(dib.IsEmpty());
  // On an empty buffer these calls must do nothing, and the paint must leave the image's fill
  // colour as it was.
  dib.FillIndex(3);
  dib.PlotIndex(0, 0, 1);
  dib.TintPalette(0xFFFFFF, 50);
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(0xFF102030);
  gdi::Dc dc(&image);
  dib.PaintAt(dc, 0, 0);
  EXPECT_EQ(image.pixel(0, 0), 0xFF102030u);
}

TEST(DibBufferTest, PlotCountsRowsFromTheTopAndIgnoresOutside) {
  CDibBuffer dib;
  dib.Allocate(4, 3, 8);
  dib.PlotIndex(1, 0, 7);  // top row of the picture = last row in memory
  dib.PlotIndex(4, 0, 9);
  dib.PlotIndex(0, 3, 9);
  // Without a range check this would hit a real cell: memory row 1 starts at byte 4, and one less
  // is the last cell of row 0. The count of nines below would find it.
  dib.PlotIndex(-1, 1, 9);
  EXPECT_EQ(dib.IndexAt(1, 2), 7);
  int nines = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) nines += dib.IndexAt(c, r) == 9;
  EXPECT_EQ(nines, 0);
  CDibBuffer no_palette;
  no_palette.Allocate(4, 3, 24);
  // A 24-bit block has no palette, so an index means nothing there and the plot is ignored. The
  // byte checked is the first of the top picture row, which is memory row 2.
  no_palette.PlotIndex(0, 0, 5);
  EXPECT_EQ(no_palette.Bits()[2 * no_palette.RowBytes()], 0);
}

TEST(DibBufferTest, TintAboveHundredCountsAsHundred) {
  CDibBuffer a, b;
  for (CDibBuffer* d : {&a, &b}) {
    d->Allocate(2, 2, 8);
    for (int i = 0; i < 256; ++i) d->SetPaletteEntry(i, i, 255 - i, i / 2);
  }
  a.TintPalette(gdi::MakeColour(0x37, 0x37, 0xFF), 150);
  b.TintPalette(gdi::MakeColour(0x37, 0x37, 0xFF), 100);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(a.PaletteEntry(i), gdi::MakeColour(0x37, 0x37, 0xFF));
    EXPECT_EQ(b.PaletteEntry(i), a.PaletteEntry(i));
  }
  a.SetPaletteEntry(3, 100, 0, 200);
  // Each channel moves 25% of the way to the target: 100 to 0 gives 75, 0 to 100 gives 25, 200 to
  // 0 gives 150.
  a.TintPalette(gdi::MakeColour(0, 100, 0), 25);
  EXPECT_EQ(a.PaletteEntry(3), gdi::MakeColour(75, 25, 150));
  a.SetPaletteEntry(256, 1, 1, 1);  // outside: ignored
  EXPECT_EQ(a.PaletteEntry(256), 0u);
}

TEST(DibBufferTest, CopyFromCopiesTheWholeBlockAndAnEmptySourceEmpties) {
  CDibBuffer a, b;
  a.Allocate(3, 2, 8);
  a.SetPaletteEntry(5, 1, 2, 3);
  a.PlotIndex(2, 1, 5);
  b.CopyFrom(a);
  EXPECT_EQ(b.Block(), a.Block());
  CDibBuffer empty;
  // An empty source must clear the target too; b may not go on holding the earlier picture.
  b.CopyFrom(empty);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(DibBufferTest, PaintDrawsBottomUpRowsAndKeepsThePaletteOfTheFirstPaint) {
  testing::EnsureApp();
  CDibBuffer dib;
  dib.Allocate(2, 2, 8);
  dib.SetPaletteEntry(1, 255, 0, 0);
  dib.SetPaletteEntry(2, 0, 0, 255);
  dib.FillIndex(1);
  dib.PlotIndex(0, 0, 2);  // top-left
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(0xFF000000);
  {
    gdi::Dc dc(&image);
    dib.PaintAt(dc, 1, 1);
  }
  EXPECT_EQ(testing::Pixel(image, 1, 1), gdi::MakeColour(0, 0, 255));
  EXPECT_EQ(testing::Pixel(image, 2, 2), gdi::MakeColour(255, 0, 0));
  EXPECT_EQ(testing::Pixel(image, 0, 0), 0u);
  EXPECT_TRUE(dib.HasSurface());
  dib.SetPaletteEntry(1, 0, 255, 0);  // after the first paint: not shown
  dib.PlotIndex(1, 1, 2);             // pixels are copied on every paint
  {
    gdi::Dc dc(&image);
    dib.PaintAt(dc, 1, 1);
  }
  // This pixel still has index 1. The entry is green by now, but the surface keeps the red it had
  // at the first paint.
  EXPECT_EQ(testing::Pixel(image, 1, 2), gdi::MakeColour(255, 0, 0));
  EXPECT_EQ(testing::Pixel(image, 2, 2), gdi::MakeColour(0, 0, 255));
}

}  // namespace
}  // namespace ro730::widgets
