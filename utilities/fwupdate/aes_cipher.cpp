/*
 * Implements AES on 16-byte blocks with ECB, CBC and 1-bit CFB modes, plus PKCS#7 padding for the
 * first two. The S-box, the multiplication tables and the round tables are computed at compile
 * time from the field arithmetic. Init expands the key into a forward and an inverse schedule; the
 * public calls check the state, then run EncryptBlock or DecryptBlock over the data. Each call
 * copies iv_ into a local chain or register, so the object's state does not change between calls.
 */
#include "utilities/fwupdate/aes_cipher.h"

#include <climits>
#include <cstring>

namespace ro730::fwupdate {
namespace {

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  // Adds up the multiples of a selected by the bits of b, doubling a at each step. Doubling
  // reduces when the top bit falls out: 0x80 doubled is 0x100, which becomes 0x1B.
  std::uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
    b >>= 1;
  }
  return product;
}

constexpr std::uint8_t Inverse(std::uint8_t a) {
  // a^254 is the multiplicative inverse (and maps 0 to 0).
  std::uint8_t result = 1;
  // Square and multiply: base runs through a, a^2, a^4 and so on, and the set bits of 254 choose
  // which powers go into result. For a = 2 this gives 0x8D, since 0x8D times 2 is 1 in this field.
  std::uint8_t base = a;
  for (int e = 254; e != 0; e >>= 1) {
    if (e & 1) result = Mul(result, base);
    base = Mul(base, base);
  }
  return a == 0 ? 0 : result;
}

// Rotates within eight bits for n from 1 to 7. The shift is done in int, so the cast is what drops
// the bits above the byte.
constexpr std::uint8_t RotL(std::uint8_t v, int n) {
  return static_cast<std::uint8_t>((v << n) | (v >> (8 - n)));
}

// Lookup tables indexed by byte value. The factors 2 and 3 belong to MixColumns; 9, 11, 13 and 14
// to its inverse.
struct Tables {
  std::uint8_t sbox[256];
  std::uint8_t invSbox[256];
  std::uint8_t mul2[256], mul3[256], mul9[256], mul11[256], mul13[256], mul14[256];
};

// The S-box of the standard: the affine map applied to the multiplicative inverse.
constexpr Tables BuildTables() {
  Tables t{};
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t b = Inverse(static_cast<std::uint8_t>(i));
    const std::uint8_t s = b ^ RotL(b, 1) ^ RotL(b, 2) ^ RotL(b, 3) ^ RotL(b, 4) ^ 0x63;
    t.sbox[i] = s;
    // The S-box is a permutation, so each slot of the inverse table is filled exactly once.
    t.invSbox[s] = static_cast<std::uint8_t>(i);
    const auto x = static_cast<std::uint8_t>(i);
    t.mul2[i] = Mul(x, 2);
    t.mul3[i] = Mul(x, 3);
    t.mul9[i] = Mul(x, 9);
    t.mul11[i] = Mul(x, 11);
    t.mul13[i] = Mul(x, 13);
    t.mul14[i] = Mul(x, 14);
  }
  return t;
}

constexpr Tables kT = BuildTables();
// Stops the build if the field arithmetic above is changed wrongly: 0x53 must map to 0xED, and
// 0x63 must map back to 0.
static_assert(kT.sbox[0x00] == 0x63 && kT.sbox[0x53] == 0xED && kT.invSbox[0x63] == 0x00);

// Round tables: entry x of kTe0 is the column that row 0's byte x becomes after SubBytes and MixColumns
// (bytes from the top row down, most significant first); kTe1..3 are the same for rows 1..3, i.e. kTe0
// rotated. kTd* are the same for InvSubBytes and InvMixColumns.
struct RoundTables {
  std::uint32_t te[4][256];
  std::uint32_t td[4][256];
};

// A rotation by 0 needs its own case because shifting a 32-bit value by 32 is undefined.
constexpr std::uint32_t RotR(std::uint32_t v, int n) { return n == 0 ? v : (v >> n) | (v << (32 - n)); }

