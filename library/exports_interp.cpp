// Interpolated moves: lines of two or three axes and of any mask, arcs and helices, relative and absolute,
// each sent once and waited for, or queued for continuous interpolation with the queue flag.
#include <cstring>

#include "library/frame.h"
#include "library/interp_requests.h"
#include "library/result_codes.h"
#include "ro730.h"

namespace ro730::library {
namespace {

// Turns each interpolated move into one RequestBlock and hands it to RunPostedMove with that
// move's finish word and failure code. Lines go through AxesLine, or through MaskLine when the
// caller gives a mask and six values; arcs and helices share FillSpeeds for the first twelve words
// and put their geometry behind them. The checks come before the block is handed over, so a move
// refused by them posts nothing. Relative and absolute forms run the same code and differ only in
// request code, finish word and failure code.
constexpr std::uint16_t kFinishLine = 0x616;
constexpr std::uint16_t kFinishAbsLine = 0x618;
constexpr std::uint16_t kFinishHelical = 0x617;
constexpr std::uint16_t kFinishAbsHelical = 0x619;
constexpr std::uint16_t kFinishArc = 0x61B;
constexpr std::uint16_t kFinishAbsArc = 0x61C;

// The constants that tell one line call from another, so that shared functions can serve them all.
// MaskLine does not read the profile here; it uses its own argument.
struct LineKind {
  std::uint32_t code;
  std::uint16_t profile;
  std::uint16_t finish;
  std::int16_t failure;
};

// A line over up to three axis arguments: each value goes to its axis's place (the later of two equal axes
// wins); an argument without an axis (0x80) adds its bit to the mask, which the driver refuses, but stores
// nothing.
std::int16_t AxesLine(const LineKind& kind, std::uint8_t card, const std::uint16_t* axes, const std::int32_t* values,
                      int count, std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel,
                      std::uint32_t decel, std::uint16_t queueFlag) {
  // The count picks the check because the array holds only that many entries; with two axes,
  // axes[2] must not be read.
  const std::int16_t check = count == 2 ? CheckCardAndAxes(card, axes[0], axes[1])
                                        : CheckCardAndAxes(card, axes[0], axes[1], axes[2]);
  if (check != SUCCESS_NO_ERROR) return check;
  std::uint16_t mask = 0;
  // Values are filed by axis number, so argument order does not matter: axis 4 with 100 and axis 1
  // with 50 give mask 5, place[2] = 100 and place[0] = 50. Axes not named stay 0.
  float place[6] = {};
  for (int i = 0; i < count; ++i) {
    mask = static_cast<std::uint16_t>(mask | axes[i]);
    const int index = GetAxisIndex(axes[i]);
    // A float holds whole numbers exactly up to 16777216; larger values may be rounded.
    if (index >= 0) place[index] = static_cast<float>(values[i]);
  }
  const std::int16_t speeds =
      CheckMoveSpeeds(card, RequestFunction(kind.code), mask, startSpeed, drivingSpeed);
  if (speeds != SUCCESS_NO_ERROR) return speeds;
  RequestBlock block;
  FillLineBlock(block, mask, kind.profile, startSpeed, drivingSpeed, accel, decel, place, queueFlag);
  return RunPostedMove(card, kind.code, block, mask, kind.finish, kind.failure);
}

// Entry i of both arrays must belong to the same axis argument, since AxesLine pairs them by
// index, and the count passed must match their length.
std::int16_t Line2(const LineKind& kind, std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2,
                   std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel,
                   std::int32_t value1, std::int32_t value2, std::uint16_t queueFlag) {
  const std::uint16_t axes[2] = {axis1, axis2};
  const std::int32_t values[2] = {value1, value2};
  return AxesLine(kind, card, axes, values, 2, startSpeed, drivingSpeed, accel, decel, queueFlag);
}

std::int16_t Line3(const LineKind& kind, std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2,
                   std::uint16_t axis3, std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel,
                   std::uint32_t decel, std::int32_t value1, std::int32_t value2, std::int32_t value3,
                   std::uint16_t queueFlag) {
  const std::uint16_t axes[3] = {axis1, axis2, axis3};
  const std::int32_t values[3] = {value1, value2, value3};
  return AxesLine(kind, card, axes, values, 3, startSpeed, drivingSpeed, accel, decel, queueFlag);
}

// Serves the calls that name their axes by mask and choose the profile themselves. The order of
// the tests decides which error a call with several wrong arguments gets: mask, card, command
// rule, profile, start speed, driving speed, then the values pointer.
std::int16_t MaskLine(const LineKind& kind, std::uint8_t card, std::uint16_t mask, std::uint16_t profile,
                      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel,
                      const float* values, std::uint16_t queueFlag) {
  // 63 is all six axis bits. The mask needs its own test because CheckCardAndAxes is given the
  // card alone; 0 passes this one.
  if (mask > 63) return ERROR_NO_VALID_AXIS_ASSIGNED;
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  const std::int16_t rule = CheckCommandArgs(RequestFunction(kind.code), startSpeed, drivingSpeed);
  if (rule != SUCCESS_NO_ERROR) return rule;
  if (profile != kProfileTCurve && profile != kProfileSCurve) return ERROR_INVALID_ACC_DEC_MODE;
  // A return of 0 means the speed is refused. Separate calls for the two speeds let the error code
  // say which one was wrong.
  if (CheckSpeedRange(card, mask, startSpeed) == 0) return ERROR_INVALID_START_SPEED;
  if (CheckSpeedRange(card, mask, drivingSpeed) == 0) return ERROR_INVALID_DRIVING_SPEED;
  float copy[6];
  // All six floats, 24 bytes, are read whatever the mask, so a caller moving one axis must still
  // pass six values. An unreadable array ends the call before anything is sent.
  if (!ReadFromCaller(copy, values, sizeof copy)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  RequestBlock block;
  FillLineBlock(block, mask, profile, startSpeed, drivingSpeed, accel, decel, copy, queueFlag);
  return RunPostedMove(card, kind.code, block, mask, kind.finish, kind.failure);
}

// Writes the words that arcs and helices have in common: 0 the mask, 1 the profile, then five
// floats of two words each in 2 to 11. Call it before adding geometry from word 12 on, since it
// clears the whole block; words nobody sets afterwards go out as 0.
void FillSpeeds(RequestBlock& block, std::uint16_t mask, std::uint32_t startSpeed, std::uint32_t drivingSpeed,
                std::uint32_t accel) {
  block = RequestBlock{};
  block.params[0] = mask;
  block.params[1] = kProfileTCurve;
  PackFloat(static_cast<float>(startSpeed), block, 2);
  PackFloat(static_cast<float>(drivingSpeed), block, 4);
  // The start speed is written a second time, and the acceleration twice below, because these
  // moves have no separate arguments for the extra places.
  PackFloat(static_cast<float>(startSpeed), block, 6);
  PackFloat(static_cast<float>(accel), block, 8);
  PackFloat(static_cast<float>(accel), block, 10);
}

// Files the centre and end values by axis first and then packs them in rising axis order, so the
// block's layout does not depend on the order in which the caller names the axes.
std::int16_t Arc(bool absolute, std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, std::uint32_t startSpeed,
                 std::uint32_t drivingSpeed, std::uint32_t accel, std::uint16_t direction, std::int32_t center1,
                 std::int32_t center2, std::int32_t end1, std::int32_t end2, std::uint16_t queueFlag) {
  const std::uint32_t code = absolute ? RO730_IOCTL_ABS_ARC_MOVE : RO730_IOCTL_ARC_MOVE;
  const std::int16_t check = CheckCardAndAxes(card, axis1, axis2);
  if (check != SUCCESS_NO_ERROR) return check;
  const std::uint16_t mask = static_cast<std::uint16_t>(axis1 | axis2);
  const std::int16_t speeds = CheckMoveSpeeds(card, RequestFunction(code), mask, startSpeed, drivingSpeed);
  if (speeds != SUCCESS_NO_ERROR) return speeds;
  float centre[6] = {};
  float end[6] = {};
  const int i1 = GetAxisIndex(axis1);
  const int i2 = GetAxisIndex(axis2);
  // An axis argument without an index stores nothing, which keeps a negative number from indexing
  // the arrays.
  if (i1 >= 0) {
    centre[i1] = static_cast<float>(center1);
    end[i1] = static_cast<float>(end1);
  }
  if (i2 >= 0) {
    centre[i2] = static_cast<float>(center2);
    end[i2] = static_cast<float>(end2);
  }
  RequestBlock block;
  FillSpeeds(block, mask, startSpeed, drivingSpeed, accel);
  int k = 0;
  // With axis1 = 4 and axis2 = 1, axis index 0 is packed first: center2 goes to words 12 and 13,
  // center1 to 14 and 15, end2 to 18 and 19, end1 to 20 and 21. At most two axes are packed, which
  // keeps the centres clear of the ends.
  for (int axis = 0; axis < 6 && k < 2; ++axis) {
    if ((mask & (1u << axis)) == 0) continue;
    PackFloat(centre[axis], block, 12 + 2 * k);
    PackFloat(end[axis], block, 18 + 2 * k);
    ++k;
  }
  // Passed on without a test here, and unchanged even when the packing swaps the two axes.
  block.params[24] = direction;
  block.params[28] = queueFlag;
  return RunPostedMove(card, code, block, mask, absolute ? kFinishAbsArc : kFinishArc,
                       absolute ? ERROR_ABS_T_ARC2_START : ERROR_T_ARC2_START);
}

// Shares the speed words with Arc, but passes the eight helix values through in their given order
// instead of sorting them by axis. The block carries the axes only as a mask, so the order of the
// axis arguments is not sent.
std::int16_t Helical(bool absolute, std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, std::uint16_t axis3,
                     std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel,
                     const HelicalParams& helix, std::uint16_t queueFlag) {
  const std::uint32_t code = absolute ? RO730_IOCTL_ABS_HELICAL_MOVE : RO730_IOCTL_HELICAL_MOVE;
  const std::int16_t check = CheckCardAndAxes(card, axis1, axis2, axis3);
  if (check != SUCCESS_NO_ERROR) return check;
  const std::uint16_t mask = static_cast<std::uint16_t>(axis1 | axis2 | axis3);
  // Unlike in MaskLine, the queue flag goes into the rule check too.
  const std::int16_t rule = CheckCommandArgs(RequestFunction(code), startSpeed, drivingSpeed, queueFlag);
  if (rule != SUCCESS_NO_ERROR) return rule;
  if (CheckSpeedRange(card, mask, startSpeed) == 0) return ERROR_INVALID_START_SPEED;
  if (CheckSpeedRange(card, mask, drivingSpeed) == 0) return ERROR_INVALID_DRIVING_SPEED;
  // 0 is the only mode accepted. The test comes after the speeds, so a refused speed is reported
  // before a wrong mode.
  if (helix.mode != 0) return ERROR_INVALID_HELICAL_MODE;
  RequestBlock block;
  FillSpeeds(block, mask, startSpeed, drivingSpeed, accel);
  // Eight floats fill words 12 to 27: the last starts at 12 + 2 * 7 = 26 and ends just before the
  // queue flag in word 28. A ninth would collide with the flag.
  for (int i = 0; i < 8; ++i) PackFloat(helix.values[i], block, 12 + 2 * static_cast<std::size_t>(i));
  block.params[28] = queueFlag;
  return RunPostedMove(card, code, block, mask, absolute ? kFinishAbsHelical : kFinishHelical,
                       absolute ? ERROR_ABS_T_HELICAL_START : ERROR_T_HELICAL_START);
}

// Relative kinds pair RO730_IOCTL_MOVE with kFinishLine, absolute ones RO730_IOCTL_ABS_MOVE with
// kFinishAbsLine; a new kind must keep these pairs together. Two-axis and three-axis kinds of the
// same profile and form differ only in failure code.
constexpr LineKind kTLine2{RO730_IOCTL_MOVE, kProfileTCurve, kFinishLine, ERROR_T_LINE2_START};
constexpr LineKind kAbsTLine2{RO730_IOCTL_ABS_MOVE, kProfileTCurve, kFinishAbsLine, ERROR_ABS_T_LINE2_START};
constexpr LineKind kTLine3{RO730_IOCTL_MOVE, kProfileTCurve, kFinishLine, ERROR_T_LINE3_START};
constexpr LineKind kAbsTLine3{RO730_IOCTL_ABS_MOVE, kProfileTCurve, kFinishAbsLine, ERROR_ABS_T_LINE3_START};
constexpr LineKind kSLine2{RO730_IOCTL_MOVE, kProfileSCurve, kFinishLine, ERROR_S_LINE2_START};
constexpr LineKind kAbsSLine2{RO730_IOCTL_ABS_MOVE, kProfileSCurve, kFinishAbsLine, ERROR_ABS_S_LINE2_START};
constexpr LineKind kSLine3{RO730_IOCTL_MOVE, kProfileSCurve, kFinishLine, ERROR_S_LINE3_START};
constexpr LineKind kAbsSLine3{RO730_IOCTL_ABS_MOVE, kProfileSCurve, kFinishAbsLine, ERROR_ABS_S_LINE3_START};
// The profile of 0 here and in kAbsLines has no effect, since MaskLine takes the profile from the
// caller.
constexpr LineKind kLines{RO730_IOCTL_MOVE, 0, kFinishLine, ERROR_LINES_START};
constexpr LineKind kAbsLines{RO730_IOCTL_ABS_MOVE, 0, kFinishAbsLine, ERROR_ABS_LINES_START};

}  // namespace

}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

extern "C" {

// Each use generates one exported function, so a change to this parameter list changes the
// interface of all four two-axis lines at once.
#define RO730_LINE2_EXPORT(name, kind)                                                                          \
  RO730_EXPORT std::int16_t RO730_CALL name(std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2,       \
                                            std::uint32_t startSpeed, std::uint32_t drivingSpeed,              \
                                            std::uint32_t accel, std::uint32_t decel, std::int32_t value1,     \
                                            std::int32_t value2, std::uint16_t queueFlag) {                    \
    return Line2(kind, card, axis1, axis2, startSpeed, drivingSpeed, accel, decel, value1, value2, queueFlag); \
  }
#define RO730_LINE3_EXPORT(name, kind)                                                                           \
  RO730_EXPORT std::int16_t RO730_CALL name(std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2,        \
                                            std::uint16_t axis3, std::uint32_t startSpeed,                      \
                                            std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, \
                                            std::int32_t value1, std::int32_t value2, std::int32_t value3,      \
                                            std::uint16_t queueFlag) {                                          \
    return Line3(kind, card, axis1, axis2, axis3, startSpeed, drivingSpeed, accel, decel, value1, value2, value3, \
                 queueFlag);                                                                                    \
  }

// All kinds have the same type, so the compiler cannot notice a name paired with the wrong one.
// Check profile, axis count and relative or absolute form by eye when editing this table.
RO730_LINE2_EXPORT(ro730_t_line2_move, kTLine2)
RO730_LINE2_EXPORT(ro730_abs_t_line2_move, kAbsTLine2)
RO730_LINE2_EXPORT(ro730_s_line2_move, kSLine2)
RO730_LINE2_EXPORT(ro730_abs_s_line2_move, kAbsSLine2)
RO730_LINE3_EXPORT(ro730_t_line3_move, kTLine3)
RO730_LINE3_EXPORT(ro730_abs_t_line3_move, kAbsTLine3)
RO730_LINE3_EXPORT(ro730_s_line3_move, kSLine3)
RO730_LINE3_EXPORT(ro730_abs_s_line3_move, kAbsSLine3)

#undef RO730_LINE2_EXPORT
#undef RO730_LINE3_EXPORT

RO730_EXPORT std::int16_t RO730_CALL ro730_t_arc2_move(std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2,
                                                       std::uint32_t startSpeed, std::uint32_t drivingSpeed,
                                                       std::uint32_t accel, std::uint16_t direction,
                                                       std::int32_t center1, std::int32_t center2, std::int32_t end1,
                                                       std::int32_t end2, std::uint16_t queueFlag) {
  return Arc(false, card, axis1, axis2, startSpeed, drivingSpeed, accel, direction, center1, center2, end1, end2,
             queueFlag);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_abs_t_arc2_move(std::uint8_t card, std::uint16_t axis1,
                                                           std::uint16_t axis2, std::uint32_t startSpeed,
                                                           std::uint32_t drivingSpeed, std::uint32_t accel,
                                                           std::uint16_t direction, std::int32_t center1,
                                                           std::int32_t center2, std::int32_t end1,
                                                           std::int32_t end2, std::uint16_t queueFlag) {
  return Arc(true, card, axis1, axis2, startSpeed, drivingSpeed, accel, direction, center1, center2, end1, end2,
             queueFlag);
}

// The helix arrives by value at the exported boundary and is passed on by const reference, so the
// caller's own copy is not touched.
RO730_EXPORT std::int16_t RO730_CALL ro730_t_helical_move(std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2,
                                                          std::uint16_t axis3, std::uint32_t startSpeed,
                                                          std::uint32_t drivingSpeed, std::uint32_t accel,
                                                          HelicalParams helix, std::uint16_t queueFlag) {
  return Helical(false, card, axis1, axis2, axis3, startSpeed, drivingSpeed, accel, helix, queueFlag);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_abs_t_helical_move(std::uint8_t card, std::uint16_t axis1,
                                                              std::uint16_t axis2, std::uint16_t axis3,
                                                              std::uint32_t startSpeed, std::uint32_t drivingSpeed,
                                                              std::uint32_t accel, HelicalParams helix,
                                                              std::uint16_t queueFlag) {
  return Helical(true, card, axis1, axis2, axis3, startSpeed, drivingSpeed, accel, helix, queueFlag);
}

// ro730_t_move_batch_3steps queues its segments through this call with queue flag 1. The values
// are indexed by axis number, not by position within the mask: for mask 4 only values[2] belongs
// to the named axis.
RO730_EXPORT std::int16_t RO730_CALL ro730_lines_move(std::uint8_t card, std::uint16_t axisMask, std::uint16_t profile,
                                                      std::uint32_t startSpeed, std::uint32_t drivingSpeed,
                                                      std::uint32_t accel, std::uint32_t decel, const float* values,
                                                      std::uint16_t queueFlag) {
  return MaskLine(kLines, card, axisMask, profile, startSpeed, drivingSpeed, accel, decel, values, queueFlag);
}

// Reads its array just as ro730_lines_move does, six floats by axis number; kAbsLines alone makes
// the request an absolute one.
RO730_EXPORT std::int16_t RO730_CALL ro730_abs_lines_move(std::uint8_t card, std::uint16_t axisMask,
                                                          std::uint16_t profile, std::uint32_t startSpeed,
                                                          std::uint32_t drivingSpeed, std::uint32_t accel,
                                                          std::uint32_t decel, const float* positions,
                                                          std::uint16_t queueFlag) {
  return MaskLine(kAbsLines, card, axisMask, profile, startSpeed, drivingSpeed, accel, decel, positions, queueFlag);
}

}  // extern "C"
