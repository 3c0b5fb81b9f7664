/*
 * Checks the AES cipher class against published vectors, against OpenSSL and against its own rules
 * for state, return codes and padding. Tests build keys and data from hex text, fixed fills or a
 * seeded generator, run them through a cipher object and compare the bytes or the returned number.
 * Init must succeed before a block or padded call does any work, and it fixes mode, direction and
 * key for the calls that follow. Block calls count in bits, while padded calls count in bytes.
 * Tests share no cipher object, so they can run in any order.
 */
#include "utilities/fwupdate/aes_cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "tests/utilities/fwupdate/scratch.h"

namespace ro730::fwupdate {
namespace {

using testing::Bytes;
using testing::HexOf;

// Takes two digits per byte, so a leftover digit at the end of an odd-length string is dropped and
// an empty string gives no bytes. A pair that does not start with a hex digit makes std::stoi
// throw.
Bytes Hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Keeps the low eight bits of each generator output. The generator is passed by reference and
// moves on with every byte, so adding or reordering calls changes all the data drawn later in the
// same test.
Bytes Random(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The cipher text is compared as a string with HexOf's output, so it has to be written in lower
// case without separators. The key's length must match keyCode, because Init receives only a
// pointer and the code.
struct FipsCase {
  const char* name;
  int keyCode;
  const char* key;
  const char* cipher;
};

// FIPS-197 appendix C: plaintext 00112233445566778899aabbccddeeff under keys 000102...
TEST(CAesCipher, Fips197ExampleVectorsBothWays) {
  const FipsCase cases[] = {
      {"C.1 AES-128", CAesCipher::kKey128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"C.2 AES-192", CAesCipher::kKey192, "000102030405060708090a0b0c0d0e0f1011121314151617",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"C.3 AES-256", CAesCipher::kKey256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  // One 16-byte block, which the calls below give as 128 bits.
  const Bytes plain = Hex("00112233445566778899aabbccddeeff");
  for (const FipsCase& c : cases) {
    const Bytes key = Hex(c.key);
    std::uint8_t out[16];
    CAesCipher enc;
    ASSERT_EQ(enc.Init(CAesCipher::kModeEcb, CAesCipher::kDirEncrypt, key.data(), c.keyCode, nullptr), 0);
    EXPECT_EQ(enc.BlockEncrypt(plain.data(), 128, out), 128) << c.name;
    EXPECT_EQ(HexOf(out, 16), c.cipher) << c.name;
    CAesCipher dec;
    ASSERT_EQ(dec.Init(CAesCipher::kModeEcb, CAesCipher::kDirDecrypt, key.data(), c.keyCode, nullptr), 0);
    // Input and output are the same buffer, so this also requires decryption in place to work.
    EXPECT_EQ(dec.BlockDecrypt(out, 128, out), 128) << c.name;
    EXPECT_EQ(HexOf(out, 16), "00112233445566778899aabbccddeeff") << c.name;
  }
}

// Indexes the table directly with the class's own constants: the rows rely on ECB, CBC and CFB-1
// being 0, 1 and 2, and the columns on the key codes 0, 1 and 2 meaning 128, 192 and 256 bits.
// Nothing checks the range, so a new mode needs a row here first.
const EVP_CIPHER* OpenSslCipher(int mode, int keyCode) {
  static const EVP_CIPHER* (*const table[3][3])() = {
      {EVP_aes_128_ecb, EVP_aes_192_ecb, EVP_aes_256_ecb},
      {EVP_aes_128_cbc, EVP_aes_192_cbc, EVP_aes_256_cbc},
      {EVP_aes_128_cfb1, EVP_aes_192_cfb1, EVP_aes_256_cfb1},
  };
  return table[mode][keyCode]();
}

// OpenSSL's answer for one call; `pad` selects PKCS#7 padding.
Bytes OpenSsl(int mode, int keyCode, bool encrypt, bool pad, const Bytes& key, const Bytes& iv, const Bytes& in) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Padding adds at most 16 bytes, so the 32 spare ones cover whatever Update and Final write
  // together. The surplus is cut off at the end.
  Bytes out(in.size() + 32);
  int n = 0;
  int total = 0;
  EXPECT_EQ(EVP_CipherInit_ex(ctx, OpenSslCipher(mode, keyCode), nullptr, key.data(),
                              mode == CAesCipher::kModeEcb ? nullptr : iv.data(), encrypt ? 1 : 0),
            1);
  // OpenSSL pads by default. Left on, a 16-byte ECB or CBC input would come back as 32 bytes and
  // no longer match BlockEncrypt.
  EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
  total = n;
  // Final writes behind what Update produced, hence the offset. With padding off it fails in ECB
  // and CBC unless the input was whole blocks.
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + total, &n), 1);
  total += n;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(total));
  return out;
}

// Every mode and key length, random keys, IVs and data of many lengths, both directions and the padded calls.
TEST(CAesCipher, AgreesWithOpenSslOnRandomInputs) {
  // The fixed seed makes a failing combination come back on the next run.
  std::mt19937 rng(730);
  const std::size_t blockCounts[] = {1, 2, 3, 7, 16, 33, 100};
  for (int mode = CAesCipher::kModeEcb; mode <= CAesCipher::kModeCfb1; ++mode) {
    for (int keyCode = 0; keyCode <= 2; ++keyCode) {
      for (const std::size_t blocks : blockCounts) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " key " + std::to_string(keyCode) + " blocks " +
                     std::to_string(blocks));
        // Key codes 0, 1 and 2 give 16, 24 and 32 bytes.
        const Bytes key = Random(rng, 16 + 8 * static_cast<std::size_t>(keyCode));
        const Bytes iv = Random(rng, 16);
        const Bytes plain = Random(rng, 16 * blocks);
        const int bits = static_cast<int>(128 * blocks);
        CAesCipher enc;
        ASSERT_EQ(enc.Init(mode, CAesCipher::kDirEncrypt, key.data(), keyCode, iv.data()), 0);
        Bytes cipher(plain.size());
        ASSERT_EQ(enc.BlockEncrypt(plain.data(), bits, cipher.data()), bits);
        EXPECT_EQ(cipher, OpenSsl(mode, keyCode, true, false, key, iv, plain));
        // Decryption gets an object of its own because the direction is set in Init and CBC and
        // ECB refuse the opposite call.
        CAesCipher dec;
        ASSERT_EQ(dec.Init(mode, CAesCipher::kDirDecrypt, key.data(), keyCode, iv.data()), 0);
        Bytes back(plain.size());
        ASSERT_EQ(dec.BlockDecrypt(cipher.data(), bits, back.data()), bits);
        EXPECT_EQ(back, plain);
      }
      // The padded calls answer kBadMode in CFB-1, so there is nothing to compare for it.
      if (mode == CAesCipher::kModeCfb1) continue;
      // Steps of three from 1 to 70 pass through 16 and 64, the lengths at which a whole block of
      // padding is added, as well as many partial blocks.
      for (std::size_t length = 1; length <= 70; length += 3) {
        SCOPED_TRACE("pad mode " + std::to_string(mode) + " key " + std::to_string(keyCode) + " bytes " +
                     std::to_string(length));
        const Bytes key = Random(rng, 16 + 8 * static_cast<std::size_t>(keyCode));
        const Bytes iv = Random(rng, 16);
        const Bytes plain = Random(rng, length);
        CAesCipher enc;
        ASSERT_EQ(enc.Init(mode, CAesCipher::kDirEncrypt, key.data(), keyCode, iv.data()), 0);
        Bytes cipher(length + 16);
        const int written = enc.PadEncrypt(plain.data(), static_cast<int>(length), cipher.data());
        // The pad is 1 to 16 bytes and never absent: 13 bytes become 16, while 16 become 32.
        ASSERT_EQ(written, static_cast<int>((length / 16 + 1) * 16));
        cipher.resize(static_cast<std::size_t>(written));
        EXPECT_EQ(cipher, OpenSsl(mode, keyCode, true, true, key, iv, plain));
        CAesCipher dec;
        ASSERT_EQ(dec.Init(mode, CAesCipher::kDirDecrypt, key.data(), keyCode, iv.data()), 0);
        // Sized for the whole ciphertext, pad included, and cut to the plain length only after the
        // call has returned it.
        Bytes back(cipher.size());
        ASSERT_EQ(dec.PadDecrypt(cipher.data(), written, back.data()), static_cast<int>(length));
        back.resize(length);
        EXPECT_EQ(back, plain);
      }
    }
  }
}

