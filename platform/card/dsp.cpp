/*
 * Advances the card's DSP one period at a time and serves the ring of command slots that the host
 * fills in the dual-ported RAM. Step moves time, axes and bus, publishes the status words and then
 * lets MailboxPass serve the slot named by word 770; a flag write by the host starts the same pass
 * between periods. ServeSlot checks the seal, joins commands that span two slots and runs the
 * handler through Execute, after which the slot is completed, refused or left posted. Reset
 * abandons running work and starts the boot delay, at whose end PowerUpImage restores the
 * defaults.
 */
#include "platform/card/dsp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/card/commands.h"
#include "platform/card/seal.h"

namespace ro730::card {
namespace {

constexpr std::uint16_t kFlagFree = 0;
constexpr std::uint16_t kFlagReserved = 0x8002;
// A slot with this flag skips the seal comparison. Together with code 0x1000 it also skips the
// per-period and latency waits, so it can be answered within the host's own flag write.
constexpr std::uint16_t kFlagUnchecked = 1;
constexpr std::uint16_t kNopSealOverCode = 0x0F3E;
constexpr std::int64_t kAliveStepNs = 250'000;

// First halves are the odd codes of the range, and each pairs with the code one higher: 0x1093
// needs 0x1094 in the next slot.
bool IsFirstHalf(std::uint16_t code) { return code >= 0x1091 && code <= 0x109D && (code & 1); }
bool IsSecondHalf(std::uint16_t code) { return code >= 0x1092 && code <= 0x109E && !(code & 1); }
bool IsPathRecord(std::uint16_t code) { return code >= 0x10D7 && code <= 0x10D9; }
bool AllZero(const std::array<std::uint16_t, 14>& w) {
  return std::all_of(w.begin(), w.end(), [](std::uint16_t v) { return v == 0; });
}

float FloatOf(std::uint16_t lo, std::uint16_t hi) {
  std::uint32_t raw = lo | (static_cast<std::uint32_t>(hi) << 16);
  float f;
  std::memcpy(&f, &raw, sizeof f);
  return f;
}

}  // namespace

// The value spans words i and i + 1, low word first, so the highest usable i is 12.
float Command::F(int i) const { return FloatOf(p[i], p[i + 1]); }
std::int32_t Command::I(int i) const {
  return static_cast<std::int32_t>(p[i] | (static_cast<std::uint32_t>(p[i + 1]) << 16));
}
float Command::QF(int i) const { return FloatOf(q[i], q[i + 1]); }

Dsp::Dsp(const CardConfig& config)
    : config_(config), flash_(config.flash_path, config.dsp_version, config.fpga_version) {
  config_.axis_count = std::clamp(config_.axis_count, 1, kAxes);
  faults_.dsp_not_ready = config.dsp_not_ready;
  faults_.alive_frozen = config.alive_frozen;
  faults_.mailbox_latency_ns = config.mailbox_latency_ns;
  faults_.flash_failure = config.flash_failure;
  input_present_ = config.input_modules;
  output_present_ = config.output_modules;
  for (int a = 0; a < kAxes; ++a) {
    axes_[a].mech = config_.axes[a];
    axes_[a].x = config_.axes[a].initial_position;
  }
  if (!flash_.LoadProblem().empty()) std::fprintf(stderr, "ro730 card: %s\n", flash_.LoadProblem().c_str());
  // Runs last because it derives the counter offsets from the axis positions and mechanics set
  // above and takes the versions and bus speed from the loaded flash.
  PowerUpImage();
}

const DataBuffer* Dsp::Buffer(int type, int axis) const {
  const auto it = buffers_.find({type, axis});
  return it == buffers_.end() ? nullptr : &it->second;
}

void Dsp::SaveFlash() {
  std::string error;
  if (flash_.Save(&error)) {
    flash_save_problem_.clear();
    return;
  }
  // A repeated failure with the same text is printed once. A successful save clears the remembered
  // text, so the same failure is printed again if it returns later.
  if (error != flash_save_problem_) std::fprintf(stderr, "ro730 card: flash not saved: %s\n", error.c_str());
  flash_save_problem_ = error;
}

// Records the work and returns at once; ServeSlot calls finish from a later periodic pass once
// done_at is reached. A zero or negative duration is due at the next Step outside booting. There
// is a single long_ record, so a second call would replace work still in progress.
void Dsp::StartLongWork(const Command& cmd, std::int64_t duration_ns, bool programming,
                        std::function<int()> finish) {
  long_.slot = cmd.slot;
  long_.cmd = cmd;
  long_.started_at = dsp_time_ns_;
  long_.done_at = dsp_time_ns_ + std::max<std::int64_t>(duration_ns, 0);
  long_.programming = programming;
  long_.finish = std::move(finish);
}

// The defaults of a fresh boot: configuration, groups, counters. Plants keep their mechanical positions;
// the ring and 770 are left alone.
void Dsp::PowerUpImage() {
  // The clear below covers 768 to 2047 and so includes 770; saving the word keeps the host and the
  // DSP on the same slot across a boot.
  const std::uint16_t current_slot = mem_.Read16(addr::kCurrentSlot);
  mem_.Clear(768, addr::kStatusEnd);
  mem_.Write16(addr::kCurrentSlot, current_slot);
  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    const AxisConfig mech = ax.mech;
    const AxisInputs inputs = ax.inputs;  // the machine's signals do not change with the DSP
    const double x = ax.x;
    ax = AxisState{};
    ax.mech = mech;
    ax.inputs = inputs;
    ax.x = x;
    ax.c = ax.c_prev = x;  // the command starts where the machine stands; counters restart at 0
    ax.cmd_offset = -x;
    // The encoder offset is rounded like the position in LatchAt, so a latch at standstill gives
    // exactly 0: at x = 12.4 the offset is -12 and round(12.4) - 12 = 0.
    ax.enc_offset = -std::round(x);
    ax.pos_offset = -x;
    ax.mech_param = {mech.max_speed, 0.0f, 10000.0f, 10.0f, 0.0f};
    ax.ctrl_param = {1.0f, 0.004f, 0.0001f, 0.002f, 0, 0, 0, 0, 0, 0};
    ax.group = a < config_.axis_count ? a : -1;
  }
  for (int g = 0; g < kAxes; ++g) {
    groups_[g] = GroupState{};
    if (g < config_.axis_count) groups_[g].members = {g};
  }
  int_factor_ = 0;
  last_segment_group_ = -1;
  // Bit 0x40 enables the cause 0 reports of refusals, unmatched halves and stopped groups, so they
  // are on from boot.
  system_mask_ = 0x40;
  servo_period_ = 100;
  ctrl_mult_ = 1;
  last_code_ = last_refusal_ = executed_ = 0;
  general_outputs_ = 0;
  output_image_ = {};
  const FlashInfo info = flash_.Info();
  bus_speed_ = static_cast<std::uint16_t>(info.bus_speed & 1);
  dsp_version_ = static_cast<std::uint16_t>(info.dsp_version);
  fpga_version_ = static_cast<std::uint16_t>(info.fpga_version);
  dsp_state_ = 1;
  flash_state_ = 0;
  flash_progress_ = 0;
  buffer_bytes_shown_ = 0;
  buffers_.clear();
  long_ = LongWork{};
  module_outputs_ = {};
  mpg_configured_ = false;
  mpg_gain_code_ = mpg_axis_code_ = mpg_axis_mask_ = 0;
  mpg_gain_ = 1;
  hand_wheel_ = 0;
  int_factor_suspended_ = false;
  period_counter_ = config_.period_counter_start;
  ticks_in_period_ = 0;
  boot_time_ns_ = dsp_time_ns_;
  publications_ = 0;
  BusCycle();
  Publish();
}

