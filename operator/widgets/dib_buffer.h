// CDibBuffer: one block of memory laid out as a device-independent bitmap (a 40-byte information
// header, the palette as blue, green, red, 0 entries, then the pixel rows bottom-up, each padded to
// whole 32-bit words), and the drawing surface made from it at the first paint.
//
// The palette is read only when the drawing surface is made (the first PaintAt after Allocate or
// CopyFrom); later palette changes show after the next Allocate or CopyFrom. An empty buffer (never
// allocated, released, or a failed allocation) ignores every operation and draws nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>

#include "platform/gdi/colour.h"
#include "platform/gdi/dc.h"

namespace ro730::widgets {

// The header fields, in the order the block stores them (little-endian).
struct DibHeader {
  std::uint32_t size = 0;  // 40 once allocated
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: rows bottom-up
  std::uint16_t planes = 0;
  std::uint16_t bits_per_pixel = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::int32_t x_resolution = 0;
  std::int32_t y_resolution = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
};

inline constexpr int kDibHeaderBytes = 40;

class CDibBuffer {
 public:
  CDibBuffer() = default;
  virtual ~CDibBuffer();
  CDibBuffer(const CDibBuffer&) = delete;
  CDibBuffer& operator=(const CDibBuffer&) = delete;

  // Releases the old contents and allocates a `width` x `height` block of `bits_per_pixel`; returns the
  // block, or nullptr when it cannot be allocated (a negative size, a depth other than 1, 4, 8, 16, 24
  // or 32, or a block beyond 256 MiB).
  std::uint8_t* Allocate(int width, int height, int bits_per_pixel);
  void Release();
  bool IsEmpty() const { return block_.empty(); }

  void SetPaletteEntry(int index, int red, int green, int blue);
  gdi::Colour PaletteEntry(int index) const;  // 0 outside the palette
  // Every palette channel moves toward `colour`'s by `percent` (above 100 counts as 100).
  void TintPalette(gdi::Colour colour, int percent);
  void FillIndex(std::uint8_t index);
  // (x, y) counted from the top of the picture; outside the picture, or without a palette, nothing.
  void PlotIndex(int x, int y, std::uint8_t index);
  // Pixel of row `row` in memory order (0 = bottom row), column `column`; 0 outside.
  std::uint8_t IndexAt(int column, int row) const;
  std::uint8_t* RowAt(int row);
  void CopyFrom(const CDibBuffer& other);
  // Draws the picture at full size with its top-left corner at (x, y).
  void PaintAt(gdi::Dc& dc, int x, int y);

  int Width() const { return header_.width; }
  int Height() const { return header_.height; }
  int RowBytes() const { return row_bytes_; }
  int PaletteSize() const { return palette_entries_; }
  const DibHeader& Header() const { return header_; }
  // The whole block: header, palette, rows.
  const std::vector<std::uint8_t>& Block() const { return block_; }
  std::uint8_t* Bits();
  bool HasSurface() const { return surface_.has_value(); }

 private:
  std::uint8_t* Palette() { return block_.data() + kDibHeaderBytes; }
  const std::uint8_t* Palette() const { return block_.data() + kDibHeaderBytes; }
  void WriteHeader();

  DibHeader header_;
  int row_bytes_ = 0;
  int palette_entries_ = 0;
  std::vector<std::uint8_t> block_;
  std::optional<QImage> surface_;  // made at the first paint
};

}  // namespace ro730::widgets
