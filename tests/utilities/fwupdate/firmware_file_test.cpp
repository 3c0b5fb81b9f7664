/*
 * Checks the encrypted firmware container, both in memory and on files replaced in place. Plain
 * bytes are encrypted, compared with a second implementation built on OpenSSL, and decrypted
 * again, with sizes chosen around block and chunk edges. A container is a 25-byte header (19 id
 * digits, two digits of pad count, four marks) followed by the encrypted chunks. Reader and writer
 * must agree on key string, seed, id, marks and chunk size. The remaining tests damage containers
 * or their surroundings and expect a specific code, an untouched input and no leftover file.
 */
#include "utilities/fwupdate/firmware_file.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "platform/crt/rand.h"
#include "tests/utilities/fwupdate/scratch.h"

namespace ro730::fwupdate {
namespace {

using testing::Bytes;
using testing::Listing;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// 175 * 1024 = 179200 bytes, a multiple of 16, so a full chunk is a whole number of cipher blocks.
constexpr std::size_t kC = CFirmwareFile::kImageChunkBytes;
const FileId kId = FileIdFromString("0110020261218195300");

// The same size and seed give the same bytes on every run, because the standard fixes this
// generator's sequence. A test can therefore call it again to get the expected content instead of
// keeping a copy.
Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

std::string HexOf(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// A new object works with 65 KiB chunks, so tests that rely on kC must start from this one. The
// check is an EXPECT because ASSERT cannot be used in a function that returns a value.
CFirmwareFile ImageCodec(const ContainerSettings& settings = {}) {
  CFirmwareFile f(settings);
  EXPECT_TRUE(f.SetChunkKiB(175));
  return f;
}

// The container as the format defines it, built with OpenSSL: each chunk AES-256-CBC from a zero IV with
// PKCS#7, full chunks cut to C bytes.
Bytes OracleContainer(const Bytes& plain, const std::string& key, const FileId& id,
                      const std::array<std::uint8_t, 4>& marks, std::size_t c) {
  Bytes out(id.begin(), id.end());
  // Between 1 and 16, never 0: 100 bytes leave 4 in the last block and need 12, stored as the
  // digits 1 and 2. The count comes from the total size, which works because full chunks are
  // multiples of 16.
  const int pad = 16 - static_cast<int>(plain.size() % 16);
  out.push_back(static_cast<std::uint8_t>(pad / 10));
  out.push_back(static_cast<std::uint8_t>(pad % 10));
  out.insert(out.end(), marks.begin(), marks.end());
  // Each chunk begins again from this IV with a context of its own, so chunks do not depend on
  // each other.
  const std::uint8_t iv[16] = {};
  // An empty image never enters the loop: its container is the header alone, with pad digits 1 and
  // 6.
  for (std::size_t at = 0; at < plain.size(); at += c) {
    const std::size_t n = std::min(c, plain.size() - at);
    // Room for the pad, which adds at most 16 bytes.
    Bytes cipher(n + 32);
    int len = 0;
    int tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The characters of the key string are used directly as key bytes, so `key` must hold the 32
    // that AES-256 reads.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const std::uint8_t*>(key.data()), iv);
    EVP_EncryptUpdate(ctx, cipher.data(), &len, plain.data() + at, static_cast<int>(n));
    EVP_EncryptFinal_ex(ctx, cipher.data() + len, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // A full chunk loses the extra pad block, while a shorter last chunk keeps its pad. A chunk of
    // c - 16 to c - 1 bytes is therefore also stored as c bytes, just like a full one.
    const std::size_t keep = n == c ? c : static_cast<std::size_t>(len + tail);
    out.insert(out.end(), cipher.begin(), cipher.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  return out;
}

// Pins the key derivation to a known result. The container tests obtain their key from the same
// function and would not notice if it changed.
TEST(KeyFromString, WorkedKeyFromSeedOne) {
  ContainerSettings settings;
  settings.seed = 1;
  CFirmwareFile f(settings);
  EXPECT_EQ(f.KeyFromString("tornelu_wavrek"), "f34bED23247221BFFBAD7a17e5510726");
  settings.seed = 2;
  EXPECT_NE(CFirmwareFile(settings).KeyFromString("tornelu_wavrek"), "f34bED23247221BFFBAD7a17e5510726");
  // Deriving the key leaves the thread's own generator alone.
  crt::crt_srand(1);
  (void)f.KeyFromString("tornelu_wavrek");
  // 41 is the first value this generator gives after seeding with 1. Had the derivation drawn from
  // the thread's generator, a different value would come here.
  EXPECT_EQ(crt::crt_rand(), 41);
}

// Three bytes fill one block. Sixteen bytes give two, since a text that ends on a block edge gets
// a whole block of pad. Both are far below a chunk, so the chunk size plays no part.
TEST(CFirmwareFile, WorkedCiphertextsWithTheSeedOneKey) {
  ContainerSettings settings;
  settings.seed = 1;
  CFirmwareFile f(settings);
  const struct {
    std::string plain;
    const char* cipher;
  } cases[] = {
      {"abc", "c70d36487aec007d8a1bfd0bcbceb7a3"},
      {"0123456789abcdef", "eb46d56f33cc8408047bc3993eaabe4366072263cfee99ef9897e74df057ae26"},
  };
  for (const auto& c : cases) {
    Bytes container;
    ASSERT_EQ(f.EncryptBytes(Bytes(c.plain.begin(), c.plain.end()), "tornelu_wavrek", kId, &container), kFwDone);
    // Without this check the subtraction below would wrap around for a container that is too
    // short.
    ASSERT_GE(container.size(), kHeaderBytes);
    EXPECT_EQ(HexOf(container.data() + kHeaderBytes, container.size() - kHeaderBytes), c.cipher) << c.plain;
  }
}

// Worked through: kC - 17 bytes need 1 pad byte and store kC - 16; kC - 16 need a whole pad block
// and store kC; kC also stores kC, since its pad block is cut off, yet its digits still say 16.
// `stored` holds for 175 KiB chunks only.
struct SizeCase {
  std::size_t plain;
  std::size_t stored;  // ciphertext bytes after the header
  int padTens, padUnits;
};

// Sizes at the edges of blocks and chunks for C = 175 KiB.
const SizeCase kSizes[] = {
    {0, 0, 1, 6},           {1, 16, 1, 5},          {15, 16, 0, 1},         {16, 32, 1, 6},
    {100, 112, 1, 2},       {kC - 17, kC - 16, 0, 1}, {kC - 16, kC, 1, 6},  {kC - 1, kC, 0, 1},
    {kC, kC, 1, 6},         {kC + 1, kC + 16, 1, 5},  {2 * kC - 9, 2 * kC, 0, 9},
    {3 * kC, 3 * kC, 1, 6}, {3 * kC + 100, 3 * kC + 112, 1, 2},
};

TEST(CFirmwareFile, BytesRoundTripMatchesTheOracleContainer) {
  const ContainerSettings settings;
  for (const SizeCase& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.plain) + " bytes");
    const Bytes plain = RandomBytes(s.plain, static_cast<unsigned>(s.plain));
    CFirmwareFile f = ImageCodec(settings);
    Bytes container;
    ASSERT_EQ(f.EncryptBytes(plain, settings.keyString, kId, &container), kFwDone);
    // Asserted before the single bytes are read, so the indices below exist.
    ASSERT_EQ(container.size(), kHeaderBytes + s.stored);
    EXPECT_EQ(container[19], s.padTens);
    EXPECT_EQ(container[20], s.padUnits);
    EXPECT_EQ(container, OracleContainer(plain, f.KeyFromString(settings.keyString), kId, settings.marks, kC));
    Bytes back;
    ASSERT_EQ(f.DecryptBytes(container, settings.keyString, kId, &back), kFwDone) << f.LastError();
    EXPECT_EQ(back, plain);
  }
}

// With 65 KiB chunks the stored sizes in the table do not apply, so the file is compared with the
// second implementation alone. Every case reuses the same name, and the listing shows that each
// step replaced the file and left nothing beside it.
TEST(CFirmwareFile, FilesRoundTripInPlaceWithBothChunkSizes) {
  const auto dir = ScratchDir();
  const ContainerSettings settings;
  for (const int kib : {65, 175}) {
    for (const SizeCase& s : kSizes) {
      SCOPED_TRACE(std::to_string(kib) + " KiB chunks, " + std::to_string(s.plain) + " bytes");
      const auto path = dir / "image.bin";
      const Bytes plain = RandomBytes(s.plain, static_cast<unsigned>(s.plain) + 7);
      WriteBytes(path, plain);
      CFirmwareFile f(settings);
      ASSERT_TRUE(f.SetChunkKiB(kib));
      ASSERT_EQ(f.EncryptFile(path, settings.keyString, kId), kFwDone) << f.LastError();
      const Bytes container = ReadBytes(path);
      EXPECT_EQ(container, OracleContainer(plain, f.KeyFromString(settings.keyString), kId, settings.marks,
                                           static_cast<std::size_t>(kib) * 1024));
      ASSERT_EQ(f.DecryptFile(path, settings.keyString, kId), kFwDone) << f.LastError();
      EXPECT_EQ(ReadBytes(path), plain);
      EXPECT_EQ(Listing(dir), std::vector<std::string>{"image.bin"});
    }
  }
}

// The two directions treat the file mode differently: encrypting keeps 0644, decrypting narrows it
// to 0600. The mode is set explicitly first, so the result does not depend on the umask.
TEST(CFirmwareFile, DecryptedFileIsPrivateAndNoWorkingFileRemains) {
  const auto dir = ScratchDir();
  const auto path = dir / "fw.bin";
  WriteBytes(path, RandomBytes(1000, 1));
  ::chmod(path.c_str(), 0644);
  CFirmwareFile f;
  ASSERT_EQ(f.EncryptFile(path, "tornelu_wavrek", kId), kFwDone);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);  // the container keeps the file's mode
  ASSERT_EQ(f.DecryptFile(path, "tornelu_wavrek", kId), kFwDone);
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // the plain image is the owner's alone
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"fw.bin"});
}

TEST(CFirmwareFile, PlainFileStartingWithTextIsEncryptedAndAContainerIsNotEncryptedTwice) {
  const auto dir = ScratchDir();
  const auto path = dir / "text.bin";
  const std::string text = " 0x00001234\r\n 0x0000ABCD\r\n";
  WriteBytes(path, Bytes(text.begin(), text.end()));
  CFirmwareFile f;
  EXPECT_EQ(f.DecryptFile(path, "tornelu_wavrek", kId), kFwNoHeader);  // a text file is no container
  ASSERT_EQ(f.EncryptFile(path, "tornelu_wavrek", kId), kFwDone);
  const Bytes container = ReadBytes(path);
  EXPECT_EQ(f.EncryptFile(path, "tornelu_wavrek", kId), kFwHeaderMatch);
  // Another id does not help: the file is recognised as a container by its form, and encrypting it
  // again would wrap it twice.
  EXPECT_EQ(f.EncryptFile(path, "tornelu_wavrek", FileIdFromString("9")), kFwHeaderMatch);
  EXPECT_EQ(ReadBytes(path), container);
}

// 100 bytes need 12 pad bytes, so the digits are 1 and 2. After a differing id they keep their
// initial 0, so a caller must look at the result code before using them.
TEST(CFirmwareFile, CheckHeaderTakesThePadDigitsOnlyOnAMatch) {
  const auto dir = ScratchDir();
  const auto path = dir / "c.bin";
  WriteBytes(path, RandomBytes(100, 2));
  CFirmwareFile f;
  ASSERT_EQ(f.EncryptFile(path, "tornelu_wavrek", kId), kFwDone);
  CFirmwareFile reader;
  reader.SetFileId("123");
  EXPECT_EQ(reader.CheckHeader(path), kFwIdDiffers);
  EXPECT_EQ(reader.pad_tens(), 0);
  reader.SetFileId(FileIdToString(kId));
  EXPECT_EQ(reader.CheckHeader(path), kFwHeaderMatch);
  EXPECT_EQ(reader.pad_tens(), 1);
  EXPECT_EQ(reader.pad_units(), 2);
  EXPECT_EQ(reader.CheckHeader((dir / "missing").string()), kFwInputOpen);
}

TEST(FileId, FromStringFillsWithZerosAndReadIdStringReadsItBack) {
  CFirmwareFile f;
  f.SetFileId("123");
  const FileId expected = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(f.file_id(), expected);
  // A character that is not a digit becomes 0 and keeps its place. Missing digits are filled with
  // zeros, and those beyond 19 are dropped.
  EXPECT_EQ(FileIdFromString("12x4"), (FileId{1, 2, 0, 4}));
  EXPECT_EQ(FileIdToString(FileIdFromString("0110020261218195300999")), "0110020261218195300");

  const auto dir = ScratchDir();
  const auto path = dir / "c.bin";
  WriteBytes(path, RandomBytes(10, 3));
  // The id passed in goes into the header, not the "123" set on the object earlier, as the next
  // line shows.
  ASSERT_EQ(f.EncryptFile(path, "tornelu_wavrek", kId), kFwDone);
  EXPECT_EQ(CFirmwareFile::ReadIdString(path), "0110020261218195300");
  // 20 bytes are long enough for an id, so this file is refused for its letters and not for its
  // length.
  WriteBytes(dir / "text", Bytes{'a', 'i', 's', '\n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(CFirmwareFile::ReadIdString(dir / "text"), "");
  // Every byte would be a valid digit, but there are 18 and an id needs 19.
  WriteBytes(dir / "short", Bytes(18, 1));
  EXPECT_EQ(CFirmwareFile::ReadIdString(dir / "short"), "");
  EXPECT_EQ(CFirmwareFile::ReadIdString(dir / "missing"), "");
}

// The default is 65 * 1024 = 66560. A refused value leaves the previous size in force.
TEST(CFirmwareFile, ChunkSizeMustBePositiveAndBounded) {
  CFirmwareFile f;
  EXPECT_EQ(f.chunk_bytes(), 66560u);
  EXPECT_FALSE(f.SetChunkKiB(0));
  EXPECT_FALSE(f.SetChunkKiB(-3));
  EXPECT_FALSE(f.SetChunkKiB(CFirmwareFile::kMaxChunkKiB + 1));
  EXPECT_EQ(f.chunk_bytes(), 66560u);
  EXPECT_TRUE(f.SetChunkKiB(175));
  EXPECT_EQ(f.chunk_bytes(), 179200u);
}

// One way to damage a good container, and the refusal it must meet.
struct Damage {
  const char* name;
  std::size_t plain;
  // Changes a freshly encrypted container in place. The lambdas below capture nothing, so they
  // convert to this plain function pointer.
  void (*spoil)(Bytes& container);
  int code;
  const char* why;  // part of LastError()
};

// 100 plain bytes are stored as 112, so cutting one byte leaves 111, not a multiple of 16, while
// cutting a block is noticed only by the pad. "pad units 12" adds up to the right count, 0 * 10 +
// 12, and is still refused because 12 is no single digit. The pad digits must also agree with the
// decrypted pad bytes, which is what catches 5 in place of 12.
const Damage kDamages[] = {
    {"cut by one byte", 100, [](Bytes& c) { c.pop_back(); }, kFwCipherRefused, "whole number of cipher blocks"},
    {"cut by a block", 100, [](Bytes& c) { c.erase(c.end() - 16, c.end()); }, kFwCipherRefused, "pad bytes"},
    {"last block altered", 100, [](Bytes& c) { c.back() ^= 0x01; }, kFwCipherRefused, "pad bytes"},
    {"pad count 0", 100, [](Bytes& c) { c[19] = 0, c[20] = 0; }, kFwCipherRefused, "outside 1..16"},
    {"pad count 17", 100, [](Bytes& c) { c[19] = 1, c[20] = 7; }, kFwCipherRefused, "outside 1..16"},
    {"pad units 12", 100, [](Bytes& c) { c[19] = 0, c[20] = 12; }, kFwCipherRefused, "outside 1..16"},
    {"pad count 5 for 12", 100, [](Bytes& c) { c[19] = 0, c[20] = 5; }, kFwCipherRefused, "pad bytes"},
    {"whole chunk, pad count 2", kC, [](Bytes& c) { c[19] = 0, c[20] = 2; }, kFwCipherRefused, "pad bytes"},
    {"whole chunk plus a block", kC, [](Bytes& c) { c.insert(c.end(), 16, 0); }, kFwCipherRefused, "pad bytes"},
    {"empty image, pad count 3", 0, [](Bytes& c) { c[19] = 0, c[20] = 3; }, kFwCipherRefused, "empty image"},
    {"other marks", 100, [](Bytes& c) { c[24] ^= 0x40; }, kFwNoHeader, "marks"},
    {"letter in header", 100, [](Bytes& c) { c[3] = 'Q'; }, kFwNoHeader, "text"},
    {"shorter than a header", 100, [](Bytes& c) { c.resize(24); }, kFwNoHeader, "shorter"},
    {"other id", 100, [](Bytes& c) { c[18] = 9; }, kFwIdDiffers, "id"},
};

// Each damage goes through both routes, memory and file, and must give the same code and reason. A
// refused decryption hands out no partial plain bytes.
TEST(CFirmwareFile, DamagedContainersAreRefusedAndLeftAsTheyWere) {
  const auto dir = ScratchDir();
  const ContainerSettings settings;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    CFirmwareFile f = ImageCodec(settings);
    Bytes container;
    ASSERT_EQ(f.EncryptBytes(RandomBytes(d.plain, 11), settings.keyString, kId, &container), kFwDone);
    d.spoil(container);
    Bytes plain;
    EXPECT_EQ(f.DecryptBytes(container, settings.keyString, kId, &plain), d.code);
    EXPECT_NE(f.LastError().find(d.why), std::string::npos) << f.LastError();
    EXPECT_TRUE(plain.empty());

    const auto path = dir / "damaged.bin";
    WriteBytes(path, container);
    EXPECT_EQ(f.DecryptFile(path, settings.keyString, kId), d.code);
    EXPECT_NE(f.LastError().find(d.why), std::string::npos) << f.LastError();
    // The refusal has to come before the original is replaced, because the container may be the
    // only copy.
    EXPECT_EQ(ReadBytes(path), container);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"damaged.bin"});
  }
}

