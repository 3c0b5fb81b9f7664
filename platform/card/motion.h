// Motion generators of the DSP: a one-dimensional speed profile along a path length, and the motion of a
// group that maps path length onto its members' command positions.
//
// A Profile is a list of phases, each a speed change from v0 to v1 over a duration (constant speed when
// v0 == v1), with a linear speed ramp (T-curve) or a linearly ramped acceleration (S-curve: the
// acceleration rises from 0 to its peak and back to 0, so a change of dv at peak A takes 2 dv / A). The
// profile ends exactly at its planned length; an open-ended profile (velocity move) cruises until replanned.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ro730::card {

struct ProfilePhase {
  double duration = 0;  // seconds; < 0: open-ended cruise
  double v0 = 0, v1 = 0;
  bool s_curve = false;
  double Distance() const { return duration < 0 ? 0 : 0.5 * (v0 + v1) * duration; }
  double PositionAt(double t) const;  // distance covered t seconds into the phase
  double SpeedAt(double t) const;
};

struct ProfileRequest {
  double length = 0;    // path length, >= 0
  double vs = 0, vm = 0, ve = 0;
  double acc = 0, dec = 0;  // 0: instant change
  bool s_curve = false;
  bool open_ended = false;  // velocity move: accelerate to vm and cruise
};

class Profile {
 public:
  // Plans start, acceleration, cruise and deceleration phases; lowers the peak speed for short paths.
  void Plan(const ProfileRequest& request);
  // Replans from the present speed to a standstill with deceleration `dec` (instant when 0). The new
  // length is wherever the standstill falls.
  void PlanStop(double dec);
  // Replans to a new driving speed from the present state, keeping the end point (open-ended stays open).
  void ChangeSpeed(double vm);
  // Distance still to go, and the distance a stop with deceleration `dec` would take from here.
  double Remaining() const { return length_ - s_; }
  double StoppingDistance(double dec) const;

  // Advances by dt seconds. Returns false once the profile has ended (position == length).
  bool Advance(double dt);
  bool Done() const { return done_; }
  // The part of the last Advance's time that was left when the profile ended.
  double Leftover() const { return leftover_; }
  double Position() const { return s_; }
  double Speed() const { return v_; }
  double Length() const { return length_; }
  double TotalTime() const;  // of the planned phases, < 0 when open-ended

 private:
  void PlanFrom(double s0, double v0);
  ProfileRequest req_;
  std::vector<ProfilePhase> phases_;
  std::size_t phase_ = 0;
  double t_in_phase_ = 0;
  double phase_start_s_ = 0;
  double s_ = 0, v_ = 0, length_ = 0;
  double leftover_ = 0;
  bool done_ = true;
};

// Motion state codes as the status area shows them.
namespace motion_code {
inline constexpr std::uint16_t kIdle = 0;
inline constexpr std::uint16_t kLine = 1;
inline constexpr std::uint16_t kArc = 2;
inline constexpr std::uint16_t kHelix = 3;
inline constexpr std::uint16_t kVelocity = 4;
inline constexpr std::uint16_t kHoming = 5;
inline constexpr std::uint16_t kHeldPending = 9;
inline constexpr std::uint16_t kStopping = 10;
}  // namespace motion_code

// Homing of one axis (its group's only member): the recipe's steps as phases.
struct Homing {
  enum Phase { kNearSearch = 1, kHomeSearch = 2, kIndexSearch = 3, kOffsetMove = 4, kStop = 10, kLeaveHome = 11 };
  int phase = 0;
  double dir = 1;             // search direction, +1 or -1
  double vs = 0, drive_speed = 0, home_speed = 0, acc = 0, dec = 0;
  bool near_step = false, home_step = false, offset_step = false;
  std::uint16_t index_code = 0;
  double offset = 0;
  double zero = 0;            // mechanical zero point
  int reversals = 0;
};

// The motion of one group: a profile along a straight path from `start` toward `end` with direction `unit`
// (mechanical frame, one entry per member in member order). A velocity move has an open-ended profile.
struct GroupMotion {
  bool active = false;    // running, stopping or pending
  bool pending = false;   // held with motion waiting for drive start
  bool stopping = false;  // decelerating to its end after a stop or a limit
  bool holding = false;   // decelerating to a standstill for a hold; the remainder is kept
  std::uint16_t code = motion_code::kIdle;
  std::vector<int> axes;
  std::vector<double> start, unit, end;
  ProfileRequest request;
  Profile profile;
  int zero_length_ticks = 0;

  // Arcs and helices: members 0 and 1 turn about (cx, cy) from angle theta0 through `sweep` radians
  // (positive counter-clockwise) while the radius goes linearly from r0 to r1; member 2 of a helix moves
  // linearly with the swept angle by dz.
  double path_length = 0;  // whole path; the profile runs from s_offset (after a hold) to path_length
  double s_offset = 0;
  Homing homing;
  bool curved = false;
  double cx = 0, cy = 0, theta0 = 0, sweep = 0, r0 = 0, r1 = 0, dz = 0;

  // Blending: the end of the previous path segment, still running; its way from where it stands to its end
  // is superposed on this motion until it is done.
  std::shared_ptr<GroupMotion> tail;

  // Command position of member i at path length s from the start of the path.
  double MemberPosition(std::size_t i, double s) const;

  // The code the status area shows while active.
  std::uint16_t ShownCode() const {
    if (!active) return motion_code::kIdle;
    if (pending) return motion_code::kHeldPending;
    if (stopping || holding) return motion_code::kStopping;
    return code;
  }
};

}  // namespace ro730::card
