/*
 * Derives images pixel by pixel and shifts single colours. The grey and darker copies share one
 * loop that applies a per-pixel change to a converted copy, leaving the source untouched, while
 * the mask builder rewrites the bitmap it is given.
 */
#include "operator/widgets/image_tools.h"

#include <algorithm>

namespace ro730::widgets {
namespace {

template <class F>
QImage MapPixels(const QImage& source, const KeepRule& keep, F change) {
  QImage out = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      QRgb p = row[x];
      gdi::Colour c = gdi::FromRgb32(p);
      if (keep.keep_black && c == 0) continue;
      if (keep.keep_key && c == keep.key) continue;
      int r = qRed(p), g = qGreen(p), b = qBlue(p);
      change(r, g, b);
      row[x] = qRgba(r, g, b, qAlpha(p));
    }
  }
  return out;
}

}  // namespace

QImage MakeGreyCopy(const QImage& source, const KeepRule& keep) {
  return MapPixels(source, keep, [](int& r, int& g, int& b) {
    int grey = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
    r = g = b = std::clamp(grey, 0, 255);
  });
}

QImage MakeDarkerCopy(const QImage& source, const KeepRule& keep) {
  return MapPixels(source, keep, [](int& r, int& g, int& b) {
    // The cast drops the fraction: 255 gives 191.25, stored as 191.
    auto dark = [](int c) { return static_cast<int>(c - 0.25 * c); };
    r = dark(r);
    g = dark(g);
    b = dark(b);
  });
}

QImage MakeTransparencyMask(QImage* bitmap, gdi::Colour key) {
  *bitmap = bitmap->convertToFormat(QImage::Format_RGB32);
  QImage mask(bitmap->size(), QImage::Format_RGB32);
  for (int y = 0; y < bitmap->height(); ++y) {
    auto* src = reinterpret_cast<QRgb*>(bitmap->scanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(mask.scanLine(y));
    for (int x = 0; x < bitmap->width(); ++x) {
      // Tested once and kept, because the source pixel may be blackened below while the mask still
      // needs the answer.
      bool is_key = gdi::FromRgb32(src[x]) == key;
      dst[x] = is_key ? 0xFFFFFFFFu : 0xFF000000u;
      if (is_key) src[x] = 0xFF000000u;
    }
  }
  return mask;
}

gdi::Colour ShiftColour(gdi::Colour colour, int shade) {
  int r = gdi::RedOf(colour), g = gdi::GreenOf(colour), b = gdi::BlueOf(colour);
  int shift = shade;
  if (shade > 0) {
    // One shift for all channels keeps their differences: (200, 100, 50) with shade 80 has only 55
    // of room in red, giving (255, 155, 105).
    shift = std::min({shade, 255 - r, 255 - g, 255 - b});
  } else if (shade < 0) {
    shift = std::max({shade, -r, -g, -b});
  }
  return gdi::MakeColour(r + shift, g + shift, b + shift);
}

}  // namespace ro730::widgets
