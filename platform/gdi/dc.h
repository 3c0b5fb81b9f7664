// A device context: the drawing surface the owner-drawn controls paint into. It draws on a 32-bit
// QImage (a raster surface), so raster operations, XOR focus rectangles and pixel reads are exact.
//
// Ownership: the Dc does not own its image; the image must outlive the Dc. Drawing state (pen, brush,
// font, text and background colours, background mode, current position) starts as in a fresh window
// DC: black 1-pixel pen, white brush, dialog font, black text on a white background, opaque mode.
#pragma once

#include <memory>

#include <QImage>
#include <QPainter>
#include <QString>

#include "platform/gdi/colour.h"
#include "platform/gdi/dib_section.h"
#include "platform/gdi/font.h"
#include "platform/gdi/rect.h"

namespace ro730::gdi {

// Raster operations for BitBlt, named by what they compute on each colour bit.
enum class Rop {
  kCopy,         // dest := src
  kAnd,          // dest := src & dest
  kOr,           // dest := src | dest
  kXor,          // dest := src ^ dest
  kInvert,       // dest := ~dest (the source is not read)
  kNotCopy,      // dest := ~src
  kBlack,        // dest := 0
  kWhite,        // dest := all ones
};

enum class PenStyle { kSolid, kDash, kDot, kNull };
enum class BkMode { kTransparent, kOpaque };
enum class GradientDirection { kHorizontal, kVertical };

// DrawText flags; combine with |.
enum TextFlags : unsigned {
  kTextLeft = 0x0,
  kTextCenter = 0x1,
  kTextRight = 0x2,
  kTextTop = 0x0,
  kTextVCenter = 0x4,
  kTextBottom = 0x8,
  kTextWordBreak = 0x10,
  kTextSingleLine = 0x20,
  kTextNoPrefix = 0x800,
  kTextCalcRect = 0x400,
  kTextEndEllipsis = 0x8000,
  kTextPathEllipsis = 0x4000,
  kTextWordEllipsis = 0x40000,
};

// A mask of `image`: white (0xFFFFFF) where the pixel is `key`, black elsewhere; for the AND-then-OR
// pair of blits (AND the mask, then OR the image with its key pixels made black, see KeyToBlack).
QImage MakeMask(const QImage& image, Colour key);
// `image` with its `key` pixels set to black.
QImage KeyToBlack(const QImage& image, Colour key);

class Dc {
 public:
  // Draws on `*target`, converting it to 32 bits first when it has another format.
  explicit Dc(QImage* target);
  // Draws on a 32-bit DIB section. An 8-bit one is left unchanged: the Dc then draws on its own 32-bit
  // copy of it (palette applied), which Image() gives; set palette indices on the DIB itself.
  explicit Dc(DibSection* target);
  ~Dc();

  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;

  int Width() const { return image_->width(); }
  int Height() const { return image_->height(); }
  const QImage& Image() const { return *image_; }

  // Moves the origin of all later coordinates (the way a child's DC sits inside its parent).
  void SetOrigin(int x, int y);

  // --- drawing state ---
  void SetPen(PenStyle style, int width, Colour colour);
  void SetBrush(Colour colour);
  void SetNullBrush();
  void SetFont(const FontSpec& font);
  const FontSpec& Font() const { return font_; }
  Colour SetTextColour(Colour colour);  // each setter returns the previous value
  Colour SetBkColour(Colour colour);
  BkMode SetBkMode(BkMode mode);
  Colour TextColour() const { return text_colour_; }
  Colour BkColour() const { return bk_colour_; }

  // --- fills and lines ---
  void FillSolidRect(const Rect& rect, Colour colour);
  void FrameRect(const Rect& rect, Colour colour);                   // 1-pixel frame inside rect
  void Draw3dRect(const Rect& rect, Colour top_left, Colour bottom_right);
  void Rectangle(const Rect& rect);  // pen outline, brush inside
  void Ellipse(const Rect& rect);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);         // the end pixel is not drawn
  void SetPixel(int x, int y, Colour colour);
  Colour GetPixel(int x, int y) const;  // outside the surface: 0xFFFFFFFF
  // Each row (vertical) or column (horizontal) in one colour, from `from` at the first to `to` at the
  // last row or column, channels interpolated linearly and truncated.
  void GradientFill(const Rect& rect, Colour from, Colour to, GradientDirection direction);

  // --- text ---
  // Draws `text` in `rect` with `flags` in the current font and text colour (background filled in
  // opaque mode). Returns the height of the text. With kTextCalcRect nothing is drawn and `rect` is
  // set to the space the text needs (its width is kept with kTextWordBreak).
  int DrawText(const QString& text, Rect& rect, unsigned flags);
  int TextWidth(const QString& text) const;

  // A dotted rectangle drawn by XOR-ing every other pixel of its edge; drawing it twice restores the
  // pixels.
  void DrawFocusRect(const Rect& rect);

  // --- images ---
  // Combines the w x h block of `source` at (sx, sy) with this surface at (x, y) by `rop`. Only the part
  // inside both surfaces is touched.
  void BitBlt(int x, int y, int w, int h, const QImage& source, int sx, int sy, Rop rop);
  void BitBlt(int x, int y, int w, int h, const Dc& source, int sx, int sy, Rop rop);
  void DrawImage(int x, int y, const QImage& image);
  // Copies `image` to (x, y) leaving out every pixel of colour `key` (the magenta-keyed bitmaps).
  void TransparentBlt(int x, int y, const QImage& image, Colour key);
  // Draws a DIB section with its palette applied (8-bit) or as it is (32-bit).
  void DrawDib(int x, int y, const DibSection& dib);
  // Draws `image` embossed, the way disabled images appear: every pixel of the image that is not
  // `background` is set in the highlight colour at (+1, +1), then in the shadow colour at (0, 0).
  void DrawDisabled(int x, int y, const QImage& image, Colour background = 0xFFFFFF);
  // Draws `text` embossed in the same two colours, for disabled captions.
  void DrawDisabledText(const QString& text, Rect rect, unsigned flags);

 private:
  QPainter& Painter();
  void EndPainter();
  QRgb* Row(int y) { return reinterpret_cast<QRgb*>(image_->scanLine(y)); }

  QImage own_;  // the copy an 8-bit DIB section is drawn on
  QImage* image_;
  std::unique_ptr<QPainter> painter_;
  int ox_ = 0;
  int oy_ = 0;
  PenStyle pen_style_ = PenStyle::kSolid;
  int pen_width_ = 1;
  Colour pen_colour_ = 0;
  bool null_brush_ = false;
  Colour brush_colour_ = 0xFFFFFF;
  FontSpec font_;
  Colour text_colour_ = 0;
  Colour bk_colour_ = 0xFFFFFF;
  BkMode bk_mode_ = BkMode::kOpaque;
  int cx_ = 0;
  int cy_ = 0;
};

}  // namespace ro730::gdi
