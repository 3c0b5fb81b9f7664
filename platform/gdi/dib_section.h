// A device-independent bitmap: 32 bits per pixel (0x00RRGGBB words) or 8 bits per pixel through a
// palette of up to 256 entries. Rows are addressed from the top; the buffer belongs to the object.
#pragma once

#include <cstdint>

#include <QImage>

#include "platform/gdi/colour.h"

namespace ro730::gdi {

class DibSection {
 public:
  // A `width` x `height` bitmap of `bits_per_pixel` 32 or 8, cleared to 0 (black or palette entry 0).
  // Any other depth or a non-positive size gives an invalid bitmap (IsValid() false).
  DibSection(int width, int height, int bits_per_pixel);

  DibSection(const DibSection&) = default;
  DibSection& operator=(const DibSection&) = default;

  bool IsValid() const { return !image_.isNull(); }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  int BitsPerPixel() const { return bits_; }
  // Bytes per row as the dialog code computes them: rounded up to whole 32-bit words.
  int RowBytes() const { return ((Width() * bits_ + 31) / 32) * 4; }

  // Palette (8-bit only): entries start black; an index outside 0..255 is ignored.
  void SetPaletteEntry(int index, Colour colour);
  Colour PaletteEntry(int index) const;

  // Pixel access, (x, y) from the top left. Out-of-range positions are ignored (Set) or give 0 (Get).
  // For 8-bit bitmaps the value is the palette index; for 32-bit bitmaps it is a Colour.
  void SetPixelValue(int x, int y, std::uint32_t value);
  std::uint32_t PixelValue(int x, int y) const;
  void Fill(std::uint32_t value);

  // A 32-bit copy with the palette applied, ready to draw.
  QImage ToImage() const;
  // The underlying image (RGB32 or Indexed8).
  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  int bits_ = 0;
};

}  // namespace ro730::gdi
