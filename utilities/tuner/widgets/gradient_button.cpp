/*
 * Implements an owner-drawn button whose type decides whether it latches, lights up under the
 * pointer, opens a menu or splits in two. Mouse and keyboard handlers change flags, notify the
 * parent and ask for a repaint; Paint turns the flags into pixels, from the face at the back to
 * the focus marks in front. Buttons share one state: a live count, the gradient routine loaded for
 * the first button, and the named groups in which checking one member releases the others. Set the
 * type before the check state, since a type change can clear it.
 */
#include "utilities/tuner/widgets/gradient_button.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QKeyEvent>
#include <QDynamicPropertyChangeEvent>

#include "platform/gdi/system_colours.h"
#include "platform/ui/resources.h"
#include "utilities/tuner/widgets/frame_controls.h"

namespace ro730::tuner::widgets {
namespace {

struct Shared {
  int live = 0;
  ro730::widgets::GradientRoutine routine = nullptr;
  // The pointers do not own the buttons; a button takes itself out in LeaveGroup, which its
  // destructor also calls.
  std::map<QString, std::vector<CGradientButton*>> groups;
};

Shared& State() {
  static Shared shared;
  return shared;
}

gdi::Colour Sys(int i) { return gdi::SysColour(i); }

std::function<QAction*(QMenu*, QPoint)>& Tracker() {
  static std::function<QAction*(QMenu*, QPoint)> tracker;
  return tracker;
}

void HorizontalLine(gdi::Dc& dc, int x0, int x1, int y, gdi::Colour c) {
  dc.SetPen(gdi::PenStyle::kSolid, 1, c);
  dc.MoveTo(x0, y);
  dc.LineTo(x1, y);
}

void Polyline(gdi::Dc& dc, gdi::Colour c, std::initializer_list<QPoint> points) {
  dc.SetPen(gdi::PenStyle::kSolid, 1, c);
  auto it = points.begin();
  dc.MoveTo(it->x(), it->y());
  for (++it; it != points.end(); ++it) dc.LineTo(it->x(), it->y());
}

}  // namespace

void FillGradient(gdi::Dc& dc, int left, int top, int right, int bottom, gdi::Colour start, gdi::Colour end,
                  bool vertical, ro730::widgets::GradientRoutine routine) {
  gdi::Rect rect{left, top, right, bottom};
  if (rect.IsEmpty()) return;
  if (routine) {
    routine(dc, rect, start, end, vertical ? gdi::GradientDirection::kVertical : gdi::GradientDirection::kHorizontal);
    return;
  }
  int extent = vertical ? bottom - top : right - left;
  // Blends one channel at step i of 255. The last step is 254, so a channel going from 0 to 255
  // ends at 254, one short of the end colour.
  auto channel = [](int s, int e, int i) { return static_cast<int>(s + (e - s) * static_cast<double>(i) / 255.0); };
  for (int i = 0; i < 255; ++i) {
    // Step i covers the pixels from i * extent / 255 to (i + 1) * extent / 255. With an extent of
    // 510 each step is 2 pixels deep; with 10, steps 0 to 24 are empty and step 25 paints pixel 0.
    // The last step ends exactly at extent, so no gap remains.
    int from = static_cast<int>(static_cast<long long>(i) * extent / 255);
    int to = static_cast<int>(static_cast<long long>(i + 1) * extent / 255);
    gdi::Colour c = gdi::MakeColour(channel(gdi::RedOf(start), gdi::RedOf(end), i),
                                    channel(gdi::GreenOf(start), gdi::GreenOf(end), i),
                                    channel(gdi::BlueOf(start), gdi::BlueOf(end), i));
    if (vertical) dc.FillSolidRect({left, top + from, right, top + to}, c);
    else dc.FillSolidRect({left + from, top, left + to, bottom}, c);
  }
}

CGradientButton::CGradientButton(QWidget* parent)
    : ui::OwnerDrawControl(parent), text_colour_(Sys(gdi::kColourButtonText)) {
  Shared& s = State();
  // The count rises after the test, so only the first live button loads the routine; it is loaded
  // again after the count has returned to zero.
  if (s.live++ == 0) s.routine = ro730::widgets::LoadGradientRoutine();
}

CGradientButton::~CGradientButton() {
  // Takes this button's pointer out of the shared map; otherwise a later SetCheckState in the
  // group would follow a dangling pointer.
  LeaveGroup();
  Shared& s = State();
  if (--s.live == 0) {
    s.groups.clear();
    s.routine = nullptr;
  }
}

int CGradientButton::LiveButtons() { return State().live; }

int CGradientButton::GroupSize(const QString& name) {
  auto it = State().groups.find(name);
  return it == State().groups.end() ? 0 : static_cast<int>(it->second.size());
}

bool CGradientButton::HasGradientRoutine() { return State().routine != nullptr; }

void CGradientButton::SetTemplateStyle(unsigned style) { default_ = (style & 0xF) != 0; }

bool CGradientButton::IsDefault() const { return default_; }

bool CGradientButton::event(QEvent* e) {
  // The dialog marks a replacement for its default push button with this property.
  if (e->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "ro730_default")
    default_ = property("ro730_default").toBool();
  return ui::OwnerDrawControl::event(e);
}

void CGradientButton::SetButtonType(int type) {
  if (type < 0 || type > 11) return;
  type_ = type;
  // The mark survives only between the two check-button types; a change to a check box or radio
  // clears it as well.
  if (type != kTypeCheckButton && type != kTypeHotCheckButton) checked_ = false;
  if (type == kTypeLink) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  update();
}

void CGradientButton::SetTextLayout(int layout) {
  if (layout < 0 || layout > 3) return;
  layout_ = layout;
  update();
}

void CGradientButton::SetFocusStyle(int style) {
  if (style < 0 || style > 2) return;
  focus_style_ = style;
  update();
}

void CGradientButton::SetTextColour(gdi::Colour colour) { text_colour_ = colour; }

void CGradientButton::SetGradient(bool on) { gradient_ = on; }

void CGradientButton::SetBitmap(int id, gdi::Colour key) {
  // Id 0 means no bitmap. The picture is loaded at each paint, so only the number is kept here.
  bitmap_id_ = id;
  key_ = key;
  update();
}

void CGradientButton::SetCheckState(bool checked) {
  // A type that cannot be checked keeps its state. Only a button that ends up checked goes on to
  // release its group; the calls to the others pass false and return before the walk, so the
  // recursion stops after one level.
  if (IsCheckable()) checked_ = checked;
  update();
  if (!checked_ || group_.isEmpty()) return;
  auto it = State().groups.find(group_);
  if (it == State().groups.end()) return;
  std::vector<CGradientButton*> members = it->second;  // a member may leave while we walk
  for (CGradientButton* other : members) {
    if (other != this && other->checked_) other->SetCheckState(false);
  }
}

bool CGradientButton::JoinGroup(const QString& name) {
  if (name.isEmpty()) return false;
  LeaveGroup();
  group_ = name;
  auto& list = State().groups[name];
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  return true;
}

bool CGradientButton::LeaveGroup() {
  if (group_.isEmpty()) return false;
  bool found = false;
  auto it = State().groups.find(group_);
  if (it != State().groups.end()) {
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), this);
    if (pos != list.end()) {
      list.erase(pos);
      found = true;
    }
  }
  group_.clear();
  return found;
}

