/*
 * Draws into small in-memory images through a Dc and reads pixels back to pin down raster
 * operations, clipping, gradients, lines, text and fixed colours. A Dc works on a surface the test
 * owns, so results can be read through GetPixel or Image. A Colour is 0x00BBGGRR, making 0x0000FF
 * red, and ToRgb32 and FromRgb32 convert to and from the pixel layout of QImage. The fixture
 * creates the Qt application before the first test, because Qt fonts need one.
 */
#include "platform/gdi/dc.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/gdi/system_colours.h"

namespace ro730::gdi {
namespace {

class DcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object per process, so an existing one is kept. The arguments are
    // static because QGuiApplication holds on to argc and argv for its whole life.
    if (!QGuiApplication::instance()) {
      static int argc = 1;
      static char name[] = "gdi_test";
      static char* argv[] = {name, nullptr};
      app_ = new QGuiApplication(argc, argv);
    }
  }
  static QGuiApplication* app_;
};
QGuiApplication* DcTest::app_ = nullptr;

QImage Solid(int w, int h, Colour c) {
  QImage image(w, h, QImage::Format_RGB32);
  // QImage::fill takes a raw pixel value here, so passing the Colour unconverted would swap red
  // and blue.
  image.fill(ToRgb32(c));
  return image;
}

struct RopCase {
  Rop rop;
  Colour src;
  Colour dst;
  Colour expected;
};

class RopTest : public DcTest, public ::testing::WithParamInterface<RopCase> {};

TEST_P(RopTest, CombinesEveryPixelOfTheBlock) {
  const RopCase& c = GetParam();
  QImage target = Solid(6, 5, c.dst);
  QImage source = Solid(3, 2, c.src);
  Dc dc(&target);
  // The block covers columns 1 to 3 and rows 2 to 3, which leaves border pixels on all four sides
  // where a stray write would show.
  dc.BitBlt(1, 2, 3, 2, source, 0, 0, c.rop);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
      EXPECT_EQ(dc.GetPixel(x, y), inside ? c.expected : c.dst) << "pixel " << x << "," << y;
    }
  }
}

// Each row can be checked by hand: kAnd gives 0x0F0FF0 & 0xFF00FF = 0x0F00F0, and kXor gives
// 0xFFFF00 ^ 0x0F0F0F = 0xF0F00F. kInvert uses the destination alone, so 0x123456 becomes
// 0xEDCBA9, and kNotCopy uses the source alone. The top byte stays zero even where bits are
// inverted.
INSTANTIATE_TEST_SUITE_P(Rops, RopTest,
                         ::testing::Values(RopCase{Rop::kCopy, 0x123456, 0xABCDEF, 0x123456},
                                           RopCase{Rop::kAnd, 0x0F0FF0, 0xFF00FF, 0x0F00F0},
                                           RopCase{Rop::kOr, 0x0F0FF0, 0xF00000, 0xFF0FF0},
                                           RopCase{Rop::kXor, 0xFFFF00, 0x0F0F0F, 0xF0F00F},
                                           RopCase{Rop::kInvert, 0x000000, 0x123456, 0xEDCBA9},
                                           RopCase{Rop::kNotCopy, 0x00FF00, 0x000000, 0xFF00FF},
                                           RopCase{Rop::kBlack, 0x00FF00, 0x123456, 0x000000},
                                           RopCase{Rop::kWhite, 0x00FF00, 0x123456, 0xFFFFFF}));

TEST_F(DcTest, MaskThenImageGivesTransparency) {
  // The mask-and-paint pair: AND with a mask (white where transparent, black on the image), then OR
  // the image whose transparent pixels are black.
  QImage target = Solid(2, 1, 0x00FF00);
  QImage mask(2, 1, QImage::Format_RGB32);
  mask.setPixel(0, 0, ToRgb32(0xFFFFFF));
  mask.setPixel(1, 0, ToRgb32(0x000000));
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, ToRgb32(0x000000));
  image.setPixel(1, 0, ToRgb32(0x0000FF));
  Dc dc(&target);
  // The AND has to come first. At pixel 1 it clears the green to 0, so the OR gives exactly
  // 0x0000FF; without it the result would be 0x00FFFF. At pixel 0 the white mask keeps 0x00FF00
  // and the black image pixel adds nothing.
  dc.BitBlt(0, 0, 2, 1, mask, 0, 0, Rop::kAnd);
  dc.BitBlt(0, 0, 2, 1, image, 0, 0, Rop::kOr);
  EXPECT_EQ(dc.GetPixel(0, 0), 0x00FF00u);
  EXPECT_EQ(dc.GetPixel(1, 0), 0x0000FFu);
}

