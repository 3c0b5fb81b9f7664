// The path commands and the delta machine "custom1" against a scripted driver: the request words, the
// argument checks, the codes of failed requests, and the order of the requests the demo functions compose.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/library/spine/spine_fixture.h"

namespace ro730::library::testing {
namespace {

// Joins two 16-bit parameter words, low word first, into the bits of a float: 0x0000 at k and
// 0x3F80 at k + 1 give 1.0f.
float FloatAt(const RequestBlock& b, int k) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(b.params[k] | (b.params[k + 1] << 16)));
}
// The same word order for a signed integer: 0xFFFE followed by 0xFFFF reads as -2.
std::int32_t IntAt(const RequestBlock& b, int k) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b.params[k] | (b.params[k + 1] << 16)));
}

// Writes a path file and returns its name. The stream is a temporary, so the file is flushed and
// closed before the caller can hand the name to the library. An existing file of that name is
// overwritten.
std::string Scratch(const std::string& name, const std::string& text) {
  const char* env = std::getenv("RO730_TEST_TMP");
  const std::filesystem::path dir = env ? env : std::filesystem::temp_directory_path() / "ro730_path_scripted";
  std::filesystem::create_directories(dir);
  const std::filesystem::path p = dir / name;
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

// The point texts go in unescaped, so they must not contain markup characters.
std::string PathXml(const std::vector<std::string>& points) {
  std::string xml = "<Path>";
  for (const std::string& p : points) xml += "<Point>" + p + "</Point>";
  return xml + "</Path>";
}

// Answers every request as a healthy card whose posted commands finish at once; the path records as the
// driver stages them (no wait); the encoders as `encoder` holds them. A request of code `refuse` is
// answered with `refusal` from its `refuseAt`-th occurrence on (1 = the first); one of code `failCode` fails
// as a device request.
class PathScripted : public SpineTest {
 protected:
  // Boots one card, number 0, and routes the request codes of the table through Answer. The three
  // codes skipped here keep the script's own handling. `code` is captured by value because each
  // handler outlives its turn of the loop.
  void SetUp() override {
    Boot({{0, {}, {}}});
    for (const RequestCodeEntry& entry : kRequestCodeTable) {
      const std::uint32_t code = entry.code;
      if (code == RO730_IOCTL_MAP_SHARED_BUFFER || code == RO730_IOCTL_GET_MECH_PARAM ||
          code == RO730_IOCTL_DONE_CHECK) {
        continue;
      }
      script().On(code, [this, code](int card, RequestBlock& b) { return Answer(card, code, b); });
    }
  }

  kernel::NtStatus Answer(int card, std::uint32_t code, RequestBlock& b) {
    // The count already includes the request being answered, so the first one is occurrence 1. It
    // is taken from the recorded requests, which is why clearing `seen` also restarts the count.
    const int occurrence = script().Count(code);
    // The request itself fails and the block stays without an answer. A refusal further down is
    // different: there the request succeeds and the block carries an error in `result`.
    if (code == failCode) return kernel::NtStatus{static_cast<std::int32_t>(0xC0000001)};
    // The default answer goes in first; the lines below then overwrite the fields a test wants to
    // control.
    Script::Default(card, code, b);
    if (code == refuse && occurrence >= refuseAt) {
      b.result = refusal;
      return kernel::kStatusSuccess;
    }
    if (code == RO730_IOCTL_GET_CARD_INFO) {
      b.answers[kCardInfoPldMajorAnswer] = 0x02;
      b.answers[kCardInfoDspVersionAnswer] = dspVersion;
    } else if (code == RO730_IOCTL_GET_ENC_COUNTER) {
      // The request names its axis as a single bit, so 0x04 becomes index 2. A mask of 0 yields
      // 32, which the bound check turns into the answer 0.
      const int axis = std::countr_zero(static_cast<unsigned>(b.params[0]));
      b.answers[0] = axis < 6 ? encoder[axis] : 0;
    } else if (code == RO730_IOCTL_PATH_DO || code == RO730_IOCTL_PATH_WAIT ||
               code == RO730_IOCTL_ROBOT_FOLLOWING_CONFIG) {
      b.answers[0] = 6;
    } else {
      b.answers[0] = 1;
      b.answers[1] = 7;
    }
    return kernel::kStatusSuccess;
  }

  // Copies of the blocks sent with one code, oldest first, counted from the last time `seen` was
  // cleared. A test that configured the machine beforehand finds those requests here too.
  std::vector<RequestBlock> Of(std::uint32_t code) const {
    std::vector<RequestBlock> out;
    for (const SeenRequest& r : CurrentScript().seen) {
      if (r.code == code) out.push_back(r.block);
    }
    return out;
  }
  // The codes seen from request `from` on, restricted to `codes`.
  std::vector<std::uint32_t> Sequence(std::size_t from, const std::set<std::uint32_t>& codes) const {
    std::vector<std::uint32_t> out;
    const auto& seen = CurrentScript().seen;
    for (std::size_t i = from; i < seen.size(); ++i) {
      if (codes.count(seen[i].code) != 0) out.push_back(seen[i].code);
    }
    return out;
  }
  // The card has to be scanned before it can be opened. A failed ASSERT in this helper leaves the
  // helper but not the test that called it.
  void Open() {
    std::uint16_t count = 0;
    ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
    ASSERT_EQ(ro730_open(0), SUCCESS_NO_ERROR);
  }
  // The set-up opens the card itself and refuses one that is already open, so Open() must not be
  // called before it.
  void ConfigureMachine() {
    const float offsets[3] = {0, 0, 0};
    ASSERT_EQ(ro730_delta_config_custom1(0, 0, -30.0f, 60.0f, offsets), SUCCESS_NO_ERROR);
    // Puts the arms at their home angle: -40699 counts at -5833.3335 counts per degree are 6.977
    // degrees, for which the forward solution gives x = 0, y = 0 and z near -676793.
    for (int i = 0; i < 3; ++i) encoder[i] = -40699;
  }

  // 0 stands for no failure and no refusal, as the tests use it to switch both off again.
  std::uint32_t failCode = 0;
  std::uint32_t refuse = 0;
  int refuseAt = 1;
  std::uint16_t refusal = 0;
  // High enough for a start to be accepted. Tests lower it to 0x1100 to make the start of a
  // finished queue fail.
  std::int32_t dspVersion = 0x1120;
  std::int32_t encoder[6] = {};
};

// --- Path commands ------------------------------------------------------------------------------------------

struct RecordCase {
  // One command with fixed arguments and the block it must produce. `send` is a plain function
  // pointer, so its lambda cannot capture anything; `words` lists the leading parameter words, and
  // those after it must be 0.
  const char* name;
  std::uint32_t code;
  std::uint16_t finish;
  std::int16_t (*send)();
  std::vector<std::uint16_t> words;
};

// Values of 32 bits are split low word first: 0x12345 becomes 0x2345, 0x0001; -2 becomes 0xFFFE,
// 0xFFFF; and 0.8f, whose bits are 0x3F4CCCCD, becomes 0xCCCD, 0x3F4C. The second argument 5
// appears as word 0 of the wait record, while the other two carry 0 there.
const RecordCase kRecordCases[] = {
    {"PathDo", RO730_IOCTL_PATH_DO, 0x680, [] { return ro730_path_do(0, 5, 0x11, 0x22, 0x33, -2); },
     {0, 0x11, 0x22, 0x33, 0xFFFE, 0xFFFF, 0}},
    {"PathWait", RO730_IOCTL_PATH_WAIT, 0x67E, [] { return ro730_path_wait(0, 5, 0x0800, 9, 16, 0x12345); },
     {5, 0x0800, 9, 16, 0x2345, 0x0001, 0}},
    {"Following", RO730_IOCTL_ROBOT_FOLLOWING_CONFIG, 0x67F,
     [] { return ro730_robot_following_config(0, 5, 1, 2, 0.8f, -3, 1.0f, -2.0f, 0.5f); },
     {0, 1, 2, 0xCCCD, 0x3F4C, 0xFFFD, 0xFFFF, 0x0000, 0x3F80, 0x0000, 0xC000, 0x0000, 0x3F00, 0}},
};

class RecordWords : public PathScripted, public ::testing::WithParamInterface<RecordCase> {};

// The words of each record, nothing else in the block, no completion poll, and the finish notice.
TEST_P(RecordWords, SendsItsWordsAndItsFinishNotice) {
  const RecordCase& c = GetParam();
  Open();
  const std::size_t before = script().seen.size();
  ASSERT_EQ(c.send(), SUCCESS_NO_ERROR);
  const auto& seen = script().seen;
  // Two requests and no more: the record and its finish notice. A poll for completion would show
  // up as a third.
  ASSERT_EQ(seen.size(), before + 2);
  EXPECT_EQ(seen[before].code, c.code);
  const RequestBlock& b = seen[before].block;
  for (std::size_t k = 0; k < kRequestParamCount; ++k) {
    // The whole block is compared, so a value left in a word beyond the expected ones is caught as
    // well.
    EXPECT_EQ(b.params[k], k < c.words.size() ? c.words[k] : 0) << "params " << k;
  }
  EXPECT_EQ(seen[before + 1].code, RO730_IOCTL_RTC_FINISH);
  EXPECT_EQ(seen[before + 1].block.params[0], 0);
  EXPECT_EQ(seen[before + 1].block.params[1], c.finish);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordWords, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathScripted, WaitModesOutsideTheSetAreRefusedWithoutARequest) {
  Open();
  const std::size_t before = script().seen.size();
  // The mode must be exactly one of the accepted values and is not a mask: 0x0003 and 0x0801 are
  // refused although their single bits are accepted below.
  for (std::uint16_t mode : {0x0000, 0x0003, 0x0801, 0x0004, 0xFFFF}) {
    EXPECT_EQ(ro730_path_wait(0, 0, mode, 0, 0, 0), ERROR_INVALID_ROBOT_SETTING) << mode;
  }
  EXPECT_EQ(ro730_robot_following_config(0, 0, 2, 0, 0, 0, 0, 0, 0), ERROR_INVALID_FOLLOWING_ENABLE);
  // No request may have been sent, since a refused record must not end up in the path.
  EXPECT_EQ(script().seen.size(), before);
  for (std::uint16_t mode : {0x0001, 0x0002, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000}) {
    EXPECT_EQ(ro730_path_wait(0, 0, mode, 0, 0, 0), SUCCESS_NO_ERROR) << mode;
  }
  EXPECT_EQ(ro730_robot_following_config(0, 0, 0, 0, 0, 0, 0, 0, 0), SUCCESS_NO_ERROR);
  // Seven accepted modes and seven records, so the five refused ones left nothing behind.
  EXPECT_EQ(Of(RO730_IOCTL_PATH_WAIT).size(), 7u);
  EXPECT_EQ(Of(RO730_IOCTL_ROBOT_FOLLOWING_CONFIG).at(0).params[1], 0);
}

// The card check comes before the argument checks; a card that is not open is refused too.
TEST_F(PathScripted, CardCheckComesFirst) {
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  // The card has been scanned but not opened, which gives the same code as a card number that does
  // not exist.
  EXPECT_EQ(ro730_path_do(0, 0, 0, 0, 0, 0), ERROR_INVALID_CARD_ID);
  EXPECT_TRUE(script().seen.empty() || script().seen.back().code != RO730_IOCTL_PATH_DO);
  Open();
  // Mode 3 and, in the next call, enable 2 are invalid as well. The card's code comes back, which
  // proves the order of the checks.
  EXPECT_EQ(ro730_path_wait(8, 0, 3, 0, 0, 0), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_robot_following_config(8, 0, 2, 0, 0, 0, 0, 0, 0), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_path_do(8, 0, 0, 0, 0, 0), ERROR_INVALID_CARD_ID);
}

// `failed` is the code expected when the request itself fails; `printsLastError` tells whether a
// line on standard output goes with it.
struct FailureCase {
  std::uint32_t code;
  std::int16_t (*send)();
  std::int16_t failed;
  bool printsLastError;
};

// A failed request: its own code, with the last error on standard output for two of the three; a staging
// refusal of the driver; a failed finish notice.
TEST_F(PathScripted, FailedRequestsRefusalsAndFinishNotices) {
  Open();
  const FailureCase cases[] = {
      {RO730_IOCTL_PATH_DO, [] { return ro730_path_do(0, 0, 1, 2, 3, 4); }, ERROR_PATH_DO, true},
      {RO730_IOCTL_PATH_WAIT, [] { return ro730_path_wait(0, 0, 1, 0, 16, 10); }, ERROR_PATH_WAIT, true},
      {RO730_IOCTL_ROBOT_FOLLOWING_CONFIG, [] { return ro730_robot_following_config(0, 0, 1, 1, 0, 0, 0, 0, 0); },
       ERROR_ABS_T_HELICAL_START, false},
  };
  // Each command passes through three failures in turn. The switches are reset in between, because
  // a leftover one would hide the next.
  for (const FailureCase& c : cases) {
    failCode = c.code;
    ::testing::internal::CaptureStdout();
    // The captured output must be fetched before the next capture starts, so only this call runs
    // in between.
    EXPECT_EQ(c.send(), c.failed) << c.code;
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.printsLastError) {
      // A search that finds the text at position 0 means that the output starts with it. The
      // number itself is not fixed, but it must not be 0.
      EXPECT_EQ(out.rfind("GetLastError: ", 0), 0u) << out;
      EXPECT_NE(out, "GetLastError: 0\n");
      EXPECT_EQ(out.back(), '\n');
    } else {
      EXPECT_EQ(out, "");
    }
    failCode = 0;
    // Now the request gets through and the driver refuses to stage it because the list is full.
    // The three commands share one code for this.
    refuse = c.code;
    refusal = RO730KE_ContiInterpListFull;
    EXPECT_EQ(c.send(), ERROR_CONTI_INTERP_INTERRUPTED) << c.code;
    refuse = 0;
    // Here the record is accepted and the notice after it fails, so the command must still report
    // an error.
    failCode = RO730_IOCTL_RTC_FINISH;
    EXPECT_EQ(c.send(), ERROR_RTC_FINISH_CONFIG) << c.code;
    failCode = 0;
  }
}

