/*
 * Runs ro730_robot_read_g_code on small G-code files and compares the parallel arrays it fills,
 * one slot per stored move, with the expected moves. ReadText makes the round trip for tests that
 * look only at the contents: it writes the text to a scratch file, calls the export and gathers
 * the arrays into a Result. Tests of low capacities, bad pointers and unusual file names call the
 * export directly, because they check the raw count, reserved value and arrays. The count argument
 * works both ways, taking the capacity in and bringing the number of stored entries back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "ro730.h"
#include "tests/library/robot/fake_card.h"

namespace ro730::robot::test {
namespace {

// One stored move. For type 1 the floats are the target position; for the arcs, types 2 and 3, x
// and y are the centre and z holds the A value.
struct Entry {
  int32_t type;
  float x, y, z;
  // Compares floats exactly, so expected values should be ones a float holds exactly, such as -1.5
  // and 0.25.
  bool operator==(const Entry&) const = default;
};

// Lets GoogleTest print readable entries when a comparison of vectors fails.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "(" << e.type << ", " << e.x << ", " << e.y << ", " << e.z << ")";
}

struct Result {
  int16_t rc;
  std::vector<Entry> entries;
};

Result ReadText(const std::string& text, int32_t capacity = 10) {
  // Numbers the scratch files so that each call within a run writes a new one.
  static int file_number = 0;
  const std::string path = WriteScratch("g" + std::to_string(file_number++) + ".nc", text);
  // Has at least one element even for a capacity below 1, and starts at -9 so that a counted slot
  // the reader did not fill shows up in the comparison.
  std::vector<int32_t> types(capacity > 0 ? capacity : 1, -9);
  std::vector<float> x(types.size(), -9), y(types.size(), -9), z(types.size(), -9);
  int32_t reserved = 77, count = capacity;
  Result r;
  r.rc = ro730_robot_read_g_code(path.c_str(), types.data(), x.data(), y.data(), z.data(), &reserved, &count);
  EXPECT_EQ(reserved, 0);
  // Trusts the returned count to be no larger than the capacity. If the call fails and leaves
  // count alone, the -9 fillers end up in the entries.
  for (int32_t i = 0; i < count; ++i) r.entries.push_back({types[i], x[i], y[i], z[i]});
  return r;
}

// In the worked example G01 X30 names no Y or Z and keeps 20 and 5; G02 I5 J0 then adds its
// offsets to (30, 20) and stores the centre (35, 20) with A90 in the z place.
TEST(GCodeReader, ReadsTheMovesOfAProgram) {
  struct Case {
    const char* name;
    std::string text;
    // An arc's centre becomes the position for the next line, but its A value does not become z:
    // after G01 X1 Z7 and G03 I1 J1 A45, stored as (2, 1, 45), G01 X5 gives (5, 1, 7).
    std::vector<Entry> expected;
  } cases[] = {
      {"worked example", "G01 X10 Y20 Z5\nG01 X30\nG02 I5 J0 A90\n", {{1, 10, 20, 5}, {1, 30, 20, 5}, {2, 35, 20, 90}}},
      {"line number token skipped", "N10 G01 X1 Y2\n", {{1, 1, 2, 0}}},
      {"rapid and arc without A store nothing", "G00 X1 Y1\nG03 I1 J2\n", {}},
      {"first line without X", "G01 Y4\n", {{1, 0, 4, 0}}},
      {"z carried from the last line, not the arc",
       "G01 X1 Z7\nG03 I1 J1 A45\nG01 X5\n",
       {{1, 1, 0, 7}, {3, 2, 1, 45}, {1, 5, 1, 7}}},
      {"arc centre from the previous arc centre", "G02 I1 J2 A10\nG02 I1 J1 A20\n", {{2, 1, 2, 10}, {2, 2, 3, 20}}},
      {"comment letters count", "G01 X10 (TO ZONE)\n", {{1, 10, 0, 0}}},
      {"comment token skipped", "(start) G01 X3\n; note\nG01 X4\n", {{1, 3, 0, 0}, {1, 4, 0, 0}}},
      {"modal words before the move", "G21 G90 G01 X1 Y2\n", {{1, 1, 2, 0}}},
      {"G words that are not moves", "G21 X1\nG91 X2\nG41 X3\nG1 X4\nG012 X5\nG12 I1 J1 A1\nG92 I1 J1 A1\n", {}},
      {"G at the end of a token", "G0123 X9\nNG X5\nAG0 X6\nG01 X1\n", {{1, 1, 0, 0}}},
      {"first G of a token counts", "XG01G02 X8\n", {{1, 8, 0, 0}}},
      {"lower case not recognised", "g01 x1\nG01 x2 Y3\n", {{1, 0, 3, 0}}},
      {"letter without number reads 0", "G01 X Y5\n", {{1, 0, 5, 0}}},
      {"decimal forms", "G01 X-1.5 Y+2e1 Z.25\nG01 X0x10 Yinf Znan\n", {{1, -1.5f, 20, 0.25f}, {1, 0, 0, 0}}},
      {"tab ends a value but not a token", "G01 X5\tY6\nG01\tX7 Y8\n", {{1, 5, 6, 0}, {1, 5, 8, 0}}},
      {"CRLF line ends",
       "G01 X10 Y20 Z5\r\nG01 X30\r\nG02 I5 J0 A90\r\n",
       {{1, 10, 20, 5}, {1, 30, 20, 5}, {2, 35, 20, 90}}},
      {"last line without line feed", "G01 X1\nG01 X2", {{1, 1, 0, 0}, {1, 2, 0, 0}}},
      {"move word at the very end", "G01 X1\nG01", {{1, 1, 0, 0}, {1, 1, 0, 0}}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    const Result r = ReadText(c.text);
    EXPECT_EQ(r.rc, SUCCESS_NO_ERROR) << c.name;
    EXPECT_EQ(r.entries, c.expected) << c.name;
  }
}

TEST(GCodeReader, StopsAtTheCapacity) {
  const std::string five = "G01 X1\nG01 X2\nG01 X3\nG01 X4\nG01 X5\n";
  // Moves beyond the capacity are dropped without an error.
  const Result two = ReadText(five, 2);
  EXPECT_EQ(two.rc, SUCCESS_NO_ERROR);
  EXPECT_EQ(two.entries, (std::vector<Entry>{{1, 1, 0, 0}, {1, 2, 0, 0}}));
  EXPECT_EQ(ReadText(five, 5).entries.size(), 5u);
}

TEST(GCodeReader, CapacityBelowOneStoresNothing) {
  const std::string path = WriteScratch("cap.nc", "G01 X1\n");
  for (int32_t capacity : {0, -5}) {
    int32_t types[1] = {-9}, reserved = 4, count = capacity;
    float x[1] = {-9}, y[1] = {-9}, z[1] = {-9};
    EXPECT_EQ(ro730_robot_read_g_code(path.c_str(), types, x, y, z, &reserved, &count), SUCCESS_NO_ERROR);
    // The capacity -5 must come back as 0 too, not as a negative count.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(types[0], -9);
    EXPECT_EQ(x[0], -9);
    // With no room for entries the array pointers are not needed, so null is accepted. count is
    // already 0 from the call before.
    EXPECT_EQ(ro730_robot_read_g_code(path.c_str(), nullptr, nullptr, nullptr, nullptr, &reserved, &count),
              SUCCESS_NO_ERROR);
  }
}

TEST(GCodeReader, TextOf255CharactersEndsTheReadingWithSuccess) {
  const std::string n254(254, 'N'), n255(255, 'N'), n300(300, 'N');
  EXPECT_EQ(ReadText("G01 X1\n" + n254 + " G01 X2\n").entries.size(), 2u);
  // One character more in a single token ends the reading there, so the second G01 is never
  // reached.
  EXPECT_EQ(ReadText("G01 X1\n" + n255 + " G01 X2\n").entries.size(), 1u);
  const Result long_token = ReadText("G01 X1\n" + n300 + " G01 X2\n");
  EXPECT_EQ(long_token.rc, SUCCESS_NO_ERROR);
  EXPECT_EQ(long_token.entries, (std::vector<Entry>{{1, 1, 0, 0}}));
  // The rest of a move's line is limited the same way.
  EXPECT_EQ(ReadText("G01 X1\nG01 X2 " + std::string(240, 'Q') + "\nG01 X3\n").entries.size(), 3u);
  // Only one entry is left: the move whose line is too long is itself not stored, nor is the one
  // after it.
  EXPECT_EQ(ReadText("G01 X1\nG01 X2 " + std::string(260, 'Q') + "\nG01 X3\n").entries.size(), 1u);
}

TEST(GCodeReader, MissingFilesAndBadPointers) {
  int32_t types[4], reserved = 5, count = 4;
  float x[4], y[4], z[4];
  EXPECT_EQ(ro730_robot_read_g_code(nullptr, types, x, y, z, &reserved, &count), ERROR_PATH_FILE_NOT_FOUND);
  const std::string missing = (ScratchDir() / "missing.nc").string();
  EXPECT_EQ(ro730_robot_read_g_code(missing.c_str(), types, x, y, z, &reserved, &count), ERROR_PATH_FILE_NOT_FOUND);
  EXPECT_EQ(ro730_robot_read_g_code("", types, x, y, z, &reserved, &count), ERROR_PATH_FILE_NOT_FOUND);
  // 300 characters are more than the 255 that common Linux file systems allow for one name.
  const std::string too_long = (ScratchDir() / std::string(300, 'a')).string();
  EXPECT_EQ(ro730_robot_read_g_code(too_long.c_str(), types, x, y, z, &reserved, &count), ERROR_PATH_FILE_NOT_FOUND);
  // A path that is not found is refused before the outputs are touched.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(reserved, 5);

  // The file exists, so the calls below get past the path check and fail on their null pointer.
  const std::string path = WriteScratch("ptr.nc", "G01 X1\n");
  EXPECT_EQ(ro730_robot_read_g_code(path.c_str(), types, x, y, z, &reserved, nullptr),
            ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_robot_read_g_code(path.c_str(), types, x, y, z, nullptr, &count), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_robot_read_g_code(path.c_str(), nullptr, x, y, z, &reserved, &count),
            ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_robot_read_g_code(path.c_str(), types, x, nullptr, z, &reserved, &count),
            ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST(GCodeReader, FoundButUnreadableNamesGiveNoEntries) {
  // Gives the pattern wild?.nc something to match; without it the name would count as not found.
  WriteScratch("wild1.nc", "G01 X1\n");
  int32_t types[4], reserved, count;
  float x[4], y[4], z[4];
  const std::string folder = ScratchDir().string();
  const std::string wildcard = (ScratchDir() / "wild?.nc").string();
  for (const std::string& name : {folder, wildcard}) {
    count = 4;
    EXPECT_EQ(ro730_robot_read_g_code(name.c_str(), types, x, y, z, &reserved, &count), SUCCESS_NO_ERROR) << name;
    EXPECT_EQ(count, 0) << name;
    // The array was not initialised, so the zero was written by the call although it stored no
    // entry.
    EXPECT_EQ(x[0], 0.0f);
  }
  // mkfifo fails if the name exists, so a pipe left by an earlier run is removed first.
  const std::string pipe = (ScratchDir() / "pipe.nc").string();
  ::unlink(pipe.c_str());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  count = 4;
  // Opening a pipe for reading normally blocks until a writer appears, and there is none here; the
  // call has to return all the same.
  EXPECT_EQ(ro730_robot_read_g_code(pipe.c_str(), types, x, y, z, &reserved, &count), SUCCESS_NO_ERROR);
  EXPECT_EQ(count, 0);
  const std::string nothing = (ScratchDir() / "nomatch*.nc").string();
  EXPECT_EQ(ro730_robot_read_g_code(nothing.c_str(), types, x, y, z, &reserved, &count), ERROR_PATH_FILE_NOT_FOUND);
}

TEST(GCodeReader, NumbersDoNotDependOnTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that previous points to.
  const std::string saved = previous ? previous : "C";
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name)) {
      switched = true;
      break;
    }
  }
  // With a decimal comma in force, locale-aware parsing would read X as 1 and Y as 2.5. The
  // expected values are 1.5 and 2, the comma ending the number.
  const Result r = ReadText("G01 X1.5 Y2,5\n");
  // Restored before the check so that later tests do not run in the switched locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(r.entries, (std::vector<Entry>{{1, 1.5f, 2, 0}}));
  // Comes after the comparison, so the result in the C locale is still checked before the test is
  // marked as skipped.
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed; read in the C locale only";
}

}  // namespace
}  // namespace ro730::robot::test
