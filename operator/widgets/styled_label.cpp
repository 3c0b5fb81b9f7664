/*
 * Draws a label with its own background, bitmap and text, and lets the mouse move, resize or drop
 * a bitmap on it. The setters store state that Paint uses: it lays down the bitmap, or else the
 * parent's background, a gradient or a solid colour, and then draws the text lines over it. Paint
 * also changes state: a bitmap turns transparency off, and auto-shrink reduces the font. The text
 * may come from SetText or from the window text, so SyncWindowText runs before text_ is used.
 */
#include "operator/widgets/styled_label.h"

#include <cstdarg>
#include <cstdio>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QMouseEvent>
#include <QMimeData>
#include <QUrl>

#include "operator/widgets/memory_dc.h"
#include "operator/widgets/word_wrap.h"
#include "platform/gdi/system_colours.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/resources.h"

namespace ro730::widgets {
namespace {

constexpr int kFormatBuffer = 2048;
constexpr int kMaxBitmapSide = 8192;

QString Format(const char* format, va_list args) {
  char buffer[kFormatBuffer];
  // Longer text is cut to 2047 bytes and still returns a positive count, so only a negative result
  // means failure.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return {};
  return QString::fromUtf8(buffer);
}

gdi::FontSpec DescriptionOf(const QFont& font) {
  gdi::FontSpec desc;
  desc.face = font.family();
  // QFont reports a pixel size of -1 when it was set in points; the point size is converted then,
  // taken as at least 1.
  desc.height = -(font.pixelSize() > 0 ? font.pixelSize() : gdi::PointsToPixels(std::max(1, font.pointSize())));
  desc.weight = font.weight();
  desc.italic = font.italic();
  desc.underline = font.underline();
  return desc;
}

}  // namespace

unsigned LabelStyleFromTemplate(unsigned template_style) {
  unsigned style = 0;
  if (template_style & ui::kCentre) style |= kLabelCentre;
  if (template_style & ui::kRight) style |= kLabelRight;
  if (template_style & ui::kCentreImage) style |= kLabelCentreImage;
  return style;
}

CStyledLabel::CStyledLabel(QWidget* parent)
    : ui::OwnerDrawControl(parent),
      text_colour_(gdi::SysColour(gdi::kColourWindowText)),
      bk_colour_(gdi::SysColour(gdi::kColourButtonFace)),
      gradient_end_(bk_colour_),
      gradient_(LoadGradientRoutine()) {
  setFocusPolicy(Qt::NoFocus);
  setAcceptDrops(true);
  font_ = DescriptionOf(font());
}

CStyledLabel::~CStyledLabel() = default;

void CStyledLabel::SetStyle(unsigned style) {
  style_ = style;
  update();
}

void CStyledLabel::SyncWindowText() {
  // Only a window text that changed since the last look replaces text_, so text from SetText
  // survives later paints.
  if (GetWindowText() != seen_window_text_) {
    seen_window_text_ = GetWindowText();
    text_ = seen_window_text_;
  }
}

QString CStyledLabel::Text() {
  SyncWindowText();
  return text_;
}

void CStyledLabel::SetText(const QString& text) {
  // Marks a pending window text as seen; otherwise the next paint would put it over the text set
  // here.
  SyncWindowText();
  text_ = text;
  if (!transparent_ || !parentWidget()) {
    update();
    return;
  }
  // A transparent label shows its parent's background, so the parent is redrawn beneath it, with
  // one pixel to spare on each side.
  QRect area = geometry().adjusted(-1, -1, 1, 1);
  parentWidget()->repaint(area);
  update();
}

void CStyledLabel::SetTextFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  QString text = Format(format, args);
  va_end(args);
  SetText(text);
}

void CStyledLabel::AppendTextFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  QString text = Format(format, args);
  va_end(args);
  // Text() syncs first, so a window text set in the meantime is extended and not lost.
  SetText(Text() + text);
}

void CStyledLabel::SetTextColor(gdi::Colour colour) {
  text_colour_ = colour;
  update();
}

void CStyledLabel::SetBkColor(gdi::Colour colour, gdi::Colour gradient_end, int mode) {
  bk_colour_ = colour;
  gradient_end_ = gradient_end;
  gradient_mode_ = mode;
  update();
}

void CStyledLabel::SetTransparent(bool on) {
  transparent_ = on;
  update();
}

void CStyledLabel::SetFont(const QString& face, int height, int weight, bool repaint) {
  gdi::FontSpec desc;
  desc.face = face;
  desc.height = height;
  desc.weight = weight;
  SetLogFont(&desc, repaint);
}

void CStyledLabel::SetLogFont(const gdi::FontSpec* font, bool repaint) {
  if (!font) return;
  font_ = *font;
  if (repaint) update();
}

