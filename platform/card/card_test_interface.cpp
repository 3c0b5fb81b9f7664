/*
 * Drives the simulated card from outside its normal bus interface. Most calls that change
 * something go through WithDsp, which holds the card's mutex for the whole callback and then
 * recomputes the interrupt line. Plain reads and WriteWord take the lock but leave the line alone,
 * so the effect of a written word on it shows at the next call that updates it. The fault setters
 * only change fields of the Dsp's fault record.
 */
#include "platform/card/card_test_interface.h"

namespace ro730::card {

void CardTestInterface::Step(int n) {
  for (int i = 0; i < n; ++i) {
    // The lock is taken anew for each period, so other threads can get in between two periods and
    // the interrupt line follows each one. With n of zero or less nothing is stepped.
    std::lock_guard<std::mutex> lock(card_.mutex_);
    card_.dsp_.Step();
    card_.UpdateLine();
  }
}

std::uint16_t CardTestInterface::ReadWord(int address) {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  return card_.dsp_.Memory().Read16(address);
}

void CardTestInterface::WriteWord(int address, std::uint16_t value) {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  card_.dsp_.Memory().Write16(address, value);
}

std::int32_t CardTestInterface::ReadI32(int address) {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  return card_.dsp_.Memory().ReadI32(address);
}

float CardTestInterface::ReadF32(int address) {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  return card_.dsp_.Memory().ReadF32(address);
}

// f runs with the card's mutex held, and that mutex is not recursive: f must work on the Dsp it is
// given and not call back into this interface. If f throws, the lock is released but the line is
// not updated.
void CardTestInterface::WithDsp(const std::function<void(Dsp&)>& f) {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  f(card_.dsp_);
  card_.UpdateLine();
}

void CardTestInterface::SetDspNotReady(bool on) { WithDsp([&](Dsp& d) { d.Faults().dsp_not_ready = on; }); }
void CardTestInterface::SetAliveFrozen(bool on) { WithDsp([&](Dsp& d) { d.Faults().alive_frozen = on; }); }
void CardTestInterface::SetMailboxFrozen(bool on) { WithDsp([&](Dsp& d) { d.Faults().mailbox_frozen = on; }); }
void CardTestInterface::SetMailboxLatency(std::int64_t ns) {
  WithDsp([&](Dsp& d) { d.Faults().mailbox_latency_ns = ns; });
}
void CardTestInterface::SetLoopbackIgnored(bool on) {
  WithDsp([&](Dsp& d) { d.Faults().loopback_ignored = on; });
}
void CardTestInterface::SetLoopbackCorrupts(bool on) {
  WithDsp([&](Dsp& d) { d.Faults().loopback_corrupts = on; });
}
void CardTestInterface::CorruptNextSeal() { WithDsp([&](Dsp& d) { d.Faults().corrupt_next_seal = true; }); }
void CardTestInterface::AlterWordAfterSeal() { WithDsp([&](Dsp& d) { d.Faults().alter_next_word = true; }); }
void CardTestInterface::PassFreeSlots(int count) { WithDsp([&](Dsp& d) { d.Faults().pass_free_slots = count; }); }
void CardTestInterface::StaleNextAnswer() { WithDsp([&](Dsp& d) { d.Faults().stale_next_answer = true; }); }

void CardTestInterface::RefuseCode(std::optional<std::uint16_t> code, int count, std::uint16_t result) {
  // All three fields change under one lock, so the DSP can't meet a new code together with an old
  // count or result.
  WithDsp([&](Dsp& d) {
    d.Faults().refuse_code = code;
    d.Faults().refuse_count = count;
    d.Faults().refuse_result = result;
  });
}

void CardTestInterface::RaiseInterrupt(std::int16_t cause, const std::array<std::uint16_t, 6>& detail) {
  WithDsp([&](Dsp& d) { d.RaiseInterrupt({cause, detail}); });
}

void CardTestInterface::RequestNop() {
  WithDsp([](Dsp& d) { d.RequestNop(); });
}

void CardTestInterface::InjectGroupEvent(int group, std::uint8_t reason) {
  WithDsp([&](Dsp& d) { d.InjectGroupEvent(group, reason); });
}

void CardTestInterface::RaiseSecondSource() {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  // This flag belongs to the card and not to the Dsp, so it is set directly; UpdateLine must
  // follow for the line to take it into account.
  card_.second_pending_ = true;
  card_.UpdateLine();
}

void CardTestInterface::SetRemoved(bool removed) {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  card_.removed_ = removed;
  card_.UpdateLine();
}

void CardTestInterface::SetFlashFailure(bool on) { WithDsp([&](Dsp& d) { d.Faults().flash_failure = on; }); }

void CardTestInterface::SetInputModulePresent(int module, bool present) {
  WithDsp([&](Dsp& d) { d.SetInputModulePresent(module, present); });
}
void CardTestInterface::SetOutputModulePresent(int group, bool present) {
  WithDsp([&](Dsp& d) { d.SetOutputModulePresent(group, present); });
}
void CardTestInterface::SetModuleInputs(int module, std::uint16_t bits) {
  WithDsp([&](Dsp& d) { d.SetModuleInputs(module, bits); });
}
std::optional<std::uint16_t> CardTestInterface::OutputModule(int group) {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  return card_.dsp_.OutputModule(group);
}
void CardTestInterface::SetBusError(bool on) { WithDsp([&](Dsp& d) { d.SetBusError(on); }); }

void CardTestInterface::SetEmergencyStop(bool active) {
  WithDsp([&](Dsp& d) {
    // Bit 15 set means the stop is active, the opposite sense to the general inputs below it. The
    // other fifteen bits keep their values.
    d.GlobalInputs() = static_cast<std::uint16_t>(active ? d.GlobalInputs() | 0x8000 : d.GlobalInputs() & 0x7FFF);
  });
}

void CardTestInterface::SetGeneralInput(int channel, bool on) {
  // Channel 15 is refused because its bit is the emergency stop.
  if (channel < 0 || channel > 14) return;
  WithDsp([&](Dsp& d) {
    // Channel 3 gives 0x0008, so switching it on turns 0xFFFF into 0xFFF7.
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << channel);
    // Active low: a bit clear means the input is on.
    d.GlobalInputs() = static_cast<std::uint16_t>(on ? d.GlobalInputs() & ~bit : d.GlobalInputs() | bit);
  });
}

