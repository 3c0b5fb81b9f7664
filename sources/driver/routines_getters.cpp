// The status getters: single values, the mechanical parameters and the axis information read from the DSP's
// status area, and the flash read through a mailbox slot. Each getter is a row: what it reads and how it
// answers. Per-axis 32-bit values lie at 1024 + 128 * axis + offset, per-axis words at 1792 + 40 * axis +
// offset; every value is read in a synchronised section of its own.
#include <array>
#include <cstddef>
#include <utility>

#include "sources/driver/axis_checks.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/reservation.h"

namespace ro730::driver {
namespace {

constexpr std::uint32_t kAxisValues = 1024;  // per-axis 32-bit values, 128 bytes per axis
constexpr std::uint32_t kAxisWords = 1792;   // per-axis words, 40 bytes per axis

constexpr std::uint32_t AxisValue(int axis, std::uint32_t offset) { return kAxisValues + 128 * axis + offset; }
constexpr std::uint32_t AxisWordAt(int axis, std::uint32_t offset) { return kAxisWords + 40 * axis + offset; }

enum class Reads : std::uint8_t {
  kAxisValueAfterAxis0Word,  // the word at 1024 + offset (axis 0) read and dropped, then the axis's value
  kAxisValue,                // the axis's value alone
  kWord,                     // one word of the status area
  kTwoWordsAnded,            // the words at address and address + 2, ANDed
  kDivodInput,               // a remote-I/O group word: 800 + 2g for g 0..7, 784 + 2(g - 8) for g 8..15
};

struct Getter {
  std::uint16_t function;
  const char* request;
  const char* routine;
  AnswerRule rule;
  Reads reads;
  std::uint32_t where;  // offset within the axis's values, or a status-area address
};

// clang-format off
constexpr Getter kGetters[] = {
  {0x626, "GET_ENC_COUNTER",     "GetEncoderCounter",  AnswerRule::kValue, Reads::kAxisValueAfterAxis0Word, 0},
  {0x645, "GET_SPEED",           "GetSpeed",           AnswerRule::kValue, Reads::kAxisValueAfterAxis0Word, 16},
  {0x646, "GET_ACC",             "GetAcceleration",    AnswerRule::kValue, Reads::kAxisValueAfterAxis0Word, 20},
  {0x62A, "GET_CMD_COUNTER",     "GetCommandCounter",  AnswerRule::kValue, Reads::kAxisValueAfterAxis0Word, 80},
  {0x62B, "GET_AXIS_VALUE_1108", "GetAxisValue1108",   AnswerRule::kValue, Reads::kAxisValueAfterAxis0Word, 84},
  {0x628, "GET_POSITION",        "GetPosition",        AnswerRule::kValue, Reads::kAxisValueAfterAxis0Word, 88},
  {0x64A, "GET_LATCH",           "GetLatch",           AnswerRule::kValue, Reads::kAxisValue,               40},
  {0x67D, "GET_ALL_GENERAL_DI",  "GetAllGeneralDi",    AnswerRule::kValue, Reads::kWord,                    824},
  {0x649, "GET_INT_STATUS",      "GetInterruptStatus", AnswerRule::kWord,  Reads::kTwoWordsAnded,           828},
  {0x65B, "SCAN_DIVOD_DI",       "ScanDivodDi",        AnswerRule::kWord,  Reads::kWord,                    776},
  {0x65A, "GET_DIVOD_DI",        "GetDivodDi",         AnswerRule::kWord,  Reads::kDivodInput,              0},
};
// clang-format on

constexpr int kDivodGroups = 16;

std::uint16_t RunGetter(CardContext& card, const Getter& g, const std::uint16_t* params, Answer* a) {
  Dpram& d = card.dpram;
  switch (g.reads) {
    case Reads::kAxisValueAfterAxis0Word:
    case Reads::kAxisValue: {
      int axis = 0;
      const std::uint16_t w = AxisMaskToIndex(params[0], &axis);
      if (w != word::kSuccess) return w;
      if (g.reads == Reads::kAxisValueAfterAxis0Word) d.SyncReadWord(AxisValue(0, g.where));
      a->values[0] = static_cast<std::int32_t>(d.SyncReadDword(AxisValue(axis, g.where)));
      return word::kSuccess;
    }
    case Reads::kWord:
      a->values[0] = d.SyncReadWord(g.where);
      return word::kSuccess;
    case Reads::kTwoWordsAnded: {
      const std::uint16_t first = d.SyncReadWord(g.where);
      const std::uint16_t second = d.SyncReadWord(g.where + 2);
      a->values[0] = first & second;
      return word::kSuccess;
    }
    case Reads::kDivodInput: {
      const int group = params[0];
      // Groups beyond the bus's sixteen addresses would read unrelated status words.
      if (group >= kDivodGroups) return word::kInvalidAxis;
      const std::uint32_t address = group <= 7 ? 800 + 2 * group : 784 + 2 * (group - 8);
      a->values[0] = d.SyncReadWord(address);
      return word::kSuccess;
    }
  }
  return word::kSuccess;
}

template <std::size_t I>
std::uint16_t HandleGetter(Request& r, Answer* a) {
  return RunGetter(r.card, kGetters[I], r.words.params.data(), a);
}

// The five mechanical parameters in the order they are read and answered (1096 comes before 1092).
constexpr std::uint32_t kMechanicalParams[] = {60, 64, 72, 68, 76};

std::uint16_t GetMechanicalParam(Request& r, Answer* a) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(r.words.params[0], &axis);
  if (w != word::kSuccess) return w;
  for (std::size_t i = 0; i < std::size(kMechanicalParams); ++i) {
    a->values[i] = static_cast<std::int32_t>(r.card.dpram.SyncReadDword(AxisValue(axis, kMechanicalParams[i])));
  }
  return word::kSuccess;
}

// The nineteen values of the axis information, answer by answer.
struct InfoSource {
  bool value;  // a 32-bit value of the axis; else one of its words, zero-extended
  std::uint32_t offset;
};
constexpr InfoSource kAxisInfo[] = {
    {true, 0},   {true, 16},  {true, 20},  {false, 20}, {false, 8},   {false, 2},  {false, 34},
    {true, 80},  {true, 96},  {true, 100}, {true, 104}, {true, 108},  {true, 112}, {true, 116},
    {true, 120}, {true, 124}, {true, 8},   {true, 12},  {false, 32},
};
static_assert(std::size(kAxisInfo) == 19);

std::uint16_t GetAxisInfo(Request& r, Answer* a) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(r.words.params[0], &axis);
  if (w != word::kSuccess) return w;
  Dpram& d = r.card.dpram;
  d.SyncReadWord(AxisValue(0, 0));
  for (std::size_t i = 0; i < std::size(kAxisInfo); ++i) {
    const InfoSource& s = kAxisInfo[i];
    a->values[i] = s.value ? static_cast<std::int32_t>(d.SyncReadDword(AxisValue(axis, s.offset)))
                           : d.SyncReadWord(AxisWordAt(axis, s.offset));
  }
  return word::kSuccess;
}

