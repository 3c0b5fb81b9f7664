// The driver's vocabulary: result words, completion states, check types, DSP command codes and the DPRAM
// addresses the driver itself relies on. Values are fixed by the card and by the request contract the library
// shares; everything here is a plain constant.
#pragma once

#include <cstdint>

#include "ro730/request.h"

namespace ro730::driver {

// Result words of the driver (the `result` word of a request block).
namespace word {
inline constexpr std::uint16_t kSuccess = 0x8000;
inline constexpr std::uint16_t kAxisNotAssigned = 0x8004;
inline constexpr std::uint16_t kInvalidAxis = 0x8005;
inline constexpr std::uint16_t kCommandDone = 0x800E;
inline constexpr std::uint16_t kCommandPending = 0x800F;
inline constexpr std::uint16_t kCommandError = 0x8010;
inline constexpr std::uint16_t kMailboxFull = 0x8012;
inline constexpr std::uint16_t kRegroupNeeded = 0x8014;  // inside the driver only
inline constexpr std::uint16_t kMotionNotDone = 0x8016;
inline constexpr std::uint16_t kContiInterpNotConfig = 0x8023;
inline constexpr std::uint16_t kConflictWithCmpTrig = 0x802F;
inline constexpr std::uint16_t kGroupMismatch = 0x8030;
inline constexpr std::uint16_t kEmgActive = 0x8034;
inline constexpr std::uint16_t kMpgNotConfigured = 0x8035;
inline constexpr std::uint16_t kGroupBusy = 0x8036;  // inside the driver only
inline constexpr std::uint16_t kContiInterpNotStarted = 0x8037;
inline constexpr std::uint16_t kContiInterpNoNode = 0x8039;
inline constexpr std::uint16_t kContiInterpListEmpty = 0x803A;
inline constexpr std::uint16_t kContiInterpListFull = 0x803B;
inline constexpr std::uint16_t kSlotReserved = 0x8061;
// A request the driver knows but does not carry out in this build. The library reports it as a failed
// request of the export that sent it.
inline constexpr std::uint16_t kNotSupported = 0x8064;
// The status snapshot was asked for on a card that runs without a shared buffer.
inline constexpr std::uint16_t kNoSharedBuffer = 0x8065;

// -(6300 + m) as a 16-bit word, m = mask of the failing axes (1..63).
constexpr std::uint16_t AxisError(unsigned mask) { return static_cast<std::uint16_t>(-(6300 + static_cast<int>(mask))); }
}  // namespace word

// DONE_CHECK check types.
namespace check {
inline constexpr std::uint16_t kOneSlot = 1;
inline constexpr std::uint16_t kSlotMask = 2;
inline constexpr std::uint16_t kSlotRange = 3;
inline constexpr std::uint16_t kPendingSlot = 4;
inline constexpr std::uint16_t kPostNop = 5;
}  // namespace check

// Wait modes of a posted answer.
namespace wait {
inline constexpr std::int32_t kOneSlot = 1;
inline constexpr std::int32_t kSlotMask = 2;
inline constexpr std::int32_t kSlotRange = 3;
inline constexpr std::int32_t kPendingSlot = 4;
inline constexpr std::int32_t kNoWait = 6;
}  // namespace wait

// DSP command codes the core posts itself.
namespace dsp {
inline constexpr std::uint16_t kNop = 0x1000;
inline constexpr std::uint16_t kGroupSetup = 0x1031;
inline constexpr std::uint16_t kGroupRelease = 0x1032;
inline constexpr std::uint16_t kIntFactorDefault = 0x1052;

// First halves of the two-slot moves; the second half is the code plus 1.
constexpr bool IsPairFirstHalf(std::uint16_t code) {
  return code >= 0x1091 && code <= 0x109D && (code & 1) == 1;
}
}  // namespace dsp

// Card registers (offsets in BAR 0).
namespace reg {
inline constexpr std::uint32_t kCardWord = 0;
inline constexpr std::uint32_t kPldVersion = 2;
inline constexpr std::uint32_t kDspReady = 4;
inline constexpr std::uint32_t kDspReset = 6;
inline constexpr std::uint32_t kPage = 8;
inline constexpr std::uint32_t kInterruptAck = 16;
inline constexpr std::uint32_t kInterruptStatus = 20;
inline constexpr std::uint32_t kInterruptEnable = 22;
}  // namespace reg

// DPRAM byte addresses.
namespace addr {
inline constexpr int kSlots = 24;
inline constexpr std::uint32_t kSlotBytes = 32;
inline constexpr std::uint32_t kFlagOffset = 30;
inline constexpr std::uint32_t kDspVersion = 768;
inline constexpr std::uint32_t kCurrentSlot = 770;
inline constexpr std::uint32_t kAlive = 772;
inline constexpr std::uint32_t kGroupState = 780;
inline constexpr std::uint32_t kBusyGroups = 782;
inline constexpr std::uint32_t kFpgaVersion = 816;
inline constexpr std::uint32_t kGlobalStatus = 824;
inline constexpr std::uint32_t kInterruptDetail = 2032;
inline constexpr std::uint32_t kInterruptCause = 2044;

constexpr std::uint32_t Slot(int s) { return kSlotBytes * static_cast<std::uint32_t>(s); }
constexpr std::uint32_t SlotFlag(int s) { return Slot(s) + kFlagOffset; }
// Group record g: member words, status words, the words at 898 and 900, member count.
constexpr std::uint32_t GroupMember(int g, int j) { return 880 + 24 * g + 2 * j; }
constexpr std::uint32_t GroupStatus1(int g) { return 892 + 24 * g; }
constexpr std::uint32_t GroupStatus2(int g) { return 894 + 24 * g; }
constexpr std::uint32_t GroupWord898(int g) { return 898 + 24 * g; }
constexpr std::uint32_t GroupMotion(int g) { return 900 + 24 * g; }
constexpr std::uint32_t GroupCount(int g) { return 902 + 24 * g; }
// Per-axis words.
constexpr std::uint32_t AxisWord(int a, std::uint32_t base) { return base + 40 * a; }
inline constexpr std::uint32_t kAxisGroup = 1798;
inline constexpr std::uint32_t kAxisBusy = 1804;
inline constexpr std::uint32_t kAxisInputEnable = 1808;
inline constexpr std::uint32_t kAxisInputStatus = 1812;
inline constexpr std::uint32_t kAxisInputLogic = 1814;
inline constexpr std::uint32_t kAxisCompareTrigger = 1828;
}  // namespace addr

inline constexpr int kAxes = 6;
inline constexpr int kGroups = 6;
inline constexpr std::uint16_t kNoGroup = 0xFFFF;

constexpr int NextSlot(int slot) { return slot == addr::kSlots - 1 ? 0 : slot + 1; }
constexpr int PreviousSlot(int slot) { return slot == 0 ? addr::kSlots - 1 : slot - 1; }

// The values above are the contract's.
static_assert(word::kSuccess == RO730KE_Success && word::kAxisNotAssigned == RO730KE_AxisNotAssigned &&
              word::kInvalidAxis == RO730KE_InvalidAxis && word::kCommandDone == RO730KE_CommandDone &&
              word::kCommandPending == RO730KE_CommandPending && word::kCommandError == RO730KE_CommandError &&
              word::kMailboxFull == RO730KE_MailboxFull && word::kRegroupNeeded == RO730KE_RegroupNeeded &&
              word::kMotionNotDone == RO730KE_MotionNotDone && word::kGroupMismatch == RO730KE_GroupMismatch &&
              word::kEmgActive == RO730KE_EmgActive && word::kGroupBusy == RO730KE_GroupBusy &&
              word::kSlotReserved == RO730KE_SlotReserved && word::kConflictWithCmpTrig == RO730KE_ConflictWithCmpTrig);
static_assert(word::AxisError(4) == ::ro730::AxisErrorWord(4));
static_assert(::ro730::FindDriverWord(word::kNotSupported) == nullptr &&
              ::ro730::FindDriverWord(word::kNoSharedBuffer) == nullptr);

}  // namespace ro730::driver
