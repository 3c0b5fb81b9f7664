// Request rows of the continuous-interpolation queue: configuration, staging of queued moves, the feed and the end.
// A row whose routine is not written yet answers kNotSupported; its answer rule is already the request's.
#include "sources/driver/dispatch_table.h"

namespace ro730::driver {
namespace {

constexpr RequestRow kRows[] = {
    {0x660, "CONTI_INTERP_CONFIG", AnswerRule::kRange, 0, NotSupported},
    {0x661, "CONTINUE_START", AnswerRule::kRange, 0, NotSupported},
    {0x662, "CONTINUE_START_NEXT", AnswerRule::kRange, 0, NotSupported},
    {0x663, "CONTI_INTERP_END", AnswerRule::kRange, 0, NotSupported},
};

}  // namespace

std::span<const RequestRow> ContiInterpRequestRows() { return kRows; }

}  // namespace ro730::driver
