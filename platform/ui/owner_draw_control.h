// The base of owner-drawn controls. A derived control paints into a gdi::Dc over an off-screen image
// of its client area and reacts to the hooks below; the base tracks hover, press, focus and enable
// state and repaints when one changes.
//
// A control placed in a Dialog (Dialog::SubclassControl or a custom template class) reaches its
// dialog's handler map through NotifyParent(); the dialog sees the control's id and the code.
#pragma once

#include <functional>

#include <QWidget>

#include "platform/gdi/dc.h"
#include "platform/ui/notification.h"

namespace ro730::ui {

class OwnerDrawControl : public QWidget {
 public:
  explicit OwnerDrawControl(QWidget* parent = nullptr);
  ~OwnerDrawControl() override;

  int ControlId() const { return id_; }
  void SetControlId(int id) { id_ = id; }

  // Caption text, as a template gives it; changing it repaints.
  void SetWindowText(const QString& text);
  QString GetWindowText() const { return text_; }

  bool IsHovered() const { return hovered_; }
  bool IsPressed() const { return pressed_; }
  bool HasFocusNow() const { return focused_; }

  // Sends `code` to the parent dialog (synchronously). Without a dialog nothing happens.
  void NotifyParent(Notify code);
  // Sends `code` to the parent dialog once control returns to the event loop (a posted message);
  // dropped if the control is gone by then.
  void PostNotifyParent(Notify code);
  // Set by the dialog that holds the control.
  void SetNotifySink(std::function<void(int id, Notify code)> sink) { sink_ = std::move(sink); }

  // Draws the control as it looks now into a new image (what the screen shows).
  QImage Render();

 protected:
  // Paints the whole client area. `dc` starts with the control's font, its text colour and the
  // button face as background colour.
  virtual void Paint(gdi::Dc& dc, const gdi::Rect& client) = 0;
  virtual void OnMouseEnter() {}
  virtual void OnMouseLeave() {}
  virtual void OnMousePress(QPoint /*at*/, Qt::MouseButton /*button*/) {}
  virtual void OnMouseRelease(QPoint /*at*/, Qt::MouseButton /*button*/, bool /*inside*/) {}
  virtual void OnMouseMove(QPoint /*at*/) {}
  virtual void OnFocusChange(bool /*has_focus*/) {}
  virtual void OnEnableChange(bool /*enabled*/) {}
  // A key pressed while the control has the focus; return true when handled. Unhandled keys go to
  // the dialog (Enter, Escape, Tab).
  virtual bool OnKeyPress(int /*key*/, Qt::KeyboardModifiers /*modifiers*/) { return false; }

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int id_ = -1;
  QString text_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool focused_ = false;
  std::function<void(int, Notify)> sink_;
};

}  // namespace ro730::ui
