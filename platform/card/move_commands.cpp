#include "platform/card/move_commands.h"

#include <algorithm>
#include <cmath>

#include "platform/card/dsp.h"

namespace ro730::card {

bool SignalActive(const AxisState& ax, int signal, bool moving);

namespace {

constexpr std::uint16_t kSCurveWord = 0x6666;

// The group a move names: record g must exist with g as its lowest member.
bool GroupOf(Dsp& d, int g, std::size_t min_size, std::size_t max_size, std::vector<int>* members) {
  if (g >= kAxes) return false;
  *members = d.Group(g).members;
  return !members->empty() && members->front() == g && members->size() >= min_size && members->size() <= max_size;
}

int LowestBit(std::uint16_t bits) {
  for (int g = 0; g < kAxes; ++g) {
    if (bits & (1u << g)) return g;
  }
  return -1;
}

// A group in continuous interpolation takes a move into its path buffer instead of running it; after an
// abort, moves are accepted and dropped until the next configuration or END. Returns true when the command
// was taken that way, with its result in *rc.
bool Queued(Dsp& d, const Command& c, int* rc) {
  const int g = c.p[0];
  GroupState& grp = d.Group(g);
  if (!grp.conti || c.from_path) return false;
  *rc = result::kOk;
  if (grp.aborted) return true;
  if (grp.path.size() >= d.PathCapacity()) {
    // A running group frees room: the slot stays posted. A held one never does.
    *rc = grp.held ? result::kPathFull : result::kKeepPosted;
    return true;
  }
  grp.status1 = static_cast<std::uint16_t>(grp.status1 & ~1u);
  grp.status2 = 0;
  grp.path.push_back(c);
  d.SegmentQueued(g);
  return true;
}

// A group is busy while it has motion or one of its axes streams a data buffer.
bool Busy(Dsp& d, int g) {
  if (d.Group(g).motion.active) return true;
  for (int a : d.Group(g).members) {
    if (d.Axis(a).stream_type) return true;
  }
  return false;
}

// Inhibits of new motion for one member moving in direction `dir` (0: any).
int Inhibit(Dsp& d, int a, double dir) {
  const AxisState& ax = d.Axis(a);
  auto enabled = [&](int sig) { return (ax.input_enable >> sig) & 1; };
  if (enabled(4) && SignalActive(ax, 4, false)) return result::kInhibitAlm;
  if (enabled(6) && !SignalActive(ax, 6, false)) return result::kInhibitRdy;
  if (dir > 0 && enabled(0) && SignalActive(ax, 0, false)) return result::kInhibitPel;
  if (dir < 0 && enabled(1) && SignalActive(ax, 1, false)) return result::kInhibitMel;
  return result::kOk;
}

// Checks and fills the speed part of a profile request from the first half's words.
int Speeds(const Command& c, ProfileRequest* r) {
  const float vs = c.F(2), vm = c.F(4), ve = c.F(6), acc = c.F(8), dec = c.F(10);
  for (float v : {vs, vm, ve, acc, dec}) {
    if (!std::isfinite(v) || v < 0) return result::kSpeedValue;
  }
  if (vm == 0) return result::kSpeedValue;
  r->vs = vs;
  r->vm = vm;
  r->ve = ve;
  r->acc = acc;
  r->dec = dec;
  r->s_curve = c.p[1] == kSCurveWord;
  return result::kOk;
}

// Lowers the driving speed so that no member exceeds its maximum speed, and caps the acceleration by the
// members' maximum acceleration (mechanical parameter 1, when set).
void Limit(Dsp& d, const std::vector<int>& axes, const std::vector<double>& unit, ProfileRequest* r) {
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const AxisState& ax = d.Axis(axes[i]);
    const double share = std::fabs(unit[i]);
    if (share > 0 && ax.mech_param[0] > 0) r->vm = std::min(r->vm, ax.mech_param[0] / share);
    if (share > 0 && ax.mech_param[1] > 0) {
      const double cap = ax.mech_param[1] / share;
      if (r->acc > cap) r->acc = cap;
      if (r->dec > cap) r->dec = cap;
    }
  }
  r->vs = std::min(r->vs, r->vm);
  r->ve = std::min(r->ve, r->vm);
}

}  // namespace

