// The status snapshot: 837 little-endian 32-bit entries at the start of the card's shared buffer, copied value
// by value from the DSP's status area, the per-axis blocks, the interrupt words and the mailbox ring.
//
// Contract:
// - Each value is read with its own synchronised primitive (word, byte, or a 32-bit value whose two words are
//   read in one section, so it is never torn); words and bytes are zero-extended, entry 451 is the driver's
//   last interrupt code sign-extended.
// - Before each axis's first and second 32-bit value the words at 1024 and 1028 are read once and dropped
//   (the card latches its per-axis counters on them).
// - A card without a shared buffer (or one too small) answers kNoSharedBuffer and nothing is written.
#pragma once

#include <cstdint>

#include "sources/driver/card_context.h"

namespace ro730::driver {

inline constexpr int kSnapshotEntries = 837;
inline constexpr std::size_t kSnapshotBytes = kSnapshotEntries * 4;

std::uint16_t ReadStatusSnapshot(CardContext& card);

}  // namespace ro730::driver
