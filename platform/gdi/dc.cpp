/*
 * Offers GDI-style drawing on a 32-bit image in two ways: direct writes to pixel rows, and a
 * QPainter opened on demand for ellipses, slanted or styled lines, text and images. Direct writers
 * call EndPainter first, so that no painter is active on the image while its rows change. The
 * origin is added once on either path: by the painter's translation, or by FillSolidRect, BitBlt
 * and the other functions that touch rows. Functions built on FillSolidRect therefore pass their
 * coordinates on unshifted and get clipping with it.
 */
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <QFontMetrics>

#include "platform/gdi/system_colours.h"

namespace ro730::gdi {
namespace {

constexpr QRgb kRgbMask = 0x00FFFFFFu;

QRgb Combine(QRgb src, QRgb dst, Rop rop) {
  QRgb v = 0;
  switch (rop) {
    case Rop::kCopy: v = src; break;
    case Rop::kAnd: v = src & dst; break;
    case Rop::kOr: v = src | dst; break;
    case Rop::kXor: v = src ^ dst; break;
    case Rop::kInvert: v = ~dst; break;
    case Rop::kNotCopy: v = ~src; break;
    case Rop::kBlack: v = 0; break;
    case Rop::kWhite: v = kRgbMask; break;
  }
  // The alpha byte is forced to opaque, since the operations would otherwise combine it too. White
  // XOR 0xFFFF0000 gives 0xFF00FFFF.
  return 0xFF000000u | (v & kRgbMask);
}

// Only these layouts let a scan line be read directly as an array of QRgb.
bool IsRaster32(const QImage& image) {
  return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
}

}  // namespace

// White marks the key colour and black everything else. ANDing this mask onto a target clears the
// shape and keeps its surroundings; ORing the result of KeyToBlack on top then fills the shape in.
QImage MakeMask(const QImage& image, Colour key) {
  QImage in = image.convertToFormat(QImage::Format_RGB32);
  QImage mask(in.size(), QImage::Format_RGB32);
  const QRgb k = ToRgb32(key);
  for (int y = 0; y < in.height(); ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(in.constScanLine(y));
    QRgb* dst = reinterpret_cast<QRgb*>(mask.scanLine(y));
    // The top byte of an RGB32 pixel carries no meaning, so it is set before comparing with the
    // opaque key.
    for (int x = 0; x < in.width(); ++x) dst[x] = (src[x] | 0xFF000000u) == k ? 0xFFFFFFFFu : 0xFF000000u;
  }
  return mask;
}

QImage KeyToBlack(const QImage& image, Colour key) {
  QImage out = image.convertToFormat(QImage::Format_RGB32);
  const QRgb k = ToRgb32(key);
  for (int y = 0; y < out.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((row[x] | 0xFF000000u) == k) row[x] = 0xFF000000u;
  }
  return out;
}

Dc::Dc(QImage* target) : image_(target) {
  // The caller's own image is replaced by the converted one, so its format can change.
  if (!IsRaster32(*image_)) *image_ = image_->convertToFormat(QImage::Format_RGB32);
}

Dc::Dc(DibSection* target) : image_(&target->Image()) {
  if (target->BitsPerPixel() != 32) {
    // Sections of another depth are drawn through own_. An invalid section gets a single pixel, so
    // that image_ has something to point to.
    own_ = target->IsValid() ? target->ToImage() : QImage(1, 1, QImage::Format_RGB32);
    image_ = &own_;
  }
}

Dc::~Dc() { EndPainter(); }

QPainter& Dc::Painter() {
  // The painter stays open between calls, so settings such as the render hint or the clip carry
  // over to the next user.
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(image_);
    painter_->translate(ox_, oy_);
  }
  return *painter_;
}

void Dc::EndPainter() { painter_.reset(); }

void Dc::SetOrigin(int x, int y) {
  // The translation is applied only when a painter is created, so an open one would keep the old
  // origin.
  EndPainter();
  ox_ = x;
  oy_ = y;
}

void Dc::SetPen(PenStyle style, int width, Colour colour) {
  pen_style_ = style;
  // A width of 0 or less counts as 1, which the one-pixel test in LineTo relies on.
  pen_width_ = std::max(1, width);
  pen_colour_ = colour;
}
void Dc::SetBrush(Colour colour) {
  null_brush_ = false;
  brush_colour_ = colour;
}
void Dc::SetNullBrush() { null_brush_ = true; }
void Dc::SetFont(const FontSpec& font) { font_ = font; }
// These three return the previous value so that a caller can restore it, as DrawDisabledText does.
Colour Dc::SetTextColour(Colour colour) { return std::exchange(text_colour_, colour); }
Colour Dc::SetBkColour(Colour colour) { return std::exchange(bk_colour_, colour); }
BkMode Dc::SetBkMode(BkMode mode) { return std::exchange(bk_mode_, mode); }

