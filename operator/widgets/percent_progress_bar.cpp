/*
 * Paints a bar whose width is the position's share of the range, with a text whose colour changes
 * at the bar's edge. SetPos compares the new pixel width with the one remembered in last_width_
 * and repaints only when they differ. The custom text can come from SetCustomText or from the
 * control's window text; SyncWindowText merges the two, and it has to run before custom_ is read
 * or replaced.
 */
#include "operator/widgets/percent_progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "operator/widgets/memory_dc.h"
#include "platform/gdi/system_colours.h"

namespace ro730::widgets {

CPercentProgressBar::CPercentProgressBar(QWidget* parent)
    : ui::OwnerDrawControl(parent),
      bar_(gdi::SysColour(gdi::kColourHighlight)),
      background_(gdi::SysColour(gdi::kColourWindow)),
      text_over_background_(gdi::SysColour(gdi::kColourHighlight)),
      text_over_bar_(gdi::SysColour(gdi::kColourWindow)) {
  setFocusPolicy(Qt::NoFocus);
}

void CPercentProgressBar::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
}

void CPercentProgressBar::GetRange(int* lower, int* upper) const {
  if (lower) *lower = lower_;
  if (upper) *upper = upper_;
}

double CPercentProgressBar::Fraction() const {
  if (lower_ >= upper_) return 0.0;
  // Each bound is widened to double before the subtraction, so a very wide range does not overflow
  // int. Position 30 in 20..60 gives 10 / 40 = 0.25.
  return (static_cast<double>(position_) - lower_) / (static_cast<double>(upper_) - lower_);
}

int CPercentProgressBar::BarWidth(int client_width) const {
  if (lower_ >= upper_) return 0;
  double w = client_width * Fraction();
  // The clamp keeps the conversion to int defined, but the width may still be negative or exceed
  // the client: 150 of 0..100 in 200 pixels gives 300.
  return static_cast<int>(std::clamp(w, -1e9, 1e9));
}

int CPercentProgressBar::SetPos(int position) {
  int previous = position_;
  position_ = position;
  int w = BarWidth(width());
  // In a bar 50 pixels wide, positions 10 and 11 of 0..100 both give 5 pixels, so that step draws
  // nothing.
  if (w != last_width_) {
    last_width_ = w;
    repaint();
  }
  return previous;
}

int CPercentProgressBar::SetStep(int step) {
  step_ = step;
  return step_;
}

void CPercentProgressBar::SetShowText(bool show) {
  bool changed = show != show_text_;
  show_text_ = show;
  if (changed) update();
}

void CPercentProgressBar::SyncWindowText() {
  if (GetWindowText() != seen_window_text_) {
    seen_window_text_ = GetWindowText();
    custom_ = seen_window_text_;
  }
}

void CPercentProgressBar::SetCustomText(const char* text) {
  // Marks a pending window text as seen; otherwise the next sync would put that older text over
  // the one set here.
  SyncWindowText();
  QString t = text ? QString::fromUtf8(text) : QString();
  if (t == custom_) return;
  custom_ = t;
  update();
}

int CPercentProgressBar::GetCustomText(char* buffer, int size) {
  SyncWindowText();
  if (!buffer || size <= 0) return 0;
  QByteArray bytes = custom_.toUtf8();
  // One byte is kept for the terminating zero: size 4 with "12345" copies "123" and returns 3.
  int n = std::min(static_cast<int>(bytes.size()), size - 1);
  std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

QString CPercentProgressBar::ShownText() {
  SyncWindowText();
  if (!custom_.isEmpty()) return custom_;
  return QStringLiteral("%1%").arg(static_cast<int>(Fraction() * 100));
}

void CPercentProgressBar::resizeEvent(QResizeEvent* event) {
  last_width_ = -1;
  ui::OwnerDrawControl::resizeEvent(event);
}

void CPercentProgressBar::Paint(gdi::Dc& target, const gdi::Rect& client) {
  SyncWindowText();
  if (lower_ >= upper_) return;
  // BarWidth is not bounded by the client, so the edge is clamped here: 300 in a 200 pixel client
  // becomes 200, and the rest rectangle is empty.
  int split = client.left + std::clamp(BarWidth(client.Width()), 0, client.Width());
  CMemoryDC mem(&target, &client, false, MemoryDcForm::kFromOrigin);
  gdi::Dc& dc = mem.Dc();
  gdi::Rect bar{client.left, client.top, split, client.bottom};
  gdi::Rect rest{split, client.top, client.right, client.bottom};
  dc.FillSolidRect(bar, bar_);
  dc.FillSolidRect(rest, background_);
  if (!show_text_) return;
  // The text twice: in the bar's text colour over the bar, in the other colour over the rest.
  QString text = ShownText();
  const unsigned flags = gdi::kTextSingleLine | gdi::kTextCenter | gdi::kTextVCenter;
  // Both images start from the finished fills and get the whole text at the same place, so the two
  // slices copied back below join even in the middle of a letter.
  QImage over_bar = dc.Image().copy();
  QImage over_rest = over_bar;
  for (auto [image, colour] : {std::pair{&over_bar, text_over_bar_}, std::pair{&over_rest, text_over_background_}}) {
    gdi::Dc t(image);
    t.SetFont(target.Font());
    t.SetBkMode(gdi::BkMode::kTransparent);
    t.SetTextColour(colour);
    gdi::Rect r{0, 0, client.Width(), client.Height()};
    t.DrawText(text, r, flags);
  }
  dc.BitBlt(bar.left, bar.top, bar.Width(), bar.Height(), over_bar, bar.left - client.left, 0, gdi::Rop::kCopy);
  dc.BitBlt(rest.left, rest.top, rest.Width(), rest.Height(), over_rest, rest.left - client.left, 0, gdi::Rop::kCopy);
}

}  // namespace ro730::widgets
