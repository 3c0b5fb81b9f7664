// The move routines (move_routines.h). The two-part moves are one table: the first-half code (the second
// half is the code plus 1), the routine's busy word, whether the limit check filters by the move's
// directions, the family that decides the second-half words, and where the queue flag lies. The other routines
// follow it, one function each.
#include <array>
#include <cstddef>
#include <utility>

#include "ro730/request.h"
#include "sources/driver/axis_checks.h"
#include "sources/driver/conti_staging.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/move_routines.h"
#include "sources/driver/reservation.h"

namespace ro730::driver {
namespace {

enum class Family : std::uint8_t {
  kLine,      // second half: one 32-bit value per further axis, 2(n - 1) words from params[14]
  kVelocity,  // as the line family, never queued, busy test before the limit check
  kArc,       // second half: params[14..27]; arcs and helices
};

struct TwoPartMove {
  std::uint16_t function;
  const char* request;
  const char* routine;
  std::uint16_t part1;
  std::uint16_t busy_word;
  bool directions;  // limit check filtered by the direction bytes params[24..29]
  Family family;
  int queue_flag;  // index of the queue flag word, or -1
};

// clang-format off
constexpr TwoPartMove kMoves[] = {
  {0x616, "MOVE",             "RelativeMove",        DSP_CMD_MOVE,         RO730KE_MoveBusy,              true,  Family::kLine,     30},
  {0x618, "ABS_MOVE",         "AbsoluteMove",        DSP_CMD_ABS_MOVE,     RO730KE_AbsMoveBusy,           true,  Family::kLine,     30},
  {0x61A, "VELOCITY_MOVE",    "VelocityMove",        DSP_CMD_VELOCITY,     RO730KE_VelocityMoveBusy,      true,  Family::kVelocity, -1},
  {0x617, "HELICAL_MOVE",     "RelativeHelicalMove", DSP_CMD_HELICAL,      RO730KE_ArcHelicalMoveBusy,    false, Family::kArc,      28},
  {0x619, "ABS_HELICAL_MOVE", "AbsoluteHelicalMove", DSP_CMD_ABS_HELICAL,  RO730KE_AbsArcHelicalMoveBusy, false, Family::kArc,      28},
  {0x61B, "ARC_MOVE",         "RelativeArcMove",     DSP_CMD_ARC,          RO730KE_ArcHelicalMoveBusy,    false, Family::kArc,      28},
  {0x61C, "ABS_ARC_MOVE",     "AbsoluteArcMove",     DSP_CMD_ABS_ARC,      RO730KE_AbsArcHelicalMoveBusy, false, Family::kArc,      28},
};
// clang-format on

static_assert([] {
  for (const TwoPartMove& m : kMoves) {
    if (!dsp::IsPairFirstHalf(m.part1)) return false;
  }
  return true;
}());

// The slots a routine reserved and how far its own commands have filled them.
struct Reserved {
  int first = 0;
  int next = 0;   // the next slot to fill
  int total = 0;  // slots the reservation took
  int filled = 0;

