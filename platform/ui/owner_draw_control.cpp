/*
 * Turns Qt widget events into state flags, hook calls and notifications for a derived control. The
 * hover, press and focus handlers update their flag first, then call the hook, then schedule a
 * repaint, so a hook sees the new state. Painting goes through Render, which draws into an image
 * that paintEvent copies to the screen. Notifications reach the sink together with the control's
 * id.
 */
#include "platform/ui/owner_draw_control.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/gdi/font.h"
#include "platform/gdi/system_colours.h"

namespace ro730::ui {

OwnerDrawControl::OwnerDrawControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover, true);
  setFocusPolicy(Qt::StrongFocus);
  // Without mouse tracking, move events would arrive only while a button is held.
  setMouseTracking(true);
}

OwnerDrawControl::~OwnerDrawControl() = default;

void OwnerDrawControl::SetWindowText(const QString& text) {
  text_ = text;
  update();
}

void OwnerDrawControl::NotifyParent(Notify code) {
  if (sink_) sink_(id_, code);
}

void OwnerDrawControl::PostNotifyParent(Notify code) {
  // The control is the context object of the queued call, so Qt discards the call if the control
  // is destroyed first.
  QMetaObject::invokeMethod(this, [this, code] { NotifyParent(code); }, Qt::QueuedConnection);
}

QImage OwnerDrawControl::Render() {
  // A zero-sized QImage is null and cannot be painted on, hence the minimum of 1 x 1.
  QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  image.fill(gdi::ToRgb32(gdi::SysColour(gdi::kColourButtonFace)));
  {
    // The Dc has its own block so that it is gone before the image is returned.
    gdi::Dc dc(&image);
    gdi::FontSpec desc;
    desc.face = font().family();
    // pixelSize() is -1 for a font sized in points; 11 pixels are used then.
    desc.height = -(font().pixelSize() > 0 ? font().pixelSize() : 11);
    desc.weight = font().weight();
    dc.SetFont(desc);
    dc.SetTextColour(gdi::SysColour(gdi::kColourButtonText));
    dc.SetBkColour(gdi::SysColour(gdi::kColourButtonFace));
    Paint(dc, {0, 0, image.width(), image.height()});
  }
  return image;
}

void OwnerDrawControl::paintEvent(QPaintEvent*) {
  QImage image = Render();
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void OwnerDrawControl::enterEvent(QEnterEvent*) {
  if (hovered_) return;
  hovered_ = true;
  OnMouseEnter();
  update();
}

void OwnerDrawControl::leaveEvent(QEvent*) {
  if (!hovered_) return;
  hovered_ = false;
  OnMouseLeave();
  update();
}

void OwnerDrawControl::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled()) return;
  if (event->button() == Qt::LeftButton) pressed_ = true;
  // Focus is taken before the press hook, so in an active window OnFocusChange and kSetFocus come
  // before OnMousePress.
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  OnMousePress(event->position().toPoint(), event->button());
  update();
}

void OwnerDrawControl::mouseReleaseEvent(QMouseEvent* event) {
  bool inside = rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) pressed_ = false;
  OnMouseRelease(event->position().toPoint(), event->button(), inside);
  update();
}

void OwnerDrawControl::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click counts as a second press.
  mousePressEvent(event);
}

void OwnerDrawControl::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void OwnerDrawControl::focusInEvent(QFocusEvent*) {
  focused_ = true;
  OnFocusChange(true);
  NotifyParent(Notify::kSetFocus);
  update();
}

void OwnerDrawControl::focusOutEvent(QFocusEvent*) {
  focused_ = false;
  OnFocusChange(false);
  NotifyParent(Notify::kKillFocus);
  update();
}

void OwnerDrawControl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) {
      // A control disabled in mid-press must not stay pressed. Ending the hover here as well makes
      // a later leave event do nothing, so OnMouseLeave runs once per enter.
      pressed_ = false;
      if (hovered_) {
        hovered_ = false;
        OnMouseLeave();
      }
    }
    OnEnableChange(isEnabled());
    update();
  }
  QWidget::changeEvent(event);
}

void OwnerDrawControl::keyPressEvent(QKeyEvent* event) {
  // A handled key stops here; otherwise QWidget's handler ignores the event, which lets Qt pass it
  // to the parent.
  if (isEnabled() && OnKeyPress(event->key(), event->modifiers())) return;
  QWidget::keyPressEvent(event);
}

}  // namespace ro730::ui
