#pragma once
// Shared set-up of the kit's tests: a window on the manual clock and a network probe the test
// turns on and off.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/ui/zv_toast.h"
#include "platform/net/reachability.h"
#include "tests/support/ui/ui_harness.h"

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe_);
  }
  void TearDown() override {
    ZVToast::dismissAllForTests();
    platform::net::Reachability::setProbe(nullptr);
  }
  void setNetwork(std::optional<platform::net::ReachabilityStatus> s) { probe_->set(s); }
  void offline() { setNetwork(platform::net::ReachabilityStatus::NotReachable); }

  testsupport::UiHarness h;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_;
};
