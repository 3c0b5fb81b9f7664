// Robot path records and the delta demo machine "custom1".
//
// The three path commands pass their words to the driver, which stages each record among the card's
// continuous-interpolation commands so that the DSP runs it in sequence with the queued moves. The demo
// functions set up, home and run one fixed rotary delta robot on axes 0..2, composed of the library's own
// exports; each stops at the first call that fails and returns that call's code. Their diagnostic lines go to
// standard output.
#include <cmath>
#include <cstdio>

#include "library/frame.h"
#include "library/request_words.h"
#include "library/result_codes.h"
#include "library/robot/delta_arc.h"
#include "library/robot/robot_slots.h"
#include "library/robot/xml_path_reader.h"
#include "platform/os/last_error.h"
#include "ro730.h"

namespace ro730::library {
namespace {

constexpr std::uint16_t kFinishPathWait = 0x67E;
constexpr std::uint16_t kFinishFollowing = 0x67F;
constexpr std::uint16_t kFinishPathDo = 0x680;

// Compared for equality, not as a bit mask: 0x0800 is accepted, 0x0801 is refused.
constexpr std::uint16_t kWaitModes[] = {0x0001, 0x0002, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000};

// Keeps the low 16 bits of a 32-bit answer, the width RTCDoneCheck is given here: 0x00010002
// becomes 2.
std::uint16_t Low(const Int32Words& w) { return static_cast<std::uint16_t>(w.value()); }

// The format must contain exactly one %d. The flush puts each line out at once, even when standard
// output is redirected and buffered.
void Console(const char* format, int value) {
  std::printf(format, value);
  std::fflush(stdout);
}

// Steps 3 to 7 of a path command: send, translate a refusal, wait (the driver answers "no wait"), finish.
std::int16_t SendPathRecord(std::uint8_t card, std::uint32_t code, RequestWords& words, std::int16_t failure,
                            bool reportLastError, std::uint16_t finish) {
  const os::Handle handle = HandleOf(card);
  RequestBlock& block = words.block();
  if (!SendRequest(handle, code, block)) {
    // The system error is fetched as an argument, before printf runs, because later calls could
    // overwrite it.
    if (reportLastError) Console("GetLastError: %d\n", static_cast<int>(os::GetLastError()));
    return failure;
  }
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, 0);
  // The wait is given three answer words. Anything but RO730KE_CommandDone is translated and
  // returned, and the finish notice is then not sent.
  const std::uint16_t wait = RTCDoneCheck(handle, Low(block.answers[0]), Low(block.answers[1]), Low(block.answers[2]));
  if (wait != RO730KE_CommandDone) return MapDspResult(wait, RequestFunction(code));
  return RTCFinishConfig(handle, 0, finish);
}

// --- The delta machine "custom1" ---------------------------------------------------------------------------

constexpr std::uint16_t kJointAxes[3] = {0x01, 0x02, 0x04};
constexpr float kHomeAngle = 6.977f;
constexpr std::uint32_t kHomeProfile = 10000;
constexpr float kMachineValues[5] = {518020.0f, 173190.0f, 250000.0f, 734000.0f, 30.0f};
constexpr std::uint16_t kModeSetup = 1;
constexpr std::uint16_t kModePath = 21;
constexpr std::uint32_t kStartCycles = 50;
constexpr int kPathCapacity = 999;

// Encoder counts per unit of joint angle. Variant 0 has the larger gear and every other value
// takes the smaller one. Both are negative, so a growing angle means a falling count.
float GearOf(std::uint8_t variant) { return variant == 0 ? -5833.3335f : -583.3333f; }

// The cast cuts towards zero: variant 0 gives 6.977 * -5833.3335 = -40699.17, so -40699, and the
// other variants give -4069.92, so -4069.
std::int32_t HomeOf(std::uint8_t variant) { return static_cast<std::int32_t>(kHomeAngle * GearOf(variant)); }

// Stops at the first axis that fails; the axes before it keep the new mode.
std::int16_t ModeAll(std::uint8_t card, std::uint16_t mode) {
  for (std::uint16_t axis : kJointAxes) {
    const std::int16_t r = ro730_ctrl_mode_set(card, axis, mode);
    if (r != SUCCESS_NO_ERROR) return r;
  }
  return SUCCESS_NO_ERROR;
}

// The slot that holds the delta: slot 0 as the machine's set-up leaves it, or slot 1 when another robot took
// slot 0 first. Neither a delta: slot 0, for the kinematics to refuse when it is free; else -1.
int DeltaSlot(std::uint8_t card) {
  const robot::RobotSlots* slots = robot::SlotsOf(card);
  if (slots == nullptr) return 0;
  const auto delta = static_cast<std::uint8_t>(RobotType::RotaryDelta);
  if (slots->type[0] == delta) return 0;
  if (slots->type[1] == delta) return 1;
  // Type 0 marks a free slot. With other robots in both slots the result is -1, which PreparePath
  // turns into an error before any kinematics call.
  return slots->type[0] == 0 ? 0 : -1;
}

// The path with one move record per point, checked before anything reaches the card.
struct PathMoves {
  robot::PathPoint points[kPathCapacity];
  // Filled by PlanArcs for arc points only. Entries of line points may hold data from an earlier
  // run and must not be read.
  HelicalParams helix[kPathCapacity];
  std::int32_t count = 0;
};

// Every point must be a well-formed line or arc, and every arc must have a finite circle from the end of
// the segment before it (the pose of the arms for the first).
std::int16_t PlanArcs(PathMoves& path, float startX, float startY) {
  // x and y hold the end of the previous segment. They advance after lines too, because an arc
  // that follows a line starts where the line ended.
  double x = startX, y = startY;
  for (std::int32_t k = 0; k < path.count; ++k) {
    const robot::PathPoint& p = path.points[k];
    if (p.valid == 0) return ERROR_INVALID_ROBOT_SETTING;
    if (p.arc != 0) {
      robot::ArcCircle circle;
      if (!robot::ArcCircleOf(x, y, p.x, p.y, p.angle, &circle)) return ERROR_INVALID_ROBOT_SETTING;
      path.helix[k] = robot::HelicalRecordOf(circle, static_cast<float>(p.z));
    }
    x = p.x;
    y = p.y;
  }
  return SUCCESS_NO_ERROR;
}

// Step 1 of a path run: the points of the file, at most kPathCapacity.
std::int16_t ReadPath(const char* file, PathMoves& path) {
  // The caller's PathMoves outlives the call, so the count of the previous run has to be cleared
  // before reading.
  path.count = 0;
  const std::int16_t read = robot::ReadPathXml(file, path.points, kPathCapacity, &path.count);
  if (path.count < 0) path.count = 0;
  return read;
}

// Steps 2 to 5 of a path run: refuse a path with a point that cannot be run, take the arms' pose as the
// command positions of the Cartesian axes, switch them to path mode. Nothing moves here.
std::int16_t PreparePath(std::uint8_t card, std::uint8_t variant, PathMoves& path) {
  // This pass comes first so that a malformed point is refused before any axis changes mode. The
  // arcs cannot be tested yet: the first one needs the pose that is worked out below.
  for (std::int32_t k = 0; k < path.count; ++k) {
    if (path.points[k].valid == 0) return ERROR_INVALID_ROBOT_SETTING;
  }
  std::int16_t r = ModeAll(card, kModeSetup);
  if (r != SUCCESS_NO_ERROR) return r;
  float angles[3];
  for (int i = 0; i < 3; ++i) {
    std::int32_t encoder = 0;
    r = ro730_get_enccounter(card, kJointAxes[i], &encoder);
    if (r != SUCCESS_NO_ERROR) return r;
    // The reverse of HomeOf: with variant 0 an encoder count of -40699 gives about 6.977.
    angles[i] = static_cast<float>(encoder) / GearOf(variant);
  }
  const int slot = DeltaSlot(card);
  if (slot < 0) return ERROR_INVALID_ROBOT_SETTING;
  float pose[3] = {};
  r = ro730_robot_fwd_kine(card, slot, angles, pose);
  if (r != SUCCESS_NO_ERROR) return r;
  r = PlanArcs(path, pose[0], pose[1]);
  if (r != SUCCESS_NO_ERROR) return r;
  for (int i = 0; i < 3; ++i) {
    // The pose replaces the joint counts in the command counters, since the path points are
    // absolute Cartesian positions. It must happen before the switch to path mode below, and
    // ro730_delta_home_custom1 has to undo it.
    r = ro730_set_cmdcounter(card, kJointAxes[i], TruncateSaturated(pose[i]));
    if (r != SUCCESS_NO_ERROR) return r;
  }
  return ModeAll(card, kModePath);
}

// Lines use all four profile values, arcs only the first three. The helix entry is valid only
// after PlanArcs has succeeded for this path.
std::int16_t MovePoint(std::uint8_t card, const PathMoves& path, std::int32_t k, std::int32_t p1, std::int32_t p2,
                       std::int32_t p3, std::int32_t p4) {
  const robot::PathPoint& p = path.points[k];
  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  if (p.arc == 0) {
    return ro730_abs_t_line3_move(card, 0x01, 0x02, 0x04, u(p1), u(p2), u(p3), u(p4), p.x, p.y, p.z, 1);
  }
  return ro730_abs_t_helical_move(card, 0x01, 0x02, 0x04, u(p1), u(p2), u(p3), path.helix[k], 1);
}

// Takes the group down after a failure; the failure's own code is what the caller returns.
std::int16_t Abandon(std::uint8_t card, std::int16_t code) {
  // The result is dropped on purpose, so that the code of the first failure is not replaced by one
  // from the clean-up.
  ro730_conti_interp_config(card, 0, 7, 0, 0);
  return code;
}

}  // namespace
}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

