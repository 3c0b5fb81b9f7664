/*
 * Draws button frames and check marks from one-pixel bevels and solid fills, looking the system
 * colours up at each call, so a colour change shows at the next paint. Swapping light and dark
 * turns a raised edge into a sunken one. The state flags are bits and can be combined.
 */
#include "utilities/tuner/widgets/frame_controls.h"

#include <algorithm>

#include "platform/gdi/system_colours.h"

namespace ro730::tuner::widgets {
namespace {

gdi::Colour Sys(int i) { return gdi::SysColour(i); }

}  // namespace

void DrawPushFrame(gdi::Dc& dc, const gdi::Rect& r, unsigned state) {
  // The fill covers the whole rectangle, so it has to come before both edges.
  dc.FillSolidRect(r, Sys((state & kFrameChecked) ? gdi::kColour3dLight : gdi::kColourButtonFace));
  if (state & (kFramePushed | kFrameChecked)) {
    dc.Draw3dRect(r, Sys(gdi::kColourButtonShadow), Sys(gdi::kColourButtonHighlight));
    dc.Draw3dRect(r.Deflated(1, 1), Sys(gdi::kColour3dDarkShadow), Sys(gdi::kColour3dLight));
  } else {
    dc.Draw3dRect(r, Sys(gdi::kColour3dLight), Sys(gdi::kColour3dDarkShadow));
    dc.Draw3dRect(r.Deflated(1, 1), Sys(gdi::kColourButtonHighlight), Sys(gdi::kColourButtonShadow));
  }
}

void DrawCheckFrame(gdi::Dc& dc, const gdi::Rect& r, unsigned state, bool radio) {
  gdi::Colour inside = Sys((state & (kFramePushed | kFrameInactive)) ? gdi::kColourButtonFace : gdi::kColourWindow);
  gdi::Colour mark = Sys((state & kFrameInactive) ? gdi::kColourGrayText : gdi::kColourWindowText);
  if (radio) {
    dc.SetPen(gdi::PenStyle::kSolid, 1, Sys(gdi::kColourButtonShadow));
    dc.SetBrush(inside);
    dc.Ellipse(r);
    if (state & kFrameChecked) {
      // The dot is a third of the width but at least 2 pixels: a circle 13 wide gives 4, placed
      // from 4 to 8.
      int d = std::max(2, r.Width() / 3);
      int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
      dc.SetPen(gdi::PenStyle::kSolid, 1, mark);
      dc.SetBrush(mark);
      dc.Ellipse({cx - d / 2, cy - d / 2, cx - d / 2 + d, cy - d / 2 + d});
    }
    return;
  }
  dc.FillSolidRect(r, inside);
  dc.Draw3dRect(r, Sys(gdi::kColourButtonShadow), Sys(gdi::kColourButtonHighlight));
  dc.Draw3dRect(r.Deflated(1, 1), Sys(gdi::kColour3dDarkShadow), Sys(gdi::kColour3dLight));
  if (state & kFrameChecked) {
    // A tick three pixels thick from the left third down to the bottom and up to the top right.
    int w = r.Width(), h = r.Height();
    // In a 12 by 12 box at (0, 0) the stroke runs (3, 6), (5, 8), (9, 3); the loop then repeats it
    // twice, one pixel lower each time.
    int x0 = r.left + w / 4, y0 = r.top + h / 2;
    int x1 = r.left + w / 2 - 1, y1 = r.top + h * 3 / 4 - 1;
    int x2 = r.right - w / 4, y2 = r.top + h / 4;
    for (int t = 0; t < 3; ++t) {
      dc.SetPen(gdi::PenStyle::kSolid, 1, mark);
      dc.MoveTo(x0, y0 + t);
      dc.LineTo(x1, y1 + t);
      dc.LineTo(x2, y2 + t);
    }
  }
}

void DrawThinEdge(gdi::Dc& dc, const gdi::Rect& r, bool sunken) {
  // Draws the edge alone, so what lies inside is the caller's to fill.
  if (sunken) dc.Draw3dRect(r, Sys(gdi::kColourButtonShadow), Sys(gdi::kColourButtonHighlight));
  else dc.Draw3dRect(r, Sys(gdi::kColourButtonHighlight), Sys(gdi::kColourButtonShadow));
}

}  // namespace ro730::tuner::widgets
