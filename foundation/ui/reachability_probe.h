#pragma once
// The direct network probe of the kit: 0 not reachable, 1 cellular, 2 Wi-Fi (a state that
// cannot be read counts as not reachable), and the notification's coding of the same.

namespace zv {
int currentReachability();
// "network_change_notification" status: 0 cellular, 1 Wi-Fi, 2 not reachable.
unsigned currentNetworkStatus();
}  // namespace zv
