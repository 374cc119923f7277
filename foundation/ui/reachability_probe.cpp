/*
 * Reads the platform's current reachability and recodes it for the kit, then recodes that again
 * for the network-change notification; anything but cellular or Wi-Fi becomes not reachable.
 */
#include "foundation/ui/reachability_probe.h"

#include "platform/net/reachability.h"

namespace zv {

using platform::net::Reachability;
using platform::net::ReachabilityStatus;

int currentReachability() {
  auto s = Reachability::current();
  if (!s) return 0;
  switch (*s) {
    case ReachabilityStatus::Cellular: return 1;
    case ReachabilityStatus::WiFi: return 2;
    default: return 0;
  }
}

unsigned currentNetworkStatus() {
  switch (currentReachability()) {
    case 1: return 0;
    case 2: return 1;
    default: return 2;
  }
}

}  // namespace zv