void Dsp::Reset() {
  for (int g = 0; g < kAxes; ++g) {
    groups_[g].motion = GroupMotion{};
    groups_[g].held = false;
  }
  irq_queue_.clear();
  irq_pending_ = false;
  mem_.Clear(addr::kIntDetail, addr::kIntCause + 2);
  for (int s = 0; s < kSlotCount; ++s) {
    const std::uint16_t f = mem_.Read16(SlotFlagAddr(s));
    // Posted and refused slots are freed, while reserved ones keep their flag. Word 770 is not
    // moved, so service resumes at the same slot after the boot.
    if (f != kFlagFree && f != kFlagReserved) mem_.Write16(SlotFlagAddr(s), kFlagFree);
  }
  booting_ = true;
  long_ = LongWork{};
  buffers_.clear();
  for (AxisState& ax : axes_) {
    ax.stream_type = 0;
    ax.stream_left = 0;
    ax.stream_ticks = 0;
    ax.direct_left = 0;
    ax.direct_ticks = 0;
    ax.latch_fifo.clear();
    ax.mpg_pending = 0;
  }
  for (GroupState& grp : groups_) grp.path.clear();
  boot_left_ns_ = config_.boot_time_ns;
}

void Dsp::FinishBoot() {
  booting_ = false;
  PowerUpImage();
}