TEST(CAesCipher, CfbOneAcceptsEitherCallAndWorksInPlace) {
  std::mt19937 rng(5);
  const Bytes key = Random(rng, 32);
  const Bytes iv = Random(rng, 16);
  const Bytes plain = Random(rng, 48);
  CAesCipher cfb;
  // Set up for decryption, yet BlockEncrypt still encrypts in CFB-1.
  ASSERT_EQ(cfb.Init(CAesCipher::kModeCfb1, CAesCipher::kDirDecrypt, key.data(), CAesCipher::kKey256, iv.data()), 0);
  Bytes buffer = plain;
  ASSERT_EQ(cfb.BlockEncrypt(buffer.data(), 384, buffer.data()), 384);
  EXPECT_EQ(buffer, OpenSsl(CAesCipher::kModeCfb1, 2, true, false, key, iv, plain));
  // The same object is used without another Init. The plaintext comes back only if this call
  // starts again from the initialisation vector and not from where the encryption stopped.
  ASSERT_EQ(cfb.BlockDecrypt(buffer.data(), 384, buffer.data()), 384);
  EXPECT_EQ(buffer, plain);
}

TEST(CAesCipher, PadEncryptLengthsAndPadBytes) {
  const Bytes key(32, 0x11);
  CAesCipher enc;
  ASSERT_EQ(enc.Init(CAesCipher::kModeCbc, CAesCipher::kDirEncrypt, key.data(), CAesCipher::kKey256, nullptr), 0);
  // A plain ECB decryptor leaves the pad bytes visible, which PadDecrypt would strip.
  CAesCipher ecbDec;
  ASSERT_EQ(ecbDec.Init(CAesCipher::kModeEcb, CAesCipher::kDirDecrypt, key.data(), CAesCipher::kKey256, nullptr), 0);
  const Bytes plain(33, 0xAB);
  Bytes out(64);
  EXPECT_EQ(enc.PadEncrypt(plain.data(), 32, out.data()), 48);
  // Overwrites the previous result, so the check below sees the 33-byte message: two full blocks,
  // then one data byte and 15 pad bytes.
  EXPECT_EQ(enc.PadEncrypt(plain.data(), 33, out.data()), 48);
  // Undo the last CBC block by hand: ECB-decrypt it and XOR with the previous ciphertext block.
  std::uint8_t last[16];
  ASSERT_EQ(ecbDec.BlockDecrypt(out.data() + 32, 128, last), 128);
  for (int j = 0; j < 16; ++j) last[j] ^= out[16 + j];
  EXPECT_EQ(last[0], 0xAB);
  for (int j = 1; j < 16; ++j) EXPECT_EQ(last[j], 15) << j;
}

