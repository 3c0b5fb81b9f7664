/*
 * Checks the line breaking and the styled label built on it: gradients, bitmaps, transparency,
 * shrinking text, dropped files and dragging. WrapLines is tried alone with a made-up character
 * width, so those results do not depend on fonts. The label cases share a fixture with a 200 x 24
 * label on a host widget, change its settings and then look at a rendered image or at its state.
 * Values such as LastLines and LastTop describe the latest Render, so they are read after one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <functional>

#include "operator/widgets/gradient_routine.h"
#include "operator/widgets/styled_label.h"
#include "operator/widgets/word_wrap.h"
#include "platform/gdi/system_colours.h"
#include "platform/ui/dialog_template.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

using testing::Pixel;

// A fixed width of 10 per character makes a width of 30 hold exactly three characters.
int TenPerChar(const QString& s) { return 10 * static_cast<int>(s.size()); }

TEST(WordWrapTest, BreaksByTheRulesOfTheLabel) {
  // CR LF and LF CR break a line, while a lone LF or two CRs stay in the text. A line may fill the
  // width exactly: at 80, "one two " fits and the next letter overflows, so the line is kept with
  // its space. At 75 that second space already overflows, so the break falls back to the space
  // after "one". An overflow on an empty line still closes it, which gives "W" an empty line
  // first.
  struct Row {
    const char* text;
    int width;
    std::vector<QString> lines;
  } rows[] = {
      {"AB\r\nCD", 100, {"AB", "CD"}},
      {"AB\n\rCD", 100, {"AB", "CD"}},
      {"AB\nCD", 100, {"AB\nCD"}},
      {"AB\r\rCD", 100, {"AB\r\rCD"}},
      {"ABCDEFG", 30, {"ABC", "DEF", "G"}},          // a long word breaks at the overflowing character
      {"one two three", 80, {"one two ", "three"}},  // the line ending in a space stays whole
      {"one two three", 75, {"one", "two", "three"}},  // the last space breaks and is dropped
      {"ab cd", 40, {"ab", "cd"}},
      {"abc ", 30, {"abc", " "}},                     // the line ends with a space: the newest starts anew
      {"", 50, {""}},
      {"W", 5, {"", "W"}},                             // a character wider than the label
  };
  for (const Row& r : rows) EXPECT_EQ(WrapLines(r.text, r.width, TenPerChar), r.lines) << r.text;
}

// Sends a press, a move and a release of the right button straight to the widget. Each global
// position is worked out just before its event is sent, so once the widget has followed the move,
// the release carries a shifted global point too, and that must not be counted as further
// movement.
void t_Drag(QWidget* w, QPoint from, QPoint to) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), w->mapToGlobal(QPointF(from)), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  // A move has no button of its own; the held one appears only in the set of pressed buttons, and
  // the release below has that set empty.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::RightButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

class StyledLabelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    host_.resize(300, 200);
    // The host widget owns the label and deletes it.
    label_ = new CStyledLabel(&host_);
    label_->setGeometry(10, 10, 200, 24);
  }
  QWidget host_;
  CStyledLabel* label_ = nullptr;
};

TEST_F(StyledLabelTest, CaptionBandGoesFromDarkToBrightGreenWithWhiteText) {
  label_->SetFont("Arial", 16, 700, true);
  label_->SetTextFormat(" %s ", "Interpolation Mode");
  label_->SetBkColor(0x7C00, 0xA600, 1);
  label_->SetTextColor(0xFFFFFF);
  EXPECT_EQ(label_->Text(), QStringLiteral(" Interpolation Mode "));
  QImage image = label_->Render();
  // Mode 1 runs from left to right, so the first and last columns hold the two end colours
  // exactly. Row 22 is near the bottom edge, clear of the text.
  EXPECT_EQ(Pixel(image, 0, 22), 0x7C00u);
  EXPECT_EQ(Pixel(image, 199, 22), 0xA600u);
  int white = 0;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 24; ++y) white += Pixel(image, x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 20);
  testing::Shot(label_, "styled_label_caption");
}

TEST_F(StyledLabelTest, WithoutTheGradientRoutineTheBandIsSolid) {
  // The label must be created between these two calls. It stays without the routine after the
  // switch is set back, so the choice is made during construction, and resetting at once keeps
  // later labels unaffected.
  SetGradientRoutineAbsent(true);
  auto* label = new CStyledLabel(&host_);
  SetGradientRoutineAbsent(false);
  label->setGeometry(0, 0, 100, 20);
  label->SetBkColor(0x7C00, 0xA600, 1);
  QImage image = label->Render();
  EXPECT_EQ(Pixel(image, 99, 10), 0x7C00u);
  // Mode 0 asks for a plain band in the first colour, and the second colour is ignored.
  label->SetBkColor(0x112233, 0xA600, 0);
  EXPECT_EQ(Pixel(label->Render(), 99, 10), 0x112233u);
}

TEST_F(StyledLabelTest, VerticalGradientForOtherModes) {
  label_->SetBkColor(0x000000, 0x0000FF, 2);
  QImage image = label_->Render();
  // Mode 2 runs from top to bottom, so rows 0 and 23 hold the two end colours.
  EXPECT_EQ(Pixel(image, 100, 0), 0x000000u);
  EXPECT_EQ(Pixel(image, 100, 23), 0x0000FFu);
}

TEST_F(StyledLabelTest, CrLfGivesTwoLinesAndALoneLfOne) {
  label_->setGeometry(10, 10, 200, 60);
  label_->SetText("Axis\r\nStatus");
  label_->Render();
  EXPECT_EQ(label_->LastLines().size(), 2u);
  label_->SetText("Axis\nStatus");
  label_->Render();
  EXPECT_EQ(label_->LastLines().size(), 1u);
}

TEST_F(StyledLabelTest, CentreImageStyleCentresAndOverflowGivesANegativeTop) {
  label_->SetFont("Arial", 16, 400, false);
  // The line height is measured from the label's own font, because it differs with the fonts
  // installed. Three lines in room for two put the top half a line above the label: with h = 18 it
  // is (36 - 54) / 2 = -9.
  int h = QFontMetrics(gdi::MakeFont(label_->LabelFont())).height();
  label_->setGeometry(10, 10, 200, 2 * h);
  label_->SetStyle(kLabelCentreImage);
  label_->SetText("a\r\nb\r\nc");
  label_->Render();
  EXPECT_EQ(label_->LastTop(), (2 * h - 3 * h) / 2);
  EXPECT_LT(label_->LastTop(), 0);
}

TEST_F(StyledLabelTest, AutoShrinkStopsAtItsMinimum) {
  label_->setGeometry(10, 10, 40, 8);
  label_->SetAutoShrink(true);
  label_->SetText("a text that never fits into this label at any size");
  // Rendering repeatedly leaves room for a height that falls step by step and shows that it does
  // not fall past the minimum.
  for (int i = 0; i < 20; ++i) label_->Render();
  EXPECT_EQ(label_->ShrinkHeight(), CStyledLabel::kMinShrinkHeight);
  EXPECT_EQ(label_->LabelFont().height, CStyledLabel::kMinShrinkHeight);
}

TEST_F(StyledLabelTest, WindowTextReplacesTheLabelText) {
  label_->SetText("own");
  // Window text and label text are one and the same store, so the later call wins and
  // AppendTextFormat adds to what it left.
  label_->SetWindowText("from the window");
  EXPECT_EQ(label_->Text(), QStringLiteral("from the window"));
  label_->AppendTextFormat("%d", 7);
  EXPECT_EQ(label_->Text(), QStringLiteral("from the window7"));
}

TEST_F(StyledLabelTest, FormattedTextIsCutAt2047Bytes) {
  std::string longer(3000, 'x');
  label_->SetTextFormat("%s", longer.c_str());
  // The text is plain ASCII, so the number of characters equals the number of bytes.
  EXPECT_EQ(label_->Text().size(), 2047);
}

// Stands in as the label's parent and records how often, and where, it was last asked to paint.
class PaintCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;
  QRect last;

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++paints;
    last = e->rect();
  }
};

TEST_F(StyledLabelTest, TransparentLabelMakesTheParentRepaintFirst) {
  PaintCounter parent;
  parent.resize(200, 100);
  auto* label = new CStyledLabel(&parent);
  label->setGeometry(20, 20, 100, 20);
  parent.show();
  QCoreApplication::processEvents();
  label->SetTransparent(true);
  // The count is taken after the first paints and after the switch to transparent. No events are
  // processed from here on, so a higher count means that SetText repainted the parent before
  // returning.
  int before = parent.paints;
  label->SetText("changed");
  EXPECT_GT(parent.paints, before);
  // The rectangle is the label's own, grown by one pixel on each side.
  EXPECT_TRUE(parent.last.intersects(QRect(19, 19, 102, 22))) << parent.last.x() << "," << parent.last.y() << " " << parent.last.width() << "x" << parent.last.height();
}

class DropTest : public StyledLabelTest {
 protected:
  // The image format is given explicitly, so the file is a valid bitmap whatever its name. A
  // refusal in the case below can therefore come only from the name or from the number of files.
  QString Write(const QString& name) {
    QString dir = qEnvironmentVariable("RO730_TEST_TMP", QDir::tempPath());
    QDir().mkpath(dir);
    QString path = QDir(dir).filePath(name);
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    image.save(path, "BMP");
    return path;
  }
};

TEST_F(DropTest, OnlyOneBmpFileChangesTheBackground) {
  QString good = Write("caption.BMP");
  QString other = Write("caption.BMP.txt");
  QString no_dot = Write("caption");
  // The refused drops come first, because once a bitmap is set HasBitmap would stay true and prove
  // nothing about them. Two files are refused even though each would be accepted alone, and the
  // last drop shows that the extension may be in capitals.
  label_->DropFiles({good, good});
  EXPECT_FALSE(label_->HasBitmap());
  label_->DropFiles({other});
  EXPECT_FALSE(label_->HasBitmap());
  label_->DropFiles({no_dot});
  EXPECT_FALSE(label_->HasBitmap());
  label_->DropFiles({good});
  ASSERT_TRUE(label_->HasBitmap());
  EXPECT_EQ(label_->BitmapFile(), good);
  EXPECT_EQ(label_->size(), QSize(200, 24));  // kept
  QImage image = label_->Render();
  EXPECT_EQ(Pixel(image, 0, 0), gdi::MakeColour(10, 200, 30));
  // The source is only 8 x 4, so the same colour in both corners shows that the picture covers the
  // whole label.
  EXPECT_EQ(Pixel(image, 199, 23), gdi::MakeColour(10, 200, 30));
}

TEST_F(DropTest, ABrokenBitmapFileLeavesTheLabelUnchanged) {
  QString dir = qEnvironmentVariable("RO730_TEST_TMP", QDir::tempPath());
  QDir().mkpath(dir);
  QString path = QDir(dir).filePath("broken.bmp");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The data opens with the bitmap signature and a huge file size, but no usable header follows,
  // so loading has to fail after the first two bytes look right.
  f.write("BM\xff\xff\xff\x7f garbage");
  // Closing writes out the buffered bytes before the label reads the file.
  f.close();
  EXPECT_FALSE(label_->SetBitmapFile(path, true));
  EXPECT_FALSE(label_->HasBitmap());
}

TEST_F(StyledLabelTest, RightButtonDragMovesTheLabelOnlyWhenEnabled) {
  // The same drag is sent twice, first with moving disabled, so the second result is due to the
  // setting alone: (10, 10) plus the drag of (20, 10) is (30, 20). The size check shows that this
  // drag moves the label and does not resize it.
  t_Drag(label_, {5, 5}, {25, 15});
  EXPECT_EQ(label_->pos(), QPoint(10, 10));
  label_->EnableMoveResize(true);
  t_Drag(label_, {5, 5}, {25, 15});
  EXPECT_EQ(label_->pos(), QPoint(30, 20));
  EXPECT_EQ(label_->size(), QSize(200, 24));
}

TEST_F(StyledLabelTest, TemplateStylesMapToLabelStyles) {
  EXPECT_EQ(LabelStyleFromTemplate(ui::kCentre), kLabelCentre);
  EXPECT_EQ(LabelStyleFromTemplate(ui::kRight | ui::kCentreImage), kLabelRight | kLabelCentreImage);
  // A template style without a label counterpart adds no bits.
  EXPECT_EQ(LabelStyleFromTemplate(ui::kSunken), 0u);
}

TEST_F(StyledLabelTest, ScreenshotsOfItsLooks) {
  host_.resize(300, 260);
  struct Row {
    const char* name;
    std::function<void(CStyledLabel*)> setup;
  } rows[] = {
      {"styled_label_remote_io", [](CStyledLabel* l) {
         l->SetFont("Arial", 20, 700, true);
         l->SetTextFormat(" SAn (Digital Input) Status ");
         l->SetBkColor(0x7C00, 0xFFFFFF, 1);
         l->SetTextColor(0xFFFFFF);
       }},
      {"styled_label_vertical_embossed", [](CStyledLabel* l) {
         l->SetFont("Arial", 16, 700, true);
         l->SetText(" Servo on/off ");
         l->SetBkColor(0x803000, 0xF0C080, 2);
         l->SetTextColor(0xFFFFFF);
         l->SetEmbossedText(true, true);
       }},
      {"styled_label_wrapped_centred", [](CStyledLabel* l) {
         l->setGeometry(10, 10, 120, 60);
         l->SetStyle(kLabelCentre | kLabelCentreImage);
         l->SetText("A caption that breaks over several lines");
       }},
      {"styled_label_bitmap", [](CStyledLabel* l) {
         QImage image(16, 8, QImage::Format_RGB32);
         // The factors keep the channels within a byte: at most 15 * 16 = 240 and 7 * 32 = 224.
         for (int x = 0; x < 16; ++x)
           for (int y = 0; y < 8; ++y) image.setPixel(x, y, qRgb(x * 16, y * 32, 128));
         l->SetBitmapHandle(image, true);
         l->SetText("on a bitmap");
       }},
  };
  for (const Row& r : rows) {
    auto* l = new CStyledLabel(&host_);
    // The common geometry is set before setup runs, so that a row can replace it, as the wrapped
    // one does.
    l->setGeometry(10, 10, 260, 26);
    r.setup(l);
    testing::Shot(l, r.name);
  }
}

TEST_F(StyledLabelTest, BitmapWithoutKeepSizeSizesTheLabelToIt) {
  QImage image(30, 12, QImage::Format_RGB32);
  image.fill(qRgb(1, 2, 3));
  // Transparency is switched on first so that the last check can show the bitmap switching it off.
  label_->SetTransparent(true);
  ASSERT_TRUE(label_->SetBitmapHandle(image, false));
  // With the keep-size argument false the label takes the picture's size, while its top left
  // corner stays where it was.
  EXPECT_EQ(label_->size(), QSize(30, 12));
  EXPECT_EQ(label_->pos(), QPoint(10, 10));
  EXPECT_EQ(Pixel(label_->Render(), 5, 5), gdi::MakeColour(1, 2, 3));
  EXPECT_FALSE(label_->IsTransparent());  // a bitmap clears the transparent look
}

}  // namespace
}  // namespace ro730::widgets
