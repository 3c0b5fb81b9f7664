// CGradientButton: the push button of the gain tuner's dialogs. One class covers twelve button types
// (ButtonType), draws a keyed bitmap from the resources, a text, an optional drop-down arrow, a focus
// rectangle and an optional vertical gradient face, and can join a named group in which only one
// button is checked at a time.
//
// The gradient is drawn by the gradient routine loaded when the first button is constructed
// (gradient_routine.h), or as 255 solid bands when the routine is absent. The process-wide state (the
// count of live buttons, the routine and the group table) is used from the GUI thread only. Groups
// hold the buttons themselves; a button leaves its group when it is destroyed, so no group ever
// refers to a destroyed button.
//
// A click (mouse release inside, or the space key) updates the check state first and is then sent to
// the parent as kClicked. Every setter repaints unless said otherwise.
#pragma once

#include <functional>

#include <QMenu>
#include <QString>

#include "operator/widgets/gradient_routine.h"
#include "platform/gdi/colour.h"
#include "platform/ui/owner_draw_control.h"

namespace ro730::tuner::widgets {

enum ButtonType : int {
  kTypeNoFrame = 0,
  kTypePush = 1,
  kTypeHotPush = 2,
  kTypeDropDown = 3,
  kTypeHotDropDown = 4,
  kTypeSplit = 5,
  kTypeHotSplit = 6,
  kTypeCheckButton = 7,
  kTypeHotCheckButton = 8,
  kTypeCheckBox = 9,
  kTypeRadio = 10,
  kTypeLink = 11,
};

enum TextLayout : int { kTextNone = 0, kTextLeftLine = 1, kTextCentredLine = 2, kTextWrapped = 3 };

inline constexpr gdi::Colour kGradientTop = 0xFFFFFF;
inline constexpr gdi::Colour kGradientBottom = 0xD8C8C8;
inline constexpr gdi::Colour kGradientBottomHover = 0xDCDCDC;
inline constexpr gdi::Colour kLinkColour = 0xE00000;
inline constexpr int kSplitPartWidth = 18;    // the arrow part of a split button, for the mouse
inline constexpr int kCaptionButtonWidth = 18;  // system caption-button width; check marks are 5 less

// Fills left..right x top..bottom from `start` to `end`, top to bottom when `vertical`, else left to
// right: through `routine`, or without one as 255 bands, band i from trunc(i e / 255) to
// trunc((i + 1) e / 255) along the extent e, each channel trunc(start + (end - start) i / 255).
void FillGradient(gdi::Dc& dc, int left, int top, int right, int bottom, gdi::Colour start, gdi::Colour end,
                  bool vertical, ro730::widgets::GradientRoutine routine);

class CGradientButton : public ui::OwnerDrawControl {
 public:
  explicit CGradientButton(QWidget* parent = nullptr);
  ~CGradientButton() override;

  // The template's button style: any of the low four type bits marks the button as default.
  void SetTemplateStyle(unsigned style);

  void SetButtonType(int type);  // above 11 ignored
  void SetTextLayout(int layout);  // 0..3, others ignored
  void SetFocusStyle(int style);   // 0 none, 1 focus rectangle, 2 also the default border (types 1, 3, 5)
  void SetTextColour(gdi::Colour colour);  // no repaint
  void SetGradient(bool on);               // no repaint
  void SetBitmap(int id, gdi::Colour key = 0xFF00FF);  // 0 = no bitmap
  void SetCheckState(bool checked);
  bool GetCheckState() const { return checked_; }
  bool JoinGroup(const QString& name);
  bool LeaveGroup();
  QString GroupName() const { return group_; }
  void EnableButton(bool enable);
  void ReleaseSplit();
  // Tracks `menu` below the button for the parent; returns the chosen action's data as an int, or 0
  // (also for a null menu).
  int ShowMenuBelow(QMenu* menu);
  // Replaces the menu tracking for every button (tests); an empty function restores QMenu::exec.
  static void SetMenuTracker(std::function<QAction*(QMenu* menu, QPoint at)> tracker);

  int Type() const { return type_; }
  bool IsHover() const { return hover_; }
  bool IsSplitPressed() const { return split_pressed_; }
  bool IsDefault() const;

  // Process-wide state, for tests.
  static int LiveButtons();
  static int GroupSize(const QString& name);
  static bool HasGradientRoutine();

 protected:
  void Paint(gdi::Dc& dc, const gdi::Rect& client) override;
  void OnMousePress(QPoint at, Qt::MouseButton button) override;
  void OnMouseRelease(QPoint at, Qt::MouseButton button, bool inside) override;
  void OnMouseMove(QPoint at) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool IsHot() const { return type_ == 2 || type_ == 4 || type_ == 6 || type_ == 8; }
  bool IsSplit() const { return type_ == 5 || type_ == 6; }
  bool IsDropDown() const { return type_ == 3 || type_ == 4; }
  bool IsCheckable() const { return type_ >= 7 && type_ <= 10; }
  void Clicked();
  void DrawFace(gdi::Dc& dc, const gdi::Rect& client, bool selected, bool disabled);
  void DrawSplitPart(gdi::Dc& dc, const gdi::Rect& client);

  int type_ = kTypePush;
  int layout_ = kTextCentredLine;
  int focus_style_ = 0;
  gdi::Colour text_colour_;
  bool hover_ = false;
  int bitmap_id_ = 0;
  gdi::Colour key_ = 0xFF00FF;
  bool checked_ = false;
  bool split_pressed_ = false;
  bool gradient_ = false;
  bool default_ = false;
  QString group_;
  bool mouse_down_ = false;
  bool space_down_ = false;
};

}  // namespace ro730::tuner::widgets
