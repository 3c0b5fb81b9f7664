/*
 * Checks how a textured button builds its two faces and which pixels it shows when normal,
 * hovered, pressed, resized or empty. Each test builds the textures, sends events through the
 * support helpers, renders the button and compares single pixels with the matching face. The pixel
 * noise comes from the thread's random generator, so the fixture seeds it before each test and
 * puts the seed back afterwards.
 */
#include <gtest/gtest.h>

#include "operator/widgets/textured_button.h"
#include "platform/crt/rand.h"
#include "platform/gdi/system_colours.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

using testing::Pixel;

class TexturedButtonTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    crt::crt_srand(1);
    host_.resize(200, 100);
    button_ = new CTexturedButton(&host_);
    button_->setGeometry(10, 10, 72, 36);
  }
  void TearDown() override { crt::crt_srand(1); }

  // The colour the normal (or hover) face gives to picture pixel (x, y).
  static gdi::Colour FaceColour(const CDibBuffer& face, int x, int y) {
    // Face rows count from the bottom and picture rows from the top: in a face 36 high, picture
    // row 20 is face row 15.
    return face.PaletteEntry(face.IndexAt(x, face.Height() - 1 - y));
  }

  QWidget host_;
  CTexturedButton* button_ = nullptr;
};

TEST_F(TexturedButtonTest, BuildsBothFacesAtTheWindowSizeFromTheThreadGenerator) {
  button_->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
  ASSERT_EQ(button_->NormalFace().Width(), 72);
  ASSERT_EQ(button_->NormalFace().Height(), 36);
  EXPECT_EQ(button_->HoverFace().Width(), 72);
  // The first pixel (bottom-left) used the first draw of seed 1 (41), the next draw follows.
  EXPECT_EQ(button_->NormalFace().IndexAt(0, 0), 11 + 41 / 2047 - 8);
  // One draw per pixel serves both faces: after 72 * 36 = 2592 draws the thread generator must
  // stand where a fresh reference does, so the hover face takes none of its own.
  crt::Rand ref;
  for (int i = 0; i < 72 * 36; ++i) ref.Next();
  EXPECT_EQ(crt::crt_rand(), ref.Next());
}

TEST_F(TexturedButtonTest, FaceSwapsToTheHoverTextureAndShiftsWhenPressed) {
  button_->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
  QImage normal = button_->Render();
  EXPECT_EQ(Pixel(normal, 20, 20), FaceColour(button_->NormalFace(), 20, 20));
  testing::MouseMove(button_, {20, 20});
  ASSERT_TRUE(button_->IsHover());
  QImage hover = button_->Render();
  EXPECT_EQ(Pixel(hover, 20, 20), FaceColour(button_->HoverFace(), 20, 20));
  // Makes sure the two faces differ at this pixel; otherwise the swap check above would prove
  // nothing.
  EXPECT_GT(gdi::RedOf(Pixel(hover, 20, 20)) + gdi::GreenOf(Pixel(hover, 20, 20)),
            gdi::RedOf(Pixel(normal, 20, 20)) + gdi::GreenOf(Pixel(normal, 20, 20)));
  testing::MousePress(button_, {20, 20});
  QImage pressed = button_->Render();
  // Pressing moves the face one pixel right and down, so picture pixel (21, 21) shows texture
  // pixel (20, 20).
  EXPECT_EQ(Pixel(pressed, 21, 21), FaceColour(button_->HoverFace(), 20, 20));
  testing::MouseRelease(button_, {20, 20});
}

TEST_F(TexturedButtonTest, KeyboardPressWithoutHoverKeepsTheNormalFace) {
  button_->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
  // No mouse move comes first, so the button is down but not hovered; hover alone picks the face.
  testing::Key(button_, Qt::Key_Space, true);
  QImage image = button_->Render();
  EXPECT_EQ(Pixel(image, 20, 20), FaceColour(button_->NormalFace(), 20, 20));
  testing::Key(button_, Qt::Key_Space, false);
}

TEST_F(TexturedButtonTest, ZeroSizeGivesEmptyTexturesAndDrawsNothing) {
  button_->resize(0, 0);
  button_->BuildShadeTextures(8, 8, 20, 5, 0xFF3737);
  EXPECT_TRUE(button_->NormalFace().IsEmpty());
  EXPECT_TRUE(button_->HoverFace().IsEmpty());
  EXPECT_EQ(crt::crt_rand(), 41);  // nothing was drawn from the generator
  // Growing the button does not rebuild its textures, so the plain button colour fills it.
  button_->resize(20, 10);
  EXPECT_EQ(Pixel(button_->Render(), 10, 5), gdi::SysColour(gdi::kColourButtonFace));
}

TEST_F(TexturedButtonTest, ResizedButtonKeepsTheOldTexturesAtTheTopLeft) {
  button_->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
  button_->resize(100, 50);
  QImage image = button_->Render();
  EXPECT_EQ(button_->NormalFace().Width(), 72);
  EXPECT_EQ(Pixel(image, 30, 30), FaceColour(button_->NormalFace(), 30, 30));
  // Pixel (90, 45) lies outside the 72 by 36 texture, which is neither stretched nor tiled.
  EXPECT_EQ(Pixel(image, 90, 45), gdi::SysColour(gdi::kColourButtonFace));
}

TEST_F(TexturedButtonTest, TheProgramsTextureRisesFromBottomToTop) {
  button_->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
  const CDibBuffer& face = button_->NormalFace();
  for (int c = 0; c < 72; ++c) {
    // Row 0 is the bottom of the face. The bounds hold for each column, whatever noise was drawn.
    EXPECT_LE(face.IndexAt(c, 0), 11 + 8);
    EXPECT_GE(face.IndexAt(c, 35), 200);
  }
}

TEST_F(TexturedButtonTest, ScreenshotsOfEveryState) {
  button_->SetWindowText("Move");
  button_->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
  button_->SetIconIds(151, 0);
  button_->SetFocusInFlatLook(true, false);
  testing::Shot(button_, "textured_button_normal");
  testing::MouseMove(button_, {20, 20});
  testing::Shot(button_, "textured_button_hover");
  testing::MousePress(button_, {20, 20});
  testing::Shot(button_, "textured_button_pressed");
  testing::MouseRelease(button_, {20, 20});
  // Release and leave undo the pressed and hover looks, so the next picture shows the focus alone.
  testing::MouseLeave(button_);
  ASSERT_TRUE(testing::ShowActive(&host_));
  button_->setFocus();
  testing::Shot(button_, "textured_button_focus");
  button_->setEnabled(false);
  testing::Shot(button_, "textured_button_disabled");
}

}  // namespace
}  // namespace ro730::widgets
