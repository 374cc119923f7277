/*
 * Forwards the timed waits, turning a nanosecond count into the platform duration.
 */
#include "foundation/dispatch/zv_dispatch_group.h"

bool ZVDispatchGroup::wait(int64_t nanoseconds) const { return group.wait(platform::dispatch::Nanos(nanoseconds)); }

bool ZVDispatchSemaphore::wait(int64_t nanoseconds) { return semaphore.wait(platform::dispatch::Nanos(nanoseconds)); }
