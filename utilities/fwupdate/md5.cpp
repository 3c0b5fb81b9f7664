/*
 * Computes MD5 digests piece by piece and writes them as hexadecimal text. Update() cuts its input
 * into 64-byte blocks, which Transform() folds into state_, and keeps the unfinished remainder in
 * buffer_ for the next call. Final() sends the padding and the message length through the same
 * Update(), then resets the object. The two text functions sit on top: one hashes a view in
 * memory, the other a file read in portions.
 */
#include "utilities/fwupdate/md5.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace ro730::fwupdate {
namespace {

// The additive constants: the integer part of 2^32 * |sin(i + 1)|, i = 0..63.
struct SineTable {
  std::uint32_t t[64];
  SineTable() {
    for (int i = 0; i < 64; ++i) {
      t[i] = static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    }
  }
};

const SineTable& Sines() {
  static const SineTable table;
  return table;
}

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie in 1..31, since a shift by 32 is undefined; the amounts in kShift run from 4 to 23.
constexpr std::uint32_t RotL(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

void Md5::Init() {
  state_[0] = 0x67452301u;
  state_[1] = 0xefcdab89u;
  state_[2] = 0x98badcfeu;
  state_[3] = 0x10325476u;
  bitLength_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
}

void Md5::Transform(const std::uint8_t* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Words are assembled low byte first by shifting, so the result does not depend on the byte
    // order of the host.
    x[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 16 | static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
  }
  const std::uint32_t* t = Sines().t;
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    std::uint32_t f;
    int g;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        g = (5 * i + 1) & 15;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
        break;
    }
    const std::uint32_t next = b + RotL(a + f + t[i] + x[g], kShift[round][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // The fill of buffer_ is derived from the bit count: after 70 bytes, 560 >> 3 is 70, and 70 & 63
  // leaves 6.
  std::size_t used = static_cast<std::size_t>((bitLength_ >> 3) & 63);
  bitLength_ += static_cast<std::uint64_t>(length) << 3;
  if (used != 0) {
    const std::size_t take = std::min(length, 64 - used);
    std::memcpy(buffer_ + used, p, take);
    used += take;
    p += take;
    length -= take;
    // Still no full block. Going on would copy to the start of buffer_.
    if (used < 64) return;
    Transform(buffer_);
  }
  while (length >= 64) {
    Transform(p);
    p += 64;
    length -= 64;
  }
  std::memcpy(buffer_, p, length);
}

Md5Digest Md5::Final() {
  // Taken before the padding, because Update() adds the padding to bitLength_ as well.
  const std::uint64_t bits = bitLength_;
  const std::size_t used = static_cast<std::size_t>((bits >> 3) & 63);
  std::uint8_t pad[72] = {0x80};
  // Brings the length to 56 modulo 64, leaving 8 bytes for the bit count: 10 used bytes take 46
  // more, 60 take another 60 and spill into a second block. The result is 1 to 64, so pad is long
  // enough.
  const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
  Update(pad, padLength);
  std::uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Update(lengthBytes, 8);
  Md5Digest digest;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
  }
  Init();
  return digest;
}

Md5Digest Md5::Of(std::string_view bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.Final();
}

std::string Md5CaseText(std::string_view text, crt::Rand& rng) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const Md5Digest digest = Md5::Of(text);
  std::string hex;
  hex.reserve(32);
  for (const std::uint8_t byte : digest) {
    const char* digits = (rng.Next() & 1) != 0 ? kLower : kUpper;
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return hex;
}

bool Md5FileText(const std::string& path, std::string* hex) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  constexpr std::size_t kPortion = 1000000;
  std::vector<std::uint8_t> portion(kPortion);
  Md5 md5;
  for (;;) {
    const std::size_t got = std::fread(portion.data(), 1, kPortion, file.get());
    md5.Update(portion.data(), got);
    // A short read means end of file or an error; ferror() below tells them apart.
    if (got < kPortion) break;
  }
  if (std::ferror(file.get())) return false;
  const Md5Digest digest = md5.Final();
  // Each snprintf() also writes a terminator, which the next pair overwrites; the last one lands
  // in text[32].
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", digest[i]);
  hex->assign(text, 32);
  return true;
}

}  // namespace ro730::fwupdate