// A last chunk that its pad completes to C bytes is stored like a whole chunk; the pad must still go.
TEST(CFirmwareFile, PadThatCompletesTheLastChunkIsRemoved) {
  CFirmwareFile f = ImageCodec();
  // The pads are 16, 5 and 1 bytes, and each fills the last chunk to exactly kC.
  for (const std::size_t n : {kC - 16, kC - 5, 2 * kC - 1}) {
    Bytes container;
    const Bytes plain(n, 0x10);  // even plain bytes that look like pad
    ASSERT_EQ(f.EncryptBytes(plain, "tornelu_wavrek", kId, &container), kFwDone);
    // The encrypted part is a whole number of chunks, so the remainder is the header's 25 bytes.
    EXPECT_EQ(container.size() % kC, kHeaderBytes) << n;
    Bytes back;
    ASSERT_EQ(f.DecryptBytes(container, "tornelu_wavrek", kId, &back), kFwDone) << n;
    EXPECT_EQ(back, plain) << n;
  }
  // Whole chunks ending in a whole pad block could not be told from the case above: refused, not corrupted.
  Bytes ambiguous(kC, 0x55);
  // Sixteen bytes of value 16 are exactly a whole pad block. Encrypting this image or only its
  // first kC - 16 bytes would give the same container, with the digits 1 and 6 both times, so a
  // reader could not tell which was meant.
  std::fill(ambiguous.end() - 16, ambiguous.end(), 16);
  Bytes container;
  EXPECT_EQ(f.EncryptBytes(ambiguous, "tornelu_wavrek", kId, &container), kFwCipherRefused);
  EXPECT_NE(f.LastError().find("unambiguously"), std::string::npos);
  EXPECT_TRUE(container.empty());
  ambiguous[kC - 16] = 15;  // one byte off: an ordinary image
  ASSERT_EQ(f.EncryptBytes(ambiguous, "tornelu_wavrek", kId, &container), kFwDone);
  Bytes back;
  ASSERT_EQ(f.DecryptBytes(container, "tornelu_wavrek", kId, &back), kFwDone);
  EXPECT_EQ(back, ambiguous);
}

