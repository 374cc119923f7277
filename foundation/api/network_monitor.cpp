/*
 * Keeps one process-wide monitor, created and started on the first sharedInstance() call under a
 * mutex. Its watcher polls on the main queue and calls statusChanged for each report.
 * statusChanged logs, stores and notifies, in that order.
 */
#include "foundation/api/network_monitor.h"

#include <mutex>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/store/notification_center.h"

namespace {
std::mutex gMonitorMutex;
ZVNetworkMonitor* gMonitor = nullptr;
}  // namespace

ZVNetworkMonitor& ZVNetworkMonitor::sharedInstance() {
  std::lock_guard lock(gMonitorMutex);
  if (!gMonitor) {
    // startMonitoring runs under the lock, so a concurrent caller waits until the watcher exists.
    gMonitor = new ZVNetworkMonitor();
    gMonitor->startMonitoring();
  }
  return *gMonitor;
}

void ZVNetworkMonitor::resetForTests() {
  std::lock_guard lock(gMonitorMutex);
  if (!gMonitor) return;
  if (gMonitor->watcher_) gMonitor->watcher_->stop();
  // Main thread: a poll already queued holds the watcher only weakly, so it ends here too.
  delete gMonitor;
  gMonitor = nullptr;
}

unsigned ZVNetworkMonitor::statusCode(platform::net::ReachabilityStatus status) {
  switch (status) {
    case platform::net::ReachabilityStatus::Cellular:
      return 0;
    case platform::net::ReachabilityStatus::WiFi:
      return 1;
    default:
      // Any other status counts as not reachable.
      return 2;
  }
}

void ZVNetworkMonitor::startMonitoring() {
  // The poll interval is 2 seconds unless the setting gives another.
  double seconds = platform::Settings::number("api.reachability_poll_seconds", 2.0);
  watcher_ = platform::net::ReachabilityWatcher::create(
      platform::dispatch::mainQueue(), platform::dispatch::secondsToNanos(seconds),
      [this](platform::net::ReachabilityStatus status) { statusChanged(status); });
  watcher_->start();
}

void ZVNetworkMonitor::statusChanged(platform::net::ReachabilityStatus status) {
  unsigned code = statusCode(status);
  platform::logf("[network] %s", platform::net::reachabilityName(status));
  // Stored before the post, so mNetworkStatus() already holds the new code when observers are
  // notified.
  status_ = code;
  platform::NotificationCenter::defaultCenter().post(kZVNetworkChangeNotification, nullptr,
                                                     platform::Value{{"status", static_cast<int>(code)}});
}