// Starts (or, for a held group, queues) a straight motion of group g toward mechanical `end`.
static int Begin(Dsp& d, int g, std::uint16_t code, const std::vector<int>& axes, const std::vector<double>& end,
                 ProfileRequest request, double direction_for_velocity) {
  GroupState& grp = d.Group(g);
  GroupMotion m;
  m.active = true;
  m.code = code;
  m.axes = axes;
  m.end = end;
  double len2 = 0;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    m.start.push_back(d.Axis(axes[i]).c);
    const double delta = end[i] - m.start[i];
    len2 += delta * delta;
  }
  const double len = std::sqrt(len2);
  for (std::size_t i = 0; i < axes.size(); ++i) {
    m.unit.push_back(request.open_ended ? direction_for_velocity : (len > 0 ? (end[i] - m.start[i]) / len : 0.0));
  }
  Limit(d, axes, m.unit, &request);
  request.length = len;
  m.path_length = len;
  m.request = request;
  if (!request.open_ended && len == 0) m.zero_length_ticks = 1;
  m.profile.Plan(request);
  m.pending = grp.held;
  grp.motion = std::move(m);
  return result::kOk;
}

int MoveCommands::LineMove(Dsp& d, Command& c) {
  std::vector<int> axes;
  if (!GroupOf(d, c.p[0], 1, 6, &axes)) return result::kDimension;
  if (int rc = 0; Queued(d, c, &rc)) {
    if (rc == 0 && !d.Group(c.p[0]).motion.active) d.PathNext(c.p[0]);
    return rc;
  }
  const bool absolute = c.code == 0x1091;
  std::vector<double> end(axes.size());
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const float value = i == 0 ? c.F(12) : c.QF(2 * static_cast<int>(i - 1));
    if (!std::isfinite(value)) return result::kDimension;
    const AxisState& ax = d.Axis(axes[i]);
    end[i] = absolute ? value - ax.cmd_offset : ax.c + value;
  }
  if (d.GlobalInputs() & 0x8000) return result::kInhibitEmg;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const int rc = Inhibit(d, axes[i], end[i] - d.Axis(axes[i]).c);
    if (rc) return rc;
  }
  if (Busy(d, c.p[0])) return result::kAxisInUse;
  for (int a : axes) {
    if (d.Axis(a).mpg_word & 1) return result::kNotAllowed;
  }
  ProfileRequest r;
  if (int rc = Speeds(c, &r)) return rc;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    AxisState& ax = d.Axis(axes[i]);
    ax.target = static_cast<std::int32_t>(std::lround(end[i] + ax.cmd_offset));
  }
  return Begin(d, c.p[0], motion_code::kLine, axes, end, r, 0);
}