TEST_F(DcTest, KeyedBitmapLeavesKeyPixelsOut) {
  QImage bitmap = Solid(3, 1, 0xFF00FF);
  bitmap.setPixel(1, 0, ToRgb32(0x00FF00));
  // One call and the mask pair give the same result.
  QImage a = Solid(3, 1, 0x123456), b = Solid(3, 1, 0x123456);
  Dc da(&a), db(&b);
  da.TransparentBlt(0, 0, bitmap, 0xFF00FF);
  // The pair matches the single call only if the mask is white at key pixels and the image black
  // there. Pixels 0 and 2 hold the key and keep 0x123456; pixel 1 is cleared and then painted
  // green.
  db.BitBlt(0, 0, 3, 1, MakeMask(bitmap, 0xFF00FF), 0, 0, Rop::kAnd);
  db.BitBlt(0, 0, 3, 1, KeyToBlack(bitmap, 0xFF00FF), 0, 0, Rop::kOr);
  for (int x = 0; x < 3; ++x) {
    Colour expected = x == 1 ? 0x00FF00u : 0x123456u;
    EXPECT_EQ(da.GetPixel(x, 0), expected);
    EXPECT_EQ(db.GetPixel(x, 0), expected);
  }
}

TEST_F(DcTest, BlitClipsAtBothSurfaces) {
  QImage target = Solid(4, 4, 0);
  QImage source = Solid(2, 2, 0xFFFFFF);
  Dc dc(&target);
  // The block spans x from -1 to 2 and y from 3 to 6. Cutting off the left column moves the source
  // start too, so target column 0 takes source column 1, and target column 1 would need source
  // column 2, which does not exist.
  dc.BitBlt(-1, 3, 4, 4, source, 0, 0, Rop::kCopy);
  EXPECT_EQ(dc.GetPixel(0, 3), 0xFFFFFFu);
  EXPECT_EQ(dc.GetPixel(1, 3), 0u);  // beyond the source's width
  EXPECT_EQ(dc.GetPixel(0, 2), 0u);
}

TEST_F(DcTest, BlitBetweenDcsAndFromEightBitSource) {
  DibSection dib(2, 2, 8);
  dib.SetPaletteEntry(1, 0x00FFFF);
  dib.Fill(1);
  QImage target = Solid(2, 2, 0);
  Dc dc(&target);
  // The source pixels hold index 1, and the blit must look it up in the palette instead of copying
  // the number.
  dc.BitBlt(0, 0, 2, 2, dib.Image(), 0, 0, Rop::kCopy);
  EXPECT_EQ(dc.GetPixel(1, 1), 0x00FFFFu);
}

struct GradientCase {
  GradientDirection direction;
  int w, h;
};

class GradientTest : public DcTest, public ::testing::WithParamInterface<GradientCase> {};

TEST_P(GradientTest, EndsAtBothColours) {
  const GradientCase& c = GetParam();
  QImage target = Solid(c.w + 4, c.h + 4, 0x777777);
  Dc dc(&target);
  // Only green differs and it rises from 0x7C to 0xA6, so the check for steady growth can look at
  // GreenOf alone.
  const Colour from = 0x007C00, to = 0x00A600;
  // Right and bottom are exclusive: with left 2 and width w the last filled column is 1 + w. The
  // grey margin of two pixels around the rectangle must survive.
  dc.GradientFill({2, 2, 2 + c.w, 2 + c.h}, from, to, c.direction);
  EXPECT_EQ(dc.GetPixel(2, 2), from);
  EXPECT_EQ(dc.GetPixel(1 + c.w, 1 + c.h), to);
  if (c.direction == GradientDirection::kHorizontal) {
    EXPECT_EQ(dc.GetPixel(2, 1 + c.h), from);  // a column is one colour
    EXPECT_EQ(dc.GetPixel(1 + c.w, 2), to);
  } else {
    EXPECT_EQ(dc.GetPixel(1 + c.w, 2), from);  // a row is one colour
    EXPECT_EQ(dc.GetPixel(2, 1 + c.h), to);
  }
  EXPECT_EQ(dc.GetPixel(1, 1), 0x777777u);
  EXPECT_EQ(dc.GetPixel(2 + c.w, 2 + c.h), 0x777777u);
  // Monotonic in between.
  int last = 0;
  for (int i = 0; i < (c.direction == GradientDirection::kHorizontal ? c.w : c.h); ++i) {
    int g = GreenOf(c.direction == GradientDirection::kHorizontal ? dc.GetPixel(2 + i, 2) : dc.GetPixel(2, 2 + i));
    EXPECT_GE(g, last);
    last = g;
  }
}