void CStyledLabel::SetFontFrom(const QFont& font, bool repaint) {
  gdi::FontSpec desc = DescriptionOf(font);
  SetLogFont(&desc, repaint);
}

void CStyledLabel::SetEmbossedText(bool on, bool down_right) {
  embossed_ = on;
  emboss_down_right_ = down_right;
  update();
}

void CStyledLabel::SetAutoShrink(bool on) { auto_shrink_ = on; }

void CStyledLabel::EnableMoveResize(bool on) {
  move_resize_ = on;
  if (!on) tracking_ = Track::kNone;
}

void CStyledLabel::OnMousePress(QPoint at, Qt::MouseButton button) {
  if (button != Qt::RightButton || !move_resize_ || !parentWidget()) return;
  // Ctrl is read at the press only; pressing or releasing it during the drag does not change the
  // mode.
  tracking_ = (QApplication::keyboardModifiers() & Qt::ControlModifier) ? Track::kResize : Track::kMove;
  // Kept in the parent's coordinates, because the label's own move along with it during the drag.
  track_start_ = mapToParent(at);
  track_rect_ = geometry();
}

void CStyledLabel::mouseMoveEvent(QMouseEvent* event) {
  ui::OwnerDrawControl::mouseMoveEvent(event);
  // The held buttons are checked too, so the label does not follow the mouse if the release never
  // arrived here.
  if (tracking_ == Track::kNone || !(event->buttons() & Qt::RightButton)) return;
  QPoint now = mapToParent(event->position().toPoint());
  if (tracking_ == Track::kMove) {
    // Each move is computed from the start of the drag, so errors do not add up: a label at (100,
    // 50), pressed at (110, 60) with the mouse now at (130, 65), goes to (120, 55).
    move(track_rect_.topLeft() + (now - track_start_));
  } else {
    // The rubber band from the top-left corner, normalised.
    setGeometry(QRect(track_rect_.topLeft(), now).normalized());
  }
  update();
}

void CStyledLabel::OnMouseRelease(QPoint, Qt::MouseButton button, bool) {
  if (button == Qt::RightButton) tracking_ = Track::kNone;
}

bool CStyledLabel::SetBitmapResource(int id, bool keep_size) {
  QImage image = ui::LoadBitmap(id);
  // A failed load returns before any field changes, so the previous picture and its source stay.
  if (image.isNull()) return false;
  bitmap_file_.clear();
  transparent_ = false;
  bool done = SetBitmapHandle(image, keep_size);
  bitmap_id_ = id;
  return done;
}

bool CStyledLabel::SetBitmapFile(const QString& path, bool keep_size) {
  // The file may come from anywhere (a drop): the reader checks the header, and sizes are bounded.
  QImageReader reader(path, "BMP");
  QSize size = reader.size();
  // Tested before read(), so no pixels are decoded for a picture above the limit; a side of
  // exactly 8192 passes.
  if (!size.isValid() || size.width() > kMaxBitmapSide || size.height() > kMaxBitmapSide) return false;
  QImage image = reader.read();
  if (image.isNull()) return false;
  bool done = SetBitmapHandle(image, keep_size);
  // The source is either an id or a path: a file sets the id to -1, and a resource clears the
  // path.
  bitmap_id_ = -1;
  bitmap_file_ = path;
  return done;
}

bool CStyledLabel::SetBitmapHandle(const QImage& bitmap, bool keep_size) {
  if (bitmap.isNull()) return false;
  has_bitmap_ = true;
  // RGB32 has no alpha channel, so the picture covers the background fully. The source fields
  // bitmap_id_ and bitmap_file_ are left to the callers.
  bitmap_ = bitmap.convertToFormat(QImage::Format_RGB32);
  if (!keep_size) resize(bitmap_.size());
  update();
  return true;
}

void CStyledLabel::DropFiles(const QStringList& paths) {
  if (paths.size() != 1) return;
  const QString& path = paths.front();
  QString name = QFileInfo(path).fileName();
  int dot = name.lastIndexOf(QLatin1Char('.'));
  // The last dot counts, so "a.b.BMP" passes, while a name without a dot is refused.
  if (dot < 0) return;
  if (name.mid(dot).compare(QLatin1String(".bmp"), Qt::CaseInsensitive) != 0) return;
  SetBitmapFile(path, true);
}

void CStyledLabel::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CStyledLabel::dropEvent(QDropEvent* event) {
  QStringList paths;
  // A URL that is not a local file still adds an empty entry, so a file dropped together with a
  // web link makes two paths, and DropFiles ignores both.
  for (const QUrl& url : event->mimeData()->urls()) paths << (url.isLocalFile() ? url.toLocalFile() : QString());
  DropFiles(paths);
  event->acceptProposedAction();
}

void CStyledLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // Paint draws with font_ alone, so a new widget font replaces whatever SetFont or SetLogFont
    // stored.
    font_ = DescriptionOf(font());
    update();
  }
  ui::OwnerDrawControl::changeEvent(event);
}

void CStyledLabel::resizeEvent(QResizeEvent* event) {
  update();
  ui::OwnerDrawControl::resizeEvent(event);
}

unsigned CStyledLabel::DrawFlags() const {
  unsigned flags = 0;
  if (style_ & kLabelRight) flags |= gdi::kTextRight;
  if (style_ & kLabelCentre) flags |= gdi::kTextCenter;
  if (style_ & kLabelNoPrefix) flags |= gdi::kTextNoPrefix;
  if (style_ & kLabelWordEllipsis) flags |= gdi::kTextWordEllipsis;
  if (style_ & kLabelEndEllipsis) flags |= gdi::kTextEndEllipsis;
  if (style_ & kLabelPathEllipsis) flags |= gdi::kTextPathEllipsis;
  if (text_.contains(QLatin1Char('\t'))) flags |= 0x40;  // expand tabs
  return flags;
}

void CStyledLabel::Paint(gdi::Dc& target, const gdi::Rect& item) {
  SyncWindowText();
  if (transparent_ && parentWidget()) {
    QImage behind(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    behind.fill(gdi::ToRgb32(gdi::SysColour(gdi::kColourButtonFace)));
    // Renders only the parent's background, without its children, for the area behind the label.
    // It must reach the target before the CMemoryDC below is created, which copies the target as
    // its starting content.
    parentWidget()->render(&behind, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    target.DrawImage(0, 0, behind);
  }
  // Set before the CMemoryDC is created, which takes over this colour and fills with it when
  // nothing is copied.
  target.SetBkColour(bk_colour_);
  {
    CMemoryDC mem(&target, &item, transparent_, MemoryDcForm::kFromOrigin);
    gdi::Dc& dc = mem.Dc();
    if (has_bitmap_) {
      // Leaves out the last column and row, so a 100 x 50 bitmap is stretched from 99 x 49; the
      // max keeps at least one pixel.
      QImage source = bitmap_.copy(0, 0, std::max(1, bitmap_.width() - 1), std::max(1, bitmap_.height() - 1));
      dc.DrawImage(item.left, item.top,
                   source.scaled(std::max(1, item.Width()), std::max(1, item.Height()), Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation));
      // From now on SetText updates only the label and no longer repaints the parent.
      transparent_ = false;
    } else if (!transparent_) {
      // If no gradient routine was loaded, the solid colour is used even when a gradient mode is
      // set.
      if (gradient_mode_ != kGradientNone && gradient_) {
        gradient_(dc, item, bk_colour_, gradient_end_,
                  gradient_mode_ == kGradientHorizontal ? gdi::GradientDirection::kHorizontal
                                                        : gdi::GradientDirection::kVertical);
      } else {
        dc.FillSolidRect(item, bk_colour_);
      }
    }
    // Selected before wrapping, because WrapLines measures the text through this context.
    dc.SetFont(font_);
    dc.SetTextColour(text_colour_);
    dc.SetBkMode(gdi::BkMode::kTransparent);
    std::vector<QString> lines;
    if (word_wrap_) {
      lines = WrapLines(text_, item.Width(), [&dc](const QString& s) { return dc.TextWidth(s); });
    } else {
      lines = {text_};
    }
    int char_height = QFontMetrics(gdi::MakeFont(font_)).height();
    int free = item.Height() - char_height * static_cast<int>(lines.size());
    int top = item.top;
    // An item 60 high with two lines of 16 has 28 free, so the text starts at 14. Text taller than
    // the item gives a negative top and is cut at both ends.
    if (style_ & kLabelCentreImage) top = free / 2;
    // Each paint takes one step and asks for another, so the text shrinks over successive paints
    // until it fits or reaches the minimum. The current paint goes on with the font and line
    // height already measured.
    if (auto_shrink_ && free < 0 && shrink_height_ > kMinShrinkHeight) {
      --shrink_height_;
      gdi::FontSpec smaller = font_;
      smaller.height = shrink_height_;
      font_ = smaller;
      update();
    }
    unsigned flags = DrawFlags();
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      gdi::Rect r{item.left, top + i * char_height, item.right, top + (i + 1) * char_height};
      dc.DrawText(lines[i], r, flags);
      // The second copy has the same colour and lies one pixel off, which thickens the strokes.
      if (embossed_) {
        gdi::Rect e = emboss_down_right_ ? r.Offset(1, 1) : r.Offset(-1, -1);
        dc.DrawText(lines[i], e, flags);
      }
    }
    last_lines_ = lines;
    last_top_ = top;
  }
}

}  // namespace ro730::widgets
