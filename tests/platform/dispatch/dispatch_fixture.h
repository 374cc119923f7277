#pragma once
#include <gtest/gtest.h>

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

}  // namespace platform::dispatch::testing
