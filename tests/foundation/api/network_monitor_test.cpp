/*
 * Drives the network monitor with a manual clock and a fake reachability probe, then checks the
 * statuses it posts through the notification center. Turning the main run loop lets the monitor
 * read the probe: its status is 0 before the first report and then follows the probe (WiFi 1,
 * unreadable 2, Cellular 0, as the posted list shows), and a poll that sees no change posts
 * nothing. The clock, the probe and the run loop are global, so the test puts each back at its
 * end.
 */
#include "foundation/api/network_monitor.h"

#include <gtest/gtest.h>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/run_loop.h"
#include "platform/store/notification_center.h"

namespace {

using platform::net::ReachabilityStatus;

TEST(NetworkMonitor, PostsEachChangeWithTheNotificationCoding) {
  auto clock = std::make_shared<platform::dispatch::ManualClock>();
  platform::dispatch::setClock(clock);
  auto probe = std::make_shared<platform::net::FakeReachabilityProbe>(ReachabilityStatus::WiFi);
  platform::net::Reachability::setProbe(probe);
  // The reset comes before sharedInstance, so the monitor starts with no status reported.
  ZVNetworkMonitor::resetForTests();

  std::vector<int> posted;
  int owner = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      &owner, kZVNetworkChangeNotification,
      [&](const platform::Notification& n) { posted.push_back(static_cast<int>(platform::intValue(n.userInfo["status"]))); });

  auto& monitor = ZVNetworkMonitor::sharedInstance();
  EXPECT_EQ(monitor.mNetworkStatus(), 0u);  // before the first report
  auto& loop = platform::dispatch::RunLoop::main();
  loop.runFor(std::chrono::milliseconds(10));
  EXPECT_EQ(monitor.mNetworkStatus(), 1u);

  probe->set(std::nullopt);  // unreadable counts as not reachable
  // Each probe change gets three seconds of loop time, so the monitor has reported it before the
  // next change.
  loop.runFor(std::chrono::seconds(3));
  EXPECT_EQ(monitor.mNetworkStatus(), 2u);
  probe->set(ReachabilityStatus::Cellular);
  loop.runFor(std::chrono::seconds(3));
  probe->set(ReachabilityStatus::WiFi);
  loop.runFor(std::chrono::seconds(3));
  loop.runFor(std::chrono::seconds(3));  // no change, no post
  EXPECT_EQ(posted, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(&ZVNetworkMonitor::sharedInstance(), &monitor);

  platform::NotificationCenter::defaultCenter().removeObserver(&owner);
  ZVNetworkMonitor::resetForTests();
  platform::net::Reachability::setProbe(nullptr);
  platform::dispatch::RunLoop::resetForTests();
  platform::dispatch::setClock(nullptr);
}

}  // namespace
