/*
 * Draws a horizontal slider from bitmaps and turns mouse and key input into a position that is
 * reported to the parent by posted messages. The stored state is the position; the thumb's pixel
 * is worked out from it by PixelOf on every paint and mouse step, and PositionOf turns a dragged
 * pixel back into a position. Both depend on the channel width, thumb width and margins, so images
 * and margins have to be set before pixels mean anything. Input changes the position through
 * SetPos first and posts afterwards, so the parent receives the limited value.
 */
#include "utilities/tuner/widgets/image_slider.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>

#include "operator/widgets/image_tools.h"
#include "operator/widgets/memory_dc.h"
#include "platform/ui/resources.h"

namespace ro730::tuner::widgets {

using ro730::widgets::CMemoryDC;
using ro730::widgets::MemoryDcForm;

CImageSlider::CImageSlider(QWidget* parent) : ui::OwnerDrawControl(parent) { setFocusPolicy(Qt::StrongFocus); }

CImageSlider::~CImageSlider() = default;

void CImageSlider::SetRangeMin(int minimum, bool repaint) {
  min_ = minimum;
  if (repaint) update();
}

void CImageSlider::SetRangeMax(int maximum, bool repaint) {
  max_ = maximum;
  if (repaint) update();
}

void CImageSlider::SetRange(int minimum, int maximum, bool repaint) {
  // The minimum is stored without a repaint so that the pair causes at most one, after both ends
  // are in place.
  SetRangeMin(minimum, false);
  SetRangeMax(maximum, repaint);
}

void CImageSlider::SetPos(int position) {
  // Two separate steps rather than std::clamp, whose result is undefined when the minimum lies
  // above the maximum.
  position = std::min(position, max_);
  position = std::max(position, min_);
  pos_ = position;
  update();
}

int CImageSlider::SetPageSize(int size) { return std::exchange(page_, size); }

void CImageSlider::SetMargins(int left, int top, int right, int bottom) {
  margin_left_ = left;
  margin_top_ = top;
  margin_right_ = right;
  margin_bottom_ = bottom;
}

// While disabled the slider ignores mouse and keys, and Paint leaves out the thumb, the active
// channel image and the focus rectangle.
void CImageSlider::EnableSlider(bool enable) {
  enabled_ = enable;
  if (!enable && dragging_) dragging_ = false;  // the press's implicit mouse grab ends with it
  update();
}

void CImageSlider::SetFocusRectangle(bool show, bool repaint) {
  show_focus_ = show;
  if (repaint) update();
}

// Gives the x of the thumb's centre. With a channel of 200, no margins, a thumb of 20 and the
// range 0..100, start is 10 and track 180, so position 50 gives 90 + 10 = 100.
int CImageSlider::PixelOf(int position) const {
  int start = margin_left_ + thumb_w_ / 2;
  int track = channel_w_ - margin_left_ - margin_right_ - thumb_w_;
  if (max_ == min_ || track <= 0) return start;
  // The ends are converted to double before subtracting, since a range such as
  // -2000000000..2000000000 would overflow int.
  double offset = static_cast<double>(track) * (static_cast<double>(position) - min_) /
                  (static_cast<double>(max_) - min_);
  // SetRange does not move the position, so it may lie far outside the track: keep within int.
  return static_cast<int>(std::clamp(std::trunc(offset), -1e9, 1e9)) + start;
}

// Not an exact inverse of PixelOf, as both truncate: in the example there, position 33 gives pixel
// 69, and pixel 69 gives 32. The result can lie outside the range for pixels beyond the track;
// SetPos limits it.
int CImageSlider::PositionOf(int pixel) const {
  int track = channel_w_ - margin_left_ - margin_right_ - thumb_w_;
  if (max_ == min_ || track <= 0) return min_;
  double p = min_ + (static_cast<double>(pixel) - margin_left_ - thumb_w_ / 2) / track *
                        (static_cast<double>(max_) - min_);
  return static_cast<int>(std::clamp(std::trunc(p), -2147483648.0, 2147483647.0));
}

bool CImageSlider::Load(Part* part, const QImage& bitmap, const QImage& active, bool transparent, gdi::Colour key,
                        int x, int y) {
  *part = Part{};
  if (bitmap.isNull()) return false;
  // With kKeyFromPixel the key is read from each image separately, so the normal and active
  // variants may have different background colours. The coordinates are clamped into the image.
  auto key_of = [&](const QImage& image) {
    if (key != kKeyFromPixel) return key;
    return gdi::FromRgb32(image.pixel(std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1)));
  };
  part->image = bitmap.convertToFormat(QImage::Format_RGB32);
  if (transparent) part->mask = ro730::widgets::MakeTransparencyMask(&part->image, key_of(part->image));
  part->transparent = transparent;
  if (!active.isNull()) {
    part->active = active.convertToFormat(QImage::Format_RGB32);
    if (transparent) part->active_mask = ro730::widgets::MakeTransparencyMask(&part->active, key_of(part->active));
    part->has_active = true;
  }
  part->loaded = true;
  return true;
}

