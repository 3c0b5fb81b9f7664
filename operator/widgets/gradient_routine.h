// The two-colour gradient routine that the owner-drawn controls load by name at run time. On this
// platform the routine is the gdi layer's gradient fill; tests can make it absent to exercise the
// controls' behaviour on a system without it.
#pragma once

#include "platform/gdi/dc.h"

namespace ro730::widgets {

// Fills `rect` from `from` at its first row (vertical) or column to `to` at its last.
using GradientRoutine = void (*)(gdi::Dc& dc, const gdi::Rect& rect, gdi::Colour from, gdi::Colour to,
                                 gdi::GradientDirection direction);

// Looks the routine up, as a control does when it is constructed; nullptr when it is absent.
GradientRoutine LoadGradientRoutine();

// Tests: while set, LoadGradientRoutine() finds nothing. Controls keep what they loaded before.
void SetGradientRoutineAbsent(bool absent);

}  // namespace ro730::widgets
