#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/dispatch/run_loop.h"

namespace platform::dispatch::testing {

// Installs a manual clock for the test and clears every pending timer afterwards.
class VirtualTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::resetForTests();
    clock_ = std::make_shared<ManualClock>();
    setClock(clock_);
  }
  void TearDown() override {
    RunLoop::resetForTests();
    setClock(nullptr);
  }
  Nanos elapsed() const { return clock_->now() - start_; }
  double elapsedSeconds() const { return std::chrono::duration<double>(elapsed()).count(); }

  std::shared_ptr<ManualClock> clock_;
  Nanos start_ = ManualClock().now();
};

// Steps the manual clock until `done()` (a thread waiting on it saw the time), within 10 s of
// real time. Returns done().
inline bool stepUntil(ManualClock& clock, const std::function<bool()>& done, Nanos step) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) {
    clock.advance(step);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Waits (real time, bounded) until `ready()`.
inline bool eventually(const std::function<bool()>& ready) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ready();
}

}  // namespace platform::dispatch::testing