// Leaves the last interrupt code alone.
std::uint16_t FlashReadRequest(Request& r, Answer* a) {
  const std::uint16_t words[] = {r.words.params[0], r.words.params[1]};
  return PostSingleCommand(r.card, DSP_CMD_FLASH_READ, 2, words, a);
}

// The seven 32-bit values the DSP left in the slot's fourteen words. A number outside the ring is refused
// (it would read status words at 32 times the number); otherwise the answer is whatever the slot holds.
std::uint16_t FlashReadData(Request& r, Answer* a) {
  const int slot = r.words.params[0];
  if (!IsSlotNumber(slot)) return word::kInvalidAxis;
  std::uint16_t code = 0;
  std::uint16_t words[14] = {};
  const std::uint16_t w = r.card.mailbox.ReadSlot(slot, 14, &code, words);
  if (w != word::kSuccess) return w;
  for (int i = 0; i < 7; ++i) {
    a->values[i] = static_cast<std::int32_t>(words[2 * i] | (static_cast<std::uint32_t>(words[2 * i + 1]) << 16));
  }
  a->count = 7;
  return word::kSuccess;
}

template <std::size_t... I>
constexpr std::array<RequestRow, sizeof...(I) + 4> MakeRows(std::index_sequence<I...>) {
  return {{
      {kGetters[I].function, kGetters[I].request, kGetters[I].rule, 0, &HandleGetter<I>}...,
      {0x606, "GET_AXIS_INFO", AnswerRule::kMany, 20, GetAxisInfo},
      {0x614, "GET_MECH_PARAM", AnswerRule::kMany, 5, GetMechanicalParam},
      {0x673, "FLASH_READ_REQUEST", AnswerRule::kSlot, 0, FlashReadRequest},
      // Seven values on success as the rule "always" gives them; a refused slot number reaches `result`.
      {0x674, "FLASH_READ_DATA", AnswerRule::kCounted, 0, FlashReadData},
  }};
}

constexpr auto kRows = MakeRows(std::make_index_sequence<std::size(kGetters)>());

}  // namespace

std::span<const RequestRow> GetterRequestRows() { return kRows; }

}  // namespace ro730::driver
