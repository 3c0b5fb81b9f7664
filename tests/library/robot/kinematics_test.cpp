/*
 * Plays the forward and inverse robot solvers against each other: joint values become a pose, the
 * pose goes back to joints, and the difference must stay under a tolerance that suits single
 * precision. The inverse may overwrite the pose it is given with the pose in the robot's frame and
 * reports this through a flag, so a test keeps a copy when it still needs the caller's pose. Other
 * tests pin worked numbers, the handling of the frame angle, and the two refusal codes, which must
 * leave the outputs untouched. The last tests go through the exported functions, where card, slot
 * and pointers are checked as well.
 */
#include "library/robot/kinematics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ro730.h"
#include "tests/library/robot/fake_card.h"

namespace ro730::robot::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A parameter block as the solvers take it: a plain float array. Slots beyond the given values
// stay zero, so Block{346, 115, 200, 500, 0} sets five and leaves the rest at 0. The copy has no
// bound check, so a list must not be longer than kSlotValues.
struct Block {
  float p[kSlotValues] = {};
  Block(std::initializer_list<float> values) {
    size_t i = 0;
    for (float v : values) p[i++] = v;
  }
};

// Pose -> joints -> pose; returns the largest coordinate error over the first `compare` pose values.
double RoundTripError(RobotType type, const Block& b, std::vector<float> pose, size_t compare) {
  // The inverse may overwrite its input, so it works on a copy and the comparison below still sees
  // the caller's pose. The buffers have the size of the largest robot type; three-axis types use
  // just the first three entries.
  std::vector<float> work = pose, joints(4), back(5);
  bool rewritten;
  // EXPECT rather than ASSERT, because an ASSERT macro can only be used in a function that returns
  // void.
  EXPECT_EQ(InverseKinematics(type, b.p, work.data(), joints.data(), &rewritten), SUCCESS_NO_ERROR);
  EXPECT_EQ(ForwardKinematics(type, b.p, joints.data(), back.data()), SUCCESS_NO_ERROR);
  double worst = 0;
  // The difference is taken in double, so the subtraction adds no single-precision rounding of its
  // own. `compare` may not exceed the size of `pose`, nor the five entries of `back`.
  for (size_t i = 0; i < compare; ++i) worst = std::max(worst, std::fabs(double(back[i]) - pose[i]));
  return worst;
}

TEST(TwoLinkPlanar, WorkedExample) {
  // With 10000 counts per turn, 2500 counts are 90 degrees. The first link of 100 points along +y
  // and the second, turned a further 90 degrees, along -x, which gives the tool at (-100, 100)
  // with a heading of 180.
  const Block arm{100, 100, 10000, 10000, 10000, 1000, 0, 0};
  const float joints[4] = {2500, 2500, 0, 0};
  float pose[5];
  ASSERT_EQ(ForwardKinematics(RobotType::TwoLinkPlanar, arm.p, joints, pose), SUCCESS_NO_ERROR);
  EXPECT_NEAR(pose[0], -100, 1e-3);
  EXPECT_NEAR(pose[1], 100, 1e-3);
  EXPECT_NEAR(pose[2], 0, 1e-6);
  EXPECT_NEAR(pose[3], 180, 1e-3);
  // The fifth pose value tells which way the elbow bends. The inverse reads it to choose between
  // its two solutions.
  EXPECT_EQ(pose[4], 1.0f);
  float back[4];
  bool rewritten;
  ASSERT_EQ(InverseKinematics(RobotType::TwoLinkPlanar, arm.p, pose, back, &rewritten), SUCCESS_NO_ERROR);
  // The frame angle in the last slot is 0, so the inverse has no reason to turn the pose.
  EXPECT_FALSE(rewritten);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], joints[i], 0.05) << i;

  // Stretched: the forward answers, the inverse refuses.
  const float stretched[4] = {2500, 0, 0, 0};
  ASSERT_EQ(ForwardKinematics(RobotType::TwoLinkPlanar, arm.p, stretched, pose), SUCCESS_NO_ERROR);
  EXPECT_NEAR(pose[0], 0, 1e-3);
  EXPECT_NEAR(pose[1], 200, 1e-3);
  EXPECT_EQ(InverseKinematics(RobotType::TwoLinkPlanar, arm.p, pose, back, &rewritten), ERROR_ROBOT_POSE_UNREACHABLE);
  // 199.9 is below the full reach of 100 + 100 = 200 and is still refused: the inverse stops a
  // little short of the stretched arm, where its two elbow solutions merge.
  float near_stretched[5] = {199.9f, 0, 0, 0, 1};
  EXPECT_EQ(InverseKinematics(RobotType::TwoLinkPlanar, arm.p, near_stretched, back, &rewritten),
            ERROR_ROBOT_POSE_UNREACHABLE);
}

