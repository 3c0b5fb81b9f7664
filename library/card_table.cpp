/*
 * Keeps one process-wide array of card records behind a single accessor that lookup and reset
 * share, and converts raw driver answers into an axis's cached parameters and speed range.
 */
#include "library/card_table.h"

#include <cmath>
#include <cstring>

#include "ro730/request.h"

namespace ro730::library {

CardTable& Cards() {
  static CardTable table;
  return table;
}

CardRecord* RecordOf(std::uint32_t card) {
  return card < static_cast<std::uint32_t>(kCardRecordCount) ? &Cards().records[card] : nullptr;
}

void ClearCardTable() {
  CardTable& table = Cards();
  for (CardRecord& record : table.records) record = CardRecord{};
  for (std::uint8_t& flag : table.cardPresent) flag = 0;
  table.cardCount = 0;
}

bool FitsDevicePath(const char* path) { return path != nullptr && std::strlen(path) < kDevicePathSize; }

std::uint32_t MaxSpeedOf(float value) {
  if (std::isnan(value) || value < 1.0f) return 0;
  // The bound is exactly 2^32 and is tested before the cast, because converting an out-of-range
  // float is undefined; 2.9 becomes 2.
  if (value >= 4294967296.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(value);
}

void FillAxisCache(AxisCache& cache, const std::uint32_t answers[5]) {
  for (int k = 0; k < 5; ++k) cache.mechParams[k] = UnpackFloat(answers[k]);
  cache.minSpeed = 1;
  cache.maxSpeed = MaxSpeedOf(cache.mechParams[0]);
}

}  // namespace ro730::library
