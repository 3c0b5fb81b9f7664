// The interpolated moves against a scripted driver: the words of each request, the order of the checks, the
// wait and the finish notice, and the translation of refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "tests/library/spine/spine_fixture.h"

namespace ro730::library::testing {
namespace {

// Joins two 16-bit parameter words into a float, low word first, so k names the low word and
// consecutive values sit two words apart. 10.0f is 0x41200000: params[k] holds 0x0000 and params[k
// + 1] holds 0x4120. The casts come before the shift because a high word such as 0xC248 (from
// -50.0f) would otherwise be shifted as a signed int into its sign bit.
float F(const RequestBlock& b, int k) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(b.params[k]) | (static_cast<std::uint32_t>(b.params[k + 1]) << 16));
}

class Interp : public SpineTest {
 protected:
  void SetUp() override {
    BootAndOpen({{0, {}, {}}}, 0);
    // The moves post two slots, as the driver answers them.
    for (std::uint32_t code : {RO730_IOCTL_MOVE, RO730_IOCTL_ABS_MOVE, RO730_IOCTL_ARC_MOVE, RO730_IOCTL_ABS_ARC_MOVE,
                               RO730_IOCTL_HELICAL_MOVE, RO730_IOCTL_ABS_HELICAL_MOVE}) {
      // Each of the six moves succeeds by default; a test that needs another answer registers its
      // own handler for that code. answers[0] tells the export how to wait: 3 goes with the two
      // slots 4 and 5 in the next words, while the queued-move test answers 6 and expects no done
      // check.
      script().On(code, [](int, RequestBlock& b) {
        b.result = RO730KE_Success;
        b.answers[0] = 3;
        b.answers[1] = 4;
        b.answers[2] = 5;
        return kernel::kStatusSuccess;
      });
    }
  }
  // The last request of `code` the driver saw.
  const RequestBlock* Last(std::uint32_t code) {
    // Searches from the newest request backwards, so repeated calls in one test find the latest
    // block. The pointer refers into script().seen; fetch it again after another export call or a
    // clear().
    for (auto it = script().seen.rbegin(); it != script().seen.rend(); ++it) {
      if (it->code == code) return &it->block;
    }
    return nullptr;
  }
  // The finish notices sent, as (mask, command).
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Finishes() {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
    // The log is read in sending order, so back() is the latest notice, and the notices add up
    // over a test until seen is cleared.
    for (const SeenRequest& r : script().seen) {
      if (r.code == RO730_IOCTL_RTC_FINISH) out.emplace_back(r.block.params[0], r.block.params[1]);
    }
    return out;
  }
};

TEST_F(Interp, Line2PacksByAxisNumberWithDirectionWords) {
  // Axis 3 (0x08) is named first with 100 and axis 1 (0x02) second with -50. The lower axis is
  // packed first, so -50 lands at word 12 and 100 at word 14, whatever the argument order.
  ASSERT_EQ(ro730_t_line2_move(0, 0x08, 0x02, 10, 100, 1000, 2000, 100, -50, 0), SUCCESS_NO_ERROR);
  const RequestBlock* b = Last(RO730_IOCTL_MOVE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->params[0], 0x0A);
  EXPECT_EQ(b->params[1], 0x6565);
  EXPECT_EQ(F(*b, 2), 10.0f);
  EXPECT_EQ(F(*b, 4), 100.0f);
  // The request has a third speed, and it repeats the start speed of 10.
  EXPECT_EQ(F(*b, 6), 10.0f);
  EXPECT_EQ(F(*b, 8), 1000.0f);
  EXPECT_EQ(F(*b, 10), 2000.0f);
  EXPECT_EQ(F(*b, 12), -50.0f);
  EXPECT_EQ(F(*b, 14), 100.0f);
  // Words 24 to 29 belong to axes 0 to 5: 1 for a positive value, 0 for a negative one, 0xFF for
  // none. Here axis 1 goes negative and axis 3 positive.
  const std::uint16_t directions[6] = {0xFF, 0, 0xFF, 1, 0xFF, 0xFF};
  for (int a = 0; a < 6; ++a) EXPECT_EQ(b->params[24 + a], directions[a]) << a;
  EXPECT_EQ(b->params[30], 0);
  ASSERT_EQ(Finishes().size(), 1u);
  EXPECT_EQ(Finishes()[0], std::make_pair(std::uint16_t{0x0A}, std::uint16_t{0x616}));
}