  // Posts the NOP into every reserved slot not yet filled.
  void GiveBack(CardContext& card) {
    if (total > filled) card.mailbox.PostNops(next, total - filled);
    filled = total;
  }
};

// Reserves `count` slots with the mask. On kRegroupNeeded the reservation also took the regrouping slots;
// `regroup` tells so and the answer is kSuccess.
std::uint16_t Reserve(CardContext& card, std::uint32_t mask, int count, Reserved* r, bool* regroup) {
  *regroup = false;
  const std::uint16_t w = ReserveMailboxSlots(card, mask, count, &r->first);
  if (w != word::kSuccess && w != word::kRegroupNeeded) return w;
  r->next = r->first;
  r->total = count;
  if (w == word::kRegroupNeeded) {
    *regroup = true;
    r->total += CountRegroupSlots(card, mask);
  }
  return word::kSuccess;
}

// Regroups into the reserved slots; on failure gives the rest back.
std::uint16_t Regroup(CardContext& card, std::uint32_t mask, Reserved* r) {
  const int from = r->next;
  const std::uint16_t w = RegroupAxes(card, mask, &r->next);
  r->filled += (r->next - from + addr::kSlots) % addr::kSlots;
  if (w != word::kSuccess) r->GiveBack(card);
  return w;
}

// Posts one command into the next reserved slot; on failure gives the rest back.
std::uint16_t PostNext(CardContext& card, Reserved* r, std::uint16_t code, int count, const std::uint16_t* words,
                       int* slot) {
  const std::uint16_t w = card.mailbox.Post(r->next, code, count, words);
  if (w != word::kSuccess) {
    r->GiveBack(card);
    return w;
  }
  *slot = r->next;
  r->next = NextSlot(r->next);
  ++r->filled;
  return word::kSuccess;
}

// The axis index of the mask after the reservation; a refusal gives the slots back.
std::uint16_t AxisAfterReserving(CardContext& card, std::uint32_t mask, Reserved* r, int* axis) {
  const std::uint16_t w = AxisMaskToIndex(mask, axis);
  if (w != word::kSuccess) r->GiveBack(card);
  return w;
}

// Refuses with `w` after giving the reserved slots back.
std::uint16_t Refuse(CardContext& card, Reserved* r, std::uint16_t w) {
  r->GiveBack(card);
  return w;
}

bool InContiInterp(CardContext& card, std::uint32_t mask) { return CheckGroupBusy(card, mask) == word::kGroupBusy; }

// The first half: the axis index, then params[1..13].
PathStagingRecord Part1(const TwoPartMove& m, int axis, const std::uint16_t* params) {
  PathStagingRecord r;
  r.code = m.part1;
  r.params[0] = static_cast<std::uint16_t>(axis);
  for (int k = 1; k < 14; ++k) r.params[k] = params[k];
  r.valid = 1;
  return r;
}

// The second half and the number of its words that are posted.
PathStagingRecord Part2(const TwoPartMove& m, std::uint32_t mask, const std::uint16_t* params, int* count) {
  PathStagingRecord r;
  r.code = static_cast<std::uint16_t>(m.part1 + 1);
  *count = m.family == Family::kArc ? 14 : 2 * (CountAxes(mask) - 1);
  if (*count < 0) *count = 0;
  for (int k = 0; k < *count; ++k) r.params[k] = params[14 + k];
  r.valid = 1;
  return r;
}

std::uint16_t LimitCheck(CardContext& card, const TwoPartMove& m, std::uint32_t mask, const std::uint16_t* params) {
  if (m.directions) {
    std::array<std::uint8_t, 6> directions{};
    for (int a = 0; a < kAxes; ++a) directions[a] = static_cast<std::uint8_t>(params[24 + a] & 0xFF);
    std::uint32_t bits = 0;
    CheckMoveLimitFlags(card, mask, directions, &bits);
    return bits != 0 ? word::AxisError(bits) : word::kSuccess;
  }
  std::int32_t flags = 0;
  return CheckAxisLimitFlags(card, mask, &flags);
}

std::uint16_t PostDirect(CardContext& card, const TwoPartMove& m, std::uint32_t mask, const std::uint16_t* params,
                         Answer* answer) {
  Reserved r;
  bool regroup = false;
  std::uint16_t w = Reserve(card, mask, 2, &r, &regroup);
  if (w != word::kSuccess) return w;
  if (regroup && (w = Regroup(card, mask, &r)) != word::kSuccess) return w;
  int axis = 0;
  if ((w = AxisAfterReserving(card, mask, &r, &axis)) != word::kSuccess) return w;
  const PathStagingRecord part1 = Part1(m, axis, params);
  int count = 0;
  const PathStagingRecord part2 = Part2(m, mask, params, &count);
  int slot = 0;
  if ((w = PostNext(card, &r, part1.code, 14, part1.params.data(), &slot)) != word::kSuccess) return w;
  if ((w = PostNext(card, &r, part2.code, count, part2.params.data(), &slot)) != word::kSuccess) return w;
  r.GiveBack(card);  // regrouping slots left over when the group table changed meanwhile
  answer->Posted(wait::kSlotRange, r.first, slot);
  return word::kSuccess;
}

std::uint16_t PostQueued(CardContext& card, const TwoPartMove& m, std::uint32_t mask, const std::uint16_t* params,
                         Answer* answer) {
  int axis = 0;
  std::uint16_t w = AxisMaskToIndex(mask, &axis);
  if (w != word::kSuccess) return w;
  {
    // The DSP reads one second-half value per member of the group, so a queued move names exactly its members.
    std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
    const std::uint16_t group = card.axes[axis].group;
    if (group >= kGroups || card.groups[group].members != mask) return word::kGroupMismatch;
  }
  int count = 0;
  w = StageQueuedMove(card, mask, params, Part1(m, axis, params), Part2(m, mask, params, &count));
  if (w != word::kSuccess) return w;
  answer->Posted(wait::kNoWait, 0, 0);
  return word::kSuccess;
}

std::uint16_t RunMove(CardContext& card, const TwoPartMove& m, const std::uint16_t* params, Answer* answer) {
  card.last_interrupt.code = 0;
  const std::uint32_t mask = params[0];
  std::uint16_t w = CheckEmergencyStop(card);
  if (w != word::kSuccess) return w;
  if (m.family == Family::kVelocity) {
    if (InContiInterp(card, mask)) return m.busy_word;
    if ((w = LimitCheck(card, m, mask, params)) != word::kSuccess) return w;
    if ((w = CheckAxesMotionDone(card, mask)) != word::kSuccess) return w;
    return PostDirect(card, m, mask, params, answer);
  }
  if ((w = LimitCheck(card, m, mask, params)) != word::kSuccess) return w;
  const std::uint16_t flag = params[m.queue_flag];
  if (InContiInterp(card, mask)) {
    if (flag == 0) return m.busy_word;
    return PostQueued(card, m, mask, params, answer);
  }
  if (flag == 1) return word::kContiInterpNotConfig;
  if ((w = CheckAxesMotionDone(card, mask)) != word::kSuccess) return w;
  return PostDirect(card, m, mask, params, answer);
}

template <std::size_t I>
std::uint16_t HandleMove(Request& r, Answer* a) {
  return RunMove(r.card, kMoves[I], r.words.params.data(), a);
}

// --- the other move routines ---

std::uint16_t StopMove(Request& r, Answer* a) {
  CardContext& card = r.card;
  card.last_interrupt.code = 0;
  Reserved slots;
  bool regroup = false;
  std::uint16_t w = Reserve(card, 0, 1, &slots, &regroup);
  if (w != word::kSuccess) return w;
  int group = 0;
  if ((w = AxisMaskToGroup(card, r.words.params[0], &group)) != word::kSuccess) return Refuse(card, &slots, w);
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << group);
  const std::uint16_t code = r.words.params[1] == 0 ? DSP_CMD_STOP_MODE0 : DSP_CMD_STOP_MODE1;
  int slot = 0;
  if ((w = PostNext(card, &slots, code, 1, &bit, &slot)) != word::kSuccess) return w;
  a->Posted(wait::kOneSlot, slot);
  return word::kSuccess;
}

// Leaves the last interrupt code alone and has no emergency stop check.
std::uint16_t DriveHold(Request& r, Answer* a) {
  CardContext& card = r.card;
  const std::uint32_t mask = r.words.params[0];
  Reserved slots;
  bool regroup = false;
  std::uint16_t w = Reserve(card, mask, 1, &slots, &regroup);
  if (w != word::kSuccess) return w;
  if (regroup) {
    if (InContiInterp(card, mask)) return Refuse(card, &slots, RO730KE_DrvHoldBusy);
    if ((w = Regroup(card, mask, &slots)) != word::kSuccess) return w;
  }
  int axis = 0;
  if ((w = AxisAfterReserving(card, mask, &slots, &axis)) != word::kSuccess) return w;
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << axis);
  int slot = 0;
  if ((w = PostNext(card, &slots, DSP_CMD_DRV_HOLD, 1, &bit, &slot)) != word::kSuccess) return w;
  slots.GiveBack(card);
  a->Posted(wait::kSlotRange, slots.first, slot);
  return word::kSuccess;
}

