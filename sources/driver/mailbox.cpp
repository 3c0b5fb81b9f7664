/*
 * Carries a command through its slot: Reserve() marks a run of slots, Post() writes the words and
 * then the seal, and the checks read the flag back until the DSP has freed or refused the slot.
 * The flag word in the DPRAM is the shared state between host and DSP, so it is written last on a
 * post. The command log kept beside it supplies the words when a refused slot is turned into a
 * NOP. Members ending in Locked, and the private helpers, expect to be inside a section already.
 */
#include "sources/driver/mailbox.h"

namespace ro730::driver {
namespace {
constexpr std::uint16_t kFree = 0;
constexpr std::uint16_t kReserved = 0x8002;
}  // namespace

// Zeroes the code and the 14 parameter words before marking the slot, then rewrites the mark until
// it reads back. On false the flag's state is unknown, so the caller must free this slot itself.
bool Mailbox::ReserveOne(int slot) {
  const std::uint32_t a = addr::Slot(slot);
  dpram_->WriteWord(a, 0);
  for (int i = 0; i < 14; ++i) dpram_->WriteWord(a + 2 + 2 * i, 0, false);
  for (int tries = 0; tries < kReadBackTries; ++tries) {
    dpram_->WriteWord(a + addr::kFlagOffset, kReserved, false);
    if (dpram_->ReadWord(a + addr::kFlagOffset, false) == kReserved) return true;
  }
  return false;
}

// Walks backwards from the last slot taken: last 1 and count 3 free slots 1, 0 and 23. A count of
// 0 writes nothing.
void Mailbox::ReleaseBack(int last, int count) {
  int slot = last;
  for (int i = 0; i < count; ++i) {
    dpram_->WriteWord(addr::SlotFlag(slot), kFree);
    slot = PreviousSlot(slot);
  }
}

std::uint16_t Mailbox::Reserve(int count, int* first) {
  if (count < 1 || count > kSlots) return word::kMailboxFull;
  std::uint16_t answer = word::kMailboxFull;
  const bool ran = dpram_->Synchronize([&] {
    const int s0 = dpram_->ReadWord(addr::kCurrentSlot);
    if (!IsSlotNumber(s0)) return;  // the card does not answer
    int c = s0;
    int taken = 0;
    int first_slot = -1;
    while (taken < count) {
      const std::uint16_t flag = dpram_->ReadWord(addr::SlotFlag(c));
      // Occupied slots ahead of the run are simply stepped over; only one met after slots were
      // taken ends the walk.
      if (flag != kFree) {
        if (taken > 0) {  // the run is broken
          ReleaseBack(PreviousSlot(c), taken);
          return;
        }
      } else {
        const int d = dpram_->ReadWord(addr::kCurrentSlot);
        if (!IsSlotNumber(d)) {
          ReleaseBack(PreviousSlot(c), taken);
          return;
        }
        // Adding 24 to numbers below the starting slot makes positions comparable across the
        // ring's end. With s0 = 22, d = 1 becomes 25 while c = 23 stays 23, so slot 23 counts as
        // passed.
        const int d_unwrapped = d < s0 ? d + kSlots : d;
        const int c_unwrapped = c < s0 ? c + kSlots : c;
        if (c_unwrapped < d_unwrapped) {
          // The DSP has passed this slot since the walk began. It never passes a reserved slot, so with
          // slots already taken the run could not stay consecutive: give up.
          if (taken > 0) {
            ReleaseBack(PreviousSlot(c), taken);
            return;
          }
        } else {
          if (!ReserveOne(c)) {
            // The slot that failed is not in `taken`, so it is freed separately from the run
            // before it.
            dpram_->WriteWord(addr::SlotFlag(c), kFree);
            ReleaseBack(PreviousSlot(c), taken);
            return;
          }
          if (taken == 0) first_slot = c;
          ++taken;
          // Must leave before the wrap test below: a request for 24 slots on an empty ring would
          // otherwise step back to s0 and be released as a failure.
          if (taken == count) break;
        }
      }
      c = NextSlot(c);
      if (c == s0) {
        ReleaseBack(PreviousSlot(c), taken);
        return;
      }
    }
    *first = first_slot;
    answer = word::kSuccess;
  });
  return ran ? answer : word::kMailboxFull;
}

void Mailbox::Release(int first, int count) {
  if (!IsSlotNumber(first)) return;
  dpram_->Synchronize([&] {
    int slot = first;
    for (int i = 0; i < count && i < kSlots; ++i) {
      dpram_->WriteWord(addr::SlotFlag(slot), kFree);
      slot = NextSlot(slot);
    }
  });
}

bool Mailbox::PostLocked(int slot, std::uint16_t code, int count, const std::uint16_t* params, bool log) {
  const std::uint32_t a = addr::Slot(slot);
  dpram_->WriteWord(a, code);
  for (int i = 0; i < count; ++i) dpram_->WriteWord(a + 2 + 2 * i, params[i], false);
  const std::uint16_t seal = seals_.Seal(code, count, params);
  bool taken = false;
  for (int tries = 0; tries < kReadBackTries; ++tries) {
    dpram_->WriteWord(a + addr::kFlagOffset, seal, false);
    // Any value but the reserved mark ends the loop, not just the seal, since the DSP may already
    // have executed the command and changed the flag. Writing the seal again then could post the
    // command twice.
    if (dpram_->ReadWord(a + addr::kFlagOffset, false) != kReserved) {
      taken = true;
      break;
    }
  }
  if (log && code != dsp::kNop) {
    CommandLogEntry& entry = log_[slot];
    entry.address = static_cast<std::int32_t>(a);
    entry.count = static_cast<std::uint16_t>(count);
    entry.code = code;
    // Clears words left by a longer earlier command, so the entry holds just this one's.
    entry.params.fill(0);
    for (int i = 0; i < count; ++i) entry.params[i] = params[i];
  }
  return taken;
}

std::uint16_t Mailbox::Post(int slot, std::uint16_t code, int count, const std::uint16_t* params) {
  if (!IsSlotNumber(slot) || count < 0 || count > 14) return word::kInvalidAxis;
  bool taken = false;
  const bool ran = dpram_->Synchronize([&] { taken = PostLocked(slot, code, count, params, true); });
  return ran && taken ? word::kSuccess : word::kMailboxFull;
}

void Mailbox::PostNops(int first, int count) {
  int slot = first;
  for (int i = 0; i < count && i < kSlots && IsSlotNumber(slot); ++i) {
    Post(slot, dsp::kNop, 0, nullptr);
    slot = NextSlot(slot);
  }
}

std::uint16_t Mailbox::ReadSlot(int slot, int count, std::uint16_t* code, std::uint16_t* params) {
  if (!IsSlotNumber(slot) || count < 0 || count > 14) return word::kInvalidAxis;
  *code = 0xFFFF;
  // Filled beforehand so that the caller gets all ones, not stale memory, if the section does not
  // run; the answer is kSuccess even then.
  for (int i = 0; i < count; ++i) params[i] = 0xFFFF;
  dpram_->Synchronize([&] {
    const std::uint32_t a = addr::Slot(slot);
    *code = dpram_->ReadWord(a);
    for (int i = 0; i < count; ++i) params[i] = dpram_->ReadWord(a + 2 + 2 * i, false);
  });
  return word::kSuccess;
}

// Seals the NOP over the word count and parameters logged for this slot, and does not log it, so
// the entry still describes the refused command.
void Mailbox::RepostNop(int slot) {
  const CommandLogEntry& entry = log_[slot];
  PostLocked(slot, dsp::kNop, entry.count, entry.params.data(), false);
}

std::uint16_t Mailbox::CheckLocked(int slot, std::int32_t* error_word) {
  const std::uint16_t flag = dpram_->ReadWord(addr::SlotFlag(slot));
  // Tested before bit 15, which 0x8002 also has set; otherwise a reservation would be taken for a
  // refusal.
  if (flag == kReserved) return word::kSlotReserved;
  if (flag & 0x8000) {
    // Read before any re-post, because RepostNop() overwrites the code that tells whether this is
    // the first half of a pair.
    const std::uint16_t code = dpram_->ReadWord(addr::Slot(slot));
    // The second half of a pair first: the DSP waits at the refused slot, so once that slot turns into a NOP
    // it runs on into the successor, which must then already hold its NOP.
    if (dsp::IsPairFirstHalf(code)) RepostNop(NextSlot(slot));
    RepostNop(slot);
    *error_word = static_cast<std::int16_t>(flag);
    return word::kCommandError;
  }
  return flag == kFree ? word::kCommandDone : word::kCommandPending;
}

std::uint16_t Mailbox::CheckSlot(int slot, std::int32_t* error_word) {
  if (!IsSlotNumber(slot)) return word::kInvalidAxis;
  std::uint16_t state = word::kCommandPending;
  // A section that could not run counts as pending, so a command is never reported done without
  // its flag having been read.
  if (!dpram_->Synchronize([&] { state = CheckLocked(slot, error_word); })) return word::kCommandPending;
  return state;
}

CheckAnswer Mailbox::CheckPosted(std::uint16_t type, std::int32_t value, std::int32_t extra) {
  CheckAnswer answer;
  switch (type) {
    case check::kOneSlot: {
      const int slot = static_cast<std::uint16_t>(value);
      answer.word = CheckSlot(slot, &answer.value0);
      break;
    }
    case check::kSlotMask: {
      answer.word = word::kCommandDone;
      // Loses a bit for each slot found done. With value 0x0B, slot 0 done and slot 1 pending, the
      // walk stops with 0x0A in value1. Each slot is checked in its own section, so the DSP may
      // advance between checks.
      std::int32_t remaining = value;
      for (int slot = 0; slot < kSlots; ++slot) {
        if ((value & (1 << slot)) == 0) continue;
        std::int32_t error = 0;
        const std::uint16_t state = CheckSlot(slot, &error);
        answer.word = state;
        if (state == word::kCommandError) {
          answer.value0 = error;
          answer.value1 = remaining;
          break;
        }
        if (state == word::kCommandPending) {
          answer.value1 = remaining;
          break;
        }
        if (state == word::kCommandDone) {
          remaining &= ~(1 << slot);
          outstanding_mask_ &= ~(1 << slot);
        }
      }
      break;
    }
    case check::kSlotRange: {
      const int first = static_cast<std::uint16_t>(value);
      const int last = static_cast<std::uint16_t>(extra);
      if (!IsSlotNumber(first) || !IsSlotNumber(last)) {
        answer.word = word::kInvalidAxis;
        break;
      }
      // The range may cross the ring's end: first 22 and last 1 give 25 - 22 + 1 = 4 checks, on
      // slots 22, 23, 0 and 1.
      const int checks = (last < first ? last + kSlots : last) - first + 1;
      int slot = first;
      for (int i = 0; i < checks; ++i) {
        std::int32_t error = 0;
        const std::uint16_t state = CheckSlot(slot, &error);
        answer.word = state;
        if (state == word::kCommandError) {
          answer.value0 = error;
          answer.value1 = slot;
          break;
        }
        if (state == word::kCommandPending) {
          answer.value1 = slot;
          break;
        }
        if (state == word::kCommandDone) slot = NextSlot(slot);
      }
      break;
    }
    case check::kPendingSlot: {
      answer.word = CheckSlot(pending_slot_, &answer.value0);
      // The pending slot is forgotten only on completion; a pending or refused answer keeps it for
      // the next check.
      if (answer.word == word::kCommandDone) {
        pending_slot_ = 0;
        if (!buffer_start_done_) buffer_start_done_ = true;
      }
      break;
    }
    case check::kPostNop:
      answer.word = PostNop();
      break;
    default:
      answer.word = word::kSuccess;
      break;
  }
  return answer;
}

std::uint16_t Mailbox::PostNop() {
  int slot = 0;
  const std::uint16_t reserved = Reserve(1, &slot);
  if (reserved != word::kSuccess) return reserved;
  return Post(slot, dsp::kNop, 0, nullptr);
}

std::uint16_t Mailbox::PostNopToSlot(int slot) {
  if (!IsSlotNumber(slot)) return word::kInvalidAxis;
  return Post(slot, dsp::kNop, 0, nullptr);
}

}  // namespace ro730::driver