RO730_EXPORT std::int16_t RO730_CALL ro730_path_do(std::uint8_t card, std::uint16_t first, std::uint16_t a,
                                                   std::uint16_t b, std::uint16_t c, std::int32_t d) {
  (void)first;
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  RequestWords words;
  // The order of the calls is the word layout the driver reads, so it must not change. The first
  // word is 0 whatever `first` holds, whereas ro730_path_wait passes its `first` on.
  words.W(0).W(a).W(b).W(c).I(d);
  return SendPathRecord(card, RO730_IOCTL_PATH_DO, words, ERROR_PATH_DO, true, kFinishPathDo);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_path_wait(std::uint8_t card, std::uint16_t first, std::uint16_t waitMode,
                                                     std::uint16_t a, std::uint16_t b, std::int32_t d) {
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  bool known = false;
  for (std::uint16_t mode : kWaitModes) known = known || mode == waitMode;
  if (!known) return ERROR_INVALID_ROBOT_SETTING;
  RequestWords words;
  words.W(first).W(waitMode).W(a).W(b).I(d);
  return SendPathRecord(card, RO730_IOCTL_PATH_WAIT, words, ERROR_PATH_WAIT, true, kFinishPathWait);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_robot_following_config(std::uint8_t card, std::uint16_t first,
                                                                  std::uint16_t enable, std::uint16_t a, float value1,
                                                                  std::int32_t value2, float value3, float value4,
                                                                  float value5) {
  (void)first;
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  if (enable > 1) return ERROR_INVALID_FOLLOWING_ENABLE;
  RequestWords words;
  // No system error line is printed for this record; ro730_delta_xml_load_following_move_custom1
  // prints its own message when the call fails.
  words.W(0).W(enable).W(a).F(value1).I(value2).F(value3).F(value4).F(value5);
  return SendPathRecord(card, RO730_IOCTL_ROBOT_FOLLOWING_CONFIG, words, ERROR_ABS_T_HELICAL_START, false,
                        kFinishFollowing);
}

// Finds and opens the card, registers the delta, sets up each joint axis, then presets the
// counters. An error returns at once without undoing the earlier steps.
RO730_EXPORT std::int16_t RO730_CALL ro730_delta_config_custom1(std::uint8_t card, std::uint8_t variant,
                                                                float lowAngle, float highAngle,
                                                                const float* offsets) {
  std::uint16_t count = 0;
  std::int16_t r = ro730_scan(&count, nullptr);
  if (r != SUCCESS_NO_ERROR) return r;
  r = ro730_open(card);
  if (r != SUCCESS_NO_ERROR) return r;
  // The slot is not stored here; DeltaSlot looks it up again for each path run.
  std::int32_t slot = -1;
  r = ro730_robot_init(card, static_cast<std::uint8_t>(RobotType::RotaryDelta), kMachineValues, &slot);
  if (r != SUCCESS_NO_ERROR) return r;
  const float gear = GearOf(variant);
  // A negative gear reverses the order of the limits, so they are swapped to keep the smaller
  // count first. For angles -10 to 50 and the gear -583.3333 the limits are about -29166.7 and
  // 5833.3.
  const float first = gear > 0 ? lowAngle * gear : highAngle * gear;
  const float second = gear > 0 ? highAngle * gear : lowAngle * gear;
  for (std::uint16_t axis : kJointAxes) {
    r = variant == 0 ? ro730_set_pls_cfg(card, axis, 1, 0, 0) : ro730_set_pls_cfg(card, axis, 0, 0, 1);
    // From here on each call runs only if the one before it succeeded, so `r` ends up holding the
    // first failure.
    if (r == SUCCESS_NO_ERROR) r = ro730_set_enc_cfg(card, axis, 4, 0);
    if (r == SUCCESS_NO_ERROR) r = ro730_servo_on(card, axis, 0, 0);
    if (r == SUCCESS_NO_ERROR) r = ro730_set_alarm(card, axis, 1, 1);
    if (r == SUCCESS_NO_ERROR) r = ro730_set_inp(card, axis, 1, 0);
    if (r == SUCCESS_NO_ERROR) r = ro730_set_limit(card, axis, 0, 2);
    if (r == SUCCESS_NO_ERROR) r = ro730_ctrl_mode_set(card, axis, kModeSetup);
    if (r == SUCCESS_NO_ERROR) r = ro730_set_softlimit(card, axis, 2, 1, first, second);
    if (r != SUCCESS_NO_ERROR) return r;
  }
  float offset[3];
  // The caller's three floats are copied once, and the loop below works on the copy. Memory that
  // cannot be read gives an error code.
  if (!ReadFromCaller(offset, offsets, sizeof offset)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  for (int i = 0; i < 3; ++i) {
    // Offsets are in counts, not angles, and are added after the gear is applied. Offset 100 with
    // variant 0 gives 100 - 40699.17, cut to -40599. Both counters get the same value, so command
    // and encoder start out equal.
    const std::int32_t value = static_cast<std::int32_t>(offset[i] + kHomeAngle * gear);
    r = ro730_set_enccounter(card, kJointAxes[i], value);
    if (r == SUCCESS_NO_ERROR) r = ro730_set_cmdcounter(card, kJointAxes[i], value);
    if (r != SUCCESS_NO_ERROR) return r;
  }
  return SUCCESS_NO_ERROR;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_delta_home_custom1(std::uint8_t card, std::uint8_t variant) {
  std::int16_t r = ModeAll(card, kModeSetup);
  if (r != SUCCESS_NO_ERROR) return r;
  for (std::uint16_t axis : kJointAxes) {
    std::int32_t encoder = 0;
    r = ro730_get_enccounter(card, axis, &encoder);
    // After a path run the command counters hold Cartesian values. Copying the encoder counts back
    // gives the absolute move below a start in joint counts. With a counter of -40599 and variant
    // 0, that joint then travels -100 counts to home.
    if (r == SUCCESS_NO_ERROR) r = ro730_set_cmdcounter(card, axis, encoder);
    if (r != SUCCESS_NO_ERROR) return r;
  }
  const std::int32_t home = HomeOf(variant);
  return ro730_abs_t_line3_move(card, 0x01, 0x02, 0x04, kHomeProfile, kHomeProfile, kHomeProfile, kHomeProfile, home,
                                home, home, 0);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_delta_xml_load_move_custom1(std::uint8_t card, std::uint8_t variant,
                                                                       const char* path, std::int32_t p1,
                                                                       std::int32_t p2, std::int32_t p3,
                                                                       std::int32_t p4) {
  // Static because the arrays for 999 points are large for a stack, and per thread so that
  // simultaneous calls do not share a path.
  static thread_local PathMoves moves;
  std::int16_t r = ReadPath(path, moves);
  // A readable file without points is a success that sends nothing to the card.
  if (r != SUCCESS_NO_ERROR || moves.count == 0) return r;
  r = PreparePath(card, variant, moves);
  if (r != SUCCESS_NO_ERROR) return r;
  // Failures up to and including this call return directly; once the group is up, every failure
  // goes through Abandon to take it down again.
  r = ro730_conti_interp_config(card, 1, 7, 0, 0);
  if (r != SUCCESS_NO_ERROR) return r;
  for (std::int32_t k = 0; k < moves.count; ++k) {
    r = MovePoint(card, moves, k, p1, p2, p3, p4);
    if (r != SUCCESS_NO_ERROR) return Abandon(card, r);
  }
  // All records are loaded before the start. p2 is used twice: in every move record and again
  // here.
  r = ro730_conti_interp_start_all(card, static_cast<std::uint32_t>(p2), 0, kStartCycles);
  if (r != SUCCESS_NO_ERROR) return Abandon(card, r);
  return SUCCESS_NO_ERROR;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_delta_xml_load_following_move_custom1(
    std::uint8_t card, std::uint8_t variant, const char* path, std::int32_t p1, std::int32_t p2, std::int32_t p3,
    std::int32_t p4, std::int32_t f2, float f3, float f4, float f5, std::int32_t w) {
  static thread_local PathMoves moves;
  std::int16_t r = ReadPath(path, moves);
  // Fewer than four points is not an error: the reader's success code is returned and nothing
  // runs. With four or more, the first, second and last segments handled below are always
  // different ones.
  if (r != SUCCESS_NO_ERROR || moves.count < 4) return r;
  r = PreparePath(card, variant, moves);
  if (r != SUCCESS_NO_ERROR) return r;
  r = ro730_conti_interp_config(card, 1, 7, 0, 0);
  if (r != SUCCESS_NO_ERROR) {
    Console("ro730_conti_interp_config error return: %d\n", r);
    return r;
  }
  // Sends one following record and prints `message` with the code on failure. Only the enable word
  // and the first value differ between calls; the rest come from the caller's arguments.
  const auto follow = [&](std::uint16_t enable, float value1, const char* message) -> std::int16_t {
    const std::int16_t f = ro730_robot_following_config(card, 0, enable, 1, value1, f2, f3, f4, f5);
    if (f != SUCCESS_NO_ERROR) Console(message, f);
    return f;
  };
  const std::int32_t n = moves.count;
  for (std::int32_t k = 0; k < n; ++k) {
    // Extra records go in ahead of certain segments, so their place in the loop fixes when they
    // take effect. With five points, a wait and 0.8 precede segment 0, 0.0 precedes segment 1, and
    // -0.8 precedes segment 4; segments 2 and 3 have none.
    if (k == 0) {
      r = ro730_path_wait(card, 0, 1, 0, 16, w);
      if (r != SUCCESS_NO_ERROR) {
        Console("1. ro730_delta_following_move_path_wait(0x10d8) error return: %d\n", r);
        return Abandon(card, r);
      }
      r = follow(1, 0.8f, "2. ro730_delta_following_move_config(0x10d9) error return: %d\n");
      if (r != SUCCESS_NO_ERROR) return Abandon(card, r);
    } else if (k == 1) {
      r = follow(1, 0.0f, "3. ro730_delta_following_move_config(0x10d9) error return: %d\n");
      if (r != SUCCESS_NO_ERROR) return Abandon(card, r);
    } else if (k == n - 1) {
      r = follow(1, -0.8f, "4. ro730_delta_following_move_config(0x10d9) error return: %d\n");
      if (r != SUCCESS_NO_ERROR) return Abandon(card, r);
    }
    Console("Load Segment No. %d\n", k);
    r = MovePoint(card, moves, k, p1, p2, p3, p4);
    if (r != SUCCESS_NO_ERROR) {
      Console("ro730_abs_t_line3_move error return: %d\n", r);
      return Abandon(card, r);
    }
  }
  // Following is switched off by a record behind the last segment, so it must be queued before the
  // start call.
  r = follow(0, 0.0f, "5. ro730_delta_following_move_config(0x10d9) error return: %d\n");
  if (r != SUCCESS_NO_ERROR) return Abandon(card, r);
  r = ro730_conti_interp_start_all(card, static_cast<std::uint32_t>(p2), 0, kStartCycles);
  if (r != SUCCESS_NO_ERROR) {
    Console("ro730_conti_interp_start_all error return: %d\n", r);
    return Abandon(card, r);
  }
  return SUCCESS_NO_ERROR;
}
