// The AES block cipher (Rijndael with 128-bit blocks, 128/192/256-bit keys) behind a block-API in the
// reference style: cipher and key are set up together by Init, block lengths are given in bits, pad lengths in
// bytes, and failures are negative codes.
//
// Contract:
// - Nothing works until Init() has returned 0; a failed Init() leaves the object not initialised.
// - Every call starts from the initialisation vector given to Init(), in every mode: the CBC chain and the
//   CFB-1 shift register are not carried from one call to the next, so separate calls work on independent
//   runs of blocks.
// - In ECB and CBC mode BlockEncrypt/PadEncrypt need direction kEncrypt and BlockDecrypt/PadDecrypt need
//   kDecrypt. CFB-1 runs the forward cipher in both directions and accepts either call whatever the direction.
// - Input and output may be the same buffer for the Block* calls; the Pad* calls need distinct buffers.
// - The object keeps the key schedule until it is destroyed or initialised again; it is not safe to use one
//   object from two threads at once.
#pragma once

#include <array>
#include <cstdint>

namespace ro730::fwupdate {

class CAesCipher {
 public:
  // Modes, directions and key length codes of Init().
  static constexpr int kModeEcb = 0;
  static constexpr int kModeCbc = 1;
  static constexpr int kModeCfb1 = 2;
  static constexpr int kDirEncrypt = 0;
  static constexpr int kDirDecrypt = 1;
  static constexpr int kKey128 = 0;
  static constexpr int kKey192 = 1;
  static constexpr int kKey256 = 2;

  // Result codes.
  static constexpr int kBadMode = -1;
  static constexpr int kBadDirection = -2;
  static constexpr int kBadKeyLength = -3;
  static constexpr int kBadKey = -4;
  static constexpr int kNotInitialised = -5;
  static constexpr int kWrongDirection = -6;
  static constexpr int kBadPadding = -7;

  static constexpr int kBlockBytes = 16;

  CAesCipher() = default;
  ~CAesCipher();
  CAesCipher(const CAesCipher&) = delete;
  CAesCipher& operator=(const CAesCipher&) = delete;

  // Sets mode (kMode*), direction (kDir*) and key. keyLengthCode kKey128/192/256 takes 16/24/32 bytes from
  // `key` as they are (10/12/14 rounds). A null `iv` means 16 zero bytes. Returns 0, kBadMode, kBadDirection,
  // kBadKeyLength or kBadKey (null key).
  int Init(int mode, int direction, const std::uint8_t* key, int keyLengthCode, const std::uint8_t* iv);

  bool initialised() const { return initialised_; }

  // Encrypts / decrypts `bits` / 128 whole blocks from `in` into `out` and returns the number of bits done.
  // Returns 0 for a null input or bits <= 0, kNotInitialised, kWrongDirection (ECB/CBC only) or kBadMode.
  int BlockEncrypt(const std::uint8_t* in, int bits, std::uint8_t* out);
  int BlockDecrypt(const std::uint8_t* in, int bits, std::uint8_t* out);

  // ECB/CBC with PKCS#7 padding. Encrypts `bytes` bytes and returns the bytes written, (bytes / 16 + 1) * 16
  // (a whole block of sixteen 16s when bytes is a multiple of 16); `out` must hold that many. Returns 0 for a
  // null input, bytes <= 0 or bytes > INT_MAX - 16, kNotInitialised when not initialised or not set to
  // encrypt, kBadMode for CFB-1.
  int PadEncrypt(const std::uint8_t* in, int bytes, std::uint8_t* out);

  // Inverse of PadEncrypt; `out` must hold `bytes` bytes. Returns the plain byte count, or 0 for a null input or
  // bytes <= 0, kNotInitialised, kWrongDirection, kBadMode for CFB-1, kBadPadding when bytes is not a multiple
  // of 16 or the pad bytes are not a valid PKCS#7 pad (1..16 bytes, each holding the pad length).
  int PadDecrypt(const std::uint8_t* in, int bytes, std::uint8_t* out);

 private:
  using Block = std::array<std::uint8_t, kBlockBytes>;

  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  void Cfb1(const std::uint8_t* in, int blocks, std::uint8_t* out, bool decrypt) const;
  int CheckState(int wantDirection) const;

  bool initialised_ = false;
  int mode_ = kModeEcb;
  int direction_ = kDirEncrypt;
  int rounds_ = 0;
  Block iv_{};
  // Round keys, 16 bytes per round: the forward schedule, and the schedule of the equivalent inverse cipher.
  std::array<std::uint8_t, 16 * 15> encKeys_{};
  std::array<std::uint8_t, 16 * 15> decKeys_{};
};

}  // namespace ro730::fwupdate