void Dc::FillSolidRect(const Rect& rect, Colour colour) {
  // Right and bottom are exclusive: {2, 3, 5, 4} covers pixels 2, 3 and 4 of row 3. Clipping comes
  // before any row is touched, so parts outside the image are dropped.
  Rect clip = rect.Offset(ox_, oy_).Intersect({0, 0, Width(), Height()});
  if (clip.IsEmpty()) return;
  EndPainter();
  QRgb v = ToRgb32(colour);
  for (int y = clip.top; y < clip.bottom; ++y) std::fill(Row(y) + clip.left, Row(y) + clip.right, v);
}

void Dc::FrameRect(const Rect& r, Colour colour) {
  if (r.IsEmpty()) return;
  FillSolidRect({r.left, r.top, r.right, r.top + 1}, colour);
  FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, colour);
  FillSolidRect({r.left, r.top, r.left + 1, r.bottom}, colour);
  FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, colour);
}

// The top and left edges stop one pixel early, so the top right and bottom left corners take the
// bottom_right colour.
void Dc::Draw3dRect(const Rect& r, Colour top_left, Colour bottom_right) {
  if (r.IsEmpty()) return;
  FillSolidRect({r.left, r.top, r.right - 1, r.top + 1}, top_left);
  FillSolidRect({r.left, r.top, r.left + 1, r.bottom - 1}, top_left);
  FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, bottom_right);
  FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
}

void Dc::Rectangle(const Rect& r) {
  if (r.IsEmpty()) return;
  if (!null_brush_) FillSolidRect(r, brush_colour_);
  if (pen_style_ == PenStyle::kNull) return;
  // A wide pen grows inwards as nested one-pixel frames and stops when no rectangle is left, so
  // nothing is painted outside r.
  for (int i = 0; i < pen_width_ && !r.Deflated(i, i).IsEmpty(); ++i) FrameRect(r.Deflated(i, i), pen_colour_);
}

void Dc::Ellipse(const Rect& r) {
  QPainter& p = Painter();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(pen_style_ == PenStyle::kNull ? QPen(Qt::NoPen) : QPen(ToQColor(pen_colour_), pen_width_));
  p.setBrush(null_brush_ ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush_colour_)));
  // The half-pixel inset centres a one-pixel outline on the edge pixels and keeps it inside r.
  p.drawEllipse(QRectF(r.left + 0.5, r.top + 0.5, r.Width() - 1.0, r.Height() - 1.0));
}

void Dc::MoveTo(int x, int y) {
  cx_ = x;
  cy_ = y;
}

void Dc::LineTo(int x, int y) {
  if (pen_style_ != PenStyle::kNull) {
    if (pen_width_ == 1 && pen_style_ == PenStyle::kSolid && (x == cx_ || y == cy_)) {
      // Straight lines pixel-exact, the end pixel left out.
      if (x == cx_) {
        int a = std::min(cy_, y), b = std::max(cy_, y);
        // Going up, the start lies at the high end. From y 5 to 2 the range 2..5 becomes 3..6,
        // which paints 3, 4 and 5 and leaves out 2.
        if (y < cy_) ++a, ++b;
        FillSolidRect({x, a, x + 1, b}, pen_colour_);
      } else {
        int a = std::min(cx_, x), b = std::max(cx_, x);
        if (x < cx_) ++a, ++b;
        FillSolidRect({a, y, b, y + 1}, pen_colour_);
      }
    } else {
      QPainter& p = Painter();
      p.setRenderHint(QPainter::Antialiasing, false);
      QPen pen(ToQColor(pen_colour_), pen_width_);
      pen.setStyle(pen_style_ == PenStyle::kDash ? Qt::DashLine
                   : pen_style_ == PenStyle::kDot ? Qt::DotLine
                                                  : Qt::SolidLine);
      p.setPen(pen);
      p.drawLine(cx_, cy_, x, y);
    }
  }
  // The position moves even with a null pen, so the next line starts at the right place.
  cx_ = x;
  cy_ = y;
}

void Dc::SetPixel(int x, int y, Colour colour) { FillSolidRect({x, y, x + 1, y + 1}, colour); }

Colour Dc::GetPixel(int x, int y) const {
  x += ox_;
  y += oy_;
  // The top byte of a colour made by MakeColour is 0, so this value cannot be mistaken for a
  // pixel's colour.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0xFFFFFFFFu;
  return FromRgb32(reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x]);
}

