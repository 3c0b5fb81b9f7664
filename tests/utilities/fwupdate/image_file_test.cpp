/*
 * Exercises image files, which are a short tag line naming the image type followed by an encrypted
 * container. The tests begin with the tag line parser, go on to writing and loading whole files
 * through the library, and end by running the packing tool as a separate process and loading what
 * it wrote. Damaged files start from a good one, so each refusal has one known cause. The id kId
 * and the default settings are shared by the writing and reading sides, and both must agree for a
 * load to succeed.
 */
#include "utilities/fwupdate/image_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/utilities/fwupdate/scratch.h"

namespace ro730::fwupdate {
namespace {

using testing::Bytes;
using testing::Listing;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

constexpr std::size_t kC = CFirmwareFile::kImageChunkBytes;
const FileId kId = FileIdFromString("0110020261218195300");

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ParseTagLine, TagsAndLineLengths) {
  struct Case {
    const char* name;
    std::string file;
    int code;
    ImageType type;
    std::size_t offset;
  };
  // The offset is where the container starts, just past the line feed: "fpg RO730 FPGA image" is
  // 20 characters, and the carriage return and line feed make 22. A line may take 24 bytes with
  // its line feed (3 + 20 + 1); one more is refused.
  const Case cases[] = {
      {"dsp", "ais\nXYZ", kFwDone, ImageType::kDsp, 4},
      {"fpga", "fpg\n", kFwDone, ImageType::kFpga, 4},
      {"rest of line", "fpg RO730 FPGA image\r\nX", kFwDone, ImageType::kFpga, 22},
      {"24 characters", "ais" + std::string(20, '.') + "\n", kFwDone, ImageType::kDsp, 24},
      {"25 characters", "ais" + std::string(21, '.') + "\n", kFwBadTagLine, ImageType::kDsp, 0},
      {"no line feed", "ais" + std::string(40, '.'), kFwBadTagLine, ImageType::kDsp, 0},
      {"other tag", "abc\n", kFwBadTagLine, ImageType::kDsp, 0},
      {"upper case", "AIS\n", kFwBadTagLine, ImageType::kDsp, 0},
      {"too short", "ai", kFwBadTagLine, ImageType::kDsp, 0},
      {"empty", "", kFwBadTagLine, ImageType::kDsp, 0},
  };
  for (const Case& c : cases) {
    ImageType type = ImageType::kDsp;
    std::size_t offset = 0;
    const Bytes file = B(c.file);
    EXPECT_EQ(ParseTagLine(file, &type, &offset), c.code) << c.name;
    // Type and offset are compared only on success; in the refused rows those two columns are
    // fillers.
    if (c.code == kFwDone) {
      EXPECT_EQ(type, c.type) << c.name;
      EXPECT_EQ(offset, c.offset) << c.name;
    }
  }
  EXPECT_EQ(TagLineFor(ImageType::kDsp), "ais\n");
  EXPECT_EQ(TagLineFor(ImageType::kFpga), "fpg\n");
}

TEST(ImageFile, DspAndFpgaImagesRoundTripInMemory) {
  const auto dir = ScratchDir();
  const ContainerSettings settings;
  // A fixed seed gives the same image bytes on every run, so a failure can be repeated.
  std::mt19937 rng(42);
  for (const ImageType type : {ImageType::kDsp, ImageType::kFpga}) {
    // The lengths cover an empty image, a single byte, exactly one chunk, and three full chunks
    // with a short fourth.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, kC, 3 * kC + 5}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(type)) + ": " + std::to_string(n) + " bytes");
      Bytes plain(n);
      for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
      // Every round uses the same name, so the empty FPGA image is written over the much larger
      // last DSP file, and the listing below must still show one entry.
      const auto path = dir / "image.bin";
      std::string error;
      ASSERT_EQ(WriteImageFile(path, type, plain, kId, settings, &error), kFwDone) << error;
      const Bytes file = ReadBytes(path);
      const std::string tag = TagLineFor(type);
      // Even an empty image has a tag line and a full header.
      ASSERT_GE(file.size(), tag.size() + kHeaderBytes);
      EXPECT_EQ(std::string(file.begin(), file.begin() + 4), tag);
      FirmwareImage image;
      ASSERT_EQ(LoadImageFile(path, settings, &image, &error), kFwDone) << error;
      EXPECT_EQ(image.type, type);
      EXPECT_EQ(image.id, kId);
      EXPECT_EQ(image.bytes, plain);
      EXPECT_EQ(Listing(dir), std::vector<std::string>{"image.bin"});  // nothing decrypted left on disk
    }
  }
}