void CardTestInterface::SetAxisAlarm(int axis, bool active) {
  WithDsp([&](Dsp& d) { d.Axis(axis).inputs.alarm = active; });
}

void CardTestInterface::SetServoReady(int axis, bool ready) {
  WithDsp([&](Dsp& d) { d.Axis(axis).inputs.servo_ready = ready; });
}

void CardTestInterface::LatchEdge(int axis) {
  WithDsp([&](Dsp& d) {
    if (axis < 0 || axis >= kAxes) return;
    // Set before the edge is passed on, so that the Dsp's LatchEdge already runs with the flag in
    // place.
    d.Axis(axis).inputs.latch_scripted = true;
    d.LatchEdge(axis);
  });
}

void CardTestInterface::HandWheelPulses(int pulses) {
  WithDsp([&](Dsp& d) { d.HandWheel(pulses); });
}

void CardTestInterface::SetSwitchPositions(int axis, double minus_limit, double plus_limit, double home) {
  // The three positions change in one locked step, so no DSP period sees a mixture of old and new
  // switches.
  WithDsp([&](Dsp& d) {
    d.Axis(axis).mech.minus_limit_position = minus_limit;
    d.Axis(axis).mech.plus_limit_position = plus_limit;
    d.Axis(axis).mech.home_position = home;
  });
}

void CardTestInterface::SetSpareInput(int axis, int signal, bool active) {
  if (axis < 0 || axis >= kAxes) return;
  WithDsp([&](Dsp& d) {
    // Signals other than 7 and 9 change nothing.
    if (signal == 7) d.Axis(axis).inputs.spare7 = active;
    if (signal == 9) d.Axis(axis).inputs.spare9 = active;
  });
}

void CardTestInterface::SetRawInputLevel(int axis, int signal, std::optional<bool> level) {
  if (axis < 0 || axis >= kAxes || signal < 0 || signal > 9) return;
  WithDsp([&](Dsp& d) {
    // raw_mask tells which signals are forced and raw_levels to what. For signal 2 the bit is
    // 0x0004: level true sets it in both words, false sets it in the mask only, and nullopt clears
    // it in both.
    AxisInputs& in = d.Axis(axis).inputs;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << signal);
    in.raw_mask = static_cast<std::uint16_t>(level ? in.raw_mask | bit : in.raw_mask & ~bit);
    in.raw_levels = static_cast<std::uint16_t>(level && *level ? in.raw_levels | bit : in.raw_levels & ~bit);
  });
}

void CardTestInterface::SetPlantStalled(int axis, bool stalled) {
  if (axis < 0 || axis >= kAxes) return;
  WithDsp([&](Dsp& d) { d.Axis(axis).inputs.stalled = stalled; });
}

int CardTestInterface::GuestErrors() {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  return card_.guest_errors_;
}

std::string CardTestInterface::LastGuestError() {
  std::lock_guard<std::mutex> lock(card_.mutex_);
  // The string is copied while the lock is held, so the caller's copy stays intact when a later
  // error replaces the original.
  return card_.last_guest_error_;
}

}  // namespace ro730::card
