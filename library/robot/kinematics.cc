/*
 * Converts between joint values and tool poses for four robot geometries. Both entry points check
 * the parameter block with UsableGeometry and then dispatch on the robot type. Each solver works
 * in local arrays and copies its result out only once every value is finite, so a failed call
 * leaves the result array untouched. The inverse solvers with a frame angle are different with
 * regard to their input: they rotate the caller's pose in place before solving, and report that
 * through a flag even when no solution follows. The two delta types share IntersectSpheres for the
 * forward direction.
 */
#include "library/robot/kinematics.h"

#include <cmath>

#include "library/robot/robot_slots.h"
#include "ro730/result_codes.h"

namespace ro730::robot {
namespace {

// Single-precision constants of the formulas.
const float kSqrt3 = std::sqrt(3.0f);
// This and the next constant derive from kSqrt3 and must stay below it, since initialisation
// follows declaration order.
const float kHalfSqrt3 = kSqrt3 / 2.0f;
const float kInvSqrt3 = 1.0f / kSqrt3;
constexpr float kHalf = 0.5f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegree = 0.017453292f;
constexpr double kArmOffset = 0.288675;  // half the tangent of 30 degrees

bool AllFinite(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

bool AllFinite(const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// Rotates (x, y) by `radians` with single-precision sine and cosine.
void Rotate(float& x, float& y, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  // Both results are formed before x is overwritten, because ny still needs the old x. Positive
  // angles turn counter-clockwise: (1, 0) by 90 degrees becomes (0, 1).
  const float nx = x * c - y * s;
  const float ny = x * s + y * c;
  x = nx;
  y = ny;
}

float DegreesToRadians(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }

// A parameter block a computation can be run on: every used value finite, and no zero among the values that
// are divisors or lengths of the model.
bool UsableGeometry(RobotType type, const float* p) {
  // Each count covers exactly the parameters the matching solvers read. The finite test is needed
  // beside the zero tests because NaN compares unequal to 0 and would pass them.
  switch (type) {
    case RobotType::TwoLinkPlanar:
      return AllFinite(p, 8) && p[0] != 0 && p[1] != 0 && p[2] != 0 && p[3] != 0 && p[4] != 0 && p[5] != 0;
    case RobotType::RotaryDelta:
      return AllFinite(p, 5) && p[2] != 0 && p[3] != 0;
    case RobotType::LinearDelta:
      // The difference is the column radius; at 0 all three columns would coincide and
      // IntersectSpheres would divide by zero.
      return AllFinite(p, 5) && p[3] != 0 && (p[2] - p[1] - p[0]) != 0;
    case RobotType::FourAxisArm:
      return AllFinite(p, 10) && p[2] != 0 && p[3] != 0 && p[6] != 0 && p[7] != 0 && p[8] != 0 && p[9] != 0;
    default:
      return false;
  }
}

// Intersection of three spheres of radius `re` about (x_k, y_k, z_k), with x1 = 0; the lower of the two points.
// false when the spheres do not meet (or the arithmetic leaves the finite range).
bool IntersectSpheres(double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3, double re,
                      double out[3]) {
  // Subtracting the sphere equations in pairs removes the squares and leaves x = (a1 z + b1) / dnm
  // and y = (a2 z + b2) / dnm. Putting these into the first sphere gives a quadratic in z with
  // coefficients a, b and c. For centres at height 0 on a circle of radius 1 and re = 2, b is 0
  // and c is -3a, so z = -1.732 with x = y = 0.
  const double dnm = (y2 - y1) * x3 - (y3 - y1) * x2;
  const double w1 = y1 * y1 + z1 * z1;
  const double w2 = x2 * x2 + y2 * y2 + z2 * z2;
  const double w3 = x3 * x3 + y3 * y3 + z3 * z3;
  const double a1 = (z2 - z1) * (y3 - y1) - (z3 - z1) * (y2 - y1);
  const double b1 = -((w2 - w1) * (y3 - y1) - (w3 - w1) * (y2 - y1)) / 2.0;
  const double a2 = -(z2 - z1) * x3 + (z3 - z1) * x2;
  const double b2 = ((w2 - w1) * x3 - (w3 - w1) * x2) / 2.0;
  const double a = a1 * a1 + a2 * a2 + dnm * dnm;
  const double b = 2.0 * (a1 * b1 + a2 * (b2 - y1 * dnm) - z1 * dnm * dnm);
  const double c = (b2 - y1 * dnm) * (b2 - y1 * dnm) + b1 * b1 + dnm * dnm * (z1 * z1 - re * re);
  const double d = b * b - 4.0 * a * c;
  if (!(d >= 0)) return false;  // also refuses NaN
  // As a sum of squares a is not negative, so adding the root before negating selects the lower
  // point.
  const double z = -0.5 * (b + std::sqrt(d)) / a;
  out[0] = (a1 * z + b1) / dnm;
  out[1] = (a2 * z + b2) / dnm;
  out[2] = z;
  // When the centres lie on one line seen from above, dnm is 0 and the divisions give infinity or
  // NaN, which is refused here.
  return AllFinite(out, 3);
}

// Rotary delta, forward: arm angles (degrees) to the effector position in the solver's frame.
bool SolveDeltaForward(double f, double e, double rf, double re, float t1, float t2, float t3, double out[3]) {
  const float c1 = std::cos(t1 * kDegree), s1 = std::sin(t1 * kDegree);
  const float c2 = std::cos(t2 * kDegree), s2 = std::sin(t2 * kDegree);
  const float c3 = std::cos(t3 * kDegree), s3 = std::sin(t3 * kDegree);
  // Using f - e moves each arm end inward by the effector's own offset, so the three spheres meet
  // at the effector centre.
  const double t = (f - e) * kInvSqrt3 / 2.0;
  const double y1 = -(t + rf * c1);
  const double z1 = -rf * s1;
  // An arm end at distance R from the axis has y = R/2 and x = R sqrt(3)/2, which is 120 degrees
  // from the first arm on the -y side. The third arm mirrors it in x.
  const double y2 = (t + rf * c2) * 0.5;
  const double x2 = y2 * kSqrt3;
  const double z2 = -rf * s2;
  const double y3 = (t + rf * c3) * 0.5;
  const double x3 = -y3 * kSqrt3;
  const double z3 = -rf * s3;
  return IntersectSpheres(y1, z1, x2, y2, z2, x3, y3, z3, re, out);
}

// Rotary delta, inverse of one arm: the angle (degrees) of the arm standing on the -y side for the effector
// position (x0, y0, z0).
bool SolveDeltaArmAngle(double f, double e, double rf, double re, double x0, double y0, double z0, double* angle) {
  const double y1 = -kArmOffset * f;
  y0 -= kArmOffset * e;
  // The elbow lies on a circle of radius rf about the pivot and on a sphere of radius re about the
  // effector joint. Subtracting the two equations leaves the line z = a + b y. With z0 = 0 the
  // divisions leave the finite range and the test of d refuses the position.
  const double a = (x0 * x0 + y0 * y0 + z0 * z0 + rf * rf - re * re - y1 * y1) / (2.0 * z0);
  const double b = (y1 - y0) / z0;
  const double d = -(a + b * y1) * (a + b * y1) + rf * (b * b * rf + rf);
  if (!(d >= 0)) return false;
  // Of the two crossings, subtracting the root takes the one with the smaller y, so the elbow
  // points outward.
  const double yj = (y1 - a * b - std::sqrt(d)) / (b * b + 1.0);
  // The arctangent covers only -90 to 90 degrees, so 180 is added when the elbow lies inward of
  // the pivot (yj > y1).
  const double zj = a + b * yj;
  *angle = 180.0 * std::atan(-zj / (y1 - yj)) / kPi + (yj > y1 ? 180.0 : 0.0);
  return std::isfinite(*angle);
}

// Both angles make the frame turn of angle + 90 a whole turn or none (360 or 0), so skipping it
// leaves the pose free of rounding.
bool FrameIsNeutral(float frame) { return frame == 270.0f || frame == -90.0f; }

// The three column positions of a linear delta with column radius r.
void LinearDeltaColumns(double r, double cx[3], double cy[3]) {
  cx[0] = 0;
  cy[0] = r;
  cx[1] = -kHalfSqrt3 * r;
  cy[1] = -kHalf * r;
  cx[2] = kHalfSqrt3 * r;
  cy[2] = -kHalf * r;
}

int16_t ForwardTwoLink(const float* p, const float* j, float* pose) {
  // p[2], p[3] and p[4] are joint units per full turn: with p[2] = 3600, a joint value of 900 is a
  // quarter turn.
  const float q1 = j[0] * kTwoPi / p[2];
  const float q2 = j[1] * kTwoPi / p[3];
  const float q4 = j[3] * kTwoPi / p[4];
  float out[5];
  out[0] = p[0] * std::cos(q1) + p[1] * std::cos(q1 + q2);
  out[1] = p[0] * std::sin(q1) + p[1] * std::sin(q1 + q2);
  out[2] = j[2] / p[5] + p[6];
  out[3] = static_cast<float>((q1 + q2 + q4) * 180.0 / kPi);
  // Records which way the elbow bends, so that InverseTwoLink can return to the same branch. A
  // straight arm counts as 1.
  out[4] = q2 >= 0 ? 1.0f : -1.0f;
  if (p[7] != 0) {
    Rotate(out[0], out[1], DegreesToRadians(p[7]));
    out[3] += p[7];
  }
  if (!AllFinite(out, 5)) return ERROR_ROBOT_NO_KINEMATIC_SOLUTION;
  for (int i = 0; i < 5; ++i) pose[i] = out[i];
  return SUCCESS_NO_ERROR;
}

int16_t ForwardRotaryDelta(const float* p, const float* j, float* pose) {
  double sol[3];
  if (!SolveDeltaForward(p[0], p[1], p[2], p[3], j[0], j[1], j[2], sol)) return ERROR_ROBOT_NO_KINEMATIC_SOLUTION;
  float out[3] = {static_cast<float>(sol[0]), static_cast<float>(sol[1]), static_cast<float>(sol[2])};
  // Turns opposite to InverseRotaryDelta, which applies +(p[4] + 90) before solving.
  if (!FrameIsNeutral(p[4])) Rotate(out[0], out[1], DegreesToRadians(-(static_cast<double>(p[4]) + 90.0)));
  if (!AllFinite(out, 3)) return ERROR_ROBOT_NO_KINEMATIC_SOLUTION;
  for (int i = 0; i < 3; ++i) pose[i] = out[i];
  return SUCCESS_NO_ERROR;
}

// The frame angle is not applied in this direction (only the inverse rotates).
int16_t ForwardLinearDelta(const float* p, const float* j, float* pose) {
  const double r = static_cast<double>(p[2]) - p[1] - p[0];
  double cx[3], cy[3], sol[3];
  LinearDeltaColumns(r, cx, cy);
  // Each sphere is centred on a column at its carriage height, with the rod length p[3] as radius.
  // The first column has x = 0, as IntersectSpheres requires.
  if (!IntersectSpheres(cy[0], j[0], cx[1], cy[1], j[1], cx[2], cy[2], j[2], p[3], sol)) {
    return ERROR_ROBOT_NO_KINEMATIC_SOLUTION;
  }
  float out[3] = {static_cast<float>(sol[0]), static_cast<float>(sol[1]), static_cast<float>(sol[2])};
  if (!AllFinite(out, 3)) return ERROR_ROBOT_NO_KINEMATIC_SOLUTION;
  for (int i = 0; i < 3; ++i) pose[i] = out[i];
  return SUCCESS_NO_ERROR;
}

int16_t ForwardFourAxis(const float* p, const float* j, float* pose) {
  const float q1 = j[0] * kTwoPi / p[6];
  const float q2 = j[1] * kTwoPi / p[7];
  const float q3 = j[2] * kTwoPi / p[8];
  const float q4 = j[3] * kTwoPi / p[9];
  const double w = std::fabs(static_cast<double>(p[1]) - p[2] * std::cos(q2) + p[3] * std::cos(q3) + p[4]);
  float out[4];
  out[0] = static_cast<float>(w * std::cos(q1));
  out[1] = static_cast<float>(w * std::sin(q1));
  out[2] = p[0] + p[2] * std::sin(q2) - p[3] * std::sin(q3) + p[5];
  // This heading is in radians, and InverseFourAxis reads it so; the two-link pose uses degrees.
  out[3] = q4 + q1;
  if (!AllFinite(out, 4)) return ERROR_ROBOT_NO_KINEMATIC_SOLUTION;
  for (int i = 0; i < 4; ++i) pose[i] = out[i];
  return SUCCESS_NO_ERROR;
}

int16_t InverseTwoLink(const float* p, float* pose, float* joints, bool* rewritten) {
  if (p[7] != 0) {
    Rotate(pose[0], pose[1], DegreesToRadians(-static_cast<double>(p[7])));
    pose[3] -= p[7];
    *rewritten = true;
  }
  const float x = pose[0], y = pose[1], z = pose[2], r = pose[3], e = pose[4];
  // Law of cosines for the elbow angle. Links of 3 and 4 reaching (5, 0) give c2 = 0, so q2 is 90
  // degrees; beta is then 53.13 degrees and q1 is -53.13.
  const float c2 = (x * x + y * y - (p[0] * p[0] + p[1] * p[1])) / (2 * p[0] * p[1]);
  // The limit keeps the elbow about 5 degrees away from straight or fully folded. It also refuses
  // a target at the origin, so reach below is not 0.
  if (!(std::fabs(c2) < 0.996f)) return ERROR_ROBOT_POSE_UNREACHABLE;  // near stretched or folded, or NaN
  // Only exactly -1 selects the negative bend; every other value, 0 included, takes the positive
  // one.
  const bool elbow_down = e == -1.0f;
  float q2 = std::acos(c2);
  if (elbow_down) q2 = -q2;
  const float reach = std::sqrt(x * x + y * y);
  const float beta = std::acos((x * x + y * y + p[0] * p[0] - p[1] * p[1]) / (2 * p[0] * reach));
  const float q1 = elbow_down ? std::atan2(y, x) + beta : std::atan2(y, x) - beta;
  float out[4];
  out[0] = q1 * p[2] / kTwoPi;
  out[1] = q2 * p[3] / kTwoPi;
  out[2] = (z - p[6]) * p[5];
  // The fourth joint supplies whatever part of the requested heading the first two have not
  // already turned.
  out[3] = static_cast<float>((r * kPi / 180.0 - q1 - q2) * p[4] / kTwoPi);
  if (!AllFinite(out, 4)) return ERROR_ROBOT_POSE_UNREACHABLE;
  for (int i = 0; i < 4; ++i) joints[i] = out[i];
  return SUCCESS_NO_ERROR;
}

int16_t InverseRotaryDelta(const float* p, float* pose, float* joints, bool* rewritten) {
  if (!FrameIsNeutral(p[4])) {
    Rotate(pose[0], pose[1], DegreesToRadians(static_cast<double>(p[4]) + 90.0));
    *rewritten = true;
  }
  const float x = pose[0], y = pose[1], z = pose[2];
  // The target is turned by 120 degrees each way instead of the arms, so the solver for the -y arm
  // serves all three.
  const float xs[3] = {x, -0.5f * x + kHalfSqrt3 * y, -0.5f * x - kHalfSqrt3 * y};
  const float ys[3] = {y, -0.5f * y - kHalfSqrt3 * x, -0.5f * y + kHalfSqrt3 * x};
  double angles[3];
  for (int k = 0; k < 3; ++k) {
    if (!SolveDeltaArmAngle(p[0], p[1], p[2], p[3], xs[k], ys[k], z, &angles[k])) return ERROR_ROBOT_POSE_UNREACHABLE;
  }
  float out[3] = {static_cast<float>(angles[0]), static_cast<float>(angles[1]), static_cast<float>(angles[2])};
  if (!AllFinite(out, 3)) return ERROR_ROBOT_POSE_UNREACHABLE;
  for (int i = 0; i < 3; ++i) joints[i] = out[i];
  return SUCCESS_NO_ERROR;
}

int16_t InverseLinearDelta(const float* p, float* pose, float* joints, bool* rewritten) {
  if (p[4] != 0) {
    Rotate(pose[0], pose[1], DegreesToRadians(static_cast<double>(p[4]) + 90.0));
    *rewritten = true;
  }
  const float r = p[2] - p[1] - p[0];
  const float cx[3] = {0.0f, -kHalfSqrt3 * r, kHalfSqrt3 * r};
  const float cy[3] = {r, -kHalf * r, -kHalf * r};
  float out[3];
  for (int k = 0; k < 3; ++k) {
    const float dx = cx[k] - pose[0], dy = cy[k] - pose[1];
    // The rod length and the horizontal gap leave the carriage's height above the effector. With
    // p[3] = 5, a gap of 3 and z = -10, the carriage stands at 4 - 10 = -6.
    const float s = p[3] * p[3] - dx * dx - dy * dy;
    if (!(s >= 0)) return ERROR_ROBOT_POSE_UNREACHABLE;
    out[k] = std::sqrt(s) + pose[2];
  }
  if (!AllFinite(out, 3)) return ERROR_ROBOT_POSE_UNREACHABLE;
  for (int i = 0; i < 3; ++i) joints[i] = out[i];
  return SUCCESS_NO_ERROR;
}

int16_t InverseFourAxis(const float* p, const float* pose, float* joints) {
  const double x = pose[0], y = pose[1], z = pose[2], r = pose[3];
  const double h = (z - p[0]) - p[5];
  double s;
  float q1;
  // Near x = 0 the division by cos(q1) below would be unstable, so the base is set to a quarter
  // turn and |y| serves as the distance. A y of 0 takes the negative side.
  if (std::fabs(x) < 0.1) {
    s = (static_cast<double>(p[4]) + p[1]) - std::fabs(y);
    q1 = y > 0 ? kHalfPi : -kHalfPi;
  } else {
    q1 = std::atan2(pose[1], pose[0]);
    s = (static_cast<double>(p[4]) + p[1]) - x / std::cos(static_cast<double>(q1));
  }
  const double l1 = p[2], l2 = p[3];
  // Law of cosines for the angle between the links. With l1 = 3, l2 = 4, h = 5 and s = 0, a is 90
  // degrees and sin_alpha is 0.6, giving a second joint of 36.87 degrees and a third of -53.13.
  const double cos_a = -((s * s + h * h) - l1 * l1 - l2 * l2) / (2.0 * l1 * l2);
  if (!(cos_a >= -1.0 && cos_a <= 1.0)) return ERROR_ROBOT_POSE_UNREACHABLE;
  const double a = std::acos(cos_a);
  // With equal links fully folded the distance can be 0; the ratio below is then NaN and the final
  // finite check refuses the pose.
  const double dist = std::sqrt(h * h + s * s);
  const double phi = std::atan2(s, h);  // correct on both sides of h = 0
  double sin_alpha = (l1 - l2 * std::cos(a)) / dist;
  // At the stretched and folded limits rounding can carry the ratio just past 1.
  if (sin_alpha > 1.0 && sin_alpha < 1.0 + 1e-9) sin_alpha = 1.0;
  if (sin_alpha < -1.0 && sin_alpha > -1.0 - 1e-9) sin_alpha = -1.0;
  const double alpha = std::asin(sin_alpha);
  double out[4];
  out[0] = q1 * p[6] / kTwoPi;
  out[1] = (alpha - phi) * p[7] / kTwoPi;
  out[2] = -(a - (alpha - phi)) * p[8] / kTwoPi;
  out[3] = (r - q1) * p[9] / kTwoPi;
  float f[4];
  for (int i = 0; i < 4; ++i) f[i] = static_cast<float>(out[i]);
  // Both arrays are tested because a finite double can still exceed the float range.
  if (!AllFinite(out, 4) || !AllFinite(f, 4)) return ERROR_ROBOT_POSE_UNREACHABLE;
  for (int i = 0; i < 4; ++i) joints[i] = f[i];
  return SUCCESS_NO_ERROR;
}

}  // namespace

int16_t ForwardKinematics(RobotType type, const float* params, const float* joints, float* pose) {
  if (!UsableGeometry(type, params)) return ERROR_ROBOT_NO_KINEMATIC_SOLUTION;
  switch (type) {
    case RobotType::TwoLinkPlanar:
      return ForwardTwoLink(params, joints, pose);
    case RobotType::RotaryDelta:
      return ForwardRotaryDelta(params, joints, pose);
    case RobotType::LinearDelta:
      return ForwardLinearDelta(params, joints, pose);
    case RobotType::FourAxisArm:
      return ForwardFourAxis(params, joints, pose);
    default:
      return ERROR_ROBOT_NO_KINEMATIC_SOLUTION;
  }
}

int16_t InverseKinematics(RobotType type, const float* params, float* pose, float* joints, bool* pose_rewritten) {
  *pose_rewritten = false;
  // The flag is cleared before this test, so a refusal here reports an unchanged pose. After a
  // later failure the flag may be true, and callers must then treat the pose as rotated.
  if (!UsableGeometry(type, params)) return ERROR_ROBOT_POSE_UNREACHABLE;
  switch (type) {
    case RobotType::TwoLinkPlanar:
      return InverseTwoLink(params, pose, joints, pose_rewritten);
    case RobotType::RotaryDelta:
      return InverseRotaryDelta(params, pose, joints, pose_rewritten);
    case RobotType::LinearDelta:
      return InverseLinearDelta(params, pose, joints, pose_rewritten);
    // This solver has no frame angle and takes the pose as const, so the flag stays false.
    case RobotType::FourAxisArm:
      return InverseFourAxis(params, pose, joints);
    default:
      return ERROR_ROBOT_POSE_UNREACHABLE;
  }
}

}  // namespace ro730::robot
