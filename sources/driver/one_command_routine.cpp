/*
 * Builds the DSP words for one table row in a local array, runs the row's checks and hands the
 * result to PostSingleCommand(), which fills the answer.
 */
#include "sources/driver/one_command_routine.h"

#include "sources/driver/axis_checks.h"
#include "sources/driver/reservation.h"

namespace ro730::driver {

std::uint16_t RunOneCommandRoutine(CardContext& card, const OneCommandRoutine& routine,
                                   const std::uint16_t* params, Answer* answer) {
  if (routine.clears) card.last_interrupt.code = 0;
  if (routine.busy_word != 0 && CheckGroupBusy(card, params[0]) == word::kGroupBusy) return routine.busy_word;

  std::uint16_t words[14] = {};
  // Clamped to the 14 words a slot holds, which also bounds the copies into `words`.
  const int count = routine.words < 0 ? 0 : (routine.words > 14 ? 14 : routine.words);
  if (routine.source == WordSource::kParams) {
    for (int k = 0; k < count; ++k) words[k] = params[k];
  } else {
    int axis = 0;
    // Rows of kParams never get here, so their `further` check is not run: it needs the axis index
    // found here.
    const std::uint16_t w = AxisMaskToIndex(params[0], &axis);
    if (w != word::kSuccess) return w;
    words[0] = static_cast<std::uint16_t>(axis);
    if (routine.source == WordSource::kAxisThenParams) {
      for (int k = 1; k < count; ++k) words[k] = params[k];
    } else {
      // With axis index 2 and params[1] = 1, the words are 2, 0, 1.
      words[1] = 0;
      words[2] = params[1];
    }
    if (routine.further == FurtherCheck::kAxisMoving && IsAxisBusy(card, axis)) return routine.further_word;
    if (routine.further == FurtherCheck::kCompareTrigger && CheckCompareTriggerActive(card, axis) != word::kSuccess) {
      return routine.further_word;
    }
  }
  return PostSingleCommand(card, routine.code, count, words, answer);
}

}  // namespace ro730::driver