void Dc::GradientFill(const Rect& rect, Colour from, Colour to, GradientDirection direction) {
  if (rect.IsEmpty()) return;
  bool horizontal = direction == GradientDirection::kHorizontal;
  int steps = horizontal ? rect.Width() : rect.Height();
  // Dividing by steps - 1 makes the last strip exactly the end colour: 0 to 255 in 6 steps gives
  // 0, 51, 102, 153, 204, 255. A single strip takes the start colour, which also avoids dividing
  // by 0.
  auto mix = [&](int a, int b, int i) { return steps <= 1 ? a : a + (b - a) * i / (steps - 1); };
  for (int i = 0; i < steps; ++i) {
    Colour c = MakeColour(mix(RedOf(from), RedOf(to), i), mix(GreenOf(from), GreenOf(to), i),
                          mix(BlueOf(from), BlueOf(to), i));
    if (horizontal) {
      FillSolidRect({rect.left + i, rect.top, rect.left + i + 1, rect.bottom}, c);
    } else {
      FillSolidRect({rect.left, rect.top + i, rect.right, rect.top + i + 1}, c);
    }
  }
}

int Dc::TextWidth(const QString& text) const { return QFontMetrics(MakeFont(font_)).horizontalAdvance(text); }

int Dc::DrawText(const QString& input, Rect& rect, unsigned flags) {
  QFont font = MakeFont(font_);
  QFontMetrics fm(font);
  QString text = input;
  int qflags = 0;
  if (flags & kTextCenter) qflags |= Qt::AlignHCenter;
  else if (flags & kTextRight) qflags |= Qt::AlignRight;
  else qflags |= Qt::AlignLeft;
  if (flags & kTextVCenter) qflags |= Qt::AlignVCenter;
  else if (flags & kTextBottom) qflags |= Qt::AlignBottom;
  else qflags |= Qt::AlignTop;
  // Text without the word-break flag is treated as one line, even if the single-line flag is
  // missing.
  bool single = (flags & kTextSingleLine) || !(flags & kTextWordBreak);
  if (single) qflags |= Qt::TextSingleLine;
  else qflags |= Qt::TextWordWrap;
  if (!(flags & kTextNoPrefix)) qflags |= Qt::TextShowMnemonic;
  if (flags & (kTextEndEllipsis | kTextWordEllipsis | kTextPathEllipsis)) {
    Qt::TextElideMode mode = (flags & kTextPathEllipsis) ? Qt::ElideMiddle : Qt::ElideRight;
    text = fm.elidedText(text, mode, std::max(0, rect.Width()), single ? Qt::TextSingleLine : 0);
  }
  // Measuring draws nothing and changes the caller's rect. A single line sets both width and
  // height; wrapped text keeps the width as its limit and sets only the height.
  if (flags & kTextCalcRect) {
    QRect bound = single ? fm.boundingRect(QRect(0, 0, 100000, 100000), qflags & ~Qt::AlignVertical_Mask & ~Qt::AlignHorizontal_Mask, text)
                         : fm.boundingRect(QRect(0, 0, std::max(1, rect.Width()), 100000), Qt::TextWordWrap | (qflags & Qt::TextShowMnemonic), text);
    if (single) rect.right = rect.left + bound.width();
    rect.bottom = rect.top + bound.height();
    return bound.height();
  }
  QRect area = rect.ToQRect();
  // Measured so that opaque mode fills only the box behind the text, not the whole rectangle.
  QRect used = fm.boundingRect(area, qflags, text);
  QPainter& p = Painter();
  p.setFont(font);
  if (bk_mode_ == BkMode::kOpaque) p.fillRect(used.intersected(area), ToQColor(bk_colour_));
  p.setPen(ToQColor(text_colour_));
  p.setClipRect(area);
  p.drawText(area, qflags, text);
  // The painter is reused, so a clip left on would cut off later drawing.
  p.setClipping(false);
  return used.height();
}

void Dc::DrawFocusRect(const Rect& rect) {
  Rect r = rect.Offset(ox_, oy_);
  if (r.IsEmpty()) return;
  EndPainter();
  auto flip = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    // Flipping the colour bits makes a second call with the same rectangle restore the picture;
    // alpha is not touched.
    Row(y)[x] ^= kRgbMask;
  };
  // Every other pixel along the edge, walking round once so no pixel is touched twice.
  for (int x = r.left; x < r.right; x += 2) flip(x, r.top);
  // The start is shifted so that the dots continue the same chequered pattern on all sides. With a
  // height of 10 the bottom row is 9 below the top, an odd distance, so it starts one pixel
  // further right.
  if (r.Height() > 1)
    for (int x = r.left + ((r.Height() - 1) & 1); x < r.right; x += 2) flip(x, r.bottom - 1);
  for (int y = r.top + 2; y < r.bottom - 1; y += 2) flip(r.left, y);
  if (r.Width() > 1)
    for (int y = r.top + 2 - ((r.Width() - 1) & 1); y < r.bottom - 1; y += 2)
      if (y > r.top) flip(r.right - 1, y);
}

