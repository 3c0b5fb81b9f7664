// The fixture of the configuration and status export tests: one scripted card 0, opened, whose settings
// requests answer a posted slot and whose completion checks answer done, and the requests the exports sent
// since the open.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "library/frame.h"
#include "tests/library/spine/spine_fixture.h"

namespace ro730::library::testing {

// One request as the test expects it: its code and its first parameter words.
struct Expected {
  std::uint32_t code;
  std::vector<std::uint16_t> params;
};

inline std::uint16_t Low(std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF); }
inline std::uint16_t High(std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16); }
inline std::uint16_t LowF(float f) { return Low(std::bit_cast<std::int32_t>(f)); }
inline std::uint16_t HighF(float f) { return High(std::bit_cast<std::int32_t>(f)); }

// Answers a request as accepted with a posted slot {1, 7}.
inline kernel::NtStatus AnswerPosted(int, RequestBlock& block) {
  block.result = RO730KE_Success;
  WritePostedAnswer(block, PostedAnswer{kWaitOneSlot, 7, 0});
  return kernel::kStatusSuccess;
}

// Answers a request with `word` in `result` and nothing else.
inline Handler Refuse(std::uint16_t word) {
  return [word](int, RequestBlock& block) {
    block.result = word;
    return kernel::kStatusSuccess;
  };
}

// Fails the request itself.
inline kernel::NtStatus FailRequest(int, RequestBlock&) { return kernel::kStatusUnsuccessful; }

// Answers a getter with the given 32-bit answers.
inline Handler AnswerValues(std::vector<std::int32_t> values) {
  return [values](int, RequestBlock& block) {
    block.result = RO730KE_Success;
    for (std::size_t i = 0; i < values.size(); ++i) block.answers[i] = values[i];
    return kernel::kStatusSuccess;
  };
}

class ExportsTest : public SpineTest {
 protected:
  // The settings requests of the configuration and counter exports.
  static constexpr std::uint32_t kPostedCodes[] = {
      RO730_IOCTL_SET_CTRL_PARAM,     RO730_IOCTL_SET_MECH_PARAM,     RO730_IOCTL_SET_PULSE_MODE,
      RO730_IOCTL_SET_PULSE_LEVEL,    RO730_IOCTL_SET_PULSE_DIRECTION, RO730_IOCTL_SET_ENC_CFG,
      RO730_IOCTL_SET_INPUT_LOGIC,    RO730_IOCTL_SET_INPUT_ENABLE,   RO730_IOCTL_SET_AXIS_IO_FILTER,
      RO730_IOCTL_SET_DI_FILTER,      RO730_IOCTL_SERVO_ON,           RO730_IOCTL_SET_AXIS_OUTPUT,
      RO730_IOCTL_CMPTRIG_START,      RO730_IOCTL_CMPTRIG_INTERVAL,   RO730_IOCTL_CMPTRIG_CONFIG,
      RO730_IOCTL_LATCH_CONFIG,       RO730_IOCTL_POS_FEEDBACK_SRC_SET, RO730_IOCTL_SPEED_FEEDBACK_SRC_SET,
      RO730_IOCTL_INT_FACTOR_PREPARE, RO730_IOCTL_SET_INT_FACTOR,     RO730_IOCTL_SET_SERVO_PERIOD,
      RO730_IOCTL_SET_SOFTLIMIT,      RO730_IOCTL_SET_GDO,            RO730_IOCTL_SET_POSITION,
      RO730_IOCTL_SET_CMD_COUNTER,    RO730_IOCTL_SET_ENC_COUNTER,    RO730_IOCTL_SET_ENC_VRING,
  };

  void SetUp() override {
    BootAndOpen({{0, {}, {}}}, 0);
    for (std::uint32_t code : kPostedCodes) script().On(code, AnswerPosted);
    script().seen.clear();
  }

  // The requests sent since the open (or the last Forget), completion checks left out.
  std::vector<SeenRequest> Sent() const {
    std::vector<SeenRequest> out;
    for (const SeenRequest& r : CurrentScript().seen) {
      if (r.code != RO730_IOCTL_DONE_CHECK) out.push_back(r);
    }
    return out;
  }
  void Forget() { script().seen.clear(); }

  // Puts the row of `code` back to the fixture's answer.
  void Restore(std::uint32_t code) {
    for (std::uint32_t posted : kPostedCodes) {
      if (posted == code) {
        script().On(code, AnswerPosted);
        return;
      }
    }
    script().On(code, [code](int card, RequestBlock& block) { return Script::Default(card, code, block); });
  }

  // Each sent request matches the expected code and leading parameter words, in order.
  void ExpectSent(const std::vector<Expected>& expected, const char* what) {
    const std::vector<SeenRequest> sent = Sent();
    ASSERT_EQ(sent.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(sent[i].code, expected[i].code) << what << " request " << i;
      for (std::size_t k = 0; k < expected[i].params.size(); ++k) {
        EXPECT_EQ(sent[i].block.params[k], expected[i].params[k]) << what << " request " << i << " word " << k;
      }
    }
  }
};

}  // namespace ro730::library::testing