constexpr std::uint32_t Column(std::uint8_t r0, std::uint8_t r1, std::uint8_t r2, std::uint8_t r3) {
  // The bytes are widened before the shift; a byte of 0x80 or more moved up 24 places would not
  // fit in a signed int.
  return static_cast<std::uint32_t>(r0) << 24 | static_cast<std::uint32_t>(r1) << 16 |
         static_cast<std::uint32_t>(r2) << 8 | r3;
}

constexpr RoundTables BuildRoundTables() {
  RoundTables t{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = kT.sbox[x];
    const std::uint8_t si = kT.invSbox[x];
    // For x = 0 the S-box gives 0x63, twice that is 0xC6 and three times 0xA5, so the entry is
    // 0xC66363A5; for row 1 it is rotated to 0xA5C66363.
    const std::uint32_t e = Column(kT.mul2[s], s, s, kT.mul3[s]);
    const std::uint32_t d = Column(kT.mul14[si], kT.mul9[si], kT.mul13[si], kT.mul11[si]);
    for (int r = 0; r < 4; ++r) {
      t.te[r][x] = RotR(e, 8 * r);
      t.td[r][x] = RotR(d, 8 * r);
    }
  }
  return t;
}

constexpr RoundTables kR = BuildRoundTables();

// Builds the word byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p. Store is the exact reverse.
std::uint32_t Load(const std::uint8_t* p) { return Column(p[0], p[1], p[2], p[3]); }

void Store(std::uint32_t v, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Row 0 is the top byte: row 1 of 0x11223344 is 0x22.
constexpr std::uint8_t Row(std::uint32_t column, int r) { return static_cast<std::uint8_t>(column >> (24 - 8 * r)); }

void InvMixColumns(std::uint8_t* s) {
  for (int c = 0; c < 4; ++c) {
    std::uint8_t* a = s + 4 * c;
    // The old bytes are saved first because every output byte needs all four of them and the
    // column is overwritten in place.
    const std::uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    a[0] = kT.mul14[a0] ^ kT.mul11[a1] ^ kT.mul13[a2] ^ kT.mul9[a3];
    a[1] = kT.mul9[a0] ^ kT.mul14[a1] ^ kT.mul11[a2] ^ kT.mul13[a3];
    a[2] = kT.mul13[a0] ^ kT.mul9[a1] ^ kT.mul14[a2] ^ kT.mul11[a3];
    a[3] = kT.mul11[a0] ^ kT.mul13[a1] ^ kT.mul9[a2] ^ kT.mul14[a3];
  }
}

void Wipe(void* p, std::size_t n) {
  // Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
  // not read again.
  volatile auto* v = static_cast<volatile std::uint8_t*>(p);
  while (n-- != 0) *v++ = 0;
}

}  // namespace

CAesCipher::~CAesCipher() {
  Wipe(encKeys_.data(), encKeys_.size());
  Wipe(decKeys_.data(), decKeys_.size());
}