TEST(CAesCipher, EachCbcCallRestartsFromTheInitialisationVector) {
  std::mt19937 rng(9);
  const Bytes key = Random(rng, 32);
  const Bytes plain = Random(rng, 64);
  CAesCipher enc;
  ASSERT_EQ(enc.Init(CAesCipher::kModeCbc, CAesCipher::kDirEncrypt, key.data(), CAesCipher::kKey256, nullptr), 0);
  Bytes whole(64);
  ASSERT_EQ(enc.BlockEncrypt(plain.data(), 512, whole.data()), 512);
  Bytes halves(64);
  ASSERT_EQ(enc.BlockEncrypt(plain.data(), 256, halves.data()), 256);
  // Starts at byte 32 but is chained to the initialisation vector, not to the second ciphertext
  // block as in the single call. Only the first halves can therefore agree.
  ASSERT_EQ(enc.BlockEncrypt(plain.data() + 32, 256, halves.data() + 32), 256);
  EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 32, halves.begin()));
  EXPECT_FALSE(std::equal(whole.begin() + 32, whole.end(), halves.begin() + 32));

  CAesCipher dec;
  ASSERT_EQ(dec.Init(CAesCipher::kModeCbc, CAesCipher::kDirDecrypt, key.data(), CAesCipher::kKey256, nullptr), 0);
  Bytes back(64);
  ASSERT_EQ(dec.BlockDecrypt(whole.data(), 256, back.data()), 256);
  ASSERT_EQ(dec.BlockDecrypt(whole.data() + 32, 256, back.data() + 32), 256);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 32, plain.begin()));
  // Just the first block of this half, bytes 32 to 47, comes out wrong, since it is XORed with the
  // initialisation vector instead of ciphertext bytes 16 to 31. The next block has its predecessor
  // within the call.
  EXPECT_FALSE(std::equal(back.begin() + 32, back.end(), plain.begin() + 32));
}

