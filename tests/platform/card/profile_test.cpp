/*
 * Checks the speed profile of a move against values worked out by hand. A Profile is planned once,
 * then advanced in small time steps until Advance returns false, with speed and position read in
 * between. RunProfile wraps that loop for the table of shapes; the other tests step the profile
 * themselves so they can look inside a ramp or alter a move under way.
 */
#include "platform/card/motion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ro730::card {
namespace {

struct ProfileCase {
  const char* name;
  ProfileRequest request;
  double peak;      // expected peak speed
  double duration;  // analytic duration, seconds
};

struct ProfileRun {
  double peak = 0, max_acc = 0, time = 0, end = 0;
};

ProfileRun RunProfile(const ProfileRequest& r, double dt) {
  Profile p;
  p.Plan(r);
  ProfileRun run;
  double prev = p.Speed();
  run.peak = prev;
  // The 100 second limit ends the loop if a profile never finishes.
  while (p.Advance(dt) && run.time < 100) {
    run.time += dt;
    run.peak = std::max(run.peak, p.Speed());
    run.max_acc = std::max(run.max_acc, std::fabs(p.Speed() - prev) / dt);
    prev = p.Speed();
  }
  // The step on which Advance returns false leaves the loop uncounted, so its dt is added here.
  run.time += dt;
  run.end = p.Position();
  return run;
}

// In the first case each ramp takes 5000 / 50000 = 0.1 s and covers 250, leaving 9500 at 5000 for
// 1.9 s, 2.1 s in all. An S-curve averages half its peak acceleration, so its ramps take 0.2 s
// each and the total is 2.2 s.
TEST(Profile, ShapeMatchesTheAnalyticValues) {
  const ProfileCase cases[] = {
      {"t-curve", {10000, 0, 5000, 0, 50000, 50000, false, false}, 5000, 2.1},
      {"t-curve start/end speed", {10000, 1000, 5000, 1000, 40000, 40000, false, false}, 5000, 2.08},
      {"triangle", {100, 0, 5000, 0, 50000, 50000, false, false}, std::sqrt(50000.0 * 100), 2 * std::sqrt(100 / 50000.0)},
      {"asymmetric", {10000, 0, 5000, 0, 50000, 25000, false, false}, 5000, 2.0 + 0.05 + 0.1},
      {"constant", {10000, 1000, 1000, 1000, 0, 0, false, false}, 1000, 10.0},
      {"s-curve", {10000, 0, 5000, 0, 50000, 50000, true, false}, 5000, 2.2},
      {"s-curve short", {200, 0, 5000, 0, 50000, 50000, true, false}, std::sqrt(25000.0 * 200),
       2 * std::sqrt(200 / 25000.0)},
  };
  const double dt = 0.001;
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileRun run = RunProfile(c.request, dt);
    // Sampled once a period, the peak of a triangle falls between two samples.
    EXPECT_NEAR(run.peak, c.peak, std::max(c.peak * 0.002, c.request.acc * dt));
    EXPECT_DOUBLE_EQ(run.end, c.request.length);  // arrives exactly
    EXPECT_NEAR(run.time, c.duration, dt);        // within one period
    const double acc_limit = std::max(c.request.acc, c.request.dec);
    // The constant case has both rates at 0 and so no limit to compare with.
    if (acc_limit > 0) {
      EXPECT_LE(run.max_acc, acc_limit * 1.01);
    }
  }
}

TEST(Profile, SCurveReachesItsPeakAccelerationOnlyMidChange) {
  Profile p;
  p.Plan({10000, 0, 5000, 0, 50000, 50000, true, false});
  p.Advance(0.01);
  const double early = p.Speed() / 0.01;  // mean acceleration over the first 10 ms
  EXPECT_LT(early, 50000 * 0.2);
  // This brings the time to 0.1 s, the middle of a 0.2 s change.
  p.Advance(0.09);
  EXPECT_NEAR(p.Speed(), 2500, 1);  // half the change at half its time
}

TEST(Profile, StopDeceleratesToAStandstill) {
  Profile p;
  p.Plan({0, 0, 5000, 0, 50000, 50000, false, true});
  for (int i = 0; i < 500; ++i) p.Advance(0.001);
  EXPECT_DOUBLE_EQ(p.Speed(), 5000);
  const double at = p.Position();
  p.PlanStop(50000);
  double t = 0;
  while (p.Advance(0.001)) t += 0.001;
  // Stopping from 5000 at 50000 covers 5000² / (2 * 50000) = 250 in 0.1 s. The count t leaves out
  // the final step, hence a tolerance just over one period.
  EXPECT_NEAR(p.Position() - at, 250, 1e-6);
  EXPECT_NEAR(t, 0.1, 0.0011);
  EXPECT_EQ(p.Speed(), 0);
}

TEST(Profile, SpeedChangeKeepsTheEndPoint) {
  Profile p;
  p.Plan({10000, 0, 5000, 0, 50000, 50000, false, false});
  for (int i = 0; i < 500; ++i) p.Advance(0.001);
  // Slowing by 3000 at 50000 takes 0.06 s, so the 200 steps below outlast the change.
  p.ChangeSpeed(2000);
  for (int i = 0; i < 200; ++i) p.Advance(0.001);
  EXPECT_NEAR(p.Speed(), 2000, 1e-6);
  while (p.Advance(0.001)) {
  }
  EXPECT_DOUBLE_EQ(p.Position(), 10000);
}

}  // namespace
}  // namespace ro730::card
