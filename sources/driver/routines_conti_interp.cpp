// Request rows of the continuous-interpolation queue: putting a group into continuous interpolation, the
// start that flushes the held move and posts the first nodes, the feed of the next nodes, and the end.
#include <mutex>

#include "ro730/request.h"
#include "sources/driver/axis_checks.h"
#include "sources/driver/conti_feed.h"
#include "sources/driver/conti_staging.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/move_routines.h"
#include "sources/driver/reservation.h"

namespace ro730::driver {
namespace {

// The first halves of the moves the start can flush.
bool IsQueueableMove(std::uint16_t code) {
  switch (code) {
    case DSP_CMD_MOVE:
    case DSP_CMD_ABS_MOVE:
    case DSP_CMD_HELICAL:
    case DSP_CMD_ABS_HELICAL:
    case DSP_CMD_ARC:
    case DSP_CMD_ABS_ARC:
      return true;
    default:
      return false;
  }
}

std::uint16_t ContiInterpConfig(Request& r, Answer* a) {
  CardContext& card = r.card;
  card.last_interrupt.code = 0;
  const std::uint32_t mask = r.words.params[0];
  std::uint16_t w = CheckEmergencyStop(card);
  if (w != word::kSuccess) return w;
  if (CheckGroupBusy(card, mask) == word::kGroupBusy) return RO730KE_ContiInterpConfigBusy;
  int first = 0;
  w = ReserveMailboxSlots(card, mask, 1, &first);
  if (w != word::kSuccess && w != word::kRegroupNeeded) return w;
  const int total = w == word::kRegroupNeeded ? 1 + CountRegroupSlots(card, mask) : 1;
  int next = first;
  auto give_back = [&](std::uint16_t refusal) {
    const int used = (next - first + addr::kSlots) % addr::kSlots;
    if (total > used) card.mailbox.PostNops(next, total - used);
    return refusal;
  };
  if (w == word::kRegroupNeeded && (w = RegroupAxes(card, mask, &next)) != word::kSuccess) return give_back(w);
  int axis = 0;
  if ((w = AxisMaskToIndex(mask, &axis)) != word::kSuccess) return give_back(w);
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << axis);
  const int slot = next;
  if ((w = card.mailbox.Post(slot, DSP_CMD_CONTI_INTERP_CONFIG, 1, &bit)) != word::kSuccess) return give_back(w);
  next = NextSlot(next);
  give_back(word::kSuccess);  // regrouping slots left over when the group table changed meanwhile
  // A new chain starts from an empty staging: nothing of an earlier chain's held move may join it.
  card.staging.Clear();
  a->Posted(wait::kOneSlot, slot);
  return word::kSuccess;
}

std::uint16_t ContinueStart(Request& r, Answer* a) {
  CardContext& card = r.card;
  ContiStaging& s = card.staging;
  s.held_request[2] = r.words.params[1];
  s.held_request[3] = r.words.params[2];
  if (s.part1.valid != 0 && IsQueueableMove(s.part1.code)) {
    // Run the held move again: its staging step gives the last move its end speed and queues it.
    const std::array<std::uint16_t, 31> held = s.held_request;
    Answer staged;
    const std::uint16_t w = RunTwoPartMove(card, s.part1.code, held.data(), &staged);
    if (w != word::kSuccess) return w;
  } else if (s.path_count != 0) {
    // Path commands with no move after them would otherwise be cleared unqueued.
    const PathStagingRecord* records[10];
    int n = 0;
    for (int i = 0; i < s.path_count && i < static_cast<int>(s.path.size()); ++i) records[n++] = &s.path[i];
    std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
    const std::uint16_t w = QueueRecordsLocked(card, records, n);
    if (w != word::kSuccess) return w;
    s.path_count = 0;
  }
  s.part1 = PathStagingRecord{};
  s.part2 = PathStagingRecord{};
  RefreshGlobalStatus(card);
  const std::uint16_t w = ContiInterpFeed(card, a);
  s.Clear();
  return w;
}

// Queues what was staged since the chain started (a move queued while the chain runs ends at its own start
// speed, as a move posted directly does) instead of dropping it unqueued.
std::uint16_t QueueStagedLate(CardContext& card) {
  ContiStaging& s = card.staging;
  const PathStagingRecord* records[2 + 10];
  int n = 0;
  if (s.part1.valid != 0) records[n++] = &s.part1;
  if (s.part2.valid != 0) records[n++] = &s.part2;
  for (int i = 0; i < s.path_count && i < static_cast<int>(s.path.size()); ++i) records[n++] = &s.path[i];
  if (n == 0) return word::kSuccess;
  std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
  return QueueRecordsLocked(card, records, n);
}

std::uint16_t ContinueStartNext(Request& r, Answer* a) {
  std::uint16_t w = QueueStagedLate(r.card);
  if (w != word::kSuccess) return w;
  RefreshGlobalStatus(r.card);
  w = ContiInterpFeed(r.card, a);
  r.card.staging.Clear();
  return w;
}

std::uint16_t ContiInterpEndRequest(Request& r, Answer* a) { return ContiInterpEnd(r.card, r.words.params[0], a); }

constexpr RequestRow kRows[] = {
    {0x660, "CONTI_INTERP_CONFIG", AnswerRule::kRange, 0, ContiInterpConfig},
    {0x661, "CONTINUE_START", AnswerRule::kRange, 0, ContinueStart},
    {0x662, "CONTINUE_START_NEXT", AnswerRule::kRange, 0, ContinueStartNext},
    {0x663, "CONTI_INTERP_END", AnswerRule::kRange, 0, ContiInterpEndRequest},
};

}  // namespace

std::span<const RequestRow> ContiInterpRequestRows() { return kRows; }

}  // namespace ro730::driver
