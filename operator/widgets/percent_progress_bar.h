// CPercentProgressBar: a progress bar that paints itself, with its percentage (or a custom text)
// centred and shown in the other colour pair where the bar covers it. It keeps its own range and
// position. A position outside the range is not clamped (999 of 0..100 fills the bar and shows
// "999%"); an empty range (lower >= upper) paints nothing and gives a bar width of 0.
#pragma once

#include <QString>

#include "platform/gdi/colour.h"
#include "platform/ui/owner_draw_control.h"

namespace ro730::widgets {

class CPercentProgressBar : public ui::OwnerDrawControl {
 public:
  explicit CPercentProgressBar(QWidget* parent = nullptr);

  void SetRange(int lower, int upper);  // no repaint
  void GetRange(int* lower, int* upper) const;
  // Stores the position and returns the previous one; repaints at once when the bar width changes.
  int SetPos(int position);
  int GetPos() const { return position_; }
  int OffsetPos(int delta) { return SetPos(position_ + delta); }
  int StepIt() { return SetPos(position_ + step_); }
  int SetStep(int step);  // returns the new step
  void SetShowText(bool show);

  void SetBarColour(gdi::Colour c) { bar_ = c; }
  void SetBarBackground(gdi::Colour c) { background_ = c; }
  void SetTextColourOverBackground(gdi::Colour c) { text_over_background_ = c; }
  void SetTextColourOverBar(gdi::Colour c) { text_over_bar_ = c; }
  gdi::Colour GetBarColour() const { return bar_; }
  gdi::Colour GetBarBackground() const { return background_; }
  gdi::Colour GetTextColourOverBackground() const { return text_over_background_; }
  gdi::Colour GetTextColourOverBar() const { return text_over_bar_; }

  // The text message: a new custom text (nullptr empties it); repaints when it changed.
  void SetCustomText(const char* text);
  // The get-text message: copies the custom text into `buffer` of `size` bytes, cut to fit with its
  // terminating zero; returns the number of characters copied.
  int GetCustomText(char* buffer, int size);
  // What the paint shows: the custom text or the percentage.
  QString ShownText();
  // Bar width for the current position in a client of `client_width`.
  int BarWidth(int client_width) const;

 protected:
  void Paint(gdi::Dc& dc, const gdi::Rect& client) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SyncWindowText();
  double Fraction() const;

  int position_ = 0;
  int step_ = 1;
  int upper_ = 100;
  int lower_ = 0;
  QString custom_;
  QString seen_window_text_;
  bool show_text_ = true;
  int last_width_ = -1;
  gdi::Colour bar_;
  gdi::Colour background_;
  gdi::Colour text_over_background_;
  gdi::Colour text_over_bar_;
};

}  // namespace ro730::widgets
