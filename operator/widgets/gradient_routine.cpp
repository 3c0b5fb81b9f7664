/*
 * Hands out a pointer to a gradient fill that forwards to the device context, or null while a
 * file-wide flag is set.
 */
#include "operator/widgets/gradient_routine.h"

namespace ro730::widgets {
namespace {

bool absent = false;

void Fill(gdi::Dc& dc, const gdi::Rect& rect, gdi::Colour from, gdi::Colour to, gdi::GradientDirection direction) {
  dc.GradientFill(rect, from, to, direction);
}

}  // namespace

GradientRoutine LoadGradientRoutine() { return absent ? nullptr : &Fill; }

void SetGradientRoutineAbsent(bool is_absent) { absent = is_absent; }

}  // namespace ro730::widgets
