/*
 * Turns a speed request into a list of timed phases and steps through them, giving position and
 * speed along a path. Plan, ChangeSpeed and PlanStop each rebuild the list, the last two from the
 * present position and speed; Advance then consumes it and updates that state. MemberPosition is
 * separate from this stepping: it maps a path length to the coordinate of one group member.
 */
#include "platform/card/motion.h"

#include <algorithm>
#include <cmath>

namespace ro730::card {

double ProfilePhase::PositionAt(double t) const {
  if (duration < 0) return v0 * t;
  const double d = duration;
  const double dv = v1 - v0;
  if (d <= 0) return 0;
  if (!s_curve) return v0 * t + dv * t * t / (2 * d);
  // The halves mirror each other and meet at d / 2. From 0 to 10 in 2 s, t = 1 gives 2 * 10 / 12 =
  // 1.67 here, and the second formula gives 10 - (10 - 1.67), the same.
  if (t <= d / 2) return v0 * t + 2 * dv * t * t * t / (3 * d * d);
  const double u = d - t;
  return Distance() - (v1 * u - 2 * dv * u * u * u / (3 * d * d));
}

double ProfilePhase::SpeedAt(double t) const {
  if (duration <= 0) return v0;
  const double d = duration;
  const double dv = v1 - v0;
  if (!s_curve) return v0 + dv * t / d;
  if (t <= d / 2) return v0 + 2 * dv * (t / d) * (t / d);
  const double u = d - t;
  return v1 - 2 * dv * (u / d) * (u / d);
}

void Profile::Plan(const ProfileRequest& request) {
  req_ = request;
  req_.vs = std::min(req_.vs, req_.vm);
  req_.ve = std::min(req_.ve, req_.vm);
  length_ = request.open_ended ? 0 : request.length;
  s_ = 0;
  v_ = req_.vs;
  PlanFrom(0, req_.vs);
}

void Profile::PlanFrom(double s0, double v0) {
  phases_.clear();
  phase_ = 0;
  t_in_phase_ = 0;
  phase_start_s_ = s0;
  done_ = false;
  // A speed change of dv at acceleration a takes dv / a on a T-curve and 2 dv / a on an S-curve, so an
  // S-curve change behaves, in time and distance, like a T-curve change at half the acceleration.
  const double ea = req_.s_curve ? req_.acc / 2 : req_.acc;
  const double ed = req_.s_curve ? req_.dec / 2 : req_.dec;
  const double vm = req_.vm;
  auto change = [&](double from, double to) {
    const double a = to > from ? ea : ed;
    if (a <= 0 || from == to) return;
    phases_.push_back({std::fabs(to - from) / a, from, to, req_.s_curve});
  };
  if (req_.open_ended) {
    change(v0, vm);
    phases_.push_back({-1, vm, vm, false});
    // Without an acceleration phase the cruise is first, so the speed jumps now instead of at the
    // next Advance.
    if (phases_.front().duration < 0) v_ = vm;
    return;
  }
  const double rest = length_ - s0;
  if (rest <= 0) {
    done_ = true;
    s_ = length_;
    return;
  }
  const double ve = req_.ve;
  auto dist = [](double from, double to, double a) {
    return a > 0 ? std::fabs(to * to - from * from) / (2 * a) : 0.0;
  };
  double vp = vm;
  double d1 = dist(v0, vp, vp > v0 ? ea : ed);
  double d3 = dist(vp, ve, ed);
  if (d1 + d3 > rest) {
    if (v0 <= vm) {
      // Triangle: the highest speed from which the end speed is still reached at the end point.
      if (ea > 0 && ed > 0) {
        // Solves d1 + d3 = rest for the peak. From rest to rest with ea = ed = 100 and 64 to go,
        // vp = 80, and each ramp covers 32.
        vp = std::sqrt((2 * ea * ed * rest + ed * v0 * v0 + ea * ve * ve) / (ea + ed));
      } else if (ea <= 0) {
        vp = std::sqrt(ve * ve + 2 * ed * rest);
      } else {
        vp = std::sqrt(v0 * v0 + 2 * ea * rest);
      }
      vp = std::min(vp, vm);
    }
    // Also taken when ChangeSpeed set vm below the present speed and the slowdown does not fit,
    // since vp is then still vm.
    if (vp < v0 || vp < ve) {
      // Too fast to make the end speed in the room left: one even change over the remaining length.
      const double sum = v0 + ve;
      if (sum <= 0) {
        done_ = true;
        s_ = length_;
        return;
      }
      // The mean speed fixes the time: from 30 to 10 over 40 takes 80 / 40 = 2 s. The end point is
      // kept at the cost of the requested deceleration.
      phases_.push_back({2 * rest / sum, v0, ve, false});
      return;
    }
    d1 = dist(v0, vp, vp > v0 ? ea : ed);
    d3 = dist(vp, ve, ed);
  }
  if (ea <= 0 && vp > v0) v_ = vp;  // instant jump
  change(ea <= 0 && vp > v0 ? vp : v0, vp);
  const double cruise = rest - d1 - d3;
  if (cruise > 0 && vp > 0) phases_.push_back({cruise / vp, vp, vp, false});
  change(vp, ve);
  if (phases_.empty()) phases_.push_back({vp > 0 ? rest / vp : 0, vp, vp, false});
}

void Profile::PlanStop(double dec) {
  if (done_) return;
  req_.open_ended = false;
  const double ed = req_.s_curve ? dec / 2 : dec;
  phases_.clear();
  phase_ = 0;
  t_in_phase_ = 0;
  phase_start_s_ = s_;
  if (ed <= 0 || v_ <= 0) {
    length_ = s_;
    v_ = 0;
    done_ = true;
    return;
  }
  // At speed 20 and dec 100 a T-curve stops after 2 units and an S-curve, with ed = 50, after 4.
  length_ = s_ + v_ * v_ / (2 * ed);
  phases_.push_back({v_ / ed, v_, 0, req_.s_curve});
}

void Profile::ChangeSpeed(double vm) {
  if (done_) return;
  req_.vm = vm;
  req_.ve = std::min(req_.ve, vm);
  PlanFrom(s_, v_);
}

bool Profile::Advance(double dt) {
  leftover_ = 0;
  if (done_) return false;
  double budget = dt;
  while (phase_ < phases_.size()) {
    const ProfilePhase& ph = phases_[phase_];
    if (ph.duration < 0) {
      t_in_phase_ += budget;
      s_ = phase_start_s_ + ph.PositionAt(t_in_phase_);
      v_ = ph.v0;
      // The length follows the position, so Remaining() is 0 during an open-ended cruise.
      length_ = s_;
      return true;
    }
    const double left = ph.duration - t_in_phase_;
    if (budget < left) {
      t_in_phase_ += budget;
      s_ = phase_start_s_ + ph.PositionAt(t_in_phase_);
      v_ = ph.SpeedAt(t_in_phase_);
      return true;
    }
    // Unused time passes to the next phase: with 3 ms to spend and 1 ms left here, the next one
    // gets 2 ms. Phase changes therefore need not fall on a tick.
    budget -= left;
    phase_start_s_ += ph.Distance();
    ++phase_;
    t_in_phase_ = 0;
  }
  // Taking the planned length removes the rounding error of the summed phase distances.
  s_ = length_;
  v_ = phases_.empty() ? v_ : phases_.back().v1;
  leftover_ = budget;
  done_ = true;
  return false;
}

double Profile::StoppingDistance(double dec) const {
  const double ed = req_.s_curve ? dec / 2 : dec;
  return ed > 0 ? v_ * v_ / (2 * ed) : 0;
}

// Counts the phases of the latest plan, including those already passed, but not time spent before
// a replan.
double Profile::TotalTime() const {
  double total = 0;
  for (const auto& ph : phases_) {
    if (ph.duration < 0) return -1;
    total += ph.duration;
  }
  return total;
}

double GroupMotion::MemberPosition(std::size_t i, double s) const {
  if (!curved) return start[i] + unit[i] * s;
  const double length = path_length;
  // A curved path of zero length maps to its end. Otherwise s is held within the path, unlike on a
  // straight one, where s is used as given.
  const double f = length > 0 ? std::clamp(s / length, 0.0, 1.0) : 1.0;
  if (i == 2) return start[2] + dz * f;
  const double theta = theta0 + sweep * f;
  const double r = r0 + (r1 - r0) * f;
  return i == 0 ? cx + r * std::cos(theta) : cy + r * std::sin(theta);
}

}  // namespace ro730::card
