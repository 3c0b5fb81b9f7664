// The exports that configure robot slots and run kinematics on them.

#include <cstring>

#include "library/robot/card_access.h"
#include "library/robot/kinematics.h"
#include "library/robot/robot_slots.h"
#include "ro730.h"

namespace ro730::robot {
namespace {

// The card's robot-support field: bits 1..3 of the PLD major version; 0 and 7 mean no robot support.
bool SupportsRobots(uint32_t pld_major) {
  // For example 0x05 & 0x0E is 4, shifted 2: supported. 0x0E gives 7 and 0x01 gives 0, both
  // refused.
  const uint32_t field = (pld_major & 0x0E) >> 1;
  return field != 0 && field != 7;
}

// The checks shared by both kinematics directions; on success *slots and the slot's type are set.
int16_t CheckKinematicsSlot(uint8_t card, int32_t slot, RobotSlots** slots) {
  const CardAccess& access = CurrentCardAccess();
  const int16_t rc = access.check_card(card);
  if (rc != SUCCESS_NO_ERROR) return rc;
  // Must come before any type[slot] access, because slot is the caller's number and the arrays
  // hold two entries.
  if (slot != 0 && slot != 1) return ERROR_INVALID_ROBOT_SLOT;
  RobotSlots* s = SlotsOf(card);
  if (s == nullptr) return ERROR_INVALID_CARD_ID;
  if (TypeOf(s->type[slot]) == RobotType::None) return ERROR_ROBOT_SLOT_EMPTY;
  // TypeOf is a bare cast, so a byte with an unknown code gets this far; a joint count of 0 turns
  // it away.
  if (RobotJointCount(TypeOf(s->type[slot])) == 0) return ERROR_INVALID_ROBOT_SETTING;
  *slots = s;
  return SUCCESS_NO_ERROR;
}

}  // namespace
}  // namespace ro730::robot

using namespace ro730;
using namespace ro730::robot;

extern "C" int16_t ro730_robot_init(uint8_t card, uint8_t type, const float* values, int32_t* slot) {
  const CardAccess& access = CurrentCardAccess();
  // Written before anything else, so that each later failure leaves -1 and an unwritable pointer
  // is refused before a slot changes.
  const int32_t no_slot = -1;
  if (!access.write_caller(slot, &no_slot, sizeof no_slot)) return ERROR_ACCESS_VIOLATION_DATA_COPY;

  const int16_t rc = access.check_card(card);
  if (rc != SUCCESS_NO_ERROR) return rc;

  uint32_t answers[20] = {};
  if (!access.get_card_info(card, answers)) return ERROR_CARD_INFO_GET;
  if (!SupportsRobots(answers[3])) return ERROR_ROBOT_NOT_SUPPORTED;

  RobotSlots* slots = SlotsOf(card);
  if (slots == nullptr) return ERROR_INVALID_CARD_ID;
  // Freeing also needs a card with robot support, and it succeeds with *slot still at -1.
  if (TypeOf(type) == RobotType::None) {
    ClearSlots(*slots);
    return SUCCESS_NO_ERROR;
  }
  // Slots fill in order, 0 then 1, and are freed together, so a used slot 1 means that both are
  // taken.
  if (TypeOf(slots->type[1]) != RobotType::None) return ERROR_ROBOT_NO_FREE_SLOT;
  const int chosen = TypeOf(slots->type[0]) == RobotType::None ? 0 : 1;

  const size_t count = static_cast<size_t>(RobotValueCount(TypeOf(type)));
  if (count == 0) return ERROR_INVALID_ROBOT_SETTING;

  // Copy the caller's values first: a read that faults midway leaves the slot as it was.
  float block[kSlotValues] = {};
  if (!access.read_caller(block, values, count * sizeof(float))) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  // Copies all 32 values, not just count: the zeros behind the caller's values keep the unused
  // part of the block at zero.
  std::memcpy(slots->values[chosen], block, sizeof block);
  slots->type[chosen] = type;

  const int32_t number = chosen;
  if (!access.write_caller(slot, &number, sizeof number)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}

extern "C" int16_t ro730_robot_change_frame_angle(uint8_t card, int32_t slot, float angle) {
  const int16_t rc = CurrentCardAccess().check_card(card);
  if (rc != SUCCESS_NO_ERROR) return rc;
  if (slot != 0) return ERROR_INVALID_ROBOT_SLOT;
  RobotSlots* slots = SlotsOf(card);
  if (slots == nullptr) return ERROR_INVALID_CARD_ID;
  if (TypeOf(slots->type[0]) == RobotType::None) return ERROR_ROBOT_SLOT_EMPTY;
  if (TypeOf(slots->type[0]) != RobotType::RotaryDelta) return ERROR_INVALID_ROBOT_SETTING;
  // Index 4 is the frame angle in a rotary delta block. The block is handed to the kinematics on
  // each call, so the new angle applies from the next one.
  slots->values[0][4] = angle;
  return SUCCESS_NO_ERROR;
}

extern "C" int16_t ro730_robot_fwd_kine(uint8_t card, int32_t slot, const float* joints, float* pose) {
  RobotSlots* slots = nullptr;
  int16_t rc = CheckKinematicsSlot(card, slot, &slots);
  if (rc != SUCCESS_NO_ERROR) return rc;
  const CardAccess& access = CurrentCardAccess();
  const RobotType type = TypeOf(slots->type[slot]);

  // Sized for the largest layouts: four joints and, for the two-link arm, five pose values. The
  // kinematics work on these local copies, so the caller's memory is touched only by the guarded
  // copies.
  float in[4] = {}, out[5] = {};
  if (!access.read_caller(in, joints, RobotJointCount(type) * sizeof(float))) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  rc = ForwardKinematics(type, slots->values[slot], in, out);
  if (rc != SUCCESS_NO_ERROR) return rc;
  if (!access.write_caller(pose, out, RobotPoseCount(type) * sizeof(float))) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}

extern "C" int16_t ro730_robot_inv_kine(uint8_t card, int32_t slot, float* pose, float* joints) {
  RobotSlots* slots = nullptr;
  int16_t rc = CheckKinematicsSlot(card, slot, &slots);
  if (rc != SUCCESS_NO_ERROR) return rc;
  const CardAccess& access = CurrentCardAccess();
  const RobotType type = TypeOf(slots->type[slot]);
  const size_t pose_bytes = RobotPoseCount(type) * sizeof(float);

  float in[5] = {}, out[4] = {};
  if (!access.read_caller(in, pose, pose_bytes)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  bool rewritten = false;
  rc = InverseKinematics(type, slots->values[slot], in, out, &rewritten);
  // Comes before the test of rc because the pose may have been rotated even though no solution was
  // found. A failed write here therefore hides the kinematics code.
  if (rewritten && !access.write_caller(pose, in, pose_bytes)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  if (rc != SUCCESS_NO_ERROR) return rc;
  if (!access.write_caller(joints, out, RobotJointCount(type) * sizeof(float))) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}
