// Steps a simulated card's DSP from a virtual clock: one period per `period` of the clock's time since its
// zero, on the thread that advances the clock, from construction until destruction. The clock and the card's
// test interface must outlive the stepper.
#pragma once

#include "platform/card/card_test_interface.h"
#include "platform/kernel/clock.h"

namespace ro730::card::testing {

class PeriodStepper {
 public:
  PeriodStepper(kernel::VirtualClock& clock, CardTestInterface& test, kernel::Nanoseconds period = 1'000'000)
      : clock_(clock) {
    listener_ = clock_.AddListener([this, &test, period](kernel::Nanoseconds now) {
      const kernel::Nanoseconds periods = (now - stepped_) / period;
      if (periods <= 0) return;
      stepped_ += periods * period;
      test.Step(static_cast<int>(periods));
    });
  }
  ~PeriodStepper() { clock_.RemoveListener(listener_); }
  PeriodStepper(const PeriodStepper&) = delete;
  PeriodStepper& operator=(const PeriodStepper&) = delete;

 private:
  kernel::VirtualClock& clock_;
  kernel::Nanoseconds stepped_ = 0;
  int listener_ = 0;
};

}  // namespace ro730::card::testing