int MoveCommands::VelocityMove(Dsp& d, Command& c) {
  std::vector<int> axes;
  if (!GroupOf(d, c.p[0], 1, 1, &axes)) return result::kDimension;
  const float dir_word = c.F(12);
  if (!std::isfinite(dir_word)) return result::kDimension;
  const double dir = dir_word < 0 ? -1.0 : 1.0;
  if (d.GlobalInputs() & 0x8000) return result::kInhibitEmg;
  if (int rc = Inhibit(d, axes[0], dir)) return rc;
  if (Busy(d, c.p[0])) return result::kAxisInUse;
  if (d.Axis(axes[0]).mpg_word & 1) return result::kNotAllowed;
  ProfileRequest r;
  if (int rc = Speeds(c, &r)) return rc;
  r.open_ended = true;
  return Begin(d, c.p[0], motion_code::kVelocity, axes, {d.Axis(axes[0]).c}, r, dir);
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kQueued = 1;  // CurvedChecks: the command went into the path buffer

// Starts a curved motion whose geometry `m` (centre, angles, radii, dz, start, end) is filled in.
int BeginCurved(Dsp& d, int g, std::uint16_t code, GroupMotion m, ProfileRequest request) {
  GroupState& grp = d.Group(g);
  const double arc = std::fabs(m.sweep) * (m.r0 + m.r1) / 2;
  request.length = std::sqrt(arc * arc + m.dz * m.dz);
  m.path_length = request.length;
  m.unit.assign(m.axes.size(), 1.0);  // every member may take the whole path speed
  Limit(d, m.axes, m.unit, &request);
  m.active = true;
  m.curved = true;
  m.code = code;
  m.request = request;
  if (request.length == 0) m.zero_length_ticks = 1;
  m.profile.Plan(request);
  m.pending = grp.held;
  grp.motion = std::move(m);
  return result::kOk;
}

// Common refusals of arcs and helices, in order: group, inhibits, moving, speeds.
int CurvedChecks(Dsp& d, const Command& c, std::size_t members, std::vector<int>* axes, ProfileRequest* r) {
  if (!GroupOf(d, c.p[0], members, members, axes)) return result::kDimension;
  if (int rc = 0; Queued(d, c, &rc)) {
    if (rc == 0 && !d.Group(c.p[0]).motion.active) d.PathNext(c.p[0]);
    return rc == 0 ? kQueued : rc;
  }
  if (d.GlobalInputs() & 0x8000) return result::kInhibitEmg;
  for (int a : *axes) {
    if (int rc = Inhibit(d, a, 0)) return rc;
  }
  if (Busy(d, c.p[0])) return result::kAxisInUse;
  for (int a : *axes) {
    if (d.Axis(a).mpg_word & 1) return result::kNotAllowed;
  }
  return Speeds(c, r);
}

template <typename F>
void ForGroupBits(std::uint16_t bits, F f) {
  for (int g = 0; g < kAxes; ++g) {
    if (bits & (1u << g)) f(g);
  }
}

}  // namespace

int MoveCommands::StopDecelerating(Dsp& d, Command& c) {
  ForGroupBits(c.p[0], [&](int g) {
    d.AbortPath(g, 0x01);
    for (int a : d.Group(g).members) d.EndStream(a);
    GroupMotion& m = d.Group(g).motion;
    if (!m.active) return;
    if (m.pending || m.zero_length_ticks > 0 || m.request.dec <= 0) {
      m = GroupMotion{};
      return;
    }
    // A stop never carries the axes past the end: when the end comes first the motion just ends there.
    if (!m.request.open_ended && m.profile.Remaining() <= m.profile.StoppingDistance(m.request.dec)) return;
    m.stopping = true;
    m.holding = false;
    m.profile.PlanStop(m.request.dec);
  });
  return result::kOk;
}

int MoveCommands::StopImmediate(Dsp& d, Command& c) {
  ForGroupBits(c.p[0], [&](int g) {
    d.AbortPath(g, 0x01);
    for (int a : d.Group(g).members) d.EndStream(a);
    d.Group(g).motion = GroupMotion{};
  });
  return result::kOk;
}

int MoveCommands::Hold(Dsp& d, Command& c) {
  ForGroupBits(c.p[0], [&](int g) {
    GroupState& grp = d.Group(g);
    grp.held = true;
    GroupMotion& m = grp.motion;
    if (!m.active || m.pending || m.stopping || m.holding) return;
    if (!m.request.open_ended && m.profile.Remaining() <= m.profile.StoppingDistance(m.request.dec)) return;
    m.holding = true;
    m.profile.PlanStop(m.request.dec);
    if (m.profile.Done()) {
      m.holding = false;
      m.pending = true;
    }
  });
  return result::kOk;
}

int MoveCommands::DriveStart(Dsp& d, Command& c) {
  ForGroupBits(c.p[0], [&](int g) {
    GroupState& grp = d.Group(g);
    if (!grp.held) return;
    grp.held = false;
    GroupMotion& m = grp.motion;
    if (!m.active && grp.conti) {
      d.PathNext(g);  // a held path starts from its first segment
      return;
    }
    if (!m.active || !m.pending) return;
    // Resume from the standstill along the same path, from the start speed.
    m.pending = false;
    m.s_offset += m.profile.Position();
    if (m.request.open_ended) {
      m.profile.Plan(m.request);
      return;
    }
    ProfileRequest rest = m.request;
    rest.length = std::max(0.0, m.path_length - m.s_offset);
    m.profile.Plan(rest);
    if (rest.length == 0) m.zero_length_ticks = 1;
  });
  return result::kOk;
}

