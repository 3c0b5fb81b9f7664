/*
 * Checks what a memory DC holds at first and that its contents reach the target image when it is
 * destroyed. Target colours each pixel by its position, so a copied pixel tells where it came
 * from. Where the result matters, an inner scope ends the DC's life before the image is read.
 */
#include <gtest/gtest.h>

#include "operator/widgets/memory_dc.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

using testing::Pixel;

// A 20 x 10 target whose pixel (x, y) is red x, green y.
QImage Target() {
  QImage image(20, 10, QImage::Format_RGB32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) image.setPixel(x, y, qRgb(x, y, 0));
  return image;
}

TEST(MemoryDcTest, BackgroundComesFromTheOriginOrFromTheSameRectangle) {
  testing::EnsureApp();
  struct Row {
    MemoryDcForm form;
    int source_x, source_y;
  } rows[] = {{MemoryDcForm::kFromOrigin, 0, 0}, {MemoryDcForm::kFromSameRect, 5, 2}};
  // With kFromOrigin the copy starts at target pixel (0, 0), so (5, 2) ends with red 0, green 0
  // and (6, 3) with 1, 1. With kFromSameRect both get their own colours back.
  for (const Row& r : rows) {
    QImage image = Target();
    gdi::Dc target(&image);
    // Right and bottom are exclusive, so (14, 7) is the last pixel inside.
    gdi::Rect rect{5, 2, 15, 8};
    {
      CMemoryDC mem(&target, &rect, true, r.form);
      // Drawing happens in the target's coordinates and only shows after destruction.
      mem->SetPixel(14, 7, 0x0000FF);
      EXPECT_EQ(Pixel(image, 14, 7), gdi::MakeColour(14, 7, 0));
    }
    EXPECT_EQ(Pixel(image, 5, 2), gdi::MakeColour(r.source_x, r.source_y, 0));
    EXPECT_EQ(Pixel(image, 6, 3), gdi::MakeColour(r.source_x + 1, r.source_y + 1, 0));
    EXPECT_EQ(Pixel(image, 14, 7), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 4, 2), gdi::MakeColour(4, 2, 0));  // outside the rectangle: untouched
  }
}

TEST(MemoryDcTest, WithoutCopyTheRectangleIsFilledWithTheBackgroundColour) {
  QImage image = Target();
  gdi::Dc target(&image);
  target.SetBkColour(0x123456);
  // (6, 6) is the first pixel past the corner and has to keep its own colour.
  gdi::Rect rect{2, 2, 6, 6};
  { CMemoryDC mem(&target, &rect, false); }
  EXPECT_EQ(Pixel(image, 3, 3), 0x123456u);
  EXPECT_EQ(Pixel(image, 6, 6), gdi::MakeColour(6, 6, 0));
}

TEST(MemoryDcTest, FormsDifferInTheirBackgroundMode) {
  QImage image = Target();
  gdi::Dc target(&image);
  CMemoryDC label(&target, nullptr, false, MemoryDcForm::kFromOrigin);
  // SetBkMode returns the former mode, so this call reads the mode that construction left behind.
  EXPECT_EQ(label->SetBkMode(gdi::BkMode::kOpaque), gdi::BkMode::kTransparent);
  CMemoryDC slider(&target, nullptr, false, MemoryDcForm::kFromSameRect);
  EXPECT_EQ(slider->SetBkMode(gdi::BkMode::kOpaque), gdi::BkMode::kOpaque);
  CMemoryDC whole(&target);
  EXPECT_EQ(whole.Covered(), (gdi::Rect{0, 0, 20, 10}));
}

}  // namespace
}  // namespace ro730::widgets
