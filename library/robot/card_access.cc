/*
 * Holds the single process-wide function table through which robot code reaches cards and caller
 * memory. It begins as the built-in defaults, and installation replaces it member by member, so no
 * entry is ever left null.
 */
#include "library/robot/card_access.h"

#include <cstring>

#include "ro730/result_codes.h"

namespace ro730::robot {
namespace {

int16_t NoCardOpen(uint8_t) { return ERROR_INVALID_CARD_ID; }

bool NoCardInfo(uint8_t, uint32_t*) { return false; }

bool PlainRead(void* dst, const void* caller_src, size_t bytes) {
  // The length is tested before the pointer, so a zero-byte copy succeeds even from a null
  // pointer.
  if (bytes == 0) return true;
  if (caller_src == nullptr) return false;
  std::memcpy(dst, caller_src, bytes);
  return true;
}

bool PlainWrite(void* caller_dst, const void* src, size_t bytes) {
  if (bytes == 0) return true;
  if (caller_dst == nullptr) return false;
  std::memcpy(caller_dst, src, bytes);
  return true;
}

RobotSlots g_slot_table[16];

RobotSlots* LocalSlots(uint8_t card) { return card < 16 ? &g_slot_table[card] : nullptr; }

// Constant-initialised, so that the table is in force before any dynamic initialisation runs.
constexpr CardAccess kDefaults{NoCardOpen, NoCardInfo, PlainRead, PlainWrite, LocalSlots};
CardAccess g_access = kDefaults;

}  // namespace

CardAccess DefaultCardAccess() { return kDefaults; }

void InstallCardAccess(const CardAccess& access) {
  // A null member falls back to the built-in default, not to the entry in force, so a second
  // install with gaps discards what the first one put there.
  CardAccess d = DefaultCardAccess();
  g_access.check_card = access.check_card ? access.check_card : d.check_card;
  g_access.get_card_info = access.get_card_info ? access.get_card_info : d.get_card_info;
  g_access.read_caller = access.read_caller ? access.read_caller : d.read_caller;
  g_access.write_caller = access.write_caller ? access.write_caller : d.write_caller;
  g_access.slots_of = access.slots_of ? access.slots_of : d.slots_of;
}

const CardAccess& CurrentCardAccess() { return g_access; }

}  // namespace ro730::robot
