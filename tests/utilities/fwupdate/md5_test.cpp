/*
 * Checks the project's MD5 against published digests and against OpenSSL, then the two text forms
 * built on it: one whose letter case follows a random sequence, and one that digests a file.
 * Digests are compared as lower-case hexadecimal text, which keeps failure messages readable. The
 * random inputs come from fixed seeds, so each run sees the same data.
 */
#include "utilities/fwupdate/md5.h"

#include "tests/utilities/fwupdate/scratch.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace ro730::fwupdate {
namespace {

std::string Hex(const Md5Digest& d) { return testing::HexOf(d.data(), d.size()); }

Md5Digest OpenSslMd5(const std::vector<std::uint8_t>& data) {
  Md5Digest d{};
  unsigned int n = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), d.data(), &n, EVP_md5(), nullptr), 1);
  EXPECT_EQ(n, 16u);
  return d;
}

// The test suite of RFC 1321.
TEST(Md5, Rfc1321TestSuite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Hex(Md5::Of(text)), digest) << '"' << text << '"';
}

// Random data of every length around the block and padding boundaries, fed in random portions.
TEST(Md5, AgreesWithOpenSslOnRandomInputsAndSplits) {
  std::mt19937 rng(1321);
  // Lengths 0 to 200 cover the block ends at 64, 128 and 192, and also 56, 120 and 184, where the
  // padding and length no longer fit in the current block and need another.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (const std::size_t n : {1000u, 4095u, 4096u, 65537u, 300000u}) lengths.push_back(n);
  for (const std::size_t n : lengths) {
    std::vector<std::uint8_t> data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    Md5 md5;
    std::size_t done = 0;
    while (done < n) {
      // Portions run from 0 to 149 bytes, so some updates are empty and some span more than a
      // whole block. An empty one leaves `done` unchanged and the loop simply draws again.
      const std::size_t portion = std::min<std::size_t>(n - done, rng() % 150);
      md5.Update(data.data() + done, portion);
      done += portion;
    }
    ASSERT_EQ(Hex(md5.Final()), Hex(OpenSslMd5(data))) << n << " bytes";
  }
}

TEST(Md5, FinalStartsANewDigest) {
  Md5 md5;
  md5.Update("abc", 3);
  EXPECT_EQ(Hex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
  // With no update in between, this is the digest of empty input, so nothing of "abc" may remain.
  EXPECT_EQ(Hex(md5.Final()), "d41d8cd98f00b204e9800998ecf8427e");
}

// Each byte's case follows the parity of one draw: from seed 1 the draws are 41, 18467, 6334, 26500, ...
TEST(Md5CaseText, CaseFollowsTheDraws) {
  crt::Rand rng(1);
  // One draw covers both digits of a byte, odd for lower case and even for upper: 41 and 18467
  // give "f3" and "4b", then 6334 gives "ED".
  EXPECT_EQ(Md5CaseText("tornelu_wavrek", rng), "f34bED23247221BFFBAD7a17e5510726");
  crt::Rand again(1);
  (void)again.Next();
  // Shifting the draws by one changes the case pattern.
  EXPECT_NE(Md5CaseText("tornelu_wavrek", again), "f34bED23247221BFFBAD7a17e5510726");
}

TEST(Md5FileText, UpperCaseDigestOfAFileReadInPortions) {
  const std::string base = testing::ScratchDir();
  const std::string path = base + "/md5_file.bin";
  // An odd size, so reading in portions of any even size ends with a short one.
  std::vector<std::uint8_t> data(2500001);
  std::mt19937 rng(3);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  // Closing flushes the buffered tail to the file; without it the digest could be taken over fewer
  // bytes.
  std::fclose(f);
  std::string hex;
  ASSERT_TRUE(Md5FileText(path, &hex));
  std::string expected = Hex(OpenSslMd5(data));
  // The file digest is in upper case while Hex gives lower. The cast to unsigned char is needed
  // because toupper is undefined for negative values other than EOF.
  for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(hex, expected);
  EXPECT_FALSE(Md5FileText(base + "/no_such_file", &hex));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace ro730::fwupdate