int CAesCipher::Init(int mode, int direction, const std::uint8_t* key, int keyLengthCode,
                     const std::uint8_t* iv) {
  // Cleared before the checks, so a rejected call also makes an earlier key unusable until Init
  // succeeds.
  initialised_ = false;
  if (mode < kModeEcb || mode > kModeCfb1) return kBadMode;
  if (direction != kDirEncrypt && direction != kDirDecrypt) return kBadDirection;
  if (keyLengthCode < kKey128 || keyLengthCode > kKey256) return kBadKeyLength;
  if (key == nullptr) return kBadKey;

  const int nk = 4 + 2 * keyLengthCode;  // key words: 4, 6, 8
  rounds_ = nk + 6;
  // One four-word round key is needed before the first round and one after each: 44, 52 or 60
  // words. Sixty words are 240 bytes, the full size of the key arrays.
  const int words = 4 * (rounds_ + 1);
  std::uint8_t* w = encKeys_.data();
  std::memcpy(w, key, static_cast<std::size_t>(4 * nk));
  std::uint8_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    std::uint8_t t[4] = {w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
    // The first word of each key-length group is rotated by a byte, substituted and mixed with the
    // round constant. The old t[0] is saved because it is overwritten before t[3] needs it.
    if (i % nk == 0) {
      const std::uint8_t first = t[0];
      t[0] = kT.sbox[t[1]] ^ rcon;
      t[1] = kT.sbox[t[2]];
      t[2] = kT.sbox[t[3]];
      t[3] = kT.sbox[first];
      // The constant doubles in the field: after 0x80 comes 0x1B, then 0x36, the tenth and last
      // one a 128-bit key uses.
      rcon = Mul(rcon, 2);
    } else if (nk > 6 && i % nk == 4) {
      // Only 256-bit keys get this extra substitution, halfway through each group of eight words.
      for (std::uint8_t& b : t) b = kT.sbox[b];
    }
    for (int j = 0; j < 4; ++j) w[4 * i + j] = w[4 * (i - nk) + j] ^ t[j];
  }
  // Equivalent inverse cipher: round keys in reverse order, the inner ones through InvMixColumns.
  for (int r = 0; r <= rounds_; ++r) {
    std::memcpy(decKeys_.data() + 16 * r, encKeys_.data() + 16 * (rounds_ - r), 16);
    // The decryption tables apply InvMixColumns to the state before the key is added, so the inner
    // keys need the same transform. The outer two are added where no such step takes place.
    if (r != 0 && r != rounds_) InvMixColumns(decKeys_.data() + 16 * r);
  }
  if (iv != nullptr) {
    std::memcpy(iv_.data(), iv, kBlockBytes);
  } else {
    iv_.fill(0);
  }
  // Mode and direction are stored only after all checks have passed, and initialised_ is set last.
  mode_ = mode;
  direction_ = direction;
  initialised_ = true;
  return 0;
}

// The state is four columns; column c holds rows 0..3 from the most significant byte down. Row r of new
// column c comes from old column c + r (ShiftRows), c - r for the inverse.
void CAesCipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  const std::uint8_t* k = encKeys_.data();
  std::uint32_t s[4];
  // The whole input is read into s before anything is written, so in and out may be the same
  // block.
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ Load(k + 4 * c);
  for (int r = 1; r < rounds_; ++r) {
    k += 16;
    // Each new column draws on four old ones, so the results are collected in t before s is
    // replaced.
    std::uint32_t t[4];
    for (int c = 0; c < 4; ++c) {
      t[c] = kR.te[0][Row(s[c], 0)] ^ kR.te[1][Row(s[(c + 1) & 3], 1)] ^ kR.te[2][Row(s[(c + 2) & 3], 2)] ^
             kR.te[3][Row(s[(c + 3) & 3], 3)] ^ Load(k + 4 * c);
    }
    for (int c = 0; c < 4; ++c) s[c] = t[c];
  }
  k += 16;
  // The last round has no MixColumns, so it uses the plain S-box instead of the round tables.
  for (int c = 0; c < 4; ++c) {
    const std::uint32_t v = Column(kT.sbox[Row(s[c], 0)], kT.sbox[Row(s[(c + 1) & 3], 1)],
                                   kT.sbox[Row(s[(c + 2) & 3], 2)], kT.sbox[Row(s[(c + 3) & 3], 3)]);
    Store(v ^ Load(k + 4 * c), out + 4 * c);
  }
}

// Same flow as EncryptBlock with the inverse tables and the reversed schedule. Rows shift the
// other way: column 0 takes its row 1 byte from column 3, written as (c + 3) & 3 to avoid a
// negative index.
void CAesCipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  const std::uint8_t* k = decKeys_.data();
  std::uint32_t s[4];
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ Load(k + 4 * c);
  for (int r = 1; r < rounds_; ++r) {
    k += 16;
    std::uint32_t t[4];
    for (int c = 0; c < 4; ++c) {
      t[c] = kR.td[0][Row(s[c], 0)] ^ kR.td[1][Row(s[(c + 3) & 3], 1)] ^ kR.td[2][Row(s[(c + 2) & 3], 2)] ^
             kR.td[3][Row(s[(c + 1) & 3], 3)] ^ Load(k + 4 * c);
    }
    for (int c = 0; c < 4; ++c) s[c] = t[c];
  }
  k += 16;
  for (int c = 0; c < 4; ++c) {
    const std::uint32_t v = Column(kT.invSbox[Row(s[c], 0)], kT.invSbox[Row(s[(c + 3) & 3], 1)],
                                   kT.invSbox[Row(s[(c + 2) & 3], 2)], kT.invSbox[Row(s[(c + 1) & 3], 3)]);
    Store(v ^ Load(k + 4 * c), out + 4 * c);
  }
}