void CGradientButton::EnableButton(bool enable) { setEnabled(enable); }

void CGradientButton::ReleaseSplit() {
  if (IsSplit()) split_pressed_ = false;
  update();
}

int CGradientButton::ShowMenuBelow(QMenu* menu) {
  update();
  if (!menu) return 0;
  QPoint at = mapToGlobal(rect().bottomLeft());
  // exec blocks until the menu closes. The result is the chosen action's integer data, and 0 also
  // stands for no choice, so entries need nonzero data to be told apart.
  QAction* chosen = Tracker() ? Tracker()(menu, at) : menu->exec(at);
  return chosen ? chosen->data().toInt() : 0;
}

void CGradientButton::SetMenuTracker(std::function<QAction*(QMenu*, QPoint)> tracker) {
  Tracker() = std::move(tracker);
}

// --- mouse and keyboard ---

void CGradientButton::OnMouseMove(QPoint) {
  if (IsHot() && !hover_) {
    hover_ = true;  // Qt reports the leave by itself
    update();
  }
}

void CGradientButton::leaveEvent(QEvent* event) {
  hover_ = false;
  split_pressed_ = false;
  update();
  ui::OwnerDrawControl::leaveEvent(event);
}

void CGradientButton::OnMousePress(QPoint at, Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  mouse_down_ = true;
  if (IsSplit()) split_pressed_ = at.x() >= width() - kSplitPartWidth;
}

