// Firmware image files (".bin"): one plain tag line naming the kind of image, then a firmware container.
//
// Tag line: "ais" for a DSP image, "fpg" for an FPGA image, then the rest of the line, at most 21 further
// characters through the first line feed (24 characters in all). The container follows the line feed.
//
// Contract:
// - Reading is bounded: a file larger than a tag line plus the largest container, a tag line without its line
//   feed within 24 characters, or another tag is refused before any decryption.
// - LoadImageFile decrypts in memory: the plain image is never written to a file.
// - WriteImageFile writes through a private working file renamed over the path, so a reader never sees half a
//   file and a failure leaves the path as it was.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "utilities/fwupdate/firmware_file.h"

namespace ro730::fwupdate {

// Image types as the card's data buffer knows them.
enum class ImageType : int { kFpga = 1, kDsp = 2 };

inline constexpr std::size_t kMaxTagLineBytes = 24;

// The tag line written for a type: "ais\n" or "fpg\n".
std::string TagLineFor(ImageType type);

// Parses the tag line at the start of `file`. kFwDone with *type and *containerOffset (the byte after the
// line feed), or kFwBadTagLine.
int ParseTagLine(std::span<const std::uint8_t> file, ImageType* type, std::size_t* containerOffset);

struct FirmwareImage {
  ImageType type = ImageType::kDsp;
  FileId id{};
  std::vector<std::uint8_t> bytes;  // the plain image
};

// Reads and decrypts the image file at `path` with the settings' key string, in chunks of
// CFirmwareFile::kImageChunkBytes; the container's own id is taken as the expected one. Codes of
// firmware_result.h; *error gets a sentence on a refusal.
int LoadImageFile(const std::string& path, const ContainerSettings& settings, FirmwareImage* image,
                  std::string* error);

// Encrypts `plain` into an image file at `path` with the given type and id.
int WriteImageFile(const std::string& path, ImageType type, std::span<const std::uint8_t> plain, const FileId& id,
                   const ContainerSettings& settings, std::string* error);

// The id of a newly written container: "01100" followed by the local time as "%Y%m%d%H%M%S".
std::string NewFileIdString(std::time_t now);

// A DSP image in its text form: one record " 0x" + 8 upper-case hex digits + CR LF per word.
std::vector<std::uint8_t> FormatDspImage(std::span<const std::uint32_t> words);

}  // namespace ro730::fwupdate
