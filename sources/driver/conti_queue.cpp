#include "sources/driver/conti_queue.h"

// EndFinishedGroupsLocked() is defined with the rest of the group-event handling (interrupt_events.cpp).