TEST(TwoLinkPlanar, ElbowOtherThanMinusOneGivesThePositiveSolution) {
  const Block arm{100, 100, 10000, 10000, 10000, 1000, 0, 0};
  // One tool position with three elbow values. The arrays are not const because the inverse may
  // write to its pose argument.
  float up[5] = {-100, 100, 0, 180, 1}, zero[5] = {-100, 100, 0, 180, 0}, down[5] = {-100, 100, 0, 180, -1};
  float ju[4], jz[4], jd[4];
  bool rewritten;
  ASSERT_EQ(InverseKinematics(RobotType::TwoLinkPlanar, arm.p, up, ju, &rewritten), SUCCESS_NO_ERROR);
  ASSERT_EQ(InverseKinematics(RobotType::TwoLinkPlanar, arm.p, zero, jz, &rewritten), SUCCESS_NO_ERROR);
  ASSERT_EQ(InverseKinematics(RobotType::TwoLinkPlanar, arm.p, down, jd, &rewritten), SUCCESS_NO_ERROR);
  // Exact equality is right here: 0 and 1 must select the same solution, so the same arithmetic
  // runs on the same numbers.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ju[i], jz[i]);
  EXPECT_GT(ju[1], 0);
  EXPECT_LT(jd[1], 0);
}

TEST(TwoLinkPlanar, RoundTripsOverAGridOfReachablePoses) {
  for (float frame : {0.0f, 30.0f, -123.4f}) {
    // Unequal links and unequal counts per turn, so that two swapped parameters cannot cancel out
    // as they might with 100/100 and 10000/10000.
    const Block arm{300, 250, 10000, 8000, 6000, 100, 10, frame};
    double worst = 0;
    // The links of 300 and 250 reach from 50 to 550. The radii run 70, 110, ... 510, so the grid
    // keeps clear of both the folded and the stretched arm, where the inverse refuses.
    for (double r = 70; r <= 530; r += 40) {
      for (double a = -170; a <= 170; a += 20) {
        for (float elbow : {1.0f, -1.0f}) {
          const float x = float(r * std::cos(a * kPi / 180)), y = float(r * std::sin(a * kPi / 180));
          // Four values are compared; the fifth is the elbow choice and not a coordinate.
          worst = std::max(worst, RoundTripError(RobotType::TwoLinkPlanar, arm, {x, y, 25.0f, float(a / 2), elbow}, 4));
        }
      }
    }
    EXPECT_LT(worst, 2e-3) << "frame " << frame;
  }
}

TEST(TwoLinkPlanar, FrameAngleRoundTripLeavesTheRobotFramePoseInTheArray) {
  const Block arm{100, 100, 10000, 10000, 10000, 1000, 0, 30};
  const float joints[4] = {1200, 1800, 500, 300};
  float pose[5];
  ASSERT_EQ(ForwardKinematics(RobotType::TwoLinkPlanar, arm.p, joints, pose), SUCCESS_NO_ERROR);
  // A copy, because the inverse turns its input in place and the original pose is needed for the
  // expected values further down.
  float work[5] = {pose[0], pose[1], pose[2], pose[3], pose[4]};
  float back[4];
  bool rewritten;
  ASSERT_EQ(InverseKinematics(RobotType::TwoLinkPlanar, arm.p, work, back, &rewritten), SUCCESS_NO_ERROR);
  EXPECT_TRUE(rewritten);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], joints[i], 0.1) << i;
  // The inverse takes the frame angle out again: it turns x and y by -30 degrees and lowers the
  // tool heading by the same 30.
  const double a = -30 * kPi / 180;
  EXPECT_NEAR(work[0], pose[0] * std::cos(a) - pose[1] * std::sin(a), 1e-3);
  EXPECT_NEAR(work[1], pose[0] * std::sin(a) + pose[1] * std::cos(a), 1e-3);
  EXPECT_NEAR(work[3], pose[3] - 30, 1e-4);
}

