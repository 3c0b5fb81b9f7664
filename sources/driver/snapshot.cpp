#include "sources/driver/snapshot.h"

#include <cstring>

namespace ro730::driver {
namespace {

enum class Source { kWord, kByte, kDword, kAxisDwords, kLastInterrupt };

// One run of entries: `count` values from `address` on, `stride` bytes apart.
struct SnapshotRow {
  int first_entry;
  int count;
  std::uint32_t address;
  std::uint32_t stride;
  Source source;
};

constexpr SnapshotRow kSnapshotRows[] = {
    {0, 3, 768, 2, Source::kWord},         // DSP version, current slot, alive word
    {3, 1, 776, 2, Source::kWord},         // remote-I/O scan word
    {4, 2, 780, 2, Source::kWord},         // group state word, busy-group word
    {6, 8, 784, 2, Source::kWord},         // status words
    {14, 8, 800, 2, Source::kWord},        // status words
    {22, 16, 816, 2, Source::kWord},       // FPGA version, global status, interrupt status and others
    {38, 16, 848, 1, Source::kByte},       // status bytes
    {54, 1, 864, 4, Source::kDword},       // status value
    {55, 6, 868, 2, Source::kWord},        // status words
    {61, 72, 880, 2, Source::kWord},       // six group records of 12 words
    {133, 192, 1024, 4, Source::kAxisDwords},  // six axes of 32 values
    {325, 120, 1792, 2, Source::kWord},    // six axes of 20 words
    {445, 6, 2032, 2, Source::kWord},      // interrupt detail words
    {451, 1, 0, 0, Source::kLastInterrupt},
    {452, 1, 2046, 2, Source::kWord},      // last word of the status area
    {453, 384, 0, 2, Source::kWord},       // mailbox ring, 16 words per slot
};

constexpr bool RowsCoverEveryEntryOnce() {
  int next = 0;
  for (const SnapshotRow& row : kSnapshotRows) {
    if (row.first_entry != next) return false;
    next += row.count;
  }
  return next == kSnapshotEntries;
}
static_assert(RowsCoverEveryEntryOnce());

void Store(std::uint8_t* buffer, int entry, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  std::memcpy(buffer + 4 * entry, bytes, 4);
}

}  // namespace

std::uint16_t ReadStatusSnapshot(CardContext& card) {
  if (card.shared_buffer == nullptr || card.shared_buffer_size < kSnapshotBytes) return word::kNoSharedBuffer;
  std::uint8_t* const buffer = card.shared_buffer;
  for (const SnapshotRow& row : kSnapshotRows) {
    for (int i = 0; i < row.count; ++i) {
      const int entry = row.first_entry + i;
      const std::uint32_t address = row.address + row.stride * static_cast<std::uint32_t>(i);
      std::uint32_t value = 0;
      switch (row.source) {
        case Source::kWord: value = card.dpram.SyncReadWord(address); break;
        case Source::kByte: value = card.dpram.SyncReadByte(address); break;
        case Source::kDword: value = card.dpram.SyncReadDword(address); break;
        case Source::kAxisDwords:
          if (i % 32 == 0) card.dpram.SyncReadWord(1024);
          if (i % 32 == 1) card.dpram.SyncReadWord(1028);
          value = card.dpram.SyncReadDword(address);
          break;
        case Source::kLastInterrupt:
          value = static_cast<std::uint32_t>(static_cast<std::int32_t>(card.last_interrupt.code.load()));
          break;
      }
      Store(buffer, entry, value);
    }
  }
  return word::kSuccess;
}

}  // namespace ro730::driver
