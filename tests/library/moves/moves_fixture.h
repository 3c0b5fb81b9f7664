// The fixture of the motion export tests: one scripted card 0, opened, whose motion requests answer a posted
// slot range {3, 4, 6} and whose completion checks answer done; the requests sent since the open are
// recorded (completion checks apart).
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/library/spine/spine_fixture.h"

namespace ro730::library::testing {

inline constexpr std::int32_t kFirstSlot = 4;
inline constexpr std::int32_t kLastSlot = 6;

inline kernel::NtStatus AnswerRange(int, RequestBlock& block) {
  block.result = RO730KE_Success;
  WritePostedAnswer(block, PostedAnswer{kWaitSlotRange, kFirstSlot, kLastSlot});
  return kernel::kStatusSuccess;
}

inline Handler RefuseWith(std::uint16_t word) {
  return [word](int, RequestBlock& block) {
    block.result = word;
    return kernel::kStatusSuccess;
  };
}

inline kernel::NtStatus FailIt(int, RequestBlock&) { return kernel::kStatusUnsuccessful; }

inline float FloatAt(const RequestBlock& block, std::size_t k) { return ParamFloat(block, k); }

class MovesTest : public SpineTest {
 protected:
  // The requests the motion exports send and that the fixture answers as posted.
  static constexpr std::uint32_t kPostedCodes[] = {
      RO730_IOCTL_MOVE,         RO730_IOCTL_ABS_MOVE,     RO730_IOCTL_VELOCITY_MOVE, RO730_IOCTL_SET_INPUT_LOGIC,
      RO730_IOCTL_SET_HOME_CFG, RO730_IOCTL_HOME_START,   RO730_IOCTL_MPG_CARD_SETUP, RO730_IOCTL_MPG_CONFIG_A,
      RO730_IOCTL_MPG_CONFIG_B, RO730_IOCTL_MPG_CONFIG_C, RO730_IOCTL_MPG_CONFIG_D,  RO730_IOCTL_SET_MPG,
      RO730_IOCTL_STOP_MOVE,    RO730_IOCTL_DRV_HOLD,     RO730_IOCTL_DRV_START,     RO730_IOCTL_T_CHANGE_V,
      RO730_IOCTL_CHANGE_P,
  };
  // Requests answered as the scripted driver's default does.
  static constexpr std::uint32_t kDefaultCodes[] = {RO730_IOCTL_DONE_CHECK, RO730_IOCTL_RTC_FINISH,
                                                    RO730_IOCTL_MOTION_DONE};

  void SetUp() override {
    BootAndOpen({{0, {}, {}}}, 0);
    for (std::uint32_t code : kPostedCodes) script().On(code, AnswerRange);
    for (std::uint32_t code : kDefaultCodes) {
      script().On(code, [code](int card, RequestBlock& block) { return Script::Default(card, code, block); });
    }
    script().seen.clear();
  }

  // The requests sent since the open, completion checks left out.
  std::vector<SeenRequest> Sent() const { return Of([](std::uint32_t code) { return code != RO730_IOCTL_DONE_CHECK; }); }
  // The completion checks sent.
  std::vector<SeenRequest> Waits() const { return Of([](std::uint32_t code) { return code == RO730_IOCTL_DONE_CHECK; }); }
  std::vector<std::uint32_t> SentCodes() const {
    std::vector<std::uint32_t> codes;
    for (const SeenRequest& r : Sent()) codes.push_back(r.code);
    return codes;
  }
  void Forget() { script().seen.clear(); }

 private:
  template <typename Pred>
  static std::vector<SeenRequest> Of(Pred pred) {
    std::vector<SeenRequest> out;
    for (const SeenRequest& r : CurrentScript().seen) {
      if (pred(r.code)) out.push_back(r);
    }
    return out;
  }
};

}  // namespace ro730::library::testing