void Dsp::Step() {
  const std::int64_t period = PeriodNs();
  dsp_time_ns_ += period;
  if (booting_) {
    // A negative boot time set by Reset never counts down, so the card stays booting. Otherwise
    // the boot ends on the step that uses up the rest: 250 ns left with a 100 ns period ends on
    // the third step.
    if (boot_left_ns_ >= 0) {
      boot_left_ns_ -= period;
      if (boot_left_ns_ <= 0) FinishBoot();
    }
    return;
  }
  period_started_ = false;
  // A control period lasts ctrl_mult_ steps, at least one. With a multiplier of 4, period_started_
  // is true on every fourth step.
  if (++ticks_in_period_ >= std::max<int>(ctrl_mult_, 1)) {
    ticks_in_period_ = 0;
    ++period_counter_;
    period_started_ = true;
  }
  if (long_.slot >= 0 && long_.programming) {
    // The minimum of 1 avoids a division by zero for work without duration, and the clamp holds
    // overdue work at 100. With 2 ms done of 8 ms the progress is 25.
    const std::int64_t total = std::max<std::int64_t>(long_.done_at - long_.started_at, 1);
    const std::int64_t done = std::clamp<std::int64_t>(dsp_time_ns_ - long_.started_at, 0, total);
    flash_progress_ = static_cast<std::uint16_t>(done * 100 / total);
  }
  if (!faults_.alive_frozen) {
    // Adds one count per 250 us but at least one per step, so short periods still show life: 1 ms
    // adds 4, 100 us adds 1. The 16-bit word wraps to 0.
    alive_ = static_cast<std::uint16_t>(alive_ + std::max<std::int64_t>(1, period / kAliveStepNs));
  }
  TickAxes();
  BusCycle();
  PathWaitTick();
  // Input events: an enabled general input 0..10 that turns on raises cause 2.
  const std::uint16_t on = static_cast<std::uint16_t>(~global_inputs_ & 0x07FF);
  // Takes the inputs that are on now, were off at the last step and are enabled. From 0x001 to
  // 0x005 with mask 0x004 this gives 0x004. The stored state is updated even while reporting is
  // suspended, so an edge from that time is not reported afterwards.
  const std::uint16_t rising = static_cast<std::uint16_t>(on & ~inputs_on_ & int_factor_);
  inputs_on_ = on;
  if (rising && !int_factor_suspended_) RaiseInterrupt({2, {0x0002, rising, on, 0, 0, 0}});
  Publish();
  RaiseNext();
  WatchdogCheck();
  MailboxPass(false);
}

void Dsp::HostWroteSlotFlag(int) { MailboxPass(true); }

void Dsp::HostAcknowledgedInterrupt() { irq_pending_ = false; }

// One interrupt is shown at a time. The detail words are written before the cause, so a cause
// never appears with the details of an earlier event. While one is pending, up to sixteen wait in
// the queue; beyond that a new one is only counted as dropped.
void Dsp::RaiseInterrupt(const Interrupt& irq) {
  if (!irq_pending_ && irq_queue_.empty()) {
    for (int i = 0; i < 6; ++i) mem_.Write16(addr::kIntDetail + 2 * i, irq.detail[i]);
    mem_.Write16(addr::kIntCause, static_cast<std::uint16_t>(irq.cause));
    irq_pending_ = true;
    return;
  }
  if (irq_queue_.size() >= 16) {
    ++dropped_irqs_;
    return;
  }
  irq_queue_.push_back(irq);
}

