/*
 * Port and configuration-space front of the simulated card, together with the code that moves its
 * DSP through time. Host reads and writes arrive with a BAR and offset, are checked under the card
 * mutex, and end either in the register switch or in DPRAM at the selected page. Writes into
 * certain DPRAM words are passed on to the DSP, and the interrupt line is then recomputed.
 * Separately, a real-time runner or a virtual clock's listener calls the catch-up loop, which
 * steps the DSP one period at a time under the same mutex.
 */
#include "platform/card/pci_card.h"

#include <cstdio>
#include <cstring>

#include "platform/card/runner.h"
#include "platform/kernel/clock.h"

namespace ro730::card {

// The link between a virtual clock's listener and the card; the card cuts it before it goes away, since a
// clock may still run a listener it copied before the listener was removed.
struct PciCard::Gate {
  // Held for the whole of a listener call, so cutting the link waits for a catch-up already in
  // progress.
  std::mutex mutex;
  PciCard* card = nullptr;
};

// Inverts the low four bits, then mirrors them. Switch 1 (0001) inverts to 1110 and mirrors to
// 0111, giving 7; switch 0 gives 15. Higher bits of the number are dropped.
std::uint16_t SwitchCode(int switch_number) {
  const unsigned inv = ~static_cast<unsigned>(switch_number) & 0xF;
  const unsigned rev = ((inv & 1) << 3) | ((inv & 2) << 1) | ((inv & 4) >> 1) | ((inv & 8) >> 3);
  return static_cast<std::uint16_t>(rev);
}

PciCard::PciCard(const CardConfig& config) : config_(config), dsp_(config) {}

// Stepping has to end while the mutex and the DSP still exist, because the runner's callback uses
// both.
PciCard::~PciCard() { StopRunner(); }

std::unique_ptr<PciCard> MakeCard(const CardConfig& config) { return std::make_unique<PciCard>(config); }

void PciCard::ReadConfigSpace(std::uint8_t out[256]) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A removed card reads as all ones, as an empty PCI slot does.
  if (removed_) {
    std::memset(out, 0xFF, 256);
    return;
  }
  std::memset(out, 0, 256);
  auto put16 = [&](int at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](int at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
  };
  put16(0x00, config_.vendor_id);
  put16(0x02, config_.device_id);
  put16(0x04, 0x0001);
  // Major goes in the high nibble and minor in the low one, so board 2.1 reads as 0x21.
  out[0x08] = static_cast<std::uint8_t>(((config_.pcb_major & 0xF) << 4) | (config_.pcb_minor & 0xF));
  out[0x09] = 0x00;
  out[0x0A] = 0x80;
  out[0x0B] = 0x11;
  // Bit 0 set marks a BAR as I/O space rather than memory. The second range starts 0x100 above the
  // first.
  put32(0x10, config_.bar0_base | 0x1);
  put32(0x14, (config_.bar0_base + 0x100) | 0x1);
  put16(0x2C, config_.vendor_id);
  put16(0x2E, config_.device_id);
  out[0x3C] = config_.interrupt_line;
  out[0x3D] = 1;
}

std::uint32_t PciCard::BarLength(int bar) const {
  if (bar == 0) return kRegisterBlockLength;
  if (bar == 1) return kDpramWindowLength;
  return 0;
}

// Counts each misuse and keeps the latest text, but prints only the first 16 so that a looping
// host cannot flood stderr. Callers hold the card lock.
void PciCard::GuestError(const char* what, int bar, std::uint32_t offset) {
  ++guest_errors_;
  char text[128];
  std::snprintf(text, sizeof text, "%s (BAR%d offset 0x%X)", what, bar, offset);
  last_guest_error_ = text;
  if (guest_errors_ <= 16) std::fprintf(stderr, "ro730 card: guest error: %s\n", text);
}

std::uint16_t PciCard::ReadRegister(std::uint32_t offset) {
  switch (offset) {
    case reg::kCardWord:
      // Switch code in bits 0-3, major in bits 4-5, minor less one in bits 6-7. Switch 0 on board
      // 2.3 gives 0x0F + 0x20 + 0x80 = 0xAF.
      return static_cast<std::uint16_t>(SwitchCode(config_.switch_number) | ((config_.pcb_major & 3) << 4) |
                                        (((config_.pcb_minor - 1) & 3) << 6));
    case reg::kPldVersion:
      return static_cast<std::uint16_t>(((config_.pld_major & 0xF) << 4) | (config_.pld_minor & 0xF));
    case reg::kDspReady:
      return dsp_.Ready() ? 0x0080 : 0x0000;
    case reg::kPage:
      return page_;
    case reg::kIntStatus:
      // Shows the pending sources whatever the enable register holds, so a host can poll with
      // interrupts disabled.
      return static_cast<std::uint16_t>((dsp_.InterruptPending() ? 0x01 : 0) | (second_pending_ ? 0x80 : 0));
    case reg::kIntEnable:
      return int_enable_;
    default:
      return 0;
  }
}

