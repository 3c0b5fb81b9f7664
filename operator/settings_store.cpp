/*
 * Keeps the settings of up to 16 cards in memory and pushes an axis's I/O configuration to its
 * card when it has changed. InitCards sets the defaults for the cards found, and its card count
 * drives the two list functions. SetAxisConfig stores a record and calls ApplyAxisConfig while the
 * applied mark is 0, so a failed push is tried again at the next call. Motion, interpolation and
 * remote-output values are only stored. A bad card number is refused with false, and axis
 * arguments are masks, not indexes.
 */
#include "operator/settings_store.h"

#include <algorithm>
#include <iterator>

namespace ro730::op {
namespace {

// Pulse mode -> the output mode, pulse logic and direction logic of ro730_set_pls_cfg.
struct PulseModeRow {
  std::uint16_t outputMode;
  std::uint16_t logic;
  std::uint16_t direction;
};
// The pulse mode is the row index, so the order of the rows matters: mode 5 sends output mode 0,
// logic 1 and direction 1.
constexpr PulseModeRow kPulseModes[] = {
    {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1},  // 0..3
    {0, 0, 1}, {0, 1, 1}, {0, 0, 0}, {0, 1, 0},  // 4..7
    {4, 0, 0}, {4, 1, 0}, {4, 0, 1}, {4, 1, 1},  // 8..11
};

// Encoder mode 0..3 -> the encoder mode of ro730_set_enc_cfg.
constexpr std::uint16_t kEncoderModes[] = {4, 3, 2, 1};

// Delay time 0..3 -> the delay code of the filter calls.
constexpr std::uint16_t DelayCode(std::uint16_t delay_time) {
  // Delay times 1, 2 and 3 give codes 4, 5 and 6; 0 and anything above 3 give 0.
  return delay_time >= 1 && delay_time <= 3 ? static_cast<std::uint16_t>(delay_time + 3) : 0;
}

// The items of ro730_set_axis_io_filter per filter group.
constexpr std::uint16_t kLimitGroupItems[] = {0, 1, 2, 3};  // group 0 "LMT, ORG, SD"
constexpr std::uint16_t kInpAlmGroupItems[] = {5, 4};       // group 2 "INP, ALM"
constexpr std::uint16_t kDiChannel = 15;
constexpr std::uint16_t kHomeMode = 5;

// The two helpers differ on values other than 0 and 1: for 2, Flag gives 1 and IsOne gives 0. An
// enable must be exactly 1 to switch its signal on.
std::uint16_t Flag(std::int32_t value) { return value != 0 ? 1 : 0; }
std::uint16_t IsOne(std::int32_t value) { return value == 1 ? 1 : 0; }

// SetInterpParams compares bytes, where padding could make equal records look different. A new
// field, or one of another size, stops the build here.
static_assert(sizeof(InterpParams) == 20 * sizeof(std::int32_t), "InterpParams is compared bytewise");

}  // namespace

// Fields not set here stay zero, including applied, so a fresh record still has to be pushed.
AxisIoConfig DefaultAxisIoConfig() {
  AxisIoConfig config;
  config.encoderMode = 3;
  config.softLimitPlus = 1000000;
  config.softLimitMinus = -1000000;
  return config;
}

AxisMotionParams DefaultMotionParams() {
  AxisMotionParams p;
  p.startVelocity = 5000;
  p.driveVelocity = 10000;
  p.acceleration = 80000;
  p.deceleration = 80000;
  p.jerk = 500000;
  p.decelRate = 500000;
  p.outputPulse = 10000;
  p.homeSpeed = 8000;
  p.profile = 1;
  p.jerkMax = 10000000;
  p.accelMax = 10000000;
  p.speedMax = 10000000;
  p.mpgVelocity = 1000;
  p.mpgOutputSpeed = 5000;
  p.mpgPulseRatio = 5;
  return p;
}

InterpParams DefaultInterpParams() {
  InterpParams p;
  p.accelMode = 1;
  std::fill(std::begin(p.finishPoint), std::end(p.finishPoint), 70000);
  std::fill(std::begin(p.centrePoint), std::end(p.centrePoint), 35000);
  p.startVelocity = 5000;
  p.velocity = 50000;
  p.acceleration = 80000;
  p.deceleration = 80000;
  p.jerk = 500000;
  p.decelRate = 500000;
  return p;
}

SettingsStore::SettingsStore(MotionApi& api) : api_(api) {}

void SettingsStore::InitCards(int card_count, const std::uint8_t present[kCardSlots]) {
  card_count_ = std::max(card_count, 0);
  std::copy(present, present + kCardSlots, present_);
  // A scan index is not a card number: index 0 may be card 3, whose records are then cards_[3].
  // The first failing query ends the loop, and the cards after it keep their records.
  for (int index = 0; index < card_count_; ++index) {
    std::uint8_t card = 0;
    if (api_.ro730_get_cardinfo(static_cast<std::uint16_t>(index), &card, nullptr, nullptr) != SUCCESS_NO_ERROR) break;
    if (!ValidCard(card)) continue;
    ResetAxisIoRecords(card);
    for (AxisMotionParams& motion : cards_[card].motion) motion = DefaultMotionParams();
    cards_[card].interp = DefaultInterpParams();
  }
}

std::vector<int> SettingsStore::ScannedCards() const {
  std::vector<int> cards;
  for (int index = 0; index < card_count_; ++index) {
    std::uint8_t card = 0;
    if (api_.ro730_get_cardinfo(static_cast<std::uint16_t>(index), &card, nullptr, nullptr) != SUCCESS_NO_ERROR) continue;
    if (ValidCard(card)) cards.push_back(card);
  }
  return cards;
}

// The count is the full number of cards, while the list stops at 16 entries, the size of present_.
// Either pointer may be null.
void SettingsStore::GetCardList(int* count, std::vector<int>* list) const {
  if (count != nullptr) *count = card_count_;
  if (list != nullptr) {
    list->clear();
    for (int i = 0; i < card_count_ && i < kCardSlots; ++i) list->push_back(present_[i]);
  }
}

// Resets all six axes even when reads fail; for a valid card, false means that at least one output
// state is assumed rather than read. States are inverted: status 0 is stored as 1.
bool SettingsStore::ResetAxisIoRecords(int card) {
  if (!ValidCard(card)) return false;
  bool all_read = true;
  for (int axis = 0; axis < kAxesPerCard; ++axis) {
    AxisIoConfig& config = cards_[card].io[axis];
    const AxisIoConfig old = config;
    config = DefaultAxisIoConfig();
    config.servoState = old.servoState;
    config.ercState = old.ercState;
    config.alarmResetState = old.alarmResetState;
    const std::uint8_t card_no = static_cast<std::uint8_t>(card);
    const std::uint16_t mask = AxisMask(axis);
    // An output whose read fails counts as reading 0 (output off).
    auto read = [&](auto& getter, std::int32_t* state) {
      std::uint8_t status = 0;
      if (getter(card_no, mask, &status) != SUCCESS_NO_ERROR) {
        status = 0;
        all_read = false;
      }
      *state = status == 0 ? 1 : 0;
    };
    read(api_.ro730_get_out1_status, &config.servoState);
    read(api_.ro730_get_out2_status, &config.ercState);
    read(api_.ro730_get_out3_status, &config.alarmResetState);
  }
  return all_read;
}

// The lowest set bit wins: 0x0C gives 2. Zero, or bits above 5 alone, give -1.
int SettingsStore::AxisIndexFromMask(int mask) {
  for (int i = 0; i < kAxesPerCard; ++i) {
    if (mask & (1 << i)) return i;
  }
  return -1;
}

bool SettingsStore::GetAxisConfig(int card, int axis, AxisIoConfig* out) const {
  const int index = AxisIndexFromMask(axis);
  if (!ValidCard(card) || index < 0 || out == nullptr) return false;
  *out = cards_[card].io[index];
  return true;
}

// ercState, alarmResetState, filterMask, intFactor and applied take no part, so a record that
// differs only in those counts as unchanged.
bool SettingsStore::IsSameAxisConfig(const AxisIoConfig& a, const AxisIoConfig& b) {
  return a.pulseMode == b.pulseMode && a.encoderMode == b.encoderMode && a.limitLogic == b.limitLogic &&
         a.homeLogic == b.homeLogic && a.nearHomeLogic == b.nearHomeLogic && a.indexLogic == b.indexLogic &&
         a.softLimitsPresent == b.softLimitsPresent && a.softLimitSource == b.softLimitSource &&
         a.softLimitPlus == b.softLimitPlus && a.softLimitMinus == b.softLimitMinus &&
         a.alarmEnable == b.alarmEnable && a.alarmLogic == b.alarmLogic && a.inpEnable == b.inpEnable &&
         a.inpLogic == b.inpLogic && a.rdyEnable == b.rdyEnable && a.rdyLogic == b.rdyLogic &&
         a.in3Enable == b.in3Enable && a.in3Logic == b.in3Logic && a.servoState == b.servoState &&
         std::equal(std::begin(a.filterFlags), std::end(a.filterFlags), std::begin(b.filterFlags)) &&
         a.delayTime == b.delayTime &&
         std::equal(std::begin(a.intFactorFlags), std::end(a.intFactorFlags), std::begin(b.intFactorFlags));
}

bool SettingsStore::SetAxisConfig(int card, int axis, const AxisIoConfig& record) {
  const int index = AxisIndexFromMask(axis);
  if (!ValidCard(card) || index < 0) return false;
  CardSettings& settings = cards_[card];
  AxisIoConfig& stored = settings.io[index];

  // The INT factor is one setting of the card, held alike in all six records.
  const bool factor_changed =
      stored.intFactor != record.intFactor ||
      !std::equal(std::begin(stored.intFactorFlags), std::end(stored.intFactorFlags), std::begin(record.intFactorFlags));
  // factor_changed has to be worked out before this loop, which overwrites the stored factor.
  // Afterwards the factor flags match the record's, so the test below reacts to the other fields
  // only.
  for (AxisIoConfig& each : settings.io) {
    std::copy(std::begin(record.intFactorFlags), std::end(record.intFactorFlags), std::begin(each.intFactorFlags));
    each.intFactor = record.intFactor;
  }

  if (!IsSameAxisConfig(stored, record)) {
    stored = record;
    // The copy brought the caller's applied mark along, which says nothing about this change.
    stored.applied = 0;
  }
  // Also true for an unchanged record whose last push failed. ApplyAxisConfig sends the INT factor
  // too, so the branch below is not needed then.
  if (stored.applied == 0) return ApplyAxisConfig(card, axis);
  if (factor_changed) {
    // Nothing else changed: only the new factor has to reach the card.
    if (api_.ro730_set_int_factor(static_cast<std::uint8_t>(card), record.intFactor) != SUCCESS_NO_ERROR) {
      stored.applied = 0;
      return false;
    }
  }
  return true;
}

// Goes on after a failed call and reports it at the end, so one refused setting does not keep the
// rest from the card.
bool SettingsStore::ApplyAxisConfig(int card, int axis) {
  const int index = AxisIndexFromMask(axis);
  if (!ValidCard(card) || index < 0) return false;
  AxisIoConfig& config = cards_[card].io[index];
  const std::uint8_t c = static_cast<std::uint8_t>(card);
  const std::uint16_t a = AxisMask(index);
  bool ok = true;
  auto check = [&ok](std::int16_t result) {
    if (result != SUCCESS_NO_ERROR) ok = false;
  };

  // A mode outside the table is skipped without counting as a failure. The same goes for the
  // encoder mode and limit logic below.
  if (config.pulseMode >= 0 && config.pulseMode < static_cast<int>(std::size(kPulseModes))) {
    const PulseModeRow& row = kPulseModes[config.pulseMode];
    check(api_.ro730_set_pls_cfg(c, a, row.outputMode, row.logic, row.direction));
  }
  if (config.encoderMode >= 0 && config.encoderMode < static_cast<int>(std::size(kEncoderModes))) {
    check(api_.ro730_set_enc_cfg(c, a, kEncoderModes[config.encoderMode], 0));
  }
  if (config.limitLogic == 0 || config.limitLogic == 1) {
    check(api_.ro730_set_limit(c, a, static_cast<std::uint16_t>(config.limitLogic), 2));
  }
  check(api_.ro730_set_inp(c, a, IsOne(config.inpEnable), Flag(config.inpLogic)));
  check(api_.ro730_set_ready(c, a, IsOne(config.rdyEnable), Flag(config.rdyLogic)));
  check(api_.ro730_set_alarm(c, a, IsOne(config.alarmEnable), Flag(config.alarmLogic)));

  // Filters: every group is sent, a group that is switched off as disabled.
  const std::uint16_t code = DelayCode(config.delayTime);
  // Needs both a delay and a group. Delay time 2 with mask 0x05 switches on the limit items with
  // code 5 and the INP/ALM items, while the EMG call goes out as disabled.
  const bool filtering = config.delayTime != 0 && config.filterMask != 0;
  const bool limit_group = filtering && (config.filterMask & 0x01);
  const bool inp_alm_group = filtering && (config.filterMask & 0x04);
  const bool emg_group = filtering && (config.filterMask & 0x10);
  for (std::uint16_t item : kLimitGroupItems) {
    check(api_.ro730_set_axis_io_filter(c, a, limit_group ? 1 : 0, item, limit_group ? code : 0));
  }
  for (std::uint16_t item : kInpAlmGroupItems) {
    check(api_.ro730_set_axis_io_filter(c, a, inp_alm_group ? 1 : 0, item, inp_alm_group ? 4 : 0));
  }
  // This call and the INT factor call carry no axis: they address the card, whichever axis is
  // being applied.
  check(api_.ro730_set_di_filter(c, emg_group ? 1 : 0, kDiChannel, emg_group ? code : 0));

  check(api_.ro730_set_int_factor(c, config.intFactor));
  check(api_.ro730_set_home_cfg(c, a, IsOne(config.homeLogic), IsOne(config.nearHomeLogic), IsOne(config.indexLogic),
                                kHomeMode, 0));
  config.applied = ok ? 1 : 0;
  return ok;
}

bool SettingsStore::GetMotionParams(int card, int axis, AxisMotionParams* out) const {
  const int index = AxisIndexFromMask(axis);
  if (!ValidCard(card) || index < 0 || out == nullptr) return false;
  *out = cards_[card].motion[index];
  return true;
}

bool SettingsStore::SetMotionParams(int card, int axis, const AxisMotionParams& params) {
  const int index = AxisIndexFromMask(axis);
  if (!ValidCard(card) || index < 0) return false;
  cards_[card].motion[index] = params;
  return true;
}

bool SettingsStore::GetInterpParams(int card, InterpParams* out) const {
  if (!ValidCard(card) || out == nullptr) return false;
  *out = cards_[card].interp;
  return true;
}

bool SettingsStore::SetInterpParams(int card, const InterpParams& params) {
  if (!ValidCard(card)) return false;
  InterpParams& stored = cards_[card].interp;
  InterpParams probe = params;
  // Borrowing the stored value keeps moving from counting as a change. If only moving differs, the
  // record stays as it is; if another field differs, all of params is stored, moving included.
  probe.moving = stored.moving;
  const bool same = std::equal(reinterpret_cast<const char*>(&probe), reinterpret_cast<const char*>(&probe + 1),
                               reinterpret_cast<const char*>(&stored));
  if (!same) stored = params;
  return true;
}

// Only remembers the word; nothing is sent to the card. The group is an index from 0 to 15, not a
// mask.
bool SettingsStore::SetDivodDoMemory(int card, int group, std::uint16_t word) {
  if (!ValidCard(card) || group < 0 || group >= kDivodGroups) return false;
  divod_do_[card][group] = word;
  return true;
}

bool SettingsStore::GetDivodDoMemory(int card, int group, std::uint16_t* word) const {
  if (!ValidCard(card) || group < 0 || group >= kDivodGroups || word == nullptr) return false;
  *word = divod_do_[card][group];
  return true;
}

bool SettingsStore::ClearDivodDoMemory(int card) {
  if (!ValidCard(card)) return false;
  std::fill(std::begin(divod_do_[card]), std::end(divod_do_[card]), 0);
  return true;
}

}  // namespace ro730::op
