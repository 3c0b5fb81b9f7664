// The words the loader sends for a firmware image: a DSP image's text records or an FPGA image's bytes.
//
// Contract:
// - DSP image: records of 13 bytes, " 0x" + 8 hexadecimal digits + CR LF, the last one possibly without its
//   line end; each gives one word. Any other byte sequence refuses the whole image.
// - FPGA image: the bytes four to a word, little-endian; the last word is filled with zero bytes.
// - An empty image, or one larger than its buffer on the card (kMaxDspWords words, kMaxFpgaBytes bytes),
//   is refused. A refusal leaves *words empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "utilities/fwupdate/image_file.h"

namespace ro730::fwupdate {

inline constexpr std::size_t kMaxDspWords = 0xA0000 / 4;  // 163840
inline constexpr std::size_t kMaxFpgaBytes = 0x80000;     // 524288
inline constexpr std::size_t kDspRecordBytes = 13;

bool ImageWords(const FirmwareImage& image, std::vector<std::uint32_t>* words);

}  // namespace ro730::fwupdate