TEST(ImageFile, DspWordsAsText) {
  // The first word is short, to show padding to eight digits; each line has a leading space and
  // ends in a carriage return and line feed.
  const std::uint32_t words[] = {0x1234u, 0xDEADBEEFu};
  const Bytes text = FormatDspImage(words);
  EXPECT_EQ(std::string(text.begin(), text.end()), " 0x00001234\r\n 0xDEADBEEF\r\n");
}

TEST(ImageFile, RefusedFilesWithTheirErrors) {
  const auto dir = ScratchDir();
  const ContainerSettings settings;
  std::string error;
  const auto good = dir / "good.bin";
  ASSERT_EQ(WriteImageFile(good, ImageType::kDsp, FormatDspImage(std::vector<std::uint32_t>(50, 7)), kId,
                           settings, &error),
            kFwDone);
  const Bytes file = ReadBytes(good);
  struct Case {
    const char* name;
    Bytes bytes;
    int code;
  };
  Bytes badTag = file;
  badTag[0] = 'x';
  Bytes cut = file;
  // Three bytes off the end leave the tag line and header whole, so the refusal comes from the
  // cipher stage and not from the header check.
  cut.resize(cut.size() - 3);
  Bytes tagOnly = B("fpg\n");
  Bytes noLineFeed = B("ais" + std::string(30, ' '));
  Bytes badId = file;
  // The tag line "ais\n" fills bytes 0 to 3, so index 4 is the first byte of the header, where 10
  // cannot be a decimal digit of the id.
  badId[4] = 10;
  const Case cases[] = {
      {"bad tag", badTag, kFwBadTagLine},          {"cut", cut, kFwCipherRefused},
      {"tag line only", tagOnly, kFwNoHeader},     {"no line feed", noLineFeed, kFwBadTagLine},
      {"id digit 10", badId, kFwNoHeader},
  };
  for (const Case& c : cases) {
    const auto path = dir / "bad.bin";
    WriteBytes(path, c.bytes);
    FirmwareImage image;
    // Cleared for each row, so that a message left from the row before cannot satisfy the check
    // that an error was given.
    error.clear();
    EXPECT_EQ(LoadImageFile(path, settings, &image, &error), c.code) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(image.bytes.empty()) << c.name;
  }
  FirmwareImage image;
  EXPECT_EQ(LoadImageFile(dir / "missing.bin", settings, &image, &error), kFwInputOpen);
  EXPECT_NE(error.find("cannot be opened"), std::string::npos);
}

TEST(ImageFile, NewFileIdIsThePrefixAndTheLocalTime) {
  const std::string id = NewFileIdString(0);
  ASSERT_EQ(id.size(), 19u);
  EXPECT_EQ(id.substr(0, 5), "01100");
  // The 14 characters after the prefix depend on the machine's time zone, so they are only checked
  // to be digits.
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(FileIdToString(FileIdFromString(id)), id);
}

