// The DSP's servo tick: safety rules, profile generators, servo loop and plant, then the status area.
#include <algorithm>
#include <cmath>

#include "platform/card/dsp.h"

namespace ro730::card {
namespace {

// Carries out one servo period for the axes, then copies the resulting state into mem_ for the
// host. In TickAxes the conveyor, group motions, hand wheel, direct values and streams first
// settle the command c of each axis. The servo loop then drives the actual position x towards c.
// Signals are worked out from x, so a limit reached in one tick acts on the motion in the next.
// The latch and compare checks look at the step just made, and Publish derives the group state
// codes before the axis words that depend on them.
constexpr int kSigPlusLimit = 0, kSigMinusLimit = 1, kSigHome = 2, kSigNearHome = 3, kSigAlarm = 4,
              kSigInPosition = 5, kSigServoReady = 6, kSigSpare7 = 7, kSigSpare9 = 9;

// Builds a mask in which bit n means signal n is active, whatever its electrical level. The limit
// and home windows follow the actual position x, not the command. The 100 and 3000 pulse half
// widths match those in dsp_homing.cpp, so change them together or the shown home signals no
// longer agree with the search. Callers that pass moving as true never get the computed
// in-position bit.
std::uint16_t ActiveSignals(const AxisState& ax, bool moving) {
  std::uint16_t active = 0;
  auto set = [&](int bit, bool on) {
    if (on) active = static_cast<std::uint16_t>(active | (1u << bit));
  };
  set(kSigPlusLimit, ax.x >= ax.mech.plus_limit_position);
  set(kSigMinusLimit, ax.x <= ax.mech.minus_limit_position);
  set(kSigHome, std::fabs(ax.x - ax.mech.home_position) <= 100.0);
  set(kSigNearHome, std::fabs(ax.x - ax.mech.home_position) <= 3000.0);
  set(kSigAlarm, ax.inputs.alarm || ax.alarm_latched);
  set(kSigInPosition, !moving && std::fabs(ax.c - ax.x) <= ax.mech_param[3]);
  set(kSigServoReady, ax.inputs.servo_ready);
  set(kSigSpare7, ax.inputs.spare7);
  set(kSigSpare9, ax.inputs.spare9);
  // A forced raw level is active when it equals the signal's logic bit.
  const std::uint16_t raw_active = static_cast<std::uint16_t>(~(ax.inputs.raw_levels ^ ax.input_logic));
  // Bits in raw_mask come from the forced levels, the others from the state above. With mask bit 0
  // set and both raw level and logic bit 0, the plus limit counts as active wherever the axis
  // stands.
  active = static_cast<std::uint16_t>((active & ~ax.inputs.raw_mask) | (raw_active & ax.inputs.raw_mask));
  return active;
}

}  // namespace

// I/O status word: each signal's level is its logic bit when active and the inverse when not.
std::uint16_t IoStatusWord(const AxisState& ax, bool moving) {
  const std::uint16_t active = ActiveSignals(ax, moving);
  // The inverted XOR gives 1 where activity and logic bit agree: active with logic 0 reads 0,
  // inactive with logic 0 reads 1. The mask keeps the ten signal bits 0 to 9.
  const std::uint16_t levels = static_cast<std::uint16_t>(~(active ^ ax.input_logic) & 0x03FF);
  // Output bits 12 to 14 share the word with the signals; bits 10, 11 and 15 read 0.
  return static_cast<std::uint16_t>(levels | (ax.outputs & 0x7000));
}

// Defined in dsp_homing.cpp and declared here by hand, so both signatures must stay the same.
bool IndexCrossed(double a, double b, double home, double pitch, double* at);

namespace {

// Adds a blending tail's way still to go to its members' commands; advances it first by dt when dt > 0 and
// drops it once it has ended.
void ApplyTail(std::array<AxisState, kAxes>& axes, GroupMotion& m, double dt) {
  if (!m.tail) return;
  GroupMotion& t = *m.tail;
  // With dt 0 the tail stays where it is and only its remaining way is added.
  const bool going = dt > 0 ? t.profile.Advance(dt) : !t.profile.Done();
  for (std::size_t i = 0; i < m.axes.size() && i < t.axes.size(); ++i) {
    // The position minus the end point is the way still missing, with its sign reversed: a tail at
    // 960 heading for 1000 adds -40. Because this adds to c, the caller must have written a fresh
    // c in the same tick, or the share would pile up.
    axes[m.axes[i]].c += t.MemberPosition(i, t.s_offset + t.profile.Position()) - t.end[i];
  }
  // Dropped only after its last share has been added.
  if (!going) m.tail.reset();
}

// Length of the path segment a queued line command would run from `from`'s end; other segments count as
// long, so that only the running segment bounds the blending.
double NextSegmentLength(const Command& c, const GroupMotion& from, const std::array<AxisState, kAxes>& axes) {
  // A length of 1e300 never wins the minimum taken in MaybeBlend.
  if (c.code != 0x1095 && c.code != 0x1091) return 1e300;
  double len2 = 0;
  for (std::size_t i = 0; i < from.axes.size(); ++i) {
    // The first member's value sits in the command itself, the further ones in every second float
    // of the second half: member 1 at 0, member 2 at 2.
    const double v = i == 0 ? c.F(12) : c.QF(2 * static_cast<int>(i - 1));
    // 0x1095 carries distances. 0x1091 carries targets on the command counter, so the offset is
    // taken off before the end point: target 5000 with offset -1000 lies at 6000, which is 500
    // away from an end at 5500.
    const double d = c.code == 0x1095 ? v : v - axes[from.axes[i]].cmd_offset - from.end[i];
    len2 += d * d;
  }
  return std::sqrt(len2);
}

// Accepts the odd codes only: 0x1091, 0x1093 and so on up to 0x109D.
bool IsMoveFirstHalf(std::uint16_t code) { return code >= 0x1091 && code <= 0x109D && (code & 1); }

}  // namespace

// Rounds the corner to the next path segment: when no more than the blending length L of the group's lead
// axis (at most half of the shorter segment) remains, the next segment starts from this one's end point and
// the rest of this one runs on superposed.
void Dsp::MaybeBlend(int g) {
  GroupState& grp = groups_[g];
  GroupMotion& m = grp.motion;
  // A held, stopping or aborted motion must not pull in the next segment, and an open-ended one
  // has no end point to round. Only one tail can exist, so a new corner waits until the previous
  // tail has run out.
  if (grp.held || grp.aborted || m.stopping || m.holding || m.pending || m.tail || m.request.open_ended) return;
  if (m.code != motion_code::kLine && m.code != motion_code::kArc && m.code != motion_code::kHelix) return;
  if (grp.path.empty() || !IsMoveFirstHalf(grp.path.front().code)) return;
  // The group number is also the index of its lead axis.
  double length = axes_[g].blending;
  length = std::min(length, 0.5 * m.path_length);
  // With blending 400, this path 1000 and the next 300 long, the limit is min(400, 500, 150) =
  // 150, so one segment's blends at its two ends cannot overlap.
  length = std::min(length, 0.5 * NextSegmentLength(grp.path.front(), m, axes_));
  if (length < 1 || m.profile.Remaining() > length) return;
  auto old = std::make_shared<GroupMotion>(std::move(m));
  // The slot must be inactive before PathNext runs, since the active flag afterwards tells whether
  // a new motion was started.
  m = GroupMotion{};
  std::vector<double> now;
  for (std::size_t i = 0; i < old->axes.size(); ++i) {
    now.push_back(axes_[old->axes[i]].c);
    // The commands are put on the corner so that the next segment starts from there; the real ones
    // are kept in now for the way back.
    axes_[old->axes[i]].c = old->end[i];
  }
  PathNext(g);
  GroupMotion& next = grp.motion;
  if (!next.active || next.pending || next.axes != old->axes) {
    // The next item did not start a motion: this segment runs to its end as before.
    if (!next.active) {
      // Takes the hand-over back, for instance when Execute refused the command and PathNext
      // aborted the path. Without restoring the commands the axes would jump to the corner.
      grp.motion = std::move(*old);
      for (std::size_t i = 0; i < now.size(); ++i) axes_[grp.motion.axes[i]].c = now[i];
    }
    return;
  }
  next.tail = std::move(old);
  // Adds the missing way without advancing, which brings the commands from the corner back to
  // where this tick had put them, so nothing jumps.
  ApplyTail(axes_, next, 0);
}

// dsp_path.cpp declares this itself and passes plain numbers, such as 5 for in position, so the
// signal numbering must not change.
bool SignalActive(const AxisState& ax, int signal, bool moving) {
  return (ActiveSignals(ax, moving) >> signal) & 1;
}

// Order matters here: whatever changes c has to run before the servo loop, which takes c minus
// c_prev as the command step of this tick.
void Dsp::TickAxes() {
  const double dt = static_cast<double>(PeriodNs()) * 1e-9;
  const bool estop = (global_inputs_ & 0x8000) != 0;
  // Shifts the start and end of running motions first, so the positions computed from them below
  // already contain this tick's conveyor step.
  FollowTick(dt);
  for (int g = 0; g < kAxes; ++g) {
    GroupState& grp = groups_[g];
    GroupMotion& m = grp.motion;
    if (!m.active || m.pending) continue;
    if (m.code == motion_code::kHoming) {
      if (estop) {
        // Homing is dropped without touching homing_step or the counter offsets.
        m = GroupMotion{};
        continue;
      }
      HomingTick(g);
      // HomingTick clears the motion when a second limit is met.
      if (!m.active) continue;
    }
    // Safety: emergency stop, alarm and servo ready stop at once; a limit in the direction of travel stops
    // at once (enable word 1) or decelerating.
    bool stop_now = estop;
    bool stop_decel = false;
    // The reason collects bits: 0x02 emergency stop, 0x04 limit, 0x08 alarm, 0x10 servo not ready.
    // AbortPath shows it in the high byte of status2, so limit plus alarm gives 0x0C01.
    std::uint8_t reason = estop ? 0x02 : 0;
    for (std::size_t i = 0; i < m.axes.size(); ++i) {
      AxisState& ax = axes_[m.axes[i]];
      const std::uint16_t active = ActiveSignals(ax, true);
      if (ax.softlimit_mode != 0) {
        // Software limits: the source may not pass them; motion away from a reached limit is allowed.
        const double dir = m.curved ? ax.c - ax.c_prev : m.unit[i];
        // Source 2 checks the encoder count, any other source the command counter.
        const double value = ax.softlimit_source == 2 ? std::round(ax.x) + ax.enc_offset : ax.c + ax.cmd_offset;
        // Bit 0 marks the plus limit and bit 1 the minus limit. Publish shows this value, which is
        // refreshed only while a motion runs with the software limits switched on.
        ax.softlimit_reached = static_cast<std::uint16_t>((value >= ax.softlimit_plus ? 1 : 0) |
                                                          (value <= ax.softlimit_minus ? 2 : 0));
        if ((dir > 0 && (ax.softlimit_reached & 1)) || (dir < 0 && (ax.softlimit_reached & 2))) {
          if (ax.softlimit_mode == 1) stop_now = true;
          else stop_decel = true;
        }
      }
      // Inputs that are not enabled still appear in the I/O status word but stop nothing.
      auto enabled = [&](int sig) { return (ax.input_enable >> sig) & 1; };
      if (enabled(kSigAlarm) && (active >> kSigAlarm & 1)) {
        stop_now = true;
        reason = static_cast<std::uint8_t>(reason | 0x08);
      }
      // The test is reversed against the alarm: here the missing signal stops the motion.
      if (enabled(kSigServoReady) && !(active >> kSigServoReady & 1)) {
        stop_now = true;
        reason = static_cast<std::uint8_t>(reason | 0x10);
      }
      for (int sig : {kSigPlusLimit, kSigMinusLimit}) {
        if (m.code == motion_code::kHoming) break;  // homing turns at limits itself
        const double dir = m.curved ? ax.c - ax.c_prev : m.unit[i];
        const bool toward = sig == kSigPlusLimit ? dir > 0 : dir < 0;
        if (toward && enabled(sig) && (active >> sig & 1)) {
          reason = static_cast<std::uint8_t>(reason | 0x04);
          if (ax.enable_word[sig] == 1) stop_now = true;
          else stop_decel = true;
        }
      }
    }
    // A software limit alone sets no reason bit and is reported as 0x20. The abort empties the
    // queue but leaves the motion itself, so a decelerating stop can still run down below.
    if ((stop_now || stop_decel) && grp.conti) AbortPath(g, reason ? reason : 0x20);
    if (stop_now) {
      m = GroupMotion{};
      continue;
    }
    // If the remaining way is no longer than the stopping distance, the normal profile ends at
    // least as early and is left alone. An open-ended motion has no remaining way to compare.
    if (stop_decel && !m.stopping && (m.request.open_ended || m.profile.Remaining() > m.profile.StoppingDistance(m.request.dec))) {
      m.stopping = true;
      // A limit turns a hold into a final stop; otherwise the motion would be kept pending and
      // could be resumed.
      m.holding = false;
      m.profile.PlanStop(m.request.dec);
    }
    // A motion without length stays active for a set number of ticks and never touches its
    // profile; then the path goes on.
    if (m.zero_length_ticks > 0) {
      if (--m.zero_length_ticks == 0) {
        m = GroupMotion{};
        if (grp.conti) PathNext(g);
      }
      continue;
    }
    const bool running = m.profile.Advance(dt);
    const double s = m.profile.Position();
    for (std::size_t i = 0; i < m.axes.size(); ++i) {
      // Writes c outright instead of adding to it, so the tail's share has to come afterwards.
      axes_[m.axes[i]].c = m.MemberPosition(i, m.s_offset + s);
    }
    ApplyTail(axes_, m, dt);
    if (running) {
      if (grp.conti) MaybeBlend(g);
      continue;
    }
    // A homing stopped by a software limit has stopping set. It falls through and ends without
    // zeroing the counters.
    if (m.code == motion_code::kHoming && !m.stopping) {
      HomingPhaseEnded(g);
      continue;
    }
    if (m.holding) {
      m.holding = false;
      m.pending = true;  // stands still with its remainder until drive start
      continue;
    }
    if (!m.stopping && !m.request.open_ended) {
      for (std::size_t i = 0; i < m.axes.size(); ++i) axes_[m.axes[i]].c = m.end[i];  // exact arrival
    }
    // Read before the motion is cleared, as the profile goes with it.
    const double leftover = m.profile.Leftover();
    m = GroupMotion{};
    if (!grp.conti) continue;
    // The next segment starts in the same tick and takes the rest of it, so the path speed is continuous.
    PathNext(g);
    GroupMotion& next = grp.motion;
    // If the profile ended 0.4 ms into a 1 ms tick, the new segment gets the other 0.6 ms. A
    // pending or zero-length motion takes none of it.
    if (next.active && !next.pending && next.zero_length_ticks == 0 && leftover > 0) {
      next.profile.Advance(leftover);
      for (std::size_t i = 0; i < next.axes.size(); ++i) {
        axes_[next.axes[i]].c = next.MemberPosition(i, next.s_offset + next.profile.Position());
      }
    }
  }

  // Hand wheel: pending pulses go out at most at the axis's MPG speed; limits, alarm and the emergency stop
  // drop them.
  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    ax.mpg_moving = false;
    if (ax.mpg_pending == 0) continue;
    const int sig = ax.mpg_pending > 0 ? kSigPlusLimit : kSigMinusLimit;
    const std::uint16_t active = ActiveSignals(ax, true);
    const bool blocked = estop || !(ax.mpg_word & 1) ||
                         (((ax.input_enable >> sig) & 1) && ((active >> sig) & 1)) ||
                         (((ax.input_enable >> kSigAlarm) & 1) && ((active >> kSigAlarm) & 1));
    if (blocked) {
      // Blocked pulses are discarded, not kept, so the axis does not set off by itself once the
      // limit or alarm is gone.
      ax.mpg_pending = 0;
      continue;
    }
    // At 100000 pulses/s and a 1 ms tick the room is 100, so 250 pending pulses go out as 100, 100
    // and 50. A speed of 0 or less sends everything at once.
    const double room = ax.mpg_speed > 0 ? ax.mpg_speed * dt : std::fabs(ax.mpg_pending);
    const double step = std::clamp(ax.mpg_pending, -room, room);
    ax.c += step;
    ax.mpg_pending -= step;
    // Clears rounding remains, because the test above and the state code in Publish compare with
    // exactly 0.
    if (std::fabs(ax.mpg_pending) < 1e-9) ax.mpg_pending = 0;
    ax.mpg_moving = true;
  }

