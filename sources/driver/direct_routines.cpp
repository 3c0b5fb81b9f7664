/*
 * Turns direct-value requests into single DSP commands for a mailbox slot. The DDA value and the
 * target positions go through PostTimed, which compares the card's period counter with the one
 * kept in CardContext; the current positions are posted without it. Both position requests build
 * their parameters with RealPositionWords.
 */
#include "sources/driver/direct_routines.h"

#include "sources/driver/axis_checks.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/reservation.h"

namespace ro730::driver {
namespace {

// One mask word and two words for each of six axes: 1 + 2 * 6 = 13.
constexpr int kRealPositionWords = 13;

// Periods since the previous judgement; the counter seen becomes the new reference.
std::uint16_t PeriodsSinceLastValue(CardContext& card) {
  const std::uint16_t counter = card.dpram.SyncReadWord(kPeriodCounterAddress);
  // Cast back to 16 bits because the operands are promoted to int: counter 3 after 65534 gives
  // -65531, which becomes 5.
  const auto d = static_cast<std::uint16_t>(counter - card.last_direct_period);
  card.last_direct_period = counter;
  return d;
}

// Posts a direct value after its period check.
std::uint16_t PostTimed(CardContext& card, std::uint16_t code, int count, const std::uint16_t* params, Answer* a) {
  const std::uint16_t d = PeriodsSinceLastValue(card);
  if (d == 0) {
    a->Posted(wait::kNoWait, 0);
    return RO730KE_DirectPeriodNotElapsed;
  }
  const std::uint16_t w = PostSingleCommand(card, code, count, params, a);
  if (w != word::kSuccess) return w;
  // The value is already posted here; the skipped word only reports that d was 2 or more.
  return d == 1 ? word::kSuccess : RO730KE_DirectPeriodSkipped;
}

// Mask 5 fills out[1..2] for axis 0 and out[5..6] for axis 2; the other value words become 0.
void RealPositionWords(const RequestWords& words, std::uint16_t out[kRealPositionWords]) {
  const std::uint16_t mask = words.params[0];
  out[0] = mask;
  for (int i = 0; i < kAxes; ++i) {
    const bool taken = (mask >> i) & 1;
    out[1 + 2 * i] = taken ? words.params[1 + 2 * i] : 0;
    out[2 + 2 * i] = taken ? words.params[2 + 2 * i] : 0;
  }
}

}  // namespace

std::uint16_t DirectDdaSet(Request& r, Answer* a) {
  int axis = 0;
  // A mask refused here leaves the period reference as it was.
  const std::uint16_t w = AxisMaskToIndex(r.words.params[0], &axis);
  if (w != word::kSuccess) return w;
  const std::uint16_t params[2] = {static_cast<std::uint16_t>(axis), r.words.params[1]};
  return PostTimed(r.card, DSP_CMD_DIRECT_DDA, 2, params, a);
}

std::uint16_t SetCurrentRealPosition(Request& r, Answer* a) {
  std::uint16_t params[kRealPositionWords];
  RealPositionWords(r.words, params);
  return PostSingleCommand(r.card, DSP_CMD_SET_CURRENT_REAL_POS, kRealPositionWords, params, a);
}

std::uint16_t SetTargetRealPosition(Request& r, Answer* a) {
  std::uint16_t params[kRealPositionWords];
  RealPositionWords(r.words, params);
  return PostTimed(r.card, DSP_CMD_SET_TARGET_REAL_POS, kRealPositionWords, params, a);
}

}  // namespace ro730::driver
