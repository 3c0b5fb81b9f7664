// Homing: near-home search, home search, index search, stop, offset move, zero. Switch windows are found by
// crossing (a window passed between two ticks counts), so the one-pulse index is never missed.
#include <algorithm>
#include <cmath>

#include "platform/card/dsp.h"

namespace ro730::card {
namespace {

constexpr double kHomeHalfWidth = 100.0;
constexpr double kNearHalfWidth = 3000.0;

bool Crossed(double a, double b, double lo, double hi) { return std::max(a, b) >= lo && std::min(a, b) <= hi; }

}  // namespace

// The first index position H + kP that the step from a to b reaches (b excluded when it only touches a).
bool IndexCrossed(double a, double b, double home, double pitch, double* at) {
  if (pitch <= 0 || a == b) return false;
  const double lo = std::min(a, b), hi = std::max(a, b);
  const double k = b > a ? std::ceil((lo - home) / pitch) : std::floor((hi - home) / pitch);
  const double pos = home + k * pitch;
  if (pos < lo || pos > hi || pos == a) return false;
  *at = pos;
  return true;
}

void Dsp::HomingSearch(int g, double speed, double dir) {
  GroupMotion& m = groups_[g].motion;
  AxisState& ax = axes_[m.axes[0]];
  Homing& h = m.homing;
  h.dir = dir;
  m.start = {ax.c};
  m.unit = {dir};
  m.s_offset = 0;
  m.stopping = false;
  ProfileRequest r;
  r.vs = std::min(h.vs, speed);
  r.vm = speed;
  r.acc = h.acc;
  r.dec = h.dec;
  r.open_ended = true;
  m.request = r;
  m.profile.Plan(r);
}

void Dsp::HomingTick(int g) {
  GroupMotion& m = groups_[g].motion;
  AxisState& ax = axes_[m.axes[0]];
  Homing& h = m.homing;
  const double H = ax.mech.home_position;
  const double a = ax.x_prev, b = ax.x;
  auto stop_then_finish = [&] {
    h.phase = Homing::kStop;
    m.profile.PlanStop(h.dec);
  };
  auto search_phase = h.phase == Homing::kNearSearch || h.phase == Homing::kHomeSearch ||
                      h.phase == Homing::kIndexSearch || h.phase == Homing::kLeaveHome;
  if (search_phase) {
    // An enabled limit in the search direction turns the search once; a second one fails homing.
    const int sig = h.dir > 0 ? 0 : 1;
    const bool limit = h.dir > 0 ? ax.x >= ax.mech.plus_limit_position : ax.x <= ax.mech.minus_limit_position;
    if (limit && ((ax.input_enable >> sig) & 1)) {
      if (++h.reversals > 1) {
        ax.homing_step = 0xFFFF;
        m = GroupMotion{};
        return;
      }
      HomingSearch(g, h.phase == Homing::kNearSearch ? h.drive_speed : h.home_speed, -h.dir);
      return;
    }
  }
  switch (h.phase) {
    case Homing::kNearSearch:
      if (Crossed(a, b, H - kNearHalfWidth, H + kNearHalfWidth)) {
        m.profile.ChangeSpeed(h.home_speed);
        if (h.home_step) {
          h.phase = Homing::kHomeSearch;
        } else if (h.index_code) {
          h.phase = Homing::kIndexSearch;
        } else {
          h.zero = b;
          stop_then_finish();
        }
        ax.homing_step = static_cast<std::uint16_t>(h.phase == Homing::kStop ? ax.homing_step : h.phase);
      }
      break;
    case Homing::kHomeSearch:
      if (Crossed(a, b, H - kHomeHalfWidth, H + kHomeHalfWidth)) {
        h.zero = h.dir > 0 ? H - kHomeHalfWidth : H + kHomeHalfWidth;  // the edge met
        if (h.index_code == 0) {
          stop_then_finish();
        } else if (h.index_code == 1) {
          h.phase = Homing::kIndexSearch;
          ax.homing_step = 3;
        } else if (h.index_code == 0xFF) {
          h.phase = Homing::kIndexSearch;
          ax.homing_step = 3;
          HomingSearch(g, h.home_speed, -h.dir);
        } else {
          h.phase = Homing::kLeaveHome;
          ax.homing_step = 3;
          HomingSearch(g, h.home_speed, -h.dir);
        }
      }
      break;
    case Homing::kLeaveHome:
      if (std::fabs(b - H) > kHomeHalfWidth) {
        h.phase = Homing::kIndexSearch;
        HomingSearch(g, h.home_speed, -h.dir);
      }
      break;
    case Homing::kIndexSearch: {
      double at = 0;
      if (IndexCrossed(a, b, H, ax.mech_param[2], &at)) {
        h.zero = at;
        stop_then_finish();
      }
      break;
    }
    default:
      break;
  }
}

void Dsp::HomingPhaseEnded(int g) {
  GroupMotion& m = groups_[g].motion;
  AxisState& ax = axes_[m.axes[0]];
  Homing& h = m.homing;
  if (h.phase == Homing::kStop && h.offset_step) {
    // Offset move: to the zero point plus the offset at the home speed.
    h.phase = Homing::kOffsetMove;
    ax.homing_step = 4;
    const double end = h.zero + h.offset;
    const double delta = end - ax.c;
    m.start = {ax.c};
    m.end = {end};
    m.unit = {delta >= 0 ? 1.0 : -1.0};
    m.s_offset = 0;
    m.path_length = std::fabs(delta);
    ProfileRequest r;
    r.length = m.path_length;
    r.vs = std::min(h.vs, h.home_speed);
    r.vm = h.home_speed;
    r.acc = h.acc;
    r.dec = h.dec;
    m.request = r;
    m.profile.Plan(r);
    if (r.length > 0) return;
  }
  if (h.phase == Homing::kOffsetMove) ax.c = m.end[0];
  // Zero: the zero point reads 0 on every counter.
  ax.cmd_offset = -h.zero;
  ax.enc_offset = -std::round(h.zero);
  ax.pos_offset = -h.zero;
  ax.target = static_cast<std::int32_t>(std::lround(ax.c + ax.cmd_offset));
  ax.homing_step = 5;
  m = GroupMotion{};
}

}  // namespace ro730::card