void Dsp::RaiseNext() {
  if (irq_pending_ || irq_queue_.empty()) return;
  Interrupt irq = irq_queue_.front();
  irq_queue_.pop_front();
  RaiseInterrupt(irq);
}

void Dsp::WatchdogCheck() {
  if (config_.watchdog_ns <= 0) return;
  const int p = mem_.Read16(addr::kCurrentSlot) % kSlotCount;
  const std::uint16_t f = mem_.Read16(SlotFlagAddr(p));
  // A set top bit marks a refusal, except in the reserved value. After the timeout the flag is
  // freed but 770 stays, so the next command is expected in this same slot.
  if ((f & 0x8000) && f != kFlagReserved && dsp_time_ns_ - refused_at_[p] > config_.watchdog_ns) {
    mem_.Write16(SlotFlagAddr(p), kFlagFree);
  }
}

void Dsp::MailboxPass(bool from_write) {
  if (booting_ || faults_.mailbox_frozen) return;
  bool stop = false;
  if (faults_.pass_free_slots > 0) {
    // Misbehaving firmware: 770 moves over a free slot.
    const int p = mem_.Read16(addr::kCurrentSlot) % kSlotCount;
    if (mem_.Read16(SlotFlagAddr(p)) == kFlagFree) {
      --faults_.pass_free_slots;
      mem_.Write16(addr::kCurrentSlot, static_cast<std::uint16_t>((p + 1) % kSlotCount));
    }
  }
  // Each turn either stops or frees a slot, so a pass ends after one round of the ring at most.
  for (int turn = 0; turn < 2 * kSlotCount && !stop; ++turn) {
    ServeSlot(mem_.Read16(addr::kCurrentSlot) % kSlotCount, from_write, &stop);
  }
}