// Two deltas of very different size. The large one has coordinates near 700000, where neighbouring
// floats are 0.0625 apart; that is why its pose tolerance is 0.25, four such steps, while the
// small one is held to 1e-3.
const Block kCustom1{518020, 173190, 250000, 734000, 0};
const Block kSmallDelta{346, 115, 200, 500, 0};

TEST(RotaryDelta, RoundTripsOverAGridOfReachablePoses) {
  struct Case {
    const Block* robot;
    double tolerance;
  } cases[] = {{&kCustom1, 0.25}, {&kSmallDelta, 1e-3}};
  for (const Case& c : cases) {
    double worst_pose = 0, worst_angle = 0;
    // Eight values per arm give 512 combinations. Starting from joint angles makes sure that the
    // poses are ones the machine can take.
    for (float t1 = -30; t1 <= 75; t1 += 15) {
      for (float t2 = -30; t2 <= 75; t2 += 15) {
        for (float t3 = -30; t3 <= 75; t3 += 15) {
          const float angles[3] = {t1, t2, t3};
          float pose[3];
          ASSERT_EQ(ForwardKinematics(RobotType::RotaryDelta, c.robot->p, angles, pose), SUCCESS_NO_ERROR);
          // This has to come before the direct inverse call below, which may turn `pose` in place.
          // The helper gets its own copy of the three values.
          worst_pose =
              std::max(worst_pose, RoundTripError(RobotType::RotaryDelta, *c.robot, {pose[0], pose[1], pose[2]}, 3));
          float back[3];
          bool rewritten;
          ASSERT_EQ(InverseKinematics(RobotType::RotaryDelta, c.robot->p, pose, back, &rewritten), SUCCESS_NO_ERROR);
          for (int i = 0; i < 3; ++i) worst_angle = std::max(worst_angle, std::fabs(double(back[i]) - angles[i]));
        }
      }
    }
    EXPECT_LT(worst_pose, c.tolerance);
    EXPECT_LT(worst_angle, 1e-3);
  }
}

TEST(RotaryDelta, FrameAngle) {
  const float angles[3] = {10, 35, -5};
  // Three copies that differ in the frame angle alone, which is slot 4 for this robot type.
  Block f270 = kCustom1, fm90 = kCustom1, f0 = kCustom1;
  f270.p[4] = 270;
  fm90.p[4] = -90;
  float p270[3], pm90[3], p0[3];
  ASSERT_EQ(ForwardKinematics(RobotType::RotaryDelta, f270.p, angles, p270), SUCCESS_NO_ERROR);
  ASSERT_EQ(ForwardKinematics(RobotType::RotaryDelta, fm90.p, angles, pm90), SUCCESS_NO_ERROR);
  ASSERT_EQ(ForwardKinematics(RobotType::RotaryDelta, f0.p, angles, p0), SUCCESS_NO_ERROR);
  // 270 and -90 degrees are the same direction and must give the same bits, not just close values.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p270[i], pm90[i]);
  // Frame 0 turns the solver's pose by -90 degrees: (x, y) becomes (y, -x).
  EXPECT_NEAR(p0[0], p270[1], 0.1);
  EXPECT_NEAR(p0[1], -p270[0], 0.1);
  EXPECT_EQ(p0[2], p270[2]);
  bool rewritten;
  float back[3], work[3] = {p270[0], p270[1], p270[2]};
  ASSERT_EQ(InverseKinematics(RobotType::RotaryDelta, f270.p, work, back, &rewritten), SUCCESS_NO_ERROR);
  // The inverse turns by the frame angle plus 90 degrees. At 270 that is a full turn, so the pose
  // stays as it was and the flag is false.
  EXPECT_FALSE(rewritten);
}

