#pragma once
// The device's identity towards the platform and a direct probe of the network.

#include <string>

class ZVDeviceInfo {
 public:
  // 32 upper-case hexadecimal digits, made once and kept in the secure item store under
  // "UUIDKEY" (so it survives a reinstall). When it cannot be stored, the identifier made
  // stays the same for the rest of the process (and is stored once storage works).
  static std::string persistentDeviceUUID();
  // 0 not reachable, 1 cellular, 2 Wi-Fi; also stored as text under "NETWORK". A state that
  // cannot be read gives 0 and stores nothing. Never waits: on the main thread the answer is
  // the last probe's (0 before the first has ended).
  static unsigned currentReachability();

  // Tests: forget the identifier kept in memory after a failed store.
  static void resetForTests();
};
