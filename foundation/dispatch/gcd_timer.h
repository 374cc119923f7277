#pragma once
// A repeating timer on a queue. Made suspended: set the event, then start() once; destroy()
// ends it for good. Setting a new event on a running timer replaces interval and handler.

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/dispatch/zv_dispatch_queue.h"
#include "platform/dispatch/timer_source.h"

class GCDTimer {
 public:
  using Block = std::function<void()>;

  // On the global queue of default priority.
  GCDTimer();
  explicit GCDTimer(const ZVDispatchQueue& queue);
  ~GCDTimer();
  GCDTimer(const GCDTimer&) = delete;
  GCDTimer& operator=(const GCDTimer&) = delete;

  // Fires from now, every interval.
  void event(Block block, uint64_t intervalNanoseconds);
  void eventTimeIntervalDelay(Block block, uint64_t intervalNanoseconds, int64_t delayNanoseconds);
  void eventTimeIntervalWithSecs(Block block, float intervalSeconds);
  void eventTimeIntervalWithSecsDelaySecs(Block block, float intervalSeconds, float delaySeconds);

  // A second start is refused (logged) and returns false.
  bool start();
  void destroy();

  std::shared_ptr<platform::dispatch::TimerSource> timerSource;
};
