// The card's flash memory: 2 MiB, byte-addressed, erased bytes 0xFF, holding the DSP image, the FPGA image and
// an information block of eight little-endian u32 at 0x1F0000 (versions, image lengths, image CRCs, the
// remote-I/O bus speed and the number of programming runs).
//
// Contract:
// - A flash without a file (empty path) lives in memory only. With a path, the constructor loads the file when
//   it exists and is exactly 2 MiB; otherwise (missing, unreadable, wrong size) the flash starts new and
//   LoadProblem() says why. Save() writes the whole flash through a private temporary file in the same folder
//   that is renamed over the path, so a reader never sees half a flash; the file is created 0600 and a missing
//   folder 0700.
// - A new flash holds empty images and the information block {dsp, fpga, 0, 0, 0xFFFF, 0xFFFF, 0, 0} with the
//   versions given. A loaded flash keeps its own versions for programmed images (length not 0); the version of
//   an image that was never programmed is taken from the versions given, so a changed machine description
//   still shows its versions.
// - Not synchronised: the card's lock guards it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ro730::card {

inline constexpr std::uint32_t kFlashSize = 0x200000;
inline constexpr std::uint32_t kFlashInfoBlock = 0x1F0000;

// The two images the flash holds: where each region starts and how large it is.
enum class FlashImage { kDsp, kFpga };
struct FlashRegion {
  std::uint32_t start;
  std::uint32_t size;
};
FlashRegion RegionOf(FlashImage image);

struct FlashInfo {
  std::uint32_t dsp_version = 0x1130;
  std::uint32_t fpga_version = 0x0210;
  std::uint32_t dsp_length = 0;
  std::uint32_t fpga_length = 0;
  std::uint32_t dsp_crc = 0xFFFF;
  std::uint32_t fpga_crc = 0xFFFF;
  std::uint32_t bus_speed = 0;
  std::uint32_t programming_runs = 0;
};

class Flash {
 public:
  Flash(std::string path, std::uint16_t dsp_version, std::uint16_t fpga_version);

  // Byte at `at`; 0xFF beyond the flash.
  std::uint8_t Byte(std::uint64_t at) const;
  // The little-endian u32 at byte address `at` (any alignment; bytes beyond the flash read 0xFF).
  std::uint32_t Word(std::uint64_t at) const;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  FlashInfo Info() const;
  void SetInfo(const FlashInfo& info);

  // Writes `image` into the region (the rest of the region erased) and records its length, its CRC-16 and
  // the next version of the region in the information block; counts the programming run. `image` must fit.
  void Program(FlashImage which, std::span<const std::uint8_t> image);

  // Persists the flash (nothing to do without a path). False with *error set when the file could not be
  // written; the file then stays as it was.
  bool Save(std::string* error);

  const std::string& Path() const { return path_; }
  const std::string& LoadProblem() const { return load_problem_; }

 private:
  void Erase();
  std::string path_;
  std::vector<std::uint8_t> bytes_;
  std::string load_problem_;
};

// The version a programmed image takes: the previous one + 1. A DSP version past 0xFFFF starts again at
// 0x1120, the lowest one the host accepts; an FPGA version wraps to 0.
std::uint32_t NextVersion(FlashImage which, std::uint32_t previous);

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF) of the image bytes in order.
std::uint16_t ImageCrc(std::span<const std::uint8_t> bytes);

}  // namespace ro730::card
