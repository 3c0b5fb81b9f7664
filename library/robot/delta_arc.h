// The circle of an arc segment of a robot path, from its start, its end and its swept angle.
//
// A path point of kind "Arc" gives only its end point and the signed angle it sweeps in degrees (above 0:
// counter-clockwise, else clockwise); the start is where the previous segment ended. The centre lies on the
// chord's perpendicular bisector, on the side that makes the sweep from start to end equal the angle: left of
// the chord for a counter-clockwise sweep below 180 degrees, right of it beyond 180 (the major arc), and the
// same again for every further full turn.

#ifndef RO730_LIBRARY_ROBOT_DELTA_ARC_H_
#define RO730_LIBRARY_ROBOT_DELTA_ARC_H_

#include <cstdint>

#include "ro730.h"

namespace ro730::robot {

struct ArcCircle {
  double centre_x;
  double centre_y;
  float direction;  // +1.0 counter-clockwise (angle above 0), else -1.0
  float sweep;      // the angle's magnitude in degrees
};

// Fills *circle for the arc from (start_x, start_y) to (end_x, end_y) sweeping `angle_degrees`. false, with
// *circle untouched, when the arc has no finite circle: a sweep of 0 or a whole number of turns, a start equal
// to the end, or a result that is not finite.
bool ArcCircleOf(double start_x, double start_y, double end_x, double end_y, int32_t angle_degrees,
                 ArcCircle* circle);

// The argument record of the absolute helical move for an arc ending at height z: kind 0, then centre x,
// centre y, z, 0, 0, direction, sweep, 0; every other byte 0.
HelicalParams HelicalRecordOf(const ArcCircle& circle, float z);

}  // namespace ro730::robot

#endif  // RO730_LIBRARY_ROBOT_DELTA_ARC_H_