void Dsp::ServeSlot(int p, bool from_write, bool* stop) {
  *stop = true;
  // Work is finished only from a periodic pass, never from inside a host write.
  if (long_.slot == p) {
    // A long command keeps its slot posted while the work runs; the ring waits behind it.
    if (from_write || dsp_time_ns_ < long_.done_at) return;
    // Moving the work out first keeps the finish function alive while it runs, even if it clears
    // long_ itself, as Reset does.
    LongWork work = std::move(long_);
    long_ = LongWork{};
    const int rc = work.finish ? work.finish() : result::kOk;
    if (rc < 0) {
      Publish();
      Refuse(p, work.cmd, rc);
      return;
    }
    Publish();
    Complete(p, -1);
    *stop = false;
    return;
  }
  const std::uint16_t f = mem_.Read16(SlotFlagAddr(p));
  // A free or reserved slot has nothing to run, and a refused one blocks the ring until its flag
  // changes.
  if (f == kFlagFree || f == kFlagReserved || (f & 0x8000)) return;
  Command cmd;
  cmd.slot = p;
  cmd.code = mem_.Read16(SlotAddr(p));
  for (int i = 0; i < 14; ++i) cmd.p[i] = mem_.Read16(SlotWordAddr(p, i));
  const bool unchecked_nop = f == kFlagUnchecked && cmd.code == 0x1000;
  if (faults_.alter_next_word && !unchecked_nop) {
    // A word changes between the host's seal and the DSP's read.
    faults_.alter_next_word = false;
    cmd.p[13] = static_cast<std::uint16_t>(cmd.p[13] ^ 0x4000);
    mem_.Write16(SlotWordAddr(p, 13), cmd.p[13]);
  }

  if (!unchecked_nop) {
    if (from_write && config_.mailbox_service == MailboxService::kPerPeriod) return;
    if (faults_.mailbox_latency_ns > 0) {
      // The delay counts from the first pass that sees this flag value, and a different value
      // restarts it. A flag seen at 1.0 ms with 0.3 ms latency is served by the first periodic
      // pass at or after 1.3 ms.
      if (seen_flag_[p] != f) {
        seen_flag_[p] = f;
        seen_at_[p] = dsp_time_ns_;
      }
      if (from_write || dsp_time_ns_ - seen_at_[p] < faults_.mailbox_latency_ns) return;
    }
  } else if (faults_.loopback_ignored) {
    return;
  }

  auto seal_ok = [&](std::uint16_t flag, std::uint16_t code, const std::array<std::uint16_t, 14>& w) {
    if (flag == kFlagUnchecked || !config_.check_seal) return true;
    return flag == SealOf(code, w.data(), 14) || (code == 0x1000 && flag == kNopSealOverCode);
  };
  bool ok = seal_ok(f, cmd.code, cmd.p);
  if (faults_.corrupt_next_seal && !unchecked_nop) {
    faults_.corrupt_next_seal = false;
    ok = false;
  }
  if (!ok) {
    Refuse(p, cmd, result::kCrcError);
    return;
  }

  const int next = (p + 1) % kSlotCount;
  if (IsSecondHalf(cmd.code)) {
    // An orphan second half: consumed without effect so that the ring never stalls on it.
    Complete(p, -1);
    if (system_mask_ & 0x40) RaiseInterrupt({0, {static_cast<std::uint16_t>(result::kMultiBlock),
                                                  static_cast<std::uint16_t>(p), cmd.code, 0xFFFF, 0, 0}});
    *stop = false;
    return;
  }
  if (IsFirstHalf(cmd.code)) {
    const std::uint16_t f2 = mem_.Read16(SlotFlagAddr(next));
    // Nothing is consumed here: the first half stays posted and each later pass looks again until
    // the next slot is filled.
    if (f2 == kFlagFree || f2 == kFlagReserved) return;  // wait for the second half
    cmd.code2 = mem_.Read16(SlotAddr(next));
    for (int i = 0; i < 14; ++i) cmd.q[i] = mem_.Read16(SlotWordAddr(next, i));
    if (!(f2 & 0x8000) && cmd.code2 == cmd.code + 1) {
      if (!seal_ok(f2, cmd.code2, cmd.q)) {
        Refuse(p, cmd, result::kCrcError);
        return;
      }
      cmd.slot2 = next;
    } else if (!(f2 & 0x8000) && cmd.code == 0x1091 && IsPathRecord(cmd.code2) && AllZero(cmd.p)) {
      // A path pair: the marker carries no move; the record is the command.
      if (!seal_ok(f2, cmd.code2, cmd.q)) {
        Refuse(p, cmd, result::kCrcError);
        return;
      }
      // The record takes over as the command but keeps both slots. A refusal is then flagged on
      // the first slot, where 770 stands, and Complete frees the two together.
      Command record;
      record.slot = p;
      record.code = cmd.code2;
      record.p = cmd.q;
      record.slot2 = next;
      cmd = record;
    } else {
      // Unmatched first half: consumed, reported, and the successor is taken on its own.
      Complete(p, -1);
      if (system_mask_ & 0x40) RaiseInterrupt({0, {static_cast<std::uint16_t>(result::kMultiBlock),
                                                    static_cast<std::uint16_t>(p), cmd.code, cmd.p[0], 0, 0}});
      *stop = false;
      return;
    }
  }

  // A positive count refuses that many commands, and a negative one refuses without end. Without a
  // refuse_code every command that gets this far matches.
  if (faults_.refuse_count != 0 && (!faults_.refuse_code || *faults_.refuse_code == cmd.code)) {
    if (faults_.refuse_count > 0) --faults_.refuse_count;
    Refuse(p, cmd, static_cast<std::int16_t>(faults_.refuse_result));
    return;
  }

  const int rc = Execute(cmd);
  if (rc < 0) {
    Refuse(p, cmd, rc);
    return;
  }
  if (rc == result::kKeepPosted) return;  // tried again at the next pass
  // The handler must have called StartLongWork for this slot. Otherwise long_.slot would not match
  // and the next pass would execute the still posted command again.
  if (rc == result::kLongCommand) {
    last_code_ = cmd.code;
    trace_.push_back({p, cmd.code, 0});
    Publish();  // the work's state words show at once; the slot stays posted
    return;
  }
  if (unchecked_nop && faults_.loopback_corrupts) {
    mem_.Write16(SlotWordAddr(p, 0), static_cast<std::uint16_t>(cmd.p[0] ^ 0x0100));
  }
  last_code_ = cmd.code;
  ++executed_;
  trace_.push_back({p, cmd.code, 0});
  // Trimming half at a time avoids shifting the list on every command: at 4097 entries the oldest
  // 2048 go and 2049 remain.
  if (trace_.size() > 4096) trace_.erase(trace_.begin(), trace_.begin() + 2048);
  Publish();  // everything the command changed is in place before its flag clears
  Complete(p, cmd.slot2);
  if (faults_.stale_next_answer) {
    faults_.stale_next_answer = false;
    for (int i = 0; i < 14; ++i) mem_.Write16(SlotWordAddr(p, i), 0xDEAD);
  }
  *stop = false;
}