TEST(RotaryDelta, HomeAnglesOfTheDemoMachine) {
  Block robot = kCustom1;
  robot.p[4] = 30;
  // Equal angles put the platform on the centre axis, so the frame angle of 30 cannot show in x or
  // y.
  const float home[3] = {6.977f, 6.977f, 6.977f};
  float pose[3];
  ASSERT_EQ(ForwardKinematics(RobotType::RotaryDelta, robot.p, home, pose), SUCCESS_NO_ERROR);
  EXPECT_NEAR(pose[0], 0, 0.05);
  EXPECT_NEAR(pose[1], 0, 0.05);
  // The horizontal offset is (518020 - 173190) / (2 * sqrt(3)) = 99544 plus 250000 * cos(6.977) =
  // 248149, together 347693. A rod of 734000 then drops by 646425 and the arm itself by 30368,
  // which makes z = -676793.
  EXPECT_NEAR(pose[2], -676793.2, 1.0);
}

TEST(RotaryDelta, OutOfReachAndArmsApart) {
  float joints[3] = {-7, -7, -7};
  bool rewritten;
  // The first two poses are farther away than arm plus rod, 250000 + 734000 = 984000. The third is
  // too close: its distance from a shoulder is about 99544, but the rod and arm cannot fold below
  // 734000 - 250000 = 484000.
  for (std::vector<float> pose : {std::vector<float>{0, 0, -2e6f}, {2e6f, 0, -5e5f}, {0, 0, 0}}) {
    EXPECT_EQ(InverseKinematics(RobotType::RotaryDelta, kCustom1.p, pose.data(), joints, &rewritten),
              ERROR_ROBOT_POSE_UNREACHABLE);
  }
  EXPECT_EQ(joints[0], -7);  // joints are written only on success
  // With level arms the elbows stand about 67 + 200 = 267 from the axis, and rods of 50 cannot
  // meet there. The pose must keep its 1, 2, 3.
  const Block short_rods{346, 115, 200, 50, 270};
  const float angles[3] = {0, 0, 0};
  float pose[3] = {1, 2, 3};
  EXPECT_EQ(ForwardKinematics(RobotType::RotaryDelta, short_rods.p, angles, pose), ERROR_ROBOT_NO_KINEMATIC_SOLUTION);
  EXPECT_EQ(pose[0], 1);
  EXPECT_EQ(pose[1], 2);
  EXPECT_EQ(pose[2], 3);
}

TEST(LinearDelta, RoundTripsOverAGridOfReachablePoses) {
  struct Case {
    Block robot;
    double step, z, tolerance;
  } cases[] = {
      {Block{10, 40, 200, 300, 0}, 25, -50, 1e-3},
      // Large enough that an all-single-precision forward solution overflows.
      {Block{500, 1000, 6000, 9000, 0}, 750, -2000, 0.05},
  };
  for (const Case& c : cases) {
    double worst = 0;
    for (int i = -4; i <= 4; ++i) {
      for (int j = -4; j <= 4; ++j) {
        for (double dz : {0.0, 0.5, 1.0}) {
          // With a step of 25 the grid covers -100 to 100 in x and y and the heights -50, -75 and
          // -100; the large robot gets the same pattern from -3000 to 3000.
          const float pose[3] = {float(i * c.step), float(j * c.step), float(c.z * (1 + dz))};
          worst = std::max(worst, RoundTripError(RobotType::LinearDelta, c.robot, {pose[0], pose[1], pose[2]}, 3));
        }
      }
    }
    EXPECT_LT(worst, c.tolerance) << c.robot.p[3];
  }
}

