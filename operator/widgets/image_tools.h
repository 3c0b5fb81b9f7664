// Pixel helpers of the owner-drawn buttons: generated grey and darker copies of an image, the
// transparency mask of a keyed bitmap, and the hue-keeping colour shift.
#pragma once

#include <QImage>

#include "platform/gdi/colour.h"

namespace ro730::widgets {

// What a generated copy leaves unchanged: black pixels (icons) or pixels of a key colour (bitmaps).
struct KeepRule {
  bool keep_black = false;
  bool keep_key = false;
  gdi::Colour key = 0;
};

// Every other pixel becomes g = trunc(0.299 R + 0.587 G + 0.114 B) as (g, g, g). Alpha is kept.
QImage MakeGreyCopy(const QImage& source, const KeepRule& keep);
// Every other pixel has each channel c replaced by trunc(c - 0.25 c). Alpha is kept.
QImage MakeDarkerCopy(const QImage& source, const KeepRule& keep);

// The mask of `*bitmap` for `key`: white (1) where the pixel equals the key, black (0) elsewhere; the
// bitmap's own key pixels are set to black at the same time, so that AND-ing the mask and then OR-ing
// the bitmap draws it with the key colour transparent.
QImage MakeTransparencyMask(QImage* bitmap, gdi::Colour key);

// Moves all three channels of `colour` by one common amount within 0..255: for a positive shade the
// smallest of the shade and each channel's room upwards, for a negative one the largest (least
// negative) of the shade and each channel's room downwards. `shade` must lie in -255..255.
gdi::Colour ShiftColour(gdi::Colour colour, int shade);

}  // namespace ro730::widgets
