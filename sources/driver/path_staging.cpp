/*
 * Three request handlers that differ only in command code and word count share one helper, which
 * fills two neighbouring staging records under the card's lock and uses no mailbox slot.
 */
#include "sources/driver/path_staging.h"

#include <mutex>

#include "sources/driver/dsp_commands.h"

namespace ro730::driver {
namespace {

constexpr std::uint16_t kQueueFull = 0x8000;

std::uint16_t StagePathCommand(Request& r, std::uint16_t code, int words, Answer* a) {
  CardContext& card = r.card;
  card.last_interrupt.code = 0;
  std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
  ContiStaging& staging = card.staging;
  // Room for both records is checked at once: with path_count 8 the pair lands at indices 8 and 9,
  // with 9 nothing is written, so a move is never staged without its command.
  if (card.queue.count >= kQueueFull || staging.path_count + 2 > kMaxStagedPathRecords) {
    return word::kContiInterpListFull;
  }
  PathStagingRecord move;
  move.code = DSP_CMD_ABS_MOVE;
  move.valid = 1;
  PathStagingRecord command;
  command.code = code;
  for (int k = 0; k < words; ++k) command.params[k] = r.words.params[k];
  command.valid = 1;
  staging.path[staging.path_count] = move;
  staging.path[staging.path_count + 1] = command;
  staging.path_count = static_cast<std::uint8_t>(staging.path_count + 2);
  a->Posted(wait::kNoWait, 0, 0);
  return word::kSuccess;
}

}  // namespace

std::uint16_t PathDo(Request& r, Answer* a) { return StagePathCommand(r, DSP_CMD_PATH_DO, 6, a); }
std::uint16_t PathWait(Request& r, Answer* a) { return StagePathCommand(r, DSP_CMD_FOLLOWING_MOVE_PATH_WAIT, 6, a); }
std::uint16_t RobotFollowingConfig(Request& r, Answer* a) { return StagePathCommand(r, DSP_CMD_FOLLOWING_MOVE_CONFIG, 13, a); }

}  // namespace ro730::driver
