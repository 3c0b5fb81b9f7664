// Status readback and counters: motion done with its stop reason, positions, counters, speed, acceleration,
// latch, interrupt and error status, digital inputs and outputs, the axis information block, a copy of the
// card's whole status area, and the setters of the position and the counters.
//
// Getters send one request and copy its answer through the caller's pointer without waiting for the DSP; a
// refusal is translated like any other. Counter setters post their command and wait like every setting.
#include <cstdint>
#include <limits>

#include "library/card_table.h"
#include "library/frame.h"
#include "library/request_words.h"
#include "library/result_codes.h"
#include "platform/os/guarded_memory.h"
#include "ro730.h"

namespace ro730::library {
namespace {

constexpr int kMdiStatusBits = 10;
constexpr std::uint16_t kErrorStatusPreset = 0xFE97;

// One getter request with the words already in `words` (the axis in params[0] where the getter has one);
// the answer is left in `words`.
std::int16_t Read(std::uint8_t card, std::uint32_t code, RequestWords& words, std::int16_t failure,
                  std::uint16_t mask) {
  return SendChecked(HandleOf(card), code, words.block(), failure, mask);
}

// An axis getter's request: checks the card and the axis, puts the axis into the next parameter word
// (params[0] of fresh `words`) and sends it with Read(); the answer is left in `words`.
std::int16_t ReadAxis(std::uint8_t card, std::uint16_t axis, std::uint32_t code, RequestWords& words,
                      std::int16_t failure) {
  const std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  words.W(axis);
  return Read(card, code, words, failure, axis);
}

std::uint32_t Answer(RequestWords& words, int i) { return static_cast<std::uint32_t>(words.block().answers[i].value()); }

template <typename T>
std::int16_t Store(T* destination, const T& value) {
  return StoreToCaller(destination, value) ? SUCCESS_NO_ERROR : ERROR_ACCESS_VIOLATION_DATA_COPY;
}

// An axis getter whose first answer is the value, converted by `convert`.
template <typename Out, typename Convert>
std::int16_t GetAxisValue(std::uint8_t card, std::uint16_t axis, std::uint32_t code, std::int16_t failure, Out* out,
                          Convert convert) {
  RequestWords words;
  const std::int16_t result = ReadAxis(card, axis, code, words, failure);
  if (result != SUCCESS_NO_ERROR) return result;
  return Store(out, convert(Answer(words, 0)));
}

std::int32_t FloatTruncated(std::uint32_t bits) { return TruncateSaturated(UnpackFloat(bits)); }
std::int32_t Raw(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
std::uint16_t LowWord(std::uint32_t bits) { return static_cast<std::uint16_t>(bits & 0xFFFF); }
std::int32_t LowWordSigned(std::uint32_t bits) { return static_cast<std::int16_t>(LowWord(bits)); }

// One of the three output bits of an axis: the low byte of answer `which`.
std::int16_t GetOutStatus(std::uint8_t card, std::uint16_t axis, int which, std::uint8_t* value) {
  RequestWords words;
  const std::int16_t result = ReadAxis(card, axis, RO730_IOCTL_GET_OUT_STATUS, words, ERROR_OUT1_GET);
  if (result != SUCCESS_NO_ERROR) return result;
  return Store(value, static_cast<std::uint8_t>(Answer(words, which) & 0xFF));
}

// A counter setter: one posted request with the axis and a 32-bit value.
std::int16_t SetCounter(std::uint8_t card, std::uint16_t axis, std::uint32_t code, RequestWords& words,
                        std::int16_t failure) {
  return PostSetting(HandleOf(card), code, words.block(), failure, axis);
}

// The general inputs as the card reports them inverted: bit n is input channel n.
std::int16_t ReadAllGeneralInputs(std::uint8_t card, std::uint16_t* inputs) {
  std::int16_t result = CheckCardAndAxes(card);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestWords words;
  result = Read(card, RO730_IOCTL_GET_ALL_GENERAL_DI, words, ERROR_GENERAL_DI_GET, 0);
  if (result != SUCCESS_NO_ERROR) return result;
  *inputs = static_cast<std::uint16_t>(~LowWord(Answer(words, 0)));
  return SUCCESS_NO_ERROR;
}

// The caller's DrramStatus from the snapshot entries, field by field in the snapshot's own order (the ring,
// entries 453..836, is read last but stored first).
void FillDrramStatus(const StatusSnapshot& snapshot, DrramStatus& out) {
  int entry = 0;
  auto next = [&snapshot, &entry]() { return static_cast<std::uint32_t>(snapshot.entries[entry++]); };
  for (std::uint16_t& word : out.statusWords) word = LowWord(next());
  for (std::uint8_t& byte : out.statusBytes) byte = static_cast<std::uint8_t>(next() & 0xFF);
  out.statusValue = UnpackFloat(next());
  for (std::uint16_t& word : out.extraWords) word = LowWord(next());
  for (DrramGroup& group : out.groups) {
    for (std::uint16_t& word : group.words) word = LowWord(next());
    for (std::int32_t& value : group.values) value = Raw(next());
  }
  for (auto& axis : out.axisValues) {
    for (float& value : axis) value = UnpackFloat(next());
  }
  for (DrramAxisWords& axis : out.axisWords) {
    axis.value0 = LowWordSigned(next());
    axis.word1 = LowWord(next());
    axis.word2 = LowWord(next());
    for (std::int32_t& value : axis.values3) value = LowWordSigned(next());
    for (std::uint16_t& word : axis.words6) word = LowWord(next());
    axis.value16 = LowWordSigned(next());
    for (std::uint16_t& word : axis.words17) word = LowWord(next());
  }
  for (std::uint16_t& word : out.tailWords) word = LowWord(next());
  out.lastInterruptCode = LowWordSigned(next());
  out.lastWord = LowWordSigned(next());
  for (auto& slot : out.ring) {
    for (std::uint16_t& word : slot) word = LowWord(next());
  }
}

static_assert(kSnapshotRingFirst + kMailboxSlotCount * kSnapshotSlotEntries == kSnapshotEntryCount);

}  // namespace
}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

extern "C" {

RO730_EXPORT std::int16_t RO730_CALL ro730_motion_done(std::uint8_t card, std::uint16_t axis, std::uint8_t* done,
                                                        std::uint16_t* finishStatus) {
  RequestWords words;
  // A refused request answers no done flag: report the refusal, or a caller polling for the end would wait
  // for ever on the zero the block holds.
  std::int16_t result = ReadAxis(card, axis, RO730_IOCTL_MOTION_DONE, words, ERROR_MOTION_DONE_GET);
  if (result != SUCCESS_NO_ERROR) return result;
  result = Store(done, static_cast<std::uint8_t>(Answer(words, 0) & 0xFF));
  if (result != SUCCESS_NO_ERROR) return result;
  return Store(finishStatus, LowWord(Answer(words, 1)));
}

RO730_EXPORT std::int16_t RO730_CALL ro730_axisinfo_get(std::uint8_t card, std::uint16_t axis, AxisInfo* info) {
  RequestWords words;
  const std::int16_t result = ReadAxis(card, axis, RO730_IOCTL_GET_AXIS_INFO, words, ERROR_CONTROL_PARAMETER_SET);
  if (result != SUCCESS_NO_ERROR) return result;
  AxisInfo out{};
  out.axisStatus = LowWord(Answer(words, 3));
  out.encoderCounter = Raw(Answer(words, 0));
  out.speed = UnpackFloat(Answer(words, 1));
  out.acceleration = UnpackFloat(Answer(words, 2));
  out.infoValue4 = Raw(Answer(words, 4));
  out.infoWord5 = LowWord(Answer(words, 5));
  out.infoWord6 = LowWord(Answer(words, 6));
  for (int k = 0; k < 10; ++k) out.controlParams[k] = UnpackFloat(Answer(words, 8 + k));
  out.infoValue18 = Raw(Answer(words, 18));
  out.commandCounter = UnpackFloat(Answer(words, 7));
  return WriteToCaller(info, &out, sizeof out) ? SUCCESS_NO_ERROR : ERROR_ACCESS_VIOLATION_DATA_COPY;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_cmdcounter(std::uint8_t card, std::uint16_t axis, std::int32_t value) {
  const std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestWords words;
  words.W(axis).F(static_cast<float>(value));
  return SetCounter(card, axis, RO730_IOCTL_SET_CMD_COUNTER, words, ERROR_CMD_COUNTER_SET);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_position(std::uint8_t card, std::uint16_t axis, std::int32_t position) {
  const std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestWords words;
  words.W(axis).F(static_cast<float>(position));
  return SetCounter(card, axis, RO730_IOCTL_SET_POSITION, words, ERROR_POSITION_SET);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_enccounter(std::uint8_t card, std::uint16_t axis, std::int32_t value) {
  const std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestWords words;
  words.W(axis).I(value);
  return SetCounter(card, axis, RO730_IOCTL_SET_ENC_COUNTER, words, ERROR_POS_COUNTER_SET);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_enc_vring(std::uint8_t card, std::uint16_t axis,
                                                          std::uint32_t ringLength) {
  // The length travels as a signed 32-bit value: above its range it would arrive negative.
  if (ringLength < 2 || ringLength > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return ERROR_INVALID_RING_COUNTER;
  }
  std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestWords ring;
  ring.W(axis).I(static_cast<std::int32_t>(ringLength));
  result = SetCounter(card, axis, RO730_IOCTL_SET_ENC_VRING, ring, ERROR_ENC_VRING_SET);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestWords counter;
  counter.W(axis).I(0);
  return SetCounter(card, axis, RO730_IOCTL_SET_ENC_COUNTER, counter, ERROR_ENC_VRING_SET);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_position(std::uint8_t card, std::uint16_t axis,
                                                         std::int32_t* position) {
  return GetAxisValue(card, axis, RO730_IOCTL_GET_POSITION, ERROR_POSITION_GET, position, FloatTruncated);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_cmdcounter(std::uint8_t card, std::uint16_t axis, std::int32_t* value) {
  return GetAxisValue(card, axis, RO730_IOCTL_GET_CMD_COUNTER, ERROR_CMD_COUNTER_GET, value, FloatTruncated);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_enccounter(std::uint8_t card, std::uint16_t axis, std::int32_t* value) {
  return GetAxisValue(card, axis, RO730_IOCTL_GET_ENC_COUNTER, ERROR_POS_COUNTER_GET, value, Raw);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_speed(std::uint8_t card, std::uint16_t axis, std::int32_t* speed) {
  return GetAxisValue(card, axis, RO730_IOCTL_GET_SPEED, ERROR_SPEED_GET, speed, FloatTruncated);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_acc(std::uint8_t card, std::uint16_t axis, std::int32_t* acc) {
  return GetAxisValue(card, axis, RO730_IOCTL_GET_ACC, ERROR_ACCELERATION_GET, acc, FloatTruncated);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_latch(std::uint8_t card, std::uint16_t axis, std::int32_t* value) {
  return GetAxisValue(card, axis, RO730_IOCTL_GET_LATCH, ERROR_LATCH_GET, value, Raw);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_int_status(std::uint8_t card, std::uint16_t* status) {
  std::int16_t result = CheckCardAndAxes(card);
  if (result != SUCCESS_NO_ERROR) return result;
  if (status == nullptr) return ERORR_INVALID_INT_STATUS;
  RequestWords words;
  result = Read(card, RO730_IOCTL_GET_INT_STATUS, words, ERROR_INT_STATUS_GET, 0);
  if (result != SUCCESS_NO_ERROR) return result;
  return Store(status, LowWord(Answer(words, 0)));
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_error_status(std::uint8_t card, std::uint16_t axis,
                                                             std::uint16_t* status) {
  RequestWords words;
  words.block().result = kErrorStatusPreset;  // the driver replaces it with its own word
  const std::int16_t result = ReadAxis(card, axis, RO730_IOCTL_GET_ERROR_STATUS, words, ERROR_ERROR_STATUS_GET);
  if (result != SUCCESS_NO_ERROR) return result;
  return Store(status, LowWord(Answer(words, 0)));
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_mdi_status(std::uint8_t card, std::uint16_t axis,
                                                           std::uint16_t* status) {
  RequestWords words;
  const std::int16_t result = ReadAxis(card, axis, RO730_IOCTL_GET_MDI_STATUS, words, ERROR_MDI_STS_GET);
  if (result != SUCCESS_NO_ERROR) return result;
  std::uint16_t bits = 0;
  for (int k = 0; k < kMdiStatusBits; ++k) bits |= static_cast<std::uint16_t>((Answer(words, k) & 1u) << k);
  return Store(status, bits);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_out1_status(std::uint8_t card, std::uint16_t axis,
                                                            std::uint8_t* value) {
  return GetOutStatus(card, axis, 0, value);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_out2_status(std::uint8_t card, std::uint16_t axis,
                                                            std::uint8_t* value) {
  return GetOutStatus(card, axis, 1, value);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_out3_status(std::uint8_t card, std::uint16_t axis,
                                                            std::uint8_t* value) {
  return GetOutStatus(card, axis, 2, value);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_read_DRRAM_status(std::uint8_t card, DrramStatus* status) {
  std::int16_t result = CheckCardAndAxes(card);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestWords words;
  result = Read(card, RO730_IOCTL_READ_STATUS_SNAPSHOT, words, ERROR_DPRAM_STATUS_UPEATE, 0);
  if (result != SUCCESS_NO_ERROR) return result;
  // The view and the caller's record are both read and written through the guard: a missing or bad view
  // and a bad record give the same code.
  const void* view = RecordOf(card)->statusArea;
  StatusSnapshot snapshot;
  if (view == nullptr || !os::GuardedRead(&snapshot, view, sizeof snapshot)) return ERROR_MAP_MEMORY_DATA;
  DrramStatus out{};
  FillDrramStatus(snapshot, out);
  return WriteToCaller(status, &out, sizeof out) ? SUCCESS_NO_ERROR : ERROR_MAP_MEMORY_DATA;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_all_general_di(std::uint8_t card, std::uint16_t* inputs) {
  std::uint16_t value = 0;
  const std::int16_t result = ReadAllGeneralInputs(card, &value);
  if (result != SUCCESS_NO_ERROR) return result;
  return Store(inputs, value);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_general_di(std::uint8_t card, std::uint16_t channel,
                                                           std::uint8_t* value) {
  if (channel == 12 || channel == 13 || channel > 15) return ERROR_INVALID_GENERAL_DI_CHANNEL;
  std::uint16_t inputs = 0;
  const std::int16_t result = ReadAllGeneralInputs(card, &inputs);
  if (result != SUCCESS_NO_ERROR) return result;
  return Store(value, static_cast<std::uint8_t>((inputs >> channel) & 1u));
}

}  // extern "C"