int MoveCommands::ChangeSpeed(Dsp& d, Command& c) {
  const int g = d.Axis(c.p[0]).group;
  if (g < 0) return result::kRemainStill;
  GroupMotion& m = d.Group(g).motion;
  if (!m.active || m.pending || m.stopping || m.zero_length_ticks > 0) return result::kRemainStill;
  const float v = c.F(1);
  if (!std::isfinite(v) || !(v > 0)) return result::kSpeedValue;
  ProfileRequest r = m.request;
  r.vm = v;
  Limit(d, m.axes, m.unit, &r);
  m.request.vm = r.vm;
  m.profile.ChangeSpeed(r.vm);
  return result::kOk;
}

int MoveCommands::ChangePosition(Dsp& d, Command& c) {
  const int g = d.Axis(c.p[0]).group;
  if (g < 0) return result::kRemainStill;
  GroupMotion& m = d.Group(g).motion;
  if (!m.active || m.stopping) return result::kRemainStill;
  if (m.axes.size() != 1 || m.code != motion_code::kLine || c.p[1] > 1) return result::kNotAllowed;
  const float value = c.F(2);
  if (!std::isfinite(value)) return result::kDimension;
  AxisState& ax = d.Axis(m.axes[0]);
  const double end = c.p[1] == 0 ? value - ax.cmd_offset : m.start[0] + value;
  ax.target = static_cast<std::int32_t>(std::lround(end + ax.cmd_offset));
  const double ahead = (end - ax.c) * (m.unit[0] >= 0 ? 1 : -1);
  const double speed = m.profile.Speed();
  const double dec = m.request.s_curve ? m.request.dec / 2 : m.request.dec;
  const double stopping = dec > 0 ? speed * speed / (2 * dec) : 0;
  ProfileRequest r = m.request;
  const std::vector<int> axes = m.axes;
  if (ahead >= stopping) {
    // Still ahead: the same profile over what is left, from the present speed.
    r.vs = speed;
  }
  // Otherwise passed or too close: the axis turns and travels back from its start speed (Choice of this
  // model: the turn is immediate).
  m = GroupMotion{};
  return Begin(d, g, motion_code::kLine, axes, {end}, r, 0);
}

int MoveCommands::ArcMove(Dsp& d, Command& c) {
  std::vector<int> axes;
  ProfileRequest r;
  if (int rc = CurvedChecks(d, c, 2, &axes, &r)) return rc == kQueued ? result::kOk : rc;
  const bool absolute = c.code == 0x109B;
  const AxisState& ax = d.Axis(axes[0]);
  const AxisState& ay = d.Axis(axes[1]);
  const double cxv = c.F(12), cyv = c.QF(0), exv = c.QF(4), eyv = c.QF(6);
  for (double v : {cxv, cyv, exv, eyv}) {
    if (!std::isfinite(v)) return result::kDimension;
  }
  GroupMotion m;
  m.axes = axes;
  m.start = {ax.c, ay.c};
  m.cx = absolute ? cxv - ax.cmd_offset : ax.c + cxv;
  m.cy = absolute ? cyv - ay.cmd_offset : ay.c + cyv;
  const double ex = absolute ? exv - ax.cmd_offset : ax.c + exv;
  const double ey = absolute ? eyv - ay.cmd_offset : ay.c + eyv;
  m.r0 = std::hypot(ax.c - m.cx, ay.c - m.cy);
  if (m.r0 < 1) return result::kSmallShape;
  m.r1 = std::hypot(ex - m.cx, ey - m.cy);
  m.theta0 = std::atan2(ay.c - m.cy, ax.c - m.cx);
  const double theta1 = std::atan2(ey - m.cy, ex - m.cx);
  const bool ccw = c.q[10] == 1;
  double sweep = ccw ? theta1 - m.theta0 : m.theta0 - theta1;
  while (sweep <= 1e-12) sweep += 2 * kPi;  // the end on the start: a full circle
  m.sweep = ccw ? sweep : -sweep;
  m.end = {ex, ey};
  d.Axis(axes[0]).target = static_cast<std::int32_t>(std::lround(ex + ax.cmd_offset));
  d.Axis(axes[1]).target = static_cast<std::int32_t>(std::lround(ey + ay.cmd_offset));
  return BeginCurved(d, c.p[0], motion_code::kArc, std::move(m), r);
}

