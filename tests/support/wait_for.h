#pragma once
// Waits for an event another thread brings about, with a bound of real time.

#include <chrono>
#include <thread>

namespace testsupport {

// Polls `done()` every millisecond until it holds or `bound` passed; whether it held.
template <typename Done>
bool waitFor(Done done, std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