// CFB with 1-bit segments, most significant bit of each byte first. The shift register starts at the
// initialisation vector and takes in each ciphertext bit. Each input bit is read before its output bit is
// written, so `in` and `out` may be one buffer.
void CAesCipher::Cfb1(const std::uint8_t* in, int blocks, std::uint8_t* out, bool decrypt) const {
  // Works on a copy, so the next call starts from the same vector again.
  Block reg = iv_;
  Block stream;
  const int bits = blocks * 128;
  for (int k = 0; k < bits; ++k) {
    // A full block encryption yields a single keystream bit, so one 16-byte block costs 128
    // encryptions.
    EncryptBlock(reg.data(), stream.data());
    const int byte = k >> 3;
    // Bit 10, for example, is in byte 1 at shift 5.
    const int shift = 7 - (k & 7);
    const int inBit = (in[byte] >> shift) & 1;
    const int outBit = inBit ^ (stream[0] >> 7);
    // The register must take in ciphertext in both directions: that is the input when decrypting
    // and the output when encrypting. Otherwise the two sides would drift apart.
    const int cipherBit = decrypt ? inBit : outBit;
    // Replaces one bit and keeps the rest, since with a shared buffer the lower bits are input
    // still to be read.
    out[byte] = static_cast<std::uint8_t>((out[byte] & ~(1 << shift)) | (outBit << shift));
    // Going upwards, each byte takes the top bit of its right neighbour before that neighbour is
    // shifted.
    for (int t = 0; t < 15; ++t) reg[t] = static_cast<std::uint8_t>((reg[t] << 1) | (reg[t + 1] >> 7));
    reg[15] = static_cast<std::uint8_t>((reg[15] << 1) | cipherBit);
  }
}

// Returns 0 when the call may go ahead. CFB-1 is exempt from the direction check because both of
// its directions use EncryptBlock.
int CAesCipher::CheckState(int wantDirection) const {
  if (!initialised_) return kNotInitialised;
  if (mode_ < kModeEcb || mode_ > kModeCfb1) return kBadMode;
  if (mode_ != kModeCfb1 && direction_ != wantDirection) return kWrongDirection;
  return 0;
}

int CAesCipher::BlockEncrypt(const std::uint8_t* in, int bits, std::uint8_t* out) {
  if (const int state = CheckState(kDirEncrypt); state != 0) return state;
  if (in == nullptr || bits <= 0) return 0;
  // Bits beyond the last whole block are ignored: 200 bits process one block and return 128, and
  // fewer than 128 return 0.
  const int blocks = bits / 128;
  switch (mode_) {
    case kModeEcb:
      for (int i = 0; i < blocks; ++i) EncryptBlock(in + 16 * i, out + 16 * i);
      break;
    case kModeCbc: {
      Block chain = iv_;
      for (int i = 0; i < blocks; ++i) {
        // The plaintext goes into chain before the output is written, which lets both buffers be
        // the same.
        for (int j = 0; j < 16; ++j) chain[j] ^= in[16 * i + j];
        EncryptBlock(chain.data(), out + 16 * i);
        std::memcpy(chain.data(), out + 16 * i, 16);
      }
      break;
    }
    case kModeCfb1:
      Cfb1(in, blocks, out, false);
      break;
  }
  return 128 * blocks;
}

