// CFlatButton: the operator program's owner-drawn push button. It draws a flat face that shows a thin
// border and the hover colours while the mouse is over it, up to two icons or two bitmaps (the second
// one optionally generated grey or darker), six state colours, an optional check-box mode, a tooltip,
// a link target opened on click, sounds and a hover cursor.
//
// Face and border are painted by the virtual PaintBackground and PaintBorder, which CTexturedButton
// replaces. Operations return 0 on success or one of the ButtonResult codes. A `repaint` argument asks
// for the whole button to be repainted after the change.
//
// Notifications: a click (mouse release inside after a press, or the space key) is handled by the
// button first (focus, click sound, check toggle or link) and then sent to the parent as kClicked.
// Disabling the button moves the focus to the next tab item of its window (or to its parent), whether
// or not the button had the focus.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QImage>
#include <QString>

#include "operator/widgets/shell_services.h"
#include "platform/gdi/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/owner_draw_control.h"

namespace ro730::widgets {

enum ButtonResult : int {
  kButtonOk = 0,
  kButtonLoadFailed = 1,     // an icon, bitmap or cursor cannot be loaded or read
  kButtonMaskFailed = 2,     // a transparency mask cannot be built
  kButtonBadColourIndex = 3, // colour index above 5
  kButtonBadPlacement = 4,   // image placement above 3
  kButtonBadShade = 5,       // shade outside -255..255, or background capture refused
  kButtonBadPushStyle = 6,   // pressed style other than 0 and 1
};

// The second image of SetIconSized / SetBitmapIds given as an id: 0 none, or one of these.
inline constexpr int kGenerateGrey = -2;
inline constexpr int kGenerateDarker = -3;

// What the second (out) image of a Set...Handles call is.
enum class OutImage { kNone, kGiven, kGrey, kDarker };

// Indexes of the six state colours.
enum StateColour : int {
  kColourFaceActive = 0,   // face while hovered or pressed
  kColourTextActive = 1,
  kColourFaceNormal = 2,   // face while neither hovered, pressed nor focused
  kColourTextNormal = 3,
  kColourFaceFocused = 4,  // face while focused (not hovered, not pressed)
  kColourTextFocused = 5,
};

// Image placement relative to the caption.
enum ImagePlacement : int { kImageLeft = 0, kImageAbove = 1, kImageRight = 2, kImageNone = 3 };

class CFlatButton : public ui::OwnerDrawControl {
 public:
  explicit CFlatButton(QWidget* parent = nullptr);
  ~CFlatButton() override;

  // Reads the template's button style the way subclassing does: a style whose low five bits have the
  // value 2 set is a check box (check-box mode), type 1 is the default push button.
  void SetTemplateStyle(unsigned style);

  // --- images ---
  int SetIconIds(int in_id, int out_id);
  // Icons from the resources at the given size (0 x 0: the icon's own 32 x 32); out id 0 = none,
  // kGenerateGrey / kGenerateDarker = a generated copy of the in icon.
  int SetIconSized(int in_id, int in_cx, int in_cy, int out_id, int out_cx, int out_cy);
  int SetIconHandles(const QImage& in, OutImage out_kind, const QImage& out = QImage());
  int SetBitmapIds(int in_id, gdi::Colour in_key, int out_id, gdi::Colour out_key);
  int SetBitmapHandles(const QImage& in, gdi::Colour in_key, OutImage out_kind, const QImage& out = QImage(),
                       gdi::Colour out_key = 0);
  int FitToImage();

  // --- look ---
  int SetFlatLook(bool flat, bool repaint);
  int SetImagePlacement(int placement, bool repaint);
  int SetPushOffsetStyle(int style, bool repaint);
  int SetChecked(bool checked, bool repaint);
  bool IsChecked() const { return checked_; }
  int ResetStateColours(bool repaint);
  int SetStateColour(int index, gdi::Colour colour, bool repaint);
  int GetStateColour(int index, gdi::Colour* colour) const;
  int ShiftStateColour(int index, int shade, bool repaint);
  int SetTrackWhenInactive(bool on);
  // nullptr removes the hover cursor.
  int SetHoverCursor(const QCursor* cursor, bool repaint);
  int SetHoverBorder(bool on, bool repaint);
  int SetFocusInFlatLook(bool on, bool repaint);
  int SetTransparentLook(bool repaint);
  // Transparent look only: a new snapshot from the client-size block at (0, 0) of `dc`.
  int CaptureBackground(const gdi::Dc* dc);
  bool IsDefaultButton() const { return default_button_; }

  // --- tooltip, link, sound ---
  int SetTooltip(const QString* text, bool activate);
  int SetTooltipFromResource(int string_id, bool activate);
  int EnableTooltip(bool activate);
  int UseBalloonTooltip();
  // nullptr clears the link; at most 259 characters are kept.
  int SetLinkTarget(const QString* text);
  QString LinkTarget() const { return link_; }
  // `name` nullptr clears the entry; with a module the name is a resource in it. Names are cut to 259
  // characters.
  int SetButtonSound(const QString* name, const QString& module, bool on_click, bool asynchronous);

