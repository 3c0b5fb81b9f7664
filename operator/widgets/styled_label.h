// CStyledLabel: the operator program's owner-drawn static text (the group captions of the pages). It
// draws through a CMemoryDC a background (solid, a two-colour gradient, a bitmap stretched over the
// control, or the parent's pixels when transparent) and then its text, broken into lines by its own
// word wrap (word_wrap.h). A single .bmp file dropped on it becomes its background.
//
// The label's text is its own (SetText); a window text set afterwards (SetWindowText) replaces it, as
// a text change of the window does. Every setter repaints unless said otherwise.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "operator/widgets/gradient_routine.h"
#include "platform/gdi/colour.h"
#include "platform/gdi/font.h"
#include "platform/ui/owner_draw_control.h"

namespace ro730::widgets {

// The static styles the label reads from its template.
enum LabelStyle : unsigned {
  kLabelCentre = 0x1,
  kLabelRight = 0x2,
  kLabelNoPrefix = 0x80,
  kLabelCentreImage = 0x200,  // lines centred vertically
  kLabelEndEllipsis = 0x4000,
  kLabelPathEllipsis = 0x8000,
  kLabelWordEllipsis = 0xC000,
};

// The label style for a dialog template row's ui::ControlStyle bits (centred, right, centre image).
unsigned LabelStyleFromTemplate(unsigned template_style);

enum GradientMode : int { kGradientNone = 0, kGradientHorizontal = 1, kGradientVertical = 2 };

class CStyledLabel : public ui::OwnerDrawControl {
 public:
  explicit CStyledLabel(QWidget* parent = nullptr);
  ~CStyledLabel() override;

  // The template's style bits (LabelStyle); also what subclassing saves.
  void SetStyle(unsigned style);
  unsigned Style() const { return style_; }

  void SetText(const QString& text);
  // printf-like through a 2048-byte buffer: longer results are cut to 2047 bytes.
  void SetTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  QString Text();

  void SetTextColor(gdi::Colour colour);
  // Background (and gradient start), gradient end and mode: 0 none, 1 left to right, else top to bottom.
  void SetBkColor(gdi::Colour colour, gdi::Colour gradient_end, int mode);
  void SetTransparent(bool on);
  void SetFont(const QString& face, int height, int weight, bool repaint);
  void SetLogFont(const gdi::FontSpec* font, bool repaint);  // nullptr does nothing
  void SetFontFrom(const QFont& font, bool repaint);
  void SetEmbossedText(bool on, bool down_right);
  void SetAutoShrink(bool on);  // no repaint
  // With move/resize on, dragging with the right button moves the label in its parent; with the
  // Control key held at the press, the drag resizes it from its top-left corner instead. No repaint.
  void EnableMoveResize(bool on);
  // A bitmap from the resources, a file, or an image; a null image leaves the label unchanged.
  // keep_size false sizes the control to the bitmap (keeping its top-left corner).
  bool SetBitmapResource(int id, bool keep_size);
  bool SetBitmapFile(const QString& path, bool keep_size);
  bool SetBitmapHandle(const QImage& bitmap, bool keep_size);
  // Files dropped on the label: exactly one whose name ends in ".bmp" (any case) becomes the bitmap.
  void DropFiles(const QStringList& paths);

  // --- state, for tests ---
  bool IsTransparent() const { return transparent_; }
  bool HasBitmap() const { return has_bitmap_; }
  const QImage& Bitmap() const { return bitmap_; }
  QString BitmapFile() const { return bitmap_file_; }
  const gdi::FontSpec& LabelFont() const { return font_; }
  int ShrinkHeight() const { return shrink_height_; }
  gdi::Colour TextColour() const { return text_colour_; }
  gdi::Colour BackgroundColour() const { return bk_colour_; }
  // The lines and the top of the last paint.
  const std::vector<QString>& LastLines() const { return last_lines_; }
  int LastTop() const { return last_top_; }

  // Smallest font height auto-shrink goes down to.
  static constexpr int kMinShrinkHeight = 6;

 protected:
  void Paint(gdi::Dc& dc, const gdi::Rect& client) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void OnMousePress(QPoint at, Qt::MouseButton button) override;
  void OnMouseRelease(QPoint at, Qt::MouseButton button, bool inside) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void SyncWindowText();
  unsigned DrawFlags() const;

  QString text_;
  QString seen_window_text_;
  bool transparent_ = false;
  bool auto_shrink_ = false;
  bool word_wrap_ = true;
  gdi::Colour text_colour_;
  gdi::Colour bk_colour_;
  gdi::Colour gradient_end_;
  int gradient_mode_ = kGradientNone;
  unsigned style_ = 0;
  GradientRoutine gradient_ = nullptr;
  QImage bitmap_;
  int bitmap_id_ = 0;
  QString bitmap_file_;
  bool has_bitmap_ = false;
  bool embossed_ = false;
  bool emboss_down_right_ = false;
  gdi::FontSpec font_;
  int shrink_height_ = 8;
  bool move_resize_ = false;
  enum class Track { kNone, kMove, kResize } tracking_ = Track::kNone;
  QPoint track_start_;  // in the parent's coordinates
  QRect track_rect_;
  std::vector<QString> last_lines_;
  int last_top_ = 0;
};

}  // namespace ro730::widgets
