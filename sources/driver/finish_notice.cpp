/*
 * Looks the reported command number up in a table to get one effect, then applies that effect to
 * each axis whose bit is set in the mask. A reset does its card-wide work before the axis loop.
 * The other effects act only inside the loop, so with an empty mask they change nothing, not even
 * the queue on a continuous-interpolation end. The queue is freed under the shared-state lock
 * because the DPC works on it under that same lock.
 */
#include "sources/driver/finish_notice.h"

#include <mutex>

#include "sources/driver/axis_checks.h"
#include "sources/driver/reservation.h"

namespace ro730::driver {
namespace {

enum class Effect { kNone, kReset, kStop, kMove, kGroups, kInputs, kMpgConfigured, kStatusAll, kHomeStart, kContiEnd,
                    kStatusGroups };

struct FinishRow {
  std::uint16_t first;
  std::uint16_t last;
  Effect effect;
};

// One row per command number range; numbers not listed change nothing (0x61A included).
constexpr FinishRow kFinishRows[] = {
    {0x602, 0x602, Effect::kReset},         {0x603, 0x604, Effect::kGroups},
    {0x616, 0x619, Effect::kMove},          {0x61B, 0x61C, Effect::kMove},
    {0x643, 0x643, Effect::kStop},
    {0x62E, 0x62E, Effect::kInputs},        {0x635, 0x637, Effect::kInputs},
    {0x63F, 0x63F, Effect::kMpgConfigured}, {0x642, 0x642, Effect::kStatusAll},
    {0x65E, 0x65E, Effect::kStatusAll},     {0x65F, 0x65F, Effect::kHomeStart},
    {0x660, 0x660, Effect::kContiEnd},      {0x663, 0x663, Effect::kContiEnd},
    {0x661, 0x661, Effect::kStatusGroups},  {0x665, 0x666, Effect::kStatusGroups},
};

// Both ends of a row are inclusive and no two rows overlap, so the order of the table does not
// matter. For example 0x636 lies in 0x635..0x637 and gives kInputs.
Effect EffectOf(std::uint16_t command) {
  for (const FinishRow& row : kFinishRows) {
    if (command >= row.first && command <= row.last) return row.effect;
  }
  return Effect::kNone;
}

// Clears the finish status and error flags along with arming, so that results of the previous
// motion are not taken for those of the new one.
void ArmMotion(AxisRecord& a) {
  a.motion_seen = true;
  a.finish_status = 0;
  a.error_flags = 0;
}

void FreeQueue(CardContext& card) {
  std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
  card.queue.FreeAll();
}

}  // namespace

void HandleRtcFinish(CardContext& card, std::uint32_t mask, std::uint16_t command) {
  const Effect effect = EffectOf(command);
  if (effect == Effect::kReset) {
    FreeQueue(card);
    Answer unused;
    DefaultIntFactor(card, &unused);
    card.last_interrupt.code = 0;
    if (card.reinitialise != nullptr) card.reinitialise(card.reinitialise_context);
  }
  // Mask bits at kAxes and above are ignored; mask 0x05 visits axes 0 and 2.
  for (int a = 0; a < kAxes; ++a) {
    if ((mask & (1u << a)) == 0) continue;
    AxisRecord& axis = card.axes[a];
    switch (effect) {
      case Effect::kNone:
        break;
      case Effect::kReset:
        axis.stopped.exchange(0);
        axis.move_issued.exchange(0);
        axis.homing.exchange(0);
        axis.mpg_configured.exchange(0);
        break;
      // Stop, move and homing start each leave exactly one of stopped, move_issued and homing at
      // 1, so a new state must clear the other two. None of them touches mpg_configured, which a
      // reset clears.
      case Effect::kStop:
        axis.stopped.exchange(1);
        axis.move_issued.exchange(0);
        axis.homing.exchange(0);
        break;
      case Effect::kMove:
        axis.move_issued.exchange(1);
        axis.stopped.exchange(0);
        axis.homing.exchange(0);
        ArmMotion(axis);
        RefreshGroupTable(card);
        break;
      case Effect::kGroups:
        RefreshGroupTable(card);
        break;
      case Effect::kInputs:
        RefreshGlobalStatus(card);
        RefreshAxisIoStatus(card, mask);
        break;
      case Effect::kMpgConfigured:
        axis.mpg_configured.exchange(1);
        break;
      case Effect::kStatusAll:
        RefreshGlobalStatus(card);
        RefreshAxisIoStatus(card, mask);
        RefreshGroupTable(card);
        break;
      case Effect::kHomeStart:
        axis.homing.exchange(1);
        axis.stopped.exchange(0);
        axis.move_issued.exchange(0);
        ArmMotion(axis);
        RefreshGlobalStatus(card);
        RefreshGroupTable(card);
        break;
      case Effect::kContiEnd:
        FreeQueue(card);
        RefreshGlobalStatus(card);
        RefreshGroupTable(card);
        break;
      case Effect::kStatusGroups:
        RefreshGlobalStatus(card);
        RefreshGroupTable(card);
        break;
    }
  }
}

}  // namespace ro730::driver