std::uint16_t DriveStart(Request& r, Answer* a) {
  CardContext& card = r.card;
  std::uint16_t w = CheckEmergencyStop(card);
  if (w != word::kSuccess) return w;
  std::uint32_t remaining = r.words.params[0];
  if (remaining == 0) return word::kAxisNotAssigned;
  if (remaining > 63) return word::kInvalidAxis;
  std::uint16_t first_members = 0;
  std::uint16_t lowest_bits = 0;
  for (int pass = 0; pass < kGroups && remaining != 0; ++pass) {
    const std::uint32_t lowest = remaining & (~remaining + 1);
    std::uint16_t members = 0;
    if ((w = CheckGroupState(card, lowest, &members)) != word::kSuccess) return w;
    if (pass == 0) first_members = members;
    lowest_bits = static_cast<std::uint16_t>(lowest_bits | (members & (~members + 1)));
    remaining &= ~static_cast<std::uint32_t>(members);
  }
  if (remaining != 0) return word::kGroupMismatch;
  Reserved slots;
  bool regroup = false;
  if ((w = Reserve(card, first_members, 1, &slots, &regroup)) != word::kSuccess) return w;
  if (regroup) return Refuse(card, &slots, word::kGroupMismatch);
  int slot = 0;
  if ((w = PostNext(card, &slots, DSP_CMD_DRV_START, 1, &lowest_bits, &slot)) != word::kSuccess) return w;
  a->Posted(wait::kSlotRange, slot, slot);
  return word::kSuccess;
}

