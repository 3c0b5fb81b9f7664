/*
 * Finds an arc's centre from its chord and swept angle, then packs the circle into a helical move
 * record. ArcCircleOf makes every check before it writes, while HelicalRecordOf copies what it is
 * given and checks nothing.
 */
#include "library/robot/delta_arc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ro730::robot {

bool ArcCircleOf(double start_x, double start_y, double end_x, double end_y, int32_t angle_degrees,
                 ArcCircle* circle) {
  const double turn_part = std::fmod(std::fabs(static_cast<double>(angle_degrees)), 360.0);
  if (turn_part == 0.0) return false;  // no sweep, or whole turns: the radius would be infinite
  const double t = static_cast<double>(static_cast<float>(angle_degrees) * 3.1415927f) / 180.0;
  const double dx = start_x - end_x, dy = start_y - end_y;
  const double chord = std::sqrt(dx * dx + dy * dy);
  if (!(chord > 0.0)) return false;
  // The chord is 2r sin(t/2), and 2(1 - cos t) is the square of 2 sin(t/2). A chord of 2 at 90
  // degrees gives radius 1.414 and k = 1.
  const double radius = chord * std::sqrt(1.0 / (2.0 * (1.0 - std::cos(t))));
  const double half = chord / 2.0;
  // At half a turn radius and half chord are equal, so rounding could make the difference
  // negative; fmax keeps the root real.
  double k = std::sqrt(std::fmax(radius * radius - half * half, 0.0));
  // Beyond half a turn the centre lies on the other side of the chord.
  if (turn_part > 180.0) k = -k;
  const double mid_x = (start_x + end_x) / 2.0, mid_y = (start_y + end_y) / 2.0;
  const double normal_x = (start_y - end_y) / chord, normal_y = (end_x - start_x) / chord;
  const double side = angle_degrees > 0 ? 1.0 : -1.0;
  const double cx = mid_x + side * k * normal_x, cy = mid_y + side * k * normal_y;
  if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
  circle->centre_x = cx;
  circle->centre_y = cy;
  circle->direction = angle_degrees > 0 ? 1.0f : -1.0f;
  // Widened first, because the magnitude of INT32_MIN does not fit in 32 bits.
  circle->sweep = static_cast<float>(std::abs(static_cast<int64_t>(angle_degrees)));
  return true;
}

HelicalParams HelicalRecordOf(const ArcCircle& circle, float z) {
  HelicalParams record;
  std::memset(&record, 0, sizeof record);
  record.mode = 0;
  record.values[0] = static_cast<float>(circle.centre_x);
  record.values[1] = static_cast<float>(circle.centre_y);
  record.values[2] = z;
  record.values[5] = circle.direction;
  record.values[6] = circle.sweep;
  return record;
}

}  // namespace ro730::robot