TEST_F(Interp, SameAxisTwiceIsASingleAxisMoveWithTheSecondValue) {
  // Both arguments name axis 2, so the combined mask stays 0x04 and -9 replaces 7 in the axis's
  // only place. Its direction word, 24 + 2, follows the value that was kept.
  ASSERT_EQ(ro730_t_line2_move(0, 0x04, 0x04, 10, 100, 1000, 1000, 7, -9, 1), SUCCESS_NO_ERROR);
  const RequestBlock* b = Last(RO730_IOCTL_MOVE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->params[0], 0x04);
  EXPECT_EQ(F(*b, 12), -9.0f);
  EXPECT_EQ(b->params[26], 0);
  EXPECT_EQ(b->params[30], 1);
}

// The request, profile and finish command of every line export.
TEST_F(Interp, EveryLineExportSendsItsRequestAndFinish) {
  struct Case {
    const char* name;
    // The exports differ in their number of arguments, so each row wraps its call in a function
    // without any.
    std::function<std::int16_t()> call;
    std::uint32_t code;
    std::uint16_t profile;
    std::uint16_t finish;
  };
  // The profile word depends on t or s, the finish command on relative or absolute. Two-axis and
  // three-axis lines share the same request code and differ only in what is packed.
  const Case cases[] = {
      {"t_line2", [] { return ro730_t_line2_move(0, 1, 2, 1, 10, 1, 1, 5, 6, 0); }, RO730_IOCTL_MOVE, 0x6565, 0x616},
      {"abs_t_line2", [] { return ro730_abs_t_line2_move(0, 1, 2, 1, 10, 1, 1, 5, 6, 0); }, RO730_IOCTL_ABS_MOVE, 0x6565, 0x618},
      {"s_line2", [] { return ro730_s_line2_move(0, 1, 2, 1, 10, 1, 1, 5, 6, 0); }, RO730_IOCTL_MOVE, 0x6666, 0x616},
      {"abs_s_line2", [] { return ro730_abs_s_line2_move(0, 1, 2, 1, 10, 1, 1, 5, 6, 0); }, RO730_IOCTL_ABS_MOVE, 0x6666, 0x618},
      {"t_line3", [] { return ro730_t_line3_move(0, 1, 2, 4, 1, 10, 1, 1, 5, 6, 7, 0); }, RO730_IOCTL_MOVE, 0x6565, 0x616},
      {"abs_t_line3", [] { return ro730_abs_t_line3_move(0, 1, 2, 4, 1, 10, 1, 1, 5, 6, 7, 0); }, RO730_IOCTL_ABS_MOVE, 0x6565, 0x618},
      {"s_line3", [] { return ro730_s_line3_move(0, 1, 2, 4, 1, 10, 1, 1, 5, 6, 7, 0); }, RO730_IOCTL_MOVE, 0x6666, 0x616},
      {"abs_s_line3", [] { return ro730_abs_s_line3_move(0, 1, 2, 4, 1, 10, 1, 1, 5, 6, 7, 0); }, RO730_IOCTL_ABS_MOVE, 0x6666, 0x618},
  };
  for (const Case& c : cases) {
    // Without the clear, the second row would count two finish notices, and Last() could return
    // the request of an earlier row.
    script().seen.clear();
    ASSERT_EQ(c.call(), SUCCESS_NO_ERROR) << c.name;
    const RequestBlock* b = Last(c.code);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->params[1], c.profile) << c.name;
    ASSERT_EQ(Finishes().size(), 1u) << c.name;
    EXPECT_EQ(Finishes()[0].second, c.finish) << c.name;
  }
}