bool CImageSlider::SetChannelImages(const QImage& bitmap, const QImage& active, bool transparent, gdi::Colour key,
                                    int key_x, int key_y) {
  // Unloading keeps channel_w_ and channel_h_, so the mapping between pixel and position goes on
  // working without a channel image.
  if (bitmap.isNull()) {
    channel_ = Part{};
    update();
    return true;
  }
  if (!Load(&channel_, bitmap, active, transparent, key, key_x, key_y)) return false;
  channel_w_ = channel_.image.width();
  channel_h_ = channel_.image.height();
  resize(channel_w_, channel_h_);
  update();
  return true;
}

bool CImageSlider::SetThumbImages(const QImage& bitmap, const QImage& active, bool transparent, gdi::Colour key,
                                  int key_x, int key_y) {
  if (bitmap.isNull()) {
    thumb_ = Part{};
    update();
    return true;
  }
  if (!Load(&thumb_, bitmap, active, transparent, key, key_x, key_y)) return false;
  thumb_w_ = thumb_.image.width();
  thumb_h_ = thumb_.image.height();
  // Without a channel image the control's present size serves as the track; loading a channel
  // later replaces it.
  if (!channel_.loaded) {
    channel_w_ = width();
    channel_h_ = height();
  }
  update();
  return true;
}

bool CImageSlider::SetChannelBitmaps(int id, int active_id, bool transparent, gdi::Colour key, int key_x, int key_y) {
  if (id == 0) return SetChannelImages({}, {}, false, 0, 0, 0);
  QImage bitmap = ui::LoadBitmap(id);
  if (bitmap.isNull()) {
    channel_ = Part{};
    return false;
  }
  // Both bitmaps are loaded before the channel is replaced; if either fails, the channel ends up
  // unloaded.
  QImage active;
  if (active_id != 0) {
    active = ui::LoadBitmap(active_id);
    if (active.isNull()) {
      channel_ = Part{};
      return false;
    }
  }
  return SetChannelImages(bitmap, active, transparent, key, key_x, key_y);
}

bool CImageSlider::SetThumbBitmaps(int id, int active_id, bool transparent, gdi::Colour key, int key_x, int key_y) {
  if (id == 0) return SetThumbImages({}, {}, false, 0, 0, 0);
  QImage bitmap = ui::LoadBitmap(id);
  if (bitmap.isNull()) {
    thumb_ = Part{};
    return false;
  }
  QImage active;
  if (active_id != 0) {
    active = ui::LoadBitmap(active_id);
    if (active.isNull()) {
      thumb_ = Part{};
      return false;
    }
  }
  return SetThumbImages(bitmap, active, transparent, key, key_x, key_y);
}

void CImageSlider::Post(int message) { ro730::widgets::PostMessage(parentWidget(), message, ControlId(), pos_); }

void CImageSlider::OnMousePress(QPoint at, Qt::MouseButton button) {
  if (button != Qt::LeftButton || !enabled_) return;
  // Qt keeps the mouse with this control from the press to the release (the capture).
  setFocus(Qt::MouseFocusReason);
  dragging_ = true;
  int centre = PixelOf(pos_);
  // Grabbing the thumb keeps the distance to its centre, so it does not jump: with the centre at
  // 100 and a thumb of 20, a press at 105 stores 5. A press farther than 10 pixels away stores 0,
  // and Move brings the centre to the click.
  drag_offset_ = std::abs(at.x() - centre) <= thumb_w_ / 2 ? at.x() - centre : 0;
  Move(at.x());
  update();
}