TEST(LinearDelta, FrameAngleEntersOnlyTheInverse) {
  // Slot 4 holds the frame angle of 30 degrees. Unlike the rotary delta, this type's forward does
  // not undo the turn made by the inverse.
  const Block robot{10, 40, 200, 300, 30};
  float pose[3] = {40, -25, -100};
  float joints[3], back[3];
  bool rewritten;
  ASSERT_EQ(InverseKinematics(RobotType::LinearDelta, robot.p, pose, joints, &rewritten), SUCCESS_NO_ERROR);
  EXPECT_TRUE(rewritten);
  ASSERT_EQ(ForwardKinematics(RobotType::LinearDelta, robot.p, joints, back), SUCCESS_NO_ERROR);
  // The forward answers the pose in the robot's frame: the caller's pose turned by 30 + 90 degrees.
  const double a = 120 * kPi / 180;
  // Turning (40, -25) by 120 degrees gives about (1.65, 47.14).
  EXPECT_NEAR(back[0], 40 * std::cos(a) + 25 * std::sin(a), 1e-3);
  EXPECT_NEAR(back[1], 40 * std::sin(a) - 25 * std::cos(a), 1e-3);
  // `pose` was rewritten by the inverse, so it now holds the turned pose and must agree with the
  // forward's answer.
  EXPECT_NEAR(back[0], pose[0], 1e-3);
  EXPECT_NEAR(back[1], pose[1], 1e-3);
}

TEST(LinearDelta, OutOfReach) {
  const Block robot{10, 40, 200, 300, 0};
  // The rods are 300 long and cannot span a sideways distance of 400. The joints keep their 5.
  float pose[3] = {400, 0, 0}, joints[3] = {5, 5, 5};
  bool rewritten;
  EXPECT_EQ(InverseKinematics(RobotType::LinearDelta, robot.p, pose, joints, &rewritten), ERROR_ROBOT_POSE_UNREACHABLE);
  EXPECT_EQ(joints[0], 5);
  // One carriage stands 10000 from the other two, while two rods of 300 bridge 600 at most.
  const float apart[3] = {0, 0, 10000};
  float out[3];
  EXPECT_EQ(ForwardKinematics(RobotType::LinearDelta, robot.p, apart, out), ERROR_ROBOT_NO_KINEMATIC_SOLUTION);
}

// 36000 counts per turn for each of the four joints, so one count is 0.01 degree and 4500 stands
// for 45 degrees.
const Block kArm{0, 150, 100, 100, 150, 0, 36000, 36000, 36000, 36000};

TEST(FourAxisArm, RoundTripsOverAGridOfReachablePoses) {
  double worst = 0;
  int poses = 0;
  for (double q1 = -150; q1 <= 150; q1 += 30) {
    for (double q2 = 10; q2 <= 80; q2 += 10) {
      // The third angle stays 10 to 170 degrees below the second, which keeps the two links of 100
      // away from the stretched and the folded position.
      for (double q3 = q2 - 170; q3 <= q2 - 10; q3 += 20) {
        const float joints[4] = {float(q1 * 100), float(q2 * 100), float(q3 * 100), 4500};
        float pose[4];
        ASSERT_EQ(ForwardKinematics(RobotType::FourAxisArm, kArm.p, joints, pose), SUCCESS_NO_ERROR);
        // Close to x = 0 the inverse takes the base angle from the sign of y alone, so these poses
        // would not come back exactly. This drops q1 = -90 and 90, for example.
        if (std::fabs(pose[0]) < 0.1f) continue;
        worst = std::max(worst, RoundTripError(RobotType::FourAxisArm, kArm, {pose[0], pose[1], pose[2], pose[3]}, 4));
        ++poses;
      }
    }
  }
  // Guards the skip above: of 11 * 8 * 9 = 792 combinations more than 500 must really have been
  // compared, or a small `worst` would mean little.
  EXPECT_GT(poses, 500);
  EXPECT_LT(worst, 1e-3);
}

TEST(FourAxisArm, LevelElbowPoseWithPositiveRadialOffset) {
  // q2 = 30 and q3 = 150 degrees put the tool at the height of the shoulder (h = 0) with s > 0.
  const float joints[4] = {0, 3000, 15000, 0};
  float pose[4];
  ASSERT_EQ(ForwardKinematics(RobotType::FourAxisArm, kArm.p, joints, pose), SUCCESS_NO_ERROR);
  // 126.795 is 150 + 150 less twice 100 * cos(30 degrees) = 86.6025.
  EXPECT_NEAR(pose[0], 126.795, 1e-3);
  EXPECT_NEAR(pose[2], 0, 1e-4);
  EXPECT_LT(RoundTripError(RobotType::FourAxisArm, kArm, {pose[0], pose[1], pose[2], pose[3]}, 4), 1e-3);
}