TEST_F(Interp, ArcLayout) {
  ASSERT_EQ(ro730_t_arc2_move(0, 0x01, 0x02, 10, 100, 500, 1, 1000, 0, 2000, 0, 1), SUCCESS_NO_ERROR);
  const RequestBlock* b = Last(RO730_IOCTL_ARC_MOVE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->params[0], 0x03);
  EXPECT_EQ(b->params[1], 0x6565);
  EXPECT_EQ(F(*b, 6), 10.0f);
  // The one acceleration argument, 500, fills both the acceleration and the deceleration place.
  EXPECT_EQ(F(*b, 8), 500.0f);
  EXPECT_EQ(F(*b, 10), 500.0f);
  // Coordinates go out as two groups, from word 12 and from word 18. Each group has room for three
  // values, and word 16 stays 0 because an arc has only two axes.
  EXPECT_EQ(F(*b, 12), 1000.0f);
  EXPECT_EQ(F(*b, 14), 0.0f);
  EXPECT_EQ(F(*b, 16), 0.0f);
  EXPECT_EQ(F(*b, 18), 2000.0f);
  EXPECT_EQ(F(*b, 20), 0.0f);
  EXPECT_EQ(b->params[24], 1);
  EXPECT_EQ(b->params[28], 1);
  EXPECT_EQ(Finishes().back().second, 0x61B);
  // Arguments in the other order still pack by axis number.
  ASSERT_EQ(ro730_abs_t_arc2_move(0, 0x20, 0x01, 10, 100, 500, 0, 3, 4, 5, 6, 0), SUCCESS_NO_ERROR);
  b = Last(RO730_IOCTL_ABS_ARC_MOVE);
  ASSERT_NE(b, nullptr);
  // Axis 5 is named first with 3 and 5, axis 0 second with 4 and 6. Axis 0 leads in each group,
  // giving 4, 3 at word 12 and 6, 5 at word 18.
  EXPECT_EQ(F(*b, 12), 4.0f);
  EXPECT_EQ(F(*b, 14), 3.0f);
  EXPECT_EQ(F(*b, 18), 6.0f);
  EXPECT_EQ(F(*b, 20), 5.0f);
  EXPECT_EQ(Finishes().back().second, 0x61C);
}

TEST_F(Interp, HelixLayoutAndChecks) {
  HelicalParams helix{};
  // Eight different values make a swapped or skipped one visible.
  for (int i = 0; i < 8; ++i) helix.values[i] = static_cast<float>(i + 1);
  ASSERT_EQ(ro730_abs_t_helical_move(0, 1, 2, 4, 10, 100, 500, helix, 0), SUCCESS_NO_ERROR);
  const RequestBlock* b = Last(RO730_IOCTL_ABS_HELICAL_MOVE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->params[0], 0x07);
  // The eight floats fill words 12 to 27 without a gap, so the last one, 8, starts at word 26.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(F(*b, 12 + 2 * i), static_cast<float>(i + 1));
  EXPECT_EQ(Finishes().back().second, 0x619);
  const std::size_t before = script().seen.size();
  // The last argument 2 and the start speed 200 above driving speed 100 are both wrong; the
  // returned code shows that the last argument is checked first. The next call corrects it and so
  // reaches the speed check.
  EXPECT_EQ(ro730_t_helical_move(0, 1, 2, 4, 200, 100, 500, helix, 2), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG);
  EXPECT_EQ(ro730_t_helical_move(0, 1, 2, 4, 200, 100, 500, helix, 0), ERROR_INVALID_START_SPEED);
  helix.mode = 1;
  EXPECT_EQ(ro730_t_helical_move(0, 1, 2, 4, 10, 100, 500, helix, 0), ERROR_INVALID_HELICAL_MODE);
  EXPECT_EQ(script().seen.size(), before);  // nothing sent
}

