// The generated faces of the textured button: an 8-bit picture whose palette ramps from the shadow
// colour through the button face to the 3D highlight, tinted toward a colour, with pixels set by one
// of the patterns below plus noise from the C runtime's random numbers; and a hover copy of it tinted
// toward the 3D highlight.
//
// Order of the random numbers (the textures depend on it): pixels are visited row by row in memory
// order (row 0 is the bottom row of the picture), left to right within a row; patterns 3 and 5 visit
// column by column from the left, bottom to top within a column. Each pixel's noise is drawn right
// after its base value is stored. Pattern 7 makes three passes (base with noise, the rounded ends,
// noise again) and pattern 8 draws 4 numbers per stroke (x0, y0, length, index) and then one per
// pixel. The hover copy draws none.
//
// Sizes: a picture of zero width or height gives empty textures (no random number is drawn). Patterns
// 7 and 8 need 6 x 2 pixels at least and at most 32767 on a side; other sizes fall back to pattern 0.
#pragma once

#include <functional>

#include "operator/widgets/dib_buffer.h"
#include "platform/gdi/colour.h"

namespace ro730::widgets {

struct ShadeParams {
  int pattern = 0;
  int granularity = 0;        // 0..255
  int highlight_percent = 0;  // 0..255, hover tint toward the 3D highlight
  int tint_percent = 0;       // 0..255, tint of the normal face toward `tint`
  gdi::Colour tint = 0;
};

// The palette ramp of the normal face before the tint, from system colours shadow, face, highlight.
void FillShadeRamp(CDibBuffer* buffer, gdi::Colour shadow, gdi::Colour face, gdi::Colour highlight);

// Fills `buffer` (already allocated, 8 bits) by `pattern` and granularity `g`, drawing from `rand`.
void FillShadePattern(CDibBuffer* buffer, int pattern, int g, const std::function<int()>& rand);

// Builds both faces for a width x height button; returns false (both empty) when the size is zero or
// the allocation fails.
bool BuildShadeFaces(CDibBuffer* normal, CDibBuffer* hover, int width, int height, const ShadeParams& params,
                     const std::function<int()>& rand);

}  // namespace ro730::widgets
