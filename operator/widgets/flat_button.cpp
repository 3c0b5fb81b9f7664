/*
 * Runs and draws a push or check button with hover, images, a popup menu, a link and sounds.
 * Setters store their value and mostly ask for an update; Paint then works out the pressed,
 * focused and disabled states afresh and draws background, border, image and caption in that
 * order. The image comes before the caption because placing it cuts down the rectangle left for
 * the text. Mouse and Space handling both end in Click, which toggles, opens the menu or opens the
 * link, and then notifies the parent. Hover starts only in the flat look and ends through
 * EndHover.
 */
#include "operator/widgets/flat_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDynamicPropertyChangeEvent>
#include <QMouseEvent>

#include "operator/widgets/image_tools.h"
#include "operator/widgets/window_message.h"
#include "platform/gdi/system_colours.h"
#include "platform/ui/resources.h"

namespace ro730::widgets {
namespace {

constexpr int kMaxText = 259;  // the 260-byte buffers keep 259 characters and the terminating zero
constexpr int kOwnIconSize = 32;

gdi::Colour Sys(int index) { return gdi::SysColour(index); }

// One tracker shared by every button, created at first use. While it is empty, Click falls back to
// QMenu::exec.
std::function<QAction*(QMenu*, QPoint)>& Tracker() {
  static std::function<QAction*(QMenu*, QPoint)> tracker;
  return tracker;
}

}  // namespace

CFlatButton::CFlatButton(QWidget* parent) : ui::OwnerDrawControl(parent) {
  ResetStateColours(false);
}

// AttachPopupMenu made the menu a child of the button. Deleting it here takes it out of the child
// list, so QWidget's destructor does not delete it a second time.
CFlatButton::~CFlatButton() { delete menu_; }

void CFlatButton::SetTemplateStyle(unsigned style) {
  // The low five bits are the button type and the rest is ignored. Type 1 makes a default push
  // button; a type with the value 2 in it, such as 2 or 3, makes a check button.
  unsigned type = style & 0x1F;
  check_mode_ = (type & 2) != 0;
  default_button_ = type == 1;
}

void CFlatButton::Repaint(bool repaint) {
  // update() only schedules a paint, so several setters called in a row end in one redraw.
  if (repaint) update();
}

// --- images ---

void CFlatButton::ReleaseImages() {
  icons_ = {};
  bitmaps_ = {};
}

int CFlatButton::SetIconIds(int in_id, int out_id) { return SetIconSized(in_id, 0, 0, out_id, 0, 0); }

int CFlatButton::SetIconSized(int in_id, int in_cx, int in_cy, int out_id, int out_cx, int out_cy) {
  auto load = [](int id, int cx, int cy) -> QImage {
    if (!ui::HasIcon(id)) return {};
    // The icon is loaded as a square of the larger wanted side and then stretched to the exact
    // size: 16 x 24 loads at 24 and is scaled to 16 x 24. With only one side given, the square
    // stays as loaded.
    int size = std::max(cx, cy) > 0 ? std::max(cx, cy) : kOwnIconSize;
    QImage image = ui::LoadIconImage(id, size);
    if (cx > 0 && cy > 0 && image.size() != QSize(cx, cy))
      image = image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
  };
  QImage in = load(in_id, in_cx, in_cy);
  // 0 and the two generate values are requests, not resource ids, so they are sorted out before
  // the second load.
  if (out_id == 0) return SetIconHandles(in, OutImage::kNone);
  if (out_id == kGenerateGrey) return SetIconHandles(in, OutImage::kGrey);
  if (out_id == kGenerateDarker) return SetIconHandles(in, OutImage::kDarker);
  return SetIconHandles(in, OutImage::kGiven, load(out_id, out_cx, out_cy));
}

int CFlatButton::SetIconHandles(const QImage& in, OutImage out_kind, const QImage& out) {
  // Clears bitmaps as well as icons, so a button holds one kind of image at a time. It comes
  // before the check, so a failed load leaves the button without an image.
  ReleaseImages();
  if (in.isNull()) {
    update();
    return kButtonLoadFailed;
  }
  icons_[0] = in.convertToFormat(QImage::Format_ARGB32);
  KeepRule keep;
  keep.keep_black = true;
  switch (out_kind) {
    case OutImage::kNone: break;
    case OutImage::kGrey: icons_[1] = MakeGreyCopy(icons_[0], keep); break;
    case OutImage::kDarker: icons_[1] = MakeDarkerCopy(icons_[0], keep); break;
    case OutImage::kGiven:
      if (out.isNull()) {
        ReleaseImages();
        update();
        return kButtonLoadFailed;
      }
      icons_[1] = out.convertToFormat(QImage::Format_ARGB32);
      break;
  }
  update();
  return kButtonOk;
}

int CFlatButton::SetBitmapIds(int in_id, gdi::Colour in_key, int out_id, gdi::Colour out_key) {
  QImage in = ui::LoadBitmap(in_id);
  if (out_id == 0) return SetBitmapHandles(in, in_key, OutImage::kNone);
  if (out_id == kGenerateGrey) return SetBitmapHandles(in, in_key, OutImage::kGrey);
  if (out_id == kGenerateDarker) return SetBitmapHandles(in, in_key, OutImage::kDarker);
  return SetBitmapHandles(in, in_key, OutImage::kGiven, ui::LoadBitmap(out_id), out_key);
}

int CFlatButton::SetBitmapHandles(const QImage& in, gdi::Colour in_key, OutImage out_kind, const QImage& out,
                                  gdi::Colour out_key) {
  ReleaseImages();
  if (in.isNull()) {
    update();
    return kButtonLoadFailed;
  }
  bitmaps_[0].image = in.convertToFormat(QImage::Format_RGB32);
  bitmaps_[0].key = in_key;
  KeepRule keep;
  // A made copy is masked below with the same in_key as its original, which works only if pixels
  // of that colour come through the copying unchanged.
  keep.keep_key = true;
  keep.key = in_key;
  switch (out_kind) {
    case OutImage::kNone: break;
    case OutImage::kGrey:
      bitmaps_[1].image = MakeGreyCopy(bitmaps_[0].image, keep).convertToFormat(QImage::Format_RGB32);
      bitmaps_[1].key = in_key;
      break;
    case OutImage::kDarker:
      bitmaps_[1].image = MakeDarkerCopy(bitmaps_[0].image, keep).convertToFormat(QImage::Format_RGB32);
      bitmaps_[1].key = in_key;
      break;
    case OutImage::kGiven:
      if (out.isNull()) {
        ReleaseImages();
        update();
        return kButtonLoadFailed;
      }
      bitmaps_[1].image = out.convertToFormat(QImage::Format_RGB32);
      bitmaps_[1].key = out_key;
      break;
  }
  // Masks are made last, once both slots are final. The out slot is empty for OutImage::kNone and
  // is skipped; a mask that fails drops both images, so none is kept without its mask.
  for (Bitmap& b : bitmaps_) {
    if (b.image.isNull()) continue;
    b.mask = MakeTransparencyMask(&b.image, b.key);
    if (b.mask.isNull()) {
      ReleaseImages();
      update();
      return kButtonMaskFailed;
    }
  }
  update();
  return kButtonOk;
}

// An icon takes precedence over a bitmap, and the in image sets the size even when the out image
// differs. The origin goes to 0 because a margin would push the image out of a button of exactly
// its size. Without an image nothing changes.
int CFlatButton::FitToImage() {
  QSize size;
  if (!icons_[0].isNull()) size = icons_[0].size();
  else if (!bitmaps_[0].image.isNull()) size = bitmaps_[0].image.size();
  else return kButtonOk;
  image_origin_ = {0, 0};
  resize(size);
  return kButtonOk;
}

// --- look ---

int CFlatButton::SetFlatLook(bool flat, bool repaint) {
  flat_ = flat;
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetImagePlacement(int placement, bool repaint) {
  if (placement < 0 || placement > 3) return kButtonBadPlacement;
  placement_ = placement;
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetPushOffsetStyle(int style, bool repaint) {
  // The offset moves image and caption of a pressed push button: style 0 by one pixel right and
  // down, style 1 by two down. Another style leaves the old offset in place.
  if (style == 0) pressed_offset_ = {1, 1};
  else if (style == 1) pressed_offset_ = {0, 2};
  else return kButtonBadPushStyle;
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetChecked(bool checked, bool repaint) {
  // On a push button the call is ignored but still reports kButtonOk.
  if (check_mode_) {
    checked_ = checked;
    Repaint(repaint);
  }
  return kButtonOk;
}

int CFlatButton::ResetStateColours(bool repaint) {
  // Colours lie in face and text pairs: 0 and 1 for hovered or pressed, 2 and 3 for normal, 4 and
  // 5 for focused. PaintCaption relies on the text colour following its face colour.
  for (int i = 0; i < 6; ++i) colours_[i] = Sys(i % 2 == 0 ? gdi::kColourButtonFace : gdi::kColourButtonText);
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetStateColour(int index, gdi::Colour colour, bool repaint) {
  if (index < 0 || index > 5) return kButtonBadColourIndex;
  colours_[index] = colour;
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::GetStateColour(int index, gdi::Colour* colour) const {
  if (index < 0 || index > 5) return kButtonBadColourIndex;
  // A null pointer is accepted and leaves just the index check.
  if (colour) *colour = colours_[index];
  return kButtonOk;
}

int CFlatButton::ShiftStateColour(int index, int shade, bool repaint) {
  if (index < 0 || index > 5) return kButtonBadColourIndex;
  if (shade < -255 || shade > 255) return kButtonBadShade;
  // The shifted colour replaces the stored one, so repeated shifts build on each other until
  // ResetStateColours or SetStateColour.
  colours_[index] = ShiftColour(colours_[index], shade);
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetTrackWhenInactive(bool on) {
  track_when_inactive_ = on;
  return kButtonOk;
}

int CFlatButton::SetHoverCursor(const QCursor* cursor, bool repaint) {
  // The old cursor goes first, so a null argument returns the button to the cursor inherited from
  // its parent.
  cursor_.reset();
  unsetCursor();
  if (cursor) {
    cursor_ = *cursor;
    setCursor(*cursor);
  }
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetHoverBorder(bool on, bool repaint) {
  border_on_hover_ = on;
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetFocusInFlatLook(bool on, bool repaint) {
  flat_focus_ = on;
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetTransparentLook(bool repaint) {
  transparent_ = true;
  // Dropping the snapshot makes the next Paint take the background from the parent anew.
  snapshot_.reset();
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::CaptureBackground(const gdi::Dc* dc) {
  if (!transparent_ || !dc) return kButtonBadShade;
  // A QImage with a zero side is null and cannot be painted on, so each side is at least 1.
  QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  gdi::Dc copy(&image);
  copy.BitBlt(0, 0, width(), height(), *dc, 0, 0, gdi::Rop::kCopy);
  // Paint uses this picture instead of rendering the parent, until SetTransparentLook or a system
  // colour change discards it.
  snapshot_ = image;
  return kButtonOk;
}

// --- tooltip, link, sound ---

void CFlatButton::ApplyTooltip() { setToolTip(tooltip_has_tool_ && tooltip_active_ ? tooltip_text_ : QString()); }

int CFlatButton::SetTooltip(const QString* text, bool activate) {
  // Null means no change; the present tooltip stays.
  if (!text) return kButtonOk;
  tooltip_has_tool_ = true;
  tooltip_text_ = *text;
  tooltip_active_ = activate;
  ApplyTooltip();
  return kButtonOk;
}

int CFlatButton::SetTooltipFromResource(int string_id, bool activate) {
  QString text = ui::LoadString(string_id);
  // An empty string likewise keeps the present tooltip instead of blanking it.
  if (text.isEmpty()) return kButtonOk;
  return SetTooltip(&text, activate);
}

int CFlatButton::EnableTooltip(bool activate) {
  // Before the first SetTooltip there is nothing to switch, and the wish is not remembered.
  if (!tooltip_has_tool_) return kButtonOk;
  tooltip_active_ = activate;
  ApplyTooltip();
  return kButtonOk;
}

int CFlatButton::UseBalloonTooltip() {
  tooltip_style_ |= 0x40;  // kept for a tooltip created afterwards; Qt draws its own tip
  return kButtonOk;
}

int CFlatButton::SetLinkTarget(const QString* text) {
  link_.clear();
  if (text) link_ = text->left(kMaxText);
  return kButtonOk;
}

int CFlatButton::SetButtonSound(const QString* name, const QString& module, bool on_click, bool asynchronous) {
  Sound& s = sounds_[on_click ? 1 : 0];
  // Slot 0 plays when hover begins, slot 1 on a click. The slot is emptied first, so a null name
  // turns its sound off.
  s = Sound{};
  if (!name) return kButtonOk;
  s.name = name->left(kMaxText);
  s.module = module;
  s.asynchronous = asynchronous;
  return kButtonOk;
}

// --- popup menu ---

int CFlatButton::AttachPopupMenu(QMenu* menu, ui::Dialog* command_window, bool repaint) {
  // The button owns its menu and deletes the former one first, so `menu` must be a different
  // object from the one attached.
  delete menu_;
  command_window_ = nullptr;
  menu_shown_ = false;
  if (menu) {
    // setParent without flags would clear the window flags and turn the popup into an ordinary
    // child widget inside the button.
    menu->setParent(this, menu->windowFlags());
    menu_ = menu;
    command_window_ = command_window;
  }
  Repaint(repaint);
  return kButtonOk;
}

int CFlatButton::SetPopupNotifier(QObject* window, int message, long long parameter) {
  // Click sends this message just before the menu opens, with the address of the menu to be shown
  // and this parameter.
  notifier_ = window;
  notifier_message_ = message;
  notifier_parameter_ = parameter;
  return kButtonOk;
}

// Takes effect for every button; an empty function brings back QMenu::exec.
void CFlatButton::SetMenuTracker(std::function<QAction*(QMenu*, QPoint)> tracker) { Tracker() = std::move(tracker); }

// --- messages ---

void CFlatButton::SetCheck(int state) {
  // States 1 and 2 both count as checked. Unlike SetChecked this does not ask for check mode, but
  // Paint looks at checked_ only there.
  checked_ = state == 1 || state == 2;
  update();
}

void CFlatButton::SetButtonStyle(unsigned style, bool repaint) {
  // Only types 0 and 1 change the default flag; check mode stays as SetTemplateStyle left it.
  unsigned type = style & 0x1F;
  if (type == 1) default_button_ = true;
  else if (type == 0) default_button_ = false;
  Repaint(repaint);
}

void CFlatButton::SysColourChange() {
  // The snapshot was rendered with the old colours. The reset that follows also replaces colours
  // set through SetStateColour.
  snapshot_.reset();
  ResetStateColours(true);
}

bool CFlatButton::event(QEvent* e) {
  if (e->type() == QEvent::ApplicationPaletteChange) SysColourChange();
  // The window can lose activation while the mouse stays over the button, when no leave event
  // would end the hover.
  if (e->type() == QEvent::WindowDeactivate) EndHover();
  // The dialog marks a replacement for its default push button with this property.
  if (e->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "ro730_default")
    default_button_ = property("ro730_default").toBool();
  // The base class still receives every event, including those handled above.
  return ui::OwnerDrawControl::event(e);
}

// --- hover, click, focus, enable ---

void CFlatButton::mouseMoveEvent(QMouseEvent* event) {
  ui::OwnerDrawControl::mouseMoveEvent(event);
  // A drag that began elsewhere does not light the button up as it passes over.
  if ((event->buttons() & Qt::LeftButton) && !hover_) return;
  if (!flat_) return;
  bool over = rect().contains(event->position().toPoint());
  // activeWindow() is null while no window of this application is active; without
  // track_when_inactive_ that prevents hover.
  if (over && (track_when_inactive_ || QApplication::activeWindow() != nullptr)) {
    // Acting on the change alone plays the sound once per entry, not at every mouse move.
    if (!hover_) {
      hover_ = true;
      update();
      if (!sounds_[0].name.isEmpty()) PlaySound({sounds_[0].name, sounds_[0].module, sounds_[0].asynchronous});
      // Qt reports the leave by itself (leaveEvent), which stands for the requested leave notice.
    }
  } else {
    EndHover();
  }
}

void CFlatButton::leaveEvent(QEvent* event) {
  EndHover();
  ui::OwnerDrawControl::leaveEvent(event);
}

void CFlatButton::EndHover() {
  // Callers need not check the state first: without a hover in the flat look there is no change
  // and no redraw.
  if (flat_ && hover_) {
    hover_ = false;
    update();
  }
}

void CFlatButton::OnMousePress(QPoint, Qt::MouseButton button) {
  if (button == Qt::LeftButton) mouse_down_ = true;
}

void CFlatButton::OnMouseRelease(QPoint, Qt::MouseButton button, bool inside) {
  // Only a release whose press was seen here counts; OnEnableChange clears the flag, so disabling
  // the button in between cancels the click. Releasing outside the button cancels it too.
  if (button != Qt::LeftButton || !mouse_down_) return;
  mouse_down_ = false;
  if (inside && isEnabled()) Click();
}

void CFlatButton::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is left out so that holding Space gives one press, shown until the key comes up.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && isEnabled()) {
    space_down_ = true;
    update();
    return;
  }
  ui::OwnerDrawControl::keyPressEvent(event);
}

void CFlatButton::keyReleaseEvent(QKeyEvent* event) {
  // space_down_ is cleared on focus loss and on disabling, so a Space pressed before either does
  // not click on its release.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && space_down_) {
    space_down_ = false;
    update();
    Click();
    return;
  }
  ui::OwnerDrawControl::keyReleaseEvent(event);
}

void CFlatButton::Click() {
  setFocus(Qt::MouseFocusReason);
  if (!sounds_[1].name.isEmpty()) PlaySound({sounds_[1].name, sounds_[1].module, sounds_[1].asynchronous});
  if (check_mode_) {
    checked_ = !checked_;
    update();
  } else if (menu_) {
    menu_shown_ = true;
    // repaint() draws at once, before the menu call below blocks; Paint shows the button pressed
    // while menu_shown_ is set.
    repaint();
    QMenu* sub = menu_;
    // When the first entry carries a submenu, the attached menu is just its holder and the submenu
    // is what pops up.
    if (!menu_->actions().isEmpty() && menu_->actions().front()->menu()) sub = menu_->actions().front()->menu();
    if (notifier_)
      SendMessage(notifier_, notifier_message_, static_cast<long long>(reinterpret_cast<std::intptr_t>(sub)),
                  notifier_parameter_);
    QPoint at = mapToGlobal(rect().bottomLeft());
    QAction* chosen = Tracker() ? Tracker()(sub, at) : sub->exec(at);
    menu_shown_ = false;
    update();
    if (chosen && chosen->data().isValid() && command_window_) {
      // Command ids are cut to their low 16 bits: 65541 becomes 5.
      int id = chosen->data().toInt() & 0xFFFF;
      QPointer<ui::Dialog> target = command_window_;
      // Queued, so the command runs from the event loop after Click has returned. The QPointer
      // turns null if the dialog is destroyed by then, and the command is dropped.
      QMetaObject::invokeMethod(
          target, [target, id] { if (target) target->Dispatch(id, ui::Notify::kClicked); }, Qt::QueuedConnection);
    }
  } else if (!link_.isEmpty()) {
    OpenLink(link_);
  }
  // Reached in every mode, also when the menu was closed without a choice.
  NotifyParent(ui::Notify::kClicked);
}

void CFlatButton::OnFocusChange(bool has_focus) {
  if (!has_focus) {
    space_down_ = false;
    EndHover();
  }
}

void CFlatButton::OnEnableChange(bool enabled) {
  if (enabled) return;
  mouse_down_ = false;
  space_down_ = false;
  MoveFocusOnDisable();
  EndHover();
}

void CFlatButton::MoveFocusOnDisable() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // The focus chain is a ring, so coming back to this button means that no candidate was found.
  // Candidates must share the window, lie below the same parent and accept Tab.
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (w->window() != window() || !parent->isAncestorOf(w)) continue;
    // isVisibleTo also accepts widgets of a window not shown yet, where isVisible would reject
    // them all.
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(window())) continue;
    w->setFocus(Qt::TabFocusReason);
    return;
  }
  parent->setFocus(Qt::OtherFocusReason);
}

// --- painting ---

int CFlatButton::ChooseImage(bool pressed, bool has_out) const {
  // The in image (0) stands for a pressed button and, on a push button, for a hovered one too. A
  // check button ignores hover, so its image shows only its state. Without an out image, 0 is used
  // throughout.
  bool in = (check_mode_ && pressed) || (!check_mode_ && (pressed || hover_));
  return in || !has_out ? 0 : 1;
}

gdi::Rect CFlatButton::PlaceImage(int w, int h, const gdi::Rect& item, gdi::Rect* caption, bool has_caption,
                                  bool pressed) const {
  gdi::Rect image{item.left, item.top, item.left + w, item.top + h};
  auto centre_x = [&] { image.left = item.left + (item.Width() - w) / 2; };
  auto centre_y = [&] { image.top = item.top + (item.Height() - h) / 2; };
  switch (placement_) {
    case kImageLeft:
      if (!has_caption) {
        centre_x();
      } else {
        // With an item 100 x 30 at the origin, a 16 x 16 image and an origin x of 3, the image
        // starts at x 3 and y 7, and the caption at x 19.
        image.left = item.left + image_origin_.x();
        caption->left += w + image_origin_.x();
      }
      centre_y();
      break;
    case kImageAbove:
      centre_x();
      if (!has_caption) {
        centre_y();
      } else {
        image.top = image_origin_.y();
        caption->top += h;
      }
      break;
    case kImageRight:
      if (!has_caption) {
        centre_x();
      } else {
        // The width is read before either edge changes. With a caption 100 wide from 0, a 16-wide
        // image and an origin x of 3, the caption becomes 3 to 81 and the image starts at 81.
        int caption_width = caption->Width();
        caption->right = caption_width - w - image_origin_.x();
        caption->left = image_origin_.x();
        image.left = item.right - w - image_origin_.x();
      }
      centre_y();
      break;
    // Another placement leaves the image in the top-left corner and the caption rectangle whole,
    // so the text is drawn over the image.
    default:
      break;
  }
  if (pressed && !check_mode_) {
    image.left += pressed_offset_.x();
    image.top += pressed_offset_.y();
  }
  // Set after centring and the pressed shift, so that the right and bottom edges follow both.
  image.right = image.left + w;
  image.bottom = image.top + h;
  return image;
}

void CFlatButton::Paint(gdi::Dc& dc, const gdi::Rect& client) {
  bool selected = IsPressed() || space_down_;
  // A check button looks pressed while held or checked, a push button while held or while its menu
  // is open.
  pressed_ = check_mode_ ? (selected || checked_) : (selected || menu_shown_);
  focused_ = HasFocusNow();
  disabled_ = !isEnabled();

  dc.SetBkMode(gdi::BkMode::kTransparent);
  if (transparent_) {
    if (!snapshot_ && parentWidget()) {
      QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
      image.fill(gdi::ToRgb32(Sys(gdi::kColourButtonFace)));
      // Only the parent's own background is rendered, not its children, so the button does not end
      // up painting itself.
      parentWidget()->render(&image, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
      snapshot_ = image;
    }
    if (snapshot_) dc.BitBlt(0, 0, client.Width(), client.Height(), *snapshot_, 0, 0, gdi::Rop::kCopy);
  } else {
    PaintBackground(dc, client);
  }
  PaintBorder(dc, client);

  QString text = GetWindowText();
  // Starts as the whole client area; PaintIcon and PaintBitmap take their share off it before the
  // text is placed.
  gdi::Rect caption = client;
  bool has_caption = !text.isEmpty();
  last_image_ = {};
  if (!icons_[0].isNull()) PaintIcon(dc, has_caption, client, &caption, pressed_, disabled_);
  if (!bitmaps_[0].image.isNull()) {
    dc.SetBkColour(0xFFFFFF);
    PaintBitmap(dc, has_caption, client, &caption, pressed_, disabled_);
  }
  last_caption_ = caption;
  if (has_caption) PaintCaption(dc, text, client, caption, pressed_, disabled_);
  if (focused_ && (!flat_ || flat_focus_)) dc.DrawFocusRect(client.Deflated(3, 3));
}

int CFlatButton::PaintBackground(gdi::Dc& dc, gdi::Rect rect) {
  if (!flat_ && (focused_ || default_button_)) {
    // The black frame takes the outermost pixel, so the face is filled one pixel further in to
    // leave it standing.
    dc.FrameRect(rect, 0x000000);
    rect = rect.Deflated(1, 1);
  }
  // Hover and press outrank focus, the same ranking PaintCaption uses, so face and text come from
  // one pair.
  gdi::Colour face = (hover_ || pressed_) ? colours_[kColourFaceActive]
                     : focused_           ? colours_[kColourFaceFocused]
                                          : colours_[kColourFaceNormal];
  dc.FillSolidRect(rect, face);
  return 0;
}

int CFlatButton::PaintBorder(gdi::Dc& dc, gdi::Rect r) {
  if (pressed_) {
    if (!flat_) dc.FrameRect(r, Sys(gdi::kColourButtonShadow));
    else if (border_on_hover_) dc.Draw3dRect(r, Sys(gdi::kColourButtonShadow), Sys(gdi::kColourButtonHighlight));
    return 0;
  }
  if (!flat_) {
    auto line = [&](int colour, std::initializer_list<QPoint> points) {
      dc.SetPen(gdi::PenStyle::kSolid, 1, Sys(colour));
      auto it = points.begin();
      dc.MoveTo(it->x(), it->y());
      for (++it; it != points.end(); ++it) dc.LineTo(it->x(), it->y());
    };
    // The raised edge is two nested rings, light on the left and top, dark on the bottom and
    // right. Later lines win the corner pixels they share with earlier ones, so the order matters.
    line(gdi::kColourButtonHighlight, {{r.left, r.bottom - 1}, {r.left, r.top}, {r.right, r.top}});
    line(gdi::kColour3dLight, {{r.left + 1, r.bottom - 1}, {r.left + 1, r.top + 1}, {r.right, r.top + 1}});
    line(gdi::kColour3dDarkShadow, {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}});
    line(gdi::kColourButtonShadow,
         {{r.left + 1, r.bottom - 2}, {r.right - 2, r.bottom - 2}, {r.right - 2, r.top}});
  } else if (hover_ && border_on_hover_) {
    dc.Draw3dRect(r, Sys(gdi::kColourButtonHighlight), Sys(gdi::kColourButtonShadow));
  }
  return 0;
}

int CFlatButton::PaintIcon(gdi::Dc& dc, bool has_caption, const gdi::Rect& item, gdi::Rect* caption, bool pressed,
                           bool disabled) {
  const QImage& icon = icons_[ChooseImage(pressed, !icons_[1].isNull())];
  // Placed by the size of the image actually chosen, since the in and out images may differ in
  // size.
  gdi::Rect at = PlaceImage(icon.width(), icon.height(), item, caption, has_caption, pressed);
  last_image_ = at;
  if (disabled) dc.DrawDisabled(at.left, at.top, icon);
  else dc.DrawImage(at.left, at.top, icon);
  return 0;
}

int CFlatButton::PaintBitmap(gdi::Dc& dc, bool has_caption, const gdi::Rect& item, gdi::Rect* caption, bool pressed,
                             bool disabled) {
  const Bitmap& b = bitmaps_[ChooseImage(pressed, !bitmaps_[1].image.isNull())];
  int w = b.image.width(), h = b.image.height();
  gdi::Rect at = PlaceImage(w, h, item, caption, has_caption, pressed);
  last_image_ = at;
  // DrawDisabled needs one finished picture, so mask and image are first combined on white: the
  // AND keeps white where the mask is white and blackens the rest, and the OR puts the image
  // there. Without show_disabled_bitmap_ a disabled button draws its bitmap as usual.
  if (disabled && show_disabled_bitmap_) {
    QImage temp(w, h, QImage::Format_RGB32);
    temp.fill(0xFFFFFFFFu);
    gdi::Dc t(&temp);
    t.BitBlt(0, 0, w, h, b.mask, 0, 0, gdi::Rop::kAnd);
    t.BitBlt(0, 0, w, h, b.image, 0, 0, gdi::Rop::kOr);
    dc.DrawDisabled(at.left, at.top, t.Image());
    return 0;
  }
  // The AND must come first: it clears the picture's area to black so that the OR can set the
  // image's colours unmixed.
  dc.BitBlt(at.left, at.top, w, h, b.mask, 0, 0, gdi::Rop::kAnd);
  dc.BitBlt(at.left, at.top, w, h, b.image, 0, 0, gdi::Rop::kOr);
  return 0;
}

int CFlatButton::PaintCaption(gdi::Dc& dc, const QString& text, const gdi::Rect&, const gdi::Rect& caption_in,
                              bool pressed, bool disabled) {
  gdi::Rect caption = caption_in;
  // Follows the shift PlaceImage gives the image, so both move together.
  if (pressed && !check_mode_) caption = caption.Offset(pressed_offset_.x(), pressed_offset_.y());
  gdi::Rect measured = caption;
  // Measures without drawing, because the word-broken text is centred vertically by hand: in a 100
  // x 30 caption, text of 60 x 14 gets dx 20 and dy 8.
  dc.DrawText(text, measured, gdi::kTextWordBreak | gdi::kTextCenter | gdi::kTextCalcRect);
  int dx = (caption.Width() - measured.Width()) / 2;
  int dy = (caption.Height() - measured.Height()) / 2;
  gdi::Rect centred{caption.left + dx, caption.top + dy, caption.left + dx + measured.Width(),
                    caption.top + dy + measured.Height()};
  const unsigned flags = gdi::kTextWordBreak | gdi::kTextCenter;
  if (disabled) {
    dc.DrawDisabledText(text, centred, flags);
    return 0;
  }
  // Index of the face colour in colours_; the text colour is the next entry.
  int pair = (hover_ || pressed) ? 0 : focused_ ? 4 : 2;
  dc.SetTextColour(colours_[pair + 1]);
  dc.SetBkColour(colours_[pair]);
  dc.DrawText(text, centred, flags);
  return 0;
}

}  // namespace ro730::widgets