// --- The delta machine ------------------------------------------------------------------------------------

TEST_F(PathScripted, ConfigSetsUpEachJointAxisAndItsCounters) {
  // The offsets are in encoder counts, one per joint.
  const float offsets[3] = {10.0f, -20.5f, 0.0f};
  ASSERT_EQ(ro730_delta_config_custom1(0, 0, -30.0f, 60.0f, offsets), SUCCESS_NO_ERROR);
  const auto limits = Of(RO730_IOCTL_SET_SOFTLIMIT);
  ASSERT_EQ(limits.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(limits[i].params[0], 1u << i);
    EXPECT_EQ(limits[i].params[1], 2);
    EXPECT_EQ(limits[i].params[2], 1);
    // The scale is negative, so the limits change sides: 60 degrees become -350000 counts and -30
    // degrees become 175000. The exact comparison pins the factor in single precision.
    EXPECT_EQ(FloatAt(limits[i], 3), 60.0f * -5833.3335f);
    EXPECT_NEAR(FloatAt(limits[i], 3), -350000.0f, 0.1f);
    EXPECT_NEAR(FloatAt(limits[i], 5), 175000.0f, 0.1f);
  }
  const auto enc = Of(RO730_IOCTL_SET_ENC_COUNTER);
  const auto cmd = Of(RO730_IOCTL_SET_CMD_COUNTER);
  ASSERT_EQ(enc.size(), 3u);
  ASSERT_EQ(cmd.size(), 3u);
  // Home is -40699 plus the offset, with the fraction cut off towards zero: -40699 - 20.5 =
  // -40719.5 becomes -40719. Encoder and command counter get the same number, one as an integer
  // and one as a float.
  const std::int32_t expected[3] = {-40689, -40719, -40699};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(IntAt(enc[i], 1), expected[i]) << i;
    EXPECT_EQ(FloatAt(cmd[i], 1), static_cast<float>(expected[i])) << i;
  }
  const auto modes = Of(RO730_IOCTL_SET_CTRL_MODE);
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[2].params[1], 1);
  // Per axis, the settings in their order, the soft limits last.
  const std::vector<std::uint32_t> perAxis = {RO730_IOCTL_SET_PULSE_MODE, RO730_IOCTL_SET_ENC_CFG,
                                              RO730_IOCTL_SERVO_ON, RO730_IOCTL_SET_CTRL_MODE,
                                              RO730_IOCTL_SET_SOFTLIMIT};
  std::vector<std::uint32_t> want;
  for (int i = 0; i < 3; ++i) want.insert(want.end(), perAxis.begin(), perAxis.end());
  // The three axes are handled one after the other, each one completely before the next begins.
  EXPECT_EQ(Sequence(0, {perAxis.begin(), perAxis.end()}), want);
  const auto pulses = Of(RO730_IOCTL_SET_PULSE_MODE);
  ASSERT_EQ(pulses.size(), 3u);
  EXPECT_EQ(pulses[1].params[0], 0x02);
  EXPECT_EQ(pulses[1].params[1], 1);
  // A second set-up in the same process finds the card open.
  EXPECT_EQ(ro730_delta_config_custom1(0, 0, -30.0f, 60.0f, offsets), ERROR_DEVICE_OPEN);
}