int CAesCipher::BlockDecrypt(const std::uint8_t* in, int bits, std::uint8_t* out) {
  if (const int state = CheckState(kDirDecrypt); state != 0) return state;
  if (in == nullptr || bits <= 0) return 0;
  const int blocks = bits / 128;
  switch (mode_) {
    case kModeEcb:
      for (int i = 0; i < blocks; ++i) DecryptBlock(in + 16 * i, out + 16 * i);
      break;
    case kModeCbc: {
      Block chain = iv_;
      Block cipher;
      for (int i = 0; i < blocks; ++i) {
        // The ciphertext is saved because an in-place decryption overwrites it, and it is needed
        // as the chain for the next block.
        std::memcpy(cipher.data(), in + 16 * i, 16);
        DecryptBlock(cipher.data(), out + 16 * i);
        for (int j = 0; j < 16; ++j) out[16 * i + j] ^= chain[j];
        chain = cipher;
      }
      break;
    }
    case kModeCfb1:
      Cfb1(in, blocks, out, true);
      break;
  }
  return 128 * blocks;
}

int CAesCipher::PadEncrypt(const std::uint8_t* in, int bytes, std::uint8_t* out) {
  if (!initialised_ || direction_ != kDirEncrypt) return kNotInitialised;
  if (mode_ != kModeEcb && mode_ != kModeCbc) return kBadMode;
  // The upper limit keeps the returned length, up to bytes + 16, within an int.
  if (in == nullptr || bytes <= 0 || bytes > INT_MAX - 16) return 0;
  const int whole = bytes / 16;
  // 20 bytes give one whole block and a pad of 12; 32 bytes give two and a pad of 16, so at least
  // one pad byte is added.
  const int pad = 16 - (bytes - 16 * whole);
  Block last;
  std::memcpy(last.data(), in + 16 * whole, static_cast<std::size_t>(16 - pad));
  std::memset(last.data() + 16 - pad, pad, static_cast<std::size_t>(pad));
  Block chain = iv_;
  for (int i = 0; i <= whole; ++i) {
    // The loop runs once more than there are whole blocks; the extra turn encrypts the padded
    // block.
    const std::uint8_t* plain = i < whole ? in + 16 * i : last.data();
    if (mode_ == kModeCbc) {
      for (int j = 0; j < 16; ++j) chain[j] ^= plain[j];
      EncryptBlock(chain.data(), out + 16 * i);
      std::memcpy(chain.data(), out + 16 * i, 16);
    } else {
      EncryptBlock(plain, out + 16 * i);
    }
  }
  return 16 * (whole + 1);
}

int CAesCipher::PadDecrypt(const std::uint8_t* in, int bytes, std::uint8_t* out) {
  if (const int state = CheckState(kDirDecrypt); state != 0) return state;
  if (mode_ == kModeCfb1) return kBadMode;
  if (in == nullptr || bytes <= 0) return 0;
  if (bytes % 16 != 0) return kBadPadding;
  const int blocks = bytes / 16;
  Block chain = iv_;
  Block cipher;
  Block last;
  for (int i = 0; i < blocks; ++i) {
    std::memcpy(cipher.data(), in + 16 * i, 16);
    // The final block is decrypted into a local buffer, so its bytes reach out only once the
    // padding has been accepted. Earlier blocks go straight to out.
    std::uint8_t* plain = i + 1 < blocks ? out + 16 * i : last.data();
    DecryptBlock(cipher.data(), plain);
    if (mode_ == kModeCbc) {
      for (int j = 0; j < 16; ++j) plain[j] ^= chain[j];
      chain = cipher;
    }
  }
  const int pad = last[15];
  bool good = pad >= 1 && pad <= 16;
  // With a pad of 12, bytes 4 to 15 must all hold 12. The start index for a bad length doesn't
  // matter, as good already stops the loop.
  for (int j = 16 - (good ? pad : 16); good && j < 16; ++j) good = last[j] == pad;
  if (!good) {
    Wipe(last.data(), last.size());
    return kBadPadding;
  }
  // Copies the data bytes only; a pad of 16 copies none.
  std::memcpy(out + 16 * (blocks - 1), last.data(), static_cast<std::size_t>(16 - pad));
  Wipe(last.data(), last.size());
  return bytes - pad;
}

}  // namespace ro730::fwupdate