void PciCard::WriteRegister(std::uint32_t offset, std::uint16_t value) {
  switch (offset) {
    case reg::kDspReset:
      if (value & 0x80) dsp_.Reset();
      break;
    case reg::kPage:
      page_ = static_cast<std::uint16_t>(value & 0xFF);
      break;
    case reg::kAcknowledge:
      if (value & 0x80) second_pending_ = false;
      break;
    case reg::kIntEnable:
      int_enable_ = static_cast<std::uint16_t>(value & 0xFF);
      break;
    case reg::kCardWord:
    case reg::kPldVersion:
    case reg::kDspReady:
    case reg::kIntStatus:
      GuestError("write to a read-only register ignored", 0, offset);
      break;
    default:
      break;  // unused registers ignore writes
  }
}

std::uint16_t PciCard::PortRead16(int bar, std::uint32_t offset) {
  // The offset alone does not identify the alive word, since every page has one there; the page is
  // checked next under the lock. That lock must be released before catching up, because CatchUp
  // takes the same non-recursive mutex.
  if (bar == 1 && offset == addr::kAlive % kPageSize && real_time_.load(std::memory_order_acquire)) {
    bool alive = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      alive = DpramAddress(offset) == addr::kAlive;
    }
    if (alive) CatchUp(kernel::CurrentClock().Now());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) return 0xFFFF;
  if (bar < 0 || bar > 1 || offset >= BarLength(bar)) {
    GuestError("read outside the card's ports", bar, offset);
    return 0xFFFF;
  }
  if (offset & 1) {
    GuestError("unaligned word read", bar, offset);
    offset &= ~1u;
  }
  if (bar == 0) {
    latch_address_ = -1;
    return ReadRegister(offset);
  }
  const int a = DpramAddress(offset);
  // The captured high word serves only the very next access. Reading 1024 captures 1026; a word
  // read of 1026 then returns the captured value and clears it, so a second read of 1026 goes to
  // memory. Other accepted accesses, including a page change, drop the capture.
  if (latch_address_ == a) {
    latch_address_ = -1;
    return latch_high_;
  }
  latch_address_ = -1;
  // Reading the low word of a status dword captures its high word, so that a value the DSP rewrites between
  // the host's two reads is never torn.
  if ((a % 4) == 0 && ((a >= 864 && a < 868) || (a >= 1024 && a < 1792))) {
    latch_address_ = a + 2;
    latch_high_ = dsp_.Memory().Read16(a + 2);
  }
  return dsp_.Memory().Read16(a);
}

std::uint8_t PciCard::PortRead8(int bar, std::uint32_t offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) return 0xFF;
  if (bar < 0 || bar > 1 || offset >= BarLength(bar)) {
    GuestError("read outside the card's ports", bar, offset);
    return 0xFF;
  }
  latch_address_ = -1;
  if (bar == 0) return static_cast<std::uint8_t>(ReadRegister(offset & ~1u) & 0xFF);
  return dsp_.Memory().Read8(DpramAddress(offset));
}

// Runs after the bytes are already in DPRAM, so the DSP sees the new contents when told. Either
// byte of the cause word acknowledges the interrupt; a write at or past the flag offset of a slot
// reports that slot's index.
void PciCard::HostWroteDpram(int a) {
  if (a == addr::kIntCause || a == addr::kIntCause + 1) {
    dsp_.HostAcknowledgedInterrupt();
  } else if (a < kSlotCount * kSlotSize && (a % kSlotSize) >= kSlotFlagOffset) {
    dsp_.HostWroteSlotFlag(a / kSlotSize);
  }
}

void PciCard::PortWrite16(int bar, std::uint32_t offset, std::uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) return;
  if (bar < 0 || bar > 1 || offset >= BarLength(bar)) {
    GuestError("write outside the card's ports ignored", bar, offset);
    return;
  }
  if (offset & 1) {
    GuestError("unaligned word write", bar, offset);
    offset &= ~1u;
  }
  latch_address_ = -1;
  if (bar == 0) {
    WriteRegister(offset, value);
  } else {
    const int a = DpramAddress(offset);
    dsp_.Memory().Write16(a, value);
    HostWroteDpram(a);
  }
  // The write may have changed the enable register, acknowledged a source or made the DSP raise
  // one, so the line is re-evaluated before the lock is released.
  UpdateLine();
}

