#include "sources/driver/conti_queue.h"

#include "sources/driver/axis_checks.h"

namespace ro730::driver {

void EndFinishedGroupsLocked(CardContext& card) { RefreshGroupTableLocked(card); }

}  // namespace ro730::driver