  // Host direct values: spread evenly over the control period; limits, alarm and the emergency stop drop them.
  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    if (ax.direct_ticks <= 0) continue;
    const int sig = ax.direct_left > 0 ? kSigPlusLimit : kSigMinusLimit;
    const std::uint16_t active = ActiveSignals(ax, true);
    if (estop || (ax.direct_left != 0 && ((ax.input_enable >> sig) & 1) && ((active >> sig) & 1)) ||
        (((ax.input_enable >> kSigAlarm) & 1) && ((active >> kSigAlarm) & 1))) {
      ax.direct_left = 0;
      ax.direct_ticks = 0;
      continue;
    }
    // Dividing what is left by the ticks left makes the last tick deliver the exact rest: 90 over
    // 3 ticks gives 30 each time.
    const double step = ax.direct_left / ax.direct_ticks;
    ax.c += step;
    ax.direct_left -= step;
    --ax.direct_ticks;
  }

  FeedStreams(period_started_);

  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    // Servo loop (gains per tick) and a first-order plant.
    const double e = ax.c - ax.x;
    const double li = ax.ctrl_param[5] > 0 ? ax.ctrl_param[5] : 1e6;
    // The error sum is bounded so that a blocked or lagging axis does not build up an endless
    // correction.
    ax.sum = std::clamp(ax.sum + e, -li, li);
    // The terms are the command step fed forward, the error, its sum and its change. The result is
    // in pulses per tick: with the first gain 1, a step of 10, the second gain 0.001 and an error
    // of 2, u is 10 + 0.2 = 10.2.
    double u = ax.ctrl_param[0] * (ax.c - ax.c_prev) + 100.0 * ax.ctrl_param[1] * e + 10.0 * ax.ctrl_param[2] * ax.sum +
               100.0 * ax.ctrl_param[3] * (e - ax.e_prev);
    // Without a set limit the output may reach four times mech_param[0] per second: 100000 at 1 ms
    // allows 400 pulses per tick.
    const double lu = ax.ctrl_param[4] > 0 ? ax.ctrl_param[4] : 4.0 * std::max(1.0f, ax.mech_param[0]) * dt;
    u = std::clamp(u, -lu, lu);
    // A NaN would spread into w and then stay in x, which adds up w.
    if (!std::isfinite(u)) u = 0;
    if (ax.inputs.stalled) {
      ax.w = 0;  // the machine is blocked: the loop output goes nowhere
    } else if (ax.ctrl_mode == 2) {
      ax.w = u;
    } else {
      // A time constant of at least 1 keeps the lag from overshooting. With tau 4 and u 8, w goes
      // from 0 to 2 and then 3.5.
      const double tau = std::max(1.0, ax.mech.plant_time_constant_ticks);
      ax.w += (u - ax.w) / tau;
    }
    // Saved before x moves, since the index check below and the next HomingTick look for crossings
    // between x_prev and x.
    ax.x_prev = ax.x;
    ax.x += ax.w;
    ax.e_prev = e;
    // Must stand before c_prev takes over c, or the speed would read 0.
    ax.cmd_speed = (ax.c - ax.c_prev) / dt;
    ax.enc_speed = ax.w / dt;
    const double speed = ax.speed_src == 1 ? ax.enc_speed : ax.cmd_speed;
    // Compares magnitudes, so braking gives a negative value in both directions of travel.
    ax.accel = (std::fabs(speed) - std::fabs(ax.prev_speed)) / dt;
    ax.prev_speed = speed;
    ax.c_prev = ax.c;
    // A following error limit of 0 or less switches the check off. The latched alarm stays set
    // here and stops motions from the next tick on if the alarm input is enabled.
    if (ax.mech_param[4] > 0 && std::fabs(ax.c - ax.x) > ax.mech_param[4]) ax.alarm_latched = true;
    // The latch input follows the index pulse unless the test interface drives it.
    if ((ax.latch_word & 1) && !ax.inputs.latch_scripted) {
      double at = 0;
      // Latches the position of the index pulse itself, not x at the end of the tick.
      if (IndexCrossed(ax.x_prev, ax.x, ax.mech.home_position, ax.mech_param[2], &at)) LatchAt(a, at);
    }
    TickCompare(ax);
  }
}