void CGradientButton::OnMouseRelease(QPoint, Qt::MouseButton button, bool inside) {
  if (button != Qt::LeftButton) return;
  bool was_down = mouse_down_;
  mouse_down_ = false;
  // Radio and grouped buttons go down and stay down when clicked again; a lone check button
  // toggles. The state changes before kClicked is sent, so the handler reads the new one, and
  // split_pressed_ is cleared only after it.
  if (IsCheckable() && inside) SetCheckState(type_ == kTypeRadio || !group_.isEmpty() ? true : !checked_);
  if (was_down && inside && isEnabled()) NotifyParent(ui::Notify::kClicked);
  split_pressed_ = false;
  update();
}

void CGradientButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && isEnabled()) {
    space_down_ = true;
    update();
    return;
  }
  ui::OwnerDrawControl::keyPressEvent(event);
}

void CGradientButton::keyReleaseEvent(QKeyEvent* event) {
  // Needs space_down_, so a release whose press went to another control does not click.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && space_down_) {
    space_down_ = false;
    Clicked();
    return;
  }
  ui::OwnerDrawControl::keyReleaseEvent(event);
}

void CGradientButton::Clicked() {
  if (IsCheckable()) SetCheckState(type_ == kTypeRadio || !group_.isEmpty() ? true : !checked_);
  NotifyParent(ui::Notify::kClicked);
  update();
}

// --- painting ---

void CGradientButton::DrawSplitPart(gdi::Dc& dc, const gdi::Rect& c) {
  DrawPushFrame(dc, {c.right - 14, c.top, c.right, c.bottom - 1}, kFrameChecked);
}

void CGradientButton::DrawFace(gdi::Dc& dc, const gdi::Rect& c, bool selected, bool disabled) {
  unsigned state = kFrameNormal;
  if (checked_) state |= kFrameChecked;
  else if (selected && !IsSplit()) state |= kFramePushed;
  if (disabled) state |= kFrameInactive;
  DrawPushFrame(dc, c, state);
  if (gradient_) {
    gdi::Colour bottom = (IsHot() && hover_) ? kGradientBottomHover : kGradientBottom;
    // Stays inside the frame: from a width of 54 it fills columns 1 to 51, leaving one pixel at
    // the left and two at the right.
    FillGradient(dc, c.left + 1, c.top + 1, c.right - 2, c.bottom - 2, kGradientTop, bottom, true, State().routine);
  }
  if (IsSplit() && split_pressed_) DrawSplitPart(dc, c);
}

