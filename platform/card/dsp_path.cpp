// Continuous interpolation: a group's path buffer holds the commands of its queued segments; each runs when
// the one before it has ended (back to back, each with its own profile words, so the speed is continuous when
// every end speed is the next start speed).
#include <cmath>

#include "platform/card/dsp.h"

namespace ro730::card {

bool SignalActive(const AxisState& ax, int signal, bool moving);

void Dsp::PathNext(int g) {
  GroupState& grp = groups_[g];
  if (!grp.conti || grp.aborted || grp.waiting) return;  // a wait ends by itself (PathWaitTick)
  while (!grp.path.empty()) {
    if (grp.held) return;  // a held group only collects
    Command c = grp.path.front();
    grp.path.pop_front();
    c.from_path = true;
    c.path_group = g;
    if (Execute(c) < 0) {
      AbortPath(g, 0x20);  // path error
      return;
    }
    if (grp.motion.active || grp.waiting) return;
  }
  if (grp.end_received) {
    LeavePathMode(g);
    return;
  }
  // Ran dry without END: the host decides whether more segments follow.
  grp.status1 = static_cast<std::uint16_t>(grp.status1 | 1);
  grp.status2 = 1;
  RaiseInterrupt({1, {0x0001, static_cast<std::uint16_t>(1u << g), 0, 0, 0, 0}});
}

void Dsp::AbortPath(int g, std::uint8_t reason) {
  GroupState& grp = groups_[g];
  if (!grp.conti || grp.aborted) return;
  grp.path.clear();
  grp.aborted = true;
  grp.waiting = false;
  grp.follow_member = -1;
  grp.follow_speed = 0;
  grp.mode = static_cast<std::uint16_t>(grp.mode | 4);
  grp.status1 = static_cast<std::uint16_t>(grp.status1 | 1);
  grp.status2 = static_cast<std::uint16_t>(1 | (reason << 8));
  RaiseInterrupt({1, {0x0001, static_cast<std::uint16_t>(1u << g), reason, 0, 0, 0}});
}

void Dsp::LeavePathMode(int g) {
  GroupState& grp = groups_[g];
  grp.conti = grp.end_received = grp.aborted = grp.waiting = false;
  grp.follow_member = -1;
  grp.follow_speed = 0;
  grp.path.clear();
  grp.mode = 0;
  grp.status1 = grp.status2 = 0;
}

// --- Path records ------------------------------------------------------------------------------------------

std::int32_t Dsp::EncoderCounter(const AxisState& ax) const {
  double enc = std::round(ax.x) + ax.enc_offset;
  if (ax.ring_length >= 2) {
    enc = std::fmod(enc, static_cast<double>(ax.ring_length));
    if (enc < 0) enc += ax.ring_length;
  }
  return static_cast<std::int32_t>(enc);
}

int Dsp::PathGroupForRecord() const {
  if (last_segment_group_ >= 0 && groups_[last_segment_group_].conti) return last_segment_group_;
  for (int g = 0; g < kAxes; ++g) {
    if (groups_[g].conti) return g;
  }
  return -1;
}

namespace {

constexpr std::uint16_t kWaitTime = 0x0001, kWaitGeneralInput = 0x0002, kWaitRemoteInput = 0x0800,
                        kWaitInPosition = 0x1000, kWaitCounterAtLeast = 0x2000, kWaitCounterAtMost = 0x4000,
                        kWaitFollowingError = 0x8000;

bool KnownWait(std::uint16_t mode) {
  switch (mode) {
    case kWaitTime:
    case kWaitGeneralInput:
    case kWaitRemoteInput:
    case kWaitInPosition:
    case kWaitCounterAtLeast:
    case kWaitCounterAtMost:
    case kWaitFollowingError:
      return true;
    default:
      return false;
  }
}

std::uint16_t WithBit(std::uint16_t word, unsigned bit, bool on) {
  const std::uint16_t mask = static_cast<std::uint16_t>(1u << bit);
  return static_cast<std::uint16_t>(on ? word | mask : word & ~mask);
}

}  // namespace

// Runs a record now: an action, a wait or dwell that holds group g's path, or a change of conveyor following.
// Without a group (g < 0) waits have nothing to hold and following has no group to act on.
int Dsp::RunRecord(int g, const Command& c) {
  if (c.code == 0x10D7) {
    const std::uint16_t a = c.p[1], b = c.p[2], v = c.p[3];
    const std::int32_t d = c.I(4);
    if (a == 1 && b <= 2) {
      general_outputs_ = WithBit(general_outputs_, b, v != 0);
    } else if (a == 2 && b <= 7 && v <= 15) {
      output_image_[b] = WithBit(output_image_[b], v, d != 0);
    } else if (a == 3 && g >= 0 && d > 0) {
      GroupState& grp = groups_[g];
      grp.waiting = true;
      grp.wait_mode = kWaitTime;
      grp.wait_until = dsp_time_ns_ + static_cast<std::int64_t>(d) * 1'000'000;
    }
    return result::kOk;
  }
  if (c.code == 0x10D8) {
    if (g < 0 || !KnownWait(c.p[1])) return result::kOk;
    GroupState& grp = groups_[g];
    grp.wait_mode = c.p[1];
    grp.wait_a = c.p[2];
    grp.wait_b = c.p[3];
    grp.wait_d = c.I(4);
    grp.wait_until = dsp_time_ns_ + static_cast<std::int64_t>(std::max(grp.wait_d, 0)) * 1'000'000;
    grp.waiting = true;
    if (WaitOver(g)) grp.waiting = false;
    return result::kOk;
  }
  // 0x10D9: conveyor following of member P2 with v1 x v4 pulses/s.
  if (g < 0) return result::kOk;
  GroupState& grp = groups_[g];
  if (c.p[1] == 0) {
    grp.follow_member = -1;
    grp.follow_speed = 0;
    return result::kOk;
  }
  const double speed = static_cast<double>(c.F(3)) * static_cast<double>(c.F(9));
  if (!std::isfinite(speed)) return result::kSpeedValue;
  if (c.p[2] >= grp.members.size()) return result::kDimension;
  grp.follow_member = c.p[2];
  grp.follow_speed = speed;
  return result::kOk;
}

bool Dsp::WaitOver(int g) const {
  const GroupState& grp = groups_[g];
  const int a = grp.wait_a, b = grp.wait_b;
  const bool axis_ok = a < config_.axis_count;
  switch (grp.wait_mode) {
    case kWaitTime:
      return dsp_time_ns_ >= grp.wait_until;
    case kWaitGeneralInput:
      return b > 14 || !((global_inputs_ >> b) & 1);  // active low
    case kWaitRemoteInput:
      return a < 8 || a > 15 || b > 15 || ((input_words_[a - 8] >> b) & 1);
    case kWaitInPosition:
      return !axis_ok || SignalActive(axes_[a], 5, false);
    case kWaitCounterAtLeast:
      return !axis_ok || EncoderCounter(axes_[a]) >= grp.wait_d;
    case kWaitCounterAtMost:
      return !axis_ok || EncoderCounter(axes_[a]) <= grp.wait_d;
    case kWaitFollowingError:
      for (int m : grp.members) {
        if (std::fabs(axes_[m].c - axes_[m].x) > b) return false;
      }
      return true;
    default:
      return true;
  }
}

void Dsp::PathWaitTick() {
  const bool estop = (global_inputs_ & 0x8000) != 0;
  for (int g = 0; g < kAxes; ++g) {
    GroupState& grp = groups_[g];
    if (!grp.conti || grp.aborted) continue;
    if (estop && (grp.waiting || grp.follow_member >= 0 || !grp.path.empty())) {
      AbortPath(g, 0x02);
      continue;
    }
    if (!grp.waiting || !WaitOver(g)) continue;
    grp.waiting = false;
    if (!grp.motion.active) PathNext(g);
  }
}

// Conveyor following moves the member's command and the running motion's frame with it, so the path is
// drawn on the moving conveyor.
void Dsp::FollowTick(double dt) {
  for (int g = 0; g < kAxes; ++g) {
    GroupState& grp = groups_[g];
    if (!grp.conti || grp.follow_member < 0 || grp.follow_member >= static_cast<int>(grp.members.size())) continue;
    const int a = grp.members[static_cast<std::size_t>(grp.follow_member)];
    AxisState& ax = axes_[a];
    const double delta = grp.follow_speed * dt;
    const int sig = delta > 0 ? 0 : 1;
    if (delta == 0 || (((ax.input_enable >> sig) & 1) && SignalActive(ax, sig, true))) continue;
    ax.c += delta;
    GroupMotion& m = grp.motion;
    if (!m.active) continue;
    for (std::size_t i = 0; i < m.axes.size(); ++i) {
      if (m.axes[i] != a) continue;
      m.start[i] += delta;
      if (i < m.end.size()) m.end[i] += delta;
      if (m.curved && i == 0) m.cx += delta;
      if (m.curved && i == 1) m.cy += delta;
    }
  }
}

}  // namespace ro730::card