TEST_F(Interp, LinesMoveReadsAllSixValuesAndChecksItsProfile) {
  // The array is indexed by axis number, not by position in the mask. Mask 0x11 takes values[0]
  // and values[4] and packs them side by side at words 12 and 14; the 2.0 of axis 3 is not packed.
  const float values[6] = {1.5f, 0, 0, 2.0f, -3.0f, 0};
  ASSERT_EQ(ro730_lines_move(0, 0x11, 0x6666, 10, 100, 500, 600, values, 0), SUCCESS_NO_ERROR);
  const RequestBlock* b = Last(RO730_IOCTL_MOVE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->params[1], 0x6666);
  EXPECT_EQ(F(*b, 12), 1.5f);
  EXPECT_EQ(F(*b, 14), -3.0f);
  EXPECT_EQ(b->params[27], 1);  // axis 3 is not in the mask, its direction is still given
  EXPECT_EQ(b->params[28], 0);
  const std::size_t before = script().seen.size();
  EXPECT_EQ(ro730_lines_move(0, 0x01, 0x6567, 10, 100, 500, 600, values, 0), ERROR_INVALID_ACC_DEC_MODE);
  EXPECT_EQ(ro730_lines_move(0, 0x40, 0x6565, 10, 100, 500, 600, values, 0), ERROR_NO_VALID_AXIS_ASSIGNED);
  // An unreadable array is reported as an error code, and the unchanged count below shows that it
  // is read before anything is sent.
  EXPECT_EQ(ro730_abs_lines_move(0, 0x01, 0x6565, 10, 100, 500, 600, BadPointer<const float>(), 0),
            ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(script().seen.size(), before);
}

TEST_F(Interp, RefusalsAndFailures) {
  script().On(RO730_IOCTL_MOVE, [](int, RequestBlock& b) {
    b.result = RO730KE_AxisNotAssigned;
    return kernel::kStatusSuccess;
  });
  const float values[6] = {};
  // Mask 0 gets past the library's own check, unlike 0x40 in the test above, and the driver's
  // refusal is translated.
  EXPECT_EQ(ro730_lines_move(0, 0, 0x6565, 10, 100, 500, 600, values, 0), ERROR_CONFIG_IS_NEEDED);
  // Here the request itself fails instead of being answered with a refusal, so the export returns
  // its own start error.
  script().On(RO730_IOCTL_ABS_MOVE, [](int, RequestBlock&) { return kernel::kStatusUnsuccessful; });
  EXPECT_EQ(ro730_abs_t_line2_move(0, 1, 2, 1, 10, 1, 1, 5, 6, 0), ERROR_ABS_T_LINE2_START);
  EXPECT_EQ(ro730_t_line2_move(0, 1, 2, 0, 10, 1, 1, 5, 6, 0), ERROR_INVALID_START_SPEED);  // below the minimum 1
  EXPECT_EQ(ro730_t_line2_move(0, 1, 0x03, 1, 10, 1, 1, 5, 6, 0), ERROR_MULTI_AXES_ASSIGNED);
  EXPECT_EQ(ro730_t_line2_move(9, 1, 2, 1, 10, 1, 1, 5, 6, 0), ERROR_INVALID_CARD_ID);
  EXPECT_TRUE(Finishes().empty());
}

// A queued move is answered "no wait": the export returns at once, after its finish notice.
TEST_F(Interp, QueuedMoveReturnsAtOnceAfterItsFinishNotice) {
  script().On(RO730_IOCTL_MOVE, [](int, RequestBlock& b) {
    b.result = RO730KE_Success;
    b.answers[0] = 6;
    return kernel::kStatusSuccess;
  });
  ASSERT_EQ(ro730_t_line3_move(0, 1, 2, 4, 1, 10, 1, 1, 5, 6, 7, 1), SUCCESS_NO_ERROR);
  EXPECT_EQ(script().Count(RO730_IOCTL_DONE_CHECK), 0);
  EXPECT_EQ(Finishes().size(), 1u);
}

// An axis argument 0x80 (no axis) passes the card check; its bit goes into the mask for the driver to refuse,
// and no value is stored for it.
TEST_F(Interp, UnusedAxisArgumentStoresNothing) {
  script().On(RO730_IOCTL_MOVE, [](int, RequestBlock& b) {
    // Plays the driver's mask check: 0x80 | 0x02 is 0x82, or 130, which is above 63, the mask of
    // all six axes.
    b.result = b.params[0] > 63 ? RO730KE_InvalidAxis : RO730KE_Success;
    return kernel::kStatusSuccess;
  });
  EXPECT_NE(ro730_t_line2_move(0, 0x80, 0x02, 10, 100, 1000, 1000, 111, 222, 0), SUCCESS_NO_ERROR);
  const RequestBlock* b = Last(RO730_IOCTL_MOVE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->params[0], 0x82);
  // 222 is the second argument but takes the first place, because 0x80 has no value to pack ahead
  // of it.
  EXPECT_EQ(F(*b, 12), 222.0f);
  for (int a = 0; a < 6; ++a) EXPECT_EQ(b->params[24 + a], a == 1 ? 1 : 0xFF) << a;
  EXPECT_TRUE(Finishes().empty());
}

}  // namespace
}  // namespace ro730::library::testing
