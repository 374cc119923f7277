#pragma once
// Waits of the tests of the stores' writers: each has a bound, none decides by the time it took.

#include <chrono>
#include <functional>
#include <future>

namespace platform::testing {

// The bound of every wait for a store's writer.
constexpr double kWait = 10.0;

// Whether `work`, on a thread standing for the main thread, returns within `seconds`.
inline bool returnsWithin(double seconds, std::function<void()> work) {
  auto done = std::async(std::launch::async, std::move(work));
  return done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
}

}  // namespace platform::testing