TEST(FourAxisArm, BaseAngleNearTheAxisFromTheSignOfY) {
  // The offsets are 50 instead of 150, so the arm can still reach points close to its own axis.
  const Block arm{0, 50, 100, 100, 50, 0, 36000, 36000, 36000, 36000};
  float joints[4];
  bool rewritten;
  struct Case {
    float y;
    // At y = 50 the plain angle would be atan(50 / 0.05) = 89.94 degrees, or 8994 counts; the
    // expected 9000 shows that x is ignored this close to the axis. y = 0 counts as negative and
    // gives -9000.
    float j0;
  } cases[] = {{50, 9000}, {-50, -9000}, {0, -9000}};
  for (const Case& c : cases) {
    float pose[4] = {0.05f, c.y, 20, 0};
    ASSERT_EQ(InverseKinematics(RobotType::FourAxisArm, arm.p, pose, joints, &rewritten), SUCCESS_NO_ERROR) << c.y;
    EXPECT_NEAR(joints[0], c.j0, 0.01) << c.y;
  }
  // 1000 is beyond the sum of the offsets and links, 150 + 100 + 100 + 150 = 500.
  float far[4] = {1000, 0, 0, 0};
  EXPECT_EQ(InverseKinematics(RobotType::FourAxisArm, kArm.p, far, joints, &rewritten), ERROR_ROBOT_POSE_UNREACHABLE);
}

TEST(Kinematics, DegenerateParametersAndNonFiniteInputsGiveTheNoSolutionCodes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each row must fail in both directions, either because a parameter makes the geometry
  // meaningless or because `joints` and `pose` hold NaN or infinity. NaN needs a row of its own,
  // since comparisons such as x > limit are false for it and would let it through.
  struct Case {
    RobotType type;
    Block robot;
    std::vector<float> joints, pose;
  } cases[] = {
      {RobotType::TwoLinkPlanar, Block{100, 100, 0, 10000, 10000, 1000, 0, 0}, {1, 1, 1, 1}, {50, 50, 0, 0, 1}},
      {RobotType::TwoLinkPlanar, Block{100, 100, 10000, 10000, 10000, 0, 0, 0}, {1, 1, 1, 1}, {50, 50, 0, 0, 1}},
      {RobotType::TwoLinkPlanar, Block{0, 100, 10000, 10000, 10000, 1000, 0, 0}, {1, 1, 1, 1}, {50, 50, 0, 0, 1}},
      {RobotType::TwoLinkPlanar, Block{100, 100, 10000, 10000, 10000, 1000, 0, nan}, {1, 1, 1, 1}, {50, 50, 0, 0, 1}},
      {RobotType::TwoLinkPlanar, Block{100, 100, 10000, 10000, 10000, 1000, 0, 0}, {nan, 1, 1, 1}, {nan, 50, 0, 0, 1}},
      {RobotType::RotaryDelta, Block{346, 115, 0, 500, 0}, {0, 0, 0}, {0, 0, -400}},
      {RobotType::RotaryDelta, Block{346, 115, 200, 0, 0}, {0, 0, 0}, {0, 0, -400}},
      {RobotType::RotaryDelta, Block{346, 115, 200, 500, 0}, {inf, 0, 0}, {0, inf, -400}},
      {RobotType::LinearDelta, Block{10, 40, 200, 0, 0}, {0, 0, 0}, {0, 0, -100}},
      {RobotType::LinearDelta, Block{100, 100, 200, 300, 0}, {0, 0, 0}, {0, 0, -100}},
      {RobotType::LinearDelta, Block{10, 40, 200, 300, 0}, {nan, 0, 0}, {0, 0, nan}},
      {RobotType::FourAxisArm, Block{0, 150, 100, 100, 150, 0, 0, 36000, 36000, 36000}, {1, 1, 1, 1}, {200, 0, 0, 0}},
      {RobotType::FourAxisArm, Block{0, 150, 0, 100, 150, 0, 36000, 36000, 36000, 36000}, {1, 1, 1, 1}, {200, 0, 0, 0}},
      {RobotType::FourAxisArm,
       Block{0, 150, 100, 100, 150, 0, 36000, 36000, 36000, 36000},
       {1, inf, 1, 1},
       {200, 0, 0, nan}},
  };
  int index = 0;
  for (Case& c : cases) {
    // -1 marks the outputs, so a solver that writes before it has finished checking is noticed
    // below.
    float pose[5] = {-1, -1, -1, -1, -1}, joints[4] = {-1, -1, -1, -1};
    bool rewritten;
    EXPECT_EQ(ForwardKinematics(c.type, c.robot.p, c.joints.data(), pose), ERROR_ROBOT_NO_KINEMATIC_SOLUTION) << index;
    EXPECT_EQ(InverseKinematics(c.type, c.robot.p, c.pose.data(), joints, &rewritten), ERROR_ROBOT_POSE_UNREACHABLE)
        << index;
    EXPECT_EQ(pose[0], -1) << index;
    EXPECT_EQ(joints[0], -1) << index;
    ++index;
  }
}