double Dsp::CompareSource(const AxisState& ax) const {
  // Bits 4 to 7 choose the counter: 1 is the command, 2 the position, anything else the encoder.
  switch ((ax.cmp_config >> 4) & 0xF) {
    case 1:
      return ax.c + ax.cmd_offset;
    case 2:
      return (ax.pos_src == 1 ? ax.x : ax.c) + ax.pos_offset;
    default:
      return std::round(ax.x) + ax.enc_offset;
  }
}

// Compare trigger: a crossing of the compare value in the pitch's direction (either when the pitch is 0)
// asserts the output for one tick, counts, and advances the value by the pitch (pitch mode 1) or disarms.
void Dsp::TickCompare(AxisState& ax) {
  ax.cmp_status = static_cast<std::uint16_t>(ax.cmp_status & ~1u);
  const double now = CompareSource(ax);
  const double before = ax.cmp_prev;
  // Kept up to date even while disarmed, so arming does not fire on an old position.
  ax.cmp_prev = now;
  if (!(ax.cmp_status & 0x4000)) return;
  const double v = ax.cmp_value;
  // One side is strict and the other is not, so stopping exactly on the value fires once: with
  // value 100, the step 98 to 100 fires and the step 100 to 103 does not.
  const bool up = before < v && now >= v;
  const bool down = before > v && now <= v;
  if (!((ax.cmp_pitch >= 0 && up) || (ax.cmp_pitch <= 0 && down))) return;
  ax.cmp_status = static_cast<std::uint16_t>(ax.cmp_status | 1);
  ++ax.cmp_fired;
  if (ax.cmp_config & 0x100) {
    // Value 100 with pitch 50 waits for 150 next. With pitch 0 the value stays and each later
    // crossing fires again.
    ax.cmp_value += ax.cmp_pitch;
  } else {
    ax.cmp_status = static_cast<std::uint16_t>(ax.cmp_status & ~0x4000u);
  }
}

