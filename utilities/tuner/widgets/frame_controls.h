// The classic frame controls the gradient button draws: push-button frames and check-box and radio
// marks, drawn by hand in the system colours so that they look the same everywhere.
#pragma once

#include "platform/gdi/dc.h"

namespace ro730::tuner::widgets {

enum FrameState : unsigned {
  kFrameNormal = 0,
  kFramePushed = 0x200,
  kFrameChecked = 0x400,
  kFrameInactive = 0x100,
};

// A push-button frame over `rect` filled with the button face: raised, sunken while pushed or checked.
void DrawPushFrame(gdi::Dc& dc, const gdi::Rect& rect, unsigned state);
// A check-box square or a radio circle with its mark when checked.
void DrawCheckFrame(gdi::Dc& dc, const gdi::Rect& rect, unsigned state, bool radio);
// A raised (or sunken) thin edge round `rect`.
void DrawThinEdge(gdi::Dc& dc, const gdi::Rect& rect, bool sunken);

}  // namespace ro730::tuner::widgets
