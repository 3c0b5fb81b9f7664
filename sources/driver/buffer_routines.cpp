/*
 * Turns data-buffer requests into DSP mailbox commands and unpacks the values of an answered slot.
 * Except for the raw command, masks, counts and lengths are checked first; the request words are
 * then rebuilt as command parameters and posted into one reserved slot. The routines share the
 * mailbox's outstanding slot mask: each continued piece adds its slot, and a new stream empties
 * it. The answer tells the caller which slot or mask to wait for.
 */
#include "sources/driver/buffer_routines.h"

#include <array>

#include "sources/driver/axis_checks.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/reservation.h"

namespace ro730::driver {
namespace {

constexpr std::uint16_t kProgramImageType = 2;  // answered with the pending slot
constexpr std::uint16_t kValueLengthType = 5;   // length counted in values, not multiplied

// Reserves one slot without mask and posts into it; on a failed post the slot is given back.
std::uint16_t ReserveAndPost(CardContext& card, std::uint16_t code, int count, const std::uint16_t* params,
                             int* slot) {
  const std::uint16_t reserved = ReserveMailboxSlots(card, 0, 1, slot);
  if (reserved != word::kSuccess) return reserved;
  const std::uint16_t posted = card.mailbox.Post(*slot, code, count, params);
  // Without this the slot would stay reserved for a command that was not posted.
  if (posted != word::kSuccess) card.mailbox.Release(*slot, 1);
  return posted;
}

}  // namespace

std::uint16_t RunBufferCommand(CardContext& card, const OneCommandRoutine& routine, const RequestWords& words,
                               Answer* answer) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(words.params[1], &axis);
  if (w != word::kSuccess) return w;
  // The request is const, so the index replaces the mask in a copy: mask 0x0C becomes 2, its
  // lowest set bit.
  std::array<std::uint16_t, kRequestParams> params = words.params;
  params[1] = static_cast<std::uint16_t>(axis);
  const std::uint16_t posted = RunOneCommandRoutine(card, routine, params.data(), answer);
  const bool new_stream = routine.code == DSP_CMD_BUFFER_INITIAL || routine.code == DSP_CMD_BUFFER_REINIT;
  // A refused command starts no stream, so the mask is then kept.
  if (posted == word::kSuccess && new_stream) card.mailbox.set_outstanding_mask(0);
  return posted;
}

std::uint16_t RtcCommandSet(Request& r, Answer* a) {
  // Cleared ahead of the post, so that a code the DPC stores for this command is not wiped.
  r.card.last_interrupt.code = 0;
  return PostSingleCommand(r.card, r.words.selector, 14, r.words.params.data(), a);
}

std::uint16_t BufferContinue(Request& r, Answer* a) {
  const auto& p = r.words.params;
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(p[1], &axis);
  if (w != word::kSuccess) return w;
  const int n = p[2];
  if (n < 1 || n > kMaxPieceValues) return word::kInvalidAxis;
  // Each value takes two words, hence the length 4 * n. With n = 5 that is 20, and 4 leading words
  // plus 10 data words fill the array exactly.
  std::uint16_t params[14] = {p[0], static_cast<std::uint16_t>(axis), static_cast<std::uint16_t>(4 * n), p[3]};
  for (int k = 0; k < 2 * n; ++k) params[4 + k] = p[4 + k];
  int slot = 0;
  const std::uint16_t posted = ReserveAndPost(r.card, DSP_CMD_BUFFER_CONTINUE, 2 * n + 4, params, &slot);
  if (posted != word::kSuccess) return posted;
  const std::int32_t mask = (r.card.mailbox.outstanding_mask() | (1 << slot)) & 0xFFFFFF;
  r.card.mailbox.set_outstanding_mask(mask);
  const std::uint16_t next_flag = r.card.dpram.SyncReadWord(addr::SlotFlag(NextSlot(slot)));
  // A nonzero flag in the following slot also asks the caller to wait.
  const bool wait = next_flag != 0 || p[3] == 1;
  a->Posted(wait::kSlotMask, mask, wait ? 1 : 0);
  return word::kSuccess;
}

std::uint16_t BufferStart(Request& r, Answer* a) {
  const auto& p = r.words.params;
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(p[1], &axis);
  if (w != word::kSuccess) return w;
  const std::uint16_t type = p[0];
  if (type != kValueLengthType && p[2] > kMaxStartLength) return word::kInvalidAxis;
  // Type 5 passes its length unscaled and skips the limit above. For other types 16383 gives
  // 65532, while 16384 would wrap to 0.
  const std::uint16_t length = type == kValueLengthType ? p[2] : static_cast<std::uint16_t>(4 * p[2]);
  const std::uint16_t params[6] = {type, static_cast<std::uint16_t>(axis), length, p[3], p[4], p[5]};
  int slot = 0;
  const std::uint16_t posted = ReserveAndPost(r.card, DSP_CMD_BUFFER_START, 6, params, &slot);
  if (posted != word::kSuccess) return posted;
  if (type == kProgramImageType) {
    r.card.mailbox.set_buffer_start_done(false);
    r.card.mailbox.set_pending_slot(static_cast<std::uint16_t>(slot));
    a->Posted(wait::kPendingSlot, slot);
  } else {
    a->Posted(wait::kOneSlot, slot);
  }
  return word::kSuccess;
}

std::uint16_t BufferGetLatch(Request& r, Answer* a) {
  const std::uint16_t slot = r.words.params[1];
  if (!IsSlotNumber(slot)) return word::kInvalidAxis;
  std::uint16_t code = 0;
  std::uint16_t w[14] = {};
  const std::uint16_t read = r.card.mailbox.ReadSlot(slot, 14, &code, w);
  if (read != word::kSuccess) return read;
  a->values[0] = w[1];
  for (int k = 1; k <= 6; ++k) {
    // Low word first: w[2] = 0x5678 and w[3] = 0x1234 give 0x12345678. The last pass reads w[12]
    // and w[13], the end of the array.
    a->values[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(w[2 * k]) |
                                             (static_cast<std::uint32_t>(w[2 * k + 1]) << 16));
  }
  return word::kSuccess;
}

}  // namespace ro730::driver