void CImageSlider::OnMouseMove(QPoint at) {
  if (dragging_ && enabled_) Move(at.x());
}

void CImageSlider::Move(int click_x) {
  int x = click_x - drag_offset_;
  x = std::max(x, margin_left_ + thumb_w_ / 2);
  x = std::min(x, channel_w_ - margin_right_ - thumb_w_ / 2);
  // Compares pixels, not positions, so mouse movement that leaves the thumb where it is posts
  // nothing.
  if (x != PixelOf(pos_)) {
    SetPos(PositionOf(x));
    Post(kSliderMoving);
  }
}

void CImageSlider::OnMouseRelease(QPoint, Qt::MouseButton button, bool) {
  if (button != Qt::LeftButton || !enabled_) return;
  dragging_ = false;
  update();
  Post(kSliderReleased);
}

void CImageSlider::keyPressEvent(QKeyEvent* event) {
  if (!enabled_) {
    ui::OwnerDrawControl::keyPressEvent(event);
    return;
  }
  int to = 0;
  switch (event->key()) {
    case Qt::Key_PageUp: to = pos_ - page_; break;
    case Qt::Key_PageDown: to = pos_ + page_; break;
    case Qt::Key_End: to = max_; break;
    case Qt::Key_Home: to = min_; break;
    case Qt::Key_Right:
    case Qt::Key_Down: to = pos_ + 1; break;
    case Qt::Key_Left:
    case Qt::Key_Up: to = pos_ - 1; break;
    default:
      ui::OwnerDrawControl::keyPressEvent(event);
      return;
  }
  // Steps past an end are limited here: from 95 with a page of 20 in 0..100, page down asks for
  // 115 and gets 100.
  SetPos(to);
  Post(kSliderReleased);
  event->accept();
}

void CImageSlider::Draw(gdi::Dc& dc, int x, int y, int w, int h, const QImage& image, const QImage& mask, int sx,
                        bool transparent) {
  if (w <= 0 || h <= 0) return;
  if (transparent) {
    // The AND must come first: it keeps the background where the mask is set and clears the rest
    // for the OR to fill.
    dc.BitBlt(x, y, w, h, mask, sx, 0, gdi::Rop::kAnd);
    dc.BitBlt(x, y, w, h, image, sx, 0, gdi::Rop::kOr);
  } else {
    dc.BitBlt(x, y, w, h, image, sx, 0, gdi::Rop::kCopy);
  }
}

void CImageSlider::Paint(gdi::Dc& target, const gdi::Rect& client) {
  if (channel_.transparent && parentWidget()) {
    // The parent's background under the slider shows through the transparent pixels. Only the
    // background is rendered, not the children, so this slider is not drawn again from within its
    // own paint.
    QImage behind(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    behind.fill(gdi::ToRgb32(target.BkColour()));
    parentWidget()->render(&behind, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    target.DrawImage(0, 0, behind);
  }
  CMemoryDC mem(&target, &client, channel_.transparent, MemoryDcForm::kFromSameRect);
  gdi::Dc& dc = mem.Dc();
  int p = PixelOf(pos_);
  if (channel_.loaded) {
    int w = channel_.image.width(), h = channel_.image.height();
    if (channel_.has_active && enabled_) {
      // The channel is cut at the thumb's centre: with a width of 200 and p = 60, columns 0..59
      // come from the active image and 60..199 from the normal one. The clamp keeps both widths
      // from going negative.
      int split = std::clamp(p, 0, w);
      Draw(dc, split, 0, w - split, h, channel_.image, channel_.mask, split, channel_.transparent);
      Draw(dc, 0, 0, split, h, channel_.active, channel_.active_mask, 0, channel_.transparent);
    } else {
      Draw(dc, 0, 0, w, h, channel_.image, channel_.mask, 0, channel_.transparent);
    }
  }
  if (thumb_.loaded && enabled_) {
    bool active = dragging_ && thumb_.has_active;
    const QImage& image = active ? thumb_.active : thumb_.image;
    const QImage& mask = active ? thumb_.active_mask : thumb_.mask;
    Draw(dc, p - thumb_w_ / 2, margin_top_, image.width(), image.height(), image, mask, 0, thumb_.transparent);
  }
  if (show_focus_ && HasFocusNow() && enabled_) dc.DrawFocusRect(client);
}

}  // namespace ro730::tuner::widgets