void Dc::BitBlt(int x, int y, int w, int h, const QImage& source_in, int sx, int sy, Rop rop) {
  if (w <= 0 || h <= 0) return;
  EndPainter();
  QImage converted;
  const QImage* source = &source_in;
  // Three of the operations ignore the source, so it is neither converted nor checked for them,
  // and they fill the whole target rectangle.
  if (rop != Rop::kInvert && rop != Rop::kBlack && rop != Rop::kWhite && !IsRaster32(source_in)) {
    converted = source_in.convertToFormat(QImage::Format_RGB32);
    source = &converted;
  }
  x += ox_;
  y += oy_;
  for (int row = 0; row < h; ++row) {
    int dy = y + row, syy = sy + row;
    if (dy < 0 || dy >= Height()) continue;
    bool src_row = syy >= 0 && syy < source->height();
    for (int col = 0; col < w; ++col) {
      int dx = x + col, sxx = sx + col;
      if (dx < 0 || dx >= Width()) continue;
      QRgb s = 0;
      bool needs_source = rop != Rop::kInvert && rop != Rop::kBlack && rop != Rop::kWhite;
      if (needs_source) {
        // Pixels that would come from outside the source leave the target as it was.
        if (!src_row || sxx < 0 || sxx >= source->width()) continue;
        s = reinterpret_cast<const QRgb*>(source->constScanLine(syy))[sxx];
      }
      Row(dy)[dx] = Combine(s, Row(dy)[dx], rop);
    }
  }
}

void Dc::BitBlt(int x, int y, int w, int h, const Dc& source, int sx, int sy, Rop rop) {
  // The source's origin is added here, so sx and sy count in that Dc's own coordinates, just as x
  // and y do in this one.
  BitBlt(x, y, w, h, source.Image(), sx + source.ox_, sy + source.oy_, rop);
}

void Dc::DrawImage(int x, int y, const QImage& image) {
  Painter().drawImage(x, y, image);
}

void Dc::TransparentBlt(int x, int y, const QImage& image, Colour key) {
  QImage in = image.convertToFormat(QImage::Format_RGB32);
  const QRgb k = ToRgb32(key);
  for (int row = 0; row < in.height(); ++row) {
    const QRgb* src = reinterpret_cast<const QRgb*>(in.constScanLine(row));
    for (int col = 0; col < in.width(); ++col) {
      if ((src[col] | 0xFF000000u) == k) continue;
      // Going through SetPixel adds the origin and the clipping, so the image may hang over any
      // edge.
      SetPixel(x + col, y + row, FromRgb32(src[col]));
    }
  }
}

void Dc::DrawDib(int x, int y, const DibSection& dib) {
  if (!dib.IsValid()) return;
  QImage image = dib.ToImage();
  BitBlt(x, y, image.width(), image.height(), image, 0, 0, Rop::kCopy);
}

void Dc::DrawDisabled(int x, int y, const QImage& image_in, Colour background) {
  QImage image = image_in.convertToFormat(QImage::Format_ARGB32);
  QRgb bg = ToRgb32(background);
  auto pass = [&](int dx, int dy, Colour colour) {
    for (int row = 0; row < image.height(); ++row) {
      const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
      for (int col = 0; col < image.width(); ++col) {
        QRgb p = line[col];
        // Pixels that are mostly transparent or have the background colour are not part of the
        // shape and stay unpainted.
        if (qAlpha(p) < 128 || (p | 0xFF000000u) == bg) continue;
        SetPixel(x + col + dx, y + row + dy, colour);
      }
    }
  };
  // The highlight goes first, one pixel down and right; the shadow pass then covers the overlap,
  // which gives the engraved look.
  pass(1, 1, SysColour(kColourButtonHighlight));
  pass(0, 0, SysColour(kColourButtonShadow));
}

void Dc::DrawDisabledText(const QString& text, Rect rect, unsigned flags) {
  // In opaque mode the second DrawText would fill its background over the highlight drawn by the
  // first.
  BkMode mode = SetBkMode(BkMode::kTransparent);
  Colour colour = SetTextColour(SysColour(kColourButtonHighlight));
  // A separate copy, because DrawText can change the rect it is given; the caller's rect is passed
  // by value and stays as it was.
  Rect shifted = rect.Offset(1, 1);
  DrawText(text, shifted, flags);
  SetTextColour(SysColour(kColourButtonShadow));
  DrawText(text, rect, flags);
  SetTextColour(colour);
  SetBkMode(mode);
}

}  // namespace ro730::gdi