int MoveCommands::HelixMove(Dsp& d, Command& c) {
  std::vector<int> axes;
  ProfileRequest r;
  if (int rc = CurvedChecks(d, c, 3, &axes, &r)) return rc == kQueued ? result::kOk : rc;
  const bool absolute = c.code == 0x1093;
  // The second half holds v1..v7 in P0-P1 .. P12-P13: v5 (direction) at P8-P9, v6 (angle) at P10-P11.
  const double v0 = c.F(12), v1 = c.QF(0), v2 = c.QF(2), v5 = c.QF(8), v6 = c.QF(10);
  for (double v : {v0, v1, v2, v5, v6}) {
    if (!std::isfinite(v)) return result::kDimension;
  }
  const AxisState& ax = d.Axis(axes[0]);
  const AxisState& ay = d.Axis(axes[1]);
  const AxisState& az = d.Axis(axes[2]);
  GroupMotion m;
  m.axes = axes;
  m.start = {ax.c, ay.c, az.c};
  m.cx = absolute ? v0 - ax.cmd_offset : ax.c + v0;
  m.cy = absolute ? v1 - ay.cmd_offset : ay.c + v1;
  const double z_end = absolute ? v2 - az.cmd_offset : az.c + v2;
  m.dz = z_end - az.c;
  m.r0 = m.r1 = std::hypot(ax.c - m.cx, ay.c - m.cy);
  if (v6 != 0 && m.r0 < 1) return result::kSmallShape;
  m.theta0 = std::atan2(ay.c - m.cy, ax.c - m.cx);
  m.sweep = (v5 < 0 ? -1.0 : 1.0) * std::fabs(v6) * kPi / 180.0;
  const double ex = m.cx + m.r0 * std::cos(m.theta0 + m.sweep);
  const double ey = m.cy + m.r0 * std::sin(m.theta0 + m.sweep);
  m.end = {v6 == 0 ? ax.c : ex, v6 == 0 ? ay.c : ey, z_end};
  if (v6 == 0) m.sweep = 0;
  for (int i = 0; i < 3; ++i) {
    AxisState& a = d.Axis(axes[i]);
    a.target = static_cast<std::int32_t>(std::lround(m.end[i] + a.cmd_offset));
  }
  return BeginCurved(d, c.p[0], motion_code::kHelix, std::move(m), r);
}

int PathCommands::ContiConfig(Dsp& d, Command& c) {
  const int g = LowestBit(c.p[0]);
  std::vector<int> axes;
  if (g < 0 || !GroupOf(d, g, 1, 6, &axes)) return result::kDimension;
  GroupState& grp = d.groups_[g];
  if (Busy(d, g)) return result::kAxisInUse;
  d.LeavePathMode(g);
  grp.conti = true;
  grp.mode = 1;
  return result::kOk;
}

int PathCommands::ContiEnd(Dsp& d, Command& c) {
  const int g = LowestBit(c.p[0]);
  if (g < 0) return result::kOk;
  GroupState& grp = d.groups_[g];
  if (!grp.conti) return result::kOk;
  grp.end_received = true;
  grp.mode = static_cast<std::uint16_t>(grp.mode | 2);
  grp.status1 = grp.status2 = 0;
  if (grp.aborted || (!grp.motion.active && !grp.waiting && grp.path.empty())) d.LeavePathMode(g);
  return result::kOk;
}

