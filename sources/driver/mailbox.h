// The command mailbox: a ring of 24 slots of 32 bytes at the start of the DPRAM (code, 14 parameter words,
// flag). This class owns the slot protocol on the host side: the reservation walk, the sealed post with its
// command log, the completion check with the NOP re-post after a refusal, and the checks of DONE_CHECK.
//
// Contract:
// - Slot flags: 0 free, 0x8002 reserved by the host, 1..0x7FFF posted (the seal), any other value with bit 15
//   set: refused by the DSP (the DSP's negative result code).
// - Every member that touches the DPRAM runs as one synchronised section (Dpram::Synchronize) and must be
//   called outside any section. Callers serialise the members (the card's request mutex, or the DPC, whose
//   walks cannot take the same slot since each walk marks what it takes inside its section).
// - Slot numbers from outside (0..23) are checked: a number of 24 or above answers kInvalidAxis and nothing
//   is read or written.
// - Read-back loops are bounded (kReadBackTries); a card that never shows the written flag (removed, failed)
//   ends the walk or the post with kMailboxFull, leaving no slot of the walk marked reserved.
#pragma once

#include <array>
#include <cstdint>

#include "sources/driver/dpram.h"
#include "sources/driver/seal.h"
#include "sources/driver/words.h"

namespace ro730::driver {

// What was last posted into a slot with a code other than the NOP; the NOP re-post takes its words.
struct CommandLogEntry {
  std::int32_t address = 0;
  std::uint16_t count = 0;
  std::uint16_t code = 0;
  std::array<std::uint16_t, 14> params{};
};

// The answer of a completion check: the state word and the two answer values.
struct CheckAnswer {
  std::uint16_t word = word::kSuccess;
  std::int32_t value0 = 0;  // the slot's error word, sign-extended, on kCommandError
  std::int32_t value1 = 0;  // type 2: the remaining mask; type 3: the slot the check stopped at
};

class Mailbox {
 public:
  static constexpr int kSlots = addr::kSlots;
  static constexpr int kReadBackTries = 64;

  explicit Mailbox(Dpram* dpram) : dpram_(dpram) {}
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  const SealTable& seals() const { return seals_; }

  // Reserves `count` (1..24) consecutive free slots from the DSP's current slot in one section; answers
  // kSuccess and the first slot, or kMailboxFull with every slot of the walk released.
  std::uint16_t Reserve(int count, int* first);
  // Writes flag 0 into `count` slots in ring order from `first` (a reservation that is given up unposted).
  void Release(int first, int count);
  // Writes and seals one command (count 0..14 words) and logs it unless it is the NOP.
  std::uint16_t Post(int slot, std::uint16_t code, int count, const std::uint16_t* params);
  // Posts the NOP without words into `count` slots in ring order from `first` (reserved slots given back).
  void PostNops(int first, int count);
  // Reads a slot's code and its first `count` words (answers the DSP left there) in one section.
  std::uint16_t ReadSlot(int slot, int count, std::uint16_t* code, std::uint16_t* params);

  // Completion state of one slot (kCommandDone, kCommandPending, kCommandError with the error word, or
  // kSlotReserved); a refused slot is re-posted as a NOP (with its successor for the first half of a pair).
  std::uint16_t CheckSlot(int slot, std::int32_t* error_word);
  // The body of DONE_CHECK.
  CheckAnswer CheckPosted(std::uint16_t type, std::int32_t value, std::int32_t extra);
  // Reserves one slot and posts the NOP into it (check type 5).
  std::uint16_t PostNop();
  // Posts the NOP sealed over its code into `slot` with no reservation and no look at the slot.
  std::uint16_t PostNopToSlot(int slot);

  const CommandLogEntry& Log(int slot) const { return log_[slot]; }

  std::uint16_t pending_slot() const { return pending_slot_; }
  void set_pending_slot(std::uint16_t slot) { pending_slot_ = slot; }
  std::int32_t outstanding_mask() const { return outstanding_mask_; }
  void set_outstanding_mask(std::int32_t mask) { outstanding_mask_ = mask; }
  bool buffer_start_done() const { return buffer_start_done_; }
  void set_buffer_start_done(bool done) { buffer_start_done_ = done; }

 private:
  // Inside a section.
  bool ReserveOne(int slot);
  void ReleaseBack(int last, int count);
  bool PostLocked(int slot, std::uint16_t code, int count, const std::uint16_t* params, bool log);
  std::uint16_t CheckLocked(int slot, std::int32_t* error_word);
  void RepostNop(int slot);

  Dpram* dpram_;
  SealTable seals_;
  std::array<CommandLogEntry, kSlots> log_{};
  std::uint16_t pending_slot_ = 0;
  std::int32_t outstanding_mask_ = 0;
  bool buffer_start_done_ = true;
};

constexpr bool IsSlotNumber(std::int64_t slot) { return slot >= 0 && slot < addr::kSlots; }

}  // namespace ro730::driver