// Nothing in the container names its key, so a wrong one shows only in the pad. 5000 bytes end
// with eight pad bytes, which a wrongly decrypted last block fails to reproduce. A different seed
// with the right string counts as a wrong key too.
TEST(CFirmwareFile, WrongKeyStringIsRefusedNotDecryptedToGarbage) {
  CFirmwareFile f = ImageCodec();
  Bytes container;
  ASSERT_EQ(f.EncryptBytes(RandomBytes(5000, 4), "tornelu_wavrek", kId, &container), kFwDone);
  Bytes plain;
  EXPECT_EQ(f.DecryptBytes(container, "tornelu_wavrel", kId, &plain), kFwCipherRefused);
  EXPECT_NE(f.LastError().find("wrong key"), std::string::npos);
  ContainerSettings otherSeed;
  otherSeed.seed = 99;
  CFirmwareFile g(otherSeed);
  ASSERT_TRUE(g.SetChunkKiB(175));
  EXPECT_EQ(g.DecryptBytes(container, "tornelu_wavrek", kId, &plain), kFwCipherRefused);
  EXPECT_TRUE(plain.empty());
}

TEST(CFirmwareFile, OversizedFilesAreRefusedBeforeReading) {
  const auto dir = ScratchDir();
  CFirmwareFile f;
  // A container header followed by a sparse tail larger than any image.
  Bytes header(kId.begin(), kId.end());
  header.push_back(1);
  header.push_back(6);
  header.insert(header.end(), f.settings().marks.begin(), f.settings().marks.end());
  const auto big = dir / "big.bin";
  WriteBytes(big, header);
  // Extends the file without writing data. The header is valid, so the size is the only reason
  // left for a refusal, and the listing at the end shows that no working file was begun.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxContainerBytes + 16)), 0);
  EXPECT_EQ(f.DecryptFile(big, "tornelu_wavrek", kId), kFwTooLarge);
  const auto plain = dir / "plain.bin";
  WriteBytes(plain, Bytes(8, 0x20));
  ASSERT_EQ(::truncate(plain.c_str(), static_cast<off_t>(kMaxPlainBytes + 1)), 0);
  EXPECT_EQ(f.EncryptFile(plain, "tornelu_wavrek", kId), kFwTooLarge);
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"big.bin", "plain.bin"}));
}