// A path record outside the path buffer joins the path of the group that received the most recent segment;
// with no group in continuous interpolation it runs at once.
int PathCommands::Record(Dsp& d, Command& c) {
  if (c.from_path) return d.RunRecord(c.path_group, c);
  const int g = d.PathGroupForRecord();
  if (g < 0) return d.RunRecord(-1, c);
  GroupState& grp = d.groups_[g];
  if (grp.aborted) return result::kOk;  // accepted and dropped until the next configuration or END
  if (grp.path.size() >= d.PathCapacity()) return grp.held ? result::kPathFull : result::kKeepPosted;
  grp.status1 = static_cast<std::uint16_t>(grp.status1 & ~1u);
  grp.status2 = 0;
  grp.path.push_back(c);
  if (!grp.motion.active && !grp.waiting) d.PathNext(g);
  return result::kOk;
}

}  // namespace ro730::card

namespace ro730::card {

int HomingCommands::SetHomeConfig(Dsp& d, Command& c) {
  AxisState& ax = d.axes_[c.p[0]];
  const std::uint16_t index = c.p[3];
  if (index != 0 && index != 1 && index != 0xFF && index != 0x20) return result::kNotAllowed;
  if (ax.state_code == motion_code::kHoming) return result::kHomingInProgress;
  const float offset = c.F(6);
  if (!std::isfinite(offset)) return result::kNotAllowed;
  ax.home_near = c.p[1] & 1;
  ax.home_home = c.p[2] & 1;
  ax.home_index = index;
  ax.home_offset_move = c.p[4] & 1;
  ax.home_offset = offset;
  const std::uint16_t index_bits = index == 1 ? 0x10 : index == 0xFF ? 0x30 : index == 0x20 ? 0x20 : 0;
  ax.home_mode = static_cast<std::uint16_t>((ax.home_near ? 1 : 0) | (ax.home_home ? 4 : 0) | index_bits |
                                            (ax.home_offset_move ? 0x40 : 0));
  return result::kOk;
}

int HomingCommands::HomeStart(Dsp& d, Command& c) {
  const int a = c.p[0];
  AxisState& ax = d.axes_[a];
  if (d.global_inputs_ & 0x8000) return result::kInhibitEmg;
  if (int rc = Inhibit(d, a, 0)) return rc;
  if (ax.state_code == motion_code::kHoming) return result::kHomingInProgress;
  if (ax.state_code != 0) return result::kAxisInUse;
  if (ax.group != a || d.groups_[a].members.size() != 1) return result::kNotAllowed;
  const float vs = c.F(2), vm = c.F(4), vh = c.F(6), acc = c.F(8), dec = c.F(10), dir = c.F(12);
  for (float v : {vs, vm, vh, acc, dec}) {
    if (!std::isfinite(v) || v < 0) return result::kSpeedValue;
  }
  if (vm == 0 || vh == 0 || !std::isfinite(dir)) return result::kSpeedValue;

  GroupMotion m;
  m.active = true;
  m.code = motion_code::kHoming;
  m.axes = {a};
  m.start = {ax.c};
  m.end = {ax.c};
  m.unit = {1.0};
  Homing& h = m.homing;
  h.vs = vs;
  h.drive_speed = std::min<double>(vm, ax.mech_param[0]);
  h.home_speed = std::min<double>(vh, ax.mech_param[0]);
  h.acc = acc;
  h.dec = dec;
  h.near_step = ax.home_near;
  h.home_step = ax.home_home;
  h.index_code = ax.home_index;
  h.offset_step = ax.home_offset_move;
  h.offset = ax.home_offset;
  h.dir = dir < 0 ? -1.0 : 1.0;
  d.groups_[a].motion = std::move(m);
  GroupMotion& gm = d.groups_[a].motion;
  if (h.near_step || h.home_step || h.index_code) {
    const bool near = gm.homing.near_step;
    gm.homing.phase = near ? Homing::kNearSearch : gm.homing.home_step ? Homing::kHomeSearch : Homing::kIndexSearch;
    ax.homing_step = static_cast<std::uint16_t>(gm.homing.phase);
    d.HomingSearch(a, near ? gm.homing.drive_speed : gm.homing.home_speed, gm.homing.dir);
  } else {
    gm.homing.zero = ax.c;  // the present position becomes the zero point
    gm.homing.phase = Homing::kStop;
    ax.homing_step = 0;
  }
  ax.state_code = motion_code::kHoming;
  return result::kOk;
}

}  // namespace ro730::card
