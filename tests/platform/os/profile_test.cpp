/*
 * Exercises reading and writing of sectioned key=value files through GetProfileString and
 * WriteProfileString, on real files in the fixture's folders. Most reads go through the Read
 * helper, which returns the text and leaves the reported count in last_count_. Writes are judged
 * by comparing the file byte for byte or by reading the value back. The last tests cover where a
 * path leads: into the Windows folder, by bare name, or out of it again.
 */
#include "platform/os/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/os/test_folder.h"

namespace ro730::os {
namespace {

using testing::ReadAll;
using testing::WriteAll;

class ProfileTest : public testing::WindowsFolderTest {
 protected:
  std::string Path() const { return (scratch_ / "config.ini").string(); }
  // The result is built from the returned count, not from the first NUL, so a wrong count shows up
  // as wrong text. The '#' filling makes bytes that the call never wrote visible.
  std::string Read(const char* section, const char* key, const char* fallback = "", std::uint32_t size = 20) {
    std::vector<char> buffer(size + 1, '#');
    std::uint32_t n = GetProfileString(section, key, fallback, buffer.data(), size, Path().c_str());
    last_count_ = n;
    return std::string(buffer.data(), n);
  }
  // Holds the count of the latest Read only, so check it before the next Read.
  std::uint32_t last_count_ = 0;
};

// The lines carry the awkward forms on purpose: padded names, both kinds of quotes, an empty
// value, a repeated key, a padded header with bare LF ends, and a second section whose name
// differs from the first only in case.
const char* const kFile =
    "; comment line\r\n"
    "[CardNo:2]\r\n"
    "0-PULSE_MODE=3\r\n"
    "  0-ENC_MODE  =  4  \r\n"
    "0-SV=\"quoted\"\r\n"
    "0-DV='single'\r\n"
    "0-EMPTY=\r\n"
    "0-SV=second occurrence\r\n"
    "\r\n"
    "[ Other ]\n"
    "key=lf only\n"
    "[cardno:2]\r\n"
    "0-LATE=in duplicate section\r\n";

// fallback may be null, which counts as an empty default. expected also fixes the count, through
// its size.
struct ReadCase {
  const char* section;
  const char* key;
  const char* fallback;
  std::string expected;
};

class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, ReadsValueOrDefault) {
  WriteAll(Path(), kFile);
  const ReadCase& c = GetParam();
  EXPECT_EQ(Read(c.section, c.key, c.fallback), c.expected);
  // The count leaves out the NUL and whatever was stripped: "quoted" gives 6, not 8.
  EXPECT_EQ(last_count_, c.expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileReadTest,
    ::testing::Values(ReadCase{"CardNo:2", "0-PULSE_MODE", "", "3"},
                      ReadCase{"CARDNO:2", "0-pulse_mode", "", "3"},      // case-insensitive names
                      ReadCase{"CardNo:2", "0-ENC_MODE", "", "4"},        // names and value trimmed
                      ReadCase{"CardNo:2", "0-SV", "", "quoted"},         // quotes removed, first wins
                      ReadCase{"CardNo:2", "0-DV", "", "single"},
                      ReadCase{"CardNo:2", "0-EMPTY", "x", ""},           // present but empty: no default
                      ReadCase{"CardNo:2", "0-MISSING", "dflt", "dflt"},  // missing key
                      ReadCase{"CardNo:02", "0-PULSE_MODE", "", ""},      // sections compare as text
                      ReadCase{"CardNo:3", "0-PULSE_MODE", "d", "d"},     // missing section
                      ReadCase{"Other", "KEY", "", "lf only"},            // LF line ends, trimmed section
                      ReadCase{"CardNo:2", "0-LATE", "", ""},             // only the first section counts
                      ReadCase{"CardNo:2", "; comment line", "", ""},
                      ReadCase{"CardNo:2", "0-MISSING", nullptr, ""}));

// Without a file the default is returned, and a null default reads as the empty string.
TEST_F(ProfileTest, MissingFileGivesDefault) {
  EXPECT_EQ(Read("a", "b", "fallback"), "fallback");
  EXPECT_EQ(Read("a", "b", nullptr), "");
}

// The size passed in includes the terminating NUL, so size 20 leaves 19 characters of the
// 25-character value and size 1 leaves only the NUL.
TEST_F(ProfileTest, BufferSizeCutsValueAndCount) {
  WriteAll(Path(), "[s]\r\nk=0123456789012345678901234\r\n");
  EXPECT_EQ(Read("s", "k", "", 20), "0123456789012345678");  // 19 characters and the NUL
  EXPECT_EQ(last_count_, 19u);
  EXPECT_EQ(Read("s", "k", "", 1), "");
  EXPECT_EQ(last_count_, 0u);
  char untouched = '#';
  // With size 0 there is no room even for the NUL, so the buffer must stay unwritten; the '#'
  // checked below shows that.
  EXPECT_EQ(GetProfileString("s", "k", "", &untouched, 0, Path().c_str()), 0u);
  EXPECT_EQ(untouched, '#');
  // A default is cut by the same rule as a value: size 5 keeps 4 characters.
  EXPECT_EQ(Read("s", "missing", "longdefault", 5), "long");
}

// A null section lists the section names and a null key lists the keys of one section. Each name
// ends in a NUL and one more NUL closes the list. The count leaves out that last NUL: "one" and
// "two" give 4 + 4 = 8, so n + 1 = 9 bytes are compared.
TEST_F(ProfileTest, ListsSectionsAndKeysDoubleTerminated) {
  WriteAll(Path(), "[one]\r\na=1\r\nb=2\r\n[two]\r\n");
  char buffer[64];
  std::uint32_t n = GetProfileString(nullptr, nullptr, "", buffer, sizeof buffer, Path().c_str());
  // The explicit length is needed because a string made from the bare literal would stop at the
  // first NUL.
  EXPECT_EQ(std::string(buffer, n + 1), std::string("one\0two\0\0", 9));
  n = GetProfileString("ONE", nullptr, "", buffer, sizeof buffer, Path().c_str());
  EXPECT_EQ(std::string(buffer, n + 1), std::string("a\0b\0\0", 5));
  // Too small: cut, two NULs at the end, size - 2.
  n = GetProfileString("one", nullptr, "", buffer, 3, Path().c_str());
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(std::string(buffer, 3), std::string("a\0\0", 3));
}

TEST_F(ProfileTest, WriteCreatesFileAndSectionThenReplaces) {
  ASSERT_TRUE(WriteProfileString("CardNo:0", "0-PULSE_MODE", "1", Path().c_str()));
  ASSERT_TRUE(WriteProfileString("CardNo:0", "0-ENC_MODE", "2", Path().c_str()));
  ASSERT_TRUE(WriteProfileString("CardNo:1", "0-PULSE_MODE", "3", Path().c_str()));
  ASSERT_TRUE(WriteProfileString("cardno:0", "0-pulse_mode", "4", Path().c_str()));  // replaces in place
  ASSERT_TRUE(WriteProfileString("CardNo:0", "0-SV", "100\r\n", Path().c_str()));    // own line end
  // The replaced entry keeps its place but takes the key spelling of the latest call, while the
  // header keeps the spelling it was created with.
  EXPECT_EQ(ReadAll(Path()),
            "[CardNo:0]\r\n0-pulse_mode=4\r\n0-ENC_MODE=2\r\n0-SV=100\r\n\r\n[CardNo:1]\r\n0-PULSE_MODE=3\r\n");
  EXPECT_EQ(Read("CardNo:0", "0-SV"), "100");
  // A new key goes after the section's last entry, before the empty line.
  ASSERT_TRUE(WriteProfileString("CardNo:0", "0-DV", "7", Path().c_str()));
  EXPECT_EQ(Read("CardNo:0", "0-DV"), "7");
  EXPECT_EQ(Read("CardNo:1", "0-PULSE_MODE"), "3");
}

// A write rewrites the whole file with CRLF ends, even where it had bare LF. Comments, the empty
// line and the untouched section survive, and the new key z lands at the end of its section.
TEST_F(ProfileTest, RewriteKeepsCommentsOtherSectionsAndLfFiles) {
  WriteAll(Path(), "; keep me\n[a]\nx=1\n; inner\n\n[b]\ny=2\n");
  ASSERT_TRUE(WriteProfileString("b", "z", "3", Path().c_str()));
  ASSERT_TRUE(WriteProfileString("A", "x", "9", Path().c_str()));
  EXPECT_EQ(ReadAll(Path()), "; keep me\r\n[a]\r\nx=9\r\n; inner\r\n\r\n[b]\r\ny=2\r\nz=3\r\n");
}

// A null value deletes one key, and a null key deletes the section with its header and entries.
// Names match without regard to case here too. A null section is refused.
TEST_F(ProfileTest, NullValueRemovesKeyNullKeyRemovesSection) {
  WriteAll(Path(), "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
  ASSERT_TRUE(WriteProfileString("a", "X", nullptr, Path().c_str()));
  EXPECT_EQ(ReadAll(Path()), "[a]\r\ny=2\r\n[b]\r\nz=3\r\n");
  ASSERT_TRUE(WriteProfileString("A", nullptr, nullptr, Path().c_str()));
  EXPECT_EQ(ReadAll(Path()), "[b]\r\nz=3\r\n");
  EXPECT_FALSE(WriteProfileString(nullptr, "k", "v", Path().c_str()));
}

TEST_F(ProfileTest, WriteLeavesNoTemporaryFileAndKeepsOldFileWhenFolderIsMissing) {
  ASSERT_TRUE(WriteProfileString("s", "k", "v", Path().c_str()));
  int files = 0;
  // Counts folders as well as files directly under scratch_, so a leftover temporary file would
  // raise the count above 1.
  for (auto& entry : std::filesystem::directory_iterator(scratch_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
  // Outside the Windows folder a missing folder is not created: the write fails.
  std::string elsewhere = (scratch_ / "no" / "such" / "x.ini").string();
  EXPECT_FALSE(WriteProfileString("s", "k", "v", elsewhere.c_str()));
  // Looks at the first missing folder, so not even part of the path may have been made.
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "no"));
}

TEST_F(ProfileTest, WritesIntoSystemFolderThroughBackslashPath) {
  // The separators are joined in by hand because std::filesystem on a POSIX system takes a
  // backslash for an ordinary character. Finding the file under system32 therefore proves that the
  // path was translated.
  std::string path = windows_.string() + "\\system32\\RO730_Config.ini";
  ASSERT_TRUE(WriteProfileString("CardNo:0", "0-SV", "5", path.c_str()));
  EXPECT_TRUE(std::filesystem::exists(windows_ / "system32" / "RO730_Config.ini"));
  char buffer[20];
  EXPECT_EQ(GetProfileString("CardNo:0", "0-SV", "", buffer, 20, path.c_str()), 1u);
  EXPECT_STREQ(buffer, "5");
}

TEST_F(ProfileTest, BareNameIsInTheWindowsFolder) {
  ASSERT_TRUE(WriteProfileString("s", "k", "v", "bare.ini"));
  EXPECT_TRUE(std::filesystem::exists(windows_ / "bare.ini"));
  char buffer[20];
  EXPECT_EQ(GetProfileString("s", "k", "", buffer, 20, "bare.ini"), 1u);
  // ".." has no separator either, but it names a folder above and not a file in the Windows
  // folder, so it is refused.
  EXPECT_FALSE(WriteProfileString("s", "k", "v", ".."));
}

// The target exists and holds a value, so getting "d" with count 1 can only mean that the path was
// refused, not that the file was missing. The final comparison shows that the refused write
// changed nothing.
TEST_F(ProfileTest, EscapingPathIsNeitherReadNorWritten) {
  WriteAll(scratch_ / "outside.ini", "[s]\r\nk=secret\r\n");
  std::string path = windows_.string() + "\\..\\outside.ini";
  char buffer[20];
  EXPECT_EQ(GetProfileString("s", "k", "d", buffer, 20, path.c_str()), 1u);
  EXPECT_STREQ(buffer, "d");
  EXPECT_FALSE(WriteProfileString("s", "k", "v", path.c_str()));
  EXPECT_EQ(ReadAll(scratch_ / "outside.ini"), "[s]\r\nk=secret\r\n");
}

}  // namespace
}  // namespace ro730::os