// The packing tool, as later tests use it to build image files.
TEST(Fwpack, PacksAndUnpacksImageFiles) {
  const auto dir = ScratchDir();
  const Bytes plain = FormatDspImage(std::vector<std::uint32_t>(1000, 0x12345678u));
  WriteBytes(dir / "plain.txt", plain);
  const std::string tool = RO730_FWPACK;
  // Returns the raw status from the shell, where 0 means the tool ran and exited with 0. Error
  // output is dropped because some runs below are meant to fail. Paths go in single quotes, so the
  // scratch folder's path must not contain one.
  auto run = [&](const std::string& args) { return std::system((tool + " " + args + " 2>/dev/null").c_str()); };
  const std::string d = dir.string();
  // The id is kId spelled out, which the comparison after loading relies on.
  ASSERT_EQ(run("pack dsp '" + d + "/plain.txt' '" + d + "/dsp.bin' 0110020261218195300"), 0);
  FirmwareImage image;
  std::string error;
  ASSERT_EQ(LoadImageFile(dir / "dsp.bin", ContainerSettings{}, &image, &error), kFwDone) << error;
  EXPECT_EQ(image.type, ImageType::kDsp);
  EXPECT_EQ(image.bytes, plain);
  EXPECT_EQ(image.id, kId);
  ASSERT_EQ(run("unpack '" + d + "/dsp.bin' '" + d + "/back.txt'"), 0);
  EXPECT_EQ(ReadBytes(dir / "back.txt"), plain);
  // The id argument is left out here, and packing must still succeed.
  ASSERT_EQ(run("pack fpga '" + d + "/plain.txt' '" + d + "/fpga.bin'"), 0);
  EXPECT_EQ(ReadBytes(dir / "fpga.bin")[0], 'f');
  // Three refusals: an input that does not exist, an input with no tag line (the plain text starts
  // with a space), and an unknown image type.
  EXPECT_NE(run("pack dsp '" + d + "/missing' '" + d + "/x.bin'"), 0);
  EXPECT_NE(run("unpack '" + d + "/plain.txt' '" + d + "/x'"), 0);
  EXPECT_NE(run("pack rom a b"), 0);
}

TEST(Fwpack, UsesTheConfiguredSettingsAndNeverPrintsThem) {
  const auto dir = ScratchDir();
  const std::string d = dir.string();
  const std::string text = "[container]\nkey_string = packer_secret\nseed = 77\nmarks = 1, 2, 3, 4\n";
  WriteBytes(dir / "fw.ini", Bytes(text.begin(), text.end()));
  WriteBytes(dir / "plain.bin", Bytes(3000, 0xA5));
  // Placed before the command, the assignment reaches only that child process; the test's own
  // environment stays as it was.
  const std::string env = "RO730_FWUPDATE_CONFIG='" + d + "/fw.ini' ";
  const std::string tool = RO730_FWPACK;
  ASSERT_EQ(std::system((env + tool + " pack fpga '" + d + "/plain.bin' '" + d + "/fpga.bin'").c_str()), 0);

  FirmwareImage image;
  std::string error;
  // Refusal under the defaults shows that the tool really took its settings from the file; the
  // load with matching settings then succeeds.
  EXPECT_EQ(LoadImageFile(dir / "fpga.bin", ContainerSettings{}, &image, &error), kFwNoHeader);
  ContainerSettings settings;
  settings.keyString = "packer_secret";
  settings.seed = 77;
  settings.marks = {1, 2, 3, 4};
  ASSERT_EQ(LoadImageFile(dir / "fpga.bin", settings, &image, &error), kFwDone) << error;
  EXPECT_EQ(image.type, ImageType::kFpga);
  EXPECT_EQ(image.bytes, Bytes(3000, 0xA5));

  // Error output is merged into the pipe, so the search for the key covers both streams.
  std::FILE* out = ::popen((env + tool + " info '" + d + "/fpga.bin' 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  // A longer line arrives in pieces, which are joined in `printed` before anything is searched.
  char line[256];
  while (std::fgets(line, sizeof line, out) != nullptr) printed += line;
  ASSERT_EQ(::pclose(out), 0) << printed;
  EXPECT_NE(printed.find("type fpga"), std::string::npos) << printed;
  EXPECT_NE(printed.find("bytes 3000"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("packer_secret"), std::string::npos) << printed;
}

}  // namespace
}  // namespace ro730::fwupdate
