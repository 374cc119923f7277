#pragma once
// Group and semaphore wrappers; time-outs are nanoseconds from now on the process clock.

#include <cstdint>

#include "platform/dispatch/sync.h"

class ZVDispatchGroup {
 public:
  void enter() const { group.enter(); }
  void leave() const { group.leave(); }
  void wait() const { group.wait(); }
  // True when the group's work finished in time.
  bool wait(int64_t nanoseconds) const;

  platform::dispatch::Group group;
};

class ZVDispatchSemaphore {
 public:
  ZVDispatchSemaphore() : semaphore(0) {}
  explicit ZVDispatchSemaphore(long value) : semaphore(value) {}
  static ZVDispatchSemaphore initWithValue(long value) { return ZVDispatchSemaphore(value); }

  // True when a waiting thread was woken.
  bool signal() { return semaphore.signal(); }
  void wait() { semaphore.wait(); }
  // True when the semaphore was taken in time.
  bool wait(int64_t nanoseconds);

  platform::dispatch::Semaphore semaphore;
};
