// The settings store: what the operator has set for every card, for the whole run of the program, and the
// push of an axis's I/O configuration to its card.
//
// Addressing: a card is its card number 0..15 (the number the card reports, not the scan order); an axis is
// an axis mask, and the record used is that of the lowest set bit among bits 0..5. A card outside 0..15 or a
// mask with none of bits 0..5 addresses nothing: getters leave their out record untouched and return false,
// setters change nothing and return false, and no library call is made.
//
// Pushing (ApplyAxisConfig) sends the axis's pulse, encoder, limit, INP, RDY, alarm, filter, INT-factor and
// home configuration through the MotionApi, one call after the other whatever the results; the record counts
// as applied only when every call succeeded, so a failed push is tried again at the next store.
//
// The MotionApi must outlive the store. The store is used from the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "operator/motion_api.h"
#include "operator/settings_records.h"

namespace ro730::op {

class SettingsStore {
 public:
  explicit SettingsStore(MotionApi& api);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  MotionApi& Api() const { return api_; }

  // Takes the scan result (card count and the 16 presence bytes) and fills, for index 0 .. count - 1 of
  // ro730_get_cardinfo, that card's records with the defaults (the I/O records by ResetAxisIoRecords, so
  // their output states come from the card); the first failing lookup ends the loop.
  void InitCards(int card_count, const std::uint8_t present[kCardSlots]);

  // The scanned cards' numbers, in scan order (ro730_get_cardinfo; a failing index is skipped).
  std::vector<int> ScannedCards() const;
  // Count := number of scanned cards; `list` (optional) receives the first `count` presence bytes.
  void GetCardList(int* count, std::vector<int>* list) const;

  // Defaults into the card's six I/O records (none applied), output states read from the card. A read that
  // fails counts as an output reading 0. False for a bad card or when a read failed.
  bool ResetAxisIoRecords(int card);

  bool GetAxisConfig(int card, int axis, AxisIoConfig* out) const;
  // Stores `record` for the axis and pushes it when it differs from the stored one in a compared field or
  // the stored one is not applied yet. The INT-factor flags and factor go into all six records of the card;
  // when only they changed, the new factor alone is sent (ro730_set_int_factor). Returns false when a call
  // failed or the address is bad.
  bool SetAxisConfig(int card, int axis, const AxisIoConfig& record);
  // Pushes the stored record; true when every call succeeded (the record is then marked applied).
  bool ApplyAxisConfig(int card, int axis);
  // Equal in pulse mode through servo state, the filter flags, the delay time and the INT-factor flags.
  static bool IsSameAxisConfig(const AxisIoConfig& a, const AxisIoConfig& b);

  bool GetMotionParams(int card, int axis, AxisMotionParams* out) const;
  bool SetMotionParams(int card, int axis, const AxisMotionParams& params);
  bool GetInterpParams(int card, InterpParams* out) const;
  // Stores the record when it differs in any field but the moving flag (then the moving flag too).
  bool SetInterpParams(int card, const InterpParams& params);

  // The last word written to each remote-I/O output group, per card (groups 0..15).
  bool SetDivodDoMemory(int card, int group, std::uint16_t word);
  bool GetDivodDoMemory(int card, int group, std::uint16_t* word) const;
  bool ClearDivodDoMemory(int card);

  // The index of the lowest set bit of `mask` among bits 0..5; -1 when none.
  static int AxisIndexFromMask(int mask);
  // The axis mask of axis 0..5 (1, 2, 4, 8, 16, 32).
  static std::uint16_t AxisMask(int index) { return static_cast<std::uint16_t>(1u << index); }

  // Direct access for the configuration file (config_file.h); `card` must be 0..15.
  CardSettings& Card(int card) { return cards_[card]; }
  const CardSettings& Card(int card) const { return cards_[card]; }

 private:
  static bool ValidCard(int card) { return card >= 0 && card < kCardSlots; }

  MotionApi& api_;
  int card_count_ = 0;
  std::uint8_t present_[kCardSlots] = {};
  CardSettings cards_[kCardSlots];
  std::uint16_t divod_do_[kCardSlots][kDivodGroups] = {};
};

}  // namespace ro730::op