class KinematicsExportsTest : public RobotFixture {};

TEST_F(KinematicsExportsTest, SlotChecksAndTheWorkedExampleThroughTheExports) {
  const float arm[8] = {100, 100, 10000, 10000, 10000, 1000, 0, 0};
  const float joints[4] = {2500, 2500, 0, 0};
  float pose[5] = {};
  float back[4] = {};
  // Card 0 exists but has no robot yet, whereas card 1 is refused before its slot is looked at.
  EXPECT_EQ(ro730_robot_fwd_kine(0, 0, joints, pose), ERROR_ROBOT_SLOT_EMPTY);
  EXPECT_EQ(ro730_robot_fwd_kine(1, 0, joints, pose), ERROR_INVALID_CARD_ID);
  int32_t slot;
  ASSERT_EQ(ro730_robot_init(0, Code(RobotType::TwoLinkPlanar), arm, &slot), SUCCESS_NO_ERROR);
  // Slots 0 and 1 are valid numbers, so 2 and -1 are refused as numbers while the unused slot 1 is
  // reported as empty.
  EXPECT_EQ(ro730_robot_fwd_kine(0, 2, joints, pose), ERROR_INVALID_ROBOT_SLOT);
  EXPECT_EQ(ro730_robot_inv_kine(0, -1, pose, back), ERROR_INVALID_ROBOT_SLOT);
  EXPECT_EQ(ro730_robot_fwd_kine(0, 1, joints, pose), ERROR_ROBOT_SLOT_EMPTY);
  EXPECT_EQ(ro730_robot_fwd_kine(0, 0, nullptr, pose), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_robot_fwd_kine(0, 0, joints, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
  ASSERT_EQ(ro730_robot_fwd_kine(0, 0, joints, pose), SUCCESS_NO_ERROR);
  EXPECT_NEAR(pose[0], -100, 1e-3);
  EXPECT_NEAR(pose[1], 100, 1e-3);
  EXPECT_NEAR(pose[3], 180, 1e-3);
  ASSERT_EQ(ro730_robot_inv_kine(0, 0, pose, back), SUCCESS_NO_ERROR);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], joints[i], 0.05);
  EXPECT_EQ(ro730_robot_inv_kine(0, 0, pose, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(KinematicsExportsTest, InverseWritesTheRobotFramePoseBackEvenWhenUnreachable) {
  const float delta[5] = {346, 115, 200, 500, 0};
  int32_t slot;
  ASSERT_EQ(ro730_robot_init(3, Code(RobotType::RotaryDelta), delta, &slot), SUCCESS_NO_ERROR);
  // x = 5000 is far beyond arm plus rod, 200 + 500, yet the turned pose (0, 5000) is still copied
  // back to the caller. The joints are not.
  float pose[3] = {5000, 0, -300};
  float joints[3] = {1, 2, 3};
  EXPECT_EQ(ro730_robot_inv_kine(3, 0, pose, joints), ERROR_ROBOT_POSE_UNREACHABLE);
  EXPECT_NEAR(pose[0], 0, 1e-2);  // turned by +90 degrees
  EXPECT_NEAR(pose[1], 5000, 1e-2);
  EXPECT_EQ(joints[0], 1);
}

}  // namespace
}  // namespace ro730::robot::test
