#include "library/robot/delta_arc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ro730::robot::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct ArcCase {
  double sx, sy, ex, ey;
  int32_t angle;
  double cx, cy;
};

class ArcCircleTest : public ::testing::TestWithParam<ArcCase> {};

// The centre for each side of the chord, minor and major arcs, and sweeps beyond one turn.
TEST_P(ArcCircleTest, CentreDirectionAndSweep) {
  const ArcCase& c = GetParam();
  ArcCircle circle{};
  ASSERT_TRUE(ArcCircleOf(c.sx, c.sy, c.ex, c.ey, c.angle, &circle));
  EXPECT_NEAR(circle.centre_x, c.cx, 0.05);
  EXPECT_NEAR(circle.centre_y, c.cy, 0.05);
  EXPECT_EQ(circle.direction, c.angle > 0 ? 1.0f : -1.0f);
  EXPECT_EQ(circle.sweep, static_cast<float>(std::abs(c.angle)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArcCircleTest,
                         ::testing::Values(ArcCase{0, 0, 1000, 0, 90, 500, 500},
                                           ArcCase{0, 0, 1000, 0, -90, 500, -500},
                                           ArcCase{0, 0, 1000, 0, 180, 500, 0},
                                           ArcCase{0, 0, 1000, 0, 270, 500, -500},
                                           ArcCase{0, 0, 1000, 0, -270, 500, 500},
                                           ArcCase{0, 0, 1000, 0, 450, 500, 500},
                                           ArcCase{200, 300, 200, 1300, 90, -300, 800}));

// Rotating the start about the centre by the signed sweep lands on the end, for minor and major arcs alike.
TEST(ArcCircle, SweepFromStartEndsAtTheEnd) {
  const double sx = -120, sy = 40, ex = 310, ey = -75;
  for (int32_t angle : {30, 120, 179, 181, 250, 359, -30, -120, -200, -359}) {
    ArcCircle circle{};
    ASSERT_TRUE(ArcCircleOf(sx, sy, ex, ey, angle, &circle)) << angle;
    const double t = angle * kPi / 180.0;
    const double vx = sx - circle.centre_x, vy = sy - circle.centre_y;
    const double rx = circle.centre_x + vx * std::cos(t) - vy * std::sin(t);
    const double ry = circle.centre_y + vx * std::sin(t) + vy * std::cos(t);
    EXPECT_NEAR(rx, ex, 0.05) << angle;
    EXPECT_NEAR(ry, ey, 0.05) << angle;
  }
}

// No sweep, whole turns and a start equal to the end have no finite circle; the output stays untouched.
TEST(ArcCircle, RefusesArcsWithoutAFiniteCircle) {
  struct Bad {
    double sx, sy, ex, ey;
    int32_t angle;
  };
  for (const Bad& b : {Bad{0, 0, 1000, 0, 0}, Bad{0, 0, 1000, 0, 360}, Bad{0, 0, 1000, 0, -720},
                       Bad{5, 5, 5, 5, 90}}) {
    ArcCircle circle{1, 2, 3, 4};
    EXPECT_FALSE(ArcCircleOf(b.sx, b.sy, b.ex, b.ey, b.angle, &circle)) << b.angle;
    EXPECT_EQ(circle.centre_x, 1);
    EXPECT_EQ(circle.sweep, 4);
  }
}

TEST(HelicalRecord, LayoutOfTheArcRecord) {
  const HelicalParams record = HelicalRecordOf(ArcCircle{500, -500, -1.0f, 90.0f}, 123.0f);
  EXPECT_EQ(record.mode, 0);
  const float expected[8] = {500, -500, 123, 0, 0, -1, 90, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(record.values[i], expected[i]) << i;
  const std::uint8_t zero[16] = {};
  EXPECT_EQ(std::memcmp(record.reserved, zero, sizeof zero), 0);
}

}  // namespace
}  // namespace ro730::robot::test
