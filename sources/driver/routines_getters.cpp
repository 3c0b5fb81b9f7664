// Request rows of the status getters: single values and records read from the DPRAM, and the flash read.
// A row whose routine is not written yet answers kNotSupported; its answer rule is already the request's.
// FLASH_READ_DATA answers by the rule kAlways (7 values) once its routine exists; until then kWordOnly lets
// the refusal reach the caller instead of seven zeros.
#include "sources/driver/dispatch_table.h"

namespace ro730::driver {
namespace {

constexpr RequestRow kRows[] = {
    {0x606, "GET_AXIS_INFO", AnswerRule::kMany, 20, NotSupported},
    {0x614, "GET_MECH_PARAM", AnswerRule::kMany, 5, NotSupported},
    {0x626, "GET_ENC_COUNTER", AnswerRule::kValue, 0, NotSupported},
    {0x628, "GET_POSITION", AnswerRule::kValue, 0, NotSupported},
    {0x62A, "GET_CMD_COUNTER", AnswerRule::kValue, 0, NotSupported},
    {0x62B, "GET_AXIS_VALUE_1108", AnswerRule::kValue, 0, NotSupported},
    {0x645, "GET_SPEED", AnswerRule::kValue, 0, NotSupported},
    {0x646, "GET_ACC", AnswerRule::kValue, 0, NotSupported},
    {0x649, "GET_INT_STATUS", AnswerRule::kWord, 0, NotSupported},
    {0x64A, "GET_LATCH", AnswerRule::kValue, 0, NotSupported},
    {0x65A, "GET_DIVOD_DI", AnswerRule::kWord, 0, NotSupported},
    {0x65B, "SCAN_DIVOD_DI", AnswerRule::kWord, 0, NotSupported},
    {0x673, "FLASH_READ_REQUEST", AnswerRule::kSlot, 0, NotSupported},
    {0x674, "FLASH_READ_DATA", AnswerRule::kWordOnly, 0, NotSupported},
    {0x67D, "GET_ALL_GENERAL_DI", AnswerRule::kValue, 0, NotSupported},
};

}  // namespace

std::span<const RequestRow> GetterRequestRows() { return kRows; }

}  // namespace ro730::driver