// 770 moves past the last slot used before any flag is cleared, so that a host walking the ring never
// sees a freed slot with 770 still on it.
void Dsp::Complete(int slot, int slot2) {
  // A pair in slots 22 and 23 moves 770 on to 0.
  const int last = slot2 >= 0 ? slot2 : slot;
  // Forgetting the flag makes a later command with the same flag value in this slot wait out its
  // own latency.
  seen_flag_[slot] = 0;
  mem_.Write16(addr::kLastCode, last_code_);
  mem_.Write16(addr::kExecutedCount, executed_);
  mem_.Write16(addr::kCurrentSlot, static_cast<std::uint16_t>((last + 1) % kSlotCount));
  mem_.Write16(SlotFlagAddr(slot), kFlagFree);
  if (slot2 >= 0) mem_.Write16(SlotFlagAddr(slot2), kFlagFree);
}

void Dsp::Refuse(int slot, const Command& cmd, int code) {
  // The low 16 bits of the negative result become the flag, so -2003 is stored as 0xF82D. Word 770
  // does not move: the ring waits on the refused slot. The status words are written before the
  // flag, so they are in place when the host sees the refusal.
  const std::uint16_t flag = static_cast<std::uint16_t>(code & 0xFFFF);
  last_code_ = cmd.code;
  last_refusal_ = flag;
  mem_.Write16(addr::kLastCode, last_code_);
  mem_.Write16(addr::kLastRefusal, last_refusal_);
  refused_at_[slot] = dsp_time_ns_;
  seen_flag_[slot] = 0;
  trace_.push_back({slot, cmd.code, code});
  mem_.Write16(SlotFlagAddr(slot), flag);
  // A refusal with -2003 is not reported: its flag value 0xF82D would read as a NOP request.
  if ((system_mask_ & 0x40) && code != result::kUnknownCommand) {
    const CommandEntry* entry = FindCommand(cmd.code);
    const std::uint16_t axis = entry && entry->axis_word ? cmd.p[0] : 0xFFFF;
    RaiseInterrupt({0, {flag, static_cast<std::uint16_t>(slot), cmd.code, axis, 0, 0}});
  }
}

int Dsp::Execute(Command& cmd) {
  const CommandEntry* entry = FindCommand(cmd.code);
  if (!entry) return result::kUnknownCommand;
  // P0 is unsigned, so an upper bound is enough. Handlers with axis_word can index the axes with
  // it directly.
  if (entry->axis_word && cmd.p[0] >= config_.axis_count) return result::kNotAllowed;
  return entry->run(*this, cmd);
}

void Dsp::LatchEdge(int axis) {
  if (axis < 0 || axis >= kAxes) return;
  LatchAt(axis, axes_[axis].x);
}