// Speed and position change: busy test, one slot without mask, the axis index. They leave the last interrupt
// code alone.
std::uint16_t ChangeOnTheFly(CardContext& card, const std::uint16_t* params, std::uint16_t busy_word,
                             std::uint16_t code, int count, Answer* a) {
  if (InContiInterp(card, params[0])) return busy_word;
  Reserved slots;
  bool regroup = false;
  std::uint16_t w = Reserve(card, 0, 1, &slots, &regroup);
  if (w != word::kSuccess) return w;
  int axis = 0;
  if ((w = AxisAfterReserving(card, params[0], &slots, &axis)) != word::kSuccess) return w;
  std::uint16_t words[4] = {static_cast<std::uint16_t>(axis)};
  for (int k = 1; k < count; ++k) words[k] = params[k];
  int slot = 0;
  if ((w = PostNext(card, &slots, code, count, words, &slot)) != word::kSuccess) return w;
  a->Posted(wait::kOneSlot, slot);
  return word::kSuccess;
}

std::uint16_t ChangeVelocity(Request& r, Answer* a) {
  return ChangeOnTheFly(r.card, r.words.params.data(), RO730KE_TChangeVBusy, DSP_CMD_T_CHANGE_V, 3, a);
}

std::uint16_t ChangePosition(Request& r, Answer* a) {
  return ChangeOnTheFly(r.card, r.words.params.data(), RO730KE_ChangePBusy, DSP_CMD_CHANGE_P, 4, a);
}

// What a one-slot routine with a mask does when the mask is not exactly a group.
enum class OnRegroup : std::uint8_t { kRegroup, kRefuse, kRefuseWhenDisabling };

struct MaskedRoutine {
  bool clears;
  bool emergency_check;
  std::uint16_t busy_word;
  OnRegroup on_regroup;
  std::uint16_t code;
  int words;  // the axis index, then params[1 .. words-1]
};

constexpr MaskedRoutine kSetHomeConfig{true, false, RO730KE_SetHomeCfgBusy, OnRegroup::kRegroup,
                                       DSP_CMD_SET_HOME_CFG, 8};
constexpr MaskedRoutine kHomeStart{false, true, RO730KE_HomeStartBusy, OnRegroup::kRefuse, DSP_CMD_HOME_START, 14};
constexpr MaskedRoutine kSetMpg{true, true, RO730KE_SetMpgBusy, OnRegroup::kRefuseWhenDisabling, DSP_CMD_SET_MPG, 6};