TEST(CFirmwareFile, MissingInputAndUnwritableFolder) {
  const auto dir = ScratchDir();
  CFirmwareFile f;
  EXPECT_EQ(f.DecryptFile(dir / "missing.bin", "tornelu_wavrek", kId), kFwInputOpen);
  EXPECT_EQ(f.EncryptFile(dir / "missing.bin", "tornelu_wavrek", kId), kFwInputOpen);
  EXPECT_EQ(f.EncryptFile(dir.string(), "tornelu_wavrek", kId), kFwInputOpen);  // a folder is no image
  // The superuser may write into a folder whatever its mode, so this part runs only for other
  // users.
  if (::geteuid() != 0) {
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    WriteBytes(locked / "fw.bin", RandomBytes(40, 5));
    ::chmod(locked.c_str(), 0500);
    // The folder can be read but not written, so the input opens and creating the output in it
    // fails. The mode is restored afterwards so that the folder can be removed again.
    EXPECT_EQ(f.EncryptFile(locked / "fw.bin", "tornelu_wavrek", kId), kFwOutputOpen);
    ::chmod(locked.c_str(), 0700);
    // The same size and seed rebuild the original content, so equality means the failed run left
    // the input untouched.
    EXPECT_EQ(ReadBytes(locked / "fw.bin"), RandomBytes(40, 5));
  }
}

}  // namespace
}  // namespace ro730::fwupdate