void PciCard::PortWrite8(int bar, std::uint32_t offset, std::uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) return;
  if (bar < 0 || bar > 1 || offset >= BarLength(bar)) {
    GuestError("write outside the card's ports ignored", bar, offset);
    return;
  }
  latch_address_ = -1;
  if (bar == 0) {
    WriteRegister(offset & ~1u, value);
  } else {
    const int a = DpramAddress(offset);
    dsp_.Memory().Write8(a, value);
    HostWroteDpram(a);
  }
  UpdateLine();
}

void PciCard::AttachInterrupt(kernel::InterruptSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
  // Assuming a low line makes UpdateLine report an already asserted level to the new sink, which
  // would otherwise miss it.
  line_ = false;
  UpdateLine();
}

// Level-triggered: asserted while a source is pending and the enable register's low byte is not 0.
void PciCard::UpdateLine() {
  const bool pending = dsp_.InterruptPending() || second_pending_;
  const bool level = !removed_ && pending && (int_enable_ & 0xFF) != 0;
  // The sink hears only changes of level, not every evaluation.
  if (level == line_) return;
  line_ = level;
  if (sink_) sink_->SetLevel(level);
}

// Steps the DSP up to the DSP time that corresponds to clock time `now`, one period per lock so that host
// accesses interleave with the periods.
void PciCard::CatchUp(kernel::Nanoseconds now) {
  const double scale = config_.time_scale > 0 ? config_.time_scale : 1.0;
  // Bounds the work of one call; periods still due are left for the next one.
  for (int guard = 0; guard < 1'000'000; ++guard) {
    // The runner and a host read of the alive word may both catch up: the target is taken under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    // With a scale of 2, 3 ms of clock time since the start asks for 6 ms of DSP time. A caller
    // bringing an older time gets a target already passed and returns without stepping.
    const auto target =
        dsp_start_ + static_cast<kernel::Nanoseconds>(static_cast<double>(now - clock_start_) * scale);
    const kernel::Nanoseconds period = dsp_.PeriodNs();
    // A period runs only once it has fully elapsed.
    if (dsp_.DspTimeNs() + period > target) return;
    if (target - dsp_.DspTimeNs() > 1000 * period && !kernel::CurrentClock().IsVirtual()) {
      // Far behind real time (the process was stopped): drop the backlog instead of racing through it, so
      // that the next period is due now.
      dsp_start_ -= target - dsp_.DspTimeNs() - period;
      continue;
    }
    dsp_.Step();
    UpdateLine();
  }
}

void PciCard::StartRunner() {
  // A second start is a no-op. These two fields are not guarded by the card mutex, so starting and
  // stopping must not overlap.
  if (runner_token_ || gate_) return;
  kernel::Clock& clock = kernel::CurrentClock();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pairing the two start times makes clock time before this call count for nothing, and a
    // restart resumes from the DSP's current time.
    clock_start_ = clock.Now();
    dsp_start_ = dsp_.DspTimeNs();
  }
  if (auto* vclock = dynamic_cast<kernel::VirtualClock*>(&clock)) {
    vclock_ = vclock;
    gate_ = std::make_shared<Gate>();
    gate_->card = this;
    // The listener owns a share of the gate, so a copy the clock still holds finds a valid gate
    // even after the card is gone.
    std::shared_ptr<Gate> gate = gate_;
    listener_id_ = vclock->AddListener([gate](kernel::Nanoseconds now) {
      std::lock_guard<std::mutex> lock(gate->mutex);
      if (gate->card) gate->card->CatchUp(now);
    });
    return;
  }
  runner_token_ = RealTimeRunner::Instance().Add([this](kernel::Nanoseconds now) { CatchUp(now); },
                                                 config_.runner_wake_ns);
  // Set only after the start times are in place, since from here on host reads of the alive word
  // may catch up too.
  real_time_.store(true, std::memory_order_release);
}

// Does nothing when no runner is active. It must not be called from within the clock listener,
// which already holds the gate's mutex.
void PciCard::StopRunner() {
  if (gate_) {
    vclock_->RemoveListener(listener_id_);
    vclock_ = nullptr;
    std::shared_ptr<Gate> gate = std::move(gate_);  // keeps the gate's mutex alive while it is held
    // Waits for a listener call in progress; one that starts later finds a null card and returns.
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->card = nullptr;
  }
  if (runner_token_) {
    real_time_.store(false, std::memory_order_release);
    RealTimeRunner::Instance().Remove(runner_token_);
    runner_token_ = 0;
  }
}

}  // namespace ro730::card