TEST_F(PathScripted, ConfigRefusesABadOffsetPointerAfterTheAxisSettings) {
  // The offsets are read after the axis loop. A null pointer therefore leaves the three axes
  // configured but their counters unset.
  EXPECT_EQ(ro730_delta_config_custom1(0, 1, -30.0f, 60.0f, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(Of(RO730_IOCTL_SET_SOFTLIMIT).size(), 3u);
  EXPECT_TRUE(Of(RO730_IOCTL_SET_ENC_COUNTER).empty());
}

// A machine variant and the home count expected for it; variant 3 has about a tenth of the counts.
struct HomeCase {
  std::uint8_t variant;
  std::int32_t home;
};

TEST_F(PathScripted, HomeMovesEveryJointToItsHomePosition) {
  for (const HomeCase& c : {HomeCase{0, -40699}, HomeCase{3, -4069}}) {
    SCOPED_TRACE(c.variant);
    script().seen.clear();
    // Only the first case configures the machine. The card is then open, and a second set-up would
    // be refused; the other variant runs on the same open card.
    if (c.variant == 0) ConfigureMachine();
    encoder[0] = 111;
    encoder[1] = -222;
    encoder[2] = 333;
    // Taken after the set-up, so the order check at the end sees the requests of the homing run
    // alone.
    const std::size_t from = script().seen.size();
    ASSERT_EQ(ro730_delta_home_custom1(0, c.variant), SUCCESS_NO_ERROR);
    const auto cmd = Of(RO730_IOCTL_SET_CMD_COUNTER);
    // In the first case the set-up has sent three counters of its own, so the values of the homing
    // run are looked up from the end.
    ASSERT_GE(cmd.size(), 3u);
    // The command counter takes over what the encoder reads, so the absolute move starts from
    // where the arms really stand.
    EXPECT_EQ(FloatAt(cmd[cmd.size() - 3], 1), 111.0f);
    EXPECT_EQ(FloatAt(cmd[cmd.size() - 1], 1), 333.0f);
    const auto moves = Of(RO730_IOCTL_ABS_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    const RequestBlock& m = moves[0];
    // Bits 0 to 2: the three joints travel in one move and not one after another.
    EXPECT_EQ(m.params[0], 7);
    for (int k : {2, 4, 8, 10}) EXPECT_EQ(FloatAt(m, k), 10000.0f) << k;
    for (int k : {12, 14, 16}) EXPECT_EQ(FloatAt(m, k), static_cast<float>(c.home)) << k;
    // 0 here, whereas the queued line of a path run carries 1 in this word.
    EXPECT_EQ(m.params[30], 0);
    const auto order = Sequence(from, {RO730_IOCTL_SET_CTRL_MODE, RO730_IOCTL_GET_ENC_COUNTER,
                                       RO730_IOCTL_SET_CMD_COUNTER, RO730_IOCTL_ABS_MOVE});
    // Three control modes, then an encoder read and a counter write for each of the three axes,
    // then the move: 3 + 6 + 1 = 10.
    ASSERT_EQ(order.size(), 10u);
    EXPECT_EQ(order[3], RO730_IOCTL_GET_ENC_COUNTER);
    EXPECT_EQ(order[4], RO730_IOCTL_SET_CMD_COUNTER);
    EXPECT_EQ(order[9], RO730_IOCTL_ABS_MOVE);
  }
}

// A line and an arc: counters from the arms' pose, path mode, the group, a queued line, a queued helix whose
// circle starts where the line ended; a refused start takes the group down and returns its code.
TEST_F(PathScripted, PathRunQueuesEveryPointAndReleasesTheGroupWhenTheStartFails) {
  ConfigureMachine();
  const std::string file = Scratch("two.xml", PathXml({"Line 0 0 -600000 Null", "Arc 1000 0 -600000 -90"}));
  // Lowered after the set-up, so that the start is the step that fails. By then the whole path has
  // been queued and can be examined, and the release of the group is exercised too.
  dspVersion = 0x1100;
  const std::size_t from = script().seen.size();
  EXPECT_EQ(ro730_delta_xml_load_move_custom1(0, 0, file.c_str(), 1000, 20000, 50000, 50000),
            ERROR_DSP_VERSION_UNSUPPORTED);
  const auto cmd = Of(RO730_IOCTL_SET_CMD_COUNTER);
  // Three counters from the set-up and three from this run. The last three hold the arms' position
  // as x, y, z and no longer as joint counts.
  ASSERT_EQ(cmd.size(), 6u);
  EXPECT_EQ(FloatAt(cmd[3], 1), 0.0f);
  EXPECT_EQ(FloatAt(cmd[4], 1), 0.0f);
  // From the forward solution: three arms at 6.977 degrees put the platform on the axis at this
  // height.
  EXPECT_NEAR(FloatAt(cmd[5], 1), -676793.0f, 1.0f);
  const auto modes = Of(RO730_IOCTL_SET_CTRL_MODE);
  // Three from the set-up, then three with mode 1 and three with mode 21; the last axis of each
  // round is checked.
  ASSERT_EQ(modes.size(), 9u);
  EXPECT_EQ(modes[5].params[1], 1);
  EXPECT_EQ(modes[8].params[1], 21);
  const auto line = Of(RO730_IOCTL_ABS_MOVE);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(FloatAt(line[0], 16), -600000.0f);
  EXPECT_EQ(line[0].params[30], 1);
  const auto helix = Of(RO730_IOCTL_ABS_HELICAL_MOVE);
  ASSERT_EQ(helix.size(), 1u);
  // From (0, 0) to (1000, 0) through 90 degrees, the centre lies 500 / tan(45 degrees) = 500 from
  // the middle of the chord. The angle of -90 puts it below, at (500, -500), and its sign moves
  // into the axis (0, 0, -1), leaving 90 as the sweep.
  const float expected[8] = {500, -500, -600000, 0, 0, -1, 90, 0};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(FloatAt(helix[0], 12 + 2 * i), expected[i], 0.01f) << i;
  const auto order = Sequence(from, {RO730_IOCTL_SET_CMD_COUNTER, RO730_IOCTL_CONTI_INTERP_CONFIG,
                                     RO730_IOCTL_ABS_MOVE, RO730_IOCTL_ABS_HELICAL_MOVE, RO730_IOCTL_CONTI_INTERP_END});
  const std::vector<std::uint32_t> want = {RO730_IOCTL_SET_CMD_COUNTER,     RO730_IOCTL_SET_CMD_COUNTER,
                                           RO730_IOCTL_SET_CMD_COUNTER,     RO730_IOCTL_CONTI_INTERP_CONFIG,
                                           RO730_IOCTL_ABS_MOVE,            RO730_IOCTL_ABS_HELICAL_MOVE,
                                           RO730_IOCTL_CONTI_INTERP_END};
  // The counters must be written before the group is configured, and the release comes last, after
  // the refused start.
  EXPECT_EQ(order, want);
}

// The first point an arc: its circle starts at the arms' pose (0, 0 for the home angles).
TEST_F(PathScripted, FirstArcStartsAtThePoseOfTheArms) {
  ConfigureMachine();
  const std::string file = Scratch("arc.xml", PathXml({"Arc 1000 0 -600000 90"}));
  dspVersion = 0x1100;
  EXPECT_EQ(ro730_delta_xml_load_move_custom1(0, 0, file.c_str(), 1000, 20000, 50000, 50000),
            ERROR_DSP_VERSION_UNSUPPORTED);
  const auto helix = Of(RO730_IOCTL_ABS_HELICAL_MOVE);
  ASSERT_EQ(helix.size(), 1u);
  // The same chord with +90 degrees: the centre is now above it, at (500, 500), and the axis
  // points to +1.
  EXPECT_NEAR(FloatAt(helix[0], 12), 500.0f, 0.1f);
  EXPECT_NEAR(FloatAt(helix[0], 14), 500.0f, 0.1f);
  EXPECT_EQ(FloatAt(helix[0], 22), 1.0f);
}

// Paths that cannot be run are refused before any request: points marked invalid, an arc without a finite
// circle; a missing file; an empty path does nothing.
TEST_F(PathScripted, UnrunnablePathsAreRefusedBeforeAnythingMoves) {
  ConfigureMachine();
  struct Case {
    const char* name;
    std::string xml;
    std::int16_t result;
  };
  const Case cases[] = {
      {"unknown.xml", PathXml({"Line 0 0 -600000 Null", "Jump 1 2 3 Null"}), ERROR_INVALID_ROBOT_SETTING},
      {"short.xml", PathXml({"Line 0 0 -600000 Null", "Line 5 5"}), ERROR_INVALID_ROBOT_SETTING},
      {"full.xml", PathXml({"Line 0 0 -600000 Null", "Arc 1000 0 -600000 360"}), ERROR_INVALID_ROBOT_SETTING},
      {"same.xml", PathXml({"Line 7 7 -600000 Null", "Arc 7 7 -600000 90"}), ERROR_INVALID_ROBOT_SETTING},
      {"empty.xml", "<Path/>", SUCCESS_NO_ERROR},
  };
  for (const Case& c : cases) {
    const std::string file = Scratch(c.name, c.xml);
    // Without this the counters sent by the set-up would be found again and the checks below would
    // fail.
    script().seen.clear();
    EXPECT_EQ(ro730_delta_xml_load_move_custom1(0, 0, file.c_str(), 1000, 20000, 50000, 50000), c.result) << c.name;
    EXPECT_TRUE(Of(RO730_IOCTL_SET_CMD_COUNTER).empty()) << c.name;
    EXPECT_TRUE(Of(RO730_IOCTL_CONTI_INTERP_CONFIG).empty()) << c.name;
    EXPECT_TRUE(Of(RO730_IOCTL_ABS_MOVE).empty()) << c.name;
  }
  // The following run refuses an invalid point of a path long enough to run.
  const std::string four = Scratch("four_bad.xml", PathXml({"Line 0 0 -600000 Null", "Line 1 0 -600000 Null",
                                                            "Line 2 0 -600000", "Line 3 0 -600000 Null"}));
  script().seen.clear();
  EXPECT_EQ(ro730_delta_xml_load_following_move_custom1(0, 0, four.c_str(), 1000, 20000, 50000, 50000, 0, 0, 0, 0, 0),
            ERROR_INVALID_ROBOT_SETTING);
  // The following run refuses the path before sending any request at all.
  EXPECT_TRUE(script().seen.empty());
  // A name that cannot be opened and a null name give the same code.
  EXPECT_EQ(ro730_delta_xml_load_move_custom1(0, 0, "/nonexistent/path.xml", 1000, 20000, 50000, 50000),
            ERROR_PATH_FILE_NOT_FOUND);
  EXPECT_EQ(ro730_delta_xml_load_move_custom1(0, 0, nullptr, 1000, 20000, 50000, 50000), ERROR_PATH_FILE_NOT_FOUND);
}

// A failed second move returns its own code after the group is taken down, even when that fails too.
TEST_F(PathScripted, FailedMoveTakesTheGroupDown) {
  ConfigureMachine();
  const std::string file =
      Scratch("three.xml", PathXml({"Line 0 0 -600000 Null", "Line 10 0 -600000 Null", "Line 20 0 -600000 Null"}));
  // The second of three moves is refused and the release is made to fail as well. The caller must
  // get the code of the move, since that is the cause.
  refuse = RO730_IOCTL_ABS_MOVE;
  refuseAt = 2;
  refusal = RO730KE_ContiInterpListFull;
  failCode = RO730_IOCTL_CONTI_INTERP_END;
  EXPECT_EQ(ro730_delta_xml_load_move_custom1(0, 0, file.c_str(), 1000, 20000, 50000, 50000),
            ERROR_CONTI_INTERP_INTERRUPTED);
  // The third point is not sent once the second has failed.
  EXPECT_EQ(Of(RO730_IOCTL_ABS_MOVE).size(), 2u);
  EXPECT_EQ(script().Count(RO730_IOCTL_CONTI_INTERP_END), 1);
  // A path that is only partly queued must not be started.
  EXPECT_EQ(script().Count(RO730_IOCTL_CONTINUE_START), 0);
}

// The following run: its records around the moves in their order, the segment lines, and the start's
// failure message.
TEST_F(PathScripted, FollowingRunPlacesItsRecordsAroundTheMoves) {
  ConfigureMachine();
  const std::string file = Scratch("four.xml", PathXml({"Line 0 0 -600000 Null", "Line 10 0 -600000 Null",
                                                        "Line 20 0 -600000 Null", "Line 30 0 -600000 Null"}));
  dspVersion = 0x1100;
  const std::size_t from = script().seen.size();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ro730_delta_xml_load_following_move_custom1(0, 0, file.c_str(), 1000, 20000, 50000, 50000, 7, 1.5f,
                                                        2.5f, 3.5f, 250),
            ERROR_DSP_VERSION_UNSUPPORTED);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // One line is written per loaded segment. The last line comes from the refused start and shows
  // the number of the code returned above.
  EXPECT_EQ(out,
            "Load Segment No. 0\nLoad Segment No. 1\nLoad Segment No. 2\nLoad Segment No. 3\n"
            "ro730_conti_interp_start_all error return: -168\n");
  const std::uint32_t W = RO730_IOCTL_PATH_WAIT, F = RO730_IOCTL_ROBOT_FOLLOWING_CONFIG, M = RO730_IOCTL_ABS_MOVE;
  // For four points: a wait and a following record before the first move, a following record
  // before the second, another before the last, and one after it. The middle moves follow each
  // other directly.
  const std::vector<std::uint32_t> want = {W, F, M, F, M, M, F, M, F, RO730_IOCTL_CONTI_INTERP_END};
  EXPECT_EQ(Sequence(from, {W, F, M, RO730_IOCTL_CONTI_INTERP_END}), want);
  const auto wait = Of(W);
  ASSERT_EQ(wait.size(), 1u);
  EXPECT_EQ(wait[0].params[1], 1);
  EXPECT_EQ(wait[0].params[3], 16);
  // The last argument of the call, split over words 4 and 5.
  EXPECT_EQ(IntAt(wait[0], 4), 250);
  const auto follow = Of(F);
  ASSERT_EQ(follow.size(), 4u);
  // The speed goes from 0.8 to 0, then to -0.8 and back to 0. The fourth record also switches
  // following off, which is why its enable word is 0.
  const float speeds[4] = {0.8f, 0.0f, -0.8f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(follow[i].params[1], i == 3 ? 0 : 1) << i;
    EXPECT_EQ(follow[i].params[2], 1) << i;
    EXPECT_EQ(FloatAt(follow[i], 3), speeds[i]) << i;
    EXPECT_EQ(IntAt(follow[i], 5), 7) << i;
    EXPECT_EQ(FloatAt(follow[i], 7), 1.5f) << i;
    EXPECT_EQ(FloatAt(follow[i], 11), 3.5f) << i;
  }
}

TEST_F(PathScripted, FollowingRunNeedsFourPoints) {
  ConfigureMachine();
  const std::string file =
      Scratch("three.xml", PathXml({"Line 0 0 -600000 Null", "Line 10 0 -600000 Null", "Line 20 0 -600000 Null"}));
  script().seen.clear();
  // Too few points is not an error here: the call returns success and sends nothing, so the return
  // code does not tell a caller whether anything moved.
  EXPECT_EQ(ro730_delta_xml_load_following_move_custom1(0, 0, file.c_str(), 1000, 20000, 50000, 50000, 0, 0, 0, 0, 0),
            SUCCESS_NO_ERROR);
  EXPECT_TRUE(script().seen.empty());
}

// `at` is the occurrence of `code` that gets refused, and `message` the line expected for that
// step.
struct FollowFailure {
  std::uint32_t code;
  int at;
  const char* message;
};

// Each failure inside the following run writes its own line, takes the group down and returns its code.
TEST_F(PathScripted, FollowingRunFailuresNameTheirStep) {
  ConfigureMachine();
  const std::string file = Scratch("five.xml", PathXml({"Line 0 0 -600000 Null", "Line 10 0 -600000 Null",
                                                        "Line 20 0 -600000 Null", "Line 30 0 -600000 Null",
                                                        "Line 40 0 -600000 Null"}));
  // The wait is step 1 and the n-th following record is step n + 1. Five points are used so that
  // the third move lies inside the path.
  const FollowFailure cases[] = {
      {RO730_IOCTL_PATH_WAIT, 1, "1. ro730_delta_following_move_path_wait(0x10d8) error return: -334\n"},
      {RO730_IOCTL_ROBOT_FOLLOWING_CONFIG, 1, "2. ro730_delta_following_move_config(0x10d9) error return: -334\n"},
      {RO730_IOCTL_ROBOT_FOLLOWING_CONFIG, 2, "3. ro730_delta_following_move_config(0x10d9) error return: -334\n"},
      {RO730_IOCTL_ROBOT_FOLLOWING_CONFIG, 3, "4. ro730_delta_following_move_config(0x10d9) error return: -334\n"},
      {RO730_IOCTL_ROBOT_FOLLOWING_CONFIG, 4, "5. ro730_delta_following_move_config(0x10d9) error return: -334\n"},
      {RO730_IOCTL_ABS_MOVE, 3, "ro730_abs_t_line3_move error return: -334\n"},
      {RO730_IOCTL_CONTI_INTERP_CONFIG, 1, "ro730_conti_interp_config error return: -334\n"},
  };
  for (const FollowFailure& c : cases) {
    // Also restarts the occurrence count, on which `at` depends; the requests of the case before
    // would otherwise trigger the refusal too early.
    script().seen.clear();
    refuse = c.code;
    refuseAt = c.at;
    refusal = RO730KE_ContiInterpListFull;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ro730_delta_xml_load_following_move_custom1(0, 0, file.c_str(), 1000, 20000, 50000, 50000, 0, 0, 0, 0,
                                                          0),
              ERROR_CONTI_INTERP_INTERRUPTED)
        << c.message;
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // First and last match are the same, so exactly one error line was written and the release
    // added none.
    EXPECT_EQ(out.find("error return"), out.rfind("error return")) << out;
    // If configuring the group is itself refused, there is no group yet and nothing may be
    // released.
    const bool setUp = c.code != RO730_IOCTL_CONTI_INTERP_CONFIG;
    EXPECT_EQ(script().Count(RO730_IOCTL_CONTI_INTERP_END), setUp ? 1 : 0) << c.message;
    EXPECT_EQ(script().Count(RO730_IOCTL_CONTINUE_START), 0) << c.message;
  }
}

// The path takes the kinematics of the slot that holds the delta, also when another robot took slot 0.
TEST_F(PathScripted, PathUsesTheSlotThatHoldsTheDelta) {
  Open();
  const float arm[8] = {300, 250, 36000, 36000, 36000, 100, 0, 0};
  std::int32_t slot = -1;
  // Takes a slot before the delta does, so a path run that simply used slot 0 would calculate with
  // the wrong robot.
  ASSERT_EQ(ro730_robot_init(0, 1, arm, &slot), SUCCESS_NO_ERROR);
  // The set-up opens the card itself, so it has to be closed first. The robot stays in its slot
  // across the close.
  ASSERT_EQ(ro730_close(0), SUCCESS_NO_ERROR);
  ConfigureMachine();
  const std::string file = Scratch("one.xml", PathXml({"Line 0 0 -600000 Null"}));
  dspVersion = 0x1100;
  script().seen.clear();
  EXPECT_EQ(ro730_delta_xml_load_move_custom1(0, 0, file.c_str(), 1000, 20000, 50000, 50000),
            ERROR_DSP_VERSION_UNSUPPORTED);
  const auto cmd = Of(RO730_IOCTL_SET_CMD_COUNTER);
  ASSERT_EQ(cmd.size(), 3u);
  // This height is the delta's result for its home angles; the other robot's parameters would not
  // give it.
  EXPECT_NEAR(FloatAt(cmd[2], 1), -676793.0f, 1.0f);
}

}  // namespace
}  // namespace ro730::library::testing