// The cases with two pixels along the gradient have no room in between, so both end colours must
// be hit exactly.
INSTANTIATE_TEST_SUITE_P(Directions, GradientTest,
                         ::testing::Values(GradientCase{GradientDirection::kHorizontal, 50, 10},
                                           GradientCase{GradientDirection::kVertical, 10, 50},
                                           GradientCase{GradientDirection::kHorizontal, 2, 3},
                                           GradientCase{GradientDirection::kVertical, 3, 2}));

TEST_F(DcTest, SingleColumnGradientTakesTheStartColour) {
  QImage target = Solid(1, 1, 0);
  Dc dc(&target);
  // First and last column are the same pixel here, so a step computed over width - 1 would divide
  // by zero.
  dc.GradientFill({0, 0, 1, 1}, 0x0000FF, 0xFF0000, GradientDirection::kHorizontal);
  EXPECT_EQ(dc.GetPixel(0, 0), 0x0000FFu);
}

TEST_F(DcTest, FocusRectDrawnTwiceRestoresThePixels) {
  QImage target(20, 12, QImage::Format_RGB32);
  // Red reaches 190 and green 220, so both stay within a byte and no two pixels share a colour. A
  // pixel restored from the wrong place would therefore be noticed.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) target.setPixel(x, y, ToRgb32(MakeColour(x * 10, y * 20, 77)));
  QImage before = target.copy();
  Dc dc(&target);
  // Every other border pixel is XORed with white: (2,2) is inverted and (3,2) skipped. XOR undoes
  // itself, so a second call with the same rectangle brings the image back.
  dc.DrawFocusRect({2, 2, 17, 10});
  EXPECT_NE(dc.Image(), before);
  EXPECT_EQ(dc.GetPixel(2, 2), MakeColour(20, 40, 77) ^ 0xFFFFFF);
  EXPECT_EQ(dc.GetPixel(3, 2), MakeColour(30, 40, 77));  // dotted
  EXPECT_EQ(dc.GetPixel(8, 6), MakeColour(80, 120, 77)); // inside untouched
  dc.DrawFocusRect({2, 2, 17, 10});
  EXPECT_EQ(dc.Image(), before);
}

TEST_F(DcTest, LinesLeaveTheEndPixelOut) {
  QImage target = Solid(10, 10, 0xFFFFFF);
  Dc dc(&target);
  dc.SetPen(PenStyle::kSolid, 1, 0x0000FF);
  dc.MoveTo(1, 1);
  // The end point is not drawn but becomes the current position, so (5,1) stays white until the
  // next LineTo starts from it.
  dc.LineTo(5, 1);
  EXPECT_EQ(dc.GetPixel(1, 1), 0x0000FFu);
  EXPECT_EQ(dc.GetPixel(4, 1), 0x0000FFu);
  EXPECT_EQ(dc.GetPixel(5, 1), 0xFFFFFFu);
  dc.LineTo(5, 6);
  EXPECT_EQ(dc.GetPixel(5, 1), 0x0000FFu);
  EXPECT_EQ(dc.GetPixel(5, 6), 0xFFFFFFu);
}