  // --- popup menu ---
  // `menu` (ownership taken; nullptr removes the menu) opens below the button on a click. Its sub-menu 0
  // (the first entry's sub-menu, or the menu itself when that entry has none) is tracked, and the
  // chosen entry's command (the action's data, an int) is posted to `command_window` as a click of that
  // id. Returns 0.
  int AttachPopupMenu(QMenu* menu, ui::Dialog* command_window, bool repaint);
  // Sent (synchronously) before the menu opens: `message` with the sub-menu as first parameter and
  // `parameter` as second.
  int SetPopupNotifier(QObject* window, int message, long long parameter);
  bool IsMenuShown() const { return menu_shown_; }
  // Replaces the menu tracking for every button (tests); an empty function restores QMenu::exec.
  static void SetMenuTracker(std::function<QAction*(QMenu* menu, QPoint at)> tracker);

  // --- button messages ---
  // Check state as a check message sets it: 1 and 2 check, anything else unchecks.
  void SetCheck(int state);
  int GetCheck() const { return checked_ ? 1 : 0; }
  // Button style message: type 1 makes the button the default button, type 0 a plain one.
  void SetButtonStyle(unsigned style, bool repaint);
  // The system colours changed: the snapshot is dropped and the six colours are reset.
  void SysColourChange();

  // --- state, for the dialog and for tests ---
  bool IsFlat() const { return flat_; }
  bool IsHover() const { return hover_; }
  bool IsCheckBoxMode() const { return check_mode_; }
  int PlacementValue() const { return placement_; }
  QPoint PressedOffset() const { return pressed_offset_; }
  QPoint ImageOrigin() const { return image_origin_; }
  bool HasInIcon() const { return !icons_[0].isNull(); }
  bool HasOutIcon() const { return !icons_[1].isNull(); }
  bool HasInBitmap() const { return !bitmaps_[0].image.isNull(); }
  const QImage& IconImage(int entry) const { return icons_[entry & 1]; }
  const QImage& BitmapImage(int entry) const { return bitmaps_[entry & 1].image; }
  bool TooltipActive() const { return tooltip_active_; }
  QString TooltipText() const { return tooltip_text_; }
  // Where the image and the caption went in the last paint.
  gdi::Rect LastImageRect() const { return last_image_; }
  gdi::Rect LastCaptionRect() const { return last_caption_; }

 protected:
  // Paint steps; each returns 0.
  virtual int PaintBackground(gdi::Dc& dc, gdi::Rect rect);
  virtual int PaintBorder(gdi::Dc& dc, gdi::Rect rect);
  virtual int PaintIcon(gdi::Dc& dc, bool has_caption, const gdi::Rect& item, gdi::Rect* caption, bool pressed,
                        bool disabled);
  virtual int PaintBitmap(gdi::Dc& dc, bool has_caption, const gdi::Rect& item, gdi::Rect* caption, bool pressed,
                          bool disabled);
  virtual int PaintCaption(gdi::Dc& dc, const QString& text, const gdi::Rect& item, const gdi::Rect& caption,
                           bool pressed, bool disabled);

  void Paint(gdi::Dc& dc, const gdi::Rect& client) override;
  void OnMousePress(QPoint at, Qt::MouseButton button) override;
  void OnMouseRelease(QPoint at, Qt::MouseButton button, bool inside) override;
  void OnFocusChange(bool has_focus) override;
  void OnEnableChange(bool enabled) override;

  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

  // State of the paint in progress, for the paint steps.
  bool Pressed() const { return pressed_; }
  bool Focused() const { return focused_; }
  bool Hovered() const { return hover_; }

 private:
  struct Bitmap {
    QImage image;  // key pixels black after the mask is built
    QImage mask;   // white where the key was
    gdi::Colour key = 0;
  };
  struct Sound {
    QString name;
    QString module;
    bool asynchronous = false;
  };

  void ReleaseImages();
  void Repaint(bool repaint);
  void EndHover();
  void Click();
  void MoveFocusOnDisable();
  void ApplyTooltip();
  // The image rectangle for an image of w x h; moves `caption` as the placement asks.
  gdi::Rect PlaceImage(int w, int h, const gdi::Rect& item, gdi::Rect* caption, bool has_caption, bool pressed) const;
  int ChooseImage(bool pressed, bool has_out) const;

  bool flat_ = true;
  bool hover_ = false;
  bool pressed_ = false;
  bool focused_ = false;
  bool disabled_ = false;
  bool transparent_ = false;
  bool default_button_ = false;
  bool check_mode_ = false;
  bool checked_ = false;
  int placement_ = kImageLeft;
  bool border_on_hover_ = true;
  bool flat_focus_ = false;
  bool track_when_inactive_ = true;
  bool show_disabled_bitmap_ = true;
  QPoint image_origin_{3, 3};
  QPoint pressed_offset_{1, 1};
  std::array<gdi::Colour, 6> colours_{};
  std::array<QImage, 2> icons_;
  std::array<Bitmap, 2> bitmaps_;
  QString tooltip_text_;
  bool tooltip_has_tool_ = false;
  bool tooltip_active_ = false;
  int tooltip_style_ = 0;
  std::optional<QCursor> cursor_;
  QString link_;
  std::array<Sound, 2> sounds_;
  std::optional<QImage> snapshot_;
  QPointer<QMenu> menu_;
  QPointer<ui::Dialog> command_window_;
  bool menu_shown_ = false;
  QPointer<QObject> notifier_;
  int notifier_message_ = 0;
  long long notifier_parameter_ = 0;
  bool mouse_down_ = false;
  bool space_down_ = false;
  gdi::Rect last_image_;
  gdi::Rect last_caption_;
};

}  // namespace ro730::widgets