TEST(CAesCipher, InitRefusesBadArgumentsAndStaysUninitialised) {
  const Bytes key(32, 1);
  // The fields are not in Init's argument order: the key comes after the code here, but before it
  // in the call.
  struct Case {
    int mode, dir, code;
    const std::uint8_t* key;
    int expected;
  };
  const Case cases[] = {
      {3, 0, 2, key.data(), CAesCipher::kBadMode},       {-1, 0, 2, key.data(), CAesCipher::kBadMode},
      {1, 2, 2, key.data(), CAesCipher::kBadDirection},  {1, 0, 3, key.data(), CAesCipher::kBadKeyLength},
      {1, 0, -1, key.data(), CAesCipher::kBadKeyLength}, {1, 0, 2, nullptr, CAesCipher::kBadKey},
  };
  for (const Case& c : cases) {
    CAesCipher aes;
    // A successful Init comes first, so the checks below prove that a refused one also discards
    // the earlier setup.
    ASSERT_EQ(aes.Init(CAesCipher::kModeCbc, CAesCipher::kDirEncrypt, key.data(), 2, nullptr), 0);
    EXPECT_EQ(aes.Init(c.mode, c.dir, c.key, c.code, nullptr), c.expected);
    EXPECT_FALSE(aes.initialised());
    std::uint8_t block[16] = {};
    EXPECT_EQ(aes.BlockEncrypt(block, 128, block), CAesCipher::kNotInitialised);
  }
}