TEST_F(DcTest, FrameAnd3dRect) {
  QImage target = Solid(6, 6, 0);
  Dc dc(&target);
  // The first colour goes to the top and left edges, the second to the bottom and right. Where
  // they meet, at (5,0) and (0,5), the second colour wins.
  dc.Draw3dRect({0, 0, 6, 6}, 0xFFFFFF, 0x808080);
  EXPECT_EQ(dc.GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(dc.GetPixel(0, 4), 0xFFFFFFu);
  EXPECT_EQ(dc.GetPixel(5, 0), 0x808080u);
  EXPECT_EQ(dc.GetPixel(0, 5), 0x808080u);
  EXPECT_EQ(dc.GetPixel(2, 2), 0u);
}

TEST_F(DcTest, EllipsisKeepsTextInsideItsRect) {
  QImage target = Solid(200, 20, 0xFFFFFF);
  Dc dc(&target);
  dc.SetFont({QStringLiteral("Arial"), -12, 400});
  dc.SetBkMode(BkMode::kTransparent);
  const QString text = QStringLiteral("A rather long caption that cannot fit");
  Rect calc{0, 0, 0, 0};
  // This call only measures, enlarging calc from empty. The assertion after it ensures the text
  // really is wider than the 60-pixel box, or the ellipsis would have nothing to shorten.
  dc.DrawText(text, calc, kTextSingleLine | kTextCalcRect);
  ASSERT_GT(calc.Width(), 60);
  Rect box{0, 0, 60, 20};
  dc.DrawText(text, box, kTextSingleLine | kTextEndEllipsis | kTextVCenter);
  // Guards against a call that draws nothing, which would pass the column check as well.
  bool ink_inside = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (dc.GetPixel(x, y) != 0xFFFFFFu) {
        EXPECT_LT(x, 60);
        ink_inside = true;
      }
    }
  }
  EXPECT_TRUE(ink_inside);
}

TEST_F(DcTest, WordBreakMeasuresSeveralLines) {
  QImage target = Solid(10, 10, 0xFFFFFF);
  Dc dc(&target);
  dc.SetFont({QStringLiteral("Tahoma"), -11, 400});
  Rect one{0, 0, 1000, 0};
  int line = dc.DrawText(QStringLiteral("one two three four"), one, kTextWordBreak | kTextCalcRect);
  Rect narrow{0, 0, 40, 0};
  // The return value is the text height. In 40 pixels the words have to wrap, so the height at
  // least doubles while the given width is kept.
  int lines = dc.DrawText(QStringLiteral("one two three four"), narrow, kTextWordBreak | kTextCalcRect);
  EXPECT_GE(lines, 2 * line);
  EXPECT_EQ(narrow.Width(), 40);
}

TEST_F(DcTest, FontsMapToShippedFaces) {
  EXPECT_EQ(MapFace(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
  // Face names are matched without regard to case, and an unknown name falls back to Liberation
  // Sans.
  EXPECT_EQ(MapFace(QStringLiteral("tahoma")), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(MapFace(QStringLiteral("MS Shell Dlg")), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(MapFace(QStringLiteral("Nonesuch")), QStringLiteral("Liberation Sans"));
  QFont bold = MakeFont({QStringLiteral("Arial"), 16, 700});
  EXPECT_EQ(bold.pixelSize(), 16);
  EXPECT_TRUE(bold.bold());
}

TEST_F(DcTest, DisabledImageIsEmbossed) {
  QImage target = Solid(5, 5, 0x000000);
  QImage image = Solid(2, 2, 0xFFFFFF);
  image.setPixel(0, 0, ToRgb32(0x0000FF));
  Dc dc(&target);
  // Non-white image pixels are drawn in the highlight colour one pixel down and right, and in the
  // shadow colour at the position itself. Only image pixel (0,0) is not white, hence (1,1) and
  // (2,2).
  dc.DrawDisabled(1, 1, image);
  EXPECT_EQ(dc.GetPixel(1, 1), SysColour(kColourButtonShadow));
  EXPECT_EQ(dc.GetPixel(2, 2), SysColour(kColourButtonHighlight));
  EXPECT_EQ(dc.GetPixel(2, 1), 0u);  // white image pixels stay out
}

TEST_F(DcTest, SystemColourTableIsFixed) {
  EXPECT_EQ(SysColour(kColourButtonFace), MakeColour(240, 240, 240));
  EXPECT_EQ(SysColour(kColourButtonHighlight), 0xFFFFFFu);
  // An index outside the table on either side gives 0.
  EXPECT_EQ(SysColour(-1), 0u);
  EXPECT_EQ(SysColour(999), 0u);
}

TEST_F(DcTest, OriginMovesAllDrawing) {
  QImage target = Solid(10, 10, 0);
  Dc dc(&target);
  dc.SetOrigin(3, 4);
  dc.FillSolidRect({0, 0, 1, 1}, 0xFFFFFF);
  // GetPixel applies the origin too, so logical (0,0) is device pixel (3,4). Reading the image
  // directly proves that the pixel really moved.
  EXPECT_EQ(dc.GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(FromRgb32(dc.Image().pixel(3, 4)), 0xFFFFFFu);
}

}  // namespace
}  // namespace ro730::gdi
