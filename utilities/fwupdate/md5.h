// The MD5 message digest (16 bytes), and the two digest texts built on it.
//
// MD5 serves the firmware container's key derivation only; it is no integrity check for anything.
//
// Contract: Init() starts a digest (the constructor calls it); Update() may be called any number of times
// with any lengths; Final() returns the digest and leaves the object to be started again with Init().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/crt/rand.h"

namespace ro730::fwupdate {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
 public:
  Md5() { Init(); }

  void Init();
  void Update(const void* data, std::size_t length);
  Md5Digest Final();

  // The digest of one run of bytes.
  static Md5Digest Of(std::string_view bytes);

 private:
  void Transform(const std::uint8_t* block);

  std::uint32_t state_[4];
  std::uint64_t bitLength_;
  std::uint8_t buffer_[64];
};

// The digest of `text` (without a terminator) as 32 hexadecimal digits, two per byte in order. Each byte draws
// one value from `rng`: an odd value writes the byte in lower case, an even one in upper case.
std::string Md5CaseText(std::string_view text, crt::Rand& rng);

// The digest of a whole file, read in portions of 1000000 bytes, as 32 upper-case hexadecimal digits. Returns
// false (and leaves `hex` alone) when the file cannot be opened or read.
bool Md5FileText(const std::string& path, std::string* hex);

}  // namespace ro730::fwupdate