// The group loop must run before the axis loop, because it sets the state codes from which the
// axis words take whether an axis is moving.
void Dsp::Publish() {
  Dpram& m = mem_;
  m.Write16(addr::kDspVersion, dsp_version_);
  m.Write16(addr::kAlive, alive_);
  m.Write16(addr::kPeriodCounter, period_counter_);
  m.Write16(addr::kScanWord, scan_word_);
  for (int i = 0; i < 8; ++i) m.Write16(addr::kInputModules + 2 * i, input_words_[i]);
  std::uint16_t held = 0;
  for (int g = 0; g < kAxes; ++g) {
    if (groups_[g].held) held = static_cast<std::uint16_t>(held | (1u << g));
  }
  m.Write16(addr::kGroupState, held);
  std::uint16_t busy = 0;
  for (int g = 0; g < kAxes; ++g) {
    if (groups_[g].conti) busy = static_cast<std::uint16_t>(busy | (1u << g));
  }
  m.Write16(addr::kBusyGroups, busy);
  for (int i = 0; i < 8; ++i) m.Write16(addr::kOutputImage + 2 * i, output_image_[i]);
  m.Write16(addr::kFpgaVersion, fpga_version_);
  m.Write16(addr::kBusSpeed, bus_speed_);
  m.Write16(addr::kBusState, bus_error_ ? 0x0003 : 0x0001);
  m.Write16(addr::kDspState, dsp_state_);
  m.Write16(addr::kFlashProgress, flash_progress_);
  m.Write16(addr::kFlashState, flash_state_);
  m.Write32(addr::kBufferBytes, buffer_bytes_shown_);
  std::size_t items = 0;
  for (const GroupState& grp : groups_) items += grp.path.size();
  // Counts above 65535 are held at 0xFFFF instead of wrapping round.
  m.Write16(addr::kPathItems, static_cast<std::uint16_t>(std::min<std::size_t>(items, 0xFFFF)));
  m.Write16(addr::kGlobalStatus, static_cast<std::uint16_t>(global_inputs_ | 0x3000));
  m.Write16(addr::kGeneralOutputs, general_outputs_);
  // The inputs are inverted here, so a bit reads 1 while its input is low.
  m.Write16(addr::kIntStatus, static_cast<std::uint16_t>(~global_inputs_ & 0x07FF));
  m.Write16(addr::kIntFactor, int_factor_);
  m.Write16(addr::kSystemIntMask, system_mask_);
  m.Write16(addr::kServoPeriod, servo_period_);
  m.Write16(addr::kCtrlPeriodMult, ctrl_mult_);
  m.Write16(addr::kLastCode, last_code_);
  m.Write16(addr::kLastRefusal, last_refusal_);
  m.Write16(addr::kExecutedCount, executed_);
  m.Write16(addr::kHandWheel, hand_wheel_);
  // The difference is taken in whole nanoseconds and narrowed to float only at the end, so a large
  // clock value costs no precision.
  m.WriteF32(addr::kDspTime, static_cast<float>(static_cast<double>(dsp_time_ns_ - boot_time_ns_) * 1e-9));

  for (int g = 0; g < kAxes; ++g) {
    const GroupState& grp = groups_[g];
    for (int i = 0; i < 6; ++i) {
      const std::uint16_t member =
          i < static_cast<int>(grp.members.size()) ? static_cast<std::uint16_t>(grp.members[i]) : 0xFFFF;
      m.Write16(addr::Group(g, 2 * i), member);
    }
    m.Write16(addr::Group(g, 12), grp.status1);
    m.Write16(addr::Group(g, 14), grp.status2);
    m.Write16(addr::Group(g, 16), static_cast<std::uint16_t>(std::min<std::size_t>(grp.path.size(), 0xFFFF)));
    m.Write16(addr::Group(g, 18), static_cast<std::uint16_t>(grp.mode | (grp.held ? 0x100 : 0)));
    std::uint16_t code = grp.motion.ShownCode();
    if (grp.conti && (grp.motion.active || grp.waiting || !grp.path.empty())) {
      // A path shows 6 even while it waits between segments. Only a held group with nothing
      // running shows the held code.
      code = grp.held && (!grp.motion.active || grp.motion.pending) ? motion_code::kHeldPending : 6;
    }
    if (code == 0) {
      for (int a : grp.members) {
        // Looked at only when no motion supplies a code. If several conditions hold, the last one
        // met wins, so an axis with both shows 8.
        if (axes_[a].mpg_moving || axes_[a].mpg_pending != 0) code = 7;  // hand-wheel pulses being output
        if (axes_[a].direct_ticks > 0 || axes_[a].stream_type) code = 8;  // a direct value or a stream
      }
    }
    // An idle group shows 0xFFFF, while its axes get the plain 0.
    m.Write16(addr::Group(g, 20), code ? code : 0xFFFF);
    m.Write16(addr::Group(g, 22), static_cast<std::uint16_t>(grp.members.size()));
    for (int a : grp.members) axes_[a].state_code = code;
  }

  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    // The group loop reaches members only, so an axis taken out of its group would otherwise keep
    // its old code.
    if (ax.group < 0) ax.state_code = 0;
    const bool moving = ax.state_code != 0;
    m.Write8(addr::kAxisStateBytes + a, static_cast<std::uint8_t>(ax.state_code));
    m.Write8(addr::kAxisGroupBytes + a, static_cast<std::uint8_t>(ax.group < 0 ? 0xFF : ax.group));
    double enc = std::round(ax.x) + ax.enc_offset;
    if (ax.ring_length >= 2) {
      enc = std::fmod(enc, static_cast<double>(ax.ring_length));
      // The remainder keeps the sign of the count, so it is lifted into the ring: -10 on a ring of
      // 3600 reads 3590. EncoderCounter in dsp_path.cpp wraps in the same way.
      if (enc < 0) enc += ax.ring_length;
    }
    m.WriteI32(addr::AxisDword(a, 0), static_cast<std::int32_t>(enc));
    m.WriteI32(addr::AxisDword(a, 1), ax.target);
    m.WriteF32(addr::AxisDword(a, 2), ax.ctrl_param[8]);
    m.WriteF32(addr::AxisDword(a, 3), ax.ctrl_param[9]);
    m.WriteF32(addr::AxisDword(a, 4), static_cast<float>(ax.speed_src == 1 ? ax.enc_speed : ax.cmd_speed));
    m.WriteF32(addr::AxisDword(a, 5), static_cast<float>(ax.accel));
    m.WriteF32(addr::AxisDword(a, 6), static_cast<float>(ax.c - ax.x));
    m.WriteF32(addr::AxisDword(a, 7), static_cast<float>(ax.enc_speed));
    m.WriteF32(addr::AxisDword(a, 8), static_cast<float>(ax.cmd_speed));
    m.WriteF32(addr::AxisDword(a, 9), static_cast<float>(ax.w));
    m.WriteI32(addr::AxisDword(a, 10), ax.latched);
    m.WriteI32(addr::AxisDword(a, 11), ax.cmp_value);
    m.WriteI32(addr::AxisDword(a, 12), ax.cmp_fired);
    m.WriteI32(addr::AxisDword(a, 13), ax.ring_length);
    m.WriteF32(addr::AxisDword(a, 14), ax.softlimit_minus);
    m.WriteF32(addr::AxisDword(a, 23), ax.softlimit_plus);
    m.WriteF32(addr::AxisDword(a, 15), ax.mech_param[0]);
    m.WriteF32(addr::AxisDword(a, 16), ax.mech_param[1]);
    m.WriteF32(addr::AxisDword(a, 17), ax.mech_param[3]);
    m.WriteF32(addr::AxisDword(a, 18), ax.mech_param[2]);
    // The slots do not follow the parameter numbers: slot 17 holds parameter 3 and slot 18
    // parameter 2.
    m.WriteF32(addr::AxisDword(a, 19), ax.mech_param[4]);
    m.WriteF32(addr::AxisDword(a, 20), static_cast<float>(ax.c + ax.cmd_offset));
    m.WriteF32(addr::AxisDword(a, 21), static_cast<float>(ax.x));
    m.WriteF32(addr::AxisDword(a, 22), static_cast<float>((ax.pos_src == 1 ? ax.x : ax.c) + ax.pos_offset));
    for (int i = 0; i < 8; ++i) m.WriteF32(addr::AxisDword(a, 24 + i), ax.ctrl_param[i]);

    m.Write16(addr::AxisWord(a, 0), ax.homing_step);
    m.Write16(addr::AxisWord(a, 1), ax.ctrl_mode);
    m.Write16(addr::AxisWord(a, 2), ax.pulse_mode);
    m.Write16(addr::AxisWord(a, 3), static_cast<std::uint16_t>(ax.group < 0 ? 0xFFFF : ax.group));
    m.Write16(addr::AxisWord(a, 4), ax.state_code);
    m.Write16(addr::AxisWord(a, 5), ax.enc_mode);
    m.Write16(addr::AxisWord(a, 6), moving ? 1 : 0);
    // Packs the reached bits at the bottom, the mode from bit 4 and the source in bit 8: plus
    // limit reached, mode 1 and encoder source give 0x111.
    m.Write16(addr::AxisWord(a, 7), static_cast<std::uint16_t>(ax.softlimit_reached | (ax.softlimit_mode << 4) |
                                                             (ax.softlimit_source == 2 ? 0x100 : 0)));
    m.Write16(addr::AxisWord(a, 8), ax.input_enable);
    m.Write16(addr::AxisWord(a, 9), ax.pulse_levels);
    // While the axis moves, the computed in-position signal is reported as inactive.
    m.Write16(addr::AxisWord(a, 10), IoStatusWord(ax, moving));
    m.Write16(addr::AxisWord(a, 11), ax.input_logic);
    m.Write16(addr::AxisWord(a, 12), ax.home_mode);
    m.Write16(addr::AxisWord(a, 13), ax.mpg_word);
    // The low two bits are latch settings; the number of queued latch values starts at bit 8.
    m.Write16(addr::AxisWord(a, 14), static_cast<std::uint16_t>((ax.latch_word & 3) | (ax.latch_fifo.size() << 8)));
    m.Write16(addr::AxisWord(a, 15), ax.cmp_config);
    m.Write16(addr::AxisWord(a, 16), ax.speed_src);
    m.Write16(addr::AxisWord(a, 17), ax.pos_src);
    m.Write16(addr::AxisWord(a, 18), ax.cmp_status);
    m.Write16(addr::AxisWord(a, 19), ax.blending);
  }
  // Written last, so a new count stands for a completed update of everything above.
  m.Write16(addr::kPublication, ++publications_);
}

}  // namespace ro730::card
