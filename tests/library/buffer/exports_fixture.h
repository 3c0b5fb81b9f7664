// The fixture of this family's export tests: card 0 open on the scripted driver, and helpers that answer a
// request with a word or with answers and pick out the requests the library sent.
#pragma once

#include <initializer_list>
#include <vector>

#include "tests/library/spine/spine_fixture.h"

namespace ro730::library::testing {

class ExportsTest : public SpineTest {
 protected:
  // Every request of this family that posts answers {1, slot 3} unless a test says otherwise.
  void SetUp() override {
    BootAndOpen({{0, {}, {}}}, 0);
    for (std::uint32_t code : {RO730_IOCTL_BUFFER_INITIAL, RO730_IOCTL_BUFFER_REINIT, RO730_IOCTL_BUFFER_RELEASE,
                               RO730_IOCTL_BUFFER_PAUSE, RO730_IOCTL_BUFFER_RUN_ALL, RO730_IOCTL_BUFFER_START,
                               RO730_IOCTL_BUFFER_LATCH_REQUEST, RO730_IOCTL_FLASH_READ_REQUEST,
                               RO730_IOCTL_RTC_CMD_SET, RO730_IOCTL_SET_DIVOD_DO, RO730_IOCTL_SET_DIVOD_SPEED,
                               RO730_IOCTL_SAVE_DIVOD_SPEED, RO730_IOCTL_SET_CTRL_MODE, RO730_IOCTL_DIRECT_DDA_SET,
                               RO730_IOCTL_SET_CURRENT_REAL_POS, RO730_IOCTL_SET_TARGET_REAL_POS,
                               RO730_IOCTL_STOP_REAL_AXES, RO730_IOCTL_SET_CTRL_PERIOD_MULT}) {
      Answer(code, RO730KE_Success, {1, 3});
    }
  }

  // Answers `code` with `word` and, on success, the answers given.
  void Answer(std::uint32_t code, std::uint16_t word, std::initializer_list<std::int32_t> answers = {}) {
    std::vector<std::int32_t> values(answers);
    script().On(code, [word, values](int, RequestBlock& b) {
      b.result = word;
      for (std::size_t i = 0; i < values.size(); ++i) b.answers[i] = values[i];
      return kernel::kStatusSuccess;
    });
  }
  void Fail(std::uint32_t code) {
    script().On(code, [](int, RequestBlock&) { return kernel::kStatusUnsuccessful; });
  }
  // The blocks of `code` the library sent, in order.
  std::vector<RequestBlock> Sent(std::uint32_t code) const {
    std::vector<RequestBlock> blocks;
    for (const SeenRequest& r : CurrentScript().seen) {
      if (r.code == code) blocks.push_back(r.block);
    }
    return blocks;
  }
  int Count(std::uint32_t code) const { return CurrentScript().Count(code); }
  // Forgets the requests seen so far (those of the open).
  void ForgetSeen() { CurrentScript().seen.clear(); }
};

}  // namespace ro730::library::testing