void Dsp::LatchAt(int axis, double x) {
  AxisState& ax = axes_[axis];
  if (!(ax.latch_word & 1)) return;
  double enc = std::round(x) + ax.enc_offset;
  // On a ring axis the count is brought into 0 to ring_length - 1. fmod keeps the sign, hence the
  // correction: -100 on a ring of 3600 becomes 3500.
  if (ax.ring_length >= 2) {
    enc = std::fmod(enc, static_cast<double>(ax.ring_length));
    if (enc < 0) enc += ax.ring_length;
  }
  ax.latched = static_cast<std::int32_t>(enc);
  ax.latch_fifo.push_back(ax.latched);
  // Stays -1 unless a stream value is running on the axis at the moment of the latch.
  ax.latch_stream_index = -1;
  if (ax.stream_type) {
    const DataBuffer* b = Buffer(ax.stream_type, axis);
    if (b && b->current >= 0) ax.latch_stream_index = b->current;
  }
  // Keeps the five newest latches; the oldest is discarded.
  if (ax.latch_fifo.size() > 5) ax.latch_fifo.pop_front();
}

void Dsp::RequestNop() {
  const int p = mem_.Read16(addr::kCurrentSlot) % kSlotCount;
  // Unlike a refusal report, this does not depend on mask bit 0x40. The flag and code of the
  // current slot go along as details.
  RaiseInterrupt({0, {0xF82D, static_cast<std::uint16_t>(p), mem_.Read16(SlotFlagAddr(p)), mem_.Read16(SlotAddr(p)),
                      0, 0}});
}

void Dsp::InjectGroupEvent(int g, std::uint8_t reason) {
  if (g < 0 || g >= kAxes) return;
  groups_[g].status1 = static_cast<std::uint16_t>(groups_[g].status1 | 1);
  // The reason goes into the high byte beside bit 0: reason 3 gives 0x0301. The status is
  // published before the interrupt is raised, so the host finds it when it reacts.
  groups_[g].status2 = static_cast<std::uint16_t>(1 | (reason << 8));
  Publish();
  RaiseInterrupt({1, {0x0001, static_cast<std::uint16_t>(1u << g), reason, 0, 0, 0}});
}

void Dsp::HandWheel(int pulses) {
  // The counter follows the wheel even when bit 15 of the inputs stops the pulses from reaching
  // the axes. It wraps at 16 bits in both directions.
  hand_wheel_ = static_cast<std::uint16_t>(hand_wheel_ + pulses);
  if (global_inputs_ & 0x8000) return;
  const double gain = mpg_gain_code_ == 0 ? mpg_gain_ : 1.0;
  int lowest = -1;
  for (int a = 0; a < kAxes; ++a) {
    if ((axes_[a].mpg_word & 1) && lowest < 0) lowest = a;
  }
  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    if (!(ax.mpg_word & 1)) continue;
    // Axis code 0 selects by mask, 2 takes the lowest enabled axis and any other code takes every
    // enabled axis. Pulses accumulate: 5 pulses with gain 10 and ratio 0.5 add 25 to mpg_pending.
    const bool selected = mpg_axis_code_ == 0 ? ((mpg_axis_mask_ >> a) & 1) != 0
                          : mpg_axis_code_ == 2 ? a == lowest
                                                : true;
    if (selected) ax.mpg_pending += pulses * gain * ax.mpg_ratio;
  }
}

void Dsp::DissolveGroup(int g, bool report) {
  // Must come before the members are cleared, because stopping walks the member list to end
  // streams and reset axis states.
  StopGroupNow(g, report);
  for (int a : groups_[g].members) axes_[a].group = -1;
  groups_[g].members.clear();
  groups_[g].held = false;
}

void Dsp::StopGroupNow(int g, bool report) {
  GroupMotion& m = groups_[g].motion;
  bool streaming = false;
  for (int a : groups_[g].members) {
    if (axes_[a].stream_type) {
      streaming = true;
      EndStream(a);
    }
  }
  // An idle group returns here, so it raises no report. Streams count as activity even without a
  // group motion.
  if (!m.active && !streaming) return;
  m = GroupMotion{};
  for (int a : groups_[g].members) axes_[a].state_code = 0;
  if (report && (system_mask_ & 0x40)) {
    RaiseInterrupt({0, {static_cast<std::uint16_t>(result::kGroupInUse), 0, 0, static_cast<std::uint16_t>(g),
                        0, 0}});
  }
}

}  // namespace ro730::card