std::uint16_t RunMasked(CardContext& card, const MaskedRoutine& m, const std::uint16_t* params, Answer* a) {
  if (m.clears) card.last_interrupt.code = 0;
  std::uint16_t w = word::kSuccess;
  if (m.emergency_check && (w = CheckEmergencyStop(card)) != word::kSuccess) return w;
  const std::uint32_t mask = params[0];
  if (InContiInterp(card, mask)) return m.busy_word;
  Reserved slots;
  bool regroup = false;
  if ((w = Reserve(card, mask, 1, &slots, &regroup)) != word::kSuccess) return w;
  const bool disabling = params[1] == 0;
  if (regroup) {
    if (m.on_regroup == OnRegroup::kRefuse || (m.on_regroup == OnRegroup::kRefuseWhenDisabling && disabling)) {
      return Refuse(card, &slots, word::kGroupMismatch);
    }
    if ((w = Regroup(card, mask, &slots)) != word::kSuccess) return w;
  }
  int axis = 0;
  if ((w = AxisAfterReserving(card, mask, &slots, &axis)) != word::kSuccess) return w;
  if (m.code == DSP_CMD_SET_MPG) {
    std::atomic<std::int32_t>& configured = card.axes[axis].mpg_configured;
    if (disabling) {
      configured.exchange(0);
    } else if (configured.load() == 0) {
      return Refuse(card, &slots, RO730KE_MpgNotConfigured);
    }
  }
  std::uint16_t words[14] = {static_cast<std::uint16_t>(axis)};
  for (int k = 1; k < m.words; ++k) words[k] = params[k];
  int slot = 0;
  if ((w = PostNext(card, &slots, m.code, m.words, words, &slot)) != word::kSuccess) return w;
  slots.GiveBack(card);
  a->Posted(wait::kSlotRange, slots.first, slot);
  return word::kSuccess;
}

std::uint16_t SetHomeConfig(Request& r, Answer* a) { return RunMasked(r.card, kSetHomeConfig, r.words.params.data(), a); }
std::uint16_t HomeStart(Request& r, Answer* a) { return RunMasked(r.card, kHomeStart, r.words.params.data(), a); }
std::uint16_t SetMpg(Request& r, Answer* a) { return RunMasked(r.card, kSetMpg, r.words.params.data(), a); }

template <std::size_t... I>
constexpr std::array<RequestRow, sizeof...(I) + 8> MakeRows(std::index_sequence<I...>) {
  return {{
      {kMoves[I].function, kMoves[I].request, AnswerRule::kRange, 0, &HandleMove<I>}...,
      {0x642, "SET_MPG", AnswerRule::kRange, 0, SetMpg},
      {0x643, "STOP_MOVE", AnswerRule::kSlot, 0, StopMove},
      {0x65E, "SET_HOME_CFG", AnswerRule::kRange, 0, SetHomeConfig},
      {0x65F, "HOME_START", AnswerRule::kRange, 0, HomeStart},
      {0x665, "DRV_START", AnswerRule::kRange, 0, DriveStart},
      {0x666, "DRV_HOLD", AnswerRule::kRange, 0, DriveHold},
      {0x667, "T_CHANGE_V", AnswerRule::kSlot, 0, ChangeVelocity},
      {0x668, "CHANGE_P", AnswerRule::kSlot, 0, ChangePosition},
  }};
}

constexpr auto kRows = MakeRows(std::make_index_sequence<std::size(kMoves)>());

}  // namespace

std::uint16_t RunTwoPartMove(CardContext& card, std::uint16_t part1_code, const std::uint16_t* params,
                             Answer* answer) {
  for (const TwoPartMove& m : kMoves) {
    if (m.part1 == part1_code && m.queue_flag >= 0) return RunMove(card, m, params, answer);
  }
  return word::kNotSupported;
}

std::span<const RequestRow> MoveRequestRows() { return kRows; }

}  // namespace ro730::driver
