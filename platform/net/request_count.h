#pragma once
// How many HTTP requests the process has started so far, by any client: what a tap set going
// shows here even when nothing on the screen changed yet.

#include <cstdint>

namespace platform::net {

uint64_t requestsStarted();

}  // namespace platform::net