void CGradientButton::Paint(gdi::Dc& dc, const gdi::Rect& c) {
  const bool selected = IsPressed() || space_down_;
  const bool disabled = !isEnabled();
  const bool focused = HasFocusNow();
  const bool shifts = selected && type_ != kTypeNoFrame && type_ != kTypeCheckBox && type_ != kTypeRadio &&
                      type_ != kTypeLink && !split_pressed_;
  const int shift = shifts ? 1 : 0;

  // 1-2. Face.
  if (type_ != kTypeCheckBox && type_ != kTypeRadio && type_ != kTypeNoFrame && type_ != kTypeLink) {
    // A hot type without a gradient has no face until the pointer is over it, unless it is
    // checked.
    if (IsHot() && !checked_) {
      if (gradient_) {
        DrawFace(dc, c, selected, disabled);
      } else if (hover_) {
        dc.FillSolidRect(c, Sys(gdi::kColourButtonFace));
        DrawThinEdge(dc, c, selected);
        if (IsSplit() && split_pressed_) DrawSplitPart(dc, c);
      }
    } else {
      DrawFace(dc, c, selected, disabled);
    }
  }

  // 3. Bitmap.
  int after = c.left;
  bool has_bitmap = false;
  if (bitmap_id_ != 0) {
    QImage bitmap = ui::LoadBitmap(bitmap_id_).convertToFormat(QImage::Format_RGB32);
    if (!bitmap.isNull()) {
      has_bitmap = true;
      int bw = bitmap.width(), bh = bitmap.height();
      int x = (layout_ != kTextNone || type_ == kTypeCheckBox || type_ == kTypeRadio) ? c.left + 5
                                                                                      : (c.Width() - bw) / 2;
      int y = (c.Height() - bh) / 2;
      // Taken before the shift: the text is shifted on its own further down and would otherwise
      // move twice.
      after = x + bw;
      x += shift;
      y += shift;
      if (!disabled) {
        QImage keyed = bitmap.convertToFormat(QImage::Format_ARGB32);
        QRgb key = gdi::ToRgb32(key_);
        // Alpha is forced to full before the comparison, so only the colour decides. A match
        // becomes 0, which is fully transparent in ARGB32.
        for (int yy = 0; yy < keyed.height(); ++yy) {
          auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(yy));
          for (int xx = 0; xx < keyed.width(); ++xx)
            if ((row[xx] | 0xFF000000u) == key) row[xx] = 0;
        }
        dc.DrawImage(x, y, keyed);
      } else {
        dc.FillSolidRect({x, y, x + bw, y + bh}, Sys(gdi::kColourButtonFace));
        dc.DrawDisabled(x, y, bitmap, 0xFFFFFF);
      }
    }
  }

  // 4. Check mark.
  if (type_ == kTypeCheckBox || type_ == kTypeRadio) {
    int side = kCaptionButtonWidth - 5;
    int x = has_bitmap ? after + 5 : c.left;
    int y = c.top + (c.Height() - side) / 2;
    unsigned state = (checked_ ? kFrameChecked : 0u) | (selected ? kFramePushed : 0u) | (disabled ? kFrameInactive : 0u);
    DrawCheckFrame(dc, {x, y, x + side, y + side}, state, type_ == kTypeRadio);
    after = x + side;
  }

  // 5. Arrow.
  if (IsDropDown() || IsSplit()) {
    int d = (selected || split_pressed_) ? 1 : 0;
    gdi::Colour colour = type_ == kTypeLink ? Sys(gdi::kColourHotLight)
                         : disabled         ? Sys(gdi::kColourGrayText)
                                            : Sys(gdi::kColourButtonText);
    int x = c.right - 10 + d, y = c.bottom - 8 + d;
    // Three lines spanning 5, 3 and 1 pixels form a triangle that points down.
    for (int i = 0; i < 3; ++i) HorizontalLine(dc, x + i, x + 5 - i, y + i, colour);
    if (IsSplit() && !split_pressed_) {
      int sx = c.right - 15;
      // Dark and light columns side by side read as a groove; the sunken part takes its place when
      // pressed.
      dc.FillSolidRect({sx, c.top + 3, sx + 1, c.bottom - 3}, Sys(gdi::kColourButtonShadow));
      dc.FillSolidRect({sx + 1, c.top + 3, sx + 2, c.bottom - 3}, Sys(gdi::kColourButtonHighlight));
    }
  }

  // 6. Text.
  int text_right = 0;
  QString text = GetWindowText();
  if (layout_ != kTextNone) {
    // With a bitmap 16 wide at left 0, after is 21 and left-aligned text starts at 26. The right
    // side gives up 6 pixels to a drop-down arrow, 12 to a split part.
    gdi::Rect area{after + (layout_ == kTextCentredLine ? 0 : 5), c.top,
                   c.right - (IsDropDown() ? 6 : IsSplit() ? 12 : 0), c.bottom};
    if (area.Width() >= 1) {
      text_right = area.right;
      unsigned flags = layout_ == kTextWrapped
                           ? (gdi::kTextWordBreak | gdi::kTextVCenter | gdi::kTextWordEllipsis)
                           : (gdi::kTextSingleLine | gdi::kTextVCenter | gdi::kTextEndEllipsis |
                              (layout_ == kTextCentredLine ? gdi::kTextCenter : 0u));
      gdi::FontSpec font = dc.Font();
      if (type_ == kTypeLink) {
        font.underline = true;
        dc.SetFont(font);
      }
      // The first DrawText call only measures, on a copy. The text block is then centred by hand,
      // because vertical centring in DrawText works for single lines: 26 high in an area of 40
      // starts 7 down.
      gdi::Rect measured = area;
      dc.DrawText(text, measured, flags | gdi::kTextCalcRect);
      gdi::Rect r = area;
      // Text that is too wide keeps the whole area, so that the ellipsis can take effect.
      if (layout_ == kTextCentredLine && measured.Width() < area.Width()) {
        r.left = area.left + (area.Width() - measured.Width()) / 2;
        r.right = r.left + measured.Width();
      }
      r.top = area.top + (area.Height() - measured.Height()) / 2;
      r.bottom = r.top + measured.Height();
      r = r.Offset(shift, shift);
      dc.SetBkMode(gdi::BkMode::kTransparent);
      if (disabled) {
        // The light copy, one pixel down and right, goes first; the grey text over it gives the
        // engraved look.
        dc.SetTextColour(Sys(gdi::kColourButtonHighlight));
        gdi::Rect moved = r.Offset(1, 1);
        dc.DrawText(text, moved, flags);
        dc.SetTextColour(Sys(gdi::kColourGrayText));
        dc.DrawText(text, r, flags);
      } else {
        dc.SetTextColour(type_ == kTypeLink ? kLinkColour : text_colour_);
        dc.DrawText(text, r, flags);
      }
    }
  }

  // 7. Focus rectangle.
  if (type_ != kTypeNoFrame && !IsHot() && focus_style_ != 0 && focused) {
    dc.DrawFocusRect({after + 4, c.top + 4, text_right - 4, c.bottom - 4});
  }

  // 8. Default-button border.
  if ((type_ == kTypePush || type_ == kTypeDropDown || type_ == kTypeSplit) && focus_style_ == 2 && focused &&
      IsDefault()) {
    if (selected) {
      // The item rectangle inflated by (1, 1, -1, -1): moved up and left by one pixel.
      dc.FrameRect({c.left - 1, c.top - 1, c.right - 1, c.bottom - 1}, Sys(gdi::kColour3dDarkShadow));
    } else {
      // The inner lines go first and the dark frame last, so that it stays whole where they meet
      // the edge.
      Polyline(dc, Sys(gdi::kColour3dDarkShadow), {{c.right - 2, c.top + 1}, {c.right - 2, c.bottom - 2}, {c.left, c.bottom - 2}});
      Polyline(dc, Sys(gdi::kColourButtonHighlight), {{c.right - 3, c.top + 1}, {c.left + 1, c.top + 1}, {c.left + 1, c.bottom - 2}});
      Polyline(dc, Sys(gdi::kColourButtonShadow), {{c.right - 3, c.top + 2}, {c.right - 3, c.bottom - 3}, {c.left + 1, c.bottom - 3}});
      dc.FrameRect(c, Sys(gdi::kColour3dDarkShadow));
    }
  }
}

}  // namespace ro730::tuner::widgets
