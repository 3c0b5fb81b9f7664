/*
 * Checks the shading of button faces: the palette ramp, the noise patterns that fill 8-bit
 * pictures with palette indices, and the pair of normal and hover faces built from both. Sequence
 * supplies a repeatable run of random numbers and counts them, so a case can predict single pixels
 * and also prove how many draws a pattern takes. The order of draws is part of the expected
 * result: taking one more, or walking the pixels in another order, changes the values that follow.
 */
#include <gtest/gtest.h>

#include "operator/widgets/shade_textures.h"
#include "platform/crt/rand.h"
#include "platform/gdi/system_colours.h"

namespace ro730::widgets {
namespace {

// The C runtime generator from seed 1, counting its draws.
struct Sequence {
  crt::Rand rand;
  int draws = 0;
  // The returned function holds a pointer to this object, so the Sequence must outlive it and must
  // not be moved in the meantime.
  std::function<int()> Fn() {
    return [this] {
      ++draws;
      return rand.Next();
    };
  }
};

TEST(ShadeTexturesTest, RampRunsFromShadowThroughFaceToHighlight) {
  CDibBuffer dib;
  // One pixel is enough, as the ramp changes only the palette.
  dib.Allocate(1, 1, 8);
  FillShadeRamp(&dib, gdi::MakeColour(160, 160, 160), gdi::MakeColour(240, 240, 240), gdi::MakeColour(255, 255, 255));
  EXPECT_EQ(dib.PaletteEntry(0), gdi::MakeColour(160, 160, 160));
  // Halfway through the lower half: 160 + 80 * 64 / 128 = 200. Entry 127 gives 239.375, cut to
  // 239, so the face colour itself first appears at 128.
  EXPECT_EQ(dib.PaletteEntry(64), gdi::MakeColour(200, 200, 200));
  EXPECT_EQ(dib.PaletteEntry(127), gdi::MakeColour(239, 239, 239));
  EXPECT_EQ(dib.PaletteEntry(128), gdi::MakeColour(240, 240, 240));  // (127 F + H) div 128
  EXPECT_EQ(dib.PaletteEntry(255), gdi::MakeColour(255, 255, 255));
  FillShadeRamp(&dib, gdi::MakeColour(0, 0, 0), gdi::MakeColour(128, 0, 0), gdi::MakeColour(255, 0, 0));
  // The upper half starts one step in: (16256 + 255) / 128 is 128.99, cut to 128.
  EXPECT_EQ(gdi::RedOf(dib.PaletteEntry(128)), (127 * 128 + 255) / 128);
}

TEST(ShadeTexturesTest, PatternFourRowsAgainstTheFixedSequence) {
  // Seed 1 draws 41, 18467, 6334, 26500, 19169; with g = 8 the noise divisor is 2047.
  Sequence seq;
  CDibBuffer dib;
  dib.Allocate(4, 20, 8);
  FillShadePattern(&dib, 4, 8, seq.Fn());
  EXPECT_EQ(seq.draws, 80);
  // Row 0 has t = -127; its cube div 16384 is -125, which scales to -117, and 128 - 117 = 11. The
  // noise is the draw div 2047 less 8, so 41 gives 11 + 0 - 8 = 3 and 18467 gives 11 + 9 - 8 = 12.
  EXPECT_EQ(dib.IndexAt(0, 0), 11 + 41 / 2047 - 8);
  EXPECT_EQ(dib.IndexAt(1, 0), 11 + 18467 / 2047 - 8);
  EXPECT_EQ(dib.IndexAt(2, 0), 11 + 6334 / 2047 - 8);
  EXPECT_EQ(dib.IndexAt(3, 0), 11 + 26500 / 2047 - 8);
  // The fifth draw lands here, which shows that the four pixels of a row are filled before the
  // next row starts.
  EXPECT_EQ(dib.IndexAt(0, 1), 42 + 19169 / 2047 - 8);  // row 1: t = -115, cubed div 16384 = -92
  // Every pixel stays within -8..+8 of its row's base.
  for (int r = 0; r < 20; ++r) {
    // Integer division cuts toward zero and must happen in this order, or the base moves by one or
    // more for some rows.
    int t = r * 255 / 20 - 127;
    t = t * t * t / 16384;
    int base = t * 120 / 128 + 128;
    for (int c = 0; c < 4; ++c) {
      EXPECT_GE(dib.IndexAt(c, r), base - 8);
      EXPECT_LE(dib.IndexAt(c, r), base + 8);
    }
  }
}

TEST(ShadeTexturesTest, PatternThreeRunsColumnByColumn) {
  Sequence seq;
  CDibBuffer dib;
  dib.Allocate(10, 3, 8);
  FillShadePattern(&dib, 3, 8, seq.Fn());
  // Column 0 base 239 + 8 = 247; its pixels take the first three numbers.
  EXPECT_EQ(dib.IndexAt(0, 0), 247 + 41 / 2047 - 8);
  EXPECT_EQ(dib.IndexAt(0, 1), 247 + 18467 / 2047 - 8);
  EXPECT_EQ(dib.IndexAt(0, 2), 247 + 6334 / 2047 - 8);
  // The fourth draw starts column 1, whose base is 215 + 8 = 223, so the pixel is 223 + 12 - 8 =
  // 227.
  EXPECT_EQ(dib.IndexAt(1, 0), 239 * 9 / 10 + 8 + 26500 / 2047 - 8);
}

// The usual divisor, 32767 div 2g, does not exist for g = 0. Dividing by 32767 instead gives 0 for
// every draw but 32767 itself, which gives 1.
TEST(ShadeTexturesTest, GranularityZeroGivesNoiseOfZeroOrOne) {
  Sequence seq;
  CDibBuffer dib;
  dib.Allocate(16, 16, 8);
  FillShadePattern(&dib, 0, 0, seq.Fn());
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) EXPECT_TRUE(dib.IndexAt(c, r) == 128 || dib.IndexAt(c, r) == 129);
  EXPECT_EQ(dib.IndexAt(0, 0), 128);  // 41 / 32767
}

TEST(ShadeTexturesTest, StoresKeepTheLowEightBits) {
  // Pattern 2 with g = 0: row 0 base 0 and noise 0 or 1; pattern 1 with g = 200: k < 0 wraps.
  Sequence seq;
  CDibBuffer dib;
  dib.Allocate(3, 3, 8);
  FillShadePattern(&dib, 1, 200, seq.Fn());
  int k = (255 - 400) / 2;  // -72
  int d = 32767 / 400;
  // A second generator from the same seed replays the first draw, 41. With d = 81 its noise is 0,
  // and first is 200 - 72 = 128, so 128 + 0 - 200 = -72 is stored as 184.
  Sequence ref;
  int first = 200 + k * 0 / 3 + k * 3 / 3;
  EXPECT_EQ(dib.IndexAt(0, 0), static_cast<std::uint8_t>(static_cast<std::uint8_t>(first) + ref.rand.Next() / d - 200));
}

TEST(ShadeTexturesTest, PatternEightDrawsFourNumbersPerStrokeThenOnePerPixel) {
  Sequence seq;
  CDibBuffer dib;
  dib.Allocate(40, 30, 8);
  FillShadePattern(&dib, 8, 8, seq.Fn());
  // 200 strokes take 800 draws and the 1200 pixels one each, 2000 in all.
  EXPECT_EQ(seq.draws, 200 * 4 + 40 * 30);
}

TEST(ShadeTexturesTest, PatternSevenDrawsTwicePerPixelAndShapesTheEnds) {
  Sequence seq;
  CDibBuffer dib;
  dib.Allocate(60, 20, 8);
  FillShadePattern(&dib, 7, 8, seq.Fn());
  EXPECT_EQ(seq.draws, 2 * 60 * 20);
  // The rightmost column at mid-height lies beyond the rounded end: g + (w - c) 128 div e, e = 10.
  int v = dib.IndexAt(59, 10);
  EXPECT_GE(v, 8 + 128 / 10 - 8 - 8);
  EXPECT_LE(v, 8 + 128 / 10 + 8 + 8);
}

TEST(ShadeTexturesTest, NarrowPicturesFallBackToPatternZeroForSevenAndEight) {
  for (int pattern : {7, 8}) {
    // Both generators start from the same seed, so equal patterns give equal pictures. Five draws
    // for five pixels also show that pattern 8 skipped its strokes.
    Sequence a, b;
    CDibBuffer x, y;
    x.Allocate(5, 1, 8);
    y.Allocate(5, 1, 8);
    FillShadePattern(&x, pattern, 8, a.Fn());
    FillShadePattern(&y, 0, 8, b.Fn());
    EXPECT_EQ(x.Block(), y.Block()) << pattern;
    EXPECT_EQ(a.draws, 5);
  }
}

TEST(ShadeTexturesTest, ZeroSizeGivesEmptyFacesWithoutDrawing) {
  for (int pattern : {0, 1, 4, 7, 8}) {
    Sequence seq;
    CDibBuffer normal, hover;
    // After the size come the pattern, the granularity, the highlight percentage, the tint
    // percentage and the tint colour.
    EXPECT_FALSE(BuildShadeFaces(&normal, &hover, 0, 20, {pattern, 8, 20, 5, 0xFF3737}, seq.Fn()));
    EXPECT_FALSE(BuildShadeFaces(&normal, &hover, 20, 0, {pattern, 8, 20, 5, 0xFF3737}, seq.Fn()));
    EXPECT_TRUE(normal.IsEmpty());
    EXPECT_TRUE(hover.IsEmpty());
    EXPECT_EQ(seq.draws, 0);
  }
}

TEST(ShadeTexturesTest, HoverFaceIsTheNormalFaceTintedTowardTheHighlight) {
  Sequence seq;
  CDibBuffer normal, hover;
  ASSERT_TRUE(BuildShadeFaces(&normal, &hover, 12, 22, {4, 8, 20, 5, 0xFF3737}, seq.Fn()));
  // One draw per pixel for two faces means the pattern is made once and shared; the faces differ
  // in their palettes alone.
  EXPECT_EQ(seq.draws, 12 * 22);
  EXPECT_EQ(std::vector<std::uint8_t>(normal.Bits(), normal.Bits() + normal.RowBytes() * 22),
            std::vector<std::uint8_t>(hover.Bits(), hover.Bits() + hover.RowBytes() * 22));
  gdi::Colour s = gdi::SysColour(gdi::kColourButtonShadow);
  gdi::Colour tint = 0xFF3737;
  // The normal face takes 5 percent of the tint, and the hover face then mixes 20 percent
  // highlight into that already tinted and cut value, so the two steps cannot be merged.
  int red0 = (gdi::RedOf(s) * 95 + gdi::RedOf(tint) * 5) / 100;
  int blue0 = (gdi::BlueOf(s) * 95 + gdi::BlueOf(tint) * 5) / 100;
  EXPECT_EQ(gdi::RedOf(normal.PaletteEntry(0)), red0);
  EXPECT_EQ(gdi::BlueOf(normal.PaletteEntry(0)), blue0);
  gdi::Colour h = gdi::SysColour(gdi::kColourButtonHighlight);
  EXPECT_EQ(gdi::RedOf(hover.PaletteEntry(0)), (red0 * 80 + gdi::RedOf(h) * 20) / 100);
  // Top row base for h = 22 is 217.
  int t = 21 * 255 / 22 - 127;
  t = t * t * t / 16384;
  EXPECT_EQ(t * 120 / 128 + 128, 217);
}

}  // namespace
}  // namespace ro730::widgets
