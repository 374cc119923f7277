#pragma once
// Watches the machine's reachability for the whole process, keeps the last status and posts
// "network_change_notification" ({"status": 0 cellular, 1 Wi-Fi, 2 not reachable}) on the main
// thread at the first report and at every change.

#include <memory>

#include "platform/net/reachability.h"

inline constexpr const char* kZVNetworkChangeNotification = "network_change_notification";

class ZVNetworkMonitor {
 public:
  static ZVNetworkMonitor& sharedInstance();

  // 0 cellular, 1 Wi-Fi, 2 not reachable; 0 until the first report.
  unsigned mNetworkStatus() const { return status_; }
  void setMNetworkStatus(unsigned status) { status_ = status; }

  // The notification's coding of a reachability status.
  static unsigned statusCode(platform::net::ReachabilityStatus status);

  // Tests (main thread): stops watching and forgets the status; the next sharedInstance()
  // starts anew.
  static void resetForTests();

 private:
  ZVNetworkMonitor() = default;
  void startMonitoring();
  void statusChanged(platform::net::ReachabilityStatus status);

  unsigned status_ = 0;
  std::shared_ptr<platform::net::ReachabilityWatcher> watcher_;
};
