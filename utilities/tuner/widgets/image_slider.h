// CImageSlider: the gain tuner's horizontal slider, drawn from a channel bitmap with a thumb bitmap on
// it, each with an optional active variant (the channel left of the thumb; the thumb while dragged)
// and optional transparency by a key colour. The user drags the thumb or moves it with the keyboard.
//
// Messages to the parent (posted, first parameter the control id, second the position):
//   kSliderMoving   (private message 9425) while the thumb is dragged to a new pixel;
//   kSliderReleased (private message 9426) when the mouse button is released (also without a drag)
//                   and after every handled key, changed or not.
// Mapping between position and pixel (track length L = channel width - margins - thumb width):
//   pixel(p) = trunc(L (p - min) / (max - min)) + left margin + thumb width div 2
//   position(x) = trunc(min + (x - left margin - thumb width div 2) / L (max - min))
// An empty range (max == min) or a track of no length (L <= 0) maps every position to the track's
// start and every pixel to the minimum.
//
// Painting goes through the slider form of CMemoryDC; the whole control is drawn on every paint.
#pragma once

#include <QImage>

#include "platform/gdi/colour.h"
#include "platform/ui/owner_draw_control.h"
#include "operator/widgets/window_message.h"

namespace ro730::tuner::widgets {

using ro730::widgets::kUserMessage;
using ro730::widgets::PostedMessage;

inline constexpr int kSliderMoving = kUserMessage + 9425;    // 10449
inline constexpr int kSliderReleased = kUserMessage + 9426;  // 10450
// Key colour meaning "the colour of the bitmap's pixel (x, y)".
inline constexpr gdi::Colour kKeyFromPixel = 0xFF000000u;

class CImageSlider : public ui::OwnerDrawControl {
 public:
  explicit CImageSlider(QWidget* parent = nullptr);
  ~CImageSlider() override;

  void SetRangeMin(int minimum, bool repaint);
  void SetRangeMax(int maximum, bool repaint);
  void SetRange(int minimum, int maximum, bool repaint);
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  // Limited to the maximum, then to the minimum (the minimum wins when they cross); repaints.
  void SetPos(int position);
  int GetPos() const { return pos_; }
  int SetPageSize(int size);  // returns the previous size
  void SetMargins(int left, int top, int right, int bottom);
  void EnableSlider(bool enable);
  bool IsSliderEnabled() const { return enabled_; }
  void SetFocusRectangle(bool show, bool repaint);

  // Bitmap ids from the resources (0 unloads that part); `active_id` 0 = no active variant. Returns
  // false when a bitmap cannot be loaded.
  bool SetChannelBitmaps(int id, int active_id, bool transparent, gdi::Colour key, int key_x, int key_y);
  bool SetThumbBitmaps(int id, int active_id, bool transparent, gdi::Colour key, int key_x, int key_y);
  // The same with images (a null `bitmap` unloads).
  bool SetChannelImages(const QImage& bitmap, const QImage& active, bool transparent, gdi::Colour key, int key_x,
                        int key_y);
  bool SetThumbImages(const QImage& bitmap, const QImage& active, bool transparent, gdi::Colour key, int key_x,
                      int key_y);

  int PixelOf(int position) const;
  int PositionOf(int pixel) const;
  bool IsDragging() const { return dragging_; }
  int DragOffset() const { return drag_offset_; }
  QSize ChannelSize() const { return {channel_w_, channel_h_}; }
  QSize ThumbSize() const { return {thumb_w_, thumb_h_}; }

 protected:
  void Paint(gdi::Dc& dc, const gdi::Rect& client) override;
  void OnMousePress(QPoint at, Qt::MouseButton button) override;
  void OnMouseRelease(QPoint at, Qt::MouseButton button, bool inside) override;
  void OnMouseMove(QPoint at) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Part {
    QImage image;
    QImage mask;
    QImage active;
    QImage active_mask;
    bool transparent = false;
    bool has_active = false;
    bool loaded = false;
  };
  bool Load(Part* part, const QImage& bitmap, const QImage& active, bool transparent, gdi::Colour key, int x, int y);
  void Move(int x);
  void Post(int message);
  static void Draw(gdi::Dc& dc, int x, int y, int w, int h, const QImage& image, const QImage& mask, int sx,
                   bool transparent);

  int max_ = 100, min_ = 0, pos_ = 0;
  int page_ = 20;
  int channel_w_ = 0, channel_h_ = 0;
  int thumb_w_ = 0, thumb_h_ = 0;
  int margin_left_ = 0, margin_right_ = 0, margin_top_ = 0, margin_bottom_ = 0;
  int drag_offset_ = 0;
  bool dragging_ = false;
  bool show_focus_ = true;
  bool enabled_ = true;
  Part channel_;
  Part thumb_;
};

}  // namespace ro730::tuner::widgets