TEST(CAesCipher, CallResultCodes) {
  const Bytes key(16, 2);
  std::uint8_t in[32] = {};
  std::uint8_t out[48];
  CAesCipher none;
  EXPECT_EQ(none.BlockDecrypt(in, 128, out), CAesCipher::kNotInitialised);
  EXPECT_EQ(none.BlockEncrypt(in, 128, out), CAesCipher::kNotInitialised);
  EXPECT_EQ(none.PadEncrypt(in, 16, out), CAesCipher::kNotInitialised);
  EXPECT_EQ(none.PadDecrypt(in, 16, out), CAesCipher::kNotInitialised);

  CAesCipher enc;
  ASSERT_EQ(enc.Init(CAesCipher::kModeCbc, CAesCipher::kDirEncrypt, key.data(), 0, nullptr), 0);
  EXPECT_EQ(enc.BlockDecrypt(in, 128, out), CAesCipher::kWrongDirection);
  EXPECT_EQ(enc.PadDecrypt(in, 16, out), CAesCipher::kWrongDirection);
  // A null input and a zero or negative length count as nothing to do: the result is 0, not an
  // error code.
  EXPECT_EQ(enc.BlockEncrypt(nullptr, 128, out), 0);
  EXPECT_EQ(enc.BlockEncrypt(in, 0, out), 0);
  EXPECT_EQ(enc.BlockEncrypt(in, -128, out), 0);
  EXPECT_EQ(enc.BlockEncrypt(in, 200, out), 128);  // whole blocks only
  EXPECT_EQ(enc.PadEncrypt(nullptr, 5, out), 0);
  EXPECT_EQ(enc.PadEncrypt(in, 0, out), 0);

  CAesCipher dec;
  ASSERT_EQ(dec.Init(CAesCipher::kModeEcb, CAesCipher::kDirDecrypt, key.data(), 0, nullptr), 0);
  EXPECT_EQ(dec.BlockEncrypt(in, 128, out), CAesCipher::kWrongDirection);
  EXPECT_EQ(dec.PadEncrypt(in, 16, out), CAesCipher::kNotInitialised);  // the padded call's code for it
  // 15 bytes cannot be whole blocks, so the length alone is enough for the refusal.
  EXPECT_EQ(dec.PadDecrypt(in, 15, out), CAesCipher::kBadPadding);

  CAesCipher cfb;
  ASSERT_EQ(cfb.Init(CAesCipher::kModeCfb1, CAesCipher::kDirEncrypt, key.data(), 0, nullptr), 0);
  EXPECT_EQ(cfb.PadEncrypt(in, 16, out), CAesCipher::kBadMode);
  // The direction fits the call in both CFB-1 checks, so only the mode can cause the refusal.
  CAesCipher cfbDec;
  ASSERT_EQ(cfbDec.Init(CAesCipher::kModeCfb1, CAesCipher::kDirDecrypt, key.data(), 0, nullptr), 0);
  EXPECT_EQ(cfbDec.PadDecrypt(in, 16, out), CAesCipher::kBadMode);
}

// A PKCS#7 pad must be 1..16 bytes, each holding the pad length.
TEST(CAesCipher, PadDecryptRefusesBadPads) {
  const Bytes key(32, 3);
  // BlockEncrypt adds no padding, so each case decides the final bytes itself, and ECB hands them
  // to PadDecrypt unchanged by any chaining.
  CAesCipher ecbEnc;
  ASSERT_EQ(ecbEnc.Init(CAesCipher::kModeEcb, CAesCipher::kDirEncrypt, key.data(), 2, nullptr), 0);
  CAesCipher ecbDec;
  ASSERT_EQ(ecbDec.Init(CAesCipher::kModeEcb, CAesCipher::kDirDecrypt, key.data(), 2, nullptr), 0);
  struct Case {
    const char* name;
    Bytes last;
    int expected;
  };
  Bytes good(16, 'x');
  good[14] = 2;
  good[15] = 2;
  Bytes zero(16, 'x');
  zero[15] = 0;
  // All bytes agree with each other, so only the upper limit of 16 can reject this one.
  Bytes seventeen(16, 17);
  // The last byte announces three pad bytes, but the middle one of them holds 4. Checking the last
  // byte alone would let it through.
  Bytes uneven(16, 'x');
  uneven[13] = 3;
  uneven[14] = 4;
  uneven[15] = 3;
  // The expected number is the plain length left: 16 - 2 = 14 for the good pad, and 0 for a block
  // that is all padding, which is a success with empty text.
  const Case cases[] = {
      {"good", good, 14}, {"zero", zero, CAesCipher::kBadPadding},
      {"seventeen", seventeen, CAesCipher::kBadPadding}, {"uneven", uneven, CAesCipher::kBadPadding},
      {"full block", Bytes(16, 16), 0},
  };
  for (const Case& c : cases) {
    std::uint8_t cipher[16];
    ASSERT_EQ(ecbEnc.BlockEncrypt(c.last.data(), 128, cipher), 128);
    std::uint8_t out[16];
    EXPECT_EQ(ecbDec.PadDecrypt(cipher, 16, out), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace ro730::fwupdate
